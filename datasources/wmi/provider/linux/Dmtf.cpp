/*
 * Formats CIM DATETIME text from Unix seconds and a UTC offset, and the date-only form.
 */
#include "datasources/wmi/provider/linux/Dmtf.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zt::linuxwmi {

std::string DmtfDateTime(int64_t unixSeconds, int microseconds, int utcOffsetMinutes) {
    // The offset is added and the result read with gmtime_r, which gives local wall time without
    // using the process time zone. With offset 60, 00:30 UTC prints as 01:30 followed by "+060".
    time_t local = static_cast<time_t>(unixSeconds + int64_t(utcOffsetMinutes) * 60);
    tm parts {};
    ::gmtime_r(&local, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%06d%c%03d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  microseconds, utcOffsetMinutes < 0 ? '-' : '+', std::abs(utcOffsetMinutes));
    return text;
}

std::string DmtfDate(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d000000.000000+000", year, month, day);
    return text;
}

} // namespace zt::linuxwmi

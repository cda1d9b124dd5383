#pragma once
// Dates in the CIM DATETIME text WMI uses: "yyyymmddHHMMSS.ffffff+UUU", local time followed by
// its offset from UTC in minutes.
#include <cstdint>
#include <string>

namespace zt::linuxwmi {

std::string DmtfDateTime(int64_t unixSeconds, int microseconds, int utcOffsetMinutes);
// A date without a time of day ("20040115000000.000000+000").
std::string DmtfDate(int year, int month, int day);

} // namespace zt::linuxwmi

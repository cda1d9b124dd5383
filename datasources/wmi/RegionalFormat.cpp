/*
 * Reads the process locale's date format, time format and decimal separator, and formats dates,
 * times and two-decimal numbers with them. ReadRegionalFormat queries a locale built from the
 * environment, falls back to C, and widens two-digit years. ProcessRegionalFormat caches that
 * result once. The formatters check the calendar fields and then write through strftime_l in the C
 * locale, so only the layout and the separator come from the user's locale.
 */
#include "datasources/wmi/RegionalFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace zt {

namespace {

// A layout's two-digit year ("%y") as four digits ("%Y"); "%%" is left alone.
std::string WithFourDigitYear(const std::string& layout) {
    std::string out;
    for (size_t i = 0; i < layout.size(); ++i) {
        out += layout[i];
        if (layout[i] == '%' && i + 1 < layout.size()) {
            // The character after '%' is consumed in the same step, so "%%y" stays as it is rather
            // than becoming "%%Y".
            char next = layout[++i];
            out += next == 'y' ? 'Y' : next;
        }
    }
    return out;
}

locale_t CLocale() {
    // Created on the first call and kept for the life of the process.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// Numeric conversions only: the same in every locale, so the C one writes them.
std::string Strftime(const std::string& layout, const std::tm& moment) {
    char buffer[256];
    // strftime_l returns 0 when the text does not fit, so an overlong result comes back empty.
    size_t length = strftime_l(buffer, sizeof buffer, layout.c_str(), &moment, CLocale());
    return std::string(buffer, length);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::tm CheckedMoment(int year, int month, int day, int hour, int minute, int second) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February allows a 29th day only in leap years, where the bool adds 1 to 28.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && IsLeapYear(year)) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::invalid_argument("Invalid date or time");
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    return moment;
}

} // namespace

TRegionalFormat ReadRegionalFormat() {
    TRegionalFormat format;
    // The empty name takes the locale from the environment.
    locale_t locale = newlocale(LC_ALL_MASK, "", nullptr);
    if (!locale)
        locale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (!locale)
        return format;
    // Example: a D_FMT of "%m/%d/%y" becomes "%m/%d/%Y". An empty answer keeps the default.
    if (const char* date = nl_langinfo_l(D_FMT, locale); date && *date)
        format.DateFormat = WithFourDigitYear(date);
    if (const char* time = nl_langinfo_l(T_FMT, locale); time && *time)
        format.TimeFormat = time;
    if (const char* radix = nl_langinfo_l(RADIXCHAR, locale); radix && *radix)
        format.DecimalSeparator = radix;
    freelocale(locale);
    return format;
}

const TRegionalFormat& ProcessRegionalFormat() {
    static const TRegionalFormat format = ReadRegionalFormat();
    return format;
}

std::string FormatDateTime(const TRegionalFormat& format, int year, int month, int day, int hour,
                           int minute, int second) {
    std::tm moment = CheckedMoment(year, month, day, hour, minute, second);
    std::string text = Strftime(format.DateFormat, moment);
    // A time of exactly midnight is left out and only the date is written.
    if (hour != 0 || minute != 0 || second != 0)
        text += " " + Strftime(format.TimeFormat, moment);
    return text;
}

std::string FormatDate(const TRegionalFormat& format, int year, int month, int day) {
    return Strftime(format.DateFormat, CheckedMoment(year, month, day, 0, 0, 0));
}

std::string FormatTwoDecimals(const TRegionalFormat& format, double value) {
    char buffer[64];
    // Written in fixed notation with two decimals, then '.' is replaced by the separator. Example:
    // 3.14159 gives "3.14", or "3,14" with a comma.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    if (size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, format.DecimalSeparator);
    return text;
}

} // namespace zt

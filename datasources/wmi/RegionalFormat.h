#pragma once
// The regional settings of the process as the information texts use them: the short date and
// the long time layout (strftime conversions) and the decimal separator. Read once from the
// environment's locale; tests hand their own formats to the routines.
#include <string>

namespace zt {

struct TRegionalFormat {
    std::string DateFormat = "%m/%d/%Y";
    std::string TimeFormat = "%H:%M:%S";
    std::string DecimalSeparator = ".";
};

// The formats of the environment's locale ("C" when it is not installed), with a two-digit year
// widened to four. Read at the first call; later calls answer the same.
const TRegionalFormat& ProcessRegionalFormat();
// Reads the formats of the environment's locale now.
TRegionalFormat ReadRegionalFormat();

// The date (and time, left out at midnight) in the given layout; throws std::invalid_argument for
// a part outside its range or a day the month does not have.
std::string FormatDateTime(const TRegionalFormat& format, int year, int month, int day, int hour,
                           int minute, int second);
std::string FormatDate(const TRegionalFormat& format, int year, int month, int day);
// The number with exactly two decimals.
std::string FormatTwoDecimals(const TRegionalFormat& format, double value);

} // namespace zt

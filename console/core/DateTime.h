#pragma once
// TDateTime: a point in local time as a day number, the way error logs, history files and
// alarms store it: whole days since 30 December 1899, the fraction the time of day.
// Before that day the number is negative and the fraction still counts forward from the
// start of the day (-1.25 is 29 December 1899, 06:00).
#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zt {

using TDateTime = double;

constexpr int64_t MsPerDay = 86'400'000;

// Day (counted from 30 December 1899) and milliseconds since midnight, rounded to the
// millisecond.
void DecodeDayNumber(TDateTime dateTime, int64_t& day, int64_t& msOfDay);
TDateTime EncodeDayNumber(int64_t day, int64_t msOfDay);

// Both in local time.
TDateTime DateTimeFromQDateTime(const QDateTime& dateTime);
QDateTime QDateTimeFromDateTime(TDateTime dateTime);

TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point point);
std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime dateTime);

// The current local time, to the millisecond.
TDateTime Now();

// The day number as files hold it: the shortest general form of up to 15 significant digits,
// "." as the decimal point, whatever the locale.
std::string DayNumberText(TDateTime dateTime);
// Its inverse; false (dateTime unchanged) for text that is not a whole number, and for
// "nan", "inf" and numbers outside the years 1 to 9999 (a damaged file).
bool DayNumberFromText(std::string_view text, TDateTime& dateTime);

} // namespace zt

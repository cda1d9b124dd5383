#pragma once
// TDateTime: a point in local time as a day number, the way error logs, history files and
// alarms store it: whole days since 30 December 1899, the fraction the time of day.
// Before that day the number is negative and the fraction still counts forward from the
// start of the day (-1.25 is 29 December 1899, 06:00).
#include <QDateTime>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The current local time, to the millisecond, as TLocalClock reads it on the system's clock and
// zone; the zone's offset is looked up once per second of the clock for all threads together.
TDateTime Now();

// The local time as Now() reads it: the wall clock as milliseconds since 1970 (no time-zone work)
// plus the zone's offset from UTC. Offsets change only at whole seconds, so the offset is looked
// up once per second of the clock, and again after ZoneChanged; the system's zone lookup also
// notices a changed zone setting (TZ or the system's zone file), so a new zone is in force
// within a second. Not thread-safe: one per thread.
class TLocalClock {
public:
    using TEpochClock = std::function<int64_t()>;              // milliseconds since 1970 UTC
    using TZoneOffset = std::function<int32_t(int64_t epochMs)>; // seconds east of UTC then

    TLocalClock() = default; // the system's clock and zone
    // What is left empty is the system's.
    TLocalClock(TEpochClock clock, TZoneOffset zone);

    TDateTime Now();
    // The zone may have changed: the next read looks the offset up again.
    void ZoneChanged() { offsetSecond_ = NoSecond; }

    // The day number of a moment with that offset from UTC.
    static TDateTime DayNumber(int64_t epochMs, int32_t offsetSeconds);
    // The system's zone offset at a moment (what local-time conversions of the system use).
    static int32_t SystemOffset(int64_t epochMs);

private:
    static constexpr int64_t NoSecond = INT64_MIN;

    TEpochClock clock_;
    TZoneOffset zone_;
    int64_t offsetSecond_ = NoSecond; // the clock second the offset was looked up for
    int32_t offset_ = 0;
};

// The day number as files hold it: the shortest general form of up to 15 significant digits,
// "." as the decimal point, whatever the locale.
std::string DayNumberText(TDateTime dateTime);
// The same, appended to text (no temporary string).
void AppendDayNumberText(std::string& text, TDateTime dateTime);
// The same, written at out, which has room for DayNumberTextRoom characters; answers its end.
inline constexpr std::size_t DayNumberTextRoom = 32;
char* WriteDayNumberText(char* out, TDateTime dateTime);
// Its inverse; false (dateTime unchanged) for text that is not a whole number, and for
// "nan", "inf" and numbers outside the years 1 to 9999 (a damaged file).
bool DayNumberFromText(std::string_view text, TDateTime& dateTime);

} // namespace zt

#include "console/core/DateTime.h"

#include <time.h>

#include <charconv>
#include <cmath>

namespace zt {

namespace {

QDate DayZero() { return QDate(1899, 12, 30); }

// The calendar the day numbers cover: 1 January 0001 to 31 December 9999. Anything outside
// (or not a number at all) cannot be turned into a date, and its whole days may not even fit
// an integer.
constexpr double FirstDayNumber = -693593; // 1 January 0001
constexpr double EndDayNumber = 2958466;   // 1 January 10000

bool IsCalendarDayNumber(double value) {
    return value > FirstDayNumber - 1 && value < EndDayNumber; // false for NaN too
}

constexpr int64_t UnixEpochDayNumber = 25569; // 1 January 1970
constexpr int64_t MsPerSecond = 1000;

// Division rounding towards minus infinity (moments before 1970 too).
int64_t FloorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

int64_t SystemEpochMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * MsPerSecond + now.tv_nsec / 1'000'000;
}

} // namespace

void DecodeDayNumber(TDateTime dateTime, int64_t& day, int64_t& msOfDay) {
    double whole = std::trunc(dateTime);
    day = int64_t(whole);
    msOfDay = std::llround(std::fabs(dateTime - whole) * double(MsPerDay));
    if (msOfDay >= MsPerDay) { // rounded up to the next midnight
        msOfDay -= MsPerDay;
        ++day;
    }
}

TDateTime EncodeDayNumber(int64_t day, int64_t msOfDay) {
    double fraction = double(msOfDay) / double(MsPerDay);
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

TDateTime DateTimeFromQDateTime(const QDateTime& dateTime) {
    QDateTime local = dateTime.toLocalTime();
    return EncodeDayNumber(DayZero().daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

QDateTime QDateTimeFromDateTime(TDateTime dateTime) {
    int64_t day = 0, ms = 0;
    DecodeDayNumber(dateTime, day, ms);
    return QDateTime(DayZero().addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point point) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch());
    return DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
}

std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime dateTime) {
    qint64 ms = QDateTimeFromDateTime(dateTime).toMSecsSinceEpoch();
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

TLocalClock::TLocalClock(TEpochClock clock, TZoneOffset zone)
    : clock_(std::move(clock)), zone_(std::move(zone)) {}

TDateTime TLocalClock::Now() {
    const int64_t epochMs = clock_ ? clock_() : SystemEpochMs();
    const int64_t second = FloorDiv(epochMs, MsPerSecond);
    if (second != offsetSecond_) {
        offset_ = zone_ ? zone_(epochMs) : SystemOffset(epochMs);
        offsetSecond_ = second;
    }
    return DayNumber(epochMs, offset_);
}

TDateTime TLocalClock::DayNumber(int64_t epochMs, int32_t offsetSeconds) {
    const int64_t localMs = epochMs + int64_t(offsetSeconds) * MsPerSecond;
    const int64_t days = FloorDiv(localMs, MsPerDay);
    return EncodeDayNumber(days + UnixEpochDayNumber, localMs - days * MsPerDay);
}

int32_t TLocalClock::SystemOffset(int64_t epochMs) {
    // localtime_r alone reads the zone setting only once per process; tzset reads it again
    // (and the zone file only when it changed), as the library's own local-time conversions do.
    tzset();
    const time_t seconds = time_t(FloorDiv(epochMs, MsPerSecond));
    tm local{};
    if (!localtime_r(&seconds, &local))
        return 0;
    return int32_t(local.tm_gmtoff);
}

TDateTime Now() {
    thread_local TLocalClock clock;
    return clock.Now();
}

std::string DayNumberText(TDateTime dateTime) {
    std::string text;
    AppendDayNumberText(text, dateTime);
    return text;
}

void AppendDayNumberText(std::string& text, TDateTime dateTime) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, dateTime,
                                   std::chars_format::general, 15);
    if (ec == std::errc())
        text.append(digits, end);
    else
        text.push_back('0');
}

bool DayNumberFromText(std::string_view text, TDateTime& dateTime) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !IsCalendarDayNumber(value))
        return false;
    dateTime = value;
    return true;
}

} // namespace zt

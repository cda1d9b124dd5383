#include "console/core/DateTime.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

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

constexpr std::array<uint64_t, 20> PowersOfTen = [] {
    std::array<uint64_t, 20> powers{};
    uint64_t power = 1;
    for (uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// Fifteen significant digits of value, rounded as printf rounds (the exact binary value, ties
// to even), in printf's "%.15g" fixed form: for values whose decimal exponent is -4 to 14 (day
// numbers and most readings), by integer arithmetic, which is faster than the library's
// conversion with a precision. Writes at out and answers the text's end; null for the rest
// (zero, the scientific form, infinities, NaN): the library formats those.
char* WriteFifteenDigitsFixed(char* out, double value) {
    using Wide = unsigned __int128;
    constexpr uint64_t Lowest = 100'000'000'000'000;   // 10^14: fifteen digits
    constexpr uint64_t Highest = 1'000'000'000'000'000; // 10^15
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) // NaN too
        return nullptr;
    uint64_t bits = 0; // a normal number in this range: 1.fraction * 2^(biased - 1023)
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = int(bits >> 52);
    const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - biased;          // magnitude = mantissa / 2^shift
    const int binaryExponent = biased - 1022; // magnitude = 0.5.. * 2^binaryExponent
    // The decimal exponent is this or one more; the loop finds out.
    int exponent = int(std::floor((binaryExponent - 1) * 0.30102999566398120));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 14 - exponent; // digits = magnitude * 10^scale, rounded
        if (scale < 0 || scale > 19)
            return nullptr;
        const Wide product = Wide(mantissa) * PowersOfTen[scale];
        Wide digits = product >> shift;
        const Wide rest = product & ((Wide(1) << shift) - 1);
        const Wide half = Wide(1) << (shift - 1);
        if (rest > half || (rest == half && (digits & 1) != 0))
            ++digits;
        if (digits >= Highest) {
            ++exponent;
            continue;
        }
        if (digits < Lowest) {
            --exponent;
            continue;
        }
        if (exponent < -4 || exponent > 14)
            return nullptr;
        char figures[15];
        uint32_t high = uint32_t(uint64_t(digits) / 100'000'000); // seven digits, then eight
        uint32_t low = uint32_t(uint64_t(digits) % 100'000'000);
        for (int i = 14; i >= 7; --i, low /= 10)
            figures[i] = char('0' + low % 10);
        for (int i = 6; i >= 0; --i, high /= 10)
            figures[i] = char('0' + high % 10);
        int significant = 15;
        while (significant > 1 && figures[significant - 1] == '0')
            --significant;
        if (std::signbit(value))
            *out++ = '-';
        if (exponent >= 0) {
            out = std::copy_n(figures, exponent + 1, out);
            if (significant > exponent + 1) {
                *out++ = '.';
                out = std::copy_n(figures + exponent + 1, significant - exponent - 1, out);
            }
        } else {
            *out++ = '0';
            *out++ = '.';
            out = std::fill_n(out, -exponent - 1, '0');
            out = std::copy_n(figures, significant, out);
        }
        return out;
    }
    return nullptr;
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

namespace {

// The system zone's offset at one second of the system clock, for every thread's Now(): the
// refresh threads read the time at each value, and each looking the zone up at its own first
// read of every second cost a check of the zone file under the library's zone lock, twenty
// threads at the same moment. Second and offset in one word, so a reader sees both or neither.
constexpr uint64_t NoSharedOffset = ~uint64_t(0);
std::atomic<uint64_t> sharedOffset{NoSharedOffset};

uint64_t PackOffset(int64_t second, int32_t offset) {
    return uint64_t(second) << 32 | uint32_t(offset);
}

} // namespace

TDateTime Now() {
    const int64_t epochMs = SystemEpochMs();
    const int64_t second = FloorDiv(epochMs, MsPerSecond);
    if (second < 0 || second >= int64_t(UINT32_MAX)) { // beyond what one word holds
        thread_local TLocalClock clock;
        return clock.Now();
    }
    const uint64_t shared = sharedOffset.load(std::memory_order_relaxed);
    int32_t offset = int32_t(uint32_t(shared));
    if (int64_t(shared >> 32) != second) { // NoSharedOffset holds no second Now() shares
        offset = TLocalClock::SystemOffset(epochMs);
        sharedOffset.store(PackOffset(second, offset), std::memory_order_relaxed);
    }
    return TLocalClock::DayNumber(epochMs, offset);
}

std::string DayNumberText(TDateTime dateTime) {
    std::string text;
    AppendDayNumberText(text, dateTime);
    return text;
}

char* WriteDayNumberText(char* out, TDateTime dateTime) {
    if (char* end = WriteFifteenDigitsFixed(out, dateTime))
        return end;
    auto [end, ec] = std::to_chars(out, out + DayNumberTextRoom, dateTime,
                                   std::chars_format::general, 15);
    if (ec == std::errc())
        return end;
    *out = '0';
    return out + 1;
}

void AppendDayNumberText(std::string& text, TDateTime dateTime) {
    char room[DayNumberTextRoom];
    text.append(room, std::size_t(WriteDayNumberText(room, dateTime) - room));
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

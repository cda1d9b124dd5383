/*
 * Checks the conversions between day numbers (days counted from midnight of 1899-12-30, with the
 * time of day as the fraction), Qt date-times and system-clock time points. It also checks the
 * short locale-free text form of day numbers and its parser, and the local clock that turns epoch
 * milliseconds into local day numbers. Zone-dependent tests set TZ to POSIX rule strings through
 * TZoneSetting, which puts the old value back on destruction, so the results do not depend on the
 * machine's zone or a zone database. TLocalClock tests inject their own millisecond source and
 * sometimes an offset lookup, to control the moment and count lookups.
 */
#include "console/core/DateTime.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zt {

// Each case is checked in both directions, so the mapping must be exact both ways. Below zero the
// value is not floor plus remainder: 29 December at 06:00 is -1.25, not -0.75.
TEST(DateTime, DayNumbersOfKnownDates) {
    struct Case {
        QDateTime when;
        TDateTime dayNumber;
    };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), 36526.0},
        {QDateTime(QDate(2023, 3, 15), QTime(18, 0)), 45000.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25}, // fraction counts forward
        {QDateTime(QDate(1899, 12, 30), QTime(6, 0)), 0.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(c.when), c.dayNumber) << c.when.toString().toStdString();
        // The reverse conversion must give back the identical moment, not one off by a
        // millisecond.
        EXPECT_EQ(QDateTimeFromDateTime(c.dayNumber), c.when) << c.dayNumber;
    }
}

TEST(DateTime, RoundTripsToTheMillisecond) {
    // A leap day at its last millisecond is where a carelessly rounded fraction would spill into
    // the next day.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    const TDateTime dayNumber = DateTimeFromQDateTime(when);
    EXPECT_EQ(QDateTimeFromDateTime(dayNumber), when);
    // The time point must equal the epoch milliseconds Qt reports for the same moment.
    EXPECT_EQ(TimePointFromDateTime(dayNumber),
              std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch())));
    // Going through a time point and back must give the same double, within the four ulps
    // EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(DateTimeFromTimePoint(TimePointFromDateTime(dayNumber)), dayNumber);

    int64_t day = 0, ms = 0;
    // DecodeDayNumber splits the value into whole days and milliseconds into the day. A fraction
    // worth 86399999.999 ms rounds to a full day, so it must carry into the day rather than leave
    // ms equal to MsPerDay.
    DecodeDayNumber(44999.99999999999, day, ms); // rounds up to the next midnight
    EXPECT_EQ(day, 45000);
    EXPECT_EQ(ms, 0);
}

TEST(DateTime, DayNumberTextIsShortAndLocaleFree) {
    struct Case {
        TDateTime value;
        const char* text;
    };
    // The text keeps at most fifteen significant digits and drops trailing zeros. The noise in the
    // last bits of 45000.100000000002 therefore vanishes, and whole numbers carry no decimal
    // point.
    const Case cases[] = {
        {45000.75, "45000.75"}, {0, "0"}, {-1.25, "-1.25"},
        {45000.123456789012345, "45000.123456789"}, // 15 significant digits
        {45000.100000000002, "45000.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayNumberText(c.value), c.text);
    TDateTime parsed = 0;
    EXPECT_TRUE(DayNumberFromText("45000.75", parsed));
    EXPECT_DOUBLE_EQ(parsed, 45000.75);
    // A comma is refused, so the parser ignores a locale's decimal separator and does not accept a
    // text it can only partly read.
    EXPECT_FALSE(DayNumberFromText("45000,75", parsed));
    EXPECT_FALSE(DayNumberFromText("", parsed));
    // A failed parse leaves the output holding the value from the last success.
    EXPECT_DOUBLE_EQ(parsed, 45000.75);
}

TEST(DateTime, DayNumberTextMatchesTheLibrarysFifteenDigitForm) {
    // Every number is written as the library writes it with fifteen significant digits: random
    // bit patterns, random magnitudes, day numbers of every part of a day, neighbours of powers of
    // ten and exact ties at the fifteenth digit.
    auto library = [](double value) {
        char text[64];
        const auto result =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
        return std::string(text, result.ptr);
    };
    std::vector<double> values;
    // A fixed seed makes every run test the same values, so a mismatch reproduces.
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random();
        double value = 0;
        // Copying raw bits yields any double, NaNs, infinities and subnormals included, not only
        // values a distribution would produce.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    // Magnitudes from 1e-6 to 1e16 with alternating sign cover the switch between fixed and
    // exponent notation on both sides.
    std::uniform_real_distribution<double> exponent(-6, 16);
    for (int i = 0; i < 100000; ++i)
        values.push_back(std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1));
    // Walks the calendar from its first to its last day with a stride of 9973 days, and each
    // chosen day in uneven millisecond steps, so many different day fractions are encoded.
    for (int64_t day = -693593; day < 2958466; day += 9973)
        for (int64_t ms = 0; ms < MsPerDay; ms += MsPerDay / 97 + 13)
            values.push_back(EncodeDayNumber(day, ms));
    for (int power = -6; power <= 16; ++power) {
        const double exact = std::pow(10.0, power);
        double below = exact, above = exact;
        // Twenty neighbours on each side of each power of ten catch a wrongly chosen exponent or a
        // missed round-up to the next power.
        for (int step = 0; step < 20; ++step) {
            values.push_back(below = std::nextafter(below, 0.0));
            values.push_back(above = std::nextafter(above, 1e300));
        }
        values.push_back(exact);
    }
    // Near 1e14 a double still holds the half exactly. Each value is therefore a true tie at the
    // digit after the fifteenth.
    for (double tie = 1e14 + 0.5; tie < 1e14 + 100; tie += 1) // exactly half way: to even
        values.push_back(tie);
    for (double value : {0.0, -0.0, 42.5, 999999999999999.5, 1e15, 1e-5, 0.0001,
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::denorm_min()})
        values.push_back(value);
    int mismatches = 0;
    // Every mismatch is counted, but only the first ten are printed, so a wholesale failure stays
    // readable.
    for (double value : values)
        if (DayNumberText(value) != library(value) && ++mismatches <= 10)
            ADD_FAILURE() << std::setprecision(17) << value << ": " << DayNumberText(value)
                          << " instead of " << library(value);
    EXPECT_EQ(mismatches, 0);
}

// Non-finite values and whole days outside -693593 to 2958465 are refused, and the output is left
// untouched.
TEST(DateTime, DayNumberFromTextTakesOnlyCalendarDays) {
    // A damaged file must not hand on a day that no date conversion can take.
    for (const char* text : {"nan", "-nan", "inf", "-inf", "infinity", "1e300", "-1e300",
                             "2958466", "-693594", "-693594.5"}) {
        TDateTime parsed = 7;
        EXPECT_FALSE(DayNumberFromText(text, parsed)) << text;
        EXPECT_EQ(parsed, 7) << text;
    }
    // The first and the last day of the calendar still read.
    const std::pair<const char*, const char*> edges[] = {{"-693593.5", "0001-01-01T12:00:00"},
                                                         {"2958465.75", "9999-12-31T18:00:00"}};
    for (const auto& [text, iso] : edges) {
        TDateTime parsed = 0;
        ASSERT_TRUE(DayNumberFromText(text, parsed)) << text;
        // -693593.5 reads as noon of the first day because the fraction counts forward from that
        // day's midnight, even below zero.
        EXPECT_EQ(QDateTimeFromDateTime(parsed).toString(Qt::ISODate).toStdString(), iso) << text;
    }
}

// Sets the process's zone for one test and puts the old setting back.
class TZoneSetting {
public:
    // Only a set TZ is remembered. When none was set, the destructor unsets TZ again.
    explicit TZoneSetting(const char* rule) {
        if (const char* old = getenv("TZ"))
            old_ = old;
        Set(rule);
    }
    ~TZoneSetting() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        // tzset makes the C library reread TZ, so later local-time conversions in the process stop
        // using the test's zone.
        tzset();
    }
    // Also used to change the zone in the middle of a test.
    void Set(const char* rule) {
        setenv("TZ", rule, 1);
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// 2026-03-29 01:00 UTC and 2026-10-25 01:00 UTC: central European summer time begins and ends.
constexpr int64_t SpringForwardMs = 1774746000000;
constexpr int64_t FallBackMs = 1792890000000;

TEST(LocalClock, ReadsWhatTheLibraryReadsAcrossDaylightSavingChanges) {
    // Zones written as rules, so no zone database is needed: central Europe, New Zealand (the
    // change falls on another day of the week), India (a half-hour offset) and UTC.
    for (const char* rule : {"CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3",
                             "IST-5:30", "UTC0"}) {
        TZoneSetting zone(rule);
        int64_t clockMs = 0;
        // An empty lookup makes the clock take its offset from the system zone, and Qt's own
        // local-time conversion is the expected value.
        TLocalClock clock([&] { return clockMs; }, {});
        // The third moment lies 3650 days before 1970, so negative epoch milliseconds are probed
        // too.
        for (int64_t change : {SpringForwardMs, FallBackMs, int64_t(-86'400'000) * 365 * 10}) {
            for (int64_t step : {-3'600'000, -1000, -1, 0, 1, 999, 1000, 3'600'000}) {
                clockMs = change + step;
                const TDateTime expected =
                    DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(clockMs, Qt::LocalTime));
                EXPECT_EQ(clock.Now(), expected) << rule << " at " << clockMs;
            }
        }
    }
    {
        TZoneSetting zone("CET-1CEST,M3.5.0,M10.5.0/3");
        int64_t clockMs = SpringForwardMs - 1;
        TLocalClock clock([&] { return clockMs; }, {});
        EXPECT_EQ(QDateTimeFromDateTime(clock.Now()).toString(Qt::ISODateWithMs).toStdString(),
                  "2026-03-29T01:59:59.999");
        // One millisecond later local time has jumped an hour, skipping 02:00 to 02:59.
        clockMs = SpringForwardMs;
        EXPECT_EQ(QDateTimeFromDateTime(clock.Now()).toString(Qt::ISODateWithMs).toStdString(),
                  "2026-03-29T03:00:00.000");
    }
}

TEST(LocalClock, NowReadsTheSystemsLocalTime) {
    TZoneSetting zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const TDateTime before = DateTimeFromQDateTime(QDateTime::currentDateTime());
    // Now is bracketed by two Qt readings of the system's local time taken just before and just
    // after.
    const TDateTime now = Now();
    const TDateTime after = DateTimeFromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(LocalClock, NowReadsTheSystemsLocalTimeInEveryThread) {
    TZoneSetting zone("CET-1CEST,M3.5.0,M10.5.0/3");
    std::vector<std::thread> threads;
    std::atomic<int> outside{0};
    // Eight threads calling Now at once must each get a value inside their own bracket, so
    // concurrent callers see no wrong or mixed result.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const TDateTime before = DateTimeFromQDateTime(QDateTime::currentDateTime());
                const TDateTime now = Now();
                const TDateTime after = DateTimeFromQDateTime(QDateTime::currentDateTime());
                if (now < before || now > after)
                    ++outside;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(outside.load(), 0);
}

TEST(LocalClock, LooksTheZoneUpOncePerSecondAndAgainAfterAChange) {
    int64_t clockMs = SpringForwardMs - 1000;
    int32_t offset = 3600;
    int lookups = 0;
    // The injected lookup counts its calls and answers one hour more from SpringForwardMs on.
    // Offsets are seconds east of UTC.
    TLocalClock clock([&] { return clockMs; },
                      [&](int64_t epochMs) {
                          ++lookups;
                          return epochMs < SpringForwardMs ? offset : offset + 3600;
                      });
    for (int ms = 0; ms < 1000; ++ms) { // one second of the clock: one lookup
        clockMs = SpringForwardMs - 1000 + ms;
        // All thousand milliseconds of one second use the offset from the single lookup.
        EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, 3600));
    }
    EXPECT_EQ(lookups, 1);
    clockMs = SpringForwardMs; // the next second is in summer time
    EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, 7200));
    EXPECT_EQ(lookups, 2);

    // The zone is replaced within a second: in force once the clock is told.
    offset = -5 * 3600;
    clockMs = SpringForwardMs + 500;
    // Without ZoneChanged the clock keeps the offset it holds for this second, though the lookup
    // would now answer differently.
    EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, 7200));
    clock.ZoneChanged();
    // After ZoneChanged the next call looks up again: -5 hours plus the summer hour gives -4
    // hours.
    EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, -4 * 3600));
    EXPECT_EQ(lookups, 3);
}

TEST(LocalClock, NoticesAChangedSystemZoneWithinASecond) {
    TZoneSetting zone("UTC0");
    int64_t clockMs = FallBackMs + 200;
    // With no injected lookup the clock follows the system zone, but an offset once read holds
    // until the next second begins.
    TLocalClock clock([&] { return clockMs; }, {});
    EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, 0));
    zone.Set("EST5");
    clockMs += 1;
    EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, 0)); // the same second
    clockMs += 1000;
    EXPECT_EQ(clock.Now(), TLocalClock::DayNumber(clockMs, -5 * 3600));
}

// The cases fix DayNumber as the local milliseconds (epoch ms plus offset seconds times 1000)
// counted in days from 25569. For example, 18 hours before 30 December 1899 is 29 December 06:00,
// which is -1.25.
TEST(LocalClock, DayNumbersOfMomentsAndOffsets) {
    struct Case {
        int64_t epochMs;
        int32_t offset;
        TDateTime dayNumber;
    };
    const Case cases[] = {
        {0, 0, 25569.0},
        {0, -3600, 25568.0 + 23.0 / 24},        // the evening before, local
        {43'200'000, 19800, 25569.0 + 17.5 / 24},       // noon UTC is 17:30 in India
        {-2'209'161'600'000, 0, 0.0},           // 30 December 1899
        {-2'209'161'600'000 - 64'800'000, 0, -1.25}, // 29 December 1899, 06:00
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TLocalClock::DayNumber(c.epochMs, c.offset), c.dayNumber)
            << c.epochMs << " " << c.offset;
}

} // namespace zt

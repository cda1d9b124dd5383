#include "console/core/DateTime.h"

#include <gtest/gtest.h>

namespace zt {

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
        EXPECT_EQ(QDateTimeFromDateTime(c.dayNumber), c.when) << c.dayNumber;
    }
}

TEST(DateTime, RoundTripsToTheMillisecond) {
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    const TDateTime dayNumber = DateTimeFromQDateTime(when);
    EXPECT_EQ(QDateTimeFromDateTime(dayNumber), when);
    EXPECT_EQ(TimePointFromDateTime(dayNumber),
              std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch())));
    EXPECT_DOUBLE_EQ(DateTimeFromTimePoint(TimePointFromDateTime(dayNumber)), dayNumber);

    int64_t day = 0, ms = 0;
    DecodeDayNumber(44999.99999999999, day, ms); // rounds up to the next midnight
    EXPECT_EQ(day, 45000);
    EXPECT_EQ(ms, 0);
}

TEST(DateTime, DayNumberTextIsShortAndLocaleFree) {
    struct Case {
        TDateTime value;
        const char* text;
    };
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
    EXPECT_FALSE(DayNumberFromText("45000,75", parsed));
    EXPECT_FALSE(DayNumberFromText("", parsed));
    EXPECT_DOUBLE_EQ(parsed, 45000.75);
}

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
        EXPECT_EQ(QDateTimeFromDateTime(parsed).toString(Qt::ISODate).toStdString(), iso) << text;
    }
}

} // namespace zt

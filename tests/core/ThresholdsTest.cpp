/*
 * Tests the threshold bands of a metric: a start value followed by ordered bands, each with an end
 * value, a severity and an auto flag that marks an open end. The helpers Bands and Ends build
 * fixtures and read their ends back. Table-driven cases then check three things: grading a value
 * into a band and its severity colour, fitting bands to a fetched maximum or minimum, and list
 * behaviour as bands move between in-place and heap storage. Each fit that changes bands records
 * exactly one notice box in FakeNotifier. That box is queued when no GUI bridge is set and not
 * queued when this thread is the bridge's GUI thread.
 */
#include "console/core/Thresholds.h"

#include "console/core/StdGuiBridge.h"
#include "tests/support/FakeNotifier.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

// Passing this as an end makes Bands add that band with its auto flag set.
constexpr float Auto = MaxSingleValue; // an open band end in the tables below

// Severities count up from 1 in order, so band i gets severity i+1, and a true startAuto ignores
// start and stores MinSingleValue.
TThresholds Bands(float start, std::vector<float> ends, bool startAuto = false) {
    TThresholds thresholds;
    thresholds.StartValue = startAuto ? MinSingleValue : start;
    thresholds.StartAuto = startAuto;
    std::uint8_t severity = 1;
    for (float end : ends)
        thresholds.Add(end == Auto, severity++, end);
    return thresholds;
}

std::vector<float> Ends(const TThresholds& thresholds) {
    std::vector<float> ends;
    for (const TThreshold& band : thresholds.Items)
        ends.push_back(band.EndValue);
    return ends;
}

// An auto end is stored as MaxSingleValue whatever was passed, here 12, and Insert at 0 shifts the
// other bands back: {50, 80} becomes {10, 50, 80}.
TEST(Thresholds, AddInsertResetKeepTheirRules) {
    TThresholds thresholds;
    EXPECT_EQ(thresholds.Add(true, 3, 12), 0);
    EXPECT_TRUE(thresholds.Get(0).EndAuto);
    EXPECT_EQ(thresholds.Get(0).EndValue, MaxSingleValue); // whatever end was passed

    thresholds = Bands(0, {50, 80});
    thresholds.Insert(0, 6, 10);
    EXPECT_EQ(Ends(thresholds), (std::vector<float>{10, 50, 80}));
    EXPECT_FALSE(thresholds.Get(0).EndAuto);
    EXPECT_EQ(thresholds.Get(0).Severity, 6);
    thresholds.Delete(1);
    EXPECT_EQ(Ends(thresholds), (std::vector<float>{10, 80}));

    for (bool startAutoBefore : {false, true}) {
        thresholds.StartAuto = startAutoBefore;
        // With both flags true the passed 5 and 9 are ignored: one open band of severity 1 and a
        // start of MinSingleValue.
        thresholds.Reset(true, true, 5, 9);
        ASSERT_EQ(thresholds.Count(), 1);
        EXPECT_EQ(thresholds.Get(0).Severity, 1);
        EXPECT_TRUE(thresholds.Get(0).EndAuto);
        EXPECT_EQ(thresholds.Get(0).EndValue, MaxSingleValue);
        EXPECT_EQ(thresholds.StartValue, MinSingleValue);
        EXPECT_EQ(thresholds.StartAuto, startAutoBefore); // Reset leaves the flag alone
    }
    // With both flags false the passed values are kept: start 5 and a single end of 9.
    thresholds.Reset(false, false, 5, 9);
    EXPECT_EQ(thresholds.StartValue, 5);
    EXPECT_EQ(Ends(thresholds), std::vector<float>{9});
}

struct TGradeCase {
    const char* Name;
    TThresholds Thresholds;
    double Value, Max, Min;
    // With -1 the colour must be clNone, and the band out parameter is left as passed.
    int Band; // -1: no band (clNone)
};

TEST(Thresholds, GradesIntoTheFirstBandThatReachesTheValue) {
    TThresholds percent = Bands(0, {50, 100});
    percent.Percentage = true;
    TThresholds percentFromZero = Bands(0, {-1, 0, 100});
    percentFromZero.Percentage = true;
    // Worked numbers: 150 in the range 0 to 200 is 75 %, above the end 50, so band 1. With equal
    // bounds the value counts as 0 %, above -1 and reaching 0, so band 1. A value below the start
    // still grades into band 0.
    const TGradeCase cases[] = {
        {"above every end: last band", Bands(0, {50, 80}), 95, 0, 0, 1},
        {"equal to an end: that band", Bands(0, {50, 80}), 50, 0, 0, 0},
        {"between ends", Bands(0, {50, 80}), 50.5, 0, 0, 1},
        {"below the start: first band", Bands(40, {50, 80}), -1000, 0, 0, 0},
        {"open last band", Bands(0, {50, Auto}), 1e30, 0, 0, 1},
        {"percent of the range", percent, 150, 200, 0, 1},
        {"percent with equal bounds is 0 %", percentFromZero, 1e6, 7, 7, 1},
        {"no bands", TThresholds(), 5, 0, 0, -1},
    };
    for (const TGradeCase& c : cases) {
        int band = -1;
        TColor color = ThresholdColor(c.Thresholds, band, c.Value, c.Max, c.Min);
        EXPECT_EQ(band, c.Band) << c.Name;
        if (c.Band < 0)
            EXPECT_EQ(color, clNone) << c.Name;
        else
            EXPECT_EQ(color, SeverityColor(c.Thresholds.Get(c.Band).Severity)) << c.Name;
    }
    // With no bands the out parameter keeps its old value, here 7.
    int untouched = 7;
    ThresholdColor(TThresholds(), untouched, 1, 0, 0);
    EXPECT_EQ(untouched, 7);
}

// Ends and Start are the expected state after fitting, and Changed also means exactly one notice
// box.
struct TFitCase {
    const char* Name;
    TThresholds Before;
    bool ToMax;
    double Bound;
    std::vector<float> Ends; // after
    float Start;             // after
    bool Changed;
};

TEST(Thresholds, FitToFetchedBoundsKeepsProportionsAndOpenEnds) {
    TThresholds percent = Bands(0, {50, 200});
    percent.Percentage = true;
    // Worked numbers: max 100 against {50, 200} from 0 scales by 100/200, giving {25, 100}. Min 20
    // against {50, 100} from 0 maps 50 to 20 + 50·80/100 = 60. With an open last band, min 10
    // rescales only the closed span 0..50, so 25 becomes 10 + 25·40/50 = 30.
    const TFitCase cases[] = {
        {"max below the last end: rescaled", Bands(0, {50, 200}), true, 100, {25, 100}, 0, true},
        {"max equal to the last end", Bands(0, {50, 100}), true, 100, {50, 100}, 0, false},
        {"max above the last end: last end moves", Bands(0, {50, 80}), true, 100, {50, 100}, 0, true},
        {"open last band is never rescaled", Bands(0, {50, Auto}), true, 100, {50, Auto}, 0, false},
        {"automatic start: only ends above the max move", Bands(0, {50, 200}, true), true, 100,
         {50, 100}, MinSingleValue, true},
        {"start equal to the last end: no division by zero", Bands(150, {120, 150}), true, 100,
         {100, 100}, 150, true},
        {"max below the start: ends clamp, order kept", Bands(10, {50, 200}), true, 5, {5, 5}, 10, true},
        {"percentage bands are left alone (max)", percent, true, 100, {50, 200}, 0, false},
        {"min equal to the start", Bands(10, {50, 300}), false, 10, {50, 300}, 10, false},
        {"min below the start: start moves", Bands(20, {50, 100}), false, 10, {50, 100}, 10, true},
        {"min above the start: rescaled", Bands(0, {50, 100}), false, 20, {60, 100}, 20, true},
        {"automatic start is never moved", Bands(0, {50, 100}, true), false, 20, {50, 100},
         MinSingleValue, false},
        {"open last band keeps the span of the closed ones", Bands(0, {25, 50, Auto}), false, 10,
         {30, 50, Auto}, 10, true},
        {"min above every end: ends clamp, order kept", Bands(0, {5, 10}), false, 20, {20, 20}, 20, true},
        {"percentage bands are left alone (min)", percent, false, 20, {50, 200}, 0, false},
    };
    for (const TFitCase& c : cases) {
        test::FakeNotifier notifier;
        TThresholds thresholds = c.Before;
        // An empty name set still yields a notice whenever bands change.
        bool changed = c.ToMax ? AdjustThresholdsToMax(thresholds, c.Bound, {})
                               : AdjustThresholdsToMin(thresholds, c.Bound, {});
        EXPECT_EQ(changed, c.Changed) << c.Name;
        EXPECT_EQ(Ends(thresholds), c.Ends) << c.Name;
        EXPECT_EQ(thresholds.StartValue, c.Start) << c.Name;
        EXPECT_EQ(notifier.Boxes().size(), c.Changed ? 1u : 0u) << c.Name;
        // Fitting must never turn an open last band closed or a closed one open.
        EXPECT_EQ(thresholds.Items.back().EndAuto, c.Ends.back() == Auto) << c.Name;
    }
}

// 0.1 has no exact float form. The first fit moves the end 0.05 up to 0.1 as stored, and the
// second must treat that stored value as equal to the fetched 0.1, so there is no second change
// and no second box.
TEST(Thresholds, ABoundThatIsNoSingleIsFittedOnce) {
    test::FakeNotifier notifier;
    TThresholds thresholds = Bands(0, {0.05f});
    EXPECT_TRUE(AdjustThresholdsToMax(thresholds, 0.1, {}));
    EXPECT_FALSE(AdjustThresholdsToMax(thresholds, 0.1, {})); // 0.1 as stored equals 0.1 fetched
    EXPECT_EQ(notifier.Boxes().size(), 1u);
}

TEST(Thresholds, NoticeNamesMetricObjectAndPageAndNeverBlocksAWorker) {
    test::FakeNotifier notifier;
    TThresholds thresholds = Bands(0, {50, 200});
    AdjustThresholdsToMax(thresholds, 100, {"Processor Time (_Total)", "Processor", "CPU"});
    ASSERT_EQ(notifier.Boxes().size(), 1u);
    const test::TRecordedBox box = notifier.Boxes()[0];
    EXPECT_EQ(box.Caption, "Zentharion Threshold Bounds Warning");
    // The names appear in the order metric, object, page, each on its own CRLF-separated line.
    EXPECT_EQ(box.Text,
              "The following metric has had its thresholds automatically altered because the\r\n"
              "threshold ranges were outside the bounds of the metric's maximum value.\r\n\r\n"
              "   Metric: \"Processor Time (_Total)\"\r\n"
              "   Object: \"Processor\"\r\n"
              "   Page: \"CPU\"");
    EXPECT_TRUE(box.Queued); // no GUI thread here: queued, never waited for

    notifier.Clear();
    // Once the bridge is set on this thread, the box is shown directly rather than queued, and the
    // minimum fit names the minimum value in its text.
    StdGuiBridge bridge; // this thread is now the GUI thread: the box may block
    SetGuiBridgePort(&bridge);
    thresholds = Bands(20, {50});
    AdjustThresholdsToMin(thresholds, 10, {"M", "O", "P"});
    SetGuiBridgePort(nullptr);
    ASSERT_EQ(notifier.Boxes().size(), 1u);
    EXPECT_FALSE(notifier.Boxes()[0].Queued);
    EXPECT_NE(notifier.Boxes()[0].Text.find("bounds of the metric's minimum value.\r\n\r\n"),
              std::string::npos);
}

TEST(Thresholds, BandsBehaveAsAListInPlaceAndOnTheHeap) {
    // Inserts and deletes that cross the number of bands held in place, each checked against a
    // vector, with copies taken on both sides of the border.
    TThresholds thresholds;
    std::vector<float> expected;
    // Each step checks that a copy matches, that inserting into the copy leaves the original
    // alone, and that assigning the copy back and deleting its extra band restores the expected
    // ends.
    auto check = [&](const char* step) {
        EXPECT_EQ(Ends(thresholds), expected) << step;
        TThresholds copy = thresholds;
        EXPECT_EQ(Ends(copy), expected) << step;
        copy.Insert(0, 1, -1); // a copy is a list of its own
        EXPECT_EQ(Ends(thresholds), expected) << step;
        thresholds = copy;
        thresholds.Delete(0);
        EXPECT_EQ(Ends(thresholds), expected) << step;
    };
    // Nine inserts, each into the middle, build the list from empty.
    for (int i = 0; i < 9; ++i) { // into the middle, past the border
        const int at = thresholds.Count() / 2;
        thresholds.Insert(at, 2, float(i));
        expected.insert(expected.begin() + at, float(i));
        check("insert");
    }
    for (int at : {0, 7, 3, 0, 2}) { // back across the border
        thresholds.Delete(at);
        expected.erase(expected.begin() + at);
        check("delete");
    }
    // A Delete out of range is a no-op, while Get at Count throws std::out_of_range.
    thresholds.Delete(99); // out of range: nothing
    check("delete out of range");
    EXPECT_THROW(thresholds.Get(thresholds.Count()), std::out_of_range);
    thresholds.Clear();
    expected.clear();
    check("clear");
    // After Clear, Add appends again, and the new band is the last one.
    thresholds.Add(true, 4, 0);
    EXPECT_EQ(thresholds.Items.back().Severity, 4);
}

} // namespace
} // namespace zt

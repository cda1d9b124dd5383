/*
 * Checks TThresholdBandEditor, which edits a TMetric's threshold bands and presents them as text
 * rows. Prepare writes a TSetup's bounds, start and bands into a fresh metric. Texts flattens the
 * editor's rows into "start | end | severity" strings. One table-driven test covers add, insert,
 * delete, end edits, severity and applying new bounds. The remaining tests cover percentage mode:
 * converting there and back, refusing without a positive fixed range, and keeping the shares when
 * the bounds move.
 */
#include "console/ui/metric/ThresholdBands.h"

#include "console/core/Metrics.h"
#include "console/core/Misc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zt {
namespace {

// Open marks a band whose end is open and shows as "Max". Its End is then not used.
struct TBand {
    bool Open;
    float End;
    int Severity;
};

// The defaults are fixed bounds 0..100 with a fixed start of 0.
struct TSetup {
    float Min = 0, Max = 100;
    bool MinAuto = false, MaxAuto = false;
    bool StartAuto = false;
    float Start = 0;
    std::vector<TBand> Bands;
};

void Prepare(TMetric& metric, const TSetup& setup) {
    metric.Min = setup.Min;
    metric.Max = setup.Max;
    metric.MinAuto = setup.MinAuto;
    metric.MaxAuto = setup.MaxAuto;
    metric.Thresholds.StartAuto = setup.StartAuto;
    // An automatic start stores MinSingleValue as the start value rather than Start.
    metric.Thresholds.StartValue = setup.StartAuto ? MinSingleValue : setup.Start;
    for (const TBand& band : setup.Bands)
        metric.Thresholds.Add(band.Open, std::uint8_t(band.Severity), band.End);
}

std::vector<std::string> Texts(const TThresholdBandEditor& editor) {
    std::vector<std::string> texts;
    for (const TBandRow& row : editor.Rows())
        texts.push_back(row.Start + " | " + row.End + " | " + row.Severity);
    return texts;
}

// Min..Max, one band.
const TSetup kOpenBand{0, 0, true, true, true, 0, {{true, 0, 3}}};
// 0..100 in three bands.
const TSetup kThree{0, 100, false, false, false, 0, {{false, 20, 1}, {false, 50, 3}, {false, 100, 6}}};

TEST(ThresholdBandEditor, EditsBandsAsTheGridShowsThem) {
    struct Case {
        const char* Name;
        TSetup Setup;
        std::function<void(TThresholdBandEditor&)> Edit;
        std::vector<std::string> Expected;
    };
    // In "halves the last band", kThree's last band 50..100 splits at 75, and the new upper band
    // >75..100 gets severity 5. In "Insert before a later band", the 20..50 band splits at 35.
    const Case cases[] = {
        {"Add on Min..Max puts the boundary at 1; the old band keeps its severity", kOpenBand,
         [](TThresholdBandEditor& e) { e.Add(); },
         {"Min | 1 | 3 - Medium", ">1 | Max | 5 - Higher"}},
        {"Insert on Min..Max: a lowest band below, the old severity above", kOpenBand,
         [](TThresholdBandEditor& e) { e.Insert(0); },
         {"Min | 1 | 1 - Lowest", ">1 | Max | 3 - Medium"}},
        {"Add between fixed ends halves the last band", kThree,
         [](TThresholdBandEditor& e) { e.Add(); },
         {"0 | 20 | 1 - Lowest", ">20 | 50 | 3 - Medium", ">50 | 75 | 6 - Extreme",
          ">75 | 100 | 5 - Higher"}},
        {"Add with an open end and a fixed start goes one above the start",
         {0, 0, false, true, false, 10, {{true, 0, 2}}},
         [](TThresholdBandEditor& e) { e.Add(); },
         {"10 | 11 | 2 - Low", ">11 | Max | 5 - Higher"}},
        {"Add with an open start and a fixed end goes one below the end",
         {0, 40, true, false, true, 0, {{false, 40, 2}}},
         [](TThresholdBandEditor& e) { e.Add(); },
         {"Min | 39 | 2 - Low", ">39 | 40 | 5 - Higher"}},
        {"Insert before a later band splits the band before it", kThree,
         [](TThresholdBandEditor& e) { e.Insert(2); },
         {"0 | 20 | 1 - Lowest", ">20 | 35 | 3 - Medium", ">35 | 50 | 1 - Lowest",
          ">50 | 100 | 6 - Extreme"}},
        {"Insert before the first band splits it from its start", kThree,
         [](TThresholdBandEditor& e) { e.Insert(0); },
         {"0 | 10 | 1 - Lowest", ">10 | 20 | 1 - Lowest", ">20 | 50 | 3 - Medium",
          ">50 | 100 | 6 - Extreme"}},
        {"Delete of the middle of three: the first band ends where it ended", kThree,
         [](TThresholdBandEditor& e) { EXPECT_TRUE(e.Delete(1)); },
         {"0 | 50 | 1 - Lowest", ">50 | 100 | 6 - Extreme"}},
        {"Delete of the last band hands its open end on",
         {0, 0, false, true, false, 0, {{false, 5, 1}, {true, 0, 4}}},
         [](TThresholdBandEditor& e) { EXPECT_TRUE(e.Delete(1)); }, {"0 | Max | 1 - Lowest"}},
        {"Delete of the first band keeps the start", kThree,
         [](TThresholdBandEditor& e) { EXPECT_TRUE(e.Delete(0)); },
         {"0 | 50 | 3 - Medium", ">50 | 100 | 6 - Extreme"}},
        {"Delete of the only band does nothing", kOpenBand,
         [](TThresholdBandEditor& e) { EXPECT_FALSE(e.Delete(0)); }, {"Min | Max | 3 - Medium"}},
        {"an end between its neighbours is taken", kThree,
         [](TThresholdBandEditor& e) { EXPECT_TRUE(e.EditEnd(1, " 42.5 ")); },
         {"0 | 20 | 1 - Lowest", ">20 | 42.5 | 3 - Medium", ">42.5 | 100 | 6 - Extreme"}},
        {"ends out of range, empty or not numbers leave the bands alone", kThree,
         [](TThresholdBandEditor& e) {
             // Each text fails. 20 equals the previous end, 10 is below it, 100 equals the next
             // end and 150 is above it. The empty text and "abc" are rejected, "4O" has a letter
             // O, and 1e40 is beyond float range.
             for (const char* text : {"20", "10", "100", "150", "", "abc", "4O", "1e40"})
                 EXPECT_FALSE(e.EditEnd(1, text)) << text;
             EXPECT_FALSE(e.EditEnd(2, "90")) << "the last row's end";
         },
         {"0 | 20 | 1 - Lowest", ">20 | 50 | 3 - Medium", ">50 | 100 | 6 - Extreme"}},
        {"the first end may go down to just above an open start",
         {0, 0, true, true, true, 0, {{false, 5, 1}, {true, 0, 2}}},
         [](TThresholdBandEditor& e) { EXPECT_TRUE(e.EditEnd(0, "-1000")); },
         {"Min | -1000 | 1 - Lowest", ">-1000 | Max | 2 - Low"}},
        {"a severity is set from its name's digit", kThree,
         [](TThresholdBandEditor& e) { e.SetSeverity(0, 4); e.SetSeverity(1, 7); },
         {"0 | 20 | 4 - High", ">20 | 50 | 3 - Medium", ">50 | 100 | 6 - Extreme"}},
        {"a new minimum raises the ends below it",
         {30, 100, false, false, false, 0, {{false, 20, 1}, {false, 50, 3}, {false, 100, 6}}},
         [](TThresholdBandEditor& e) { e.ApplyMin(); },
         {"30 | 30 | 1 - Lowest", ">30 | 50 | 3 - Medium", ">50 | 100 | 6 - Extreme"}},
        {"a new maximum ends the last band and lowers the ends above it",
         {0, 40, false, false, false, 0, {{false, 20, 1}, {false, 50, 3}, {true, 0, 6}}},
         [](TThresholdBandEditor& e) { e.ApplyMax(); },
         {"0 | 20 | 1 - Lowest", ">20 | 40 | 3 - Medium", ">40 | 40 | 6 - Extreme"}},
        {"automatic bounds open the start and the last band",
         {0, 100, true, true, false, 0, {{false, 20, 1}, {false, 100, 6}}},
         [](TThresholdBandEditor& e) { e.ApplyMin(); e.ApplyMax(); },
         {"Min | 20 | 1 - Lowest", ">20 | Max | 6 - Extreme"}},
    };
    // Each case gets a fresh metric, so no edit leaks into the next case.
    for (const Case& c : cases) {
        TMetric metric;
        Prepare(metric, c.Setup);
        // The editor works on the metric it is given. The percentage tests read and change that
        // same metric directly.
        TThresholdBandEditor editor(metric);
        c.Edit(editor);
        EXPECT_EQ(Texts(editor), c.Expected) << c.Name;
    }
}

TEST(ThresholdBandEditor, PercentageTurnsEndsIntoShareOfTheRangeAndBack) {
    TMetric metric;
    // The range is 10..110. The end 60 becomes (60-10)/100 = 50%, and 110 becomes 100%. Turning
    // percentage off converts back to 60 and 110.
    Prepare(metric, {10, 110, false, false, false, 10, {{false, 60, 1}, {false, 110, 6}}});
    TThresholdBandEditor editor(metric);
    ASSERT_TRUE(editor.SetPercentage(true));
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"0 | 50 | 1 - Lowest", ">50 | 100 | 6 - Extreme"}));
    EXPECT_EQ(editor.MinLabel(), "0%");
    EXPECT_EQ(editor.MaxLabel(), "100%");
    ASSERT_TRUE(editor.SetPercentage(false));
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"10 | 60 | 1 - Lowest", ">60 | 110 | 6 - Extreme"}));
    EXPECT_EQ(editor.MinLabel(), "10");
    EXPECT_EQ(editor.MaxLabel(), "110");
}

TEST(ThresholdBandEditor, PercentageIsRefusedWithoutAPositiveFixedRange) {
    struct Case {
        const char* Name;
        float Min, Max;
        bool MinAuto, MaxAuto;
    };
    const Case cases[] = {{"Max = Min", 5, 5, false, false},
                          {"Max below Min", 5, 1, false, false},
                          {"automatic minimum", 0, 100, true, false},
                          {"automatic maximum", 0, 100, false, true}};
    for (const Case& c : cases) {
        TMetric metric;
        // A single fixed band that ends at Max.
        Prepare(metric, {c.Min, c.Max, c.MinAuto, c.MaxAuto, false, c.Min, {{false, c.Max, 1}}});
        TThresholdBandEditor editor(metric);
        EXPECT_FALSE(editor.PercentageAvailable()) << c.Name;
        const std::vector<std::string> before = Texts(editor);
        // A refusal changes neither the metric's Percentage flag nor the rows.
        EXPECT_FALSE(editor.SetPercentage(true)) << c.Name;
        EXPECT_FALSE(metric.Thresholds.Percentage) << c.Name;
        EXPECT_EQ(Texts(editor), before) << c.Name;
    }
}

TEST(ThresholdBandEditor, PercentageBandsStayWhenTheBoundsChange) {
    TMetric metric;
    Prepare(metric, {0, 200, false, false, false, 0, {{false, 100, 1}, {false, 200, 6}}});
    TThresholdBandEditor editor(metric);
    ASSERT_TRUE(editor.SetPercentage(true));
    // Once in percentage mode, moving the bounds to 60..80 and applying them keeps the ends at 50%
    // and 100%, because they are shares of the range.
    metric.Min = 60;
    metric.Max = 80;
    editor.ApplyMin();
    editor.ApplyMax();
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"0 | 50 | 1 - Lowest", ">50 | 100 | 6 - Extreme"}));
}

} // namespace
} // namespace zt

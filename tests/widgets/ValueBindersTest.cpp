// The chart, text and table binders driven step by step on a real holder and its real widget
// models: what each model holds after each value or no-data delivery, which colours the
// threshold bands give, and what reaches the metric model (stored readings, linked alarms).
#include "console/widgets/BinderRules.h"
#include "console/widgets/ChartFuncts.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/LabelFuncts.h"
#include "console/widgets/MonLabel.h"
#include "console/widgets/MonStringGridModel.h"
#include "console/widgets/MonText.h"
#include "console/widgets/TextFuncts.h"
#include "console/widgets/ALChartModel.h"
#include "console/core/MetricFuncts.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/BoundHolder.h"
#include "tests/support/FakeAlarms.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace zt {
namespace {

using Lines = std::vector<std::string>;
// The no-data marker delivered in place of a value: ChartPass tells it apart with
// TBinderRules::IsNoData, and the tests expect it shown as "[No data]" in silver, never stored as
// a reading.
const QVariant kNoData = QString(NoDataText);

// Bands: up to 50 severity 1 (lime), up to 80 severity 3 (yellow), above severity 6 (red).
void ThreeBands(TThresholds& thresholds) {
    // Clearing first makes each call leave exactly these three bands, whatever the metric held
    // before. The tests' readings land as 30 in lime (severity 1), 60 in yellow (severity 3) and
    // 90 in red (severity 6).
    thresholds.Clear();
    thresholds.StartValue = 0;
    thresholds.Add(false, 1, 50);
    thresholds.Add(false, 3, 80);
    thresholds.Add(true, 6, 0);
}

// Fixture for the binder tests: it installs the program's locks for its lifetime. Each test makes
// a holder with Holder, adds metrics with Metric, binds them and then drives passes through the
// binder.
class BinderTest : public ::testing::Test {
protected:
    // The locks member is already built when the body runs, so its address is valid for every
    // later call that reads the program's locks.
    BinderTest() { SetProgramLocks(&locks_); }
    ~BinderTest() override {
        // The holder is destroyed here, before the locks are unset. It is declared last, so it
        // would otherwise be destroyed only after this body had already cleared the locks.
        holder_.reset();
        SetProgramLocks(nullptr);
    }
    // Replaces any earlier holder, so a test that loops over cases gets a fresh holder each time.
    // The instance name "Drive" is what the tables show as their first column's title.
    TComponentHolder& Holder(TComponentKind kind, bool information = false) {
        holder_ = std::make_unique<TComponentHolder>();
        holder_->SetKind(kind);
        holder_->IsInformationObject = information;
        holder_->InstanceName = "Drive";
        return *holder_;
    }
    // A metric of the holder: "Name" or "Name@instance", display name, suffix, bounds 0..100.
    TMetric& Metric(const std::string& key, const std::string& display, const std::string& suffix = "") {
        // Adds to the current holder, so Holder must be called first. Every metric gets bounds
        // 0..100 and the three bands, which the expected colours and axes below rely on.
        TMetric* metric = &test::AddNamedMetric(*holder_, key);
        metric->DisplayName = display;
        metric->Suffix = suffix;
        metric->Min = 0;
        metric->Max = 100;
        ThreeBands(metric->Thresholds);
        return *metric;
    }
    // Sets the metric's instances to exactly these names. Tests call it before a pass so the
    // metric's instances match the names that pass delivers.
    void Instances(TMetric& metric, const Lines& names) { TMetricFuncts(nullptr).SyncInstances(&metric, names); }
    TComponentBinder& Binder() { return holder_->Binder(); }
    // One chart pass as the holder runs it: the range starts at the first metric with data.
    void ChartPass(const std::vector<QVariant>& values, const std::vector<Lines>& instances = {},
                   bool fresh = true) {
        // The value range is reset once, at the first metric carrying data, from that metric's
        // Min. Example: ChartPass({10.0, kNoData}) resets at metric 0, while ChartPass({kNoData})
        // never resets and hands FinishRefresh false.
        bool anyData = false;
        for (size_t i = 0; i < values.size(); ++i) {
            const bool noData = TBinderRules::IsNoData(values[i]);
            if (!noData && !anyData) {
                Binder().ResetValueRange(*holder_, holder_->Metrics->Get(int(i))->Min);
                anyData = true;
            }
            // Metrics past the end of the instance lists get an empty list. A fresh value of false
            // marks a stored value shown again, which the tests expect not to reach the metric
            // model.
            Binder().ShowValue(*holder_, int(i), values[i], i < instances.size() ? instances[i] : Lines{},
                               fresh, false);
        }
        Binder().FinishRefresh(*holder_, anyData);
    }
    // Unlike ChartPass, every value is fresh and FinishRefresh always hears there was data, even
    // when every value is no-data; the empty-table case still expects the "[No data]" row.
    void TablePass(const std::vector<QVariant>& values, const std::vector<Lines>& instances = {}) {
        for (size_t i = 0; i < values.size(); ++i)
            Binder().ShowValue(*holder_, int(i), values[i], i < instances.size() ? instances[i] : Lines{},
                               true, false);
        Binder().FinishRefresh(*holder_, true);
    }
    TALChartModel& Chart() { return TChartFuncts::ChartOf(*holder_); }
    TMonStringGridModel& Grid() { return TGridFuncts::GridOf(*holder_); }
    // The table as "a|b|c" per row, and its colours the same way.
    Lines Rows() {
        // Row 0 is the title row, so Rows()[0] reads like "Drive|Load|Queue" and data rows follow
        // in grid order.
        Lines rows;
        const TMonGridCells cells = Grid().Cells();
        for (int r = 0; r < cells.RowCount(); ++r) {
            std::string row;
            for (int c = 0; c < cells.ColCount(); ++c)
                row += (c ? "|" : "") + cells.Text(c, r);
            rows.push_back(row);
        }
        return rows;
    }
    // Column 0, the instance column, is skipped, so index 0 is the first metric's colour. Colors
    // is indexed by column first, then row.
    std::vector<TColor> RowColors(int row) {
        std::vector<TColor> colors;
        const TMonGridCells cells = Grid().Cells();
        for (int c = 1; c < cells.ColCount(); ++c)
            colors.push_back(cells.Colors[size_t(c)][size_t(row)]);
        return colors;
    }

    // Declared first, so the program folder is built before the locks and the holder and destroyed
    // after them.
    test::TempProgramFolder program_;
    ProgramLocks locks_;
    test::FakeAlarms alarms_;
    std::unique_ptr<TComponentHolder> holder_;
};

// ---- Shared rules ------------------------------------------------------------------------------

TEST(BinderRules, StripParenthesisCutsAtTheFirstBracketAndTrims) {
    // The text is cut at the first '(' and the rest trimmed. A text without a bracket comes back
    // whole, trailing space included, and "(unit)" leaves nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"Free Space (MB)", "Free Space"}, {"  Load  (%) (x)", "Load"}, {"No brackets ", "No brackets "},
        {"(unit)", ""}, {"", ""}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TBinderRules::StripParenthesis(text), expected) << text;
}

TEST(BinderRules, ThresholdBandsDrawInADarkerShadeOfTheirColour) {
    // Lightness 170 on a 0..240 scale is 170 × 255 / 240 ≈ 180, which is 0xB4 in each channel.
    // Black stays black because its lightness is already zero.
    EXPECT_EQ(TBinderRules::Darker(clWhite, 70), TColor(0xB4B4B4)); // lightness 240 -> 170
    EXPECT_EQ(TBinderRules::Darker(clBlack, 70), clBlack);
    const TColor lime = TBinderRules::Darker(clLime, 70);
    // The red and blue bytes must stay zero, and green must drop below 0xFF yet stay above 0x40.
    EXPECT_EQ(lime & 0xFF00FF, 0u); // still pure green, darker
    EXPECT_LT((lime >> 8) & 0xFF, 0xFFu);
    EXPECT_GT((lime >> 8) & 0xFF, 0x40u);
}

// ---- Chart -------------------------------------------------------------------------------------

TEST_F(BinderTest, ChartSeriesTakeBandColoursSilverOnNoDataAndTheAxisFollowsTheBounds) {
    TComponentHolder& holder = Holder(ckChart);
    TMetric& load = Metric("Load", "Load (percent)", "%");
    Binder().BindMetrics(holder);
    ASSERT_EQ(Chart().SeriesCount(), 1);
    EXPECT_EQ(Chart().Series(0)->Name(), "Load (percent)");

    struct Step {
        QVariant Value;
        TColor Color;
        size_t Values;
        std::string Message;
        double AxisMax, AxisMin;
    };
    // Each delivery gives its band's colour and one more stored value. The no-data step adds no
    // value (the count stays at 2), turns the series silver and sets the top message, while the
    // axis keeps the metric's bounds throughout.
    const Step steps[] = {{30.0, clLime, 1, "", 100, 0},
                          {90.0, clRed, 2, "", 100, 0},
                          {kNoData, clSilver, 2, "[No data]", 100, 0},
                          {60.0, clYellow, 3, "", 100, 0}};
    for (const Step& step : steps) {
        ChartPass({step.Value});
        const TALChartSnapshot snapshot = Chart().Snapshot();
        SCOPED_TRACE(step.Value.toString().toStdString());
        EXPECT_EQ(Chart().Series(0)->Color(), step.Color);
        EXPECT_EQ(Chart().Series(0)->ValueCount(), step.Values);
        EXPECT_EQ(snapshot.Props.MessageOnTop, step.Message);
        EXPECT_EQ(snapshot.Props.YAxisMax, step.AxisMax);
        EXPECT_EQ(snapshot.Props.YAxisMin, step.AxisMin);
    }
    EXPECT_EQ(Chart().Series(0)->Values().back().Value, 60);
    EXPECT_EQ(Chart().Series(0)->Metric(), &load);
    // Three readings reached the metric model (no data is not handed over), graded.
    EXPECT_EQ(load.RefreshCount, 3u);
    // History holds the last reading, 60, graded by the bands as severity 3.
    EXPECT_EQ(load.History.Value.toDouble(), 60);
    EXPECT_EQ(load.History.Severity, 3);
    // The metric is listed once although three readings reached it.
    EXPECT_EQ(alarms_.Linked(), std::vector<TMetric*>{&load});
    // Stored values shown again are not handed over.
    ChartPass({20.0}, {}, false);
    // The count is still 3, so the non-fresh pass with 20 was not handed over.
    EXPECT_EQ(load.RefreshCount, 3u);
}

TEST_F(BinderTest, ChartShowsInitializingUntilTheInitialRefreshesArePast) {
    struct Case {
        int InitialRefreshes;
        Lines Messages; // per delivery
        std::vector<size_t> Values;
    };
    // With 0 or 1 initial refreshes the first delivery is already drawn. With 3, the first two
    // deliveries show "Initializing..." and store nothing, and the third stores its first value.
    const Case cases[] = {{0, {"", "", ""}, {1, 2, 3}},
                          {1, {"", "", ""}, {1, 2, 3}},
                          {3, {"Initializing...", "Initializing...", ""}, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.InitialRefreshes);
        TComponentHolder& holder = Holder(ckChart);
        TMetric& load = Metric("Load", "Load");
        load.InitialRefreshes = uint8_t(c.InitialRefreshes);
        Binder().BindMetrics(holder);
        for (size_t i = 0; i < c.Messages.size(); ++i) {
            ChartPass({10.0 * double(i + 1)});
            EXPECT_EQ(Chart().Snapshot().Props.MessageOnTop, c.Messages[i]) << i;
            EXPECT_EQ(Chart().Series(0)->ValueCount(), c.Values[i]) << i;
            EXPECT_EQ(load.RefreshCount, i + 1); // handed over while initializing too
        }
    }
}

TEST_F(BinderTest, ChartAxisIsZeroToOneWhenEveryValueAndBoundIsZero) {
    TComponentHolder& holder = Holder(ckChart);
    TMetric& load = Metric("Load", "Load");
    // A reading of 0 with bounds 0..0 is an empty range; the test expects the axis widened to
    // 0..1.
    load.Max = 0;
    Binder().BindMetrics(holder);
    ChartPass({0.0});
    EXPECT_EQ(Chart().Snapshot().Props.YAxisMax, 1);
    EXPECT_EQ(Chart().Snapshot().Props.YAxisMin, 0);
}

TEST_F(BinderTest, ChartAutosizedAxisFollowsTheSeriesValues) {
    TComponentHolder& holder = Holder(ckChart);
    Metric("Load", "Load");
    // With both ends autosized, readings 30 and 45 set the axis to 30..45 instead of the metric's
    // bounds 0..100.
    holder.Properties.ChartProperties.AutosizeMax = true;
    holder.Properties.ChartProperties.AutosizeMin = true;
    Binder().BindMetrics(holder);
    ChartPass({30.0});
    ChartPass({45.0});
    EXPECT_EQ(Chart().Snapshot().Props.YAxisMax, 45) << "a reading on a round value is the end itself";
    EXPECT_EQ(Chart().Snapshot().Props.YAxisMin, 30);
}

// The axis's end above a reading of 6153.8 once read 6000; a percentage reading 100 once got
// an axis to 110: a reading on a round value keeps it as the end.
TEST(ChartAxis, TheAutomaticMaximumIsTheNextRoundValueAboveTheHighestReading) {
    // Highest reading, low end and expected maximum. The rounding step narrows with the range:
    // 6153.8 over 0 goes to 6500, but 1010.5 over 1000 goes to 1011, and a reading already round,
    // such as 6000 or 100, stays as it is.
    const struct {
        double Highest, Low, Maximum;
    } cases[] = {
        {6153.8, 0, 6500}, {45.5, 30, 46}, {74, 0, 75}, {73.2, 0, 75}, {100, 0, 100}, {24104, 0, 25000},
        {0.42, 0, 0.45},   {1010.5, 1000, 1011}, {6000, 0, 6000}, {1010, 1000, 1010}, {0.3, 0, 0.3},
        {7, 7, 7}, // an empty range: the reading itself
    };
    for (const auto& c : cases) {
        // The double comparison allows for rounding in results such as 0.45.
        EXPECT_DOUBLE_EQ(TChartFuncts::AutoAxisMaximum(c.Highest, c.Low), c.Maximum) << c.Highest;
    }
}

TEST_F(BinderTest, ChartPercentageBandsAreDrawnBetweenTheMetricsBounds) {
    TComponentHolder& holder = Holder(ckChart);
    TMetric& load = Metric("Load", "Load");
    // Percentage bands sit between the bounds 20..120, so the 50% boundary lands at 20 + 0.5 × 100
    // = 70. The outer bands run to ±3.4E38, about the float limits, and each band's colour is
    // darkened by 70.
    load.Min = 20;
    load.Max = 120;
    load.Thresholds.Clear();
    load.Thresholds.Percentage = true;
    load.Thresholds.StartAuto = true;
    load.Thresholds.Add(false, 1, 50);
    load.Thresholds.Add(true, 6, 0);
    (void)holder;
    TChartFuncts::ShowSeriesThresholds(Chart(), load);
    const auto bands = Chart().Thresholds();
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_FLOAT_EQ(bands[0].StartValue, -3.4E38f);
    EXPECT_EQ(bands[0].EndValue, 70);
    EXPECT_EQ(bands[0].Color, TBinderRules::Darker(clLime, 70));
    EXPECT_EQ(bands[1].StartValue, 70);
    EXPECT_FLOAT_EQ(bands[1].EndValue, 3.4E38f);
    EXPECT_EQ(bands[1].Color, TBinderRules::Darker(clRed, 70));
}

TEST_F(BinderTest, ChartInstanceSeriesComeAndGoWithTheInstances) {
    TComponentHolder& holder = Holder(ckChart);
    TMetric& queue = Metric("Queue", "Queue");
    // A key with "@" and AllInstancesName is an all-instances metric. It has no series until
    // values arrive, so binding makes only Queue's series.
    TMetric& free = Metric(std::string("Free@") + AllInstancesName, "Free");
    Binder().BindMetrics(holder);
    ASSERT_EQ(Chart().SeriesCount(), 1); // instance series are made by the values
    auto names = [&] {
        Lines list;
        for (int s = 0; s < Chart().SeriesCount(); ++s)
            list.push_back(Chart().Series(s)->Name() + "=" + ColorToString(Chart().Series(s)->Color()));
        return list;
    };
    Instances(free, {"C:", "D:"});
    // The second value holds one reading per instance, in the order of the names: C: gets 40
    // (lime), D: gets 90 (red), and instance D: records severity 6.
    ChartPass({10.0, QVariantList{40.0, 90.0}}, {{}, {"C:", "D:"}});
    EXPECT_EQ(names(), (Lines{"Queue=clLime", "C:=clLime", "D:=clRed"}));
    EXPECT_EQ(Chart().Series(2)->InstanceName(), "D:");
    EXPECT_EQ(Chart().Series(2)->Metric(), &free);
    EXPECT_EQ(free.Instances->Find("Free", "D:")->History.Severity, 6);
    EXPECT_EQ(Chart().Snapshot().Props.MessageOnTop, "");

    // Dropping D: removes its series. C: keeps its earlier reading, so it now holds two.
    Instances(free, {"C:"});
    ChartPass({10.0, QVariantList{60.0}}, {{}, {"C:"}});
    EXPECT_EQ(names(), (Lines{"Queue=clLime", "C:=clYellow"}));
    EXPECT_EQ(Chart().Series(1)->ValueCount(), 2u);

    // No data for the instance metric removes every instance series, and the top message reads
    // "[No data]" even though Queue had a reading.
    ChartPass({10.0, kNoData}, {{}, {"C:"}});
    EXPECT_EQ(names(), Lines{"Queue=clLime"}); // the ordinary metric's series stays
    EXPECT_EQ(Chart().Snapshot().Props.MessageOnTop, "[No data]");
    EXPECT_EQ(queue.RefreshCount, 3u);
}

// Every order of ordinary and "<All Instances>" metrics: each series holds its own metric's
// readings only, under its own name, once in the legend, and a legend click shows its own
// metric's bands. An ordinary metric after an "<All Instances>" one once wrote into an
// instance's series while its own stayed empty.
TEST_F(BinderTest, ChartSeriesHoldTheirOwnMetricsReadingsInEveryOrderOfMetrics) {
    struct Kind {
        std::string Key, Display;
        Lines Instances;
        std::vector<double> Values; // one per instance, or the ordinary metric's reading
    };
    // The orders put ordinary metrics before, after and between all-instances metrics, which is
    // where a reading could reach the wrong series.
    const std::string all = AllInstancesName;
    const Kind queue{"Queue", "Queue", {}, {10}}, wait{"Wait", "Wait (ms)", {}, {20}},
        free{"Free@" + all, "Free", {"C:", "D:"}, {40, 60}}, used{"Used@" + all, "Used", {"E:"}, {70}};
    const std::vector<std::vector<Kind>> orders = {
        {queue, free},       {free, queue},       {queue, free, wait}, {free, queue, wait},
        {free, used, queue}, {queue, free, used}, {free, queue, used}, {wait, free, queue, used},
    };
    for (const auto& order : orders) {
        std::string trace;
        for (const Kind& kind : order)
            trace += kind.Display + " ";
        SCOPED_TRACE(trace);
        TComponentHolder& holder = Holder(ckChart);
        // An ordinary metric's series is named by its display name with the bracket cut ("Wait
        // (ms)" gives "Wait"), an instance series by its instance name. All these names differ, so
        // each name identifies one series.
        std::map<std::string, std::pair<TMetric*, double>> expected; // series name: metric, reading
        std::vector<QVariant> values;
        std::vector<Lines> instances;
        for (const Kind& kind : order) {
            TMetric& metric = Metric(kind.Key, kind.Display);
            Instances(metric, kind.Instances);
            if (kind.Instances.empty()) {
                expected[TBinderRules::StripParenthesis(kind.Display)] = {&metric, kind.Values[0]};
                values.push_back(kind.Values[0]);
            } else {
                QVariantList list;
                for (size_t i = 0; i < kind.Instances.size(); ++i) {
                    expected[kind.Instances[i]] = {&metric, kind.Values[i]};
                    list.push_back(kind.Values[i]);
                }
                values.push_back(list);
            }
            instances.push_back(kind.Instances);
        }
        Binder().BindMetrics(holder);
        // Three passes, so every series should hold three readings, each equal to its own metric's
        // value.
        for (int pass = 0; pass < 3; ++pass)
            ChartPass(values, instances);
        Binder().ApplyProperties(holder, true, false); // names the series

        // One series per expected name: a reading written into another metric's series would
        // change either this count or the readings checked below.
        ASSERT_EQ(Chart().SeriesCount(), int(expected.size()));
        std::set<std::string> seen;
        for (int s = 0; s < Chart().SeriesCount(); ++s) {
            const TALChartSeries& series = *Chart().Series(s);
            SCOPED_TRACE(series.Name());
            EXPECT_TRUE(seen.insert(series.Name()).second) << "twice in the legend";
            ASSERT_EQ(expected.count(series.Name()), 1u);
            const auto [metric, reading] = expected[series.Name()];
            EXPECT_EQ(series.Metric(), metric) << "a legend click shows this metric's bands";
            const std::vector<TALChartValue> readings = series.Values();
            EXPECT_EQ(readings.size(), 3u);
            for (const TALChartValue& value : readings)
                EXPECT_EQ(value.Value, reading);
        }
    }
}

TEST_F(BinderTest, ChartPropertiesNameTheSeriesAndScaleTheFonts) {
    TComponentHolder& holder = Holder(ckChart);
    Metric("Load", "Load (percent)");
    Metric("Queue@1", "Queue (items)");
    Binder().BindMetrics(holder);
    // The chart is sized before the properties are applied. The expected fonts double the record's
    // sizes (12 to 24, 10 to 20), per the comment below.
    holder.Control->View()->resize(400, 300);
    TChartProperties& props = holder.Properties.ChartProperties;
    props.Title = "CPU";
    props.TitleVisible = true;
    props.LeftAxisLabel = "Percent";
    props.LineWidth = 4;
    // Two hours, which the snapshot gives as a fraction of a day: 2/24.
    props.TimeSpanValue = 2;
    props.TimeSpanUnit = tuHours;
    Binder().ApplyProperties(holder, true, true);
    TALChartSnapshot snapshot = Chart().Snapshot();
    EXPECT_EQ(snapshot.Props.Title, "CPU");
    EXPECT_EQ(snapshot.Props.YAxisTitle, ""); // its label is not visible
    EXPECT_EQ(snapshot.Props.LineWidth, 4);
    EXPECT_DOUBLE_EQ(snapshot.Props.TimeSpan, 2.0 / 24);
    // A chart outside any page scales to a canvas 1000 pixels high: 12 and 10 of 500.
    EXPECT_EQ(snapshot.Props.TitleFontHeight, 24);
    EXPECT_EQ(snapshot.Props.AxesFontHeight, 20);
    EXPECT_EQ(snapshot.Props.LegendFontHeight, 20);
    EXPECT_EQ(snapshot.Props.LegendMaxWidth, 100);
    EXPECT_TRUE(Chart().PaintEnabled());
    EXPECT_TRUE(snapshot.Props.DeleteNonVisibleValues);
    EXPECT_EQ(Chart().Series(0)->Name(), "Load");
    EXPECT_EQ(Chart().Series(1)->Name(), "Queue (1)");
    EXPECT_TRUE(bool(Chart().OnLegendClick()));

    // Custom legend lines name the series in order. "First\r\n" has one line, so the second series
    // keeps "Queue (1)", the name built from key "Queue@1" and display "Queue (items)".
    props.CustomLegend = true;
    props.CustomLegendText = "First\r\n";
    props.Style = 1;
    props.LineWidth = 7;
    Binder().ApplyProperties(holder, true, false);
    EXPECT_EQ(Chart().Series(0)->Name(), "First");
    EXPECT_EQ(Chart().Series(1)->Name(), "Queue (1)");
    EXPECT_EQ(Chart().Snapshot().Props.LineWidth, 4); // an area chart keeps its line width
}

// ---- Text --------------------------------------------------------------------------------------

TEST_F(BinderTest, TextBuildsColouredLinesFromTheValues) {
    struct Case {
        std::string Name;
        bool Descriptive;
        bool Formatted;
        std::string Format;
        std::vector<QVariant> Values;
        std::string Expected;
    };
    // A coloured value in descriptive or formatted text is followed by this white tag, so the text
    // after it returns to white.
    const std::string w = "<c:clWhite>";
    // Plain text gives one coloured line per metric with its suffix (Load's "%"). Descriptive text
    // prefixes a white "Name:" with the bracket cut. A formatted string swaps each in-range <m:N>
    // for that metric's coloured value and leaves <m:10> as typed.
    const Case cases[] = {
        {"plain", false, false, "", {30.0, 90.0}, "<c:clLime>30.00%\r\n<c:clRed>90.00\r\n"},
        {"no data", false, false, "", {kNoData, 60.0}, "<c:clSilver>[No data]\r\n<c:clYellow>60.00\r\n"},
        {"descriptive", true, false, "", {30.0, 90.0},
         w + "Load: <c:clLime>30.00%\r\n" + w + "Queue: <c:clRed>90.00\r\n"},
        {"formatted", false, true, "A <m:0> B <m:1> C <m:0> D <m:10>", {30.0, 90.0},
         "A <c:clLime>30.00%" + w + " B <c:clRed>90.00" + w + " C <c:clLime>30.00%" + w + " D <m:10>"},
        {"value holding a tag", false, true, "<m:0>", {QString("<m:0>")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TComponentHolder& holder = Holder(ckText);
        EXPECT_EQ(TTextFuncts::TextOf(holder).Text(), "[Undefined]");
        Metric("Load", "Load (percent)", "%");
        TMetric& queue = Metric("Queue", "Queue");
        // Only this case makes Queue textual, so its value "<m:0>" is shown as text.
        if (c.Name == "value holding a tag")
            queue.Textual = true;
        holder.Properties.TextProperties.ShowDescriptiveText = c.Descriptive;
        holder.Properties.TextProperties.UseFormattedString = c.Formatted;
        holder.Properties.TextProperties.FormattedString = c.Format;
        std::vector<QVariant> values = c.Values;
        if (values.size() == 1) { // the text metric comes second
            values.insert(values.begin(), 30.0);
            holder.Properties.TextProperties.FormattedString = "<m:1>";
        }
        // One fresh flag per value, all set, so every value counts as newly read.
        Binder().ShowValues(holder, false, true, values, std::vector<bool>(values.size(), true));
        const std::string expected =
            values.size() == c.Values.size() ? c.Expected : "<c:clLime><m:0>" + w; // not searched again
        EXPECT_EQ(TTextFuncts::TextOf(holder).Text(), expected);
    }
}

TEST_F(BinderTest, TextHandsOverOnlyFreshlyReadValuesAndShowsInformationUngraded) {
    // The true argument makes an information holder, whose readings are expected ungraded.
    TComponentHolder& holder = Holder(ckText, true);
    TMetric& os = Metric("Os", "Operating System");
    TMetric& uptime = Metric("Uptime", "Uptime", " days");
    // Three initial refreshes: Uptime shows "Initializing..." in silver instead of its stored 5.
    uptime.InitialRefreshes = 3;
    holder.Properties.TextProperties.NonMetricTextColor = clAqua;
    holder.Properties.TextProperties.ShowDescriptiveText = true;
    Binder().ApplyProperties(holder, true, false);
    EXPECT_EQ(TTextFuncts::TextOf(holder).StartColor(), clAqua);
    // Os is freshly read and Uptime stored, so only Os reaches the metric model.
    Binder().ShowValues(holder, false, true, {QString("Linux"), 5.0}, {true, false});
    EXPECT_EQ(TTextFuncts::TextOf(holder).Text(),
              "<c:clAqua>Operating System: <c:clLime>Linux\r\n<c:clAqua>Uptime: <c:clSilver>Initializing...\r\n");
    EXPECT_EQ(os.RefreshCount, 1u);
    EXPECT_EQ(uptime.RefreshCount, 0u); // a stored value is not handed over
    EXPECT_EQ(os.History.Value.toString(), "Linux");
    EXPECT_EQ(os.History.Severity, 0); // an information component grades nothing
}

// ---- Table -------------------------------------------------------------------------------------

TEST_F(BinderTest, TableHasOneColumnPerDistinctMetricNameAndAPlaceholderRow) {
    TComponentHolder& holder = Holder(ckTable);
    // Load@A, Queue@A and Load@B give one column per distinct display name (Load, Queue) and one
    // row per instance (A, B). Until the first pass a single row shows "Initializing..." in every
    // column.
    Metric("Load@A", "Load (percent)", "%");
    Metric("Queue@A", "Queue");
    Metric("Load@B", "Load (percent)", "%");
    Binder().BindMetrics(holder);
    EXPECT_EQ(Rows(), (Lines{"Drive|Load|Queue", "Initializing...|Initializing...|Initializing..."}));
    EXPECT_EQ(Grid().ColumnSuffixes(), (Lines{"%", ""}));
    EXPECT_EQ(Grid().ColWidth(0), 64);
    EXPECT_EQ(Grid().TextHeight(), 12);

    // Values follow metric order: Load@A is 30, Queue@A has no data, Load@B is 90. Row B has no
    // Queue metric, so its cell stays empty, and changing the rows leaves a layout pending.
    TablePass({30.0, kNoData, 90.0});
    EXPECT_EQ(Rows(), (Lines{"Drive|Load|Queue", "A|30.00%|[No data]", "B|90.00%|"}));
    EXPECT_EQ(RowColors(1), (std::vector<TColor>{clLime, clSilver}));
    EXPECT_EQ(RowColors(2)[0], clRed);
    EXPECT_TRUE(holder.GetLayoutPending());

    // Custom titles replace the whole title row, column 0 included. With two lines for three
    // columns, the third title is empty.
    holder.Properties.GridProperties.CustomColTitles = true;
    holder.Properties.GridProperties.ColTitles = "Disk\r\nBusy";
    Binder().ApplyProperties(holder, true, false);
    EXPECT_EQ(Rows()[0], "Disk|Busy|");
}

TEST_F(BinderTest, TableRowsFollowTheInstancesAndAnEmptyTableShowsNoData) {
    TComponentHolder& holder = Holder(ckTable);
    TMetric& free = Metric(std::string("Free@") + AllInstancesName, "Free", " GB");
    // The 85 is still stored on instance D: but graded 0, while the cell is still coloured red by
    // the bands.
    free.RecordHistory = false; // the table grades only metrics that record history
    Binder().BindMetrics(holder);
    const Lines c = {"C:", "D:"};
    Instances(free, c);
    TablePass({QVariantList{40.0, 85.0}}, {c});
    EXPECT_EQ(Rows(), (Lines{"Drive|Free", "C:|40.00 GB", "D:|85.00 GB"}));
    EXPECT_EQ(RowColors(2), std::vector<TColor>{clRed});
    EXPECT_EQ(free.Instances->Get(1)->History.Value.toDouble(), 85);
    EXPECT_EQ(free.Instances->Get(1)->History.Severity, 0);

    // C: is gone, so its row goes; D: keeps its row with the new reading.
    Instances(free, {"D:"});
    TablePass({QVariantList{20.0}}, {{"D:"}});
    EXPECT_EQ(Rows(), (Lines{"Drive|Free", "D:|20.00 GB"}));

    // No data with no instances leaves one placeholder row reading "[No data]" in every column,
    // coloured silver.
    TablePass({kNoData}, {{}});
    EXPECT_EQ(Rows(), (Lines{"Drive|Free", "[No data]|[No data]"}));
    EXPECT_EQ(RowColors(1), std::vector<TColor>{clSilver});
    // The next instance takes the placeholder row over.
    Instances(free, {"E:"});
    // The new instance E: takes over the placeholder row, leaving a single data row.
    TablePass({QVariantList{10.0}}, {{"E:"}});
    EXPECT_EQ(Rows(), (Lines{"Drive|Free", "E:|10.00 GB"}));
}

TEST_F(BinderTest, TableShowsInformationTextsWithTheSuffixExceptNotAvailable) {
    TComponentHolder& holder = Holder(ckTable, true);
    Metric("Version@X", "Version", " build");
    Metric("Edition@X", "Edition", " build");
    Binder().BindMetrics(holder);
    // "N/A" is shown without the suffix while other texts get " build". Both cells are lime
    // although an information holder grades nothing.
    TablePass({QString("N/A"), QString("Standard")});
    EXPECT_EQ(Rows(), (Lines{"Drive|Version|Edition", "X|N/A|Standard build"}));
    EXPECT_EQ(RowColors(1), (std::vector<TColor>{clLime, clLime}));
}

// A label shows no metric: its binder only sets the record's defaults and applies the record.
TEST_F(BinderTest, LabelTakesItsDefaultsAndAppliesItsRecord) {
    TComponentHolder& holder = Holder(ckLabel);
    holder.Properties.LabelProperties.Text = "changed";
    // InitComponent replaces the whole record with its defaults, dropping the "changed" text set
    // above.
    Binder().InitComponent(holder);
    EXPECT_EQ(holder.Properties.LabelProperties, TLabelProperties{});
    EXPECT_EQ(holder.Properties.LabelProperties.Text, "Label");

    // The record's fields are set in order: caption, text height, font colour and an alignment
    // byte.
    holder.Properties.LabelProperties = {"Disk C", 20, clYellow, 2};
    Binder().ApplyProperties(holder, true, false);
    const TMonLabelState state = TLabelFuncts::LabelOf(holder).Snapshot();
    EXPECT_EQ(state.Caption, "Disk C");
    EXPECT_EQ(state.TextHeight, 20);
    EXPECT_EQ(state.FontColor, clYellow);
    // The alignment byte 2 is converted through AlignmentFromByte, not compared as a raw number.
    EXPECT_EQ(state.Alignment, AlignmentFromByte(2));
}

} // namespace
} // namespace zt

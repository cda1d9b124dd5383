// The item and list binders driven step by step on a real holder and its real item models: the
// items' values, texts, colours and enabled state after each value or no-data delivery, items
// following the instances of an "<All Instances>" metric, spinner speeds, list lines.
#include "console/widgets/BinderRules.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/MonList.h"
#include "console/core/MetricFuncts.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/BoundHolder.h"
#include "tests/support/FakeAlarms.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using Lines = std::vector<std::string>;
// The no-data marker as a string value; the list test passes it through ShowValue to get the
// list's no-data line.
const QVariant kNoData = QString(NoDataText);

// Packs doubles into a QVariantList, the form an "<All Instances>" metric's value takes, one entry
// per instance name in the same order.
QVariant List(const std::vector<double>& values) {
    QVariantList list;
    for (double v : values)
        list.push_back(v);
    return list;
}

// What one item shows, whatever its kind.
struct TShown {
    // Min and Max are the item's scale (the speed range for animated items); Key is the instance
    // key such as "Free;C:".
    double Min = 0, Max = 0, Value = 0; // Position, or Speed
    Lines Text;
    std::string PosText;
    bool Enabled = false;
    TColor Color = 0;
    std::string Key;
};

// Each overload copies one kind's current properties into the same shape, so tests compare kinds
// alike; containers and spinners have no value text and leave PosText empty.
TShown Shown(TMonContainer& item) {
    const auto p = item.Model().Props();
    return {p.Min, p.Max, p.Position, p.Text, "", p.Enabled, p.Color, p.InstanceKey};
}
TShown Shown(TMonGauge& item) {
    const auto p = item.Model().Props();
    return {p.Min, p.Max, p.Position, p.Text, p.PosText, p.Enabled, p.Color, p.InstanceKey};
}
TShown Shown(TMonGauge2& item) {
    const auto p = item.Model().Props();
    return {p.Min, p.Max, p.Position, p.Text, p.PosText, p.Enabled, p.Color, p.InstanceKey};
}
TShown Shown(TMonSpinnerView& view) {
    TAnimatedItem& i = view.Item();
    return {i.MinSpeed(), i.MaxSpeed(), i.Speed(), i.Text(), "", i.Enabled(), i.Color(), i.InstanceKey()};
}
TShown Shown(TMonBouncerView& view) {
    TAnimatedItem& i = view.Item();
    return {i.MinSpeed(), i.MaxSpeed(), i.Speed(), i.Text(), view.Bouncer().PosText(), i.Enabled(), i.Color(),
            i.InstanceKey()};
}

class ItemBinderTest : public ::testing::Test {
protected:
    // The locks are installed before any holder exists, and the destructor frees the holder before
    // withdrawing them.
    ItemBinderTest() { SetProgramLocks(&locks_); }
    ~ItemBinderTest() override {
        holder_.reset();
        SetProgramLocks(nullptr);
    }
    // Replaces any previous holder, so one test can switch kinds in turn; the prefix, suffix and
    // total text set here are what instance captions show, e.g. "[C:]" and "All drives".
    TComponentHolder& Holder(TComponentKind kind) {
        holder_ = std::make_unique<TComponentHolder>();
        holder_->SetKind(kind);
        holder_->IsInformationObject = false;
        holder_->InstanceName = "Drive";
        holder_->InstancePrefix = "[";
        holder_->InstanceSuffix = "]";
        holder_->InstanceTotalText = "All drives";
        return *holder_;
    }
    // Bands: up to 50 lime, up to 80 yellow, above red; bounds 0..100.
    TMetric& Metric(const std::string& key, const std::string& display, const std::string& suffix = "") {
        TMetric* metric = &test::AddNamedMetric(*holder_, key);
        metric->DisplayName = display;
        metric->Suffix = suffix;
        // Format "0" shows whole numbers, so 60.0 appears as "60" in captions.
        metric->Format = "0";
        metric->Min = 0;
        metric->Max = 100;
        // Cleared first so the three bands added here are the only ones, whatever AddNamedMetric
        // set up.
        metric->Thresholds.Clear();
        metric->Thresholds.StartValue = 0;
        metric->Thresholds.Add(false, 1, 50);
        metric->Thresholds.Add(false, 3, 80);
        metric->Thresholds.Add(true, 6, 0);
        return *metric;
    }
    // Syncs the instance list to names, then gives each instance its own 0..max scale; the needle
    // gauge test passes 50 to tell the instance's scale apart from the metric's 100.
    void Instances(TMetric& metric, const Lines& names, float max = 100) {
        TMetricFuncts(nullptr).SyncInstances(&metric, names);
        for (int i = 0; i < metric.Instances->Count(); ++i) {
            metric.Instances->Get(i)->Max = max;
            metric.Instances->Get(i)->Min = 0;
        }
    }
    // Properties are applied with skipRefresh set; tests bind before their first Value except the
    // list tests.
    void Bind() {
        holder_->Binder().BindMetrics(*holder_);
        holder_->Binder().ApplyProperties(*holder_, true, false);
    }
    // Always delivers as fresh; the list test calls ShowValue directly when it needs fresh false.
    void Value(int index, const QVariant& value, const Lines& instances = {}, bool initializing = false) {
        holder_->Binder().ShowValue(*holder_, index, value, instances, true, initializing);
    }
    // Finds the kind's item holder through KindOf and snapshots every current item, spares
    // excluded, with Shown.
    template <typename THolder>
    std::vector<TShown> Items() {
        auto& items = TItemFuncts<typename KindOf<THolder>::T>::ItemsOf(*holder_);
        std::vector<TShown> shown;
        for (int i = 0; i < items.ItemCount(); ++i)
            shown.push_back(Shown(items.Item(i)));
        return shown;
    }
    // Only declared; the specializations below map each item holder type to its kind, and any
    // other type does not compile.
    template <typename THolder> struct KindOf;

    test::TempProgramFolder program_;
    ProgramLocks locks_;
    test::FakeAlarms alarms_;
    std::unique_ptr<TComponentHolder> holder_;
};
template <> struct ItemBinderTest::KindOf<TMonContainerHolder> { using T = TContainerKind; };
template <> struct ItemBinderTest::KindOf<TMonSpinnerHolder> { using T = TSpinnerKind; };
template <> struct ItemBinderTest::KindOf<TMonBouncerHolder> { using T = TBouncerKind; };
template <> struct ItemBinderTest::KindOf<TMonGaugeHolder> { using T = TGaugeKind; };
template <> struct ItemBinderTest::KindOf<TMonGauge2Holder> { using T = TSpeedometerKind; };

Lines Keys(const std::vector<TShown>& items) {
    Lines keys;
    for (const TShown& item : items)
        keys.push_back(item.Key);
    return keys;
}

// ---- Ordinary metrics ------------------------------------------------------------------------

TEST_F(ItemBinderTest, ContainerItemsShowValueCaptionAndBandColour) {
    Holder(ckContainer);
    holder_->Properties.ContainerProperties.ShowMaxValue = true;
    Metric("Load", "Load (percent)", "%");
    Metric("Queue", "Queue");
    Bind();
    ASSERT_EQ(Items<TMonContainerHolder>().size(), 2u);
    EXPECT_TRUE(Items<TMonContainerHolder>()[0].Enabled); // container items start enabled
    struct Case { double value; TColor color; std::string caption; };
    // With bands to 50 lime and to 80 yellow, 30, 60 and 95 each land in a different band;
    // ShowMaxValue adds "of 100" and the suffix follows the maximum.
    const Case cases[] = {{30, clLime, "30 of 100%"}, {60, clYellow, "60 of 100%"}, {95, clRed, "95 of 100%"}};
    for (const Case& c : cases) {
        Value(0, c.value);
        const TShown item = Items<TMonContainerHolder>()[0];
        EXPECT_EQ(item.Value, c.value);
        EXPECT_EQ(item.Color, c.color) << c.value;
        EXPECT_EQ(item.Text, (Lines{"Load", c.caption}));
        EXPECT_TRUE(item.Enabled);
    }
    // Still initializing: the bar at its minimum, the item greyed.
    Value(1, 70.0, {}, true);
    const TShown queue = Items<TMonContainerHolder>()[1];
    EXPECT_EQ(queue.Text, Lines{"Initializing..."});
    EXPECT_EQ(queue.Value, 0);
    EXPECT_FALSE(queue.Enabled);
    EXPECT_TRUE(holder_->GetLayoutPending());
}

TEST_F(ItemBinderTest, GaugeAndNeedleGaugeSplitTitleAndValueText) {
    // The same metric and properties serve both kinds: the bar gauge puts the custom text in its
    // caption and "60%" in PosText, while the needle gauge captions the metric and, with
    // ShowMaxValue, puts "60 of 100%" in PosText.
    for (TComponentKind kind : {ckGauge, ckSpeedometer}) {
        Holder(kind);
        holder_->Properties.GaugeProperties.ShowCustomText = true;
        holder_->Properties.GaugeProperties.CustomText = "CPU";
        holder_->Properties.SpeedometerProperties.ShowMaxValue = true;
        Metric("Load", "Load (percent)", "%");
        Bind();
        Value(0, 60.0);
        const TShown item = kind == ckGauge ? Items<TMonGaugeHolder>()[0] : Items<TMonGauge2Holder>()[0];
        EXPECT_EQ(item.Text, kind == ckGauge ? Lines{"CPU"} : Lines{"Load"});
        EXPECT_EQ(item.PosText, kind == ckGauge ? "60%" : "60 of 100%");
        EXPECT_EQ(item.Color, clYellow);
        EXPECT_EQ(item.Value, 60);
        EXPECT_TRUE(item.Enabled);
    }
}

TEST_F(ItemBinderTest, GaugeWithAutomaticMinimumWidensItsScale) {
    Holder(ckGauge);
    TMetric& metric = Metric("Temp", "Temp");
    metric.MinAuto = true;
    Bind();
    // The test lowers the bound itself before delivering; ApplyBounds later carries a further
    // change to the item without any new value.
    metric.Min = -20; // the metric model grew its bound on this reading
    Value(0, -20.0);
    EXPECT_EQ(Items<TMonGaugeHolder>()[0].Min, -20);
    EXPECT_EQ(Items<TMonGaugeHolder>()[0].Value, -20);
    metric.Min = -40;
    holder_->Binder().ApplyBounds(*holder_);
    EXPECT_EQ(Items<TMonGaugeHolder>()[0].Min, -40);
}

TEST_F(ItemBinderTest, SpinnerTurnsAtTheValueSpeedWhileInitializing) {
    Holder(ckSpinner);
    Metric("Rate", "Rate");
    Bind();
    // An initializing ordinary metric still spins at its value of 40 but is greyed; an
    // initializing instance of an "<All Instances>" metric spins at 0 instead.
    Value(0, 40.0, {}, true);
    TShown item = Items<TMonSpinnerHolder>()[0];
    EXPECT_EQ(item.Value, 40);
    EXPECT_EQ(item.Text, Lines{"Initializing..."});
    EXPECT_FALSE(item.Enabled);
    Value(0, 90.0);
    item = Items<TMonSpinnerHolder>()[0];
    EXPECT_EQ(item.Value, 90);
    EXPECT_EQ(item.Text, (Lines{"Rate", "90"}));
    EXPECT_EQ(item.Color, clRed);
    EXPECT_TRUE(item.Enabled);
}

TEST_F(ItemBinderTest, NoDataPerKind) {
    Holder(ckContainer);
    Metric("A", "A");
    Bind();
    Value(0, 80.0);
    holder_->Binder().ShowNoData(*holder_, 0, false);
    TShown c = Items<TMonContainerHolder>()[0];
    EXPECT_EQ(c.Text, Lines{"[No data]"});
    // After 80 then no data, the container bar stands at 50 with the no-data caption, the gauge
    // keeps its 100 maximum with the text in its bar, and the bouncer shows the same text as
    // PosText.
    EXPECT_EQ(c.Value, 50);
    EXPECT_FALSE(c.Enabled);

    Holder(ckGauge);
    Metric("A", "A");
    Bind();
    Value(0, 80.0);
    holder_->Binder().ShowNoData(*holder_, 0, false);
    TShown g = Items<TMonGaugeHolder>()[0];
    EXPECT_EQ(g.Text, Lines{});
    EXPECT_EQ(g.PosText, "[No data]");
    EXPECT_EQ(g.Max, 100);
    EXPECT_FALSE(g.Enabled);

    Holder(ckBouncer);
    Metric("A", "A");
    Bind();
    holder_->Binder().ShowNoData(*holder_, 0, false);
    EXPECT_EQ(Items<TMonBouncerHolder>()[0].PosText, "[No data]");
    EXPECT_TRUE(holder_->GetLayoutPending());
}

// ---- "<All Instances>" -------------------------------------------------------------------------

TEST_F(ItemBinderTest, ContainerItemsFollowTheInstancesUpToTheLimit) {
    Holder(ckContainer);
    holder_->Properties.ContainerProperties.ShowInstanceText = true;
    TMetric& metric = Metric(std::string("Free@") + AllInstancesName, "Free");
    Bind();
    // Five instances are delivered, yet with this holder's settings only the first three get
    // items, keyed as metric;instance.
    Instances(metric, {"C:", "D:", "E:", "F:", "G:"});
    Value(0, List({10, 60, 90, 20, 30}), {"C:", "D:", "E:", "F:", "G:"});
    auto items = Items<TMonContainerHolder>();
    EXPECT_EQ(Keys(items), (Lines{"Free;C:", "Free;D:", "Free;E:"}));
    struct Row { double value; TColor color; Lines text; };
    const Row rows[] = {{10, clLime, {"Free", "[C:]", "10"}}, {60, clYellow, {"Free", "[D:]", "60"}},
                        {90, clRed, {"Free", "[E:]", "90"}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].Value, rows[i].value);
        EXPECT_EQ(items[i].Color, rows[i].color);
        EXPECT_EQ(items[i].Text, rows[i].text);
        EXPECT_TRUE(items[i].Enabled);
    }
    // D: vanishes: the next instance takes a place at the end.
    Instances(metric, {"C:", "E:", "F:", "G:"});
    Value(0, List({10, 90, 20, 30}), {"C:", "E:", "F:", "G:"});
    items = Items<TMonContainerHolder>();
    EXPECT_EQ(Keys(items), (Lines{"Free;C:", "Free;E:", "Free;F:"}));
    EXPECT_EQ(items[2].Text, (Lines{"Free", "[F:]", "20"}));
    EXPECT_EQ(TItemFuncts<TContainerKind>::ItemsOf(*holder_).SpareCount(), 1);
    // A total instance is named by the holder's total text.
    Instances(metric, {"<Total>"});
    Value(0, List({40}), {"<Total>"});
    EXPECT_EQ(Items<TMonContainerHolder>()[0].Text, (Lines{"Free", "All drives", "40"}));
    // No instances at all: one disabled no-data item.
    holder_->Binder().ShowNoData(*holder_, 0, true);
    items = Items<TMonContainerHolder>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Text, Lines{"[No data]"});
    EXPECT_FALSE(items[0].Enabled);
}

TEST_F(ItemBinderTest, NeedleGaugeShowsTheBoundMetricsOwnMaximum) {
    Holder(ckSpeedometer);
    holder_->Properties.SpeedometerProperties.ShowMaxValue = true;
    TMetric& metric = Metric(std::string("Free@") + AllInstancesName, "Free", " MB");
    Bind();
    Instances(metric, {"C:", "D:"}, 50);
    // Instances span 0..50 while the metric spans 0..100. The value text quotes the metric's 100,
    // but the needle scale uses the instance's 50. The value 45 is graded lime against the bands
    // as a plain value, not as 90% of its scale.
    Value(0, List({25, 45}), {"C:", "D:"});
    const auto items = Items<TMonGauge2Holder>();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].PosText, "25 of 100 MB");
    EXPECT_EQ(items[1].Max, 50); // the scale is the instance's
    EXPECT_EQ(items[1].Color, clLime); // the bands grade the value itself
}

TEST_F(ItemBinderTest, InstancesStillInitializingShowItAndSpinAtMinimum) {
    Holder(ckSpinner);
    TMetric& metric = Metric(std::string("Rate@") + AllInstancesName, "Rate");
    Bind();
    Instances(metric, {"A", "B"});
    // B with two initial refreshes still to go counts as initializing, so its 70 gives way to
    // speed 0.
    metric.Instances->Get(1)->InitialRefreshes = 2;
    Value(0, List({30, 70}), {"A", "B"});
    const auto items = Items<TMonSpinnerHolder>();
    EXPECT_EQ(items[0].Value, 30);
    EXPECT_EQ(items[1].Value, 0);
    EXPECT_EQ(items[1].Text, Lines{"Initializing..."});
    EXPECT_FALSE(items[1].Enabled);
}

// ---- List --------------------------------------------------------------------------------------

TEST_F(ItemBinderTest, ListShowsRowCountLinesSortedWithInitializingInstancesLast) {
    Holder(ckList);
    holder_->Properties.ListProperties.EnableSorting = true;
    holder_->Properties.ListProperties.SortDescending = true;
    TMetric& metric = Metric(std::string("Free@") + AllInstancesName, "Free", "%");
    const Lines names{"a", "b", "c", "d", "e", "f", "g", "h"};
    Instances(metric, names);
    metric.Instances->Find("Free", "h")->InitialRefreshes = 5; // the largest value, still initializing
    // Sorted descending, h holds the largest value 99 but is initializing, so it sorts last; only
    // five lines show, g down to c, with 70 yellow and 30 lime.
    holder_->Binder().ShowValue(*holder_, 0, List({10, 20, 30, 40, 50, 60, 70, 99}), names, true, false);
    const TMonListProps props = TListFuncts::ListOf(*holder_).Props();
    EXPECT_EQ(props.Lines, (Lines{"[g]~~@~~70%", "[f]~~@~~60%", "[e]~~@~~50%", "[d]~~@~~40%", "[c]~~@~~30%"}));
    EXPECT_EQ(props.LineColors[0], clYellow);
    EXPECT_EQ(props.LineColors[4], clLime);

    holder_->Properties.ListProperties.RowCount = 8;
    // With RowCount 8 every instance shows, h last with the initializing text in silver; fresh is
    // false here.
    holder_->Binder().ShowValue(*holder_, 0, List({10, 20, 30, 40, 50, 60, 70, 99}), names, false, false);
    const TMonListProps all = TListFuncts::ListOf(*holder_).Props();
    ASSERT_EQ(all.Lines.size(), 8u);
    EXPECT_EQ(all.Lines.back(), "[h]~~@~~Initializing...");
    EXPECT_EQ(all.LineColors[7], clSilver);

    // The no-data marker as the value gives one line whose part after the ~~@~~ separator is
    // empty.
    holder_->Binder().ShowValue(*holder_, 0, kNoData, {}, true, false);
    EXPECT_EQ(TListFuncts::ListOf(*holder_).Props().Lines, Lines{"[No data]~~@~~"});
}

TEST_F(ItemBinderTest, ListOfAnOrdinaryMetricShowsOneLine) {
    Holder(ckList);
    Metric("Load", "Load", "%");
    // Without Bind, ShowValue alone fills the list for an ordinary metric as a single
    // name~~@~~value line.
    holder_->Binder().ShowValue(*holder_, 0, 42.0, {}, true, false);
    EXPECT_EQ(TListFuncts::ListOf(*holder_).Props().Lines, Lines{"Load~~@~~42%"});
}

} // namespace
} // namespace zt

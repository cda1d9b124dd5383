// Component holders on a page of a real live connection, served by the scriptable test
// datasource and the real refresh thread (on a virtual clock): metrics are added to the
// plug-in when they register and deleted when the last holder using them goes; fetched values
// reach the binder under the holder's lock, failures arrive as "~~@~~" and are logged; the
// page on show is repainted after each cycle but the first.
#include "console/widgets/ComponentHolder.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/BoundHolder.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/HolderTestUtil.h"

#include <gtest/gtest.h>

#include <mutex>

namespace zt {
namespace {

using test::ConnectionRig;
using test::CountingWidget;
using test::RecordingBinder;
using Lines = std::vector<std::string>;

const char kCatalog[] = R"(<?xml version="1.0"?>
<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Data">
    <OBJECT NAME="CPU" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Load" NAME="Load" SUFFIX="%"><BOUNDS MIN="0" MAX="100"/></METRIC>
      <METRIC ID="Queue" NAME="Queue"><BOUNDS MIN="0" MAX="100"/></METRIC>
    </OBJECT>
    <OBJECT NAME="Disk" TYPE="Performance" HAS-INSTANCES="true" INSTANCE-NAME="Drive">
      <METRIC ID="Free" NAME="Free"><BOUNDS MIN="0" MAX="100"/></METRIC>
    </OBJECT>
    <OBJECT NAME="System" TYPE="Information" HAS-INSTANCES="false">
      <METRIC ID="Os" NAME="Operating System" TYPE="TEXTUAL"/>
    </OBJECT>
  </DATASET>
</DATASOURCE>)";

// The rig's window, which also records the connection warnings the holders show.
class WarningWindow final : public IMainWindowPort {
public:
    explicit WarningWindow(test::FakeMainWindow& inner) : inner_(inner) { SetMainWindowPort(this); }
    ~WarningWindow() override { SetMainWindowPort(&inner_); }

    bool Closing() const override { return inner_.Closing(); }
    bool VisualTabShown() const override { return inner_.VisualTabShown(); }
    IPagePort* CurrentPage() const override { return inner_.CurrentPage(); }
    void UpdateUnavailablePages(TLiveConnection& live) override { inner_.UpdateUnavailablePages(live); }
    void RepaintPageItems(TLiveConnection& live) override { inner_.RepaintPageItems(live); }
    void EndRefreshRequest(TLiveConnection& live) override { inner_.EndRefreshRequest(live); }
    void SelectLoadedCustomPageSet() override { inner_.SelectLoadedCustomPageSet(); }
    void HideConnectionScreen() override { inner_.HideConnectionScreen(); }
    void DisconnectAllAndClose() override { inner_.DisconnectAllAndClose(); }
    void RemoveConnection(TLiveConnection& live) override { inner_.RemoveConnection(live); }
    void ShowConnectionWarning(const std::string& key, const std::string& text) override {
        std::lock_guard hold(mutex_);
        warnings_.push_back(key + " " + text);
    }
    Lines Warnings() const {
        std::lock_guard hold(mutex_);
        return warnings_;
    }

private:
    test::FakeMainWindow& inner_;
    mutable std::mutex mutex_;
    Lines warnings_;
};

class HolderRefreshTest : public ::testing::Test {
protected:
    HolderRefreshTest() {
        datasource_.emplace(rig_.InstallDatasource("DS", R"(
value Data;CPU;Load = 10 | 20 | 30
value Data;CPU;Queue = fail:Queue is gone
value Data;Disk;Free@C: = 40 | 50 | 60
value Data;Disk;Free@D: = nan | 70
instances Data;Disk = C: | D: | <Total>
)"));
        rig_.Program.WriteFile("Datasources/DS/Metrics.cfg", kCatalog);
        live_ = &rig_.AddServerA();
        std::string error;
        EXPECT_TRUE(live_->ConnectAll(error)) << error;
        live_->CantRetrieveWarnings = {"Data;CPU;Queue=The queue needs a newer server."};
        canvas_.resize(500, 400);
        page_ = &canvas_.AddPage(std::make_unique<TVirtualTemplate>());
        page_->LiveConnection = live_;
    }
    ~HolderRefreshTest() override {
        // Pages go before their connection, as disconnecting does.
        if (live_->RefreshThread)
            StopRefreshThread(*live_);
        canvas_.Pages.clear();
    }

    // A holder of the kind on the page, bound to object's metrics (name or name@instance).
    TComponentHolder& AddHolder(TComponentKind kind, const std::string& object, const Lines& metrics) {
        TComponentHolder& holder = page_->AddComponent();
        holder.SetKind(kind);
        test::BindHolder(holder, *live_, object);
        for (const std::string& key : metrics)
            test::AddKeyedMetric(holder, key);
        return holder;
    }
    RecordingBinder& Recorder(TComponentKind kind) {
        auto binder = std::make_unique<RecordingBinder>();
        RecordingBinder& recorder = *binder;
        recorder.ProbeLock = true;
        BindersOf(*live_).Set(kind, std::move(binder));
        return recorder;
    }
    Lines PluginCalls(const std::string& operation) const { return datasource_->CallArguments(operation); }
    // Runs the refresh thread for n cycles and stops it.
    void RunCycles(int n) {
        ASSERT_TRUE(rig_.RunCycles(*live_, n));
    }
    std::vector<IHolderPort*> Listed() const { return live_->GetDatasourceConnection(0)->Components; }

    ConnectionRig rig_;
    WarningWindow window_{rig_.Window};
    std::optional<test::TestDatasource> datasource_;
    TLiveConnection* live_ = nullptr;
    TMonTemplateHolder canvas_;
    TVirtualTemplate* page_ = nullptr;
};

TEST_F(HolderRefreshTest, RefreshThreadFetchesValuesIntoTheBindersUnderTheHoldersLock) {
    RecordingBinder& table = Recorder(ckTable);
    RecordingBinder& list = Recorder(ckList);
    TComponentHolder& cpu = AddHolder(ckTable, "CPU", {"Queue", "Load"});
    TComponentHolder& disk = AddHolder(ckList, "Disk", {std::string("Free@") + AllInstancesName});
    EXPECT_FALSE(cpu.IsInformationObject);
    cpu.RegisterMetrics(true);
    disk.RegisterMetrics(true);
    EXPECT_EQ(PluginCalls("AddMetric"), (Lines{"Data;CPU;Queue", "Data;CPU;Load", "Data;Disk;Free"}));
    EXPECT_EQ(Listed(), (std::vector<IHolderPort*>{&cpu, &disk}));
    EXPECT_EQ(live_->Pages, std::vector<IPagePort*>{page_});
    EXPECT_EQ(table.Steps(), (Lines{"BindMetrics", "ApplyProperties skip init"}));
    EXPECT_EQ(list.Steps(), (Lines{"ApplyProperties skip init"})); // a list binds nothing
    table.Clear();
    list.Clear();

    auto widget = std::make_unique<CountingWidget>(ckTable);
    CountingWidget& counting = *widget;
    cpu.Control = std::move(widget);
    rig_.Window.VisualTab = true;
    rig_.Window.PageOnShow = page_;
    RunCycles(3);

    // Holders are served last to first; a failed read shows "~~@~~" and is logged.
    EXPECT_EQ(table.Steps(), (Lines{"ShowValue 0 ~~@~~ fresh", "ShowValue 1 10 fresh", "FinishRefresh data",
                                    "ShowValue 0 ~~@~~ fresh", "ShowValue 1 20 fresh", "FinishRefresh data",
                                    "ShowValue 0 ~~@~~ fresh", "ShowValue 1 30 fresh", "FinishRefresh data"}));
    // The total instance is dropped; a NaN reading of an instance is no reading, as a failed one.
    const Lines listSteps = list.Steps();
    ASSERT_EQ(listSteps.size(), 3u);
    EXPECT_EQ(listSteps[0], "ShowValue 0 40| fresh");
    EXPECT_EQ(listSteps[2], "ShowValue 0 60|70 fresh");
    EXPECT_EQ(list.Instances()[2], "C:|D:");
    ASSERT_TRUE(disk.Metrics->Get(0)->Instances);
    EXPECT_EQ(disk.Metrics->Get(0)->Instances->Count(), 2);
    EXPECT_TRUE(table.AlwaysUnderLock());
    EXPECT_TRUE(list.AlwaysUnderLock());

    const Lines logged = rig_.LogMessages(true);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Queue is gone"), 3);
    // A metric that cannot be read at the component's first fetch shows its warning, once.
    EXPECT_EQ(window_.Warnings(),
              Lines{"Server A;Data;CPU;Queue The queue needs a newer server."});
    EXPECT_FALSE(cpu.WarnOnFirstFetch);

    // Painting is off around each pass; the page on show is repainted after cycles 2 and 3.
    EXPECT_EQ(counting.NoPaintOn, 3);
    EXPECT_EQ(counting.NoPaintOff, 3);
    EXPECT_EQ(counting.Repaints, 2);
    EXPECT_EQ(counting.Layouts, 0);
    EXPECT_EQ(page_->State(), 0); // this binder grades nothing
}

// What a text binder is handed, with how many holds of the call lock had been taken by then.
// The metrics that got a value have one, as the metric model would note.
class HoldCountingBinder final : public TComponentBinder {
public:
    explicit HoldCountingBinder(const TDatasourceCallLock& lock) : lock_(lock) {}
    void ShowValues(TComponentHolder& holder, bool, bool, const std::vector<QVariant>& values,
                    const std::vector<bool>&) override {
        for (size_t i = 0; i < values.size(); ++i)
            holder.Metrics->Get(int(i))->SetHasValue(values[i].toString() != NoDataText);
        std::string line = holder.AObject + ":";
        for (const QVariant& value : values)
            line += " " + value.toString().toStdString();
        std::lock_guard hold(mutex_);
        shown_.push_back(line);
        holds_.push_back(lock_.Holds());
    }
    Lines Shown() const {
        std::lock_guard hold(mutex_);
        return shown_;
    }
    std::vector<std::uint64_t> Holds() const {
        std::lock_guard hold(mutex_);
        return holds_;
    }

private:
    const TDatasourceCallLock& lock_;
    mutable std::mutex mutex_;
    Lines shown_;
    std::vector<std::uint64_t> holds_;
};

// Once every metric has its value and bounds, a cycle reads the values of all the holders on the
// datasource connection in one hold of the call lock, in the order the holders would read them
// one by one, and each holder shows its own. The first cycle fetches bounds and reads as before.
TEST_F(HolderRefreshTest, ACycleReadsTheValuesOfEveryHolderInOneHoldOfTheCallLock) {
    datasource_->Script("value Data;CPU;Load = 10 | 20 | 30\nvalue Data;CPU;Queue = 1 | 2 | 3\n"
                        "value Data;Disk;Free@C: = 40 | 50 | 60\n");
    auto binder = std::make_unique<HoldCountingBinder>(rig_.Locks.DatasourceCallLock);
    HoldCountingBinder& shown = *binder;
    BindersOf(*live_).Set(ckText, std::move(binder));
    for (const auto& [object, metrics] : std::vector<std::pair<std::string, Lines>>{
             {"CPU", {"Load", "Queue"}}, {"Disk", {"Free@C:"}}, {"CPU", {"Queue"}}})
        AddHolder(ckText, object, metrics).RegisterMetrics(true);
    RunCycles(3);

    // Holders are served last to first, each cycle showing the plug-in's next sample.
    EXPECT_EQ(shown.Shown(), (Lines{"CPU: 1", "Disk: 40", "CPU: 10 1",
                                    "CPU: 2", "Disk: 50", "CPU: 20 2",
                                    "CPU: 3", "Disk: 60", "CPU: 30 3"}));
    const Lines cycle = {"Data;CPU;Queue;", "Data;Disk;Free;C:", "Data;CPU;Load;", "Data;CPU;Queue;"};
    Lines calls;
    for (int i = 0; i < 3; ++i)
        calls.insert(calls.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(PluginCalls("GetValue"), calls);
    const std::vector<std::uint64_t> holds = shown.Holds();
    ASSERT_EQ(holds.size(), 9u);
    EXPECT_LT(holds[0], holds[1]); // the first cycle: a hold a holder
    EXPECT_LT(holds[1], holds[2]);
    for (size_t cycle = 1; cycle < 3; ++cycle) {
        EXPECT_EQ(holds[cycle * 3], holds[cycle * 3 + 1]) << cycle;
        EXPECT_EQ(holds[cycle * 3 + 1], holds[cycle * 3 + 2]) << cycle;
    }
}

TEST_F(HolderRefreshTest, LostConnectionShowsNoDataWithoutAnyPluginCall) {
    RecordingBinder& table = Recorder(ckTable);
    TComponentHolder& cpu = AddHolder(ckTable, "CPU", {"Load", "Queue"});
    cpu.RegisterMetrics(true);
    table.Clear();
    const auto before = datasource_->Count("GetValue");
    {
        TLockGuard hold(cpu.Lock);
        cpu.RefreshValues(-1, false, false, false);
    }
    EXPECT_EQ(datasource_->Count("GetValue"), before);
    EXPECT_EQ(table.Steps(), (Lines{"ShowValue 0 ~~@~~ fresh", "ShowValue 1 ~~@~~ fresh", "FinishRefresh"}));
    EXPECT_TRUE(cpu.WarnOnFirstFetch);
    EXPECT_TRUE(rig_.LogMessages(true).empty());
}

TEST_F(HolderRefreshTest, MetricsAreDeletedFromThePluginWhenTheLastHolderUsingTheirNameGoes) {
    TComponentHolder& cpu = AddHolder(ckTable, "CPU", {"Load", "Queue"});
    TComponentHolder& more = AddHolder(ckText, "CPU", {"Load"});
    TComponentHolder& panel = page_->AddComponent();
    panel.SetKind(ckPanel);
    for (auto* holder : {&cpu, &more, &panel})
        holder->RegisterMetrics(true);
    EXPECT_EQ(Listed().size(), 2u); // a panel has no datasource connection
    EXPECT_EQ(datasource_->Count("AddMetric"), 3u);

    page_->DeleteComponent(&cpu);
    EXPECT_EQ(PluginCalls("DeleteMetric"), Lines{"Data;CPU;Queue"});
    EXPECT_EQ(Listed(), std::vector<IHolderPort*>{&more});
    canvas_.DeletePage(page_); // its components unregister as the page goes
    page_ = nullptr;
    EXPECT_EQ(PluginCalls("DeleteMetric"), (Lines{"Data;CPU;Queue", "Data;CPU;Load"}));
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(live_->Pages.empty()); // no refresh thread reaches a freed page
}

TEST_F(HolderRefreshTest, ValuesOutsideFixedBoundsAreClampedUnlessTheyServeThresholdsOnly) {
    datasource_->Script("value Data;CPU;Load = 130\nvalue Data;CPU;Queue = inf\n");
    struct Case {
        bool ThresholdsOnly;
        std::string Expected;
    };
    for (const Case& c : {Case{false, "ShowValue 0 100"}, Case{true, "ShowValue 0 130"}}) {
        RecordingBinder& table = Recorder(ckTable);
        TComponentHolder& cpu = AddHolder(ckTable, "CPU", {"Load", "Queue"});
        cpu.Metrics->Get(0)->MaxThresholdsOnly = c.ThresholdsOnly;
        {
            TLockGuard hold(cpu.Lock);
            cpu.RefreshValues(-1, false, false, true);
        }
        EXPECT_EQ(table.Steps(), (Lines{c.Expected + " fresh", "ShowValue 1 ~~@~~ fresh", "FinishRefresh data"}));
        page_->DeleteComponent(&cpu);
    }
    const Lines logged = rig_.LogMessages(true);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Datasource returned infinity value (INF or -INF)."), 2);
}

TEST_F(HolderRefreshTest, AnObjectWithoutInstancesGivesTheItemKindsOneNoDataForTheWhole) {
    datasource_->Script("instances Data;Disk = \n");
    RecordingBinder& gauge = Recorder(ckGauge);
    TComponentHolder& disk = AddHolder(ckGauge, "Disk", {std::string("Free@") + AllInstancesName});
    {
        TLockGuard hold(disk.Lock);
        disk.RefreshValues(-1, false, false, true);
    }
    EXPECT_EQ(gauge.Steps(), Lines{"ShowNoData 0 all"});
    EXPECT_EQ(disk.Metrics->Get(0)->Instances->Count(), 0);
    EXPECT_FALSE(disk.WarnOnFirstFetch);
}

TEST_F(HolderRefreshTest, InformationObjectsPassTextsAndPageStatesFollowTheirComponents) {
    datasource_->Script("value Data;System;Os = text:Linux 6.1\n");
    RecordingBinder& text = Recorder(ckText);
    TComponentHolder& system = AddHolder(ckText, "System", {"Os"});
    EXPECT_TRUE(system.IsInformationObject);
    {
        TLockGuard hold(system.Lock);
        system.RefreshValues(-1, false, false, true);
    }
    EXPECT_EQ(text.Steps(), Lines{"ShowValues Linux 6.1* fresh"});
    page_->UpdateState();
    EXPECT_EQ(page_->State(), TVirtualTemplate::InformationState);
    EXPECT_EQ(page_->PreviousState, 0);
}

} // namespace
} // namespace zt

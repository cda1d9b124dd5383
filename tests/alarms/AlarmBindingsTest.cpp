// One counter shown by several components (two pages, a list's instance and a text, a chart
// and a gauge, two "<All Instances>" widgets, a history group), read by the real refresh thread
// from the scriptable test datasource through the real holders and binders, watched by three
// alarms of the real engine: each alarm fires for the counter as often as if one component
// showed it, with one log entry, one pop-up and one count per firing. Components that hold the
// reading to different bounds leave the alarms checking it as read.
#include "console/alarms/AlarmEngine.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/MonList.h"
#include "tests/widgets/BinderRefreshRig.h"

#include <map>
#include <optional>
#include <vector>

namespace zt {
namespace {

// Every value above the alarms' limit of 90 in every cycle.
const char kBindingsScript[] = R"(
value Data;CPU;Load = 95
value Data;Disk;Free@C: = 96
value Data;Disk;Free@D: = 97
instances Data;Disk = C: | D:
)";

// A component: its kind, object and metric key (name or name@instance), and its page.
struct TShown {
    TComponentKind Kind;
    const char* Object;
    std::string Key;
    int Page = 0;
};

struct TBinding {
    const char* Name;
    std::vector<TShown> Components;
    bool Grouped;           // the components' metrics form one history group, the first its master
    const char* Object;     // what the alarms watch
    const char* Metric;
    const char* Instance;
    Lines Counters;         // what each firing names, one per counter watched
};

void PrintTo(const TBinding& binding, std::ostream* os) { *os << binding.Name; }

const std::string kAll = AllInstancesName;
const char kLoad[] = "Load (percent)"; // the rig's catalogue's name of "Load"

const TBinding kBindings[] = {
    {"TheSameCounterOnTwoPages",
     {{ckText, "CPU", "Load", 0}, {ckText, "CPU", "Load", 1}}, false, "CPU", kLoad, "",
     {"CPU/Load (percent)"}},
    {"AListsInstanceAndAText",
     {{ckList, "Disk", "Free@" + kAll}, {ckText, "Disk", "Free@C:"}}, false, "Disk", "Free", "C:",
     {"Disk/Free (C:)"}},
    {"AChartAndAGauge", {{ckChart, "CPU", "Load"}, {ckGauge, "CPU", "Load"}}, false, "CPU", kLoad,
     "", {"CPU/Load (percent)"}},
    {"AnAllInstancesMetricAndOneOfItsInstances",
     {{ckTable, "Disk", "Free@" + kAll}, {ckGauge, "Disk", "Free@D:"}}, false, "Disk", "Free", "D:",
     {"Disk/Free (D:)"}},
    {"AChartAndAListOfAllInstances",
     {{ckChart, "Disk", "Free@" + kAll}, {ckList, "Disk", "Free@" + kAll}}, false, "Disk", "Free",
     AllInstancesName, {"Disk/Free (C:)", "Disk/Free (D:)"}},
    {"AHistoryGroup", {{ckText, "CPU", "Load"}, {ckChart, "CPU", "Load"}}, true, "CPU", kLoad, "",
     {"CPU/Load (percent)"}},
};

// The three kinds of alarm, told apart in the log by their priorities.
struct TKind {
    const char* Name;
    TAlarmPriority Priority;
    bool TimeBased; // held 30 seconds
    bool TriggerOnce;
    int Firings;    // per counter in kCycles cycles 15 seconds apart
};

constexpr int kCycles = 5;
const TKind kKinds[] = {
    {"immediate", TAlarmPriority::High, false, false, kCycles},
    {"time-based", TAlarmPriority::Medium, true, false, 2}, // at 30 s and 60 s
    {"trigger-once", TAlarmPriority::Low, false, true, 1},
};

class AlarmBindings : public BinderRefreshRig, public ::testing::WithParamInterface<TBinding> {
protected:
    AlarmBindings() : BinderRefreshRig(kBindingsScript) {
        pages_.push_back(page_);
        auto second = std::make_unique<TVirtualTemplate>();
        second->LiveConnection = live_;
        pages_.push_back(&canvas_.AddPage(std::move(second)));
    }

    TComponentHolder& Show(const TShown& shown) {
        TComponentHolder& holder = pages_.at(static_cast<size_t>(shown.Page))->AddComponent();
        holder.SetKind(shown.Kind);
        test::BindHolder(holder, *live_, shown.Object);
        test::SetThreeBands(test::AddKeyedMetric(holder, shown.Key));
        return holder;
    }

    void AddAlarm(const TBinding& binding, const TKind& kind) {
        TAlarmListHold hold;
        TAlarm& alarm = *engine_.Alarms.Get(engine_.Alarms.Add());
        alarm.Connections.Individual = false;
        alarm.Connections.ConnectionType = "Pack";
        alarm.MetricRecord = {"DS", "Data", binding.Object, binding.Metric, binding.Instance, ""};
        alarm.Condition = TAlarmConditionType::GreaterThan;
        alarm.Value = 90;
        alarm.TimeBased = kind.TimeBased;
        alarm.Time = MakeTimeSpan(30, tuSeconds);
        alarm.TriggerOnce = kind.TriggerOnce;
        alarm.Priority = kind.Priority;
        alarm.Actions.Add(TAlarmActionKind::PopupMessage);
    }

    // How often each (priority, message) was logged.
    std::map<std::pair<TAlarmPriority, std::string>, int> Logged() const {
        std::map<std::pair<TAlarmPriority, std::string>, int> logged;
        TAlarmListHold hold;
        for (int i = 0; i < engine_.AlarmLog.Count(); ++i)
            if (const TAlarmLogEntry* entry = engine_.AlarmLog.Get(i))
                ++logged[{entry->Priority, entry->Message}];
        return logged;
    }

    std::vector<TVirtualTemplate*> pages_;
    TAlarmEngine engine_; // the alarm port while it lives; it goes before the holders
};

TEST_P(AlarmBindings, EachAlarmFiresOncePerCounterAndFiringWhateverShowsIt) {
    const TBinding& binding = GetParam();
    std::vector<TComponentHolder*> holders;
    for (const TShown& shown : binding.Components)
        holders.push_back(&Show(shown));
    if (binding.Grouped) {
        TMetric& master = *holders[0]->Metrics->Get(0);
        master.GroupIndex = 1;
        for (size_t i = 1; i < holders.size(); ++i) {
            holders[i]->Metrics->Get(0)->GroupIndex = 1;
            holders[i]->Metrics->Get(0)->HistoryMaster = &master;
        }
    }
    for (const TKind& kind : kKinds)
        AddAlarm(binding, kind);
    for (TComponentHolder* holder : holders)
        holder->RegisterMetrics(true);
    live_->SlowMode = false; // 15 s
    RunCycles(kCycles);

    std::map<std::pair<TAlarmPriority, std::string>, int> expected;
    for (const TKind& kind : kKinds)
        for (const std::string& counter : binding.Counters)
            expected[{kind.Priority, "Metric '" + counter + "' was greater than 90" +
                                         (binding.Object == std::string("CPU") ? "%" : "") +
                                         (kind.TimeBased ? " for 30 seconds" : "") + "."}] =
                kind.Firings;
    EXPECT_EQ(Logged(), expected);
    const size_t counters = binding.Counters.size();
    // One pop-up queued and run per firing, one count per firing in its priority's total.
    EXPECT_EQ(rig_.AlarmActions.Popups().size(), counters * (kCycles + 2 + 1));
    EXPECT_EQ(engine_.AlarmTotals,
              (std::array<std::uint32_t, 3>{std::uint32_t(counters), std::uint32_t(counters * 2),
                                            std::uint32_t(counters * kCycles)}));
    // One status per alarm and counter, shared by every component that shows it.
    TAlarmListHold hold;
    for (int i = 0; i < engine_.Alarms.Count(); ++i)
        EXPECT_EQ(engine_.Alarms.Get(i)->StatusList.Count(), static_cast<int>(counters))
            << kKinds[i].Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmBindings, ::testing::ValuesIn(kBindings),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.Name); });

// ---- Components that clamp the reading -----------------------------------------------------

// The counter reads 150 in every cycle; its datasource maximum answers from the second cycle on.
// Of the instances, two answer an infinity.
const char kClampScript[] = R"(
value Data;CPU;Load = 150
max Data;CPU;Load = fail:No maximum yet. | 100
value Data;Disk;Free@C: = inf
value Data;Disk;Free@D: = -inf
value Data;Disk;Free@E: = 150
instances Data;Disk = C: | D: | E:
)";

// The maximum a component holds the reading to.
struct TMaximum {
    const char* Name;
    void (*Apply)(TMetric&);
};

const TMaximum kAutoMaximum{"Auto", [](TMetric& m) { m.MaxAuto = true; }};
const TMaximum kMaximums[] = {
    {"FixedBelowTheValue", [](TMetric& m) { m.Max = 100; }},
    {"FixedAboveTheValue", [](TMetric& m) { m.Max = 200; }},
    {"FromTheDatasourceAnsweringAtTheSecondCycle",
     [](TMetric& m) {
         m.MaxFromDatasource = true;
         m.MaxStale = true;
     }},
    {"ThresholdsOnly",
     [](TMetric& m) {
         m.Max = 100;
         m.MaxThresholdsOnly = true;
     }},
};

// A text with an automatic maximum and a gauge with its own, in the order they stand on the
// page; no gauge: the text alone.
struct TClampCase {
    std::string Name;
    std::optional<TMaximum> GaugeMaximum;
    bool GaugeFirst;
};

void PrintTo(const TClampCase& c, std::ostream* os) { *os << c.Name; }

std::vector<TClampCase> ClampCases() {
    std::vector<TClampCase> cases{{"OneUnclampedText", std::nullopt, false}};
    for (const TMaximum& maximum : kMaximums)
        for (const bool gaugeFirst : {false, true})
            cases.push_back(
                {std::string(maximum.Name) + (gaugeFirst ? "GaugeFirst" : "TextFirst"), maximum, gaugeFirst});
    return cases;
}

class AlarmClamps : public BinderRefreshRig, public ::testing::WithParamInterface<TClampCase> {
protected:
    AlarmClamps() : BinderRefreshRig(kClampScript) {}

    TComponentHolder& Show(TComponentKind kind, const TMaximum& maximum) {
        TComponentHolder& holder = AddHolder(kind, "CPU", "Load");
        maximum.Apply(*holder.Metrics->Get(0));
        return holder;
    }

    // One alarm of each kind: the metric greater than limit.
    void AddAlarms(const char* object, const char* metric, const char* instance, float limit) {
        TAlarmListHold hold;
        for (const TKind& kind : kKinds) {
            TAlarm& alarm = *engine_.Alarms.Get(engine_.Alarms.Add());
            alarm.Connections.Individual = false;
            alarm.Connections.ConnectionType = "Pack";
            alarm.MetricRecord = {"DS", "Data", object, metric, instance, ""};
            alarm.Condition = TAlarmConditionType::GreaterThan;
            alarm.Value = limit;
            alarm.TimeBased = kind.TimeBased;
            alarm.Time = MakeTimeSpan(30, tuSeconds);
            alarm.TriggerOnce = kind.TriggerOnce;
            alarm.Priority = kind.Priority;
        }
    }

    // Each kind's log: its one message, as often as the kind fires in kCycles cycles.
    void ExpectFirings(const std::string& condition) const {
        for (const TKind& kind : kKinds) {
            std::map<std::string, int> logged;
            {
                TAlarmListHold hold;
                for (int i = 0; i < engine_.AlarmLog.Count(); ++i)
                    if (const TAlarmLogEntry* entry = engine_.AlarmLog.Get(i);
                        entry && entry->Priority == kind.Priority)
                        ++logged[entry->Message];
            }
            const std::string message =
                "Metric '" + condition + (kind.TimeBased ? " for 30 seconds" : "") + ".";
            EXPECT_EQ(logged, (std::map<std::string, int>{{message, kind.Firings}})) << kind.Name;
        }
    }

    TAlarmEngine engine_; // it goes before the holders
};

// However the components showing a counter hold its reading to their bounds, and whichever of
// them the cycle serves first, each alarm fires as often as for one component that shows the
// reading as read.
TEST_P(AlarmClamps, AlarmsCheckTheReadingAsReadWhateverTheComponentsBounds) {
    const TClampCase& c = GetParam();
    std::vector<TComponentHolder*> holders;
    auto showGauge = [&] {
        if (c.GaugeMaximum)
            holders.push_back(&Show(ckGauge, *c.GaugeMaximum));
    };
    if (c.GaugeFirst)
        showGauge();
    holders.push_back(&Show(ckText, kAutoMaximum));
    if (!c.GaugeFirst)
        showGauge();
    AddAlarms("CPU", kLoad, "", 120);
    for (TComponentHolder* holder : holders)
        holder->RegisterMetrics(true);
    live_->SlowMode = false; // 15 s
    RunCycles(kCycles);

    ExpectFirings("CPU/Load (percent)' was greater than 120%");
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmClamps, ::testing::ValuesIn(ClampCases()),
                         [](const auto& paramInfo) { return paramInfo.param.Name; });

// An "<All Instances>" instance that answers an infinity has no reading: the list shows it as
// a failed read, not as its bound, and no alarm checks it; a finite instance beside it is held
// to the bound to be shown and checked as read.
TEST_F(AlarmClamps, AnInfiniteInstanceIsNoReadingAndChecksNoAlarm) {
    TComponentHolder& list = AddHolder(ckList, "Disk", "Free@" + kAll); // maximum 100
    AddAlarms("Disk", "Free", AllInstancesName, 90);
    list.RegisterMetrics(true);
    live_->SlowMode = false;
    RunCycles(kCycles);

    ExpectFirings("Disk/Free (E:)' was greater than 90");
    std::map<std::string, std::string> shown;
    for (const std::string& line : TListFuncts::ListOf(list).Props().Lines) {
        const TListLineParts parts = SplitListLine(line);
        shown[parts.Label] = parts.Value;
    }
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"C:", ""}, {"D:", ""}, {"E:", "100.00"}}));
}

} // namespace
} // namespace zt

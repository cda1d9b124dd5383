// One counter shown by several components (two pages, a list's instance and a text, a chart
// and a gauge, two "<All Instances>" widgets, a history group), read by the real refresh thread
// from the scriptable test datasource through the real holders and binders, watched by three
// alarms of the real engine: each alarm fires for the counter as often as if one component
// showed it, with one log entry, one pop-up and one count per firing.
#include "console/alarms/AlarmEngine.h"
#include "tests/widgets/BinderRefreshRig.h"

#include <map>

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

} // namespace
} // namespace zt

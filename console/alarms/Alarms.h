#pragma once
// What an alarm is: the connections it covers, the metric it watches, its condition, timing,
// priority and actions; the program's single list of alarms; and the file "Alarms.dat" that
// keeps that list between runs.
//
// Threads: the list and every alarm's fields are changed in the GUI thread and read by the
// refresh threads, all holding AlarmListLock. An alarm and the metrics it is linked to point at
// each other (TAlarm::LinkedMetrics, TMetric::Alarms); freeing an alarm takes it out of its
// metrics first, so neither side keeps a freed partner.
#include "console/core/DateTime.h"
#include "console/core/Misc.h"
#include "console/core/ProgramLocks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zt {

class TMetric;
class TAlarms;

enum TAlarmType : std::uint8_t {
    atMetricValue = 0,
    atMetricValueFromWidget = 1, // only while such an alarm is being added; stored as 0
    atLostConnection = 2,
    atRestoredConnection = 3,
};

enum class TAlarmConditionType : std::uint8_t {
    NotSet = 0,
    GreaterThan = 1,
    LessThan = 2,
    EqualTo = 3,
    GreaterThanOrEqualTo = 4,
    LessThanOrEqualTo = 5,
};

// The main window's counters number the other way: slot 1 low, 2 medium, 3 high.
enum class TAlarmPriority : std::uint8_t { High = 0, Medium = 1, Low = 2 };

enum class TAlarmActionKind : std::uint8_t { RunExe = 0, SendEmail = 1, PopupMessage = 2 };

inline constexpr char NotAvailableInstance[] = "N/A";

// ---- Name tables (case-sensitive look-ups) -------------------------------------------------

// "MetricValue", "LostConnection", "RestoredConnection"; "" for kind 1 and anything else.
std::string AlarmKindName(int kind);
// Unknown text: kind 0.
TAlarmType AlarmKindFromName(const std::string& name);
// "NotSet" ... "LessThanOrEqualTo"; "" outside 0..5.
std::string ConditionName(TAlarmConditionType condition);
// Unknown text: NotSet.
TAlarmConditionType ConditionFromName(const std::string& name);
// "High", "Medium", "Low".
std::string PriorityName(TAlarmPriority priority);
// Unknown text: High.
TAlarmPriority PriorityFromName(const std::string& name);
// The counter slot of a priority, 1 low to 3 high.
int PrioritySlot(TAlarmPriority priority);

// A 32-bit float limit as files and screens show it: the general form with up to 15
// significant digits, "." as the decimal point (0.1 shows as 0.100000001490116).
std::string AlarmValueText(float value);
// Its inverse, locale-independent; false (value unchanged) for anything that is not one
// number within the float range.
bool AlarmValueFromText(const std::string& text, float& value);

// ---- Parts of an alarm ---------------------------------------------------------------------

// Which connections an alarm covers.
class TMetricValueAlarmConnections {
public:
    bool Individual = false;          // true: exactly Connections; false: every one of ConnectionType
    std::string ConnectionType;       // a package name, kept in both modes
    std::vector<std::string> Connections; // in the order the user ticked them

    // Exact, case-sensitive.
    bool Covers(const std::string& connectionName, const std::string& packageName) const;
};

// The watched metric. Datasource and Suffix are not stored in the file.
struct TMetricRecord {
    std::string Datasource;
    std::string Dataset;
    std::string Object;
    std::string Metric;   // the catalogue's display name, not its key
    std::string Instance; // "N/A" or empty: no instances; "<All Instances>": every instance
    std::string Suffix;
};

class TAlarmAction {
public:
    virtual ~TAlarmAction() = default;
    TAlarmActionKind Kind;
    std::string ID; // a fresh unique id when the action is made

protected:
    explicit TAlarmAction(TAlarmActionKind kind);
};

class TExeAlarmAction final : public TAlarmAction {
public:
    TExeAlarmAction() : TAlarmAction(TAlarmActionKind::RunExe) {}
    std::string ExeToRun;
};

class TEmailAlarmAction final : public TAlarmAction {
public:
    TEmailAlarmAction() : TAlarmAction(TAlarmActionKind::SendEmail) {}
    std::string EmailAddresses; // several delimited by ";"
    std::string Message;        // the additional message; may hold line breaks
};

class TPopupMessageAlarmAction final : public TAlarmAction {
public:
    TPopupMessageAlarmAction() : TAlarmAction(TAlarmActionKind::PopupMessage) {}
};

// One alarm's actions, in the order they are queued when it fires.
class TAlarmActions {
public:
    TAlarmActions() = default;
    TAlarmActions(const TAlarmActions&) = delete;
    TAlarmActions& operator=(const TAlarmActions&) = delete;

    // A new action of that kind with a fresh ID; its index.
    int Add(TAlarmActionKind kind);
    void Delete(int index);
    void Clear();
    TAlarmAction* Get(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    int Count() const { return static_cast<int>(items_.size()); }
    // Clears, then adds an action of each source action's kind (so with a new ID) and copies
    // its fields.
    void Assign(const TAlarmActions& source);

    // "Run Executable", "Send Email", "Popup Message".
    static std::string KindName(TAlarmActionKind kind);
    // Unknown text: RunExe.
    static TAlarmActionKind KindFromName(const std::string& name);
    // 0..2 in the action list, 3..5 in the alarms grid.
    static int ImageIndex(TAlarmActionKind kind, bool inGrid);

private:
    std::vector<std::unique_ptr<TAlarmAction>> items_;
};

// The condition state of one alarm for one watched counter of one live connection: every
// component that shows the counter shares it, so a reading is checked, timed and fired once.
struct TMetricAndTimerStatusEntry {
    int Key = 0;         // the counter's key (TAlarmEngine::CounterKey)
    // When the condition became true, or when the alarm last fired: milliseconds on the
    // connection's steady clock, never the wall clock, which the user or a time sync may set.
    std::int64_t Since = 0;
    bool Fired = false;  // a trigger-once alarm has fired for this counter
    bool ConditionActive = false; // the condition of a time-based alarm is being timed
    int CheckedCycle = -1; // the connection's refresh count of the last check
};

class TMetricAndTimerStatusList {
public:
    // Replaces any entry with that key by a new one at the end; answers it.
    TMetricAndTimerStatusEntry* Add(int key, bool fired, bool active, std::int64_t since);
    TMetricAndTimerStatusEntry* Find(int key);
    void Remove(int key);
    // Null past the end.
    TMetricAndTimerStatusEntry* Get(int index);
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<TMetricAndTimerStatusEntry>> items_;
};

// ---- The alarm -----------------------------------------------------------------------------

class TAlarm {
public:
    explicit TAlarm(TAlarms* owner = nullptr);
    // Takes the alarm out of every linked metric's Alarms first (AlarmListLock held).
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    TMetricValueAlarmConnections Connections;
    TMetricRecord MetricRecord;
    float Value = 0;
    TAlarmActions Actions;
    TAlarmConditionType Condition = TAlarmConditionType::NotSet;
    bool TimeBased = false; // false: "Trigger immediately"
    TPackedTimeSpan Time = MakeTimeSpan(1, tuMinutes);
    bool TriggerOnce = true;
    TAlarmPriority Priority = TAlarmPriority::High;
    TMetricAndTimerStatusList StatusList;
    TAlarms* Owner;
    TAlarmType Kind = atMetricValue;
    std::vector<TMetric*> LinkedMetrics; // not owned; each holds this alarm in its Alarms
    bool Enabled = true;

    // Copies kind, owner, connections, the metric texts, condition, value, timing, priority
    // and the actions (with new IDs); not Enabled, the status list or the links.
    void Assign(const TAlarm& source);
    // Takes the alarm out of the Alarms of every linked metric and forgets them
    // (AlarmListLock held).
    void UnlinkMetrics();
};

// ---- The list and its file -----------------------------------------------------------------

class TAlarms {
public:
    TAlarms() = default;
    ~TAlarms() { Clear(); }
    TAlarms(const TAlarms&) = delete;
    TAlarms& operator=(const TAlarms&) = delete;

    // A new alarm with this list as owner, appended; its index.
    int Add();
    // Frees one alarm (unlinked from its metrics first).
    void Delete(int index);
    TAlarm* Get(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    int Count() const { return static_cast<int>(items_.size()); }
    // Frees every alarm, last first.
    void Clear();

    // Writes the list to fileName (default: "Alarms.dat" in the program folder) through a
    // temp file. Throws std::runtime_error "TAlarms.Save: ..." when it cannot; the list in
    // memory is unchanged.
    void Save(const std::string& fileName = {}) const;
    // Replaces the list with the file's alarms; a missing file changes nothing. A file that
    // cannot be read or converted is moved aside (its name + ".bad", numbered when taken) so
    // the next save cannot overwrite it, and std::runtime_error "TAlarms.Load: ..." is thrown;
    // the alarms read before the fault (and the one being read, as far as it got) stay.
    void Load(const std::string& fileName = {});
    // Individual alarms: the first entry equal to oldName becomes newName. Saves the file
    // either way (throwing as Save does, the list renamed all the same); true when an alarm
    // changed.
    bool RenameConnection(const std::string& oldName, const std::string& newName);
    // The renaming alone: the caller saves.
    bool RenameConnectionEntries(const std::string& oldName, const std::string& newName);

    static std::string DefaultFileName(); // AppFolder + "Alarms.dat"

private:
    std::vector<std::unique_ptr<TAlarm>> items_;
};

} // namespace zt

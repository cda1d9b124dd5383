#pragma once
// The alarm log: one entry per fired alarm, in memory only. Adding an entry also raises the
// firing connection's new-alarm count of the alarm's priority, queues the alarm's actions on
// that connection's action queue and tells the alarms view, so every firing has the same
// consequences whatever fired it.
//
// Threads: every read and change holds AlarmListLock. Entries are added by the refresh thread
// of the connection they name; the GUI thread reads, deletes and clears them.
#include "console/alarms/Alarms.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zt {

class TLiveConnection;
class TMetric;

struct TAlarmLogEntry {
    TDateTime Time = 0;
    std::string ConnectionName;
    std::string Message; // shown in the log, the report, the e-mail and the pop-up
    TAlarmPriority Priority = TAlarmPriority::High; // the alarm's when it fired
    TMetric* Metric = nullptr; // the metric whose value fired it; null for a connection alarm
};

class TAlarmLog {
public:
    TAlarmLog() = default;
    TAlarmLog(const TAlarmLog&) = delete;
    TAlarmLog& operator=(const TAlarmLog&) = delete;

    // Appends an entry (the alarm's priority; High without an alarm). When the connection is
    // live: its NewAlarmCounts slot of the priority goes up, its refresh thread's
    // AlarmActionsPending is set and each of the alarm's actions is queued, in order, on its
    // AlarmActionsStack, with copies of the texts it needs (so later edits of the alarm change
    // nothing). Then OnLogged runs. Answers the entry's index.
    int Add(const std::string& connectionName, const std::string& message, const TAlarm* alarm,
            TMetric* metric, TDateTime time);
    // Frees one entry; its slot stays, empty, so other indexes stay valid.
    void Delete(int index);
    // Frees every entry; every slot stays, empty.
    void Clear();
    // The entry, or null for an empty slot or an index out of range.
    const TAlarmLogEntry* Get(int index) const;
    // Slots, empty ones included.
    int Count() const { return static_cast<int>(slots_.size()); }
    // The metric goes away: entries that refer to it keep their text but lose the metric.
    void ForgetMetric(const TMetric* metric);

    // Called after each Add with AlarmListLock held, in the adding thread: the alarms view
    // decides whether its filter shows the priority and posts itself a rebuild. It must only
    // post, never wait for the GUI thread.
    std::function<void(TAlarmPriority priority)> OnLogged;

private:
    void QueueActions(TLiveConnection& live, const TAlarm& alarm, const std::string& message,
                      TDateTime time) const;

    std::vector<std::unique_ptr<TAlarmLogEntry>> slots_;
};

} // namespace zt

/*
 * Keeps fired-alarm entries as owned slots that are reset rather than erased, so an index returned
 * by Add stays valid after Delete or Clear. Add also updates the named live connection, if any:
 * its new-alarm counts, its refresh thread's AlarmActionsPending flag, and its action queue. The
 * methods that change slots take TAlarmListHold.
 */
#include "console/alarms/AlarmLog.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"

namespace zt {

int TAlarmLog::Add(const std::string& connectionName, const std::string& message,
                   const TAlarm* alarm, TMetric* metric, TDateTime time) {
    TAlarmListHold hold;
    auto entry = std::make_unique<TAlarmLogEntry>();
    entry->Time = time;
    entry->ConnectionName = connectionName;
    entry->Message = message;
    // An entry without an alarm, such as one added through AddToAlarmLog with null, is logged as
    // High.
    entry->Priority = alarm ? alarm->Priority : TAlarmPriority::High;
    entry->Metric = metric;
    const TAlarmPriority priority = entry->Priority;
    slots_.push_back(std::move(entry));

    // An unknown connection name still stores the entry and runs OnLogged, but raises no counts
    // and queues no actions.
    if (TLiveConnection* live = FindLiveConnection(connectionName)) {
        // PrioritySlot gives 1 to 3, so the index is Low 0, Medium 1 and High 2.
        ++live->NewAlarmCounts[static_cast<size_t>(PrioritySlot(priority) - 1)];
        if (live->RefreshThread)
            live->RefreshThread->AlarmActionsPending = true;
        if (alarm)
            QueueActions(*live, *alarm, message, time);
    }
    if (OnLogged)
        OnLogged(priority);
    // The new entry is always the last slot.
    return Count() - 1;
}

void TAlarmLog::QueueActions(TLiveConnection& live, const TAlarm& alarm,
                             const std::string& message, TDateTime time) const {
    // Nothing is queued without a stack on the connection or without actions on the alarm.
    if (!live.AlarmActionsStack || alarm.Actions.Count() == 0)
        return;
    const std::string timeText = DateTimeDisplayText(time);
    TAlarmActionsStack& stack = *live.AlarmActionsStack;
    for (int i = 0; i < alarm.Actions.Count(); ++i) {
        const TAlarmAction* action = alarm.Actions.Get(i);
        // Any action that is neither an executable nor an e-mail action is queued as a pop-up.
        if (const auto* exe = dynamic_cast<const TExeAlarmAction*>(action))
            stack.AddProgram(exe->ExeToRun);
        else if (const auto* email = dynamic_cast<const TEmailAlarmAction*>(action))
            stack.AddEmail(message, timeText, email->EmailAddresses, email->Message);
        else
            stack.AddPopup(message, timeText);
    }
}

void TAlarmLog::Delete(int index) {
    TAlarmListHold hold;
    if (index >= 0 && index < Count())
        slots_[static_cast<size_t>(index)].reset();
}

void TAlarmLog::Clear() {
    TAlarmListHold hold;
    for (auto& slot : slots_)
        slot.reset();
}

const TAlarmLogEntry* TAlarmLog::Get(int index) const {
    return index >= 0 && index < Count() ? slots_[static_cast<size_t>(index)].get() : nullptr;
}

void TAlarmLog::ForgetMetric(const TMetric* metric) {
    TAlarmListHold hold;
    for (auto& slot : slots_)
        if (slot && slot->Metric == metric)
            slot->Metric = nullptr;
}

} // namespace zt

#pragma once
// A live connection's queue of alarm actions. Alarms that fire during a refresh cycle queue
// their actions here (the alarm log, under AlarmListLock); at the end of the cycle the refresh
// thread runs the queue: pop-ups first, then programs, then e-mails, each kind in firing order,
// whatever the order of the actions in the alarm.
//
// Threads: filled and run by the connection's own refresh thread only; the lock guards against
// a test or a later caller doing otherwise.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

class TLiveConnection;

// The seven lists of a queue, filled in firing order; the lists of one kind go index for index.
struct TAlarmActionLists {
    std::vector<std::string> PopupMessages, PopupTimes;
    std::vector<std::string> Programs;
    std::vector<std::string> EmailMessages, EmailTimes, EmailRecipients, EmailAdditional;
};

class TAlarmActionsStack {
public:
    explicit TAlarmActionsStack(TLiveConnection* owner) : Owner(owner) {}
    TAlarmActionsStack(const TAlarmActionsStack&) = delete;
    TAlarmActionsStack& operator=(const TAlarmActionsStack&) = delete;

    TLiveConnection* const Owner;

    void AddPopup(const std::string& message, const std::string& timeText);
    void AddProgram(const std::string& path);
    void AddEmail(const std::string& message, const std::string& timeText,
                  const std::string& recipients, const std::string& additionalMessage);

    // Runs every queued action through the owner's alarm routines (pop-ups, programs, e-mails)
    // and empties the queue. A failed action never stops the others: it is logged.
    void RunAll();
    // Queued actions of all kinds.
    int Count() const;
    // A copy of what is queued.
    TAlarmActionLists Lists() const;

private:
    void RunOne(const char* what, const std::function<void()>& action) const;

    mutable std::mutex mutex_;
    TAlarmActionLists lists_;
};

} // namespace zt

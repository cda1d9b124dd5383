/*
 * Queues alarm actions under one mutex and runs them in batches. Each Add method appends to the
 * lists of its kind, so one index links a message to its time and, for e-mails, to its recipients
 * and additional text. RunAll swaps the whole queue out under the lock and then hands each entry
 * to the owner's TAlarmFuncts with the mutex released, so actions queued meanwhile wait for the
 * next run.
 */
#include "console/core/AlarmActionsStack.h"

#include "console/core/AlarmFuncts.h"
#include "console/core/CaughtErrors.h"
#include "console/core/LiveConnection.h"
#include "console/core/MiscFuncts.h"

#include <exception>

namespace zt {

void TAlarmActionsStack::AddPopup(const std::string& message, const std::string& timeText) {
    std::lock_guard lock(mutex_);
    lists_.PopupMessages.push_back(message);
    lists_.PopupTimes.push_back(timeText);
}

void TAlarmActionsStack::AddProgram(const std::string& path) {
    std::lock_guard lock(mutex_);
    lists_.Programs.push_back(path);
}

void TAlarmActionsStack::AddEmail(const std::string& message, const std::string& timeText,
                                  const std::string& recipients,
                                  const std::string& additionalMessage) {
    std::lock_guard lock(mutex_);
    lists_.EmailMessages.push_back(message);
    lists_.EmailTimes.push_back(timeText);
    lists_.EmailRecipients.push_back(recipients);
    lists_.EmailAdditional.push_back(additionalMessage);
}

// An e-mail fills four lists but counts once: two pop-ups, one program and one e-mail give 4.
int TAlarmActionsStack::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lists_.PopupMessages.size() + lists_.Programs.size() +
                            lists_.EmailMessages.size());
}

TAlarmActionLists TAlarmActionsStack::Lists() const {
    std::lock_guard lock(mutex_);
    return lists_;
}

// A std::exception is logged only when the owner has MiscFuncts and is otherwise dropped; any
// other exception goes to LogCaughtError, which rethrows it inside this handler to learn what it
// was.
void TAlarmActionsStack::RunOne(const char* what, const std::function<void()>& action) const {
    try {
        action();
    } catch (const std::exception& e) {
        if (Owner && Owner->MiscFuncts)
            Owner->MiscFuncts->LogGeneralError(std::string(AlarmActionErrorPrefix) + what +
                                               " failed: " + e.what());
    } catch (...) {
        LogCaughtError(std::string(AlarmActionErrorPrefix) + what + " failed",
                       Owner ? Owner->Name : std::string());
    }
}

void TAlarmActionsStack::RunAll() {
    TAlarmActionLists batch;
    {
        std::lock_guard lock(mutex_);
        // After the swap lists_ is empty, so an action that throws is not retried.
        std::swap(batch, lists_);
    }
    TAlarmFuncts* funcs = Owner ? Owner->AlarmFuncts.get() : nullptr;
    // Without alarm routines the batch taken above is discarded, not put back in the queue.
    if (!funcs)
        return;
    for (size_t i = 0; i < batch.PopupMessages.size(); ++i)
        RunOne("Pop-up", [&] { funcs->ShowPopup(batch.PopupMessages[i], batch.PopupTimes[i]); });
    for (const std::string& path : batch.Programs)
        RunOne("Program", [&] { funcs->RunProgram(path); });
    for (size_t i = 0; i < batch.EmailMessages.size(); ++i)
        RunOne("Email", [&] {
            // SendEmail takes the additional text before the recipients, the reverse of AddEmail's
            // order.
            funcs->SendEmail(batch.EmailMessages[i], batch.EmailTimes[i], batch.EmailAdditional[i],
                             batch.EmailRecipients[i]);
        });
}

} // namespace zt

/*
 * Records pop-up texts under a mutex so any thread may queue them, and construction makes this
 * instance the alarm-actions port.
 */
#include "tests/support/FakeAlarmActions.h"

namespace zt::test {

FakeAlarmActions::FakeAlarmActions() { SetAlarmActionsPort(this); }

FakeAlarmActions::~FakeAlarmActions() {
    // Clears the port only while it still points here, so a fake registered later stays in place.
    if (AlarmActionsPortOrNull() == this)
        SetAlarmActionsPort(nullptr);
}

void FakeAlarmActions::QueuePopup(const std::string& text) {
    std::lock_guard lock(mutex_);
    popups_.push_back(text);
}

std::vector<std::string> FakeAlarmActions::Popups() const {
    std::lock_guard lock(mutex_);
    return popups_;
}

} // namespace zt::test

#pragma once
// The alarm-actions form as the alarm action runner sees it: the host of the sliding alarm
// pop-ups. Refresh threads hand it finished pop-up texts; it shows them in the GUI thread.
#include <string>

namespace zt {

class IAlarmActionsPort {
public:
    virtual ~IAlarmActionsPort() = default;
    // Any thread, never blocks: the text joins the pending pop-ups (under their own lock) and
    // the GUI thread is asked to show the oldest one. Pop-ups that arrive while the main window
    // closes are dropped there.
    virtual void QueuePopup(const std::string& text) = 0;
};

IAlarmActionsPort* AlarmActionsPortOrNull(); // null until one is registered
void SetAlarmActionsPort(IAlarmActionsPort* port);

} // namespace zt

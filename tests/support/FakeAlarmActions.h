#pragma once
// Records the pop-up texts handed to the alarm-actions form instead of showing them.
#include "console/core/ports/IAlarmActionsPort.h"

#include <mutex>
#include <string>
#include <vector>

namespace zt::test {

class FakeAlarmActions final : public IAlarmActionsPort {
public:
    FakeAlarmActions();  // registers itself
    ~FakeAlarmActions() override;

    void QueuePopup(const std::string& text) override;
    std::vector<std::string> Popups() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> popups_;
};

} // namespace zt::test

#pragma once
// Counts the update checks started instead of running one.
#include "console/core/ports/IUpdateCheckPort.h"

#include <atomic>

namespace zt::test {

class FakeUpdateCheck final : public IUpdateCheckPort {
public:
    explicit FakeUpdateCheck(double lastCheck = 0); // registers itself
    ~FakeUpdateCheck() override;

    double LastUpdateCheck() const override { return last_; }
    void SetLastUpdateCheck(double when) override { last_ = when; }
    void StartUpdateCheck() override { ++started_; }

    int Started() const { return started_; }

private:
    std::atomic<double> last_;
    std::atomic<int> started_{0};
};

} // namespace zt::test

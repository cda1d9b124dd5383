#pragma once
// What the benchmarks' stand-in holders share: metrics of their own under a lock of their own,
// on dataset "Dataset", registered, and nothing drawn or laid out.
#include "console/core/Lock.h"
#include "console/core/Metrics.h"
#include "console/core/ports/IHolderPort.h"

#include <memory>
#include <string>

namespace zt::bench {

class TBenchHolder : public IHolderPort {
public:
    TBenchHolder() : metrics_(std::make_unique<TMetrics>(this)) {}

    bool GetIsInformationObject() const override { return false; }
    std::string GetInstancePrefix() const override { return {}; }
    std::string GetInstanceSuffix() const override { return {}; }
    const std::string& GetDataset() const override {
        static const std::string dataset = "Dataset";
        return dataset;
    }
    TMetrics* GetMetrics() const override { return metrics_.get(); }
    TLock& GetLock() override { return lock_; }
    bool GetMetricsRegistered() const override { return true; }
    bool GetOnShow() const override { return false; } // no widget of its own on a page
    void SetNoPaint(bool) override {}
    void ApplyProperties(bool, bool) override {}
    void ApplyGaugeBounds() override {}
    void RepaintWidget() override {}
    bool GetLayoutPending() const override { return false; }
    void SetLayoutPending(bool) override {}
    void UpdateLayout() override {}
    void UnregisterMetrics() override {}
    void StopTimerThreads() override {}

protected:
    // Freed by the derived holder's destructor: a metric going asks its holder, whose overrides
    // must still answer.
    std::unique_ptr<TMetrics> metrics_;

private:
    TLock lock_;
};

} // namespace zt::bench

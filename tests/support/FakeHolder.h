#pragma once
// A widget holder as the metric model and the refresh thread see it: plain fields answer the
// port's questions, and it owns its metric list (freed first when it goes, as the real holder
// does). Its RefreshValues stands in for the widget's binder: it reads each value from the
// datasource (GetValue under DatasourceCallLock), grades it against the metric's thresholds,
// hands it to the metric model (AcceptValues) and remembers what the widget would show.
#include "console/core/Metrics.h"
#include "console/core/ports/IHolderPort.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zt {
class TDatasourceConnection;
}

namespace zt::test {

// What one RefreshValues did to one metric.
struct TShownValue {
    int MetricIndex;
    std::string Text; // the value as text, "~~@~~" for no data
    bool ConnectionUp;
};

class FakeHolder final : public IHolderPort {
public:
    // customRoot: the page-tree root of the custom page set the holder lies in; without one
    // it lies on one of its connection's package pages.
    explicit FakeHolder(ILiveConnectionPort* connection = nullptr, const void* customRoot = nullptr);
    ~FakeHolder() override;

    bool GetIsInformationObject() const override { return IsInformationObject; }
    std::string GetInstancePrefix() const override { return InstancePrefix; }
    std::string GetInstanceSuffix() const override { return InstanceSuffix; }
    std::string GetDatasourceName() const override { return DatasourceName; }
    const std::string& GetDataset() const override { return Dataset; }
    const std::string& GetAObject() const override { return AObject; }
    ILiveConnectionPort* GetLiveConnection() const override { return LiveConnection; }
    TMetrics* GetMetrics() const override { return Metrics.get(); }
    TGroupScope GetGroupScope() const override { return GroupScope; }

    TLock& GetLock() override { return Lock; }
    bool GetMetricsRegistered() const override { return MetricsRegistered; }
    bool GetIsOnCustomPage() const override { return OnCustomPage; }
    bool GetOnShow() const override { return OnShow; }
    void SetNoPaint(bool noPaint) override;
    void RefreshValues(int metricIndex, bool useStoredValues, bool initializing,
                       bool connectionUp) override;
    void ApplyProperties(bool skipRefresh, bool initializing) override;
    void ApplyGaugeBounds() override;
    TThresholdNotice GetThresholdNotice(const TMetric& metric) const override;
    void RepaintWidget() override;
    bool GetLayoutPending() const override { return LayoutPending; }
    void SetLayoutPending(bool pending) override { LayoutPending = pending; }
    void UpdateLayout() override;
    void UnregisterMetrics() override;
    void StopTimerThreads() override;

    // Adds a new metric with that key and instance to the list; answers it.
    TMetric* AddMetric(const std::string& name, const std::string& instance = {});
    // Joins a datasource connection as the holder's metric registration does (without the
    // plug-in's AddMetric): listed in its Components, MetricsRegistered set.
    void Register(TDatasourceConnection& connection);

    // How often each step ran ("SetNoPaint(true)", "RefreshValues", "ApplyProperties",
    // "ApplyGaugeBounds", "RepaintWidget", "UpdateLayout", "UnregisterMetrics",
    // "StopTimerThreads"); any thread.
    int Calls(const std::string& step) const;
    std::vector<TShownValue> Shown() const;
    // The text last shown for the metric at index; "" before any.
    std::string LastShown(int metricIndex) const;
    // With ProbeLock: whether the holder's lock was held by the caller at every RefreshValues.
    bool RefreshedUnderLock() const { return refreshedUnderLock_; }
    void ClearRecords();

    bool IsInformationObject = false;
    std::string InstancePrefix, InstanceSuffix;
    std::string DatasourceName, Dataset = "Dataset", AObject = "Object";
    ILiveConnectionPort* LiveConnection;
    TGroupScope GroupScope;
    std::unique_ptr<TMetrics> Metrics;
    TLock Lock;
    std::atomic<bool> MetricsRegistered{false};
    std::atomic<bool> OnCustomPage{false};
    std::atomic<bool> OnShow{true};
    std::atomic<bool> LayoutPending{false};
    std::string PageCaption = "Page";
    TDatasourceConnection* DatasourceConnection = nullptr;
    // Runs inside StopTimerThreads (a spinner's animation threads stopping).
    std::function<void()> OnStopTimerThreads;
    // Runs at the start of each RefreshValues (a slow widget, a test's probe).
    std::function<void(int metricIndex, bool connectionUp)> OnRefreshValues;
    // Check at each RefreshValues that the caller holds Lock (costs a thread each).
    bool ProbeLock = false;
    // Runs first in the destructor, for tests that watch a holder being freed.
    std::function<void()> OnDestroyed;

private:
    void Count(const std::string& step);
    void ShowMetric(int index, bool connectionUp);

    mutable std::mutex recordMutex_;
    std::map<std::string, int> calls_;
    std::vector<TShownValue> shown_;
    std::atomic<bool> refreshedUnderLock_{true};
};

} // namespace zt::test

#include "tests/support/FakeHolder.h"

#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/MetricFuncts.h"
#include "tests/support/LockProbe.h"

#include <QString>

#include <cmath>
#include <thread>

namespace zt::test {

namespace {

const char kNoData[] = "~~@~~";

} // namespace

FakeHolder::FakeHolder(ILiveConnectionPort* connection, const void* customRoot)
    : LiveConnection(connection),
      GroupScope{customRoot, connection, customRoot != nullptr},
      Metrics(std::make_unique<TMetrics>(this)) {}

FakeHolder::~FakeHolder() {
    // OnDestroyed runs while the metric list still exists.
    if (OnDestroyed)
        OnDestroyed();
    // The explicit reset frees the metrics before any other member, such as Lock, is destroyed.
    Metrics.reset();
}

TMetric* FakeHolder::AddMetric(const std::string& name, const std::string& instance) {
    auto* metric = new TMetric;
    metric->Name = name;
    metric->SetInstance(instance);
    Metrics->Add(metric);
    return metric;
}

void FakeHolder::Register(TDatasourceConnection& connection) {
    // The connection is kept so that UnregisterMetrics can remove this holder from it later.
    DatasourceConnection = &connection;
    DatasourceName = connection.DatasourceName;
    connection.AddComponent(this);
    MetricsRegistered = true;
}

void FakeHolder::Count(const std::string& step) {
    std::lock_guard hold(recordMutex_);
    ++calls_[step];
}

int FakeHolder::Calls(const std::string& step) const {
    std::lock_guard hold(recordMutex_);
    // find is used rather than operator[], so an unknown step answers 0 without adding an entry.
    auto found = calls_.find(step);
    return found == calls_.end() ? 0 : found->second;
}

std::vector<TShownValue> FakeHolder::Shown() const {
    std::lock_guard hold(recordMutex_);
    return shown_;
}

std::string FakeHolder::LastShown(int metricIndex) const {
    std::lock_guard hold(recordMutex_);
    // The search runs from the newest record, so a metric shown several times answers its latest
    // text.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        if (it->MetricIndex == metricIndex)
            return it->Text;
    return {};
}

void FakeHolder::ClearRecords() {
    std::lock_guard hold(recordMutex_);
    calls_.clear();
    shown_.clear();
}

void FakeHolder::SetNoPaint(bool noPaint) { Count(noPaint ? "SetNoPaint(true)" : "SetNoPaint(false)"); }

void FakeHolder::RefreshValues(int metricIndex, bool, bool, bool connectionUp) {
    Count("RefreshValues");
    // Once a single call runs without Lock held the flag stays false; neither ClearRecords nor
    // anything else sets it back to true.
    if (ProbeLock && !HeldHere(Lock))
        refreshedUnderLock_ = false;
    if (OnRefreshValues)
        OnRefreshValues(metricIndex, connectionUp);
    // metricIndex -1 shows every metric; an index outside the list shows nothing, yet the call is
    // still counted.
    for (int i = 0; i < Metrics->Count(); ++i)
        if (metricIndex == -1 || metricIndex == i)
            ShowMetric(i, connectionUp);
}

// The binder's part for a plain metric: fetch, grade, hand to the model, show.
void FakeHolder::ShowMetric(int index, bool connectionUp) {
    TMetric& metric = *Metrics->Get(index);
    std::string text = kNoData;
    if (connectionUp && LiveConnection) {
        abi::Value value;
        TDatasource* datasource = Datasource_Find(DatasourceName);
        const bool answered = datasource && datasource->GetValue(LiveConnection->GetName(), Dataset,
                                                                 AObject, metric.Name,
                                                                 metric.Instance, value);
        // A number must also be finite: NaN or infinity counts as no number, and such a value is
        // valid only when the metric is textual and the value is not empty.
        const bool number = answered && value.IsNumber() && std::isfinite(value.ToDouble());
        const bool valid = number || (answered && metric.Textual && !value.IsEmpty());
        QVariant reading;
        // band stays -1 unless a number was graded against the thresholds.
        int band = -1;
        if (number) {
            reading = value.ToDouble();
            ThresholdColor(metric.Thresholds, band, value.ToDouble(), metric.Max, metric.Min);
        } else if (valid) {
            reading = QString::fromStdString(value.ToText());
        }
        // AcceptValues is also called for invalid readings, with valid false and an empty reading,
        // so the model sees every refresh.
        TMetricFuncts(LiveConnection)
            .AcceptValues(this, &metric, metric.Thresholds, valid, {reading}, {}, {band});
        if (valid)
            text = reading.toString().toStdString();
    }
    // Only the push into shown_ is done under recordMutex_, so the datasource and the model are
    // called without it.
    std::lock_guard hold(recordMutex_);
    shown_.push_back({index, text, connectionUp});
}

void FakeHolder::ApplyProperties(bool, bool) { Count("ApplyProperties"); }
void FakeHolder::ApplyGaugeBounds() { Count("ApplyGaugeBounds"); }

TThresholdNotice FakeHolder::GetThresholdNotice(const TMetric& metric) const {
    // An empty DisplayName falls back to the metric's Name.
    return {metric.DisplayName.empty() ? metric.Name : metric.DisplayName, AObject, PageCaption};
}

void FakeHolder::RepaintWidget() { Count("RepaintWidget"); }
void FakeHolder::UpdateLayout() { Count("UpdateLayout"); }

void FakeHolder::UnregisterMetrics() {
    Count("UnregisterMetrics");
    // The flag is cleared before leaving the connection; DatasourceConnection keeps pointing at
    // it.
    MetricsRegistered = false;
    if (DatasourceConnection)
        DatasourceConnection->RemoveComponent(this);
}

void FakeHolder::StopTimerThreads() {
    Count("StopTimerThreads");
    if (OnStopTimerThreads)
        OnStopTimerThreads();
}

} // namespace zt::test

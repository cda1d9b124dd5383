#pragma once
// A component holder bound as a pages file binds it, for the tests and benchmarks that run
// holders against the test datasource: one datasource connection, dataset "Data", metrics
// named by keys ("Load", or "Free@C:" for one instance), their bounds fixed at 0 to 100.
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/widgets/ComponentHolder.h"

#include <string>

namespace zt::test {

// Binds holder to object of live's first datasource connection.
inline void BindHolder(TComponentHolder& holder, TLiveConnection& live, const std::string& object) {
    holder.LiveConnection = &live;
    holder.SetDatasourceConnection(live.GetDatasourceConnection(0));
    holder.Dataset = "Data";
    holder.SetAObject(object);
}

// A metric of holder named by key.
inline TMetric& AddNamedMetric(TComponentHolder& holder, const std::string& key) {
    auto* metric = new TMetric;
    const size_t at = key.find('@');
    metric->SetInstance(at == std::string::npos ? "" : key.substr(at + 1));
    holder.Metrics->Add(metric);
    metric->SetName(key.substr(0, at));
    return *metric;
}

// The same with its bounds fixed at 0 to 100.
inline TMetric& AddKeyedMetric(TComponentHolder& holder, const std::string& key) {
    TMetric& metric = AddNamedMetric(holder, key);
    metric.MaxAuto = false;
    metric.Max = 100;
    return metric;
}

// Bands to 50 (severity 1), to 80 (3) and above (6).
inline void SetThreeBands(TMetric& metric) {
    metric.Thresholds.Clear();
    metric.Thresholds.Add(false, 1, 50);
    metric.Thresholds.Add(false, 3, 80);
    metric.Thresholds.Add(true, 6, 0);
}

} // namespace zt::test

#include "tests/support/FakeHolder.h"

namespace zt::test {

FakeHolder::FakeHolder(ILiveConnectionPort* connection, const void* scope)
    : LiveConnection(connection), GroupScope(scope ? scope : connection),
      Metrics(std::make_unique<TMetrics>(this)) {}

FakeHolder::~FakeHolder() { Metrics.reset(); }

TMetric* FakeHolder::AddMetric(const std::string& name, const std::string& instance) {
    auto* metric = new TMetric;
    metric->Name = name;
    metric->SetInstance(instance);
    Metrics->Add(metric);
    return metric;
}

} // namespace zt::test

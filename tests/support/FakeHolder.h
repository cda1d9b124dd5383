#pragma once
// A widget holder as the metric model sees it: plain fields answer the port's questions, and
// it owns its metric list (freed first when it goes, as the real holder does).
#include "console/core/Metrics.h"
#include "console/core/ports/IHolderPort.h"

#include <memory>
#include <string>

namespace zt::test {

class FakeHolder final : public IHolderPort {
public:
    // scope: the holder's group scope; by default its connection (a package page).
    explicit FakeHolder(ILiveConnectionPort* connection = nullptr, const void* scope = nullptr);
    ~FakeHolder() override;

    bool GetIsInformationObject() const override { return IsInformationObject; }
    std::string GetInstancePrefix() const override { return InstancePrefix; }
    std::string GetInstanceSuffix() const override { return InstanceSuffix; }
    std::string GetDatasourceName() const override { return DatasourceName; }
    std::string GetDataset() const override { return Dataset; }
    std::string GetAObject() const override { return AObject; }
    ILiveConnectionPort* GetLiveConnection() const override { return LiveConnection; }
    TMetrics* GetMetrics() const override { return Metrics.get(); }
    const void* GetGroupScope() const override { return GroupScope; }

    // Adds a new metric with that key and instance to the list; answers it.
    TMetric* AddMetric(const std::string& name, const std::string& instance = {});

    bool IsInformationObject = false;
    std::string InstancePrefix, InstanceSuffix;
    std::string DatasourceName, Dataset = "Dataset", AObject = "Object";
    ILiveConnectionPort* LiveConnection;
    const void* GroupScope;
    std::unique_ptr<TMetrics> Metrics;
};

} // namespace zt::test

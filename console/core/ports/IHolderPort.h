#pragma once
// What the metric model asks of the widget holder (component) that owns a metric list.
// Implemented by the component holder; the model calls it while the holder's own lock is held
// (refresh thread) or while the holder's connection is paused (GUI thread), so the answers
// need no lock of their own and must take none.
#include <string>

namespace zt {

class TMetrics;
class ILiveConnectionPort;

class IHolderPort {
public:
    virtual ~IHolderPort() = default;
    // The catalogue object is not a performance object: values are read once, not recorded.
    virtual bool GetIsInformationObject() const = 0;
    // Texts put before and after an instance name where the component shows one.
    virtual std::string GetInstancePrefix() const = 0;
    virtual std::string GetInstanceSuffix() const = 0;
    // The datasource of the component's datasource connection; empty without one.
    virtual std::string GetDatasourceName() const = 0;
    virtual std::string GetDataset() const = 0;
    virtual std::string GetAObject() const = 0;
    // The connection whose refresh thread serves the component; null when none does.
    virtual ILiveConnectionPort* GetLiveConnection() const = 0;
    // The component's own metric list.
    virtual TMetrics* GetMetrics() const = 0;
    // Identifies the set of components a history group spans: the live connection for a
    // package page, the page-tree root for a custom page. Null for a component on no page,
    // whose metrics then belong to no group. Must stay the same while metrics are listed.
    virtual const void* GetGroupScope() const = 0;
};

} // namespace zt

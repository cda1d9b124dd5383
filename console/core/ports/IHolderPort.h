#pragma once
// What the monitoring core asks of a widget holder (component, TComponentHolder): the metric
// model's questions about the holder that owns a metric list, and the refresh thread's steps.
// Implemented by the component holder; the model calls it while the holder's own lock is held
// (refresh thread) or while the holder's connection is paused (GUI thread), so the answers
// need no lock of their own and must take none.
#include "console/core/Lock.h"
#include "console/core/Thresholds.h"

#include <string>
#include <vector>

namespace zt {

class TMetric;
class TReadAhead;
class TMetrics;
class ILiveConnectionPort;

// The set of components a history group spans. Package pages: the components of one live
// connection's package pages. Custom pages: those of one custom page set (its page-tree root)
// served by one live connection. So a group never spans two connections: each member records
// under its master's identifier into its own connection's store, against its own refresh
// thread's cycle counter, and only that thread (or the GUI thread while it is parked) changes
// the group's master fields.
struct TGroupScope {
    const void* Root = nullptr;       // custom pages: the set's page-tree root; else null
    const void* Connection = nullptr; // the live connection serving the component
    bool Custom = false;              // a custom page's component

    // A component on no page, served by no connection, or on a custom page of no set belongs
    // to no group.
    bool IsSet() const { return Connection != nullptr && (!Custom || Root != nullptr); }
    friend bool operator==(const TGroupScope&, const TGroupScope&) = default;
};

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
    // Changed only while the holder's refresh thread is paused: a cycle names them by reference.
    virtual const std::string& GetDataset() const = 0;
    virtual const std::string& GetAObject() const = 0;
    // The connection whose refresh thread serves the component; null when none does.
    virtual ILiveConnectionPort* GetLiveConnection() const = 0;
    // The component's own metric list.
    virtual TMetrics* GetMetrics() const = 0;
    // The set of components a history group of this component spans (TGroupScope); unset for
    // a component on no page or without a connection. A holder that lands on a page or
    // changes connection has its metrics' scope taken again (THistoryIdRegistry::RescopeHolder).
    virtual TGroupScope GetGroupScope() const = 0;

    // ---- What the refresh thread asks (it holds GetLock around the value steps) -----------

    // The holder's own lock: taken before DatasourceCallLock and AlarmListLock.
    virtual TLock& GetLock() = 0;
    // The holder's metrics are registered with the plug-in: only then are values fetched.
    virtual bool GetMetricsRegistered() const = 0;
    // The holder lies on a custom page (its widgets show no data while the connection is lost).
    virtual bool GetIsOnCustomPage() const = 0;
    // Any thread: the widget is on the canvas (its page is on show). A page that comes on show
    // builds its widgets from the values they hold, so a cycle that finds none of its holders
    // on show has nothing to repaint.
    virtual bool GetOnShow() const = 0;
    // Switches the widget's own painting off while values change, and on again.
    virtual void SetNoPaint(bool noPaint) = 0;
    // Fetches the value of the metric at metricIndex (-1: every metric) and hands it to the
    // kind's binder; with connectionUp false every selected metric shows no data.
    virtual void RefreshValues(int metricIndex, bool useStoredValues, bool initializing,
                               bool connectionUp) = 0;
    // The plain metrics RefreshValues(-1, false, ...) reads, one call each, in its order (none
    // for a kind that shows no metric), so that a cycle can read them ahead for many holders
    // in one hold of the call lock. While SetReadAhead holds answers, RefreshValues takes them
    // instead of calling the plug-in for those metrics.
    virtual void ReadAheadMetrics(std::vector<const TMetric*>& metrics) const { (void)metrics; }
    // A hint: asks memory for what a cycle reads and writes of the holder, in steps that each
    // need what the step before asked for: its own fields, the list of its metrics, the list's
    // storage, the metrics' fields. A cycle gives the holders next in turn one step each while
    // it serves one, so that their waits overlap instead of following one another (many
    // connections' holders are out of the cache by their next cycle). Reads only what changes
    // while the refresh thread is paused.
    static constexpr int PrefetchSteps = 4;
    virtual void PrefetchCycleState(int step) const { (void)step; }
    virtual void SetReadAhead(const TReadAhead* answers) { (void)answers; }
    // The kind's apply step (properties into the widget).
    virtual void ApplyProperties(bool skipRefresh, bool initializing) = 0;
    // A gauge takes each item's Min and Max from its metric; other kinds do nothing.
    virtual void ApplyGaugeBounds() = 0;
    // What the notice names when a fetched bound moves the metric's threshold bands.
    virtual TThresholdNotice GetThresholdNotice(const TMetric& metric) const = 0;
    // GUI thread, with GetLock taken: the widget's repaint routine; a binder that changed rows,
    // items or enabled states set LayoutPending, and the repaint then also lays it out.
    virtual void RepaintWidget() = 0;
    virtual bool GetLayoutPending() const = 0;
    virtual void SetLayoutPending(bool pending) = 0;
    virtual void UpdateLayout() = 0;
    // Leaves the datasource connection's Components and deletes its metrics from the plug-in
    // (those no other holder there still uses). GUI thread.
    virtual void UnregisterMetrics() = 0;
    // Stops the animation threads of spinner and bouncer items; other kinds do nothing. Runs
    // in a worker of its own while the GUI thread keeps serving.
    virtual void StopTimerThreads() = 0;
};

} // namespace zt

#pragma once
// The value binders: one stateless object per metric-showing widget kind moves metric values
// into its kind's widget state. The component holder picks the binder by its kind byte and
// calls the steps below; every step but InitComponent runs under the holder's lock, in the
// refresh thread or the GUI thread, so a binder writes state models only, never a QWidget.
//
// Each live connection owns one binder per kind (TComponentBinders, hung on the connection as
// its Binders part). A kind whose binder is not built yet gets TComponentBinder itself, which
// does nothing.
#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"

#include <QVariant>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zt {

class TComponentHolder;

class TComponentBinder {
public:
    virtual ~TComponentBinder() = default;

    // Right after the widget of the kind is made: defaults of the kind's property record and
    // widget. Needs no connection (the holder may call it on a binder of its own).
    virtual void InitComponent(TComponentHolder& /*holder*/) {}
    // After AddMetric for each metric (chart series, table columns, items).
    virtual void BindMetrics(TComponentHolder& /*holder*/) {}
    // The properties into the widget; unless skipRefresh it ends with
    // holder.RefreshValues(-1, true, initializing, true).
    virtual void ApplyProperties(TComponentHolder& /*holder*/, bool /*skipRefresh*/,
                                 bool /*initializing*/) {}

    // One metric's value: a number or a text, "~~@~~" for no data where the kind takes the
    // sentinel, or for an "<All Instances>" metric a QVariantList with one value per name of
    // instances. fresh: just read from the datasource (not a stored value shown again).
    virtual void ShowValue(TComponentHolder& /*holder*/, int /*metricIndex*/,
                           const QVariant& /*value*/, const std::vector<std::string>& /*instances*/,
                           bool /*fresh*/, bool /*initializing*/) {}
    // Item kinds: no data for item index; all: the object had no instances at all.
    virtual void ShowNoData(TComponentHolder& /*holder*/, int /*index*/, bool /*all*/) {}
    // Text: one call for every metric; refreshed[i] is false where values[i] is the stored
    // last value.
    virtual void ShowValues(TComponentHolder& /*holder*/, bool /*initializing*/, bool /*fresh*/,
                            const std::vector<QVariant>& /*values*/,
                            const std::vector<bool>& /*refreshed*/) {}
    // Text: builds the display from holder.DeferredValues, which ShowValues kept while the
    // holder's page was not on show (under the holder's lock).
    virtual void ShowDeferred(TComponentHolder& /*holder*/) {}
    // Chart: the running value range starts at min before the first metric with data.
    virtual void ResetValueRange(TComponentHolder& /*holder*/, double /*min*/) {}
    // After the loop over the metrics, unless the refresh was aborted: the chart settles its
    // axis (anyData: some metric had a value); the table drops its empty rows.
    virtual void FinishRefresh(TComponentHolder& /*holder*/, bool /*anyData*/) {}
    // Chart: font heights follow the page canvas height.
    virtual void ApplyFontHeights(TComponentHolder& /*holder*/) {}
    // Gauge: each item's Min and Max from its metric.
    virtual void ApplyBounds(TComponentHolder& /*holder*/) {}
};

// A new binder of the kind; TComponentBinder (does nothing) for kinds without one.
std::unique_ptr<TComponentBinder> MakeComponentBinder(TComponentKind kind);

// The binders of one live connection, one per kind.
class TComponentBinders final : public TLiveConnectionPart {
public:
    TComponentBinders();

    TComponentBinder& For(TComponentKind kind) const;
    // Replaces the kind's binder (tests watch the values through one of their own).
    void Set(TComponentKind kind, std::unique_ptr<TComponentBinder> binder);

private:
    std::array<std::unique_ptr<TComponentBinder>, ckLabel + 1> byKind_;
};

// The connection's binders; made and hung on it when it has none yet (GUI thread, before
// its components register).
TComponentBinders& BindersOf(TLiveConnection& live);

} // namespace zt

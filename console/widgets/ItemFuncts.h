#pragma once
// The value binders of the widgets that show one item per value: container, spinner, bouncer,
// gauge and needle gauge. One algorithm over five item kinds: an ordinary metric has its own
// item, an "<All Instances>" metric one item per instance (up to the kind's limit), matched by
// InstanceKey so items follow the instances as they come and go.
//
// Threads: the steps run with the holder's lock in the refresh thread or the GUI thread. Items
// are added and removed, and the holder's own settings changed, in the GUI thread only; from
// the refresh thread that work is queued there (never waited for: the GUI thread may itself be
// waiting for the holder's lock) and runs again from the stored values, while the values and
// texts of items that already exist are written at once through their models.
//
// A component on a page never shown has no items: they are built at the page's first show from
// the metrics and their stored values (DisplayStale marks them owed), as a page set's hundreds of
// item widgets would otherwise all be made at its open. Until then the steps only hand values over.
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentWidget.h"
#include "console/widgets/ItemHolders.h"
#include "console/widgets/WidgetProperties.h"

#include <atomic>
#include <functional>
#include <string>

namespace zt {

// What the binders need to know of each item kind.
struct TContainerKind {
    using THolder = TMonContainerHolder;
    using TItem = TMonContainer;
    using TRecord = TContainerProperties;
    static constexpr TComponentKind Kind = ckContainer;
    static constexpr bool Speeds = false, PosText = false;
    static TRecord& Record(const TComponentHolder& holder);
    static int32_t& Limit(TRecord& record) { return record.MaxContainers; }
};
struct TSpinnerKind {
    using THolder = TMonSpinnerHolder;
    using TItem = TMonSpinnerView;
    using TRecord = TSpinnerProperties;
    static constexpr TComponentKind Kind = ckSpinner;
    static constexpr bool Speeds = true, PosText = false;
    static TRecord& Record(const TComponentHolder& holder);
    static int32_t& Limit(TRecord& record) { return record.MaxSpinners; }
};
struct TBouncerKind {
    using THolder = TMonBouncerHolder;
    using TItem = TMonBouncerView;
    using TRecord = TBouncerProperties;
    static constexpr TComponentKind Kind = ckBouncer;
    static constexpr bool Speeds = true, PosText = true;
    static TRecord& Record(const TComponentHolder& holder);
    static int32_t& Limit(TRecord& record) { return record.MaxBouncers; }
};
struct TGaugeKind {
    using THolder = TMonGaugeHolder;
    using TItem = TMonGauge;
    using TRecord = TGaugeProperties;
    static constexpr TComponentKind Kind = ckGauge;
    static constexpr bool Speeds = false, PosText = true;
    static TRecord& Record(const TComponentHolder& holder);
    static int32_t& Limit(TRecord& record) { return record.MaxGauges; }
};
struct TSpeedometerKind {
    using THolder = TMonGauge2Holder;
    using TItem = TMonGauge2;
    using TRecord = TSpeedometerProperties;
    static constexpr TComponentKind Kind = ckSpeedometer;
    static constexpr bool Speeds = false, PosText = true;
    static TRecord& Record(const TComponentHolder& holder);
    static int32_t& Limit(TRecord& record) { return record.MaxGauges; }
};

// Runs job with the holder's lock in the GUI thread: at once when called there, else queued
// through the GUI bridge; a job whose holder (or its widget) went meanwhile is dropped.
void RunOnHolderGuiThread(TComponentHolder& holder, std::function<void(TComponentHolder&)> job);
bool OnHolderGuiThread(const TComponentHolder& holder);

template <typename TKind>
class TItemFuncts : public TComponentBinder {
public:
    using THolder = typename TKind::THolder;
    using TItem = typename TKind::TItem;

    void InitComponent(TComponentHolder& holder) override;
    void BindMetrics(TComponentHolder& holder) override;
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override;
    void ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                   const std::vector<std::string>& instances, bool fresh, bool initializing) override;
    void ShowNoData(TComponentHolder& holder, int index, bool all) override;
    // GUI thread: the owed items built for the page's first show.
    void ShowDeferred(TComponentHolder& holder) override { BuildOwedItems(holder); }

    // The item holder of a holder of the kind; std::logic_error for any other widget. In the
    // GUI thread the items a page never shown still owes are built first.
    static THolder& ItemsOf(const TComponentHolder& holder);
    // Title: custom text or the metric's display name, then the instance line.
    static std::string ItemTitle(const TComponentHolder& holder, const TMetric& bound,
                                 const std::string& instance);
    // Container and spinner: the title, then the value (with its maximum).
    static std::string ItemCaption(const TComponentHolder& holder, const TMetric& bound,
                                   const std::string& instance, const QVariant& value, double max);
    // Bouncer, gauge, needle gauge: the value text in the bar.
    static std::string ItemValueText(const TComponentHolder& holder, const TMetric& bound,
                                     const QVariant& value);

protected:
    // The item holder as it is (any thread).
    static THolder& HeldItems(const TComponentHolder& holder);

private:
    // The items are still to be built for a page never shown.
    static bool OwesItems(const TComponentHolder& holder);
    // GUI thread: one item per metric (one disabled item without metrics), bounds set.
    static void BuildItems(TComponentHolder& holder);
    // GUI thread: the record's settings handed to the item holder.
    static void ApplyItemSettings(TComponentHolder& holder);
    // GUI thread: the items owed by a page never shown, with the stored values.
    static void BuildOwedItems(TComponentHolder& holder);
    void ShowSingle(TComponentHolder& holder, int metricIndex, const QVariant& value, bool fresh,
                    bool initializing);
    void ShowInstances(TComponentHolder& holder, int metricIndex, const QVariant& value,
                       const std::vector<std::string>& instances, bool fresh, bool initializing);
    // GUI thread, on freshly built items: each metric's stored value, "Initializing..." for one
    // still in its first readings; a metric never read stays as built.
    static void ShowStoredValues(TComponentHolder& holder);
    // GUI thread: items for the instance keys, old unmatched ones removed; MatchedItems filled.
    static void MatchItems(TComponentHolder& holder, const std::vector<std::string>& keys);
    static void WriteTexts(TComponentHolder& holder, TItem& item, const TMetric& bound,
                    const std::string& instance, const QVariant& value, double max);
    static void WriteNoData(TComponentHolder& holder, TItem& item);
};

class TContainerFuncts final : public TItemFuncts<TContainerKind> {};
class TSpinnerFuncts final : public TItemFuncts<TSpinnerKind> {};
class TBouncerFuncts final : public TItemFuncts<TBouncerKind> {};
class TSpeedometerFuncts final : public TItemFuncts<TSpeedometerKind> {};
class TGaugeFuncts final : public TItemFuncts<TGaugeKind> {
public:
    // Item i takes the bounds of metric i.
    void ApplyBounds(TComponentHolder& holder) override;
};

extern template class TItemFuncts<TContainerKind>;
extern template class TItemFuncts<TSpinnerKind>;
extern template class TItemFuncts<TBouncerKind>;
extern template class TItemFuncts<TGaugeKind>;
extern template class TItemFuncts<TSpeedometerKind>;

// The item widgets as their holders drive them.
// Their holders start empty: the binder builds the items. A holder is made in the GUI thread at
// its first use, normally when its component first goes into a frame: a component read onto a
// page never shown has no items, so it needs no holder either.
template <typename THolder>
class TItemComponentWidget final : public TComponentWidget {
public:
    explicit TItemComponentWidget(TComponentKind kind);
    ~TItemComponentWidget() override;
    // GUI thread: the item holder, made at the first call.
    THolder& Items() const { return *static_cast<THolder*>(View()); }
    // Any thread: the item holder if it was made and is still there, else null.
    THolder* MadeItems() const { return made_.load(std::memory_order_acquire); }
    // Any thread: the items' own painting (the holder's switch is the GUI thread's).
    void SetNoPaint(bool noPaint) override;
    void Repaint() override;
    void RepaintChanged() override;
    void UpdateLayout() override;
    void SuspendItemAnimation() override;
    void ResumeItemAnimation() override;
    void StopTimerThreads() override;
    void ReflowItems() override;
    void SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) override;

protected:
    QWidget* MakeView() override;

private:
    void AttachFrame(THolder& items);
    void PaintItems(bool changedOnly);

    std::atomic<THolder*> made_{nullptr};
    QMetaObject::Connection viewGone_; // forgets the holder a page that went first took with it
};

std::unique_ptr<TComponentWidget> MakeItemComponentWidget(TComponentKind kind);

} // namespace zt

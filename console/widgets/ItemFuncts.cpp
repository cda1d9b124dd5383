/*
 * Binds metric values to the five item kinds (container, spinner, bouncer, gauge, speedometer) and
 * wraps their item holder in a component widget. Every binder step first checks DisplayStale:
 * while it is set, values are only handed over to the metrics, and BuildOwedItems later builds the
 * items, applies the kind's settings and replays the stored values. Work that adds or removes
 * items runs through RunOnHolderGuiThread, either at once under the holder's lock or queued to the
 * GUI thread and skipped if the widget has died by then. ShowValue sends single values to
 * ShowSingle and per-instance lists to ShowInstances, which keys items as "metric;instance". The
 * widget makes its holder lazily in MakeView and publishes it through an atomic pointer that Qt's
 * destroyed signal clears.
 */
#include "console/widgets/ItemFuncts.h"

#include "console/core/CaughtErrors.h"
#include "console/core/Misc.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/widgets/BinderRules.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/FormatFloat.h"
#include "console/widgets/ItemAccess.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QThread>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace zt {

// ---- The kinds --------------------------------------------------------------------------------

// The holder's records are its own: a binder step reads them with the holder's lock held.
TContainerProperties& TContainerKind::Record(const TComponentHolder& h) {
    // The const_cast lets const callers such as ItemTitle and ShowsMax share the same accessor
    // that InitComponent writes through; every kind returns its own record inside the holder's
    // Properties.
    return const_cast<TComponentHolder&>(h).Properties.ContainerProperties;
}
TSpinnerProperties& TSpinnerKind::Record(const TComponentHolder& h) {
    return const_cast<TComponentHolder&>(h).Properties.SpinnerProperties;
}
TBouncerProperties& TBouncerKind::Record(const TComponentHolder& h) {
    return const_cast<TComponentHolder&>(h).Properties.BouncerProperties;
}
TGaugeProperties& TGaugeKind::Record(const TComponentHolder& h) {
    return const_cast<TComponentHolder&>(h).Properties.GaugeProperties;
}
TSpeedometerProperties& TSpeedometerKind::Record(const TComponentHolder& h) {
    return const_cast<TComponentHolder&>(h).Properties.SpeedometerProperties;
}

namespace {

// One separator serves both ways: titles, instance names and values are joined with it, and
// SplitLines cuts at it, so each joined part becomes one line of the item's text.
const char kCrLf[] = "\r\n";

// ---- What differs between the item types ------------------------------------------------------

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    // An empty text gives no lines at all rather than one empty line.
    if (text.empty())
        return lines;
    size_t from = 0;
    // Each match ends a line and the search resumes two bytes later; for "A\r\nB" the loop pushes
    // "A", sets from to 3, finds nothing more, and the tail "B" is pushed after the loop. A
    // trailing "\r\n" leaves one empty last line, and a lone "\n" stays inside its line.
    for (size_t at = text.find(kCrLf); at != std::string::npos; at = text.find(kCrLf, from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    lines.push_back(text.substr(from));
    return lines;
}

template <typename T>
void SetItemText(T& item, const std::string& text) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetText(SplitLines(text));
    else
        item.Model().SetText(SplitLines(text));
}
template <typename T>
void SetItemPosText(T& item, const std::string& text) {
    // Chosen at compile time: bouncers write the position text on their bouncer, model-backed
    // views on their model, and spinners take no position text, so the call does nothing for them.
    if constexpr (std::is_same_v<T, TMonBouncerView>)
        item.Bouncer().SetPosText(text);
    else if constexpr (!IsAnimatedItem<T>)
        item.Model().SetPosText(text);
}

// Painted items render at once in the GUI thread, else their model queues one render (a
// painting write of the same value asks for it). Spinners and bouncers apply what was flagged
// on them in the GUI thread's repaint path.
template <typename T>
void PaintItem(T& item) {
    if constexpr (!IsAnimatedItem<T>) {
        try {
            // The thread test compares with the item's own QObject thread. Any exception from
            // painting is logged and swallowed, so one failing item does not stop the loops in
            // ShowSingle and ShowInstances.
            if (QThread::currentThread() == item.thread())
                item.Paint();
            else
                item.Model().SetEnabled(item.Model().Props().Enabled);
        } catch (...) {
            LogCaughtError("PaintItem");
        }
    }
}

// number is meaningful only when this returns true.
bool ValueNumber(const QVariant& value, double& number) { return TBinderRules::AsNumber(value, number); }

// The value formatted with the metric's format (texts as they are).
std::string Formatted(const TComponentHolder& holder, const TMetric& metric, const QVariant& value) {
    double number = 0;
    // Text metrics and values that do not convert to a number are shown through QVariant::toString
    // unformatted, so a text value appears as it came.
    if (TBinderRules::ShowsText(holder, metric) || !ValueNumber(value, number))
        return value.toString().toStdString();
    return FormatFloat(metric.Format, number);
}

template <typename TRecord>
bool ShowsMax(const TRecord& record) {
    if constexpr (requires { record.ShowMaxValue; })
        return record.ShowMaxValue;
    else
        return false;
}

} // namespace

// ---- GUI thread -------------------------------------------------------------------------------

// The views are made in the application's thread; asked from another thread, a view that may
// not be made yet is not touched.
bool OnHolderGuiThread(const TComponentHolder& holder) {
    // A holder without a widget has no view to protect, so it counts as being on the GUI thread
    // and jobs for it run at once. Otherwise the current thread is compared with the application's
    // thread, which needs a QCoreApplication instance.
    return !holder.Control || QThread::currentThread() == QCoreApplication::instance()->thread();
}

void RunOnHolderGuiThread(TComponentHolder& holder, std::function<void(TComponentHolder&)> job) {
    if (OnHolderGuiThread(holder)) {
        // On the GUI thread the job runs inline while this call holds the holder's lock for its
        // whole length.
        TLockGuard hold(holder.Lock);
        job(holder);
        return;
    }
    TComponentHolder* target = &holder;
    // The widget goes with the holder (or with its kind), so a live widget vouches for the holder.
    GuiBridge().Queue([alive = holder.Control->Liveness(), target, job = std::move(job)] {
        // The queued job runs later, so it is dropped if the widget has died or its view was
        // destroyed in between; the lock is taken only after both checks pass.
        if (alive.expired() || target->Control->ViewGone())
            return;
        TLockGuard hold(target->Lock);
        job(*target);
    });
}

// ---- Binder -----------------------------------------------------------------------------------

template <typename TKind>
typename TItemFuncts<TKind>::THolder& TItemFuncts<TKind>::HeldItems(const TComponentHolder& holder) {
    // A control of another kind, or none, throws std::logic_error instead of handing back a holder
    // of the wrong type.
    auto* widget = dynamic_cast<TItemComponentWidget<THolder>*>(holder.Control.get());
    if (!widget)
        throw std::logic_error("Item binder: the component has no widget of its kind");
    // A holder already made is returned from any thread. Making one creates a QWidget, so a caller
    // off the GUI thread gets std::logic_error instead.
    if (THolder* items = widget->MadeItems())
        return *items;
    if (!OnHolderGuiThread(holder))
        throw std::logic_error("Item binder: the item holder is made in the GUI thread only");
    return widget->Items();
}

template <typename TKind>
typename TItemFuncts<TKind>::THolder& TItemFuncts<TKind>::ItemsOf(const TComponentHolder& holder) {
    // On the GUI thread, owed items are built (with settings and stored values) before they are
    // handed out; from other threads the items are returned as they stand, which throws if they
    // were never made.
    if (OwesItems(holder) && OnHolderGuiThread(holder)) {
        auto& owner = const_cast<TComponentHolder&>(holder); // the items are the holder's own
        TLockGuard hold(owner.Lock);
        BuildOwedItems(owner);
    }
    return HeldItems(holder);
}

// A widget put in its place since (of another kind) owes no items.
template <typename TKind>
bool TItemFuncts<TKind>::OwesItems(const TComponentHolder& holder) {
    // Items are owed only while the display is stale and the control is still this kind's widget.
    return holder.DisplayStale && dynamic_cast<TItemComponentWidget<THolder>*>(holder.Control.get());
}

template <typename TKind>
void TItemFuncts<TKind>::InitComponent(TComponentHolder& holder) {
    auto& record = TKind::Record(holder);
    // Defaults for a new component: at most 3 instance items (Limit), text height 12, and for
    // gauges a min/max label height of 10.
    TKind::Limit(record) = 3;
    record.TextHeight = 12;
    if constexpr (TKind::Kind == ckGauge)
        record.MinMaxTextHeight = 10;
    // A deferred holder stays stale and touches no items now: BuildOwedItems makes them on the
    // page's first show.
    holder.DisplayStale = holder.DisplayDeferred();
    if (holder.DisplayStale)
        return; // a new item holder is as the settings below make it
    THolder& items = HeldItems(holder);
    items.SetVertical(false);
    if constexpr (TKind::Speeds)
        items.HideItems();
    // A first item is added only when the holder has none; the container's is added disabled.
    if (items.ItemCount() == 0) {
        if constexpr (TKind::Kind == ckContainer)
            items.AddItem(false);
        else
            items.AddItem();
    }
}

template <typename TKind>
void TItemFuncts<TKind>::BuildItems(TComponentHolder& h) {
    THolder& items = HeldItems(h);
    // The matched list holds pointers into the items removed below, so it is emptied before any
    // removal.
    items.MatchedItems().clear();
    // Removing from the last index down keeps the indices not yet visited valid.
    for (int i = items.ItemCount() - 1; i >= 0; --i)
        items.RemoveItem(i);
    // A new item paints as the component does: one built while its frame comes on show is
    // painted once, laid out, by the page's repaint rather than at every setting below.
    auto add = [&items, &h](bool enabled) {
        int index;
        if constexpr (TKind::Kind == ckContainer)
            index = items.AddItem(enabled);
        else
            index = items.AddItem();
        SetItemNoPaint(items.Item(index), h.NoPaint());
        return index;
    };
    // One item per metric, in metric order, so item i shows metric i; ShowSingle and ApplyBounds
    // rely on this pairing.
    for (int m = 0; m < h.Metrics->Count(); ++m) {
        const TMetric& metric = *h.Metrics->Get(m);
        TItem& item = items.Item(add(true));
        SetLowerBound(item, metric.Min);
        SetUpperBound(item, metric.Max);
        if constexpr (TKind::Kind == ckGauge || TKind::Kind == ckSpeedometer)
            SetItemEnabled(item, true);
    }
    // A holder with no metrics keeps one disabled item, so the component never shows an empty
    // holder.
    if (h.Metrics->Count() == 0)
        add(false);
}

template <typename TKind>
void TItemFuncts<TKind>::ApplyItemSettings(TComponentHolder& h) {
    THolder& items = HeldItems(h);
    auto& record = TKind::Record(h);
    items.SetVertical(record.Vertical);
    items.SetTextHeight(record.TextHeight);
    if constexpr (TKind::Kind == ckGauge)
        items.SetMinMaxTextHeight(record.MinMaxTextHeight);
}

template <typename TKind>
void TItemFuncts<TKind>::BuildOwedItems(TComponentHolder& holder) {
    // owed must be read before DisplayStale is cleared, because OwesItems tests that flag.
    // Clearing it before ShowStoredValues makes the replayed values reach the new items instead of
    // only being handed over again; building, then settings, then values is the order that fills
    // them.
    const bool owed = OwesItems(holder);
    holder.DisplayStale = false;
    if (!owed)
        return;
    BuildItems(holder);
    ApplyItemSettings(holder);
    ShowStoredValues(holder);
}

template <typename TKind>
void TItemFuncts<TKind>::BindMetrics(TComponentHolder& holder) {
    if (holder.DisplayStale)
        return; // built with the page's first show
    // Queued from a refresh thread (a bound just fetched), the rebuild runs after that thread
    // has shown the cycle's values on the old items: the new ones take them from the metrics.
    const bool deferred = !OnHolderGuiThread(holder);
    RunOnHolderGuiThread(holder, [deferred](TComponentHolder& h) {
        // Tested again because a queued job runs later than the test above.
        if (h.DisplayStale)
            return;
        BuildItems(h);
        if (deferred)
            ShowStoredValues(h);
        h.RepaintWhole();
    });
}

template <typename TKind>
void TItemFuncts<TKind>::ShowStoredValues(TComponentHolder& holder) {
    for (int m = 0; m < holder.Metrics->Count(); ++m) {
        const TMetric& metric = *holder.Metrics->Get(m);
        // Only metrics that hold a value or have been refreshed at least once are replayed; one
        // refreshed without a value is replayed as initializing, since the third argument is
        // !HasValue.
        if (metric.HasValue || metric.RefreshCount > 0)
            holder.RefreshValues(m, true, !metric.HasValue, true);
    }
}

template <typename TKind>
void TItemFuncts<TKind>::ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) {
    // With no items yet, the settings have nothing to go to; a refresh still hands values over to
    // the metrics.
    if (holder.DisplayStale) {
        if (!skipRefresh)
            holder.RefreshValues(-1, true, initializing, true);
        return;
    }
    RunOnHolderGuiThread(holder, [skipRefresh, initializing](TComponentHolder& h) {
        if (h.DisplayStale) {
            if (!skipRefresh)
                h.RefreshValues(-1, true, initializing, true);
            return;
        }
        ApplyItemSettings(h);
        if (!skipRefresh)
            h.RefreshValues(-1, true, initializing, true);
        h.RepaintWhole();
    });
}

template <typename TKind>
std::string TItemFuncts<TKind>::ItemTitle(const TComponentHolder& holder, const TMetric& bound,
                                          const std::string& instance) {
    const auto& record = TKind::Record(holder);
    // For example, with ShowCustomText, CustomText "CPU", ShowInstanceText, a metric bound to an
    // instance, InstancePrefix "(" and InstanceSuffix ")", instance "db1" gives "CPU\r\n(db1)". A
    // total instance shows InstanceTotalText instead of the prefixed name.
    std::string title = record.ShowCustomText ? record.CustomText : TBinderRules::StripParenthesis(bound.DisplayName);
    if (record.ShowInstanceText && !bound.Instance.empty()) {
        // The separator goes in only after a non-empty title, so the instance line never starts
        // with a blank line.
        if (!title.empty())
            title += kCrLf;
        title += IsTotalInstance(instance) ? holder.InstanceTotalText
                                           : holder.InstancePrefix + instance + holder.InstanceSuffix;
    }
    return title;
}

template <typename TKind>
std::string TItemFuncts<TKind>::ItemCaption(const TComponentHolder& holder, const TMetric& bound,
                                            const std::string& instance, const QVariant& value, double max) {
    std::string caption = ItemTitle(holder, bound, instance);
    if (!caption.empty())
        caption += kCrLf;
    caption += Formatted(holder, bound, value);
    // ShowsMax is false at compile time for records without ShowMaxValue. If Formatted gives "42",
    // FormatFloat gives "100" for max, and Suffix is " %", the caption's last line is "42 of 100
    // %".
    if (ShowsMax(TKind::Record(holder)))
        caption += " of " + FormatFloat(bound.Format, max);
    return caption + bound.Suffix;
}

template <typename TKind>
std::string TItemFuncts<TKind>::ItemValueText(const TComponentHolder& holder, const TMetric& bound,
                                              const QVariant& value) {
    // The position text carries the value with an optional " of " and the metric's own Max, then
    // the suffix; the title goes to the item text.
    std::string text = Formatted(holder, bound, value);
    if (ShowsMax(TKind::Record(holder)))
        text += " of " + FormatFloat(bound.Format, bound.Max);
    return text + bound.Suffix;
}

template <typename TKind>
void TItemFuncts<TKind>::WriteTexts(TComponentHolder& holder, TItem& item, const TMetric& bound,
                                    const std::string& instance, const QVariant& value, double max) {
    // Position-text kinds split the title and the value into two texts; the other kinds take one
    // caption, split into lines at each separator.
    if constexpr (TKind::PosText) {
        SetItemText(item, ItemTitle(holder, bound, instance));
        SetItemPosText(item, ItemValueText(holder, bound, value));
    } else {
        SetItemText(item, ItemCaption(holder, bound, instance, value, max));
    }
}

template <typename TKind>
void TItemFuncts<TKind>::ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                                   const std::vector<std::string>& instances, bool fresh, bool initializing) {
    // An index outside the metric list is ignored.
    if (metricIndex < 0 || metricIndex >= holder.Metrics->Count())
        return;
    // AllInstances metrics deliver a list of values, one per instance, and are shown on several
    // items.
    if (holder.Metrics->Get(metricIndex)->AllInstances)
        ShowInstances(holder, metricIndex, value, instances, fresh, initializing);
    else
        ShowSingle(holder, metricIndex, value, fresh, initializing);
}

template <typename TKind>
void TItemFuncts<TKind>::ShowSingle(TComponentHolder& holder, int metricIndex, const QVariant& value,
                                    bool fresh, bool initializing) {
    TMetric& metric = *holder.Metrics->Get(metricIndex);
    int band = -1;
    // No items exist yet, so only a fresh value is handed over; BuildOwedItems shows the stored
    // values later.
    if (holder.DisplayStale) {
        // The page was never shown: its items are built with the stored values when it is.
        if (fresh)
            TBinderRules::HandOver(holder, metric, !holder.IsInformationObject, value, band);
        return;
    }
    THolder& items = HeldItems(holder);
    // Items are matched to metrics by index, so an item count short of the index means the rebuild
    // has not finished.
    if (metricIndex >= items.ItemCount()) {
        // The items are still being built in the GUI thread, which shows the stored values then.
        if (fresh)
            TBinderRules::HandOver(holder, metric, !holder.IsInformationObject, value, band);
        return;
    }
    TItem& item = items.Item(metricIndex);
    // No-paint is saved and forced on so the writes below do not paint one by one; at the end the
    // item paints once, and only if the switch was off on entry.
    const bool noPaint = ItemNoPaint(item);
    SetItemNoPaint(item, true);
    // An item enters or leaves the initializing state by its enabled flag; only a real change of
    // that flag marks the layout pending.
    const bool init = TBinderRules::IsInitializing(metric, initializing);
    if (init) {
        if constexpr (TKind::PosText)
            SetItemPosText(item, InitializingText);
        else
            SetItemText(item, InitializingText);
        if (ItemEnabled(item)) {
            SetItemEnabled(item, false);
            holder.SetLayoutPending(true);
        }
    } else {
        if (!ItemEnabled(item)) {
            SetItemEnabled(item, true);
            holder.SetLayoutPending(true);
        }
        SetItemColor(item, TBinderRules::ValueColor(holder, metric, value, band));
        WriteTexts(holder, item, metric, metric.Instance, value, metric.Max);
    }
    if (fresh)
        TBinderRules::HandOver(holder, metric, !holder.IsInformationObject, value, band);
    // A bound that follows the values: automatic, or from a datasource that has not answered.
    if (metric.MinAuto || metric.MinUnknown())
        SetLowerBound(item, metric.Min);
    if (metric.MaxAuto || metric.MaxUnknown())
        SetUpperBound(item, metric.Max);
    double number = 0;
    const bool isNumber = ValueNumber(value, number);
    // Speed kinds keep their last speed when the value is not a number; the other kinds fall back
    // to the lower bound, so a gauge with Min 0 shows 0 while initializing.
    if constexpr (TKind::Speeds) {
        if (isNumber)
            SetShownValue(item, number);
    } else {
        SetShownValue(item, init || !isNumber ? LowerBound(item) : number);
    }
    if constexpr (TKind::Kind == ckGauge)
        item.Model().SetMinMaxDecFormat(metric.Format);
    if (!noPaint) {
        SetItemNoPaint(item, false);
        PaintItem(item);
    }
}

template <typename TKind>
void TItemFuncts<TKind>::MatchItems(TComponentHolder& holder, const std::vector<std::string>& keys) {
    // Every key ends up with one item in key order; a missing key gets a new disabled item with
    // that key, and any item matching no key is removed afterwards. Duplicate keys map to the same
    // item.
    THolder& items = HeldItems(holder);
    std::vector<TItem*>& matched = items.MatchedItems();
    matched.clear();
    for (const std::string& key : keys) {
        TItem* found = nullptr;
        for (int i = 0; i < items.ItemCount() && !found; ++i)
            if (ItemKey(items.Item(i)) == key)
                found = &items.Item(i);
        if (!found) {
            if constexpr (TKind::Kind == ckContainer)
                found = &items.Item(items.AddItem(true));
            else
                found = &items.Item(items.AddItem());
            SetItemKey(*found, key);
            SetItemEnabled(*found, false);
            // A new gauge item takes the record's min/max label height, which BuildItems' items
            // get from the holder's settings instead.
            if constexpr (TKind::Kind == ckGauge)
                found->Model().SetMinMaxTextHeight(TKind::Record(holder).MinMaxTextHeight);
        }
        matched.push_back(found);
    }
    for (int i = items.ItemCount() - 1; i >= 0; --i)
        if (std::find(matched.begin(), matched.end(), &items.Item(i)) == matched.end()) {
            items.RemoveItem(i);
            holder.SetLayoutPending(true);
        }
}

template <typename TKind>
void TItemFuncts<TKind>::ShowInstances(TComponentHolder& holder, int metricIndex, const QVariant& value,
                                       const std::vector<std::string>& instances, bool fresh,
                                       bool initializing) {
    TMetric& metric = *holder.Metrics->Get(metricIndex);
    const QVariantList values = value.toList();
    // A negative limit counts as 0. With 5 values, 5 instances and a Limit of 3, count is 3 and
    // the keys are "name;inst0" to "name;inst2".
    const int limit = std::max(0, int(TKind::Limit(TKind::Record(holder))));
    const int count = std::min({int(values.size()), int(instances.size()), limit});
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(metric.Name + ";" + instances[size_t(i)]);

    // Bands are graded for every value, beyond the items' limit too; a value without a matching
    // sub-metric or not a number keeps band -1.
    std::vector<int> bands(values.size(), -1);
    // Colours grade every value, so the hand-over carries every band.
    for (int i = 0; i < int(values.size()); ++i) {
        const TMetric* sub = metric.Instances && i < int(instances.size())
                                 ? metric.Instances->Find(metric.Name, instances[size_t(i)]) : nullptr;
        double number = 0;
        if (sub && ValueNumber(values[i], number))
            ThresholdColor(metric.Thresholds, bands[size_t(i)], number, sub->Max, sub->Min);
    }
    if (fresh)
        TBinderRules::HandOver(holder, metric, !holder.IsInformationObject,
                               std::vector<QVariant>(values.begin(), values.end()), instances, bands);
    // Handing over happens before this test, so a stale page still stores the whole cycle.
    if (holder.DisplayStale)
        return;

    THolder& items = HeldItems(holder);
    std::vector<std::string> current;
    for (int i = 0; i < items.ItemCount(); ++i)
        current.push_back(ItemKey(items.Item(i)));
    // Comparing sorted copies means the same keys in another order reuse the items without adding
    // or removing any.
    std::vector<std::string> sortedKeys = keys, sortedCurrent = current;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    std::sort(sortedCurrent.begin(), sortedCurrent.end());
    if (sortedKeys != sortedCurrent) {
        // Off the GUI thread the change is queued as a refresh of this metric, which comes back
        // through ShowValue on the GUI thread and matches there; nothing is shown in this call.
        if (!OnHolderGuiThread(holder)) {
            // Items come and go in the GUI thread, which then shows the stored values.
            RunOnHolderGuiThread(holder, [metricIndex](TComponentHolder& h) {
                h.RefreshValues(metricIndex, true, false, true);
            });
            return;
        }
        MatchItems(holder, keys);
    } else {
        // The list is rebuilt in key order, so matched[s] pairs with values[s] and instances[s].
        std::vector<TItem*>& matched = items.MatchedItems();
        matched.clear();
        for (const std::string& key : keys)
            for (int i = 0; i < items.ItemCount(); ++i)
                if (ItemKey(items.Item(i)) == key) {
                    matched.push_back(&items.Item(i));
                    break;
                }
    }
    // A copy, so the loop below works on a list that nothing it calls can change.
    const std::vector<TItem*> matched = items.MatchedItems();

    const bool hasSubs = metric.Instances && metric.Instances->Count() > 0;
    for (int s = 0; s < int(matched.size()); ++s) {
        TItem& item = *matched[size_t(s)];
        // s stays below count, which is no more than the number of instances, so the index is
        // valid; an item whose sub-metric is missing is left as it was.
        const TMetric* sub = metric.Instances ? metric.Instances->Find(metric.Name, instances[size_t(s)]) : nullptr;
        if (!sub)
            continue;
        const QVariant& shown = values[s];
        int band = -1;
        double number = 0;
        const bool isNumber = ValueNumber(shown, number);
        if (isNumber)
            SetItemColor(item, ThresholdColor(metric.Thresholds, band, number, sub->Max, sub->Min));
        const bool noPaint = ItemNoPaint(item);
        SetItemNoPaint(item, true);
        SetLowerBound(item, sub->Min);
        SetUpperBound(item, sub->Max);
        // An item is initializing while its sub-metric has fewer refreshes than InitialRefreshes;
        // with InitialRefreshes 2 and RefreshCount 1 it still shows InitializingText.
        const bool init = initializing || sub->RefreshCount < sub->InitialRefreshes;
        SetShownValue(item, init || !isNumber ? LowerBound(item) : number);
        if constexpr (TKind::Kind == ckGauge)
            item.Model().SetMinMaxDecFormat(sub->Format);
        if (init) {
            if constexpr (TKind::PosText)
                SetItemPosText(item, InitializingText);
            else
                SetItemText(item, InitializingText);
            SetItemEnabled(item, false);
            holder.SetLayoutPending(true);
        } else {
            if (!ItemEnabled(item)) {
                SetItemEnabled(item, true);
                holder.SetLayoutPending(true);
            }
            WriteTexts(holder, item, metric, sub->Instance, shown, sub->Max);
        }
        if (!noPaint) {
            SetItemNoPaint(item, false);
            PaintItem(item);
        }
    }
    // Without any instance sub-metrics, the last matched item is disabled and shows
    // InitializingText.
    if (!hasSubs && !matched.empty()) {
        TItem& last = *matched.back();
        SetItemEnabled(last, false);
        if constexpr (TKind::PosText)
            SetItemPosText(last, InitializingText);
        else
            SetItemText(last, InitializingText);
        holder.SetLayoutPending(true);
    }
}

template <typename TKind>
void TItemFuncts<TKind>::WriteNoData(TComponentHolder& holder, TItem& item) {
    // Speed kinds are only disabled with the caption. The others get bounds 0 to 100 and the value
    // 50 before being disabled; position-text kinds clear the title so only the caption shows.
    if constexpr (TKind::Speeds) {
        SetItemEnabled(item, false);
        if constexpr (TKind::PosText)
            SetItemPosText(item, NoDataCaption);
        else
            SetItemText(item, NoDataCaption);
        holder.SetLayoutPending(true);
    } else {
        SetLowerBound(item, 0);
        SetUpperBound(item, 100);
        SetShownValue(item, 50);
        if constexpr (TKind::PosText) {
            SetItemText(item, "");
            SetItemPosText(item, NoDataCaption);
        } else {
            SetItemText(item, NoDataCaption);
        }
        SetItemEnabled(item, false);
    }
}

template <typename TKind>
void TItemFuncts<TKind>::ShowNoData(TComponentHolder& holder, int index, bool all) {
    // The stored values cannot tell "No data": owed items are built for it.
    if (holder.DisplayStale) {
        RunOnHolderGuiThread(holder, [index, all](TComponentHolder& h) {
            BuildOwedItems(h);
            h.Binder().ShowNoData(h, index, all);
        });
        return;
    }
    THolder& items = HeldItems(holder);
    if (all) {
        // Showing no data for all metrics keeps one item, the first, and writes the caption there.
        index = 0;
        if (items.ItemCount() != 1) {
            // Removing (or adding the one) item is the GUI thread's work.
            auto job = [](TComponentHolder& h) {
                THolder& own = HeldItems(h);
                // Layout is marked pending only when items are actually removed.
                if (own.ItemCount() > 1)
                    h.SetLayoutPending(true);
                for (int i = own.ItemCount() - 1; i >= 1; --i)
                    own.RemoveItem(i);
                if (own.ItemCount() == 0) {
                    if constexpr (TKind::Kind == ckContainer)
                        own.AddItem(false);
                    else
                        own.AddItem();
                }
            };
            // Off the GUI thread the caption is written by the queued job as well, since the item
            // count may still be wrong until it runs.
            if (!OnHolderGuiThread(holder)) {
                RunOnHolderGuiThread(holder, [job](TComponentHolder& h) {
                    job(h);
                    WriteNoData(h, HeldItems(h).Item(0));
                });
                return;
            }
            job(holder);
        }
    }
    // An index outside the items is ignored.
    if (index >= 0 && index < items.ItemCount())
        WriteNoData(holder, items.Item(index));
}

void TGaugeFuncts::ApplyBounds(TComponentHolder& holder) {
    if (holder.DisplayStale)
        return; // owed items take the bounds when built
    TMonGaugeHolder& items = HeldItems(holder);
    // Bounds are copied pairwise up to the shorter of the metric and item counts.
    for (int i = 0; i < holder.Metrics->Count() && i < items.ItemCount(); ++i) {
        const TMetric& metric = *holder.Metrics->Get(i);
        items.Item(i).Model().SetMin(metric.Min);
        items.Item(i).Model().SetMax(metric.Max);
    }
}

// The member templates are defined only in this file, so these five instantiations are the ones
// other files can link against.
template class TItemFuncts<TContainerKind>;
template class TItemFuncts<TSpinnerKind>;
template class TItemFuncts<TBouncerKind>;
template class TItemFuncts<TGaugeKind>;
template class TItemFuncts<TSpeedometerKind>;

// ---- Widget -----------------------------------------------------------------------------------

template <typename THolder>
THolder* NewEmptyHolder() {
    // Spinner and bouncer holders take one more leading argument, passed as null like the other
    // one.
    if constexpr (std::is_same_v<THolder, TMonSpinnerHolder> || std::is_same_v<THolder, TMonBouncerHolder>)
        return new THolder(nullptr, nullptr, TFirstItem::Leave);
    else
        return new THolder(nullptr, TFirstItem::Leave);
}

template <typename THolder>
TItemComponentWidget<THolder>::TItemComponentWidget(TComponentKind kind) : TComponentWidget(kind, nullptr) {}

template <typename THolder>
TItemComponentWidget<THolder>::~TItemComponentWidget() {
    // The destroyed connection captures this widget; cutting it first keeps the signal from
    // storing into made_ after this widget is gone.
    QObject::disconnect(viewGone_); // the base deletes the holder after this widget's members went
}

template <typename THolder>
QWidget* TItemComponentWidget<THolder>::MakeView() {
    THolder* items = NewEmptyHolder<THolder>();
    items->SetShownInFrameOnly();
    // The release store publishes the fully built holder to threads that load made_; the destroyed
    // handler resets it to null when Qt deletes the holder.
    made_.store(items, std::memory_order_release);
    viewGone_ = QObject::connect(items, &QObject::destroyed, [this] { made_.store(nullptr, std::memory_order_release); });
    return items;
}

// A holder not made yet has no items to pass the switch to; its items take it when built.
template <typename THolder>
void TItemComponentWidget<THolder>::SetNoPaint(bool noPaint) {
    // The base always takes the switch; the items take it only once the holder exists.
    TComponentWidget::SetNoPaint(noPaint);
    THolder* items = MadeItems();
    for (int i = 0; items && i < items->ItemCount(); ++i)
        SetItemNoPaint(items->Item(i), noPaint);
}

// Inside a component frame the items copy the page under them and scale with its canvas.
template <typename THolder>
void TItemComponentWidget<THolder>::AttachFrame(THolder& items) {
    TVisualComponent* frame = TVisualComponent::FrameOf(&items);
    if (!frame)
        return;
    // An empty frame background is passed as null, and the template height falls back to 1000
    // while the frame has no parent widget.
    items.SetPageBackground([frame] { return frame->Background().Empty() ? nullptr : &frame->Background(); });
    items.SetTemplateHeightSource([frame] { return frame->parentWidget() ? frame->parentWidget()->height() : 1000; });
}

template <typename THolder>
void TItemComponentWidget<THolder>::Repaint() { PaintItems(false); }

template <typename THolder>
void TItemComponentWidget<THolder>::RepaintChanged() { PaintItems(true); }

// Animated items render their own frames: they only take what was flagged on them.
template <typename THolder>
void TItemComponentWidget<THolder>::PaintItems(bool changedOnly) {
    THolder* made = MadeItems();
    if (!made)
        return;
    THolder& items = *made;
    // The frame is attached again at each repaint and layout, so the items read the frame they are
    // in at that moment.
    AttachFrame(items);
    if constexpr (std::is_same_v<THolder, TMonSpinnerHolder> || std::is_same_v<THolder, TMonBouncerHolder>)
        items.ApplyPendingChanges();
    else if (changedOnly)
        items.RepaintChangedItems();
    else
        items.RepaintItems();
}

template <typename THolder>
void TItemComponentWidget<THolder>::UpdateLayout() {
    THolder* made = MadeItems();
    if (!made)
        return;
    THolder& items = *made;
    AttachFrame(items);
    // A resize event with the same old and new size lays the items out again without changing the
    // holder's size.
    QResizeEvent event(items.size(), items.size());
    QCoreApplication::sendEvent(&items, &event); // lays the items out again
    Repaint();
}

template <typename THolder>
void TItemComponentWidget<THolder>::SuspendItemAnimation() {
    // Suspending, resuming and stopping timers apply only to spinners and bouncers whose holder
    // has been made; for the other kinds these calls do nothing.
    if constexpr (std::is_same_v<THolder, TMonSpinnerHolder> || std::is_same_v<THolder, TMonBouncerHolder>)
        if (THolder* items = MadeItems())
            items->HideItems();
}

template <typename THolder>
void TItemComponentWidget<THolder>::ResumeItemAnimation() {
    if constexpr (std::is_same_v<THolder, TMonSpinnerHolder> || std::is_same_v<THolder, TMonBouncerHolder>)
        if (THolder* items = MadeItems())
            items->ShowItems();
}

template <typename THolder>
void TItemComponentWidget<THolder>::StopTimerThreads() {
    if constexpr (std::is_same_v<THolder, TMonSpinnerHolder> || std::is_same_v<THolder, TMonBouncerHolder>)
        if (THolder* items = MadeItems())
            items->StopTimerThreads();
}

// A press on an item ends at the item: the items are routed as the holder is.
template <typename THolder>
void TItemComponentWidget<THolder>::SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) {
    TComponentWidget::SetMouseHandlers(std::move(down), std::move(up), std::move(move));
    // The base stores the handlers first, so RouteChildMouse routes the items to the handlers just
    // set.
    RouteChildMouse();
}

template <typename THolder>
void TItemComponentWidget<THolder>::ReflowItems() {
    // Spinner and bouncer items are resized first, then the pending changes are applied, so those
    // changes are applied at the new size.
    if constexpr (std::is_same_v<THolder, TMonSpinnerHolder> || std::is_same_v<THolder, TMonBouncerHolder>) {
        if (THolder* items = MadeItems()) {
            items->ResizeItems();
            items->ApplyPendingChanges();
        }
    }
}

template class TItemComponentWidget<TMonContainerHolder>;
template class TItemComponentWidget<TMonSpinnerHolder>;
template class TItemComponentWidget<TMonBouncerHolder>;
template class TItemComponentWidget<TMonGaugeHolder>;
template class TItemComponentWidget<TMonGauge2Holder>;

// Only the five item kinds get a widget; the speedometer uses the TMonGauge2Holder. Any other kind
// returns nullptr, which callers must check.
std::unique_ptr<TComponentWidget> MakeItemComponentWidget(TComponentKind kind) {
    switch (kind) {
    case ckContainer: return std::make_unique<TItemComponentWidget<TMonContainerHolder>>(kind);
    case ckSpinner: return std::make_unique<TItemComponentWidget<TMonSpinnerHolder>>(kind);
    case ckBouncer: return std::make_unique<TItemComponentWidget<TMonBouncerHolder>>(kind);
    case ckGauge: return std::make_unique<TItemComponentWidget<TMonGaugeHolder>>(kind);
    case ckSpeedometer: return std::make_unique<TItemComponentWidget<TMonGauge2Holder>>(kind);
    default: return nullptr;
    }
}

} // namespace zt

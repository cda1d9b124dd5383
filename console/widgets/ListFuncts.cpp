/*
 * Binds the list kind: ShowValue turns a metric's value, either one value or one per instance,
 * into coloured lines of the list model. Lines can be sorted by value, instances still
 * initializing are pushed behind the ready ones, and at most RowCount lines are shown. SortByValue
 * and MoveToEnd permute values and names together, so they stay in step. When fresh, the shown
 * order and the threshold bands are passed to TBinderRules::HandOver.
 */
#include "console/widgets/ListFuncts.h"

#include "console/widgets/BinderRules.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/FormatFloat.h"
#include "console/widgets/MonList.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace zt {

namespace {
const char kUndefinedText[] = "[Undefined]";

// A value that is not a number gets the key 0.
float SingleValue(const QVariant& value) {
    double number = 0;
    return TBinderRules::AsNumber(value, number) ? float(number) : 0.0f;
}
} // namespace

TMonListModel& TListFuncts::ListOf(const TComponentHolder& holder) {
    auto* widget = dynamic_cast<TListComponentWidget*>(holder.Control.get());
    if (!widget)
        throw std::logic_error("TListFuncts: the component has no list widget");
    return widget->Model();
}

void TListFuncts::InitComponent(TComponentHolder& holder) {
    TMonListModel& list = ListOf(holder);
    // One white placeholder line is painted at once, before the record gets text height 12 and
    // five rows.
    list.AddLine(kUndefinedText, "", 0xFFFFFF);
    list.PaintNow();
    holder.Properties.ListProperties.TextHeight = 12;
    holder.Properties.ListProperties.RowCount = 5;
}

void TListFuncts::ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) {
    ListOf(holder).SetTextHeight(holder.Properties.ListProperties.TextHeight);
    if (!skipRefresh)
        holder.RefreshValues(-1, true, initializing, true);
}

// A stable sort on each value's key, read once: the order the lists always had (equal values
// keep theirs), in n log n for a list of a computer's processes. A key that is not a number
// orders against nothing, which no sort but the old exchange keeps as it did: such a list is
// sorted by exchanges.
void TListFuncts::SortByValue(std::vector<QVariant>& values, std::vector<std::string>& names, bool descending) {
    std::vector<float> keys;
    keys.reserve(values.size());
    for (const QVariant& value : values)
        keys.push_back(SingleValue(value));
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto before = [&](size_t a, size_t b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; };
    // NaN compares false both ways, which breaks the strict weak ordering that std::stable_sort
    // needs, so such keys take the exchange loop. With keys {2, NaN, 1} ascending, no pair
    // compares as before, so the order stays 0, 1, 2.
    if (std::none_of(keys.begin(), keys.end(), [](float key) { return std::isnan(key); })) {
        std::stable_sort(order.begin(), order.end(), before);
    } else {
        for (size_t end = order.size(); end > 1; --end) {
            bool swapped = false;
            for (size_t i = 0; i + 1 < end; ++i)
                if (before(order[i + 1], order[i])) {
                    std::swap(order[i], order[i + 1]);
                    swapped = true;
                }
            if (!swapped)
                break;
        }
    }
    std::vector<QVariant> sortedValues;
    sortedValues.reserve(values.size());
    for (size_t from : order)
        sortedValues.push_back(std::move(values[from]));
    values = std::move(sortedValues);
    // The guards stop a short names list from being read past its end; names beyond the order keep
    // their places.
    std::vector<std::string> sortedNames = names; // one per value (ShowValue sizes them so)
    for (size_t i = 0; i < order.size() && i < names.size(); ++i)
        if (order[i] < names.size())
            sortedNames[i] = names[order[i]];
    names = std::move(sortedNames);
}

// Moves the entry at index to the end and shifts the later ones left: {a, b, c, d} with index 1
// becomes {a, c, d, b}. Each vector is left as it is when the index is past its end.
void TListFuncts::MoveToEnd(std::vector<QVariant>& values, std::vector<std::string>& names, size_t index) {
    if (index < values.size())
        std::rotate(values.begin() + long(index), values.begin() + long(index) + 1, values.end());
    if (index < names.size())
        std::rotate(names.begin() + long(index), names.begin() + long(index) + 1, names.end());
}

void TListFuncts::ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                            const std::vector<std::string>& instances, bool fresh, bool initializing) {
    TMonListModel& list = ListOf(holder);
    // No data, or a metric index out of range, clears the list down to one silver no-data line.
    if (TBinderRules::IsNoData(value) || metricIndex < 0 || metricIndex >= holder.Metrics->Count()) {
        list.ClearLines();
        list.AddLine(NoDataCaption, "", clSilver);
        list.PaintNow();
        return;
    }
    TMetric& metric = *holder.Metrics->Get(metricIndex);
    const TListProperties& props = holder.Properties.ListProperties;
    // A metric that is not "<All Instances>" gives one value: one line without an instance.
    std::vector<QVariant> values;
    std::vector<std::string> names = instances;
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList valueList = value.toList();
        values.assign(valueList.begin(), valueList.end());
    } else {
        values.push_back(value);
        names.assign(1, TBinderRules::StripParenthesis(metric.DisplayName));
    }
    const bool single = value.typeId() != QMetaType::QVariantList;
    auto label = [&](const std::string& name) {
        // Only per-instance lines get the holder's prefix and suffix around the instance name.
        return single ? name : holder.InstancePrefix + name + holder.InstanceSuffix;
    };
    // Extra instance names are dropped and missing ones become empty, so each value has exactly
    // one name.
    names.resize(values.size());
    if (props.EnableSorting)
        SortByValue(values, names, props.SortDescending);

    list.ClearLines();
    // There is one band per value, set to -1 until a shown numeric line passes its entry to
    // ThresholdColor. Positions below i no longer move, so the bands stay aligned with the values
    // for HandOver.
    std::vector<int> bands(values.size(), -1);
    const int high = int(values.size()) - 1;
    int moved = 0;
    // i advances only when a line is added; an initializing entry moves to the end and i is tried
    // again. moved stops at high, so the loop ends. Take values [A initializing, B, C] with
    // RowCount at least 3: A goes behind C, and B and C are shown. A, now last, is then moved onto
    // itself twice and shown as initializing.
    for (int i = 0; i <= high && i < props.RowCount;) {
        const std::string& name = names[size_t(i)];
        // Under "<All Instances>" the instance's own metric is looked up by name; with no instance
        // table there is none, and the line counts as initializing.
        const TMetric* sub = metric.AllInstances && metric.Instances ? metric.Instances->Find(metric.Name, name)
                                                                     : (metric.AllInstances ? nullptr : &metric);
        const bool init = !sub || TBinderRules::IsInitializing(*sub, initializing);
        if (init && moved < high) {
            MoveToEnd(values, names, size_t(i));
            ++moved;
            continue;
        }
        if (init) {
            if (!name.empty())
                list.AddLine(label(name), InitializingText, clSilver);
            else
                list.AddLine(InitializingText, "", clSilver);
            holder.SetLayoutPending(true);
        } else {
            double number = 0;
            TColor shown = clSilver;
            if (TBinderRules::AsNumber(values[size_t(i)], number))
                shown = ThresholdColor(metric.Thresholds, bands[size_t(i)], number, sub->Max, sub->Min);
            list.AddLine(label(name), TBinderRules::ValueText(holder, metric, values[size_t(i)]), shown);
            if (sub->InitialRefreshes == sub->RefreshCount)
                holder.SetLayoutPending(true);
            moved = 0;
        }
        ++i;
    }
    list.PaintNow();
    // Instance names go along only for an "<All Instances>" metric.
    if (fresh)
        TBinderRules::HandOver(holder, metric, !holder.IsInformationObject, values,
                               metric.AllInstances ? names : std::vector<std::string>{}, bands);
}

// ---- Widget ----------------------------------------------------------------------------------

// The view is made when the widget first goes into a frame: the model holds all it shows.
TListComponentWidget::TListComponentWidget() : TComponentWidget(ckList, nullptr), model_(TMonList::NewModel()) {}

QWidget* TListComponentWidget::MakeView() { return new TMonList(nullptr, model_); }

void TListComponentWidget::SetNoPaint(bool noPaint) {
    TComponentWidget::SetNoPaint(noPaint);
    model_->SetNoPaint(noPaint);
}

void TListComponentWidget::Repaint() {
    if (auto* list = static_cast<TMonList*>(MadeView()))
        list->Paint();
}

void TListComponentWidget::RepaintChanged() {
    if (auto* list = static_cast<TMonList*>(MadeView()); list && !list->PaintedStateCurrent())
        list->Paint();
}

} // namespace zt

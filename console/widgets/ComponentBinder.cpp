/*
 * Builds the per-kind value binders and keeps one full set per live connection. The factory maps
 * each widget kind to its binder class, with the do-nothing base for the rest. TComponentBinders
 * fills one slot per kind index at construction, and For maps out-of-range kinds to ckNone.
 * BindersOf attaches a set to a connection the first time it is asked for.
 */
#include "console/widgets/ComponentBinder.h"

#include "console/widgets/ChartFuncts.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/LabelFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/TextFuncts.h"

#include <stdexcept>

namespace zt {

std::unique_ptr<TComponentBinder> MakeComponentBinder(TComponentKind kind) {
    switch (kind) {
    // Each kind's binder class takes its case here as it is built.
    case ckChart: return std::make_unique<TChartFuncts>();
    case ckText: return std::make_unique<TTextFuncts>();
    case ckTable: return std::make_unique<TGridFuncts>();
    case ckContainer: return std::make_unique<TContainerFuncts>();
    case ckSpinner: return std::make_unique<TSpinnerFuncts>();
    case ckBouncer: return std::make_unique<TBouncerFuncts>();
    case ckGauge: return std::make_unique<TGaugeFuncts>();
    case ckSpeedometer: return std::make_unique<TSpeedometerFuncts>();
    case ckList: return std::make_unique<TListFuncts>();
    case ckLabel: return std::make_unique<TLabelFuncts>();
    case ckPanel:
    case ckNone:
    // Panels, ckNone and any other value get the base binder, whose steps all do nothing.
    default: return std::make_unique<TComponentBinder>();
    }
}

TComponentBinders::TComponentBinders() {
    // Every index up to ckLabel gets a binder, and Set refuses null, so no slot is ever empty.
    for (size_t kind = 0; kind < byKind_.size(); ++kind)
        byKind_[kind] = MakeComponentBinder(TComponentKind(kind));
}

TComponentBinder& TComponentBinders::For(TComponentKind kind) const {
    // An out-of-range kind falls back to ckNone's binder instead of throwing.
    return *byKind_.at(kind < byKind_.size() ? kind : ckNone);
}

void TComponentBinders::Set(TComponentKind kind, std::unique_ptr<TComponentBinder> binder) {
    if (kind >= byKind_.size() || !binder)
        throw std::invalid_argument("TComponentBinders.Set: no such kind or no binder");
    byKind_[kind] = std::move(binder);
}

TComponentBinders& BindersOf(TLiveConnection& live) {
    // A Binders part of any other type fails the cast and is replaced by a new set.
    auto* binders = dynamic_cast<TComponentBinders*>(live.Binders.get());
    if (!binders) {
        auto made = std::make_unique<TComponentBinders>();
        binders = made.get();
        live.Binders = std::move(made);
    }
    return *binders;
}

} // namespace zt

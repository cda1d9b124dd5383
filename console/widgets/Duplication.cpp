/*
 * Copies one component holder's settings, metrics and table column sizes onto another, and finds
 * the metrics or components that share a group index across the page canvas's pages. Every search
 * walks the pages through ComponentsWhere with a predicate, so results keep page, component and
 * metric order. The metric searches by connection and by custom page only build a TGroupScope and
 * defer to FindGroupMetrics. The copy's setter order matters: kind goes before ID, and each new
 * metric enters the target's list before CopyMetric fills it.
 */
#include "console/widgets/Duplication.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/VirtualTemplate.h"

#include <functional>
#include <memory>

namespace zt {

namespace {

// Each component of pages for which keep holds, in the pages' order.
std::vector<TComponentHolder*> ComponentsWhere(const std::vector<TVirtualTemplate*>& pages,
                                          const std::function<bool(const TVirtualTemplate&,
                                                                   const TComponentHolder&)>& keep) {
    // Holds pointers into the pages' component lists; they stay valid only while those components
    // live.
    std::vector<TComponentHolder*> found;
    for (const TVirtualTemplate* page : pages)
        for (const auto& component : page->Components)
            if (keep(*page, *component))
                found.push_back(component.get());
    return found;
}

} // namespace

void CopyComponentHolder(const TComponentHolder& source, TComponentHolder& target) {
    target.SetKind(source.Kind); // first: a decoration's kind clears its ID
    target.SetID(source.ID);
    target.SetLiveConnection(source.LiveConnection);
    target.SetDatasourceConnection(source.DatasourceConnection);
    target.Dataset = source.Dataset;
    target.InstanceName = source.InstanceName;
    target.InstancePrefix = source.InstancePrefix;
    target.InstanceSuffix = source.InstanceSuffix;
    target.InstanceTotalText = source.InstanceTotalText;
    target.IsInformationObject = source.IsInformationObject;
    target.BalloonText = source.BalloonText;
    target.BalloonTitle = source.BalloonTitle;
    target.BalloonGroupIndex = source.BalloonGroupIndex;
    target.BalloonLinkPageID = source.BalloonLinkPageID;
    target.LargeBalloon = source.LargeBalloon;
    // The object's name alone: the source's catalogue facts (just copied) came from the same
    // look-up, and a datasource unloaded since would refuse it.
    target.AObject = source.AObject;
    target.SetSelectionColor(source.SelectionColor);
    target.SetLeft(source.Left);
    target.SetTop(source.Top);
    target.SetRight(source.Right);
    target.SetBottom(source.Bottom);
    target.SetDesignMode(source.DesignMode);
    target.SetPopupMenu(source.PopupMenu);
    // Emptied first, so the target ends with as many metrics as Source, in Source's order.
    target.Metrics->Clear();
    for (int i = 0; i < source.Metrics->Count(); ++i) {
        // release hands the metric to the list's Add; copy still refers to it for the CopyMetric
        // call.
        auto owned = std::make_unique<TMetric>();
        TMetric& copy = *owned;
        target.Metrics->Add(owned.release()); // listed first, so SetName finds the catalogue
        CopyMetric(*source.Metrics->Get(i), copy, THistoryMasterCopy::SourcesMaster);
    }
    // Column sizes are copied separately below because they are read from and written to the table
    // widget, not the property records.
    target.Properties = source.Properties;
    const TGridComponentWidget* from = TGridFuncts::TableOf(source);
    // Sizes are copied only when both holders have a table widget; otherwise the target's sizes
    // stay as they were.
    if (TGridComponentWidget* to = TGridFuncts::TableOf(target); from && to)
        to->SetColSizesStr(from->ColSizesStr());
}

std::vector<TMetric*> FindGroupMetrics(int index, const TGroupScope& scope,
                                       const std::vector<TVirtualTemplate*>& pages,
                                       const IHolderPort* exceptComponent) {
    std::vector<TMetric*> metrics;
    // Index 0 means no group, and an unset scope matches nothing, so both give an empty list.
    if (index == 0 || !scope.IsSet())
        return metrics;
    const auto inScope = [&](const TVirtualTemplate&, const TComponentHolder& component) {
        // exceptComponent is compared by address, so a null one leaves out nothing; scopes must
        // compare equal with ==.
        return &component != exceptComponent && component.GetGroupScope() == scope;
    };
    for (TComponentHolder* component : ComponentsWhere(pages, inScope))
        for (int i = 0; i < component->Metrics->Count(); ++i)
            if (TMetric* metric = component->Metrics->Get(i); metric->GroupIndex == index)
                metrics.push_back(metric);
    return metrics;
}

std::vector<TMetric*> FindGroupMetricsByConnection(int index, const TLiveConnection& connection,
                                                   const std::vector<TVirtualTemplate*>& pages,
                                                   const IHolderPort* exceptComponent) {
    // The flag false here and true in the custom-page form tells the two scopes apart; a package
    // scope carries no root item.
    const TGroupScope scope{nullptr, static_cast<const ILiveConnectionPort*>(&connection), false};
    return FindGroupMetrics(index, scope, pages, exceptComponent);
}

std::vector<TMetric*> FindGroupMetricsByCustomPage(int index, const void* rootItem,
                                                   const TLiveConnection& connection,
                                                   const std::vector<TVirtualTemplate*>& pages,
                                                   const IHolderPort* exceptComponent) {
    const TGroupScope scope{rootItem, static_cast<const ILiveConnectionPort*>(&connection), true};
    return FindGroupMetrics(index, scope, pages, exceptComponent);
}

std::vector<TComponentHolder*> FindBalloonGroupByConnection(int index, const TComponentHolder& component,
                                                            const std::vector<TVirtualTemplate*>& pages) {
    // A component without a connection belongs to no connection group, so it finds nothing.
    if (index == 0 || !component.LiveConnection)
        return {};
    return ComponentsWhere(pages, [&](const TVirtualTemplate& page, const TComponentHolder& other) {
        // Components on custom pages are skipped even when they share the connection.
        return &other != &component && !page.IsCustom &&
               other.LiveConnection == component.LiveConnection && other.BalloonGroupIndex == index;
    });
}

std::vector<TComponentHolder*> FindBalloonGroupByCustomPage(int index, const void* rootItem,
                                                            const std::vector<TVirtualTemplate*>& pages) {
    if (index == 0)
        return {};
    return ComponentsWhere(pages, [&](const TVirtualTemplate& page, const TComponentHolder& other) {
        // The connection plays no part here: any component on a custom page under the same root
        // with the same balloon index is listed.
        return page.IsCustom && page.CustomSetRoot == rootItem && other.BalloonGroupIndex == index;
    });
}

} // namespace zt

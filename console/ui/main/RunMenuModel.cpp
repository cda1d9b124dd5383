/*
 * Builds the run-mode component menu from a component's metrics, maps a chosen submenu entry back
 * to its metric, and groups component refreshes into one request per live connection. RunMenuModel
 * and ResolveRunMenuEntry must agree on what an entry's Index means: a metric's position for
 * PerMetric, and an instance's position under the first metric for PerInstance.
 */
#include "console/ui/main/RunMenuModel.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"

#include <algorithm>

namespace zt {

namespace {

std::string DisplayNameOf(const TMetric& metric) {
    return metric.DisplayName.empty() ? metric.Name : metric.DisplayName;
}

// An absent or empty instance list counts as none, which disables history for an all-instances
// metric.
bool HasInstances(const TMetric& metric) { return metric.Instances && metric.Instances->Count() > 0; }

template <class T>
void AppendOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

TRunMenuModel RunMenuModel(const TComponentHolder& component) {
    TRunMenuModel model;
    const TMetrics& metrics = *component.Metrics;
    // Information objects and components without metrics get the all-false model with Submenus
    // None.
    if (component.IsInformationObject || metrics.Count() == 0)
        return model;
    model.EditThresholdsEnabled = true;
    if (metrics.Count() == 1) {
        const TMetric& metric = *metrics.Get(0);
        model.AssistanceEnabled = metric.HasAssistance;
        // Example: one metric with AllInstances and three instances gives HistoryEnabled true and
        // three PerInstance items with Index 0, 1 and 2; with AllInstances and no instances,
        // history is off and there is no submenu.
        model.HistoryEnabled = !metric.AllInstances || HasInstances(metric);
        if (metric.AllInstances && HasInstances(metric)) {
            model.Submenus = TRunSubmenus::PerInstance;
            for (int i = 0; i < metric.Instances->Count(); ++i) {
                const std::string& instance = metric.Instances->Get(i)->Instance;
                // The caption wraps the instance in the component's prefix and suffix; the bare
                // name is kept for ResolveRunMenuEntry's lookup.
                model.Items.push_back(
                    {component.InstancePrefix + instance + component.InstanceSuffix, i, instance, true});
            }
        }
        return model;
    }
    model.Submenus = TRunSubmenus::PerMetric;
    model.AssistanceEnabled = model.HistoryEnabled = true;
    for (int i = 0; i < metrics.Count(); ++i) {
        const TMetric& metric = *metrics.Get(i);
        model.AssistanceItems.push_back({DisplayNameOf(metric), i, {}, metric.HasAssistance});
        model.Items.push_back({DisplayNameOf(metric), i, {}, !metric.AllInstances || HasInstances(metric)});
    }
    return model;
}

TMetric* ResolveRunMenuEntry(const TComponentHolder& component, TRunSubmenus submenus,
                             const TRunMenuEntry& entry) {
    const TMetrics& metrics = *component.Metrics;
    if (submenus == TRunSubmenus::PerMetric)
        return entry.Index >= 0 && entry.Index < metrics.Count() ? metrics.Get(entry.Index) : nullptr;
    if (submenus != TRunSubmenus::PerInstance || metrics.Count() == 0)
        return nullptr;
    const TMetric& parent = *metrics.Get(0);
    if (!parent.Instances)
        return nullptr;
    const TMetrics& instances = *parent.Instances;
    // The list may have changed since the menu opened: the index first, else the name.
    if (entry.Index >= 0 && entry.Index < instances.Count() &&
        instances.Get(entry.Index)->Instance == entry.Instance)
        return instances.Get(entry.Index);
    // Fallback when the index is out of range or now names another instance: the first instance
    // with the same name wins, and null is returned when none has it.
    for (int i = 0; i < instances.Count(); ++i)
        if (instances.Get(i)->Instance == entry.Instance)
            return instances.Get(i);
    return nullptr;
}

std::vector<TConnectionRefresh> BuildRefreshRequests(const std::vector<TComponentHolder*>& components,
                                                     bool infoOnly,
                                                     const std::vector<TVirtualTemplate*>& pages,
                                                     bool initialCounts) {
    std::vector<TConnectionRefresh> requests;
    // Finds or appends the request for a connection, keeping requests in the order their
    // connections first appear. Each returned reference is used before the next call, since
    // push_back may move the elements.
    auto requestOf = [&](TLiveConnection* live) -> TComponentRefreshRequest& {
        for (auto& entry : requests)
            if (entry.Connection == live)
                return entry.Request;
        requests.push_back({live, {}});
        return requests.back().Request;
    };
    for (TComponentHolder* component : components) {
        // Skipped components add nothing and create no request for their connection.
        if (component->IsDecoration() || !component->LiveConnection || !component->DatasourceConnection ||
            (infoOnly && !component->IsInformationObject))
            continue;
        TComponentRefreshRequest& request = requestOf(component->LiveConnection);
        const std::string datasource = component->DatasourceConnection->DatasourceName;
        auto found = std::find(request.RequestDatasources.begin(), request.RequestDatasources.end(), datasource);
        // RequestEntries is parallel to RequestDatasources; a new name appends to both so their
        // indexes stay aligned.
        if (found == request.RequestDatasources.end()) {
            request.RequestDatasources.push_back(datasource);
            request.RequestEntries.emplace_back();
            found = request.RequestDatasources.end() - 1;
        }
        std::vector<std::string>& lines = request.RequestEntries[size_t(found - request.RequestDatasources.begin())];
        std::vector<IHolderPort*> members;
        for (int i = 0; i < component->Metrics->Count(); ++i) {
            const TMetric& metric = *component->Metrics->Get(i);
            // Example: Dataset "D", AObject "O", metric "M" with InitialRefreshes 5 gives
            // "D;O;M=5" with initialCounts, else "D;O;M=1".
            const int count = initialCounts ? int(metric.InitialRefreshes) : 1;
            lines.push_back(component->Dataset + ";" + component->AObject + ";" + metric.Name + "=" +
                            std::to_string(count));
            // Group members' components go ahead of the component itself, each only once in the
            // whole request.
            if (metric.GroupIndex > 0)
                for (TMetric* member : FindGroupMetrics(metric.GroupIndex, component->GetGroupScope(), pages, component))
                    if (IHolderPort* holder = member->Component())
                        AppendOnce(members, holder);
        }
        for (IHolderPort* member : members)
            AppendOnce(request.RequestComponents, member);
        AppendOnce(request.RequestComponents, static_cast<IHolderPort*>(component));
    }
    return requests;
}

} // namespace zt

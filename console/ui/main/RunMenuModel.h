#pragma once
// What the run-mode component menu offers for one component, how a chosen submenu item finds
// its metric again, and the component refresh requests that the page and component refreshes
// hand to the refresh threads (one per live connection taking part).
//
// Threads: GUI thread. RunMenuModel and ResolveRunMenuEntry read the component's metrics and
// instance lists: the caller holds the component's lock. BuildRefreshRequests reads the
// metric settings that change only while their connection is parked.
#include "console/core/RefreshThread.h"

#include <string>
#include <vector>

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMetric;
class TVirtualTemplate;

// One item of a submenu: a metric (by its index in the component's list) or an instance
// sub-metric of the first metric (by its index there, and its instance name, so an item
// whose instance has gone since is noticed).
struct TRunMenuEntry {
    std::string Caption; // as shown (before "&" is doubled for the menu)
    int Index = 0;
    std::string Instance;
    bool Enabled = true;
    bool operator==(const TRunMenuEntry&) const = default;
};

enum class TRunSubmenus { None, PerInstance, PerMetric };

struct TRunMenuModel {
    // The single items "Assistance...", "View History...", "Edit Thresholds...", "Add Alarm...".
    bool AssistanceEnabled = false;
    bool HistoryEnabled = false; // also "Add Alarm..."
    bool EditThresholdsEnabled = false;
    // With submenus the single "View History..." and "Add Alarm..." give way to submenus of
    // Items (and, per metric, "Assistance..." to one of AssistanceItems).
    TRunSubmenus Submenus = TRunSubmenus::None;
    std::vector<TRunMenuEntry> AssistanceItems;
    std::vector<TRunMenuEntry> Items;
};

TRunMenuModel RunMenuModel(const TComponentHolder& component);
// The metric an entry of a submenu stands for; null when it is no longer there.
TMetric* ResolveRunMenuEntry(const TComponentHolder& component, TRunSubmenus submenus,
                             const TRunMenuEntry& entry);

// A refresh request for one connection.
struct TConnectionRefresh {
    TLiveConnection* Connection = nullptr;
    TComponentRefreshRequest Request;
};

// The requests that refresh components (in the given order): one line "dataset;object;metric=1"
// per metric under its component's datasource, the component, and the components of its
// metrics' history-group members (pages: where they are looked for). Panels and labels,
// components without a live connection or datasource, and with infoOnly the components that
// are not information components, are left out. initialCounts: each line asks for the metric's
// InitialRefreshes readings instead of one (a set just opened).
std::vector<TConnectionRefresh> BuildRefreshRequests(const std::vector<TComponentHolder*>& components,
                                                     bool infoOnly,
                                                     const std::vector<TVirtualTemplate*>& pages,
                                                     bool initialCounts = false);

} // namespace zt

#pragma once
// The history identifiers of the run and the metrics that carry them, and
// the look-up of a history group's members. One process-wide registry with a lock of its own,
// so refresh threads may create and free metrics (instance sub-metrics) while the GUI thread
// and other connections do the same.
//
// A group spans the holders of one group scope (IHolderPort::GetGroupScope: the live
// connection's package pages, or one custom page set's pages served by one live connection),
// so it never spans two connections. Members are found among
// the metrics that are listed in a holder's metrics (or in the instance list of one of them),
// in the order the metrics were created. A holder's scope is taken when a metric enters its
// list (and again by RescopeHolder), so a look-up never calls into holders; the fields of
// members read here are those of metrics in the same scope, which only their own refresh
// thread, or the GUI thread while it is paused, changes.
#include "console/core/ports/IHolderPort.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zt {

class TMetric;

class THistoryIdRegistry {
public:
    // A new identifier (1, 2, 3 ... in creation order) recorded with its metric.
    int NewHistoryId(TMetric* metric);
    // The metric that carries id; null when there is none (any more).
    TMetric* FindMetric(int id) const;
    // The metric now stands in a list of holder (parent: the "<All Instances>" metric whose
    // instance list it is, else null); holder null: it left every list.
    void SetListed(TMetric* metric, IHolderPort* holder, TMetric* parent);
    // The holder's group scope changed (it landed on a page or changed connection): takes it
    // again for its listed metrics.
    void RescopeHolder(IHolderPort* holder);

    // The other members of the metric's history group, the metric's own holder left out
    // (a holder's own list only; instance sub-metrics are never members here).
    std::vector<TMetric*> FindGroupMembers(const TMetric& metric) const;
    // For an instance sub-metric: of every metric of the scope in the sub-metric's group, the
    // first instance sub-metric with the same instance name; the sub-metric itself left out.
    std::vector<TMetric*> FindInstanceGroupMembers(const TMetric& sub) const;

    // Calls visit for each sub-metric listed in parent's instance list, in list order, until
    // one call answers true; answers whether one did. The instance list itself belongs to a
    // refresh thread, which adds and frees sub-metrics without any lock the caller could
    // hold: this reaches them under the registry's lock instead, so each one visited lives
    // until its visit returns. Its Instance, Name and DisplayName were set before it was
    // listed; any other field needs the lock its writer takes. visit must not call into
    // the registry.
    bool AnyListedInstance(const TMetric& parent, const std::function<bool(TMetric&)>& visit) const;

    // TMetric::HistoryMaster := master (null: the metric itself); the master's entry keeps
    // the metric among its followers.
    void SetMaster(TMetric& follower, TMetric* master);

    // The metric is being destroyed: a group master hands the group to the first other member
    // (which gets the master's identifiers as extra ids; the others point to it), no metric
    // keeps it as master, and its entry goes. Costs the metric's own followers and group, not
    // the number of metrics of the run.
    void Release(TMetric& metric);

private:
    struct TEntry {
        TMetric* Metric = nullptr;
        IHolderPort* Holder = nullptr; // set while listed
        TGroupScope Scope;             // the holder's group scope
        TMetric* Parent = nullptr;     // for a sub-metric in an instance list
        int ParentId = 0;              // the parent's history id, while listed under it
        std::vector<TMetric*> Listed;  // an "<All Instances>" metric's listed sub-metrics
        std::unordered_set<TMetric*> Followers; // metrics whose HistoryMaster this is
    };

    void LeaveParentLocked(TEntry& entry);
    // Keeps listedBy_ in step with an entry's Holder.
    void SetHolderLocked(int id, TEntry& entry, IHolderPort* holder);

    void SetMasterLocked(TMetric& follower, TMetric* master);

    std::vector<TMetric*> GroupMembersLocked(const TMetric& metric) const;
    std::vector<TMetric*> InstanceGroupMembersLocked(const TMetric& sub) const;
    TGroupScope ScopeOfLocked(const TMetric& metric) const;

    std::atomic<int> counter_{0};
    mutable std::mutex mutex_;
    std::map<int, TEntry> entries_; // by history id, so in creation order
    // The ids listed in each holder: a page set's open rescopes every one of its holders, and
    // a walk over every entry of the run per holder would grow with the square of the set.
    std::unordered_map<IHolderPort*, std::unordered_set<int>> listedBy_;
};

// The registry of the running program.
THistoryIdRegistry& HistoryIds();

} // namespace zt

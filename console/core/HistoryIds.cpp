#include "console/core/HistoryIds.h"

#include "console/core/Metrics.h"
#include "console/core/ports/IHolderPort.h"

#include <algorithm>
#include <tuple>

namespace zt {

int THistoryIdRegistry::NewHistoryId(TMetric* metric) {
    const int id = ++counter_;
    std::lock_guard hold(mutex_);
    // Ids rise, so the new entry almost always goes last: a hint there spares the walk down.
    entries_.emplace_hint(entries_.end(), std::piecewise_construct, std::forward_as_tuple(id),
                          std::forward_as_tuple())->second.Metric = metric;
    return id;
}

TMetric* THistoryIdRegistry::FindMetric(int id) const {
    std::lock_guard hold(mutex_);
    auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.Metric;
}

void THistoryIdRegistry::SetListed(TMetric* metric, IHolderPort* holder, TMetric* parent) {
    const TGroupScope scope = holder ? holder->GetGroupScope() : TGroupScope{};
    std::lock_guard hold(mutex_);
    auto found = entries_.find(metric->HistoryId);
    if (found == entries_.end())
        return;
    TEntry& entry = found->second;
    LeaveParentLocked(entry);
    SetHolderLocked(found->first, entry, holder);
    entry.Scope = scope;
    entry.Parent = holder ? parent : nullptr;
    if (!entry.Parent)
        return;
    auto parentEntry = entries_.find(parent->HistoryId);
    if (parentEntry == entries_.end())
        return;
    entry.ParentId = parent->HistoryId;
    parentEntry->second.Listed.push_back(metric);
}

// The entry's metric leaves the listed sub-metrics of its parent (the parent's entry may be
// gone already: a parent leaves the registry before its instance list is emptied).
void THistoryIdRegistry::LeaveParentLocked(TEntry& entry) {
    if (entry.ParentId == 0)
        return;
    if (auto parentEntry = entries_.find(entry.ParentId); parentEntry != entries_.end()) {
        std::vector<TMetric*>& listed = parentEntry->second.Listed;
        listed.erase(std::remove(listed.begin(), listed.end(), entry.Metric), listed.end());
    }
    entry.ParentId = 0;
}

void THistoryIdRegistry::SetHolderLocked(int id, TEntry& entry, IHolderPort* holder) {
    if (entry.Holder == holder)
        return;
    if (entry.Holder) {
        auto listed = listedBy_.find(entry.Holder);
        listed->second.erase(id);
        if (listed->second.empty())
            listedBy_.erase(listed);
    }
    entry.Holder = holder;
    if (holder)
        listedBy_[holder].insert(id);
}

void THistoryIdRegistry::RescopeHolder(IHolderPort* holder) {
    const TGroupScope scope = holder->GetGroupScope();
    std::lock_guard hold(mutex_);
    auto listed = listedBy_.find(holder);
    if (listed == listedBy_.end())
        return;
    for (int id : listed->second)
        entries_.at(id).Scope = scope;
}

// The scope of a metric whether or not it is still listed (a metric being destroyed has
// already left its list).
TGroupScope THistoryIdRegistry::ScopeOfLocked(const TMetric& metric) const {
    auto found = entries_.find(metric.HistoryId);
    if (found != entries_.end() && found->second.Holder)
        return found->second.Scope;
    IHolderPort* holder = metric.Component();
    return holder ? holder->GetGroupScope() : TGroupScope{};
}

std::vector<TMetric*> THistoryIdRegistry::GroupMembersLocked(const TMetric& metric) const {
    std::vector<TMetric*> members;
    IHolderPort* holder = metric.Component();
    const TGroupScope scope = ScopeOfLocked(metric);
    if (!holder || !scope.IsSet() || metric.GroupIndex == 0)
        return members;
    for (const auto& [id, entry] : entries_) {
        if (entry.Metric == &metric || !entry.Holder || entry.Holder == holder ||
            entry.Scope != scope || entry.Parent)
            continue;
        if (entry.Metric->GroupIndex == metric.GroupIndex)
            members.push_back(entry.Metric);
    }
    return members;
}

// Reads registry entries only, never an instance list: a list belongs to its connection's
// refresh thread, which changes it without this lock. A listed sub-metric's Instance is set
// before it is listed and its parent lives while it is listed.
std::vector<TMetric*> THistoryIdRegistry::InstanceGroupMembersLocked(const TMetric& sub) const {
    std::vector<TMetric*> members;
    const TGroupScope scope = ScopeOfLocked(sub);
    if (!scope.IsSet() || sub.GroupIndex == 0)
        return members;
    // Per parent (in the parents' order) its first sub-metric of that name; sub-metrics are
    // only ever appended, so the first by id is the first in the list.
    std::map<int, TMetric*> firstOfParent;
    for (const auto& [id, entry] : entries_) {
        if (!entry.Holder || entry.Scope != scope || !entry.Parent)
            continue;
        const TMetric& parent = *entry.Parent;
        auto parentEntry = entries_.find(parent.HistoryId);
        if (parentEntry == entries_.end() || !parentEntry->second.Holder ||
            parentEntry->second.Scope != scope || parentEntry->second.Parent)
            continue;
        if (parent.GroupIndex == sub.GroupIndex && entry.Metric->Instance == sub.Instance)
            firstOfParent.emplace(parent.HistoryId, entry.Metric);
    }
    for (const auto& [parentId, candidate] : firstOfParent)
        if (candidate != &sub)
            members.push_back(candidate);
    return members;
}

std::vector<TMetric*> THistoryIdRegistry::FindGroupMembers(const TMetric& metric) const {
    std::lock_guard hold(mutex_);
    return GroupMembersLocked(metric);
}

std::vector<TMetric*> THistoryIdRegistry::FindInstanceGroupMembers(const TMetric& sub) const {
    std::lock_guard hold(mutex_);
    return InstanceGroupMembersLocked(sub);
}

bool THistoryIdRegistry::AnyListedInstance(const TMetric& parent,
                                           const std::function<bool(TMetric&)>& visit) const {
    std::lock_guard hold(mutex_);
    auto found = entries_.find(parent.HistoryId);
    if (found == entries_.end())
        return false;
    for (TMetric* sub : found->second.Listed)
        if (visit(*sub))
            return true;
    return false;
}

void THistoryIdRegistry::SetMaster(TMetric& follower, TMetric* master) {
    std::lock_guard hold(mutex_);
    SetMasterLocked(follower, master);
}

void THistoryIdRegistry::SetMasterLocked(TMetric& follower, TMetric* master) {
    THistoryMasterLink& link = follower.HistoryMaster;
    if (!master)
        master = &follower;
    if (link.master_ == master)
        return;
    if (link.masterId_ != 0)
        if (auto old = entries_.find(link.masterId_); old != entries_.end())
            old->second.Followers.erase(&follower);
    link.master_ = master;
    link.masterId_ = 0;
    if (master == &follower)
        return;
    link.masterId_ = master->HistoryId;
    if (auto entry = entries_.find(master->HistoryId); entry != entries_.end())
        entry->second.Followers.insert(&follower);
}

void THistoryIdRegistry::Release(TMetric& metric) {
    std::lock_guard hold(mutex_);
    TMetric* newMaster = nullptr;
    if (metric.GroupIndex > 0 && metric.HistoryMaster == &metric) {
        const std::vector<TMetric*> members = metric.IsInstance ? InstanceGroupMembersLocked(metric)
                                                                : GroupMembersLocked(metric);
        if (!members.empty()) {
            newMaster = members.front();
            SetMasterLocked(*newMaster, newMaster);
            newMaster->AddExtraHistoryId(metric.HistoryId);
            for (int id : metric.ExtraHistoryIds)
                newMaster->AddExtraHistoryId(id);
            for (TMetric* member : members)
                SetMasterLocked(*member, newMaster);
        }
    }
    SetMasterLocked(metric, &metric); // leaves its own master's followers
    auto entry = entries_.find(metric.HistoryId);
    if (entry == entries_.end())
        return;
    LeaveParentLocked(entry->second);
    SetHolderLocked(entry->first, entry->second, nullptr);
    // Nothing may keep pointing at a freed master.
    const std::unordered_set<TMetric*> followers = std::move(entry->second.Followers);
    entries_.erase(entry);
    for (TMetric* follower : followers)
        SetMasterLocked(*follower, newMaster);
}

THistoryIdRegistry& HistoryIds() {
    // Never destroyed: a metric freed late at exit still finds it.
    static auto* registry = new THistoryIdRegistry;
    return *registry;
}

} // namespace zt

/*
 * Implements a dashboard page that owns its component holders and computes its state from their
 * metrics' histories. Components are added with their Page set, and removed singly or per live
 * connection after their metrics are unregistered. On destruction the page is first erased from
 * the Pages list of its own connection and of each component's connection, then the components are
 * freed last first. ShowPage and HidePage create and free the component frames; RepaintPage
 * updates the frames, then repaints each component. UpdateState saves the old state in
 * PreviousState and stores what ComputeState derives.
 */
#include "console/widgets/VirtualTemplate.h"

#include "console/core/CaughtErrors.h"
#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ports/IMainWindowPort.h"
#include "console/widgets/ComponentHolder.h"

#include <algorithm>

namespace zt {

// Goes through SetSelectable so a main window that already exists learns the page's selectability.
TVirtualTemplate::TVirtualTemplate() { SetSelectable(true); }

TVirtualTemplate::~TVirtualTemplate() {
    // No refresh thread may reach the page once it is gone.
    std::vector<TLiveConnection*> connections;
    if (LiveConnection)
        connections.push_back(LiveConnection);
    // The page's own connection plus each component's, each listed once, so the page is erased
    // from every Pages list that may hold it.
    CollectConnections(connections);
    for (TLiveConnection* live : connections)
        live->Pages.erase(std::remove(live->Pages.begin(), live->Pages.end(), this), live->Pages.end());
    // One at a time: a throwing UnregisterMetrics is logged and its holder is still freed.
    while (!Components.empty()) {
        try {
            Components.back()->UnregisterMetrics();
        } catch (...) {
            LogCaughtError("TVirtualTemplate.Destroy");
        }
        Components.pop_back();
    }
}

TComponentHolder& TVirtualTemplate::AddComponent() {
    Components.push_back(std::make_unique<TComponentHolder>());
    // A new holder has no metric listed whose group scope could change: a page set's open adds
    // a thousand of them, each of which would look itself up in the history registry.
    Components.back()->Page = this;
    return *Components.back();
}

void TVirtualTemplate::SetCustomSetRoot(const void* root) {
    CustomSetRoot = root;
    // Each component already on the page is rescoped for the new root.
    for (const auto& component : Components)
        HistoryIds().RescopeHolder(component.get());
}

void TVirtualTemplate::DeleteComponent(TComponentHolder* component) {
    auto found = std::find_if(Components.begin(), Components.end(),
                              [&](const auto& owned) { return owned.get() == component; });
    // A holder that is not on this page is ignored.
    if (found == Components.end())
        return;
    (*found)->UnregisterMetrics();
    // Erasing the unique_ptr frees the holder, after its metrics were unregistered.
    Components.erase(found);
}

void TVirtualTemplate::DeleteComponentsOf(const TLiveConnection& live) {
    // Backwards by index, since DeleteComponent erases from Components: going forward, deleting
    // entry 2 would move entry 3 to index 2 and skip it.
    for (size_t i = Components.size(); i-- > 0;)
        if (Components[i]->LiveConnection == &live)
            DeleteComponent(Components[i].get());
}

void TVirtualTemplate::SetSelectable(bool on) {
    selectable_ = on;
    if (IMainWindowPort* window = MainWindowOrNull())
        window->SetPageSelectable(*this, on);
}

std::string TVirtualTemplate::Caption() const {
    // Locked because refresh threads read the caption while the GUI thread may set it.
    std::lock_guard hold(captionMutex_);
    return caption_;
}

void TVirtualTemplate::SetCaption(const std::string& caption) {
    std::lock_guard hold(captionMutex_);
    caption_ = caption;
}

void TVirtualTemplate::ShowPage() {
    for (const auto& component : Components)
        component->CreateFrame();
}

// Switching pages always completes, whatever a frame does on its way out.
void TVirtualTemplate::HidePage() {
    for (const auto& component : Components) {
        try {
            component->FreeFrame();
        } catch (...) {
            LogCaughtError("TVirtualTemplate.HidePage");
        }
    }
}

void TVirtualTemplate::RepaintPage() {
    for (const auto& component : Components) {
        // The first pass skips components without a frame, while RepaintOnPage is still called for
        // all of them.
        if (!component->Frame)
            continue;
        component->Frame->update();
        // A panel's frame is sent to the bottom of its siblings' stacking order, behind the other
        // frames.
        if (component->Kind == ckPanel)
            component->Frame->lower();
    }
    for (const auto& component : Components)
        component->RepaintOnPage();
}

std::uint8_t TVirtualTemplate::ComputeState() const {
    // An unavailable page reports 0 whatever its metrics read.
    if (IMainWindowPort* window = MainWindowOrNull(); window && window->IsPageUnavailable(*this))
        return 0;
    std::uint8_t state = 0;
    bool informationSeen = false;
    bool gradedSeen = false;
    for (const auto& component : Components) {
        if (component->IsInformationObject) {
            informationSeen = true;
            continue;
        }
        gradedSeen = true;
        const TMetrics& metrics = *component->Metrics;
        for (int i = 0; i < metrics.Count(); ++i) {
            const TMetric& metric = *metrics.Get(i);
            // A metric over all instances contributes the highest colour index among its
            // instances, and nothing when Instances is null or empty.
            if (!metric.AllInstances) {
                state = std::max(state, metric.History.GetColorIndex());
                continue;
            }
            for (int j = 0; metric.Instances && j < metric.Instances->Count(); ++j)
                state = std::max(state, metric.Instances->Get(j)->History.GetColorIndex());
        }
    }
    // Example: a page with only information components gives 7; add one graded component whose
    // readings give 0 and the page gives 0.
    return informationSeen && !gradedSeen ? InformationState : state;
}

void TVirtualTemplate::UpdateState() {
    // Saves the state before recomputing, so PreviousState and State together show what this
    // update changed.
    PreviousState = state_.load();
    state_ = ComputeState();
}

void TVirtualTemplate::CollectConnections(std::vector<TLiveConnection*>& list) const {
    for (const auto& component : Components) {
        TLiveConnection* live = component->LiveConnection;
        // std::find keeps each connection once, in the order first met.
        if (live && std::find(list.begin(), list.end(), live) == list.end())
            list.push_back(live);
    }
}

// The pointers do not own the holders and stay valid only while those holders remain in
// Components.
std::vector<IHolderPort*> TVirtualTemplate::GetComponents() const {
    std::vector<IHolderPort*> holders;
    holders.reserve(Components.size());
    for (const auto& component : Components)
        holders.push_back(component.get());
    return holders;
}

} // namespace zt

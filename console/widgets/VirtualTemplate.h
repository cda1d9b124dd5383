#pragma once
// TVirtualTemplate: one dashboard page, a node of a page tree. A package page belongs to one
// live connection, a custom page to none. It owns its components and the options the pages
// file stores, and computes its state: 0 (lost connection, or no graded reading), 1..6 (the
// highest severity among its metrics' last readings) or 7 (information components only).
//
// Threads: the component list changes in the GUI thread only while the refresh threads that
// serve the page are paused; UpdateState runs in the refresh thread, State is read anywhere.
#include "console/core/ports/IPagePort.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMonTemplateHolder;

class TVirtualTemplate final : public IPagePort {
public:
    static constexpr std::uint8_t NoState = 99;            // PreviousState at creation
    static constexpr std::uint8_t InformationState = 7;    // information components only

    TVirtualTemplate();
    // Unregisters the metrics of each component and frees it, last first.
    ~TVirtualTemplate() override;
    TVirtualTemplate(const TVirtualTemplate&) = delete;
    TVirtualTemplate& operator=(const TVirtualTemplate&) = delete;

    QTreeWidgetItem* TreeItem = nullptr;       // not owned
    TLiveConnection* LiveConnection = nullptr; // not owned; null for a custom page
    bool IsCustom = false;
    std::vector<std::unique_ptr<TComponentHolder>> Components;
    std::atomic<std::uint8_t> PreviousState{NoState};
    bool RefreshOnConnect = true;
    bool RefreshedOnce = false;
    std::string ID;
    // The page canvas that lists the page (set when it is added there); not owned.
    TMonTemplateHolder* Canvas = nullptr;
    // A custom page's set: the root of its page tree, the scope of its history groups.
    const void* CustomSetRoot = nullptr;
    // Sets CustomSetRoot; the page's components take their history-group scope again.
    void SetCustomSetRoot(const void* root);

    // A new component on this page, appended to Components.
    TComponentHolder& AddComponent();
    // Takes the component off the page (unregistered and freed).
    void DeleteComponent(TComponentHolder* component);
    // Takes every component showing live off the page, last first, so that nothing of the page
    // points into the connection once it is freed. Its refresh thread must have ended.
    void DeleteComponentsOf(const TLiveConnection& live);

    bool Selectable() const { return selectable_; }
    void SetSelectable(bool on);
    // The caption of the page's tree item, for notices from refresh threads.
    std::string Caption() const;
    void SetCaption(const std::string& caption);

    void ShowPage();
    void HidePage();
    // The state kept for the page tree (0..7).
    std::uint8_t State() const { return state_; }
    std::uint8_t ComputeState() const;
    // Appends the live connection of each component that has one, once.
    void CollectConnections(std::vector<TLiveConnection*>& list) const;

    // IPagePort
    std::vector<IHolderPort*> GetComponents() const override;
    void UpdateState() override;
    void RepaintPage() override;

private:
    std::atomic<std::uint8_t> state_{0};
    bool selectable_ = true;
    mutable std::mutex captionMutex_;
    std::string caption_;
};

} // namespace zt

#pragma once
// TPageTrees: the main window's two page trees and the page they put on the canvas, owned by
// the window. The package tree (tvTemplates: one root per live connection, filled from its
// package's pages file; the pages of a lost connection shown unavailable) and the custom tree
// (tvCustom: one root per open custom page set); both trees' selection handlers with their
// refusals, covers, design display and first display's refresh; the custom tree's page
// commands (new, delete, rename in place, move, options); the page on show.
//
// The weak pointers it keeps (the page on show, the page made last, the item selected before
// and the item being renamed) are cleared here when what they point at goes: every page and
// tree item the window deletes goes through this object.
//
// Threads: GUI thread only, except IsPageUnavailable and MarkRowsDue, which any thread may call.
#include "console/ui/main/MainActions.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zt {

class IPagePort;
class TFormRegistry;
class TLiveConnection;
class TMonTemplateHolder;
class TPageTreeEditDelegate;
class TVirtualTemplate;

// What the page trees need of the main window.
class IPageTreesWindow {
public:
    virtual ~IPageTreesWindow() = default;

    // The command of that name; null when none.
    virtual QAction* Action(std::string_view name) const = 0;
    virtual bool Closing() const = 0;
    virtual bool VisualTabShown() const = 0;
    // The Alarms tab was the last one shown (a selection then covers the whole window).
    virtual bool AlarmsTabShown() const = 0;
    // Null in tests that run the window without the program's forms.
    virtual TFormRegistry* Forms() const = 0;
    // Switches to the Visual tab even while the tabs look inactive.
    virtual void ShowVisualTab() = 0;
    // The black cover over the page area (or the whole window) while a page is put up.
    virtual void CoverPageArea(bool show, bool wholeWindow) = 0;
    virtual void RepaintStatusBar() = 0;
    // Evaluates every command's enable rule.
    virtual void UpdateActions() = 0;
    // The wait box "Please wait..." with the window disabled, and the window as it was again.
    virtual void ShowWaitBox() = 0;
    virtual void HideWaitBox() = 0;
    // Runs edit while the refresh threads of the connections are parked, the window disabled
    // meanwhile; false when the wait was cancelled (edit did not run).
    virtual bool WhileParked(const std::vector<TLiveConnection*>& connections, const std::function<void()>& edit) = 0;
    // Design mode's display for the kind of page now shown: run mode and no snap grid for a
    // package page, as the design mode command says for a custom one.
    virtual void ApplyPageDesignDisplay(bool custom) = 0;
    // A first display's refresh of the shown page's information metrics under the page's
    // message panel; false when no refresh thread took a request (nothing will end it).
    virtual bool RefreshInformation() = 0;
    virtual void ShowPageMessagePanel(bool show) = 0;
    // The custom page sets: a new set's root, a set whose root goes, a set changed.
    virtual void AddNewSet(QTreeWidgetItem* root) = 0;
    virtual void ForgetCustomPageSet(const QTreeWidgetItem* root) = 0;
    virtual void MarkCustomPagesModified(IPagePort& page) = 0;
};

// The window's controls the trees work on.
struct TPageTreesControls {
    QTreeWidget& Packages;           // tvTemplates
    QTreeWidget& Custom;             // tvCustom
    TMonTemplateHolder& Canvas;      // thMain, with every page
    std::array<TPageTreeEditDelegate*, 2> Delegates; // draw the trees (packages, custom) and edit names in place
    QWidget& PageCover;              // panBlankOut, over the page area while a page is put up
    QWidget& UnavailableCover;       // panMessageBlankOut, over a lost connection's page
    QLabel& UnavailableText;         // lblMessageBlankOut
};

class TPageTrees final {
public:
    TPageTrees(std::unique_ptr<IPageTreesWindow> window, TPageTreesControls controls);
    ~TPageTrees();
    TPageTrees(const TPageTrees&) = delete;
    TPageTrees& operator=(const TPageTrees&) = delete;

    // Gives the custom tree's commands their rules and handlers, and the trees their
    // selection handlers, their drawing and their name editor.
    void Install(TActionRules& rules);

    // ---- Selection and the page on show --------------------------------------------------------
    void tvTemplatesAfterSelectionChange();
    void tvCustomAfterSelectionChange();
    // Selects item in tree and runs that tree's selection handler.
    void ShowTreeItem(QTreeWidget* tree, QTreeWidgetItem* item);
    // The page of the selected item of either tree becomes the page on show, every other one
    // is hidden; uncover: the page area's cover goes.
    void SelectPage(bool uncover);
    // The page on show; null when none is.
    TVirtualTemplate* CurrentPage() const { return currentPage_; }
    // Puts page on show as it is (null: none), without a tree's selection (the canvas is
    // covered, or a page without a tree item is shown).
    void SetCurrentPage(TVirtualTemplate* page) { currentPage_ = page; }
    // After the tab strip changed: on the Visual tab the selected page is shown again.
    void TabChanged();
    // "Connection not available" over the canvas, or that cover hidden.
    void ShowConnectionUnavailable(bool show);
    // The item selected last in either tree (restored when a selection is refused); the item
    // whose name is being edited in place; null when none.
    QTreeWidgetItem* PreviousTreeItem() const { return previousTreeItem_; }
    QTreeWidgetItem* EditedTreeItem() const { return editedTreeItem_; }

    // ---- Pages ---------------------------------------------------------------------------------
    // A new page for a tree item (a new identifier), appended to the canvas's pages.
    TVirtualTemplate& CreatePage(QTreeWidgetItem* item, bool custom);
    // The page made by the last CreatePage; null once it is gone.
    TVirtualTemplate* LastCreatedPage() const { return lastCreatedPage_; }
    TVirtualTemplate* FindPageByTreeItem(const QTreeWidgetItem* item) const;
    // A new page: a child of the selected item of the tree, or (asRoot) a new root, listed as
    // an open custom set without a file; it is selected and its name opened for editing. Null
    // while closing or without a parent.
    TVirtualTemplate* NewPage(bool custom, bool asRoot);
    // Deletes the item (null: the tree's selection) with its descendants and their pages, while
    // the refresh threads concerned are parked. False when refused or the wait was cancelled.
    bool DeletePage(bool custom, bool ask, QTreeWidgetItem* item, bool showWait);
    // Takes the set of root out of tree and canvas while the refresh threads serving it are
    // parked; false when the wait was cancelled (nothing changed).
    bool DeletePageSet(QTreeWidgetItem* root);
    // Opens the selected item's name for editing in place.
    void BeginPageRename(bool custom);
    // Moves the selected custom page one place among its siblings (step -1 or +1).
    void MoveCustomPage(int step);
    // Marks the custom page set of item as changed.
    void MarkCustomSetOf(QTreeWidgetItem* item);

    // ---- The package tree ----------------------------------------------------------------------
    // A live connection's root with the pages of its package, selected and shown (a root
    // without pages when they cannot be read).
    void ShowConnectionInTree(TLiveConnection& live);
    // The connection's root in the package tree; null when it has none.
    QTreeWidgetItem* ConnectionRoot(const TLiveConnection& live) const;
    // The live connection named by the root of the package tree's current item; null: none.
    TLiveConnection* SelectedPackageConnection() const;
    // The connection Disconnect acts on: the package page's on show, else that of the package
    // tree's selected root; null when neither names one.
    TLiveConnection* ShownConnection() const;
    // The connection goes: its package pages (when its refresh thread has stopped: stopped),
    // its components on custom pages, and its root.
    void RemoveConnectionPages(TLiveConnection& live, bool stopped);
    // The pages of live are shown unavailable while it is not connected.
    void UpdateUnavailablePages(TLiveConnection& live);
    // Any thread: the page's connection is lost.
    bool IsPageUnavailable(const IPagePort& page) const;
    // The rows of live's pages and those above them drawn again (a cycle changed their states),
    // together with those of the other cycles that hand over within a short span.
    void RepaintPageItems(TLiveConnection& live);
    // Any thread, never blocks: the same, for a cycle that does not wait for this thread.
    void MarkRowsDue(const TLiveConnection& live);
    // Both trees drawn again.
    void RepaintTrees();
    // What the due rows' wait posts to and times with: its events change nothing the
    // commands' rules read.
    const QObject& RowsDueTimer() const { return rowsDueTimer_; }

private:
    void TreeSelectionChanged(QTreeWidget* tree);
    void RefuseTreeSelection(QTreeWidget* tree, QTreeWidgetItem* item);
    void FirstDisplayRefresh(bool checkAvailable, QTreeWidgetItem* item);
    void EndPageRename();
    // Where the selection goes when root (a top-level item) leaves its tree: the first other
    // root of that tree; for the custom tree without one, the package tree's selection or the
    // first live connection's root; a null item when nothing is left to select.
    std::pair<QTreeWidget*, QTreeWidgetItem*> SelectionAfterRoot(const QTreeWidgetItem* root) const;
    // Takes pages off the canvas, last to first, and out of the given connections' page lists
    // and refresh threads. The threads that serve the pages must be parked.
    void RemovePagesFromCanvas(const std::vector<TVirtualTemplate*>& pages,
                               const std::vector<TLiveConnection*>& lives);
    // The one way a page leaves the canvas: nothing here points at it afterwards.
    void DeleteCanvasPage(TVirtualTemplate* page);
    // The items of a branch that goes: nothing here points at them afterwards.
    void ForgetTreeItems(QTreeWidgetItem* root);
    // The tree items of pages whose connection is lost. The GUI thread changes the set and
    // refresh threads ask about it (IsPageUnavailable): only through these, under the lock.
    void SetItemsUnavailable(const std::vector<QTreeWidgetItem*>& items, bool unavailable);
    bool IsItemUnavailable(const QTreeWidgetItem* item) const;
    // The rows of the connections in rowsDue_ drawn again, in one paint of the tree.
    void DrawDueRows();
    // live's package pages that have a row in the tree.
    std::vector<const TVirtualTemplate*> PackagePagesInTree(const TLiveConnection& live) const;

    std::unique_ptr<IPageTreesWindow> window_;
    TPageTreesControls controls_;
    TVirtualTemplate* currentPage_ = nullptr;
    TVirtualTemplate* lastCreatedPage_ = nullptr;
    QTreeWidgetItem* previousTreeItem_ = nullptr;
    QTreeWidgetItem* editedTreeItem_ = nullptr;
    std::map<const TLiveConnection*, QTreeWidgetItem*> connectionRoots_;
    mutable std::mutex unavailableLock_;
    std::set<const QTreeWidgetItem*> unavailablePageItems_;
    // Each connection's package pages with the states their rows were last drawn in for a cycle.
    using TPageStates = std::vector<std::pair<const TVirtualTemplate*, std::uint8_t>>;
    std::map<const TLiveConnection*, TPageStates> drawnPageStates_;
    TPageStates PageStates(const TLiveConnection& live) const;
    // Ends the trees' and the editor's connections with this object.
    QObject lifetime_;
    // The connections whose cycles may have changed their rows, drawn when rowsDueTimer_ runs
    // out; under rowsDueLock_ (refresh threads mark them), with whether the timer is armed.
    std::mutex rowsDueLock_;
    std::set<const TLiveConnection*> rowsDue_;
    bool rowsDueArmed_ = false;
    QTimer rowsDueTimer_;
};

} // namespace zt

// The page trees (TPageTrees) and the window's side of them: the view it lends them and the
// calls of the core it hands on.
//
// Deleting pages frees their components, which the refresh threads serving them walk: the
// pages go only while every thread concerned is parked, through the one wait helper.
#include "console/ui/main/MainPageTrees.h"

#include "console/ui/main/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/main/PageTree.h"
#include "console/ui/main/PageTreeEditor.h"
#include "console/ui/options/PageOptions.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/PleaseWait.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QRegion>
#include <QSignalBlocker>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <tuple>
#include <utility>

namespace zt {

namespace {

constexpr int ConnectionRootRole = Qt::UserRole + 2; // a package tree root's live connection

constexpr char DeletePageText[] =
    "Deleting the selected page will remove all visual components\r\nand metrics that are attached to this "
    "page.\r\n\r\nAre you sure you want to delete the selected page?";

QTreeWidgetItem* TreeSelection(const QTreeWidget* tree) { return tree->selectedItems().value(0); }

// Selects item (or nothing) in tree without running its selection handler.
void SelectQuietly(QTreeWidget* tree, QTreeWidgetItem* item) {
    const QSignalBlocker block(tree);
    if (item)
        tree->setCurrentItem(item);
    else
        tree->clearSelection();
}

// Puts item at index among parent's children, keeping it and its descendants expanded as they
// were.
void MoveChild(QTreeWidgetItem* parent, QTreeWidgetItem* item, int index) {
    std::vector<QTreeWidgetItem*> branch{item};
    CollectSubItems(item, branch);
    std::vector<bool> expanded;
    for (QTreeWidgetItem* each : branch)
        expanded.push_back(each->isExpanded());
    parent->takeChild(parent->indexOfChild(item));
    parent->insertChild(index, item);
    for (size_t i = 0; i < branch.size(); ++i)
        branch[i]->setExpanded(expanded[i]);
}

const TVirtualTemplate* PageOfIndex(const QModelIndex& index) {
    return static_cast<const TVirtualTemplate*>(index.data(PageRole).value<void*>());
}

} // namespace

// ---- The window's side -------------------------------------------------------------------------

class TfrmMain::TPageTreesView final : public IPageTreesWindow {
public:
    explicit TPageTreesView(TfrmMain& main) : main_(main) {}

    QAction* Action(std::string_view name) const override { return main_.Action(name); }
    bool Closing() const override { return main_.Closing(); }
    bool VisualTabShown() const override { return main_.VisualTabShown(); }
    bool AlarmsTabShown() const override { return main_.AlarmsTabShown; }
    TFormRegistry* Forms() const override { return main_.setup_.Forms; }
    void ShowVisualTab() override {
        const bool forced = main_.ForceTabChange;
        main_.ForceTabChange = true;
        main_.SelectTab(tabVisual);
        main_.ForceTabChange = forced;
    }
    void CoverPageArea(bool show, bool wholeWindow) override { main_.CoverPageArea(show, wholeWindow); }
    void RepaintStatusBar() override { main_.PaintStatusBar(true); }
    void UpdateActions() override { main_.UpdateActions(); }
    void ShowWaitBox() override {
        enabledBeforeWait_ = main_.isEnabled();
        main_.PleaseWait().ShowMessage(QStringLiteral("Please wait..."));
        main_.setEnabled(false);
        QCoreApplication::processEvents();
    }
    void HideWaitBox() override {
        main_.PleaseWait().HideMessage();
        main_.setEnabled(enabledBeforeWait_);
    }
    bool WhileParked(const std::vector<TLiveConnection*>& connections, const std::function<void()>& edit) override {
        return main_.WhileParked(connections, edit);
    }
    // Package pages show in run mode and without the snap grid; custom pages as the design
    // mode command says.
    void ApplyPageDesignDisplay(bool custom) override {
        TDesignMode& design = main_.Design();
        design.RefreshDesignLooks();
        const bool grid = custom && design.SnapGridWanted();
        if (main_.thMain->ShowSnapPoints() != grid)
            design.ApplySnapGrid(grid);
    }
    bool RefreshInformation() override {
        main_.RefreshPage(true, false);
        return !main_.RunModeMenu().RefreshingConnections().empty();
    }
    void ShowPageMessagePanel(bool show) override { main_.ShowPageMessagePanel(show); }
    void AddNewSet(QTreeWidgetItem* root) override { main_.CustomSets().AddNewSet(root); }
    void ForgetCustomPageSet(const QTreeWidgetItem* root) override { main_.CustomSets().ForgetCustomPageSet(root); }
    void MarkCustomPagesModified(IPagePort& page) override { main_.MarkCustomPagesModified(page); }

private:
    TfrmMain& main_;
    bool enabledBeforeWait_ = true;
};

void TfrmMain::InstallPageTrees() {
    trees_ = std::make_unique<TPageTrees>(
        std::make_unique<TPageTreesView>(*this),
        TPageTreesControls{*tvTemplates, *tvCustom, *thMain, {treeEditors_[0], treeEditors_[1]}, *panBlankOut,
                           *panMessageBlankOut, *lblMessageBlankOut});
    trees_->Install(ActionRules);
    eventsSinceRules_.AddQuietReceiver(trees_->RowsDueTimer());
}

// ---- The core's calls about pages --------------------------------------------------------------

void TfrmMain::UpdateUnavailablePages(TLiveConnection& live) { trees_->UpdateUnavailablePages(live); }

void TfrmMain::RepaintPageItems(TLiveConnection& live) {
    if (Seams.RepaintPageItems)
        Seams.RepaintPageItems(live);
    else
        trees_->RepaintPageItems(live);
}

bool TfrmMain::MarkPageItemsDue(const TLiveConnection& live) {
    if (Seams.RepaintPageItems)
        return false;
    trees_->MarkRowsDue(live);
    return true;
}

bool TfrmMain::IsPageUnavailable(const IPagePort& page) const { return trees_->IsPageUnavailable(page); }

void TfrmMain::SetPageSelectable(const IPagePort&, bool) { trees_->RepaintTrees(); }

void TfrmMain::ShowConnectionInTree(TLiveConnection& live) { trees_->ShowConnectionInTree(live); }

TVirtualTemplate* TfrmMain::NewPage(bool custom, bool asRoot) { return trees_->NewPage(custom, asRoot); }

bool TfrmMain::DeletePageSet(QTreeWidgetItem* root) { return trees_->DeletePageSet(root); }

// ---- TPageTrees: wiring ------------------------------------------------------------------------

// Connections' cycles hand over one by one, a few milliseconds apart when their intervals run
// out together, and with many connections their bunches follow each other through the second;
// each paint of the tree costs the same whatever it draws (the window under the rows is drawn
// first), so the rows of cycles whose pages are not on show wait for the next paint of the page
// on show, which draws every due row with its own, or this long when none comes first (a
// second, the interval of the busiest connections).
constexpr std::chrono::milliseconds RowsDueSpan{1000};

TPageTrees::TPageTrees(std::unique_ptr<IPageTreesWindow> window, TPageTreesControls controls)
    : window_(std::move(window)), controls_(controls) {
    rowsDueTimer_.setSingleShot(true);
    rowsDueTimer_.setInterval(RowsDueSpan);
    QObject::connect(&rowsDueTimer_, &QTimer::timeout, &lifetime_, [this] { DrawDueRows(); });
}

// An open name editor closes with the trees, answered by nothing.
TPageTrees::~TPageTrees() {
    for (TPageTreeEditDelegate* editor : controls_.Delegates) {
        editor->Refusal = nullptr;
        editor->Warn = nullptr;
        editor->Accepted = nullptr;
        editor->Look = nullptr;
    }
}

void TPageTrees::Install(TActionRules& rules) {
    QTreeWidget* packages = &controls_.Packages;
    QTreeWidget* custom = &controls_.Custom;
    QObject::connect(packages, &QTreeWidget::itemSelectionChanged, &lifetime_,
                     [this] { tvTemplatesAfterSelectionChange(); });
    QObject::connect(custom, &QTreeWidget::itemSelectionChanged, &lifetime_,
                     [this] { tvCustomAfterSelectionChange(); });

    // Drawing: a page's state and that of the worst page below it, a package root's icon; the
    // item being renamed is drawn without its state.
    for (TPageTreeEditDelegate* delegate : controls_.Delegates) {
        TPageTreeEditDelegate& editor = *delegate;
        editor.Look = [this](const QModelIndex& index) {
            TTreeItemLook look;
            look.Text = index.data().toString();
            if (const TVirtualTemplate* page = PageOfIndex(index)) {
                look.State = page->State();
                look.WorstSubState = WorstSubPageState(page->TreeItem, [](const QTreeWidgetItem* item) {
                    const auto* sub = static_cast<const TVirtualTemplate*>(item->data(0, PageRole).value<void*>());
                    return sub ? int(sub->State()) : 0;
                });
                look.Selectable = page->Selectable();
                look.Unavailable = IsItemUnavailable(page->TreeItem);
                look.Edited = editedTreeItem_ && page->TreeItem == editedTreeItem_;
            }
            if (auto* live = static_cast<TLiveConnection*>(index.data(ConnectionRootRole).value<void*>())) {
                look.Root = true;
                LoadPackageSmallIcon(live->PackageName, look.PackageIcon);
            }
            return look;
        };

        // Renaming in place.
        editor.Refusal = [this](const QString& text) {
            return editedTreeItem_ ? PageNameRefusal(editedTreeItem_, text) : std::string();
        };
        editor.Warn = [](const std::string& warning) { Notifier().ShowBox(TBoxKind::Warning, warning); };
        editor.Accepted = [this](const QModelIndex&, const QString& text) {
            if (TVirtualTemplate* page = FindPageByTreeItem(editedTreeItem_))
                page->SetCaption(text.toStdString());
        };
        QObject::connect(&editor, &QAbstractItemDelegate::closeEditor, &lifetime_, [this] { EndPageRename(); });
    }

    // The custom tree's commands.
    auto customSelected = [this, custom] {
        return LiveConnections().Count() > 0 && window_->VisualTabShown() && TreeSelection(custom) != nullptr;
    };
    for (const char* name : {"actNewCustomPage", "actDeleteCustomPage", "actRenameCustomPage", "actPageOptions"})
        rules[name] = customSelected;
    rules["actMoveCustomPageUp"] = [custom, customSelected] {
        QTreeWidgetItem* item = TreeSelection(custom);
        return customSelected() && item->parent() && item->parent()->indexOfChild(item) > 0;
    };
    rules["actMoveCustomPageDown"] = [custom, customSelected] {
        QTreeWidgetItem* item = TreeSelection(custom);
        return customSelected() && item->parent() &&
               item->parent()->indexOfChild(item) < item->parent()->childCount() - 1;
    };
    const auto on = [this](const char* name, std::function<void()> run) {
        QObject::connect(window_->Action(name), &QAction::triggered, &lifetime_, [run = std::move(run)] { run(); });
    };
    on("actNewCustomPage", [this] {
        if (TVirtualTemplate* page = NewPage(true, false))
            MarkCustomSetOf(page->TreeItem);
    });
    on("actDeleteCustomPage", [this, custom] {
        QTreeWidgetItem* item = TreeSelection(custom);
        if (!item)
            return;
        // The set stays open when a page of it goes; a deleted root takes its set along.
        QTreeWidgetItem* root = item->parent() ? RootTreeItem(item) : nullptr;
        if (DeletePage(true, true, item, true) && root)
            MarkCustomSetOf(root);
    });
    on("actRenameCustomPage", [this, custom] {
        MarkCustomSetOf(TreeSelection(custom));
        BeginPageRename(true);
    });
    on("actMoveCustomPageUp", [this] { MoveCustomPage(-1); });
    on("actMoveCustomPageDown", [this] { MoveCustomPage(1); });
    on("actPageOptions", [this, custom] {
        QTreeWidgetItem* item = TreeSelection(custom);
        TVirtualTemplate* page = FindPageByTreeItem(item);
        TFormRegistry* forms = window_->Forms();
        if (!page || !forms)
            return;
        if (EditPageOptions(forms->Get<TfrmPageOptions>(), *page, window_->Action("actDesignMode")->isChecked()))
            MarkCustomSetOf(item);
        RepaintTrees();
    });
}

void TPageTrees::MarkCustomSetOf(QTreeWidgetItem* item) {
    if (TVirtualTemplate* root = FindPageByTreeItem(RootTreeItem(item)))
        window_->MarkCustomPagesModified(*root);
}

void TPageTrees::RepaintTrees() {
    controls_.Packages.viewport()->update();
    controls_.Custom.viewport()->update();
}

// ---- Pages and sets ---------------------------------------------------------------------------

TVirtualTemplate& TPageTrees::CreatePage(QTreeWidgetItem* item, bool custom) {
    auto owned = std::make_unique<TVirtualTemplate>();
    owned->TreeItem = item;
    owned->IsCustom = custom;
    owned->ID = NewUniqueId();
    if (item) {
        owned->SetCaption(item->text(0).toStdString());
        if (custom)
            owned->CustomSetRoot = RootTreeItem(item);
    }
    TVirtualTemplate& page = controls_.Canvas.AddPage(std::move(owned));
    if (item)
        item->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(&page)));
    lastCreatedPage_ = &page;
    return page;
}

TVirtualTemplate* TPageTrees::FindPageByTreeItem(const QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    for (const auto& page : controls_.Canvas.Pages)
        if (page->TreeItem == item)
            return page.get();
    return nullptr;
}

void TPageTrees::DeleteCanvasPage(TVirtualTemplate* page) {
    if (currentPage_ == page)
        currentPage_ = nullptr;
    if (lastCreatedPage_ == page)
        lastCreatedPage_ = nullptr;
    controls_.Canvas.DeletePage(page);
}

void TPageTrees::RemovePagesFromCanvas(const std::vector<TVirtualTemplate*>& pages,
                                       const std::vector<TLiveConnection*>& lives) {
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        for (TLiveConnection* live : lives) {
            std::erase(live->Pages, *page);
            if (live->RefreshThread)
                for (const auto& component : (*page)->Components)
                    live->RefreshThread->ForgetComponent(component.get());
        }
        DeleteCanvasPage(*page);
    }
}

bool TPageTrees::DeletePageSet(QTreeWidgetItem* root) {
    std::vector<QTreeWidgetItem*> items{root};
    CollectSubItems(root, items);
    std::vector<TVirtualTemplate*> pages;
    std::vector<TLiveConnection*> connections;
    for (QTreeWidgetItem* item : items)
        if (TVirtualTemplate* page = FindPageByTreeItem(item)) {
            pages.push_back(page);
            page->CollectConnections(connections);
        }
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox(connections, "Closing custom pages...");
    if (!holds)
        return false;
    const bool shown = currentPage_ && std::find(pages.begin(), pages.end(), currentPage_) != pages.end();
    // Another open set's root follows a shown set, as after a deleted root.
    const auto [next, selected] = SelectionAfterRoot(root);
    RemovePagesFromCanvas(pages, connections);
    window_->ForgetCustomPageSet(root);
    ForgetTreeItems(root);
    {
        const QSignalBlocker block(&controls_.Custom);
        delete root;
    }
    holds.reset();
    if (shown && !window_->Closing()) {
        if (selected)
            ShowTreeItem(next, selected);
        else
            SelectPage(false);
    }
    window_->RepaintStatusBar();
    return true;
}

// On the Visual tab the selected page is shown again, by the selection handler of the tree that
// has the selection (package tree first).
void TPageTrees::TabChanged() {
    const bool visual = window_->VisualTabShown();
    if (visual && TreeSelection(&controls_.Packages))
        tvTemplatesAfterSelectionChange();
    else if (visual && TreeSelection(&controls_.Custom))
        tvCustomAfterSelectionChange();
    ShowConnectionUnavailable(visual && IsItemUnavailable(TreeSelection(&controls_.Packages)));
}

// ---- Selection ---------------------------------------------------------------------------------

void TPageTrees::tvTemplatesAfterSelectionChange() { TreeSelectionChanged(&controls_.Packages); }

void TPageTrees::tvCustomAfterSelectionChange() { TreeSelectionChanged(&controls_.Custom); }

// The selection goes back to the item selected before (when it is of this tree), but the
// keyboard's current item stays on the refused one, so the arrow keys can pass it.
void TPageTrees::RefuseTreeSelection(QTreeWidget* tree, QTreeWidgetItem* item) {
    item->setExpanded(!item->isExpanded());
    const QSignalBlocker block(tree);
    tree->clearSelection();
    if (previousTreeItem_ && previousTreeItem_->treeWidget() == tree)
        previousTreeItem_->setSelected(true);
}

void TPageTrees::TreeSelectionChanged(QTreeWidget* tree) {
    bool custom = tree == &controls_.Custom;
    QTreeWidgetItem* item = TreeSelection(tree);
    // Package pages that cannot be selected are refused even in design mode.
    if (TVirtualTemplate* page = FindPageByTreeItem(item);
        page && !page->Selectable() && !(custom && window_->Action("actDesignMode")->isChecked())) {
        RefuseTreeSelection(tree, item);
        return;
    }
    window_->CoverPageArea(true, !custom && window_->AlarmsTabShown());
    SelectQuietly(custom ? &controls_.Packages : &controls_.Custom, nullptr);
    if (!item && previousTreeItem_) {
        // The selection was cleared: the item selected before comes back, in its own tree.
        QTreeWidget* previousTree = previousTreeItem_->treeWidget();
        SelectQuietly(previousTree, previousTreeItem_);
        item = previousTreeItem_;
        custom = previousTree == &controls_.Custom;
    }
    SelectPage(false);
    window_->ApplyPageDesignDisplay(custom);
    window_->RepaintStatusBar();
    ShowConnectionUnavailable(!custom && window_->VisualTabShown() && IsItemUnavailable(item));
    window_->CoverPageArea(false, false);
    FirstDisplayRefresh(!custom, item);
    previousTreeItem_ = item;
    window_->UpdateActions();
}

// A page whose information metrics are not refreshed on connection has them refreshed the
// first time it is shown (again after a cancelled refresh).
void TPageTrees::FirstDisplayRefresh(bool checkAvailable, QTreeWidgetItem* item) {
    TVirtualTemplate* page = currentPage_;
    if (!page || page->RefreshOnConnect || page->RefreshedOnce || (checkAvailable && IsItemUnavailable(item)))
        return;
    if (std::all_of(page->Components.begin(), page->Components.end(),
                    [](const auto& component) { return component->IsDecoration(); }))
        return;
    window_->ShowPageMessagePanel(true);
    QCoreApplication::processEvents();
    const bool requested = window_->RefreshInformation();
    if (currentPage_ != page)
        return; // another page came up meanwhile, or this one went
    page->RefreshedOnce = true;
    if (!requested)
        window_->ShowPageMessagePanel(false); // nothing was asked: nothing will end it
}

void TPageTrees::ShowTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    SelectQuietly(tree, item);
    TreeSelectionChanged(tree);
}

void TPageTrees::SelectPage(bool uncover) {
    const QTreeWidgetItem* package = TreeSelection(&controls_.Packages);
    const QTreeWidgetItem* custom = TreeSelection(&controls_.Custom);
    TVirtualTemplate* current = nullptr;
    for (const auto& page : controls_.Canvas.Pages)
        if (page->TreeItem && (page->TreeItem == package || page->TreeItem == custom))
            current = page.get();
    for (const auto& page : controls_.Canvas.Pages)
        if (page.get() != current)
            page->HidePage();
    currentPage_ = current;
    if (current && window_->VisualTabShown()) {
        current->ShowPage();
        current->RepaintPage();
    }
    if (uncover)
        controls_.PageCover.hide();
}

void TPageTrees::ShowConnectionUnavailable(bool show) {
    QWidget& cover = controls_.UnavailableCover;
    if (!show) {
        cover.hide();
        return;
    }
    controls_.UnavailableText.setText("Connection not available");
    cover.setGeometry(controls_.Canvas.rect());
    cover.show();
    cover.raise();
}

// ---- New and deleted pages ---------------------------------------------------------------------

TVirtualTemplate* TPageTrees::NewPage(bool custom, bool asRoot) {
    if (window_->Closing())
        return nullptr;
    QTreeWidget* tree = custom ? &controls_.Custom : &controls_.Packages;
    QTreeWidgetItem* parent = asRoot ? nullptr : TreeSelection(tree);
    if (!asRoot && !parent)
        return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromLatin1(NewPageName));
    if (parent) {
        parent->addChild(item);
        item->setText(0, UniqueNewPageName(item));
        parent->setExpanded(true);
    } else {
        tree->addTopLevelItem(item);
        if (custom)
            window_->AddNewSet(item);
    }
    TVirtualTemplate& page = CreatePage(item, custom);
    SelectQuietly(tree, item);
    TreeSelectionChanged(tree);
    if (asRoot)
        window_->ShowVisualTab();
    QCoreApplication::processEvents();
    tree->scrollToItem(item);
    if (TreeSelection(tree) == item)
        BeginPageRename(custom);
    return &page;
}

bool TPageTrees::DeletePage(bool custom, bool ask, QTreeWidgetItem* item, bool showWait) {
    if (ask && Notifier().ShowBox(TBoxKind::Confirmation, DeletePageText) != TBoxAnswer::Yes)
        return false;
    QTreeWidget* tree = custom || !TreeSelection(&controls_.Packages) ? &controls_.Custom : &controls_.Packages;
    if (!item)
        item = TreeSelection(tree);
    if (!item)
        return false;
    tree = item->treeWidget();
    if (showWait)
        window_->ShowWaitBox();
    const auto endWait = [&] {
        if (showWait)
            window_->HideWaitBox();
    };

    // The pages of the branch, and every connection whose thread walks one or serves a
    // component of one.
    std::vector<TVirtualTemplate*> pages;
    for (const auto& page : controls_.Canvas.Pages)
        if (IsTreeItemWithin(page->TreeItem, item))
            pages.push_back(page.get());
    std::vector<TLiveConnection*> connections;
    for (TLiveConnection* live : LiveConnections().Items())
        if (std::any_of(pages.begin(), pages.end(), [live](TVirtualTemplate* page) {
                return std::find(live->Pages.begin(), live->Pages.end(), page) != live->Pages.end();
            }))
            connections.push_back(live);
    for (TVirtualTemplate* page : pages)
        page->CollectConnections(connections);
    const bool done =
        window_->WhileParked(connections, [&] { RemovePagesFromCanvas(pages, LiveConnections().Items()); });
    if (!done) {
        endWait();
        return false;
    }

    // A set whose root goes is closed with it.
    if (tree == &controls_.Custom && !item->parent())
        window_->ForgetCustomPageSet(item);
    // What is selected next: the branch's root, or for a deleted root what follows a root.
    QTreeWidget* next = tree;
    QTreeWidgetItem* selected = RootTreeItem(item);
    if (selected == item) {
        std::tie(next, selected) = SelectionAfterRoot(item);
        if (next != tree)
            next->viewport()->update();
    }
    ForgetTreeItems(item);
    SelectQuietly(next, selected);
    {
        const QSignalBlocker block(tree);
        delete item;
    }
    currentPage_ = nullptr;
    if (!window_->Closing())
        TreeSelectionChanged(next);
    endWait();
    return true;
}

std::pair<QTreeWidget*, QTreeWidgetItem*> TPageTrees::SelectionAfterRoot(const QTreeWidgetItem* root) const {
    QTreeWidget* tree = root->treeWidget();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i) != root)
            return {tree, tree->topLevelItem(i)};
    if (tree == &controls_.Custom && LiveConnections().Count() > 0) {
        QTreeWidgetItem* selected = TreeSelection(&controls_.Packages);
        return {&controls_.Packages, selected ? selected : ConnectionRoot(*LiveConnections().Items().front())};
    }
    return {tree, nullptr};
}

void TPageTrees::ForgetTreeItems(QTreeWidgetItem* root) {
    std::vector<QTreeWidgetItem*> items{root};
    CollectSubItems(root, items);
    SetItemsUnavailable(items, false);
    for (QTreeWidgetItem* item : items) {
        if (previousTreeItem_ == item)
            previousTreeItem_ = nullptr;
        if (editedTreeItem_ == item)
            editedTreeItem_ = nullptr;
    }
}

// ---- Renaming and moving -----------------------------------------------------------------------

void TPageTrees::BeginPageRename(bool custom) {
    QTreeWidget* tree = custom ? &controls_.Custom : &controls_.Packages;
    QTreeWidgetItem* item = TreeSelection(tree);
    if (!item)
        return;
    editedTreeItem_ = item;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree->editItem(item, 0);
}

void TPageTrees::EndPageRename() {
    QTreeWidgetItem* item = editedTreeItem_;
    editedTreeItem_ = nullptr;
    if (!item)
        return;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (QTreeWidget* tree = item->treeWidget())
        tree->viewport()->update();
}

void TPageTrees::MoveCustomPage(int step) {
    QTreeWidget& custom = controls_.Custom;
    QTreeWidgetItem* item = TreeSelection(&custom);
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        return;
    const int index = parent->indexOfChild(item) + step;
    if (index < 0 || index >= parent->childCount())
        return;
    {
        const QSignalBlocker block(&custom);
        MoveChild(parent, item, index);
        custom.setCurrentItem(item);
    }
    MarkCustomSetOf(item);
}

// ---- The package tree --------------------------------------------------------------------------

void TPageTrees::ShowConnectionInTree(TLiveConnection& live) {
    TPageSetReader reader;
    reader.Canvas = &controls_.Canvas;
    reader.LiveConnection = &live;
    std::string fileName;
    PackagePagesFileName(live, fileName);
    QTreeWidgetItem* root = nullptr;
    try {
        root = LoadPageSet(reader, fileName);
    } catch (const std::exception& e) {
        Notifier().ShowBox(TBoxKind::Error, e.what());
    }
    // Pages that cannot be read still leave a root, so the connection can be disconnected.
    const bool pages = root != nullptr;
    if (!root) {
        root = new QTreeWidgetItem;
        root->setText(0, QString::fromStdString(live.Name));
    }
    root->setData(0, ConnectionRootRole, QVariant::fromValue(static_cast<void*>(&live)));
    for (TVirtualTemplate* page : reader.Pages)
        if (page->TreeItem)
            page->TreeItem->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(page)));
    controls_.Packages.addTopLevelItem(root);
    connectionRoots_[&live] = root;
    drawnPageStates_.erase(&live); // rows made anew: none drawn for a cycle yet
    if (!pages)
        return;
    if (GetSettings().ExpandConnectionTree)
        root->setExpanded(true);
    ShowTreeItem(&controls_.Packages, root);
}

QTreeWidgetItem* TPageTrees::ConnectionRoot(const TLiveConnection& live) const {
    const auto found = connectionRoots_.find(&live);
    return found == connectionRoots_.end() ? nullptr : found->second;
}

// The root item's caption is the connection's name with the page count after it (names are
// stored trimmed).
TLiveConnection* TPageTrees::SelectedPackageConnection() const {
    QTreeWidgetItem* item = controls_.Packages.currentItem();
    if (!item)
        return nullptr;
    return LiveConnections().Find(PageNameFromCaption(RootTreeItem(item)->text(0).toStdString()));
}

TLiveConnection* TPageTrees::ShownConnection() const {
    if (currentPage_ && !currentPage_->IsCustom)
        return currentPage_->LiveConnection;
    if (QTreeWidgetItem* root = RootTreeItem(TreeSelection(&controls_.Packages)))
        return static_cast<TLiveConnection*>(root->data(0, ConnectionRootRole).value<void*>());
    return nullptr;
}

// Only its own (package) pages go: a custom page lists every connection it shows, and the sets
// linked to this one are closed before where the user disconnects (a page of them may hold
// other connections' too). A custom page still showing it (a close without the protocol, a
// connection that failed) loses the components of this one, which are freed with it. A page
// leaves the connection's list as it goes, so the list is walked as a copy.
void TPageTrees::RemoveConnectionPages(TLiveConnection& live, bool stopped) {
    if (stopped) {
        for (IPagePort* page : std::vector<IPagePort*>(live.Pages))
            for (const auto& candidate : controls_.Canvas.Pages)
                if (candidate.get() == page && candidate->LiveConnection == &live) {
                    DeleteCanvasPage(candidate.get());
                    break;
                }
        for (const auto& candidate : controls_.Canvas.Pages)
            if (candidate->IsCustom)
                candidate->DeleteComponentsOf(live);
    }
    live.Pages.clear();
    drawnPageStates_.erase(&live);
    if (QTreeWidgetItem* root = ConnectionRoot(live)) {
        ForgetTreeItems(root);
        connectionRoots_.erase(&live);
        // No selection handler in the middle of it: the window makes the next selection.
        const QSignalBlocker block(&controls_.Packages);
        delete root;
    }
}

void TPageTrees::UpdateUnavailablePages(TLiveConnection& live) {
    bool current = false;
    std::vector<QTreeWidgetItem*> items;
    for (IPagePort* port : live.Pages) {
        TVirtualTemplate* page = nullptr;
        for (const auto& candidate : controls_.Canvas.Pages)
            if (candidate.get() == port)
                page = candidate.get();
        if (!page || !page->TreeItem)
            continue;
        items.push_back(page->TreeItem);
        current = current || page == currentPage_;
    }
    SetItemsUnavailable(items, !live.Connected);
    controls_.Packages.viewport()->update();
    if (current)
        ShowConnectionUnavailable(!live.Connected && window_->VisualTabShown());
}

// A cycle changes only its own pages' states: the discs of their rows and of the rows above
// them (whose arrows show the worst state below) are drawn again, not both trees whole at
// every cycle of every connection, and not at all when no page of the connection changed its
// state since its rows were last drawn for a cycle (what else a row shows, Qt redraws as it
// changes). Custom pages take no state from a cycle. The rows are found when they are drawn:
// the tree may have scrolled or lost the connection in between.
void TPageTrees::RepaintPageItems(TLiveConnection& live) {
    const auto drawn = drawnPageStates_.find(&live);
    if (drawn == drawnPageStates_.end() || PageStates(live) != drawn->second)
        MarkRowsDue(live);
    const auto& pages = live.Pages;
    if (currentPage_ && std::find(pages.begin(), pages.end(), currentPage_) != pages.end())
        DrawDueRows(); // in the paint of the page on show, which the cycle has just asked for
}

// The first connection of a bunch arms the timer (from a refresh thread through a post to
// this thread); the others only join the set until the timer runs out.
void TPageTrees::MarkRowsDue(const TLiveConnection& live) {
    std::lock_guard lock(rowsDueLock_);
    rowsDue_.insert(&live);
    if (rowsDueArmed_)
        return;
    rowsDueArmed_ = true;
    if (QThread::currentThread() == lifetime_.thread())
        rowsDueTimer_.start();
    else
        QMetaObject::invokeMethod(&rowsDueTimer_, [this] { rowsDueTimer_.start(); }, Qt::QueuedConnection);
}

// A connection marked from its refresh thread may have gone since: only those still listed
// with a root are looked at.
void TPageTrees::DrawDueRows() {
    std::set<const TLiveConnection*> due;
    {
        std::lock_guard lock(rowsDueLock_);
        due.swap(rowsDue_);
        rowsDueArmed_ = false;
    }
    rowsDueTimer_.stop();
    std::vector<const QTreeWidgetItem*> changed;
    for (TLiveConnection* live : LiveConnections().Items()) {
        if (!due.count(live) || !connectionRoots_.count(live))
            continue;
        TPageStates states = PageStates(*live);
        TPageStates& drawn = drawnPageStates_[live];
        if (states == drawn)
            continue;
        drawn = std::move(states);
        for (const auto& [page, state] : drawn)
            changed.push_back(page->TreeItem);
    }
    const QRegion rows = TreeStateBoxes(controls_.Packages, changed);
    if (!rows.isEmpty())
        controls_.Packages.viewport()->update(rows);
}

TPageTrees::TPageStates TPageTrees::PageStates(const TLiveConnection& live) const {
    TPageStates states;
    for (const TVirtualTemplate* page : PackagePagesInTree(live))
        states.emplace_back(page, page->State());
    return states;
}

std::vector<const TVirtualTemplate*> TPageTrees::PackagePagesInTree(const TLiveConnection& live) const {
    std::vector<const TVirtualTemplate*> pages;
    for (IPagePort* port : live.Pages)
        for (const auto& candidate : controls_.Canvas.Pages)
            if (candidate.get() == port && candidate->TreeItem)
                pages.push_back(candidate.get());
    return pages;
}

bool TPageTrees::IsPageUnavailable(const IPagePort& port) const {
    const auto* page = dynamic_cast<const TVirtualTemplate*>(&port);
    return page && IsItemUnavailable(page->TreeItem);
}

void TPageTrees::SetItemsUnavailable(const std::vector<QTreeWidgetItem*>& items, bool unavailable) {
    std::lock_guard lock(unavailableLock_);
    for (const QTreeWidgetItem* item : items)
        if (unavailable)
            unavailablePageItems_.insert(item);
        else
            unavailablePageItems_.erase(item);
}

bool TPageTrees::IsItemUnavailable(const QTreeWidgetItem* item) const {
    if (!item)
        return false;
    std::lock_guard lock(unavailableLock_);
    return unavailablePageItems_.count(item) > 0;
}

} // namespace zt

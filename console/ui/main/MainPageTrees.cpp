// TfrmMain's page trees and page display: both trees' selection handlers (pages that cannot be
// selected, the covers, the design display, "Connection not available", the first display's
// refresh of information metrics), the custom tree's page commands (new, delete, rename in
// place, move, options), the background picture and the page area's cover.
//
// Deleting pages frees their components, which the refresh threads serving them walk: the
// pages go only while every thread concerned is parked, through the one wait helper.
#include "console/ui/main/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/options/PageOptions.h"
#include "console/ui/main/PageTree.h"
#include "console/ui/main/PageTreeEditor.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/PleaseWait.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <utility>

namespace zt {

namespace {

constexpr char DeletePageText[] =
    "Deleting the selected page will remove all visual components\r\nand metrics that are attached to this "
    "page.\r\n\r\nAre you sure you want to delete the selected page?";
constexpr char BackgroundMissingText[] = "The background image file you specified does not exist.";
constexpr char BackgroundKindText[] =
    "The background image file you selected is neither a jpeg (jpg) or bitmap (bmp) file.";

QTreeWidgetItem* TreeSelection(const QTreeWidget* tree) { return tree->selectedItems().value(0); }

// Selects item (or nothing) in tree without running its selection handler.
void SelectQuietly(QTreeWidget* tree, QTreeWidgetItem* item) {
    const QSignalBlocker block(tree);
    if (item)
        tree->setCurrentItem(item);
    else
        tree->clearSelection();
}

// The picture file of the setting, or why it cannot be shown (a warning's text).
std::string ReadBackgroundPicture(const std::string& fileName, QImage& picture) {
    const QString name = QString::fromStdString(fileName);
    const qsizetype dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).trimmed().toLower();
    std::error_code error;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
        return BackgroundMissingText;
    const bool jpeg = extension == "jpg" || extension == "jpeg";
    if (!jpeg && extension != "bmp")
        return BackgroundKindText;
    // Decoded as the extension says; a file that is not what it claims is not shown.
    QImageReader reader(name, jpeg ? "jpeg" : "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    if (!reader.read(&picture) || picture.isNull())
        return BackgroundKindText;
    return {};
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

} // namespace

// ---- Wiring ------------------------------------------------------------------------------------

void TfrmMain::InstallPageTrees() {
    connect(tvTemplates, &QTreeWidget::itemSelectionChanged, this,
            [this] { tvTemplatesAfterSelectionChange(); });
    connect(tvCustom, &QTreeWidget::itemSelectionChanged, this, [this] { tvCustomAfterSelectionChange(); });

    // Renaming in place.
    treeEditor_->Refusal = [this](const QString& text) {
        return EditedTreeItem ? PageNameRefusal(EditedTreeItem, text) : std::string();
    };
    treeEditor_->Warn = [](const std::string& warning) { Notifier().ShowBox(TBoxKind::Warning, warning); };
    treeEditor_->Accepted = [this](const QModelIndex&, const QString& text) {
        if (TVirtualTemplate* page = FindPageByTreeItem(EditedTreeItem))
            page->SetCaption(text.toStdString());
    };
    connect(treeEditor_, &QAbstractItemDelegate::closeEditor, this, [this] { EndPageRename(); });
    const auto previousLook = TreeDelegate->Look;
    TreeDelegate->Look = [this, previousLook](const QModelIndex& index) {
        TTreeItemLook look = previousLook ? previousLook(index) : TTreeItemLook{};
        const auto* page = static_cast<const TVirtualTemplate*>(index.data(PageRole).value<void*>());
        look.Edited = page && EditedTreeItem && page->TreeItem == EditedTreeItem;
        return look;
    };

    // The custom tree's commands.
    auto customSelected = [this] {
        return LiveConnections().Count() > 0 && visualTab_ && TreeSelection(tvCustom) != nullptr;
    };
    for (const char* name : {"actNewCustomPage", "actDeleteCustomPage", "actRenameCustomPage", "actPageOptions"})
        ActionRules[name] = customSelected;
    ActionRules["actMoveCustomPageUp"] = [this, customSelected] {
        QTreeWidgetItem* item = TreeSelection(tvCustom);
        return customSelected() && item->parent() && item->parent()->indexOfChild(item) > 0;
    };
    ActionRules["actMoveCustomPageDown"] = [this, customSelected] {
        QTreeWidgetItem* item = TreeSelection(tvCustom);
        return customSelected() && item->parent() &&
               item->parent()->indexOfChild(item) < item->parent()->childCount() - 1;
    };
    connect(Action("actNewCustomPage"), &QAction::triggered, this, [this] {
        if (TVirtualTemplate* page = NewPage(true, false))
            MarkCustomSetOf(page->TreeItem);
    });
    connect(Action("actDeleteCustomPage"), &QAction::triggered, this, [this] {
        QTreeWidgetItem* item = TreeSelection(tvCustom);
        if (!item)
            return;
        // The set stays open when a page of it goes; a deleted root takes its set along.
        QTreeWidgetItem* root = item->parent() ? RootTreeItem(item) : nullptr;
        if (DeletePage(true, true, item, true) && root)
            MarkCustomSetOf(root);
    });
    connect(Action("actRenameCustomPage"), &QAction::triggered, this, [this] {
        MarkCustomSetOf(TreeSelection(tvCustom));
        BeginPageRename(true);
    });
    connect(Action("actMoveCustomPageUp"), &QAction::triggered, this, [this] { MoveCustomPage(-1); });
    connect(Action("actMoveCustomPageDown"), &QAction::triggered, this, [this] { MoveCustomPage(1); });
    connect(Action("actPageOptions"), &QAction::triggered, this, [this] {
        QTreeWidgetItem* item = TreeSelection(tvCustom);
        TVirtualTemplate* page = FindPageByTreeItem(item);
        if (!page || !setup_.Forms)
            return;
        if (EditPageOptions(setup_.Forms->Get<TfrmPageOptions>(), *page, Action("actDesignMode")->isChecked()))
            MarkCustomSetOf(item);
        tvTemplates->viewport()->update();
        tvCustom->viewport()->update();
    });
}

void TfrmMain::ReleasePageTrees() {
    EditedTreeItem = nullptr;
    treeEditor_->Refusal = nullptr;
    treeEditor_->Warn = nullptr;
    treeEditor_->Accepted = nullptr;
    treeEditor_->disconnect(this);
}

void TfrmMain::MarkCustomSetOf(QTreeWidgetItem* item) {
    if (TVirtualTemplate* root = FindPageByTreeItem(RootTreeItem(item)))
        MarkCustomPagesModified(*root);
}

// ---- Pages and sets ---------------------------------------------------------------------------

TVirtualTemplate& TfrmMain::CreatePage(QTreeWidgetItem* item, bool custom) {
    auto owned = std::make_unique<TVirtualTemplate>();
    owned->TreeItem = item;
    owned->IsCustom = custom;
    owned->ID = NewUniqueId();
    if (item) {
        owned->SetCaption(item->text(0).toStdString());
        if (custom)
            owned->CustomSetRoot = RootTreeItem(item);
    }
    TVirtualTemplate& page = thMain->AddPage(std::move(owned));
    if (item)
        item->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(&page)));
    LastCreatedPage = &page;
    return page;
}

void TfrmMain::RemovePagesFromCanvas(const std::vector<TVirtualTemplate*>& pages,
                                     const std::vector<TLiveConnection*>& lives) {
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        for (TLiveConnection* live : lives) {
            std::erase(live->Pages, *page);
            if (live->RefreshThread)
                for (const auto& component : (*page)->Components)
                    live->RefreshThread->ForgetComponent(component.get());
        }
        if (CurrentPageValue == *page)
            CurrentPageValue = nullptr;
        thMain->DeletePage(*page);
    }
}

// Takes the set out of tree and canvas while the refresh threads serving its components are
// parked; false when the wait was cancelled (nothing changed).
bool TfrmMain::DeletePageSet(QTreeWidgetItem* root) {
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
    const bool shown = CurrentPageValue && std::find(pages.begin(), pages.end(), CurrentPageValue) != pages.end();
    // Another open set's root follows a shown set, as after a deleted root.
    const auto [next, selected] = SelectionAfterRoot(root);
    RemovePagesFromCanvas(pages, connections);
    customSets_->ForgetCustomPageSet(root);
    ForgetTreeItems(root);
    {
        const QSignalBlocker block(tvCustom);
        delete root;
    }
    holds.reset();
    if (shown && !closing_) {
        if (selected)
            ShowTreeItem(next, selected);
        else
            SelectPage(false);
    }
    PaintStatusBar(true);
    return true;
}

void TfrmMain::SwitchDesignModeOn() {
    Action("actDesignMode")->setChecked(true);
    design_->actDesignModeExecute();
}

// On the Visual tab the selected page is shown again, by the selection handler of the tree that
// has the selection (package tree first).
void TfrmMain::TabChanged() {
    if (visualTab_ && TreeSelection(tvTemplates))
        tvTemplatesAfterSelectionChange();
    else if (visualTab_ && TreeSelection(tvCustom))
        tvCustomAfterSelectionChange();
    ShowConnectionUnavailable(visualTab_ && IsItemUnavailable(TreeSelection(tvTemplates)));
}

// ---- Selection ---------------------------------------------------------------------------------

void TfrmMain::tvTemplatesAfterSelectionChange() { TreeSelectionChanged(tvTemplates); }

void TfrmMain::tvCustomAfterSelectionChange() { TreeSelectionChanged(tvCustom); }

bool TfrmMain::IsItemUnavailable(const QTreeWidgetItem* item) const {
    if (!item)
        return false;
    std::lock_guard lock(unavailableLock_);
    return unavailablePageItems_.count(item) > 0;
}

// The selection goes back to the item selected before (when it is of this tree), but the
// keyboard's current item stays on the refused one, so the arrow keys can pass it.
void TfrmMain::RefuseTreeSelection(QTreeWidget* tree, QTreeWidgetItem* item) {
    item->setExpanded(!item->isExpanded());
    const QSignalBlocker block(tree);
    tree->clearSelection();
    if (PreviousTreeItem && PreviousTreeItem->treeWidget() == tree)
        PreviousTreeItem->setSelected(true);
}

void TfrmMain::TreeSelectionChanged(QTreeWidget* tree) {
    bool custom = tree == tvCustom;
    QTreeWidgetItem* item = TreeSelection(tree);
    // Package pages that cannot be selected are refused even in design mode.
    if (TVirtualTemplate* page = FindPageByTreeItem(item);
        page && !page->Selectable() && !(custom && Action("actDesignMode")->isChecked())) {
        RefuseTreeSelection(tree, item);
        return;
    }
    CoverPageArea(true, !custom && AlarmsTabShown);
    SelectQuietly(custom ? tvTemplates : tvCustom, nullptr);
    if (!item && PreviousTreeItem) {
        // The selection was cleared: the item selected before comes back, in its own tree.
        QTreeWidget* previousTree = PreviousTreeItem->treeWidget();
        SelectQuietly(previousTree, PreviousTreeItem);
        item = PreviousTreeItem;
        custom = previousTree == tvCustom;
    }
    SelectPage(false);
    ApplyPageDesignDisplay(custom);
    PaintStatusBar(true);
    ShowConnectionUnavailable(!custom && visualTab_ && IsItemUnavailable(item));
    CoverPageArea(false, false);
    FirstDisplayRefresh(!custom, item);
    PreviousTreeItem = item;
    UpdateActions();
}

// Package pages show in run mode and without the snap grid; custom pages as the design mode
// command says.
void TfrmMain::ApplyPageDesignDisplay(bool custom) {
    design_->RefreshDesignLooks();
    const bool grid = custom && design_->SnapGridWanted();
    if (thMain->ShowSnapPoints() != grid)
        design_->ApplySnapGrid(grid);
}

// A page whose information metrics are not refreshed on connection has them refreshed the
// first time it is shown (again after a cancelled refresh).
void TfrmMain::FirstDisplayRefresh(bool checkAvailable, QTreeWidgetItem* item) {
    TVirtualTemplate* page = CurrentPageValue;
    if (!page || page->RefreshOnConnect || page->RefreshedOnce || (checkAvailable && IsItemUnavailable(item)))
        return;
    if (std::all_of(page->Components.begin(), page->Components.end(),
                    [](const auto& component) { return component->IsDecoration(); }))
        return;
    ShowPageMessagePanel(true);
    QCoreApplication::processEvents();
    RefreshPage(true, false);
    if (CurrentPageValue != page)
        return;
    page->RefreshedOnce = true;
    if (runMenu_->RefreshingConnections().empty())
        ShowPageMessagePanel(false); // nothing was asked: nothing will end it
}

// ---- Covers ------------------------------------------------------------------------------------

void TfrmMain::CoverPageArea(bool show, bool wholeWindow) {
    if (!show) {
        panBlankOut2->hide();
        return;
    }
    QWidget* area = wholeWindow ? centralWidget() : panMainBack;
    if (panBlankOut2->parentWidget() != area)
        panBlankOut2->setParent(area);
    panBlankOut2->setGeometry(area->rect());
    panBlankOut2->show();
    panBlankOut2->raise();
    QCoreApplication::processEvents();
}

// ---- Pages -------------------------------------------------------------------------------------

TVirtualTemplate* TfrmMain::NewPage(bool custom, bool asRoot) {
    if (closing_)
        return nullptr;
    QTreeWidget* tree = custom ? tvCustom : tvTemplates;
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
            customSets_->AddNewSet(item);
    }
    TVirtualTemplate& page = CreatePage(item, custom);
    SelectQuietly(tree, item);
    TreeSelectionChanged(tree);
    if (asRoot) {
        const bool forced = ForceTabChange;
        ForceTabChange = true;
        SelectTab(tabVisual);
        ForceTabChange = forced;
    }
    QCoreApplication::processEvents();
    tree->scrollToItem(item);
    if (TreeSelection(tree) == item)
        BeginPageRename(custom);
    return &page;
}

bool TfrmMain::DeletePage(bool custom, bool ask, QTreeWidgetItem* item, bool showWait) {
    if (ask && Notifier().ShowBox(TBoxKind::Confirmation, DeletePageText) != TBoxAnswer::Yes)
        return false;
    QTreeWidget* tree = custom || !TreeSelection(tvTemplates) ? tvCustom : tvTemplates;
    if (!item)
        item = TreeSelection(tree);
    if (!item)
        return false;
    tree = item->treeWidget();
    const bool wasEnabled = isEnabled();
    if (showWait) {
        PleaseWait().ShowMessage(QStringLiteral("Please wait..."));
        setEnabled(false);
        QCoreApplication::processEvents();
    }
    const auto endWait = [&] {
        if (showWait) {
            PleaseWait().HideMessage();
            setEnabled(wasEnabled);
        }
    };

    // The pages of the branch, and every connection whose thread walks one or serves a
    // component of one.
    std::vector<TVirtualTemplate*> pages;
    for (const auto& page : thMain->Pages)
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
    const bool done = WhileParked(connections, [&] { RemovePagesFromCanvas(pages, LiveConnections().Items()); });
    if (!done) {
        endWait();
        return false;
    }

    // A set whose root goes is closed with it.
    if (tree == tvCustom && !item->parent()) {
        customSets_->ForgetCustomPageSet(item);
    }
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
    CurrentPageValue = nullptr;
    if (!closing_)
        TreeSelectionChanged(next);
    endWait();
    return true;
}

std::pair<QTreeWidget*, QTreeWidgetItem*> TfrmMain::SelectionAfterRoot(const QTreeWidgetItem* root) const {
    QTreeWidget* tree = root->treeWidget();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i) != root)
            return {tree, tree->topLevelItem(i)};
    if (tree == tvCustom && LiveConnections().Count() > 0) {
        QTreeWidgetItem* selected = TreeSelection(tvTemplates);
        return {tvTemplates, selected ? selected : ConnectionRoot(*LiveConnections().Items().front())};
    }
    return {tree, nullptr};
}

void TfrmMain::ShowTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    SelectQuietly(tree, item);
    TreeSelectionChanged(tree);
}

// ---- Renaming ----------------------------------------------------------------------------------

void TfrmMain::BeginPageRename(bool custom) {
    QTreeWidget* tree = custom ? tvCustom : tvTemplates;
    QTreeWidgetItem* item = TreeSelection(tree);
    if (!item)
        return;
    EditedTreeItem = item;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree->editItem(item, 0);
}

void TfrmMain::EndPageRename() {
    QTreeWidgetItem* item = EditedTreeItem;
    EditedTreeItem = nullptr;
    if (!item)
        return;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (QTreeWidget* tree = item->treeWidget())
        tree->viewport()->update();
}

// ---- Moving ------------------------------------------------------------------------------------

void TfrmMain::MoveCustomPage(int step) {
    QTreeWidgetItem* item = TreeSelection(tvCustom);
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        return;
    const int index = parent->indexOfChild(item) + step;
    if (index < 0 || index >= parent->childCount())
        return;
    {
        const QSignalBlocker block(tvCustom);
        MoveChild(parent, item, index);
        tvCustom->setCurrentItem(item);
    }
    MarkCustomSetOf(item);
}

// ---- Background ----------------------------------------------------------------------------------

void TfrmMain::ApplyBackground(bool showMessages) {
    const bool waitBox = !InFormShow;
    const bool wasEnabled = isEnabled();
    if (waitBox) {
        QCoreApplication::processEvents();
        PleaseWait().ShowMessage(QStringLiteral("Please wait..."));
        setEnabled(false);
    }
    if (design_->SnapGridWanted())
        design_->ApplySnapGrid(true);
    QImage picture;
    if (GetSettings().ShowBackgroundPic) {
        const std::string refusal = ReadBackgroundPicture(GetSettings().BackgroundPicFile, picture);
        if (!refusal.empty()) {
            picture = QImage();
            if (showMessages)
                Notifier().ShowBox(TBoxKind::Warning, refusal);
            ChangeSettings([](TSettings& s) { s.ShowBackgroundPic = false; });
        }
    }
    thMain->SetBackBitmap(picture);
    thMain->RefreshBackground();
    if (CurrentPageValue)
        for (const auto& component : CurrentPageValue->Components)
            component->UpdateLayout();
    if (waitBox) {
        setEnabled(wasEnabled);
        PleaseWait().HideMessage();
    }
}

} // namespace zt

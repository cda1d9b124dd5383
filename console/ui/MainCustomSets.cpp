// TfrmMain's custom page sets: the sets a user builds from components of any live connections,
// each one root of tvCustom, kept in a pages file of the user's choosing. Creating, opening,
// saving and closing them, the list of open sets with their files, the sets closed with a
// connection and the save offer at the program's close.
//
// A set's file changes only on Save or Save As, written whole through a temporary file; a set
// is marked by every edit (ModifiedCustomPages) and the mark goes only once the file is written.
#include "console/ui/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/PauseWait.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/FileDialog.h"
#include "console/ui/FormRegistry.h"
#include "console/ui/PageTree.h"
#include "console/ui/PauseWaitBox.h"
#include "console/ui/RefreshPause.h"
#include "console/ui/RunMenuModel.h"
#include "console/ui/SwapConnection.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace zt {

namespace {

constexpr char SetsOpenWhileBusyText[] =
    "You cannot open any custom pages whilst connections are connecting/disconnecting.";
constexpr char SetsOpenWhileLoadingText[] =
    "You cannot open any custom pages whilst other custom pages are currently loading.";
constexpr char SetsAlreadyOpenText[] = "This custom pages set is already open.";
constexpr char SetsIncompatibleText[] = "The custom pages set you have loaded is incompatible or invalid.";
constexpr char SetsNoneSelectedText[] =
    "You have no custom page selected.\r\n\r\nPlease highlight a page in your custom pages set so that "
    "Zentharion\r\nknows which set you want saved.";
constexpr char SetsSaveBeforeClosingText[] = "Save custom pages set before closing?";
constexpr char SetsPagesFilter[] = "Zentharion Pages File (*.pag)";

// One spelling of a path for comparing files: links and "." / ".." resolved.
std::string CanonicalPath(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(fileName, error);
    return error ? fileName : canonical.string();
}

// A linked file is taken by its own name (resolved, the dialog looks for the target's name in
// the link's folder and finds nothing).
TFileDialogSetup PagesFileDialog(const char* name, const char* title, bool save) {
    return {name, title, SetsPagesFilter, save, "pag",
            QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks};
}

// The root and every page item under it, each child before its own children.
std::vector<QTreeWidgetItem*> SetItems(QTreeWidgetItem* root) {
    std::vector<QTreeWidgetItem*> items{root};
    CollectSubItems(root, items);
    return items;
}

} // namespace

// ---- Wiring ------------------------------------------------------------------------------------

void TfrmMain::InstallCustomSets() {
    const std::pair<const char*, void (TfrmMain::*)()> commands[] = {
        {"actNewCustomPagesSet", &TfrmMain::actNewCustomPagesSetExecute},
        {"actOpenCustomPages", &TfrmMain::actOpenCustomPagesExecute},
        {"actSaveCustomPages", &TfrmMain::actSaveCustomPagesExecute},
        {"actSaveCustomPagesAs", &TfrmMain::actSaveCustomPagesAsExecute},
        {"actCloseCustomPages", &TfrmMain::actCloseCustomPagesExecute},
    };
    for (const auto& [name, run] : commands)
        connect(Action(name), &QAction::triggered, this, [this, run = run] { (this->*run)(); });
    // The custom tree's pop-up names the New command in full: a twin that follows the action.
    QAction* shared = Action("actNewCustomPagesSet");
    auto* twin = new QAction("New Custom Pages Set", popCustomPages);
    twin->setObjectName("miNewCustomPagesSet");
    popCustomPages->insertAction(shared, twin);
    popCustomPages->removeAction(shared);
    connect(twin, &QAction::triggered, shared, &QAction::trigger);
    const auto follow = [shared, twin] {
        twin->setEnabled(shared->isEnabled());
        twin->setIcon(shared->icon());
    };
    connect(shared, &QAction::changed, twin, follow);
    follow();
    auto live = [] { return LiveConnections().Count() > 0; };
    ActionRules["actNewCustomPagesSet"] = live;
    ActionRules["actOpenCustomPages"] = [] { return true; };
    auto save = [this, live] { return live() && !OpenCustomPageSets.empty() && visualTab_; };
    ActionRules["actSaveCustomPages"] = save;
    ActionRules["actSaveCustomPagesAs"] = save;
    ActionRules["actCloseCustomPages"] = [this, live] {
        return live() && tvCustom->topLevelItemCount() > 0 && !tvCustom->selectedItems().isEmpty() && visualTab_;
    };

    Seams.SelectLoadedCustomPageSet = [this] { SelectLoadedCustomPages(); };
    Seams.CloseLinkedCustomPages = [this](TLiveConnection& live) { return CloseLinkedCustomPages(live, true); };
    // The close disconnects each connection once its sets are closed (a modified one offered).
    Seams.DisconnectConnection = [this](TLiveConnection& live) {
        if (!CloseLinkedCustomPages(live, true))
            return false;
        RemoveConnection(live);
        return true;
    };
    Seams.OfferToSaveModifiedSets = [this] { return OfferToSaveModifiedSets(); };
}

// ---- Pages and sets ----------------------------------------------------------------------------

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

TfrmMain::TOpenCustomPageSet* TfrmMain::FindOpenCustomPageSet(const QTreeWidgetItem* root) {
    for (TOpenCustomPageSet& set : OpenCustomPageSets)
        if (set.Root == root)
            return &set;
    return nullptr;
}

void TfrmMain::ForgetCustomPageSet(const QTreeWidgetItem* root) {
    std::erase_if(OpenCustomPageSets, [root](const TOpenCustomPageSet& set) { return set.Root == root; });
    std::erase(ModifiedCustomPages, static_cast<const void*>(root));
    if (CustomPageSetToSave == root)
        CustomPageSetToSave = nullptr;
    if (LoadedCustomPageSetRoot == root)
        LoadedCustomPageSetRoot = nullptr;
}

void TfrmMain::MarkCustomPagesModified(IPagePort& page) {
    const auto* virtualPage = dynamic_cast<const TVirtualTemplate*>(&page);
    if (!virtualPage || !virtualPage->IsCustom || !virtualPage->CustomSetRoot)
        return;
    if (std::find(ModifiedCustomPages.begin(), ModifiedCustomPages.end(), virtualPage->CustomSetRoot) ==
        ModifiedCustomPages.end())
        ModifiedCustomPages.push_back(virtualPage->CustomSetRoot);
}

bool TfrmMain::IsCustomPageSetModified(const QTreeWidgetItem* root) const {
    return std::find(ModifiedCustomPages.begin(), ModifiedCustomPages.end(), root) != ModifiedCustomPages.end();
}

// Another open set (not except) kept in that file.
bool TfrmMain::CustomPageSetFileOpen(const std::string& fileName, const QTreeWidgetItem* except) const {
    const std::string wanted = CanonicalPath(fileName);
    return std::any_of(OpenCustomPageSets.begin(), OpenCustomPageSets.end(), [&](const TOpenCustomPageSet& set) {
        return set.Root != except && !set.FileName.empty() && CanonicalPath(set.FileName) == wanted;
    });
}

// Selects the set's root in the custom tree (its selection handler runs); one page is selected
// across both trees.
void TfrmMain::SelectCustomRoot(QTreeWidgetItem* root) {
    {
        const QSignalBlocker block(tvTemplates);
        tvTemplates->clearSelection();
    }
    tvCustom->setCurrentItem(root);
    root->setSelected(true);
}

// ---- New and Open ------------------------------------------------------------------------------

// A new set, listed without a file as NewPage makes it, is built in design mode.
void TfrmMain::actNewCustomPagesSetExecute() {
    if (closing_)
        return;
    if (QAction* design = Action("actDesignMode"); !design->isChecked()) {
        design->setChecked(true);
        design_->actDesignModeExecute();
    }
    NewPage(true, true);
}

void TfrmMain::actOpenCustomPagesExecute() {
    if (screenState_ == csConnecting || screenState_ == csDisconnecting) {
        Notifier().ShowBox(TBoxKind::Warning, SetsOpenWhileBusyText);
        return;
    }
    if (screenState_ == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, SetsOpenWhileLoadingText);
        return;
    }
    if (!CustomPagesFolderOffered) {
        const QString folder = QString::fromStdString(AppFolder() + "Custom Pages");
        if (QFileInfo(folder).isDir()) {
            odPagesFolder = folder;
            CustomPagesFolderOffered = true;
        }
    }
    const QString file = ExecFileDialog(this, PagesFileDialog("odPages", "Open Custom Pages", false),
                                        odPages, odPagesFolder);
    if (!file.isEmpty())
        OpenCustomPageSet(file.toStdString());
}

bool TfrmMain::OpenCustomPageSet(const std::string& fileName) {
    if (CustomPageSetFileOpen(fileName, nullptr)) {
        Notifier().ShowBox(TBoxKind::Warning, SetsAlreadyOpenText);
        return false;
    }
    ShowConnectionScreen(csLoadingPages, fileName);
    TPageSetReader reader;
    reader.Canvas = thMain;
    reader.Custom = true;
    reader.FindConnection = [](const std::string& name) { return FindLiveConnection(name); };
    // Every live connection pauses while the set is read; the ones it does not use stay parked
    // until its first refresh has run.
    TPauseHolds unused;
    std::optional<TPauseHolds> used;
    QTreeWidgetItem* root = nullptr;
    try {
        pugi::xml_document document;
        std::vector<TLiveConnection*> connections;
        TfrmSwapConnection* swap = setup_.Forms ? &setup_.Forms->Get<TfrmSwapConnection>() : nullptr;
        const TSwapQuestion ask = [swap](const std::string& connection, const std::string& package) {
            return swap ? AskToSwapConnection(*swap, connection, package) : nullptr;
        };
        if (ReadPagesDocument(fileName, document) &&
            ResolvePageConnections(document.document_element().child("TEMPLATE"), connections, ask)) {
            for (TLiveConnection* live : LiveConnections().Items())
                if (live->RefreshThread &&
                    std::find(connections.begin(), connections.end(), live) == connections.end())
                    unused.push_back(live->RefreshThread->RequestPause());
            used = PauseAndWaitWithBox(connections, "Loading custom pages...");
            if (used)
                root = LoadPageSetDocument(reader, document);
        }
    } catch (const std::exception&) {
        Notifier().ShowBox(TBoxKind::Error, SetsIncompatibleText);
    }
    if (!root) {
        // Nothing of the set is left (the reader removed what it had read).
        if (LiveConnections().Count() > 0)
            HideConnectionScreen();
        else
            ShowConnectionScreen(csIdle, "");
        return false;
    }
    for (TVirtualTemplate* page : reader.Pages)
        if (page->TreeItem)
            page->TreeItem->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(page)));
    tvCustom->addTopLevelItem(root);
    OpenCustomPageSets.push_back({fileName, root});
    LoadedCustomPageSetRoot = root;

    // The first values of the new components come through each connection's refresh request;
    // its end selects the set, gives the other connections back and hides the screen.
    std::vector<TComponentHolder*> components;
    for (TVirtualTemplate* page : reader.Pages)
        for (const auto& component : page->Components)
            components.push_back(component.get());
    std::vector<TConnectionRefresh> requests = BuildRefreshRequests(components, false, CanvasPages(), true);
    std::erase_if(requests, [](const TConnectionRefresh& request) {
        return request.Request.RequestDatasources.empty() || !request.Connection->RefreshThread ||
               request.Connection->RefreshThread->Finished;
    });
    for (TConnectionRefresh& request : requests) {
        request.Request.CustomPagesJustLoaded = true;
        request.Connection->RefreshThread->RequestComponentRefresh(std::move(request.Request),
                                                                   std::exchange(unused, {}));
    }
    if (requests.empty()) {
        unused.clear();
        SelectLoadedCustomPages();
        if (LiveConnections().Count() > 0)
            HideConnectionScreen();
        else
            ShowConnectionScreen(csIdle, "");
    }
    return true; // the used connections run on as their holds go
}

void TfrmMain::SelectLoadedCustomPages() {
    QTreeWidgetItem* root = LoadedCustomPageSetRoot;
    if (!root || !FindOpenCustomPageSet(root))
        return;
    LoadedCustomPageSetRoot = nullptr; // each connection's request ends here: the first selects
    if (GetSettings().ExpandConnectionTree)
        root->setExpanded(true);
    SelectCustomRoot(root);
}

// ---- Save and Save As --------------------------------------------------------------------------

QTreeWidgetItem* TfrmMain::CustomPageSetToWrite() const {
    if (CustomPageSetToSave)
        return CustomPageSetToSave;
    return RootTreeItem(tvCustom->selectedItems().value(0));
}

void TfrmMain::actSaveCustomPagesExecute() {
    QTreeWidgetItem* root = CustomPageSetToWrite();
    if (!root) {
        Notifier().ShowBox(TBoxKind::Warning, SetsNoneSelectedText);
        return;
    }
    SaveCustomPageSet(root, false);
}

void TfrmMain::actSaveCustomPagesAsExecute() {
    QTreeWidgetItem* root = CustomPageSetToWrite();
    if (!root) {
        Notifier().ShowBox(TBoxKind::Warning, SetsNoneSelectedText);
        return;
    }
    SaveCustomPageSet(root, true);
}

bool TfrmMain::SaveCustomPageSet(QTreeWidgetItem* root, bool askName) {
    CustomPageSetToSave = nullptr;
    const TOpenCustomPageSet* set = FindOpenCustomPageSet(root);
    if (!set)
        return false;
    std::string fileName = set->FileName;
    if (askName || fileName.empty()) {
        const QString chosen =
            ExecFileDialog(this, PagesFileDialog("sdPages", "Save Custom Pages", true), sdPages,
                           sdPagesFolder, QString::fromStdString(fileName));
        if (chosen.isEmpty())
            return false;
        fileName = chosen.toStdString();
        if (CustomPageSetFileOpen(fileName, root)) {
            Notifier().ShowBox(TBoxKind::Warning, SetsAlreadyOpenText);
            return false;
        }
    }
    // Each component is read under its own lock: refresh threads move bounds and bands under it.
    const TComponentReadGuard underLock = [](const TComponentHolder& component, const std::function<void()>& read) {
        WithHolderLock(const_cast<TComponentHolder&>(component), read);
    };
    std::string error;
    if (!SavePageSet(root, *thMain, true, fileName, &error, underLock)) {
        Notifier().ShowBox(TBoxKind::Error, CannotSavePagesMessage(fileName, error));
        return false;
    }
    if (TOpenCustomPageSet* written = FindOpenCustomPageSet(root)) {
        written->FileName = fileName;
        std::erase(ModifiedCustomPages, static_cast<const void*>(root));
    }
    return true;
}

// ---- Closing -----------------------------------------------------------------------------------

void TfrmMain::actCloseCustomPagesExecute() {
    QTreeWidgetItem* root = RootTreeItem(tvCustom->selectedItems().value(0));
    if (!root || !FindOpenCustomPageSet(root))
        return;
    if (IsCustomPageSetModified(root) &&
        Notifier().ShowBox(TBoxKind::Confirmation, SetsSaveBeforeClosingText) == TBoxAnswer::Yes &&
        !SaveCustomPageSet(root, false))
        return; // not written: the set stays open with its mark
    DeleteCustomPageSet(root);
}

bool TfrmMain::CloseLinkedCustomPages(TLiveConnection& live, bool ask) {
    std::vector<QTreeWidgetItem*> roots;
    for (int i = 0; i < tvCustom->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvCustom->topLevelItem(i);
        bool linked = false;
        for (QTreeWidgetItem* item : SetItems(root))
            if (const TVirtualTemplate* page = FindPageByTreeItem(item))
                for (const auto& component : page->Components)
                    linked = linked || component->LiveConnection == &live;
        if (linked)
            roots.push_back(root);
    }
    if (roots.empty())
        return true;
    if (ask && !closing_) {
        std::string text = "This connection is linked to visual components inside the\r\nfollowing custom pages:\r\n\r\n";
        for (const QTreeWidgetItem* root : roots)
            text += "   \u00B7 " + root->text(0).toStdString() + "\r\n";
        text += "\r\nThese custom pages will be closed.\r\n\r\nAre you sure you want to disconnect?";
        if (Notifier().ShowBox(TBoxKind::Confirmation, text) != TBoxAnswer::Yes)
            return false;
    }
    QCoreApplication::processEvents();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        QTreeWidgetItem* root = *it;
        if (!FindOpenCustomPageSet(root))
            continue; // gone meanwhile
        if (ask && IsCustomPageSetModified(root) &&
            Notifier().ShowBox(TBoxKind::Confirmation, "Save \"" + root->text(0).toStdString() +
                                                           "\" custom pages set before disconnecting?") ==
                TBoxAnswer::Yes) {
            CustomPageSetToSave = root;
            if (!SaveCustomPageSet(root, false))
                return false; // not written: the disconnection is called off
        }
        // The program's close leaves the pages to the window's end: a thread given up there may
        // never park.
        if (closing_)
            ForgetCustomPageSet(root);
        else if (!DeleteCustomPageSet(root))
            return false;
    }
    return true;
}

bool TfrmMain::OfferToSaveModifiedSets() {
    for (int i = 0; i < tvCustom->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvCustom->topLevelItem(i);
        if (!IsCustomPageSetModified(root))
            continue;
        if (Notifier().ShowBox(TBoxKind::Confirmation, "Save \"" + root->text(0).toStdString() +
                                                           "\" custom pages set before closing?") !=
            TBoxAnswer::Yes)
            continue;
        CustomPageSetToSave = root;
        if (!SaveCustomPageSet(root, false))
            return false;
    }
    return true;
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
bool TfrmMain::DeleteCustomPageSet(QTreeWidgetItem* root) {
    const std::vector<QTreeWidgetItem*> items = SetItems(root);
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
    ForgetCustomPageSet(root);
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

} // namespace zt

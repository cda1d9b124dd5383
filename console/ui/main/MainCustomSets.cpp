// TCustomPageSets: the custom page sets of the main window.
//
// A set's file changes only on Save or Save As, written whole through a temporary file; a set
// is marked by every edit (ModifiedCustomPageSets) and the mark goes only once the file is written.
#include "console/ui/main/MainCustomSets.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/PauseWait.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/FileDialog.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/main/PageTree.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/RefreshPause.h"
#include "console/ui/main/RunMenuModel.h"
#include "console/ui/connections/SwapConnection.h"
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
#include <cerrno>
#include <filesystem>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <unistd.h>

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

// The heap keeps what a large set freed for later use; a refused set leaves nothing that later
// use would want.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// One spelling of a path for comparing files: links and "." / ".." resolved.
std::string CanonicalPath(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(fileName, error);
    return error ? fileName : canonical.string();
}

// The program's "Custom Pages" folder, where sets are kept unless the user chooses another (the
// start makes it); "" when it is not there.
QString CustomPagesFolder() {
    const QString folder = QString::fromStdString(AppFolder() + "Custom Pages");
    return QFileInfo(folder).isDir() ? folder : QString();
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

// The page of a tree item on the canvas; null when none.
TVirtualTemplate* PageOfItem(const TMonTemplateHolder& canvas, const QTreeWidgetItem* item) {
    if (item)
        for (const auto& page : canvas.Pages)
            if (page->TreeItem == item)
                return page.get();
    return nullptr;
}

std::vector<TVirtualTemplate*> PagesOf(const TMonTemplateHolder& canvas) {
    std::vector<TVirtualTemplate*> pages;
    for (const auto& page : canvas.Pages)
        pages.push_back(page.get());
    return pages;
}

} // namespace

std::string IncompatibleSetMessage(const std::string& fileName, const std::string& reason) {
    std::string text = std::string(SetsIncompatibleText) + "\r\n\r\n\"" + fileName + "\"";
    if (reason.empty())
        return text + ".";
    text += ": " + reason;
    if (!text.ends_with('.'))
        text += '.';
    return text;
}

// ---- Folders of saves --------------------------------------------------------------------------

namespace {

constexpr size_t kMaxSaveFoldersKept = 16;

std::string SaveFoldersFile() { return AppFolder() + "CustomSetFolders.txt"; }

std::vector<std::string> SaveFolders() {
    std::string text;
    std::vector<std::string> folders;
    if (!ReadFileBytes(SaveFoldersFile(), text, nullptr))
        return folders;
    for (const std::string& line : SplitLines(text))
        if (!line.empty())
            folders.push_back(line);
    return folders;
}

// The folder a set is about to be written to, first in the list: a save cut off there leaves
// its temp file where the next start looks. The box of a list that cannot be written, or "".
std::string NoteSaveFolder(const std::string& fileName) {
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    if (folder.empty())
        return {};
    std::vector<std::string> folders = SaveFolders();
    if (!folders.empty() && folders.front() == folder)
        return {};
    std::erase(folders, folder);
    folders.insert(folders.begin(), folder);
    if (folders.size() > kMaxSaveFoldersKept)
        folders.resize(kMaxSaveFoldersKept);
    std::string text;
    for (const std::string& line : folders)
        text += line + "\n";
    // The set is saved all the same; only a temp file a cut-off save leaves there would stay.
    if (std::string error; !WriteFileAtomic(SaveFoldersFile(), text, &error))
        return CannotSavePagesMessage(SaveFoldersFile(), error);
    return {};
}

} // namespace

int RemoveStaleCustomSetTemps() {
    int removed = 0;
    for (const std::string& folder : SaveFolders()) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            long pid = 0;
            if (!IsAtomicWriteTemp(name, &pid) || !entry.is_regular_file(error))
                continue;
            // Only a set's temp ("<set>.pag.tmp-<pid>-<n>") whose writer is gone.
            const std::string written = name.substr(0, name.rfind(".tmp-"));
            if (written.size() < 4 || !SameText(written.substr(written.size() - 4), ".pag") ||
                pid <= 0 || pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                continue;
            if (std::filesystem::remove(entry.path(), error))
                ++removed;
        }
    }
    return removed;
}

// ---- Wiring ------------------------------------------------------------------------------------

TCustomPageSets::TCustomPageSets(ICustomSetsWindow& window, TCustomSetsControls controls)
    : window_(window), controls_(controls) {}

void TCustomPageSets::Install(TActionRules& rules) {
    const std::pair<const char*, void (TCustomPageSets::*)()> commands[] = {
        {"actNewCustomPagesSet", &TCustomPageSets::actNewCustomPagesSetExecute},
        {"actOpenCustomPages", &TCustomPageSets::actOpenCustomPagesExecute},
        {"actSaveCustomPages", &TCustomPageSets::actSaveCustomPagesExecute},
        {"actSaveCustomPagesAs", &TCustomPageSets::actSaveCustomPagesAsExecute},
        {"actCloseCustomPages", &TCustomPageSets::actCloseCustomPagesExecute},
    };
    QWidget* context = &controls_.Custom;
    for (const auto& [name, run] : commands)
        QObject::connect(window_.Action(name), &QAction::triggered, context, [this, run = run] { (this->*run)(); });
    // The custom tree's pop-up names the New command in full: a twin that follows the action.
    QMenu* menu = &controls_.CustomMenu;
    QAction* shared = window_.Action("actNewCustomPagesSet");
    auto* twin = new QAction("New Custom Pages Set", menu);
    twin->setObjectName("miNewCustomPagesSet");
    menu->insertAction(shared, twin);
    menu->removeAction(shared);
    QObject::connect(twin, &QAction::triggered, shared, &QAction::trigger);
    const auto follow = [shared, twin] {
        twin->setEnabled(shared->isEnabled());
        twin->setIcon(shared->icon());
    };
    QObject::connect(shared, &QAction::changed, twin, follow);
    follow();
    auto live = [] { return LiveConnections().Count() > 0; };
    rules["actNewCustomPagesSet"] = live;
    rules["actOpenCustomPages"] = [] { return true; };
    auto save = [this, live] { return live() && !openSets_.empty() && window_.VisualTabShown(); };
    rules["actSaveCustomPages"] = save;
    rules["actSaveCustomPagesAs"] = save;
    rules["actCloseCustomPages"] = [this, live] {
        const QTreeWidget& tree = controls_.Custom;
        return live() && tree.topLevelItemCount() > 0 && !tree.selectedItems().isEmpty() && window_.VisualTabShown();
    };
}

// ---- Pages and sets ----------------------------------------------------------------------------

TCustomPageSets::TOpenCustomPageSet* TCustomPageSets::FindSet(const QTreeWidgetItem* root) {
    for (TOpenCustomPageSet& set : openSets_)
        if (set.Root == root)
            return &set;
    return nullptr;
}

const TCustomPageSets::TOpenCustomPageSet* TCustomPageSets::FindOpenCustomPageSet(const QTreeWidgetItem* root) const {
    return const_cast<TCustomPageSets*>(this)->FindSet(root);
}

void TCustomPageSets::AddNewSet(QTreeWidgetItem* root) { openSets_.push_back({std::string(), root}); }

void TCustomPageSets::MarkCustomPagesModified(IPagePort& page) {
    const auto* virtualPage = dynamic_cast<const TVirtualTemplate*>(&page);
    if (!virtualPage || !virtualPage->IsCustom || !virtualPage->CustomSetRoot)
        return;
    if (std::find(modified_.begin(), modified_.end(), virtualPage->CustomSetRoot) == modified_.end())
        modified_.push_back(virtualPage->CustomSetRoot);
}

void TCustomPageSets::ForgetCustomPageSet(const QTreeWidgetItem* root) {
    std::erase_if(openSets_, [root](const TOpenCustomPageSet& set) { return set.Root == root; });
    DropModifiedMark(root);
    if (toSave_ == root)
        toSave_ = nullptr;
    if (loadedRoot_ == root)
        loadedRoot_ = nullptr;
}

void TCustomPageSets::DropModifiedMark(const void* root) { std::erase(modified_, root); }

bool TCustomPageSets::IsCustomPageSetModified(const QTreeWidgetItem* root) const {
    return std::find(modified_.begin(), modified_.end(), root) != modified_.end();
}

// Another open set (not except) kept in that file.
bool TCustomPageSets::CustomPageSetFileOpen(const std::string& fileName, const QTreeWidgetItem* except) const {
    const std::string wanted = CanonicalPath(fileName);
    return std::any_of(openSets_.begin(), openSets_.end(), [&](const TOpenCustomPageSet& set) {
        return set.Root != except && !set.FileName.empty() && CanonicalPath(set.FileName) == wanted;
    });
}

// Selects the set's root in the custom tree (its selection handler runs); one page is selected
// across both trees.
void TCustomPageSets::SelectCustomRoot(QTreeWidgetItem* root) {
    {
        const QSignalBlocker block(&controls_.Packages);
        controls_.Packages.clearSelection();
    }
    controls_.Custom.setCurrentItem(root);
    root->setSelected(true);
}

// ---- New and Open ------------------------------------------------------------------------------

// A new set, listed without a file as NewPage makes it, is built in design mode.
void TCustomPageSets::actNewCustomPagesSetExecute() {
    if (window_.Closing())
        return;
    if (!window_.Action("actDesignMode")->isChecked())
        window_.SwitchDesignModeOn();
    window_.NewPage(true, true);
}

void TCustomPageSets::actOpenCustomPagesExecute() {
    const TConnectionScreenState screen = window_.ConnectionScreenState();
    if (screen == csConnecting || screen == csDisconnecting) {
        Notifier().ShowBox(TBoxKind::Warning, SetsOpenWhileBusyText);
        return;
    }
    if (screen == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, SetsOpenWhileLoadingText);
        return;
    }
    if (!customFolderOffered_) {
        if (const QString folder = CustomPagesFolder(); !folder.isEmpty()) {
            openFolder_ = folder;
            customFolderOffered_ = true;
        }
    }
    QFileDialog* shown = nullptr;
    const QString file = ExecFileDialog(&controls_.Window, PagesFileDialog("odPages", "Open Custom Pages", false),
                                        shown, openFolder_);
    if (!file.isEmpty())
        OpenCustomPageSet(file.toStdString());
}

// The connection screen goes back as it was before the loading.
void TCustomPageSets::EndLoadingScreen() {
    if (LiveConnections().Count() > 0)
        window_.HideConnectionScreen();
    else
        window_.ShowConnectionScreen(csIdle, "");
}

bool TCustomPageSets::OpenCustomPageSet(const std::string& fileName) {
    if (CustomPageSetFileOpen(fileName, nullptr)) {
        Notifier().ShowBox(TBoxKind::Warning, SetsAlreadyOpenText);
        return false;
    }
    window_.ShowConnectionScreen(csLoadingPages, fileName);
    // Drawn now: the read that follows keeps the window busy until the set is in.
    controls_.Window.repaint();
    TPageSetReader reader;
    reader.Canvas = &controls_.Canvas;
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
        TfrmSwapConnection* swap = controls_.Forms ? &controls_.Forms->Get<TfrmSwapConnection>() : nullptr;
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
    } catch (const EPagesFileError& error) {
        Notifier().ShowBox(TBoxKind::Error, IncompatibleSetMessage(fileName, error.what()));
    } catch (const std::exception&) {
        Notifier().ShowBox(TBoxKind::Error, IncompatibleSetMessage(fileName, ""));
    }
    if (!root) {
        // Nothing of the set is left (the reader removed what it had read): what it held goes
        // back to the system, rather than staying with the process for the rest of the run.
        ReturnFreedMemory();
        EndLoadingScreen();
        return false;
    }
    for (TVirtualTemplate* page : reader.Pages)
        if (page->TreeItem)
            page->TreeItem->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(page)));
    controls_.Custom.addTopLevelItem(root);
    openSets_.push_back({fileName, root});
    loadedRoot_ = root;

    // The first values of the new components come through each connection's refresh request;
    // its end selects the set, gives the other connections back and hides the screen.
    std::vector<TComponentHolder*> components;
    for (TVirtualTemplate* page : reader.Pages)
        for (const auto& component : page->Components)
            components.push_back(component.get());
    std::vector<TConnectionRefresh> requests = BuildRefreshRequests(components, false, PagesOf(controls_.Canvas), true);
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
        SelectLoadedCustomPageSet();
        EndLoadingScreen();
    }
    return true; // the used connections run on as their holds go
}

void TCustomPageSets::SelectLoadedCustomPageSet() {
    QTreeWidgetItem* root = loadedRoot_;
    if (!root || !FindSet(root))
        return;
    loadedRoot_ = nullptr; // each connection's request ends here: the first selects
    if (GetSettings().ExpandConnectionTree)
        root->setExpanded(true);
    SelectCustomRoot(root);
}

// ---- Save and Save As --------------------------------------------------------------------------

QTreeWidgetItem* TCustomPageSets::CustomPageSetToWrite() const {
    if (toSave_)
        return toSave_;
    return RootTreeItem(controls_.Custom.selectedItems().value(0));
}

void TCustomPageSets::actSaveCustomPagesExecute() {
    QTreeWidgetItem* root = CustomPageSetToWrite();
    if (!root) {
        Notifier().ShowBox(TBoxKind::Warning, SetsNoneSelectedText);
        return;
    }
    SaveCustomPageSet(root, false);
}

void TCustomPageSets::actSaveCustomPagesAsExecute() {
    QTreeWidgetItem* root = CustomPageSetToWrite();
    if (!root) {
        Notifier().ShowBox(TBoxKind::Warning, SetsNoneSelectedText);
        return;
    }
    SaveCustomPageSet(root, true);
}

bool TCustomPageSets::SaveCustomPageSet(QTreeWidgetItem* root, bool askName) {
    toSave_ = nullptr;
    const TOpenCustomPageSet* set = FindSet(root);
    if (!set)
        return false;
    std::string fileName = set->FileName;
    if (askName || fileName.empty()) {
        if (saveFolder_.isEmpty()) // the first save of the run
            saveFolder_ = CustomPagesFolder();
        QFileDialog* shown = nullptr;
        const QString chosen =
            ExecFileDialog(&controls_.Window, PagesFileDialog("sdPages", "Save Custom Pages", true), shown,
                           saveFolder_, QString::fromStdString(fileName));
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
    // The list of folders is the program's own note, not what the user asked to save: a set
    // that cannot be saved either (a full disk) is the one box, naming the set's file.
    const std::string noteFailure = NoteSaveFolder(fileName);
    std::string error;
    if (!SavePageSet(root, controls_.Canvas, true, fileName, &error, underLock)) {
        Notifier().ShowBox(TBoxKind::Error, CannotSavePagesMessage(fileName, error));
        return false;
    }
    if (!noteFailure.empty())
        Notifier().ShowBox(TBoxKind::Warning, noteFailure);
    if (TOpenCustomPageSet* written = FindSet(root)) {
        written->FileName = fileName;
        DropModifiedMark(root);
    }
    return true;
}

// ---- Closing -----------------------------------------------------------------------------------

void TCustomPageSets::actCloseCustomPagesExecute() {
    QTreeWidgetItem* root = RootTreeItem(controls_.Custom.selectedItems().value(0));
    if (!root || !FindSet(root))
        return;
    if (IsCustomPageSetModified(root) &&
        Notifier().ShowBox(TBoxKind::Confirmation, SetsSaveBeforeClosingText) == TBoxAnswer::Yes &&
        !SaveCustomPageSet(root, false))
        return; // not written: the set stays open with its mark
    window_.DeletePageSet(root);
}

bool TCustomPageSets::CloseLinkedCustomPages(TLiveConnection& live, bool ask) {
    QTreeWidget& tree = controls_.Custom;
    std::vector<QTreeWidgetItem*> roots;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree.topLevelItem(i);
        bool linked = false;
        for (QTreeWidgetItem* item : SetItems(root))
            if (const TVirtualTemplate* page = PageOfItem(controls_.Canvas, item))
                for (const auto& component : page->Components)
                    linked = linked || component->LiveConnection == &live;
        if (linked)
            roots.push_back(root);
    }
    if (roots.empty())
        return true;
    if (ask && !window_.Closing()) {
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
        if (!FindSet(root))
            continue; // gone meanwhile
        if (ask && IsCustomPageSetModified(root) &&
            Notifier().ShowBox(TBoxKind::Confirmation, "Save \"" + root->text(0).toStdString() +
                                                           "\" custom pages set before disconnecting?") ==
                TBoxAnswer::Yes) {
            toSave_ = root;
            if (!SaveCustomPageSet(root, false))
                return false; // not written: the disconnection is called off
        }
        // The program's close leaves the pages to the window's end: a thread given up there may
        // never park.
        if (window_.Closing())
            ForgetCustomPageSet(root);
        else if (!window_.DeletePageSet(root))
            return false;
    }
    return true;
}

bool TCustomPageSets::OfferToSaveModifiedSets() {
    QTreeWidget& tree = controls_.Custom;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree.topLevelItem(i);
        if (!IsCustomPageSetModified(root))
            continue;
        if (Notifier().ShowBox(TBoxKind::Confirmation, "Save \"" + root->text(0).toStdString() +
                                                           "\" custom pages set before closing?") !=
            TBoxAnswer::Yes)
            continue;
        toSave_ = root;
        if (!SaveCustomPageSet(root, false))
            return false;
    }
    return true;
}

} // namespace zt

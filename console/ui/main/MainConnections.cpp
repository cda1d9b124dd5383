// Connecting and disconnecting (TConnectCommands) and the window's side of them: the view it
// lends them, the connect run's steps that change the window's own looks, and the package tree
// (the page a selected item shows, pages that cannot be shown while their connection is lost).
#include "console/ui/main/MainConnections.h"

#include "console/ui/main/Main.h"

#include "console/ui/alarms/AlarmCounters.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/connections/ConnectionDialogs.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/main/MainImages.h"
#include "console/ui/main/PageTree.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/widgets/ALProgressBar.h"
#include "console/widgets/MonTabs.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "console/widgets/draw/MonPaintBox.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

namespace zt {

namespace {

constexpr int ConnectionRootRole = Qt::UserRole + 2; // a package tree root's live connection

constexpr char DisconnectBusyText[] =
    "You cannot disconnect whilst other connections are currently connecting/disconnecting.";
constexpr char DisconnectLoadingText[] =
    "You cannot disconnect whilst custom pages are currently loading.";
constexpr char DisconnectWhichPageText[] =
    "You must select a page associated with the active connection\r\nyou wish to disconnect.";

QTreeWidgetItem* SelectedTreeItem(QTreeWidget* tree) { return tree->selectedItems().value(0); }

} // namespace

// The window's side of connecting: the view it lends TConnectCommands, the wiring of the
// commands, and the connect run's steps that are the window's own (tabs, counters, the
// package tree).
class TfrmMain::TConnectView final : public IConnectWindow {
public:
    explicit TConnectView(TfrmMain& main) : main_(main) {}

    TConnectionScreenState ScreenState() const override { return main_.screenState_; }
    void ShowConnectionScreen(TConnectionScreenState state, const std::string& text) override {
        main_.ShowConnectionScreen(state, text);
    }
    void HideConnectionScreen() override { main_.HideConnectionScreen(); }
    void SetProgress(int percent) override { main_.pbConnecting->SetPosition(std::clamp(percent, 0, 100)); }
    TFormRegistry* Forms() const override { return main_.setup_.Forms; }
    void ShowDialog(QDialog& dialog) override { main_.ShowDialog(dialog); }
    TLiveConnection* ShownConnection() const override {
        if (main_.CurrentPageValue && !main_.CurrentPageValue->IsCustom)
            return main_.CurrentPageValue->LiveConnection;
        if (QTreeWidgetItem* root = RootTreeItem(SelectedTreeItem(main_.tvTemplates)))
            return static_cast<TLiveConnection*>(root->data(0, ConnectionRootRole).value<void*>());
        return nullptr;
    }
    TLooks Looks() const override { return {main_.tabsActive_, main_.countersEnabled_}; }
    void SetLooks(TLooks looks) override {
        main_.SetTabsEnabledLook(looks.TabsActive);
        main_.SetAlarmCountersEnabled(looks.CountersEnabled);
    }
    bool CloseLinkedCustomPages(TLiveConnection& live) override {
        return main_.CustomSets().CloseLinkedCustomPages(live, true);
    }
    void RemoveConnection(TLiveConnection& live) override { main_.RemoveConnection(live); }
    void RepaintStatusBar() override { main_.PaintStatusBar(true); }
    void Trace(const std::string& step, const std::string& what) const override { main_.Trace(step, what); }

private:
    TfrmMain& main_;
};

// ---- Wiring ------------------------------------------------------------------------------------

void TfrmMain::InstallConnections() {
    connect_ = std::make_unique<TConnectCommands>(std::make_unique<TConnectView>(*this), pbConnectionScreen);
    connect(Action("actNewConnection"), &QAction::triggered, this, [this] { connect_->actNewConnectionExecute(); });
    connect(Action("actDisconnect"), &QAction::triggered, this, [this] { connect_->actDisconnectExecute(); });
    ActionRules["actDisconnect"] = [this] { return LiveConnections().Count() > 0 && visualTab_; };

    if (!TreeDelegate->Look)
        TreeDelegate->Look = [this](const QModelIndex& index) {
            TTreeItemLook look;
            look.Text = index.data().toString();
            auto* page = static_cast<TVirtualTemplate*>(index.data(PageRole).value<void*>());
            if (page) {
                look.State = page->State();
                look.WorstSubState = WorstSubPageState(page->TreeItem, [](const QTreeWidgetItem* item) {
                    const auto* sub = static_cast<const TVirtualTemplate*>(item->data(0, PageRole).value<void*>());
                    return sub ? int(sub->State()) : 0;
                });
                look.Selectable = page->Selectable();
                look.Unavailable = IsItemUnavailable(page->TreeItem);
            }
            if (auto* live = static_cast<TLiveConnection*>(index.data(ConnectionRootRole).value<void*>())) {
                look.Root = true;
                LoadPackageSmallIcon(live->PackageName, look.PackageIcon);
            }
            return look;
        };
}


// ---- The page tree's answers about pages -------------------------------------------------------

void TfrmMain::UpdateUnavailablePages(TLiveConnection& live) {
    bool current = false;
    std::vector<QTreeWidgetItem*> items;
    for (IPagePort* port : live.Pages) {
        TVirtualTemplate* page = nullptr;
        for (const auto& candidate : thMain->Pages)
            if (candidate.get() == port)
                page = candidate.get();
        if (!page || !page->TreeItem)
            continue;
        items.push_back(page->TreeItem);
        current = current || page == CurrentPageValue;
    }
    SetItemsUnavailable(items, !live.Connected);
    tvTemplates->viewport()->update();
    if (current)
        ShowConnectionUnavailable(!live.Connected && visualTab_);
}

// A cycle changes only its own pages' states: their rows and the rows above them (whose arrows
// show the worst state below) are drawn again, not both trees whole at every cycle of every
// connection. Custom pages take no state from a cycle; rows out of sight have an empty rectangle.
void TfrmMain::RepaintPageItems(TLiveConnection& live) {
    if (Seams.RepaintPageItems) {
        Seams.RepaintPageItems(live);
        return;
    }
    QRegion rows;
    for (IPagePort* port : live.Pages)
        for (const auto& candidate : thMain->Pages)
            if (candidate.get() == port && candidate->TreeItem)
                for (QTreeWidgetItem* item = candidate->TreeItem; item; item = item->parent())
                    rows += tvTemplates->visualItemRect(item);
    if (!rows.isEmpty())
        tvTemplates->viewport()->update(rows);
}

bool TfrmMain::IsPageUnavailable(const IPagePort& port) const {
    const auto* page = dynamic_cast<const TVirtualTemplate*>(&port);
    return page && IsItemUnavailable(page->TreeItem);
}

void TfrmMain::SetPageSelectable(const IPagePort&, bool) {
    tvTemplates->viewport()->update();
    tvCustom->viewport()->update();
}

bool TfrmMain::DisconnectConnection(TLiveConnection& live) { return connect_->DisconnectConnection(live); }

// ---- A connect run's steps ---------------------------------------------------------------------

void TfrmMain::ShowStatus(const std::string& text) { connect_->ShowStatus(text); }
void TfrmMain::WarnAlreadyActive(const std::string& name) { connect_->WarnAlreadyActive(name); }
void TfrmMain::ShowFailedConnections(const std::vector<TFailedConnection>& failed) {
    connect_->ShowFailedConnections(failed);
}
void TfrmMain::ResetConnectScreen() { connect_->ResetConnectScreen(); }
void TfrmMain::EndConnectScreen() { connect_->EndConnectScreen(); }

void TfrmMain::UpdateAfterDisconnect() {
    if (LiveConnections().Count() == 0) {
        CurrentPageValue = nullptr;
        SetTabsEnabledLook(false);
        SetAlarmCountersEnabled(false);
        ShowConnectionScreen(csIdle, "");
        imgTopRight->setPixmap(QPixmap::fromImage(StoppedPicture()));
    } else {
        SetTabsEnabledLook(true);
        SetAlarmCountersEnabled(true);
        HideConnectionScreen();
        if (QTreeWidgetItem* root = ConnectionRoot(*LiveConnections().Items().front())) {
            {
                const QSignalBlocker block(tvTemplates);
                tvTemplates->setCurrentItem(root);
            }
            tvTemplatesAfterSelectionChange();
        }
    }
    if (pbAlarmCountBack2)
        pbAlarmCountBack2->LayoutAlarmCounters();
    PaintStatusBar(true);
}

void TfrmMain::ShowConnectionInTree(TLiveConnection& live) {
    TPageSetReader reader;
    reader.Canvas = thMain;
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
    tvTemplates->addTopLevelItem(root);
    connectionRoots_[&live] = root;
    if (!pages)
        return;
    if (GetSettings().ExpandConnectionTree)
        root->setExpanded(true);
    {
        const QSignalBlocker block(tvTemplates);
        tvTemplates->setCurrentItem(root);
    }
    tvTemplatesAfterSelectionChange();
}

void TfrmMain::SwitchToVisualTab() {
    const bool active = tabsActive_;
    tabsActive_ = true; // the change runs although the tabs look inactive
    SelectTab(tabVisual);
    tabsActive_ = active;
}

void TfrmMain::ShowCurrentPage() {
    SetTabsEnabledLook(true);
    SetAlarmCountersEnabled(true);
    if (!CurrentPageValue)
        return;
    CurrentPageValue->HidePage();
    CurrentPageValue->ShowPage();
    CurrentPageValue->RepaintPage();
}

void TfrmMain::ShowStartedImage() { imgTopRight->setPixmap(QPixmap::fromImage(StartedPicture())); }

void TfrmMain::MarkMonitoringStart() { SetAlarmCountersEnabled(true); }

void TfrmMain::ConnectProgress(int percent) { pbConnecting->SetPosition(std::clamp(percent, 0, 100)); }

// ---- The package tree --------------------------------------------------------------------------

QTreeWidgetItem* TfrmMain::ConnectionRoot(const TLiveConnection& live) const {
    const auto found = connectionRoots_.find(&live);
    return found == connectionRoots_.end() ? nullptr : found->second;
}

TVirtualTemplate* TfrmMain::FindPageByTreeItem(const QTreeWidgetItem* item) const {
    if (!item || !thMain)
        return nullptr;
    for (const auto& page : thMain->Pages)
        if (page->TreeItem == item)
            return page.get();
    return nullptr;
}

// The items of a root that goes: nothing may point at them afterwards.
void TfrmMain::ForgetTreeItems(QTreeWidgetItem* root) {
    std::vector<QTreeWidgetItem*> items{root};
    for (size_t i = 0; i < items.size(); ++i)
        for (int child = 0; child < items[i]->childCount(); ++child)
            items.push_back(items[i]->child(child));
    SetItemsUnavailable(items, false);
    for (QTreeWidgetItem* item : items) {
        if (PreviousTreeItem == item)
            PreviousTreeItem = nullptr;
        if (EditedTreeItem == item)
            EditedTreeItem = nullptr;
    }
}

void TfrmMain::SetItemsUnavailable(const std::vector<QTreeWidgetItem*>& items, bool unavailable) {
    std::lock_guard lock(unavailableLock_);
    for (const QTreeWidgetItem* item : items)
        if (unavailable)
            unavailablePageItems_.insert(item);
        else
            unavailablePageItems_.erase(item);
}

void TfrmMain::SelectPage(bool uncover) {
    const QTreeWidgetItem* package = SelectedTreeItem(tvTemplates);
    const QTreeWidgetItem* custom = SelectedTreeItem(tvCustom);
    TVirtualTemplate* current = nullptr;
    for (const auto& page : thMain->Pages)
        if (page->TreeItem && (page->TreeItem == package || page->TreeItem == custom))
            current = page.get();
    for (const auto& page : thMain->Pages)
        if (page.get() != current)
            page->HidePage();
    CurrentPageValue = current;
    if (current && visualTab_) {
        current->ShowPage();
        current->RepaintPage();
    }
    if (uncover)
        panBlankOut->hide();
}

void TfrmMain::ShowConnectionUnavailable(bool show) {
    if (!show) {
        panMessageBlankOut->hide();
        return;
    }
    lblMessageBlankOut->setText("Connection not available");
    panMessageBlankOut->setGeometry(thMain->rect());
    panMessageBlankOut->show();
    panMessageBlankOut->raise();
}

// ---- TConnectCommands --------------------------------------------------------------------------

TConnectCommands::TConnectCommands(std::unique_ptr<IConnectWindow> window, QWidget* screen)
    : window_(std::move(window)), screen_(screen), btnCancelConnect_(new QPushButton("Cancel", screen)) {
    btnCancelConnect_->setObjectName("btnCancelConnect");
    btnCancelConnect_->hide();
    QObject::connect(btnCancelConnect_, &QPushButton::clicked, &lifetime_, [this] { CancelConnectRun(); });
}

TConnectCommands::~TConnectCommands() { AbandonRun(); }

void TConnectCommands::AbandonRun() {
    if (!run_)
        return;
    run_->Cancel();
    ReapConnectRun();
}

void TConnectCommands::actConnectionsExecute() {
    if (InstalledPackageCount() == 0) {
        Notifier().ShowBox(TBoxKind::Information, NoPackagesText);
        return;
    }
    if (TFormRegistry* forms = window_->Forms())
        window_->ShowDialog(forms->Get<TfrmConnections>());
}

void TConnectCommands::actNewConnectionExecute() {
    if (InstalledPackageCount() == 0) {
        Notifier().ShowBox(TBoxKind::Information, NoPackagesText);
        return;
    }
    TFormRegistry* forms = window_->Forms();
    if (!forms)
        return;
    auto& connections = forms->Get<TfrmConnections>();
    connections.Packages = ListInstalledPackages();
    if (connections.NewConnectionFlow())
        window_->ShowDialog(connections);
}

bool TConnectCommands::ConnectConnections(const std::vector<std::string>& names) {
    const TConnectionScreenState state = window_->ScreenState();
    if (state == csConnecting || state == csDisconnecting || (run_ && !run_->Finished())) {
        Notifier().ShowBox(TBoxKind::Warning, ConnectWhileBusyText);
        return false;
    }
    if (state == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, ConnectWhileLoadingText);
        return false;
    }
    ReapConnectRun();
    window_->ShowConnectionScreen(csConnecting, "Initializing.");
    window_->SetProgress(0);
    btnCancelConnect_->setEnabled(true);
    run_ = std::make_unique<TConnectionThread>(names, Timing);
    run_->Start();
    return true;
}

void TConnectCommands::CancelConnectRun() {
    if (!run_ || run_->Finished())
        return;
    run_->Cancel();
    btnCancelConnect_->setEnabled(false);
}

// Frees a finished run (its last step has been served).
void TConnectCommands::ReapConnectRun() {
    if (!run_)
        return;
    run_->WaitFor();
    run_.reset();
}

void TConnectCommands::actDisconnectExecute() {
    const TConnectionScreenState state = window_->ScreenState();
    if (state == csConnecting || state == csDisconnecting) {
        Notifier().ShowBox(TBoxKind::Warning, DisconnectBusyText);
        return;
    }
    if (state == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, DisconnectLoadingText);
        return;
    }
    TLiveConnection* live = window_->ShownConnection();
    if (!live) {
        Notifier().ShowBox(TBoxKind::Warning, DisconnectWhichPageText);
        return;
    }
    if (Notifier().ShowBox(TBoxKind::Confirmation, "Disconnect \"" + live->Name + "\"?") != TBoxAnswer::Yes)
        return;
    const IConnectWindow::TLooks before = window_->Looks();
    window_->SetLooks({false, false});
    if (!DisconnectConnection(*live))
        window_->SetLooks(before);
}

bool TConnectCommands::DisconnectConnection(TLiveConnection& live) {
    const auto refused = [this] {
        window_->HideConnectionScreen();
        return false;
    };
    window_->ShowConnectionScreen(csDisconnecting, "Connection: \"" + live.Name + "\"");
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!window_->CloseLinkedCustomPages(live))
        return refused();
    // Held until the connection is gone: the thread stays parked while it is stopped.
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live}, "Disconnecting...");
    if (!holds)
        return refused();
    window_->RemoveConnection(live);
    return true;
}

void TConnectCommands::ShowStatus(const std::string& text) {
    window_->ShowConnectionScreen(csConnecting, text); // its painting places the bar and Cancel
    btnCancelConnect_->setVisible(run_ != nullptr);
}

void TConnectCommands::PlaceCancel(QPoint bar, int barHeight) {
    btnCancelConnect_->move((screen_->width() - btnCancelConnect_->width()) / 2, bar.y() + barHeight + 16);
}

void TConnectCommands::WarnAlreadyActive(const std::string& name) {
    Notifier().ShowBox(TBoxKind::Warning, "Connection '" + name + "' is already active.");
}

void TConnectCommands::ShowFailedConnections(const std::vector<TFailedConnection>& failed) {
    TfrmFailedConnections window(screen_->window());
    window.SetFailures(failed);
    QApplication::processEvents();
    window.exec();
}

// The lifecycle trace notes the end of a run (the end-to-end test waits for it).
void TConnectCommands::TraceConnectRunEnd() {
    if (run_)
        window_->Trace("20", "connect run ended: " + std::to_string(run_->ConnectedCount()) + " connected, " +
                                 std::to_string(run_->FailedConnections().size()) + " failed");
}

void TConnectCommands::ResetConnectScreen() {
    TraceConnectRunEnd();
    btnCancelConnect_->hide();
    window_->ShowConnectionScreen(csIdle, "");
    QTimer::singleShot(0, &lifetime_, [this] { ReapConnectRun(); });
}

void TConnectCommands::EndConnectScreen() {
    TraceConnectRunEnd();
    btnCancelConnect_->hide();
    window_->HideConnectionScreen();
    window_->RepaintStatusBar();
    QTimer::singleShot(0, &lifetime_, [this] { ReapConnectRun(); });
}

} // namespace zt

// TfrmMain's part in connecting and disconnecting: the commands, the steps a connect run has
// the GUI thread do, the removal of a live connection, and the package tree (the page a
// selected item shows, pages that cannot be shown while their connection is lost).
#include "console/ui/Main.h"

#include "console/alarms/ui/AlarmCounters.h"
#include "console/alarms/ui/ScreenAlarms.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/ConnectionDialogs.h"
#include "console/ui/FormRegistry.h"
#include "console/ui/GettingStarted.h"
#include "console/ui/MainImages.h"
#include "console/ui/PageTree.h"
#include "console/ui/PauseWaitBox.h"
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
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

namespace zt {

namespace {

// This role holds a raw pointer to the TLiveConnection, set on a root when it is added to the
// tree. The tree's Look and the disconnect command read it back.
constexpr int ConnectionRootRole = Qt::UserRole + 2; // a package tree root's live connection

constexpr char DisconnectBusyText[] =
    "You cannot disconnect whilst other connections are currently connecting/disconnecting.";
constexpr char DisconnectLoadingText[] =
    "You cannot disconnect whilst custom pages are currently loading.";
constexpr char DisconnectWhichPageText[] =
    "You must select a page associated with the active connection\r\nyou wish to disconnect.";

// value(0) gives nullptr when nothing is selected.
QTreeWidgetItem* SelectedTreeItem(QTreeWidget* tree) { return tree->selectedItems().value(0); }

} // namespace

// ---- Wiring ------------------------------------------------------------------------------------

void TfrmMain::InstallConnections() {
    // The Cancel button is a child of the connection screen and stays hidden until a connect run
    // shows its status.
    btnCancelConnect = new QPushButton("Cancel", pbConnectionScreen);
    btnCancelConnect->setObjectName("btnCancelConnect");
    btnCancelConnect->hide();
    connect(btnCancelConnect, &QPushButton::clicked, this, [this] { CancelConnectRun(); });

    Seams.ShowConnections = [this] { actConnectionsExecute(); };
    connect(Action("actNewConnection"), &QAction::triggered, this, [this] { actNewConnectionExecute(); });
    connect(Action("actDisconnect"), &QAction::triggered, this, [this] { actDisconnectExecute(); });
    // Disconnect is enabled only while at least one connection is live and the visual tab is on.
    ActionRules["actDisconnect"] = [this] { return LiveConnections().Count() > 0 && visualTab_; };

    // The page tree's answers about pages.
    Seams.UpdateUnavailablePages = [this](TLiveConnection& live) {
        bool current = false;
        {
            std::lock_guard lock(unavailableLock_);
            // Each page port of the connection is matched by pointer to its canvas page. A lost
            // connection adds the page's tree item to UnavailablePageItems and a restored one
            // removes it. IsPageUnavailable and Look read the same set under unavailableLock_.
            for (IPagePort* port : live.Pages) {
                TVirtualTemplate* page = nullptr;
                for (const auto& candidate : thMain->Pages)
                    if (candidate.get() == port)
                        page = candidate.get();
                if (!page || !page->TreeItem)
                    continue;
                if (live.Connected)
                    UnavailablePageItems.erase(page->TreeItem);
                else
                    UnavailablePageItems.insert(page->TreeItem);
                // The blank-out message is touched only when the page on show belongs to this
                // connection. It is shown when that connection is down and the visual tab is on,
                // and hidden otherwise.
                current = current || page == CurrentPageValue;
            }
        }
        tvTemplates->viewport()->update();
        if (current)
            ShowConnectionUnavailable(!live.Connected && visualTab_);
    };
    Seams.RepaintPageItems = [this](TLiveConnection&) {
        tvTemplates->viewport()->update();
        tvCustom->viewport()->update();
    };
    Seams.IsPageUnavailable = [this](const IPagePort& port) {
        const auto* page = dynamic_cast<const TVirtualTemplate*>(&port);
        std::lock_guard lock(unavailableLock_);
        return page && page->TreeItem && UnavailablePageItems.count(page->TreeItem) > 0;
    };
    // Selectability is read by Look at paint time, so a repaint of both trees is all that is
    // needed.
    Seams.SetPageSelectable = [this](const IPagePort&, bool) {
        tvTemplates->viewport()->update();
        tvCustom->viewport()->update();
    };
    // A Look that is already installed is kept.
    if (!TreeDelegate->Look)
        TreeDelegate->Look = [this](const QModelIndex& index) {
            TTreeItemLook look;
            look.Text = index.data().toString();
            // PageRole holds a raw TVirtualTemplate pointer. Items without one get only their
            // text.
            auto* page = static_cast<TVirtualTemplate*>(index.data(PageRole).value<void*>());
            if (page) {
                look.State = page->State();
                // The worst state among the page's sub pages is taken; an item without a page
                // counts as state 0.
                look.WorstSubState = WorstSubPageState(page->TreeItem, [](const QTreeWidgetItem* item) {
                    const auto* sub = static_cast<const TVirtualTemplate*>(item->data(0, PageRole).value<void*>());
                    return sub ? int(sub->State()) : 0;
                });
                look.Selectable = page->Selectable();
                std::lock_guard lock(unavailableLock_);
                look.Unavailable = UnavailablePageItems.count(page->TreeItem) > 0;
            }
            // Only connection roots carry ConnectionRootRole, and they are drawn as roots with
            // their package's small icon.
            if (auto* live = static_cast<TLiveConnection*>(index.data(ConnectionRootRole).value<void*>())) {
                look.Root = true;
                LoadPackageSmallIcon(live->PackageName, look.PackageIcon);
            }
            return look;
        };
}

// ---- Commands ----------------------------------------------------------------------------------

void TfrmMain::actConnectionsExecute() {
    // With no package installed, a notice replaces the dialog.
    if (InstalledPackageCount() == 0) {
        Notifier().ShowBox(TBoxKind::Information, NoPackagesText);
        return;
    }
    // When setup_.Forms is absent, nothing is shown.
    if (setup_.Forms)
        ShowDialog(setup_.Forms->Get<TfrmConnections>());
}

void TfrmMain::actNewConnectionExecute() {
    if (InstalledPackageCount() == 0) {
        Notifier().ShowBox(TBoxKind::Information, NoPackagesText);
        return;
    }
    if (!setup_.Forms)
        return;
    auto& connections = setup_.Forms->Get<TfrmConnections>();
    connections.Packages = ListInstalledPackages();
    // The dialog is shown only when NewConnectionFlow answers true.
    if (connections.NewConnectionFlow())
        ShowDialog(connections);
}

// A run is refused while another connect or disconnect is under way, or a run is unfinished;
// loading pages has its own warning. true means only that the run started; its outcome comes later
// through the step methods below.
bool TfrmMain::ConnectConnections(const std::vector<std::string>& names) {
    if (screenState_ == csConnecting || screenState_ == csDisconnecting ||
        (connectRun_ && !connectRun_->Finished())) {
        Notifier().ShowBox(TBoxKind::Warning, ConnectWhileBusyText);
        return false;
    }
    if (screenState_ == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, ConnectWhileLoadingText);
        return false;
    }
    // A finished earlier run is joined and freed before connectRun_ takes the new one.
    ReapConnectRun();
    ShowConnectionScreen(csConnecting, "Initializing.");
    pbConnecting->SetPosition(0);
    btnCancelConnect->setEnabled(true);
    connectRun_ = std::make_unique<TConnectionThread>(names, ConnectTiming);
    connectRun_->Start();
    return true;
}

void TfrmMain::CancelConnectRun() {
    if (!connectRun_ || connectRun_->Finished())
        return;
    // Cancel only asks the run to stop, and the button is disabled so the request is not sent
    // twice. The run still ends through its own steps.
    connectRun_->Cancel();
    btnCancelConnect->setEnabled(false);
}

// Frees a finished run (its last step has been served).
void TfrmMain::ReapConnectRun() {
    if (!connectRun_)
        return;
    // WaitFor comes before reset, so the thread object is never destroyed while it runs.
    connectRun_->WaitFor();
    connectRun_.reset();
}

void TfrmMain::actDisconnectExecute() {
    if (screenState_ == csConnecting || screenState_ == csDisconnecting) {
        Notifier().ShowBox(TBoxKind::Warning, DisconnectBusyText);
        return;
    }
    if (screenState_ == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, DisconnectLoadingText);
        return;
    }
    // The page on show names the connection; a root whose pages could not be read names its own.
    TLiveConnection* live = nullptr;
    // A custom page can hold components of several connections, so it names none. The root of the
    // package tree's selected item is used instead.
    if (CurrentPageValue && !CurrentPageValue->IsCustom)
        live = CurrentPageValue->LiveConnection;
    else if (QTreeWidgetItem* root = RootTreeItem(SelectedTreeItem(tvTemplates)))
        live = static_cast<TLiveConnection*>(root->data(0, ConnectionRootRole).value<void*>());
    if (!live) {
        Notifier().ShowBox(TBoxKind::Warning, DisconnectWhichPageText);
        return;
    }
    if (Notifier().ShowBox(TBoxKind::Confirmation, "Disconnect \"" + live->Name + "\"?") !=
        TBoxAnswer::Yes)
        return;
    // The tabs' and counters' looks are kept so they can be restored if the disconnection is
    // refused.
    const bool tabsActive = tabsActive_;
    const bool countersEnabled = countersEnabled_;
    SetTabsEnabledLook(false);
    SetAlarmCountersEnabled(false);
    if (!DisconnectConnection(*live)) {
        SetTabsEnabledLook(tabsActive);
        SetAlarmCountersEnabled(countersEnabled);
    }
}

bool TfrmMain::DisconnectConnection(TLiveConnection& live) {
    const auto refused = [this] {
        HideConnectionScreen();
        return false;
    };
    ShowConnectionScreen(csDisconnecting, "Connection: \"" + live.Name + "\"");
    // The disconnecting screen gets to paint before the blocking work starts. User input is
    // excluded so no command runs meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Linked custom sets close first; if the user declines or a save fails, the connection stays.
    if (Seams.CloseLinkedCustomPages && !Seams.CloseLinkedCustomPages(live))
        return refused();
    // Held until the connection is gone: the thread stays parked while it is stopped.
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live}, "Disconnecting...");
    // The optional is empty when the wait was cancelled.
    if (!holds)
        return refused();
    // The connection is removed while the holds are still held. They go when this method returns.
    RemoveConnection(live);
    return true;
}

void TfrmMain::UpdateAfterDisconnect() {
    // When the last connection has gone, the window returns to the idle screen with the stopped
    // picture. Otherwise the first remaining connection's root is selected.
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
                // Signals are blocked during the change, so the selection handler runs once,
                // through the explicit call after the block.
                const QSignalBlocker block(tvTemplates);
                tvTemplates->setCurrentItem(root);
            }
            tvTemplatesAfterSelectionChange();
        }
    }
    // pbAlarmCountBack2 may not exist.
    if (pbAlarmCountBack2)
        pbAlarmCountBack2->LayoutAlarmCounters();
    PaintStatusBar(true);
}

// ---- A connect run's steps ---------------------------------------------------------------------

void TfrmMain::ShowStatus(const std::string& text) {
    ShowConnectionScreen(csConnecting, text); // its painting places the bar and Cancel
    // Cancel is visible only while a run object exists.
    btnCancelConnect->setVisible(connectRun_ != nullptr);
}

void TfrmMain::PlaceConnectingControls(QPoint bar) {
    pbConnecting->move(bar);
    // Cancel is centred horizontally, 16 pixels below the bar. For example, with a 400-wide
    // screen, an 80-wide button and a 20-high bar at y 100, it goes to (160, 136).
    if (btnCancelConnect)
        btnCancelConnect->move((pbConnectionScreen->width() - btnCancelConnect->width()) / 2,
                               bar.y() + pbConnecting->height() + 16);
}

void TfrmMain::WarnAlreadyActive(const std::string& name) {
    Notifier().ShowBox(TBoxKind::Warning, "Connection '" + name + "' is already active.");
}

void TfrmMain::ShowConnectionInTree(TLiveConnection& live) {
    TPageSetReader reader;
    reader.Canvas = thMain;
    reader.LiveConnection = &live;
    std::string fileName;
    PackagePagesFileName(live, fileName);
    QTreeWidgetItem* root = nullptr;
    try {
        // The package's pages file is read into thMain, with each page bound to this connection.
        root = LoadPageSet(reader, fileName);
    } catch (const std::exception& e) {
        // A read error is shown, and the code goes on with a bare root.
        Notifier().ShowBox(TBoxKind::Error, e.what());
    }
    // Pages that cannot be read still leave a root, so the connection can be disconnected.
    const bool pages = root != nullptr;
    if (!root) {
        root = new QTreeWidgetItem;
        root->setText(0, QString::fromStdString(live.Name));
    }
    // The root is tagged with its connection for Disconnect and for Look.
    root->setData(0, ConnectionRootRole, QVariant::fromValue(static_cast<void*>(&live)));
    // Each page that was read gets PageRole on its item, so Look and selection can find the page.
    for (TVirtualTemplate* page : reader.Pages)
        if (page->TreeItem)
            page->TreeItem->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(page)));
    tvTemplates->addTopLevelItem(root);
    // connectionRoots_ lets ConnectionRoot find this root from the connection.
    connectionRoots_[&live] = root;
    // A bare root is neither expanded nor selected.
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

void TfrmMain::ShowFailedConnections(const std::vector<TFailedConnection>& failed) {
    TfrmFailedConnections window(this);
    window.SetFailures(failed);
    // Pending events are served before the modal loop starts.
    QApplication::processEvents();
    window.exec();
}

void TfrmMain::SwitchToVisualTab() {
    const bool active = tabsActive_;
    tabsActive_ = true; // the change runs although the tabs look inactive
    SelectTab(tabVisual);
    // The earlier value comes back, so the tabs keep their inactive look.
    tabsActive_ = active;
}

void TfrmMain::ShowCurrentPage() {
    SetTabsEnabledLook(true);
    SetAlarmCountersEnabled(true);
    if (!CurrentPageValue)
        return;
    // The page is hidden, shown again and repainted, so it is redisplayed even when it was already
    // on show.
    CurrentPageValue->HidePage();
    CurrentPageValue->ShowPage();
    CurrentPageValue->RepaintPage();
}

// The lifecycle trace notes the end of a run (the end-to-end test waits for it).
void TfrmMain::TraceConnectRunEnd() {
    // Nothing is traced when no run exists; the counts come from the run itself.
    if (connectRun_)
        Trace("20", "connect run ended: " + std::to_string(connectRun_->ConnectedCount()) +
                        " connected, " + std::to_string(connectRun_->FailedConnections().size()) +
                        " failed");
}

void TfrmMain::ResetConnectScreen() {
    TraceConnectRunEnd();
    btnCancelConnect->hide();
    ShowConnectionScreen(csIdle, "");
    // The reap is deferred to the event loop, so the run is freed only after the step that called
    // this has returned.
    QTimer::singleShot(0, this, [this] { ReapConnectRun(); });
}

void TfrmMain::ShowStartedImage() { imgTopRight->setPixmap(QPixmap::fromImage(StartedPicture())); }

void TfrmMain::EndConnectScreen() {
    TraceConnectRunEnd();
    btnCancelConnect->hide();
    HideConnectionScreen();
    PaintStatusBar(true);
    QTimer::singleShot(0, this, [this] { ReapConnectRun(); });
}

void TfrmMain::MarkMonitoringStart() { SetAlarmCountersEnabled(true); }

// Out-of-range values are clamped: 120 becomes 100 and -5 becomes 0.
void TfrmMain::ConnectProgress(int percent) { pbConnecting->SetPosition(std::clamp(percent, 0, 100)); }

// ---- The package tree --------------------------------------------------------------------------

QTreeWidgetItem* TfrmMain::ConnectionRoot(const TLiveConnection& live) const {
    const auto found = connectionRoots_.find(&live);
    // nullptr for a connection that has no root.
    return found == connectionRoots_.end() ? nullptr : found->second;
}

TVirtualTemplate* TfrmMain::FindPageByTreeItem(const QTreeWidgetItem* item) const {
    // A null item or a missing canvas gives nullptr; otherwise the pages are scanned in order.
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
    // Items are walked breadth-first, by index rather than iterator, because push_back grows the
    // vector during the walk.
    for (size_t i = 0; i < items.size(); ++i)
        for (int child = 0; child < items[i]->childCount(); ++child)
            items.push_back(items[i]->child(child));
    // Besides the unavailable set, PreviousTreeItem and EditedTreeItem are cleared, so neither
    // keeps pointing at a deleted item.
    std::lock_guard lock(unavailableLock_);
    for (QTreeWidgetItem* item : items) {
        UnavailablePageItems.erase(item);
        if (PreviousTreeItem == item)
            PreviousTreeItem = nullptr;
        if (EditedTreeItem == item)
            EditedTreeItem = nullptr;
    }
}

void TfrmMain::SelectPage(bool uncover) {
    const QTreeWidgetItem* package = SelectedTreeItem(tvTemplates);
    const QTreeWidgetItem* custom = SelectedTreeItem(tvCustom);
    TVirtualTemplate* current = nullptr;
    // The current page is the one whose item is selected in either tree; if both match, the later
    // one in Pages wins. Every other page is hidden, and the current one is shown only on the
    // visual tab.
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
    // The message panel covers thMain's whole area and is raised above the pages.
    panMessageBlankOut->setGeometry(thMain->rect());
    panMessageBlankOut->show();
    panMessageBlankOut->raise();
}

} // namespace zt

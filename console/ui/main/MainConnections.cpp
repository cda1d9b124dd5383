// Connecting and disconnecting (TConnectCommands) and the window's side of them: the view it
// lends them and the connect run's steps that change the window's own looks.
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

// Shown by actDisconnectExecute while the screen state is connecting or disconnecting.
constexpr char DisconnectBusyText[] =
    "You cannot disconnect whilst other connections are currently connecting/disconnecting.";
constexpr char DisconnectLoadingText[] =
    "You cannot disconnect whilst custom pages are currently loading.";
// Shown when no connection is shown on the page tree, so there is nothing to disconnect.
constexpr char DisconnectWhichPageText[] =
    "You must select a page associated with the active connection\r\nyou wish to disconnect.";

} // namespace

// The window's side of connecting: the view it lends TConnectCommands, the wiring of the
// commands, and the connect run's steps that are the window's own (tabs, counters).
class TfrmMain::TConnectView final : public IConnectWindow {
public:
    // Keeps a reference to the window, so the view must not outlive it. TConnectCommands owns the
    // view, and the window owns connect_.
    explicit TConnectView(TfrmMain& main) : main_(main) {}

    // Reads the window's state directly, so the commands always see the state the window last set.
    TConnectionScreenState ScreenState() const override { return main_.screenState_; }
    void ShowConnectionScreen(TConnectionScreenState state, const std::string& text) override {
        main_.ShowConnectionScreen(state, text);
    }
    void HideConnectionScreen() override { main_.HideConnectionScreen(); }
    // Clamps the value before passing it to the bar, so 130 shows as 100 and -5 as 0.
    void SetProgress(int percent) override { main_.pbConnecting->SetPosition(std::clamp(percent, 0, 100)); }
    TFormRegistry* Forms() const override { return main_.setup_.Forms; }
    void ShowDialog(QDialog& dialog) override { main_.ShowDialog(dialog); }
    TLiveConnection* ShownConnection() const override { return main_.trees_->ShownConnection(); }
    // A snapshot of both looks. actDisconnectExecute takes it before dimming and restores it when
    // a disconnect is refused.
    TLooks Looks() const override { return {main_.tabsActive_, main_.countersEnabled_}; }
    void SetLooks(TLooks looks) override {
        main_.SetTabsEnabledLook(looks.TabsActive);
        main_.SetAlarmCountersEnabled(looks.CountersEnabled);
    }
    bool CloseLinkedCustomPages(TLiveConnection& live) override {
        // Its result decides whether DisconnectConnection goes on. False stops the disconnect
        // before any pause.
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
    // The commands take ownership of a new view of this window. pbConnectionScreen becomes the
    // parent of their Cancel button and the widget whose width centres it.
    connect_ = std::make_unique<TConnectCommands>(std::make_unique<TConnectView>(*this), pbConnectionScreen);
    connect(Action("actNewConnection"), &QAction::triggered, this, [this] { connect_->actNewConnectionExecute(); });
    connect(Action("actDisconnect"), &QAction::triggered, this, [this] { connect_->actDisconnectExecute(); });
    // Disconnect is enabled only with at least one live connection and only while the visual tab
    // is shown.
    ActionRules["actDisconnect"] = [this] { return LiveConnections().Count() > 0 && visualTab_; };
}

// Forwards the call, so a disconnect started from the window takes the same path as the Disconnect
// command, without its checks and confirmation.
bool TfrmMain::DisconnectConnection(TLiveConnection& live) { return connect_->DisconnectConnection(live); }

// ---- A connect run's steps ---------------------------------------------------------------------

void TfrmMain::ShowStatus(const std::string& text) { connect_->ShowStatus(text); }
void TfrmMain::WarnAlreadyActive(const std::string& name) { connect_->WarnAlreadyActive(name); }
void TfrmMain::ShowFailedConnections(const std::vector<TFailedConnection>& failed) {
    connect_->ShowFailedConnections(failed);
}
void TfrmMain::ResetConnectScreen() { connect_->ResetConnectScreen(); }
void TfrmMain::EndConnectScreen() { connect_->EndConnectScreen(); }

// Restores the window's looks to match the connections that remain after a disconnect.
void TfrmMain::UpdateAfterDisconnect() {
    // With no connection left, the current page is cleared, the tabs and counters look inactive,
    // and the idle screen and stopped picture are shown.
    if (LiveConnections().Count() == 0) {
        trees_->SetCurrentPage(nullptr);
        SetTabsEnabledLook(false);
        SetAlarmCountersEnabled(false);
        ShowConnectionScreen(csIdle, "");
        imgTopRight->setPixmap(QPixmap::fromImage(StoppedPicture()));
    } else {
        SetTabsEnabledLook(true);
        SetAlarmCountersEnabled(true);
        HideConnectionScreen();
        // front() is reached only in this branch, where Count is above zero. The tree then shows
        // the root of the first remaining connection, if that connection has one.
        if (QTreeWidgetItem* root = trees_->ConnectionRoot(*LiveConnections().Items().front()))
            trees_->ShowTreeItem(tvTemplates, root);
    }
    // The alarm counters are laid out again only when that widget exists.
    if (pbAlarmCountBack2)
        pbAlarmCountBack2->LayoutAlarmCounters();
    PaintStatusBar(true);
}

void TfrmMain::SwitchToVisualTab() {
    const bool active = tabsActive_;
    tabsActive_ = true; // the change runs although the tabs look inactive
    SelectTab(tabVisual);
    // The saved value is put back, so the tabs' look is unchanged after the switch.
    tabsActive_ = active;
}

// Enables the tabs and counters even when there is no current page.
void TfrmMain::ShowCurrentPage() {
    SetTabsEnabledLook(true);
    SetAlarmCountersEnabled(true);
    TVirtualTemplate* page = trees_->CurrentPage();
    if (!page)
        return;
    // Hiding before showing forces the page to be shown afresh, and the repaint follows.
    page->HidePage();
    page->ShowPage();
    page->RepaintPage();
}

void TfrmMain::ShowStartedImage() { imgTopRight->setPixmap(QPixmap::fromImage(StartedPicture())); }

void TfrmMain::MarkMonitoringStart() { SetAlarmCountersEnabled(true); }

// Clamps the same way as TConnectView::SetProgress, into the range 0 to 100.
void TfrmMain::ConnectProgress(int percent) { pbConnecting->SetPosition(std::clamp(percent, 0, 100)); }

// ---- TConnectCommands --------------------------------------------------------------------------

TConnectCommands::TConnectCommands(std::unique_ptr<IConnectWindow> window, QWidget* screen)
    : window_(std::move(window)), screen_(screen), btnCancelConnect_(new QPushButton("Cancel", screen)) {
    btnCancelConnect_->setObjectName("btnCancelConnect");
    // The button stays hidden until ShowStatus runs during a connect run.
    btnCancelConnect_->hide();
    // Using lifetime_ as the context drops the connection once lifetime_ is destroyed, so a click
    // can't reach destroyed commands.
    QObject::connect(btnCancelConnect_, &QPushButton::clicked, &lifetime_, [this] { CancelConnectRun(); });
}

// Any run still going is cancelled, waited for and freed before the commands go.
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
    // Does nothing when there is no form registry.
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
    // The connections dialog is shown only when the new-connection flow returns true.
    if (connections.NewConnectionFlow())
        window_->ShowDialog(connections);
}

bool TConnectCommands::ConnectConnections(const std::vector<std::string>& names) {
    const TConnectionScreenState state = window_->ScreenState();
    // A new run is refused while the screen shows a connect or disconnect, or while an earlier run
    // has not finished.
    if (state == csConnecting || state == csDisconnecting || (run_ && !run_->Finished())) {
        Notifier().ShowBox(TBoxKind::Warning, ConnectWhileBusyText);
        return false;
    }
    if (state == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, ConnectWhileLoadingText);
        return false;
    }
    // A finished earlier run is waited for and freed before run_ is replaced.
    ReapConnectRun();
    window_->ShowConnectionScreen(csConnecting, "Initializing.");
    window_->SetProgress(0);
    // Re-enables Cancel, which CancelConnectRun may have disabled during an earlier run.
    btnCancelConnect_->setEnabled(true);
    run_ = std::make_unique<TConnectionThread>(names, Timing);
    run_->Start();
    return true;
}

void TConnectCommands::CancelConnectRun() {
    // Only an unfinished run is cancelled. The button is then disabled so it can't be pressed
    // again.
    if (!run_ || run_->Finished())
        return;
    run_->Cancel();
    btnCancelConnect_->setEnabled(false);
}

// Frees a finished run (its last step has been served).
void TConnectCommands::ReapConnectRun() {
    if (!run_)
        return;
    // Blocks until the thread ends, so reset never destroys a running thread.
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
    // Anything but Yes leaves everything as it is.
    if (Notifier().ShowBox(TBoxKind::Confirmation, "Disconnect \"" + live->Name + "\"?") != TBoxAnswer::Yes)
        return;
    const IConnectWindow::TLooks before = window_->Looks();
    // The tabs and counters look inactive during the disconnect. They are restored only when it is
    // refused.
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
    // Lets the disconnecting screen paint without handling clicks or keys in the meantime.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!window_->CloseLinkedCustomPages(live))
        return refused();
    // Held until the connection is gone: the thread stays parked while it is stopped.
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live}, "Disconnecting...");
    // An empty result means the pause did not complete, so the connection is kept and the screen
    // hidden.
    if (!holds)
        return refused();
    window_->RemoveConnection(live);
    return true;
}

void TConnectCommands::ShowStatus(const std::string& text) {
    window_->ShowConnectionScreen(csConnecting, text); // its painting places the bar and Cancel
    // Cancel is visible only while there is a run.
    btnCancelConnect_->setVisible(run_ != nullptr);
}

void TConnectCommands::PlaceCancel(QPoint bar, int barHeight) {
    // Centres the button under the bar, 16 pixels below it. With a screen 800 wide, a button 80
    // wide and a bar at y 200 that is 20 high, the button goes to x 360 and y 236.
    btnCancelConnect_->move((screen_->width() - btnCancelConnect_->width()) / 2, bar.y() + barHeight + 16);
}

void TConnectCommands::WarnAlreadyActive(const std::string& name) {
    Notifier().ShowBox(TBoxKind::Warning, "Connection '" + name + "' is already active.");
}

void TConnectCommands::ShowFailedConnections(const std::vector<TFailedConnection>& failed) {
    // A modal dialog parented to the screen's top-level window, living only for this call.
    TfrmFailedConnections window(screen_->window());
    window.SetFailures(failed);
    // Pending events are handled before exec blocks.
    QApplication::processEvents();
    window.exec();
}

// The lifecycle trace notes the end of a run (the end-to-end test waits for it).
void TConnectCommands::TraceConnectRunEnd() {
    // Logs nothing when there is no run.
    if (run_)
        window_->Trace("20", "connect run ended: " + std::to_string(run_->ConnectedCount()) + " connected, " +
                                 std::to_string(run_->FailedConnections().size()) + " failed");
}

// Leaves the idle screen shown. EndConnectScreen hides the screen instead and repaints the status
// bar.
void TConnectCommands::ResetConnectScreen() {
    TraceConnectRunEnd();
    btnCancelConnect_->hide();
    window_->ShowConnectionScreen(csIdle, "");
    // Freeing is deferred to the event loop, so the run is not destroyed while the step that
    // called this is still running. Using lifetime_ as the context drops the call if the commands
    // are gone first.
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

/*
 * Runs the console's lifetime in numbered steps. RunConsole checks the program folder and installs
 * the crash handlers before making TConsoleProgram. Start sets up the process-wide ports and the
 * optional freeze watchdog, takes the single-instance lock, builds the main window, the request
 * routing and the long-lived forms, and shows the window. Finish undoes this in steps 12 to 15, or
 * ends the process at once after a datasource was given up. TraceLifecycle is called at each step;
 * it logs the step, keeps it for the freeze report, beats the watchdog and forwards to the test
 * hook, all through the globals below.
 */
#include "console/ui/main/Program.h"

#include "common/Folders.h"
#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/alarms/AlarmPopup.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/core/CrashReport.h"
#include "console/core/CurlSession.h"
#include "console/core/Datasource.h"
#include "console/core/FreezeWatchdog.h"
#include "console/core/Debug.h"
#include "console/core/Misc.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/core/SingleInstance.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/ILauncherPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/program/About.h"
#include "console/ui/metric/BalloonText.h"
#include "console/ui/connections/ConnectionDialogs.h"
#include "console/alarms/Alarms.h"
#include "console/core/LiveConnection.h"
#include "console/ui/program/DesktopLauncher.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/program/ErrorLogs.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/options/GeneralOptions.h"
#include "console/ui/history/History.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/metric/GroupIndexes.h"
#include "console/ui/program/InstallPackage.h"
#include "console/ui/program/InstalledDatasources.h"
#include "console/ui/options/InterfaceOptions.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainAlarms.h"
#include "console/ui/main/MainDesign.h"
#include "console/ui/main/MainRunMenu.h"
#include "console/ui/program/ManagePackages.h"
#include "console/ui/program/MessageBoxNotifier.h"
#include "console/ui/metric/MetricProperties.h"
#include "console/ui/history/MetricReport.h"
#include "console/ui/options/PageOptions.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/program/QtGuiBridge.h"
#include "console/ui/connections/RefreshIntervals.h"
#include "console/ui/main/RequestDialogs.h"
#include "console/ui/connections/SwapConnection.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"
#include "console/ui/alarms/AlarmCounters.h"
#include "console/widgets/VirtualTemplate.h"
#include "console/widgets/draw/Bitmap32.h"
#include "console/widgets/draw/MonPaintBox.h"
#include "console/widgets/draw/ProgramFont.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <unistd.h>

// Below warning level by default, so the qCDebug lifecycle lines only show when the category is
// switched on by Qt's logging rules.
Q_LOGGING_CATEGORY(lcLifecycle, "zentharion.lifecycle", QtWarningMsg)

namespace zt {

namespace {

// Watches the main window for its first paint.
class TFirstPaintWatch final : public QObject {
public:
    explicit TFirstPaintWatch(QObject* parent) : QObject(parent) {}

protected:
    // Returns false so the paint still reaches the window. The filter takes itself off after the
    // first paint, so "first paint" is traced once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            TraceLifecycle("8", "first paint");
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    bool seen_ = false;
};

// Set from the options by the constructor and cleared by the destructor.
std::function<void(const std::string&, const std::string&)> g_traceHook;
// Set in Start and cleared in Finish before the watchdog is freed, so TraceLifecycle never beats a
// freed watchdog.
TFreezeWatchdog* g_watchdog = nullptr;
// Also read under g_lastStepLock by the watchdog's ExtraReport.
std::string g_lastStep; // GUI thread writes, the watchdog's report reads a copy
std::mutex g_lastStepLock;

} // namespace

TConsoleApplication::TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// An exception thrown while an event is delivered is reported with the event's type number and the
// receiver's class and object name. The event then counts as unhandled (false) and the event loop
// goes on.
bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnexpectedException("event " + std::to_string(int(event->type())) + " to " +
                                  (receiver ? std::string(receiver->metaObject()->className()) +
                                                  " " + receiver->objectName().toStdString()
                                            : std::string("none")));
    }
    return false;
}

// Used by RunConsole before a notifier exists and by Start through the notifier.
std::string ProgramFolderUnusableText(const std::string& folder, const std::string& reason) {
    return "The program folder \"" + folder + "\" cannot be used: " + reason +
           ". Set ZENTHARION_HOME to a folder you can write.";
}

// Each step counts as a sign of life for the watchdog, besides the one-second heartbeat.
void TraceLifecycle(const std::string& step, const std::string& what) {
    qCDebug(lcLifecycle).noquote() << "LC" << QString::fromStdString(step)
                                   << QString::fromStdString(what);
    {
        std::lock_guard lock(g_lastStepLock);
        g_lastStep = step + " " + what;
    }
    if (g_watchdog)
        g_watchdog->Beat();
    if (g_traceHook)
        g_traceHook(step, what);
}

// Heartbeat, HandOverNotifier and Main are raw pointers freed by hand in Finish. Started is true
// from step 3 until Finish runs, so Finish does its work only once.
struct TConsoleProgram::TImpl {
    TConsoleOptions Options;
    std::unique_ptr<TQtGuiBridge> Bridge;
    std::unique_ptr<TMessageBoxNotifier> OwnNotifier;
    std::unique_ptr<TDesktopLauncher> OwnLauncher;
    std::unique_ptr<TFreezeWatchdog> Watchdog;
    QTimer* Heartbeat = nullptr;
    INotifierPort* Notifier = nullptr;
    TInstanceLock InstanceLock;
    THandOverListener HandOver;
    QSocketNotifier* HandOverNotifier = nullptr;
    TFormRegistry Forms;
    TfrmMain* Main = nullptr;
    std::unique_ptr<TRequestDialogs> Requests;
    bool Started = false;

    void RegisterForms();
};

TConsoleProgram::TConsoleProgram(TConsoleOptions options) : impl_(std::make_unique<TImpl>()) {
    impl_->Options = std::move(options);
    g_traceHook = impl_->Options.Trace;
}

TConsoleProgram::~TConsoleProgram() {
    // A program that reached step 3 but was never finished through Run is finished here.
    if (impl_->Started)
        Finish();
    g_traceHook = nullptr;
}

TfrmMain* TConsoleProgram::MainForm() const { return impl_->Main; }
TFormRegistry& TConsoleProgram::Forms() const { return impl_->Forms; }
TQtGuiBridge* TConsoleProgram::Bridge() const { return impl_->Bridge.get(); }
TFreezeWatchdog* TConsoleProgram::Watchdog() const { return impl_->Watchdog.get(); }
TRequestDialogs& TConsoleProgram::Requests() const { return *impl_->Requests; }

// The long-lived forms in the program's order; all but the alarms view and the pop-up host
// are made at their first use.
void TConsoleProgram::TImpl::RegisterForms() {
    // The forms are registered as factories that run at the first Get. A factory may Get another
    // form, which is then made first; TfrmRefreshIntervals does this with TfrmEditRefreshInterval.
    TfrmMain* main = Main;
    Forms.Add<TfrmGeneralOptions>([main] {
        return std::make_unique<TfrmGeneralOptions>([main] { main->ApplyShowAlarmTotals(); }, main);
    });
    Forms.Add<TfrmAbout>([this, main] {
        return std::make_unique<TfrmAbout>([this] { Forms.Get<TfrmManagePackages>().exec(); }, main);
    });
    Forms.Add<TfrmInstallPackage>([main] { return std::make_unique<TfrmInstallPackage>(main); });
    Forms.Add<TfrmInterfaceOptions>([main] {
        return std::make_unique<TfrmInterfaceOptions>([main] { main->ApplyBackground(true); }, main);
    });
    Forms.Add<TAlarmPopupHost>([main] { return std::make_unique<TAlarmPopupHost>(main); });
    // No parent: a box the main window owned would be disabled with it, Cancel included.
    Forms.Add<TfrmPleaseWait>([] { return std::make_unique<TfrmPleaseWait>(nullptr); });
    Forms.Add<TfrmRefreshIntervals>([this, main] {
        return std::make_unique<TfrmRefreshIntervals>(Forms.Get<TfrmEditRefreshInterval>(),
                                                      [main] { main->PaintStatusBar(true); }, main);
    });
    Forms.Add<TfrmEditRefreshInterval>([main] {
        return std::make_unique<TfrmEditRefreshInterval>([main] { main->PaintStatusBar(true); }, main);
    });
    Forms.Add<TfrmErrorLogs>([main] { return std::make_unique<TfrmErrorLogs>(main); });
    Forms.Add<TfrmManagePackages>([this, main] {
        return std::make_unique<TfrmManagePackages>(main, &Forms.Get<TfrmInstallPackage>());
    });
    Forms.Add<TfrmInstalledDatasources>([main] { return std::make_unique<TfrmInstalledDatasources>(main); });
    Forms.Add<TfrmScreenAlarms>([main] {
        auto view = std::make_unique<TfrmScreenAlarms>(main);
        // Its contents move into the main window's work area (BindAlarmsView); the empty form
        // itself, shown with the window at its top-left, would take the clicks of the menu bar.
        view->hide();
        return view;
    });
    // Reads Watchdog at each call, so with no watchdog the hook does nothing.
    const auto suspendFreezeDetection = [this](bool suspended) {
        if (Watchdog)
            suspended ? Watchdog->Suspend() : Watchdog->Resume();
    };
    Forms.Add<TfrmHistory>([main, suspendFreezeDetection] {
        THistoryViewerHooks hooks;
        hooks.EnableMainWindow = [main](bool enabled) { main->setEnabled(enabled); };
        hooks.ShowHistoryDialog = [main] { main->PostMessage(WM_SHOW_HISTORY); };
        hooks.SuspendFreezeDetection = suspendFreezeDetection;
        hooks.ShowMetricReport = [main](TMetric& metric) {
            // The seam is read at call time, so its assignment further down is in effect whenever
            // a report is asked for.
            if (main->Seams.ShowMetricReport)
                main->Seams.ShowMetricReport(&metric);
        };
        return std::make_unique<TfrmHistory>(std::move(hooks), main);
    });
    Forms.Add<TfrmReportGenerateMetric>([main, suspendFreezeDetection] {
        return std::make_unique<TfrmReportGenerateMetric>(TMetricReportHooks{suspendFreezeDetection}, main);
    });
    Forms.Add<TfrmMetricProperties>([this, main] {
        TMetricPropertiesHooks hooks;
        hooks.ShowHelp = [main] { main->ShowHelp(); };
        hooks.GettingStarted = [this] { return &Forms.Get<TfrmGettingStarted>(); };
        hooks.GroupIndexDialog = [this] { return &Forms.Get<TfrmGroupIndex>(); };
        hooks.MarkCustomPagesModified = [main](TComponentHolder& holder) {
            if (holder.Page)
                main->MarkCustomPagesModified(*holder.Page);
        };
        hooks.FindGroupMembers = GroupMemberLookup([main] { return main->CanvasPages(); });
        return std::make_unique<TfrmMetricProperties>(std::move(hooks), main);
    });
    Forms.Add<TfrmSwapConnection>([main] { return std::make_unique<TfrmSwapConnection>(main); });
    Forms.Add<TfrmGroupIndex>([this, main] {
        TGroupIndexHooks hooks;
        hooks.Pages = [main] { return main->CanvasPages(); };
        hooks.GroupIndexes = [this]() -> TfrmGroupIndexes& { return Forms.Get<TfrmGroupIndexes>(); };
        return std::make_unique<TfrmGroupIndex>(std::move(hooks), main);
    });
    Forms.Add<TfrmBalloonText>([main] { return std::make_unique<TfrmBalloonText>(main); });
    Forms.Add<TfrmPageOptions>([main] { return std::make_unique<TfrmPageOptions>(main); });
    Forms.Add<TfrmGroupIndexes>([main] { return std::make_unique<TfrmGroupIndexes>(main); });
    // The other modules' forms are added after the core ones, so they can rely on those being
    // registered.
    RegisterDesignForms(Forms, main);
    RegisterAlarmForms(Forms, main);
    RegisterRunMenuForms(Forms, main);
    main->Seams.ShowMetricProperties = [this](TComponentHolder& holder, bool thresholdsOnly) {
        // True only when the dialog closed with Accepted.
        return ShowMetricProperties(Forms.Get<TfrmMetricProperties>(), holder, thresholdsOnly) == QDialog::Accepted;
    };
    main->Seams.ShowMetricReport = [this, main](TMetric* metric) {
        if (metric)
            ExecuteMetricReport(main, Forms.Get<TfrmReportGenerateMetric>(), *metric);
    };
    Forms.Add<TfrmGettingStarted>([this, main] {
        return std::make_unique<TfrmGettingStarted>(
            [main] { main->ShowHelp(); },
            [this, main](TGettingStartedHint kind) {
                // Only the alarms and connections hint kinds reset anything here; for the alarms
                // one, nothing happens when there is no alarms view.
                if (kind == ghAlarms)
                    if (TfrmScreenAlarms* view = main->AlarmsView())
                        view->ClearHintShown();
                if (kind == ghConnections)
                    Forms.Get<TfrmConnections>().GettingStartedShown = false;
            },
            main);
    });
    Forms.Add<TfrmConnections>([this, main] {
        TConnectionsHost host;
        host.Connect = [main](const std::vector<std::string>& names) {
            return main->Connecting().ConnectConnections(names);
        };
        host.IsLive = [](const std::string& name) { return FindLiveConnection(name) != nullptr; };
        host.RenameAlarms = [main](const std::string& from, const std::string& to) {
            if (TfrmScreenAlarms* view = main->AlarmsView())
                view->RenameConnection(from, to);
        };
        host.ShowHint = [this, main](QDialog& dialog) {
            auto& hint = Forms.Get<TfrmGettingStarted>();
            hint.HintKind = ghConnections;
            // The hint gets its size before the move so that its width counts in the centring. For
            // example, with a window 1000 wide, a hint 205 wide and a dialog 400 wide, the dialog
            // goes to x = 500 - 605/2 = 198. std::max keeps it at 0 when the pair is wider than
            // the window.
            hint.resize(205, 280);
            // The pair is centred where the room allows; the hint keeps beside the dialog.
            dialog.move(std::max(0, main->width() / 2 - (hint.width() + dialog.width()) / 2), dialog.y());
            hint.ShowBeside(dialog);
        };
        host.CloseHint = [this] {
            if (auto* hint = Forms.Find<TfrmGettingStarted>())
                hint->close();
        };
        return std::make_unique<TfrmConnections>(std::move(host), main);
    });
}

bool TConsoleProgram::Start() {
    TImpl& m = *impl_;
    // 3: the application object is made; the process-wide set-up follows.
    std::setlocale(LC_NUMERIC, "C"); // QApplication took the user's
    SetProgramFont();
    m.Bridge = std::make_unique<TQtGuiBridge>();
    SetGuiBridgePort(m.Bridge.get());
    // A notifier or launcher given in the options is used as it is; only the ones made here are
    // kept in OwnNotifier and OwnLauncher for Finish to free.
    if (m.Options.Notifier) {
        m.Notifier = m.Options.Notifier;
    } else {
        m.OwnNotifier = std::make_unique<TMessageBoxNotifier>();
        m.Notifier = m.OwnNotifier.get();
    }
    SetNotifierPort(m.Notifier);
    if (m.Options.Launcher) {
        SetLauncherPort(m.Options.Launcher);
    } else {
        m.OwnLauncher = std::make_unique<TDesktopLauncher>();
        SetLauncherPort(m.OwnLauncher.get());
    }
    if (m.Options.Watchdog) {
        TFreezeWatchdogSetup watch;
        watch.Folder = AppFolder();
        watch.NotifierPath = QCoreApplication::applicationDirPath().toStdString() + "/Kelvaris";
        // A positive threshold in the options wins; otherwise the value comes from the
        // ZENTHARION_FREEZE_SECONDS environment variable.
        watch.ThresholdSeconds = m.Options.FreezeSeconds > 0
                                     ? m.Options.FreezeSeconds
                                     : FreezeSecondsFromText(std::getenv("ZENTHARION_FREEZE_SECONDS"));
        watch.Clock = m.Options.WatchdogClock;
        watch.StartNotifier = m.Options.StartNotifier;
        // Added to the freeze report: the last traced step and, when the locks exist, the
        // datasource whose call is under way.
        watch.ExtraReport = [] {
            std::string lines;
            {
                std::lock_guard lock(g_lastStepLock);
                lines = "Last start-up step: " + g_lastStep + "\n";
            }
            if (ProgramLocks* locks = LocksOrNull())
                lines += "Datasource being called: " + locks->DatasourceCallLock.CurrentDatasource() + "\n";
            return lines;
        };
        m.Watchdog = std::make_unique<TFreezeWatchdog>(std::move(watch));
        g_watchdog = m.Watchdog.get();
        // The timer has no parent and is freed in step 15. It beats from the GUI thread's event
        // loop, so the beats stop while that loop is held up.
        m.Heartbeat = new QTimer;
        m.Heartbeat->setInterval(1000);
        QObject::connect(m.Heartbeat, &QTimer::timeout, [] {
            if (g_watchdog)
                g_watchdog->Beat();
        });
        m.Heartbeat->start();
        m.Watchdog->Start();
    }
    TraceLifecycle("3", "application");
    // Set before the instance lock is tried, so a start that stops below still goes through
    // Finish, which frees the watchdog and the ports.
    m.Started = true;

    // 4: one console per program folder.
    const std::string folder = AppFolder();
    std::string reason;
    // When another console holds the folder, it is asked through its hand-over socket to come
    // forward and this start ends with exit code 0. An unusable folder ends with exit code 1.
    switch (m.InstanceLock.Acquire(folder, reason)) {
    case TInstanceLock::TResult::HeldElsewhere:
        SendShowRequest(HandOverSocketName(folder));
        Notifier().ShowBox(TBoxKind::Error, "You cannot run two or more instances of Zentharion.");
        TraceLifecycle("4", "another console holds the folder");
        ExitCode = 0;
        return false;
    case TInstanceLock::TResult::Unusable:
        Notifier().ShowBox(TBoxKind::Error, ProgramFolderUnusableText(folder, reason));
        TraceLifecycle("4", "program folder unusable");
        ExitCode = 1;
        return false;
    case TInstanceLock::TResult::Held: break;
    }
    // A failure to listen only means a later second start cannot bring this console forward, so
    // the start goes on.
    if (m.HandOver.Listen(HandOverSocketName(folder), reason)) {
        m.HandOverNotifier = new QSocketNotifier(m.HandOver.Descriptor(), QSocketNotifier::Read);
        // Each connection on the socket is read as a show request; an accepted one brings the
        // program to the front.
        QObject::connect(m.HandOverNotifier, &QSocketNotifier::activated, [this] {
            if (impl_->HandOver.AcceptShowRequest())
                TAlarmPopupHost::BringProgramToFront();
        });
    } else {
        std::cerr << "Zentharion: a second start cannot reach this one: " << reason << std::endl;
    }
    TraceLifecycle("4", "single instance");

    // 5: the main window.
    TMainWindowSetup setup;
    setup.FirstParameter = m.Options.FirstParameter;
    setup.Forms = &m.Forms;
    setup.Bridge = m.Bridge.get();
    setup.CloseWaitLimit = m.Options.CloseWaitLimit;
    setup.Trace = [](const std::string& step, const std::string& what) { TraceLifecycle(step, what); };
    setup.ShippedPackagesFolder = m.Options.ShippedPackagesFolder;
    m.Main = new TfrmMain(std::move(setup));
    // Hands the notifier the main window whenever it asks, which happens after the window exists.
    if (m.OwnNotifier)
        m.OwnNotifier->MainWindow = [main = m.Main] { return static_cast<QWidget*>(main); };
    TraceLifecycle("5", "main window");

    // Routes the results of the refresh requests to their forms. Get makes the form when it does
    // not exist yet. The alarm wizard is only looked up with Find, so instances that arrive when
    // no wizard exists are dropped.
    m.Requests = std::make_unique<TRequestDialogs>();
    m.Requests->HistoryRead = [this](TLiveConnection& live) {
        impl_->Forms.Get<TfrmHistory>().LoadHistoryFromDisk(live);
    };
    m.Requests->Instances = [this](TLiveConnection& live, const TInstancesRequest& request,
                                   const std::vector<std::string>& instances) {
        impl_->Forms.Get<TfrmMetricProperties>().ReceiveInstances(live, request, instances);
    };
    m.Requests->MetricBounds = [this](TLiveConnection& live, const TBoundsRequest& request,
                                      const std::optional<double>& minimum,
                                      const std::optional<double>& maximum) {
        impl_->Forms.Get<TfrmMetricProperties>().ReceiveMetricBounds(live, request, minimum, maximum);
    };
    m.Requests->AlarmInstances = [this](TLiveConnection& live, const TInstancesRequest& request,
                                        const std::vector<std::string>& instances) {
        if (auto* wizard = impl_->Forms.Find<TfrmAddAlarm>())
            wizard->ReceiveAlarmInstances(live, request, instances);
    };

    // 6: the long-lived forms that others rely on, in their places.
    m.RegisterForms();
    m.Forms.Get<TAlarmPopupHost>();
    m.Forms.Get<TfrmScreenAlarms>();
    TraceLifecycle("6", "long-lived forms");

    // 7: a crash of the last run is shown once.
    const std::string crash = TakeCrashReport(AppFolder());
    if (!crash.empty())
        m.Main->ExceptionCallback(crash);
    TraceLifecycle("7", "crash report");

    // 8: the first showing.
    m.Main->FormShow();
    // The watch is a child of the main window and goes with it.
    m.Main->installEventFilter(new TFirstPaintWatch(m.Main));
    m.Main->showMaximized();
    TraceLifecycle("8", "shown");
    return true;
}

int TConsoleProgram::Run() {
    // Finish runs even when Start stopped early, and returns the ExitCode that Start set.
    if (Start()) {
        TraceLifecycle("9", "event loop");
        QApplication::exec();
    }
    return Finish();
}

int TConsoleProgram::Finish() {
    TImpl& m = *impl_;
    if (!m.Started)
        return ExitCode;
    // Cleared first, so a second call, from the destructor for example, returns at once.
    m.Started = false;
    // 12: the settings go back while a failure can still be shown in a box; no self-freeing
    // worker outlives the window; the bridge takes no more work.
    if (m.Main)
        m.Main->SaveSettingsAtClose();
    if (m.Main)
        m.Main->ShutDownWorkers();
    if (m.Bridge)
        m.Bridge->Shutdown();
    if (m.OwnNotifier)
        m.OwnNotifier->Shutdown();
    // The notifier is freed before the listener closes, so it never watches a closed descriptor.
    delete m.HandOverNotifier;
    m.HandOverNotifier = nullptr;
    m.HandOver.Close();
    TraceLifecycle("12", "workers joined, bridge shut down");

    // 13: a datasource given up inside a call: what its thread can reach is never freed.
    if (LocksOrNull() && LocksOrNull()->DatasourceCallLock.AnyPoisoned()) {
        try {
            SaveSettings();
        } catch (const std::exception& e) {
            std::cerr << "Zentharion: the settings cannot be saved: " << e.what() << std::endl;
        }
        FlushDebugLog();
        TraceLifecycle("13", "a datasource was given up: ending at once");
        if (m.Options.ExitAfterPoison) {
            m.Options.ExitAfterPoison();
            return ExitCode;
        }
        std::cout.flush();
        ::_exit(0);
    }
    // Its callbacks reach into the forms, so it goes before they do. The alarms view's contents
    // are unbound from the window's work area before the forms are destroyed.
    m.Requests.reset();
    if (m.Main)
        m.Main->UnbindAlarmsView();
    m.Forms.DestroyAll();
    TraceLifecycle("13", "long-lived forms freed");

    // 14
    delete m.Main;
    m.Main = nullptr;
    TraceLifecycle("14", "main window freed");

    // 15
    delete m.Heartbeat;
    m.Heartbeat = nullptr;
    g_watchdog = nullptr;
    m.Watchdog.reset();
    SetLauncherPort(nullptr);
    SetNotifierPort(nullptr);
    SetGuiBridgePort(nullptr);
    m.Bridge.reset();
    m.OwnNotifier.reset();
    m.OwnLauncher.reset();
    TCurlSession::GlobalCleanup();
    m.InstanceLock.Release();
    TraceLifecycle("15", "exit");
    return ExitCode;
}

namespace {

// The program folder must exist and take files.
bool ProgramFolderUsable(const std::string& folder, std::string& reason) {
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is no error;
    // whether it takes files is then checked apart.
    std::filesystem::create_directories(folder, error);
    if (error) {
        reason = error.message();
        return false;
    }
    return FolderTakesFiles(folder, &reason);
}

} // namespace

int RunConsole(int argc, char** argv) {
    // 1: Qt takes its own options out of argv; the first parameter is kept as it came.
    TConsoleOptions options;
    // Empty when the program got no arguments.
    options.FirstParameter = argc > 1 ? argv[1] : "";
    QApplication::setApplicationName("Zentharion");
    TConsoleApplication app(argc, argv);
    // The build's program folder is the installed program: its packages lie beside the executable.
    options.ShippedPackagesFolder = QCoreApplication::applicationDirPath().toStdString();
    TraceLifecycle("1", "entry");
    const std::string folder = AppFolder();
    std::string reason;
    // Checked before the program object exists, so a plain Qt message box tells of the failure and
    // Start is never reached.
    if (!ProgramFolderUsable(folder, reason)) {
        QMessageBox::critical(nullptr, "Zentharion",
                              QString::fromStdString(ProgramFolderUnusableText(folder, reason)));
        return 1;
    }
    // Installed only once the folder is known to take files.
    InstallCrashHandlers(folder);
    TConsoleProgram program(std::move(options));
    return program.Run();
}

} // namespace zt

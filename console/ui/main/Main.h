#pragma once
// TfrmMain: the console's main window. It owns the program's life between the application
// object and the event loop's end: settings, the debug switch, the data folders, the
// program-wide locks, the loaded datasources, the error logs, the update check, the history
// cut-off thread and the close protocol that pauses and removes every live connection. It is
// the core's IMainWindowPort.
//
// Main.cpp holds the life cycle, the controls, menus, tabs, status bar, the page canvas's
// covers and background picture, and the window messages. The features are objects the window
// owns, each seeing the window through a narrow view: connecting and disconnecting
// (TConnectCommands, MainConnections.h, through IConnectWindow), the run-mode menu with the
// balloon's commands and the refresh requests (TRunModeMenu, MainRunMenu.h, IRunMenuWindow),
// the page trees and the page on show (TPageTrees, MainPageTrees.h, IPageTreesWindow), design
// mode (TDesignMode, MainDesign.h, IDesignWindow) and the custom page sets (TCustomPageSets,
// MainCustomSets.h, ICustomSetsWindow). The first three get a view object of the window's
// (TConnectView, TRunMenuView, TPageTreesView, each in its feature's .cpp beside the window's
// forwarding of the core's calls to it); the window implements the last two views itself,
// privately. The alarms (MainAlarms.cpp) are still the window's own members, which bind the
// alarms view's hooks. At creation each feature's commands get their enable rules in
// ActionRules (a command without one stays disabled). Seams holds what the program
// (Program.cpp) or a test plugs in: the Connections and metric dialogs, and a stand-in for the
// page trees' redraw.
//
// Threads: a QWidget, GUI thread only, except Closing, VisualTabShown, ExceptionCallback,
// ShowConnectionWarning, IsPageUnavailable and MarkPageItemsDue, which any thread may call.
#include "console/core/Misc.h"
#include "console/core/PauseHold.h"
#include "console/core/Connections.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IMainWindowPort.h"
#include "console/ui/main/GraphicsMisc.h"
#include "console/ui/main/MainActions.h"
#include "console/ui/main/MainConnections.h"
#include "console/ui/main/MainCustomSets.h"
#include "console/ui/main/MainDesign.h"
#include "console/ui/main/MainImages.h"
#include "console/ui/main/MainPageTrees.h"
#include "console/ui/main/MainRunMenu.h"

#include <QCursor>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zt {

class TAlarmCounters;
class IHolderPort;
class TComponentHolder;
class TLiveConnection;
class TMetric;
class TALProgressBar;
class TErrorLogs;
class TFormRegistry;
class THistoryCutOffThread;
class TFormCloseWaitForPauseThread;
class TMonLittleSpeedButton;
class TMonPaintBox;
class TMonTabs;
class TMonTemplateHolder;
class TQtGuiBridge;
class TfrmPleaseWait;
class TfrmScreenAlarms;
class TPageTreeEditDelegate;
class TUpdateCheck;
class TVirtualTemplate;

// The main window's messages, QEvent::User + n, posted to the GUI bridge.
enum TMainMessage : int {
    WM_COMPONENT_REPAINT = 4,
    WM_CONNECTION_WARNING = 5,
    WM_CUT_COMPONENTS = 6,
    WM_DELETE_COMPONENTS = 7,
    WM_UNEXPECTED_ERROR = 8,
    WM_SHOW_HISTORY = 9,
    WM_CONNECT_PROGRESS = 11,
};

// The tabs of the status bar's strip, in its order: the pages, and the alarms view.
enum TMainTab : int { tabVisual = 0, tabAlarms = 1 };

// What the program or a test plugs into the window; an empty hook does nothing (or answers the
// default named beside it).
struct TMainWindowSeams {
    // Pages.
    // Stands in for the redraw of the page trees when a connection's page states changed
    // (tests throw from it on a refresh thread's call); empty: the trees are redrawn. While
    // it is set every cycle calls it through a synchronised call; refresh threads read it, so
    // it is set before they start and left as it is while they run.
    std::function<void(TLiveConnection&)> RepaintPageItems;
    // Connecting and run mode.
    // Stands in for the Connections dialog (tests count the offers); empty: the dialog.
    std::function<void()> ShowConnections;
    std::function<void(TMetric*)> ShowMetricReport;
    // "Metric Properties" for a component, or its thresholds only ("Edit Thresholds..."):
    // true when it closed with OK.
    std::function<bool(TComponentHolder&, bool thresholdsOnly)> ShowMetricProperties;
};

// How the program starts the window.
struct TMainWindowSetup {
    std::string FirstParameter;  // the raw first command-line parameter
    TFormRegistry* Forms = nullptr;
    TQtGuiBridge* Bridge = nullptr;
    // The close waits this long for the refresh threads to pause before it gives them up.
    std::chrono::milliseconds CloseWaitLimit{10000};
    // Each start-up step, for the lifecycle trace (step, what).
    std::function<void(const std::string&, const std::string&)> Trace;
    // The step that ends the process when a datasource was given up (after settings are saved).
    std::function<void()> ExitAfterPoison;
    // Where the program's shipped packages lie ("": none); installed at the first start of a
    // user's settings.
    std::string ShippedPackagesFolder;
};

// The window's skin, its style sheet: given to each part of the window but the page canvas.
const QString& MainWindowSkin();

// Watches the GUI thread's events (installed on the application): whether any but a paint came
// since Clear. A paint changes nothing the commands' rules read, nor does any event to a
// receiver said to be quiet.
class TEventsSinceRules final : public QObject {
public:
    bool Any() const { return any_; }
    void Clear() { any_ = false; }
    void AddQuietReceiver(const QObject& receiver) { quiet_.push_back(&receiver); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool any_ = true;
    std::vector<const QObject*> quiet_;
};

class TfrmMain final : public QMainWindow,
                       public IMainWindowPort,
                       private IDesignWindow,
                       private ICustomSetsWindow {
public:
    // Creation: settings, debug switch, folders, locks, datasources.
    explicit TfrmMain(TMainWindowSetup setup);
    // Destruction: settings saved, datasources unloaded, locks deleted.
    ~TfrmMain() override;

    // FormShow, run once before the window is first shown (image lists, counters, threads).
    void FormShow();

    // ---- IMainWindowPort ---------------------------------------------------------------------
    bool Closing() const override { return closing_; }
    bool VisualTabShown() const override { return visualTab_; }
    IPagePort* CurrentPage() const override;
    void UpdateUnavailablePages(TLiveConnection& live) override;
    void RepaintPageItems(TLiveConnection& live) override;
    bool MarkPageItemsDue(const TLiveConnection& live) override;
    void EndRefreshRequest(TLiveConnection& live) override;
    void SelectLoadedCustomPageSet() override { customSets_->SelectLoadedCustomPageSet(); }
    void HideConnectionScreen() override;
    void DisconnectAllAndClose() override;
    void RemoveConnection(TLiveConnection& live) override;
    bool IsPageUnavailable(const IPagePort& page) const override;
    void SetPageSelectable(const IPagePort& page, bool selectable) override;
    void SetSelectedComponent(IHolderPort* component) override { design_->SetSelectedComponent(component); }
    int NewComponentType() const override { return design_->NewComponentType(); }
    void PageMouseDown(int button, int modifiers, int x, int y) override;
    void RepaintStatusBar() override { PaintStatusBar(true); }
    void ShowConnectionWarning(const std::string& key, const std::string& text) override;
    // A connect run's steps (MainConnections.cpp; ShowConnectionInTree hands on to the page
    // trees).
    void ShowStatus(const std::string& text) override;
    void WarnAlreadyActive(const std::string& name) override;
    void ShowConnectionInTree(TLiveConnection& live) override;
    void ShowFailedConnections(const std::vector<TFailedConnection>& failed) override;
    void SwitchToVisualTab() override;
    void ShowCurrentPage() override;
    void ResetConnectScreen() override;
    void ShowStartedImage() override;
    void EndConnectScreen() override;
    void MarkMonitoringStart() override;
    void ConnectProgress(int percent) override;

    // ---- Connecting and disconnecting (MainConnections.cpp) ---------------------------------
    // The connect and disconnect commands and the connect run in progress.
    TConnectCommands& Connecting() const { return *connect_; }
    // Closes the sets linked to live, waits (with the wait box) until its refresh thread is
    // parked and removes it; false when the user refused or cancelled (nothing changed).
    bool DisconnectConnection(TLiveConnection& live);

    // Any thread, never blocks: an unexpected exception's report. Dropped while closing, else
    // queued for the unexpected-error dialog.
    void ExceptionCallback(const std::string& report) noexcept override;
    // Any thread: the connection progress (0 to 100) for pbConnecting (WM_CONNECT_PROGRESS).
    void PostConnectProgress(int percent);
    // Any thread: posts one of the window's messages (through the bridge).
    void PostMessage(int message);
    // GUI thread: the reports waiting for their dialog (with how many times each came).
    int PendingBugReports() const;

    // ---- Fields of the life cycle and the tabs ----------------------------------------------
    bool DebugMode = false;
    bool CloseConfirmed = false;
    bool FirstActivationDone = false;
    bool AlarmsTabShown = false;

    // ---- Run-mode component menu and refresh requests (MainRunMenu.cpp) ----------------------
    // The run-mode component menu, the balloon's commands and the refresh requests they start.
    TRunModeMenu& RunModeMenu() const { return *runMenu_; }
    // Refreshes the current page's components (infoOnly: its information components), through
    // the refresh threads; a first display's refresh (not fromCommand) offers Cancel.
    void RefreshPage(bool infoOnly, bool fromCommand);
    void ShowPageMessagePanel(bool show);
    // The pages on the canvas, of every tree.
    std::vector<TVirtualTemplate*> CanvasPages() const;

    // ---- Alarms (MainAlarms.cpp) --------------------------------------------------------------
    // The alarms view's rebuild shows its hint with it; off while a component's alarm is added,
    // so the hint does not open beside the wizard.
    bool AlarmViewHint = true;
    // "Alarms Report...": the report's dialog, then its preview.
    void actAlarmReportExecute();

    // ---- Custom page sets --------------------------------------------------------------------
    TCustomPageSets& CustomSets() const { return *customSets_; }
    void MarkCustomPagesModified(IPagePort& page) override { customSets_->MarkCustomPagesModified(page); }

    // ---- Design mode ---------------------------------------------------------------------------
    TDesignMode& Design() const { return *design_; }

    // ---- Page trees (MainPageTrees.cpp) ------------------------------------------------------
    // Both page trees, their page commands and the page on show.
    TPageTrees& PageTrees() const { return *trees_; }
    TVirtualTemplate* NewPage(bool custom, bool asRoot) override;

    // ---- Page canvas ---------------------------------------------------------------------------
    // The background picture setting applied to the canvas (a picture that cannot be shown
    // switches it off, with a warning when showMessages).
    void ApplyBackground(bool showMessages);
    // The black cover over the page area (or the whole window) while a page is put up.
    void CoverPageArea(bool show, bool wholeWindow);

    TMainWindowSeams Seams;
    // Enable rules by action name; a command of another unit without a rule stays disabled.
    TActionRules ActionRules;

    // The action of that name (the window's or, "alarm:<name>", the alarms view's); null when none.
    QAction* Action(std::string_view name) const override;
    const TImageLists& ImageLists() const { return imageLists_; }
    const TTreeBitmaps& TreeBitmaps() const { return treeBitmaps_; }

    // ---- Screen, status bar, looks -----------------------------------------------------------
    void ShowConnectionScreen(TConnectionScreenState state, const std::string& text) override;
    TConnectionScreenState ConnectionScreenState() const override { return screenState_; }
    const std::string& ConnectionScreenText() const { return screenText_; }
    void SetTabsEnabledLook(bool active);
    void SetToolbarEnabled(bool enabled);
    void SetAlarmCountersEnabled(bool enabled);
    // The status bar's state, as the painting reads it.
    TStatusBarState StatusBarState() const;
    void PaintStatusBar(bool invalidate);
    // Switches to the tab as a click would.
    void SelectTab(TMainTab tab);
    // A counter box was clicked (tag 1 low, 2 medium, 3 high).
    void pbSevMouseDown(int tag);
    // Places menus, toolbars, counters and the corner picture in the top bar.
    void LayoutTopBar();
    // The setting that shows or hides the alarm totals, applied to the top bar.
    void ApplyShowAlarmTotals();
    // Evaluates every action's enable rule.
    void UpdateActions();

    // ---- Commands ----------------------------------------------------------------------------
    void StartUpdateCheck();
    void CheckForUpdates();
    void ShowHelp();
    int NewHistoryId(TMetric* metric);
    // The history cut-off thread over every live connection's store; starting one that runs
    // does nothing.
    void StartHistoryCutOffThread();
    void StopHistoryCutOffThread();
    // The updates, e-mails and bridge work are cut short and joined (after the event loop).
    void ShutDownWorkers();
    // The settings written back as the program closes, once: while boxes can still be shown,
    // a failure says so and names the settings changed in this run that are lost. Alarm
    // changes whose save had failed are saved again with them.
    void SaveSettingsAtClose();
    TfrmPleaseWait& PleaseWait();
    TfrmScreenAlarms* AlarmsView() const;
    // Before the long-lived forms go: the alarms view's panel and the counters leave the window.
    void UnbindAlarmsView();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int MinimumWidth = 530;
    static constexpr int MinimumHeight = 400;
    static constexpr int TopHeight = 52;
    static constexpr int StatusBarHeight = 20;
    static constexpr int BorderWidth = 4;
    static constexpr int LeftPanelWidth = 153;
    static constexpr int CustomTreeHeight = 183;
    static constexpr int ResizeSettleMs = 150;

    bool tabChanging_ = false; // a tab change is under way (the strip is disabled)
    std::vector<QWidget*> skinPath_; // the page canvas's ancestors, outside the skin
    void Trace(const std::string& step, const std::string& what) const;
    void BuildControls();
    void BuildTopBar();
    void BuildWorkArea();
    void BuildStatusBar();
    void CreateActions();
    void BuildMenus();
    QMenu* BuildMenu(QMenu* menu, std::span<const std::string_view> items);
    void FillToolbar(QToolBar* bar, std::span<const std::string_view> items);
    void ConnectActions();
    void ApplySkin();
    void SkinPart(QObject* child);
    bool OnSkinPath(const QObject* object) const;
    void LayoutConnectionScreen();
    void BindAlarmsView();
    void FirstActivation();
    void ShowConnections();
    bool FormClose();
    void AbandonClose(const std::string& why);
    void ResizeBurst();
    void ResizeSettled();
    void HandleMessage(int message);
    void ShowUnexpectedError();
    void ShowPendingConnectionWarning();
    void ShowDialog(QDialog& dialog);
    void OpenWebPage(const std::string& url);
    void ApplyIcons();
    // MainRunMenu.cpp: the run-mode menu's view of the window, its action and rule.
    class TRunMenuView;
    void InstallRunModeMenu();
    // MainConnections.cpp: connecting's view of the window, its actions and rules.
    class TConnectView;
    void InstallConnections();
    // After a connection was removed: the next page to show, or the idle screen.
    void UpdateAfterDisconnect();
    // MainAlarms.cpp: the alarm report's action and rule, and the alarms view's hooks.
    void InstallAlarms();
    void BindAlarmsViewHooks(TfrmScreenAlarms& view);
    void UnbindAlarmsViewHooks(TfrmScreenAlarms& view);
    // What the custom page sets see of the window.
    void SwitchDesignModeOn() override;
    bool DeletePageSet(QTreeWidgetItem* root) override;
    std::unique_ptr<TCustomPageSets> customSets_;
    // MainPageTrees.cpp: the page trees' view of the window.
    class TPageTreesView;
    void InstallPageTrees();
    // Draws both trees and edits their names in place.
    // One per tree (packages, custom): a view takes every commit of its delegate for its own,
    // so a delegate shared by both trees had the other tree warn at every rename.
    TPageTreeEditDelegate* treeEditors_[2] = {nullptr, nullptr};
    std::unique_ptr<TPageTrees> trees_;
    // What design mode sees of the window.
    TVirtualTemplate* ShownPage() const override { return trees_->CurrentPage(); }
    void ShowHoveredComponent(const std::string& text) override;
    bool WhileParked(const std::vector<TLiveConnection*>& connections, const std::function<void()>& edit) override;
    bool CanShowMetricProperties() const override { return bool(Seams.ShowMetricProperties); }
    void ShowMetricProperties(TComponentHolder& component) override { Seams.ShowMetricProperties(component, false); }
    std::unique_ptr<TDesignMode> design_;

    bool InFormShow = false;
    // Lets a tab change run while the tabs look inactive.
    bool ForceTabChange = false;
    std::string HoveredComponentText = "N/A";

    // Controls no other unit reaches (tests find them by object name).
    QMenuBar* tbtMainMenu;
    QToolBar* tbtVisual;
    TMonPaintBox* pbDivider2;
    TAlarmCounters* pbAlarmCountBack2 = nullptr; // made when the alarms view exists
    TMonTabs* mtMain;
    QWidget* panMainBack;
    QTreeWidget* tvTemplates;
    QTreeWidget* tvCustom;
    TMonTemplateHolder* thMain;
    QWidget* panBlankOut;
    QWidget* panBlankOut2;
    QWidget* panMessageBlankOut;
    QLabel* lblMessageBlankOut;
    TMonPaintBox* pbConnectionScreen;
    TALProgressBar* pbConnecting;
    // The limit of a close's wait for the refresh threads; runs only while a close waits.
    QTimer* tmrCloseWait;
    QMenu* popCustomPages;
    QMenu* popComponentDesign;
    QWidget* panTop;
    TMonPaintBox* pbTop;
    TMonPaintBox* pbBottom;
    TMonPaintBox* pbLeft;
    TMonPaintBox* pbRight;
    QWidget* panControlBar;
    QToolBar* tbtAlarms;
    QLabel* imgTopRight;
    TMonPaintBox* pbDivider1;
    QLabel* imgPriorityLow;
    QLabel* imgPriorityMed;
    QLabel* imgPriorityHigh;
    TMonPaintBox* pbStatusBar;
    TMonLittleSpeedButton* sbRefreshInterval;
    QStackedWidget* panWork;      // the visual area or the alarms view
    QSplitter* splMain;
    QWidget* panLeft;
    QSplitter* splLeft;
    TMonPaintBox* pbCustomPagesTitle;
    QLabel* imgZentharion;
    QLabel* imgNonSelectableItemArrow;
    QTimer* tmrResizeAlarms;
    QTimer* tmrResizeSettle;
    QMenu* popPages;
    QMenu* popRefreshInterval;
    QAction* miSBRefreshSlow;
    QAction* miSBRefreshFast;
    QAction* miSBEditRefreshInterval;

    const bool EncipherPageFiles = true;
    std::string HelpFile;
    TMainWindowSetup setup_;
    std::unique_ptr<ProgramLocks> locks_;
    std::unique_ptr<TErrorLogs> errorLogs_;
    std::unique_ptr<THistoryCutOffThread> cutOff_;
    std::unique_ptr<TFormCloseWaitForPauseThread> closeWait_;
    TPauseHolds closeHolds_; // the close's pauses
    std::unique_ptr<TUpdateCheck> updateCheck_;
    std::map<std::string, QAction*, std::less<>> actions_;
    // The action of each MainActions() entry, in the table's order: UpdateActions runs whenever
    // the event loop goes idle, and finding them by name there cost more than the rules.
    std::vector<QAction*> tableActions_;
    // The rules run when the event loop is about to wait, at most once in a short span: the
    // waits of that span are served by one run at its end (actionsDue_ wakes the loop for it),
    // unless only paints came since the last run.
    void UpdateActionsWhenIdle();
    std::chrono::steady_clock::time_point actionsUpdated_;
    QTimer actionsDue_;
    TEventsSinceRules eventsSinceRules_;
    TImageLists imageLists_;
    TTreeBitmaps treeBitmaps_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> visualTab_{true};
    bool closeWaitRunning_ = false;
    bool settingsSavedAtClose_ = false;
    bool disconnectingAll_ = false;
    bool formShown_ = false;
    bool offerPending_ = false; // the start-up Connections offer waits for the event loop
    bool resizing_ = false;
    TConnectionScreenState screenState_ = csHidden;
    std::string screenText_;
    bool tabsActive_ = true;
    std::atomic<int> connectProgress_{0};
    bool countersEnabled_ = true;
    std::unique_ptr<TConnectCommands> connect_;
    std::unique_ptr<TRunModeMenu> runMenu_;

    // Bug reports: queued by any thread, shown one at a time by the GUI thread.
    struct TBugReport {
        std::string Text;
        int Count = 1;
    };
    static constexpr size_t MaxWaitingReports = 10;
    mutable std::mutex reportLock_;
    std::deque<TBugReport> reports_;
    bool showingReport_ = false;

    // Connection warnings: once per key and run.
    std::mutex warningLock_;
    std::set<std::string> warnedKeys_;
    std::deque<std::string> pendingWarnings_;
};

} // namespace zt

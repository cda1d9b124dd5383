// TfrmMain's life cycle and window things: creation and destruction, the controls, actions,
// menus and toolbars, the first showing, layout and resizing, the close protocol, the page
// canvas's covers and background, the connection screen, tabs and status bar, the window
// messages and bug reports. The features it owns live in their own Main*.cpp files.
#include "console/ui/main/Main.h"

#include "common/Folders.h"
#include "console/ui/alarms/AlarmCounters.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/core/CheckWebUpdateThread.h"
#include "console/core/DateTime.h"
#include "console/core/SendEmailThread.h"
#include "console/core/Datasource.h"
#include "console/core/Debug.h"
#include "console/core/HistoryCutOffThread.h"
#include "console/core/HistoryData.h"
#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RefreshThread.h"
#include "common/RegStore.h"
#include "common/TextFile.h"
#include "console/core/RegistrySettings.h"
#include "console/core/FirstRun.h"
#include "console/core/ports/ILauncherPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/core/ports/IUpdateCheckPort.h"
#include "console/ui/program/About.h"
#include "console/ui/connections/ConnectionWarning.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/program/ErrorLogs.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/options/GeneralOptions.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/history/History.h"
#include "console/ui/program/InstallPackage.h"
#include "console/ui/program/InstalledDatasources.h"
#include "console/ui/options/InterfaceOptions.h"
#include "console/ui/program/ManagePackages.h"
#include "console/ui/main/PageTreeEditor.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/program/QtGuiBridge.h"
#include "console/ui/connections/RefreshIntervals.h"
#include "console/ui/program/UnexpectedError.h"
#include "console/widgets/ALProgressBar.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonLittleSpeedButton.h"
#include "console/widgets/MonTabs.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/SkinToolTip.h"
#include "console/widgets/VirtualTemplate.h"
#include "console/widgets/draw/MonPaintBox.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace zt {

namespace {

// FormClose shows this and refuses the close while the connection screen is in csConnecting,
// csDisconnecting or csLoadingPages. The check is made before any question is asked, so nothing is
// paused or stopped.
constexpr char CloseWhileBusyText[] =
    "You cannot close whilst connections are connecting or disconnecting, or custom pages are "
    "loading.";
// Asked only when at least one live connection exists. Any answer but Yes keeps the window open
// and resets closing_. Yes starts the pause-and-wait protocol.
constexpr char CloseQuestion[] = "Disconnect all connections and close application?";
// SqlServerErrorInfo reads its file only when some live connection's PackageName equals this text
// exactly. The comparison is a case-sensitive std::string comparison.
constexpr char SqlServerPackage[] = "SQL Server";
// Joined to the private temporary folder after a slash is ensured. A folder "/tmp/u" gives
// "/tmp/u/ZTSS_LastError.txt".
constexpr char SqlServerErrorFile[] = "ZTSS_LastError.txt";
// The read stops at 64 * 1024 = 65536 bytes. A longer file gives only its first 65536 bytes; a
// shorter one gives its own length.
constexpr std::size_t SqlServerErrorMax = 64 * 1024;
// Returned for an empty name or for a path that is not a regular file. ApplyBackground shows it
// only when asked to, and switches the setting off either way.
constexpr char BackgroundMissingText[] = "The background image file you specified does not exist.";
// Returned for an extension other than jpg, jpeg or bmp. It is also returned for a file that fails
// to decode in the format its extension names.
constexpr char BackgroundKindText[] =
    "The background image file you selected is neither a jpeg (jpg) or bitmap (bmp) file.";

// The skin: black bars and menus, white bold captions, the window's blue for what is chosen.
// The controls' rules hold inside the window's own area (#panRoot) only, and the dialogs the
// window owns are not given the skin (SkinPart): white captions on a transparent button vanish
// on a dialog's face, and a dark menu sits ill on it.
// The tool tips' rule (kToolTipStyleSheet) is added where the skin is given.
const char* const SkinStyleSheet = R"(
QMainWindow, QWidget#panRoot, QWidget#panTop, QWidget#panControlBar, QWidget#panMainBack {
    background: black;
}
QMenuBar { background: black; color: white; font-weight: bold; padding: 1px 0px; }
QMenuBar::item { background: transparent; padding: 2px 7px; }
QMenuBar::item:selected { background: #333377; }
QMenuBar::item:pressed { background: #5555BB; }
QMenu { background: #0C0C12; color: white; font-weight: bold; border: 1px solid #444499;
        padding: 2px; }
QMenu::item { padding: 3px 24px 3px 26px; }
QMenu::item:selected { background: #5555BB; }
QMenu::item:disabled { color: #6A6A78; }
QMenu::separator { height: 1px; background: #333377; margin: 3px 6px; }
QMenu::icon { padding-left: 4px; }
#panRoot QToolBar { background: black; border: none; spacing: 1px; padding: 0px 2px; }
#panRoot QToolBar::separator { background: #333377; width: 1px; margin: 4px 4px; }
#panRoot QToolButton { background: transparent; border: 1px solid transparent; border-radius: 2px;
                       padding: 2px; color: white; }
#panRoot QToolButton:hover { background: #222255; border-color: #5555BB; }
#panRoot QToolButton:pressed, #panRoot QToolButton:checked { background: #333377; border-color: #5555BB; }
#panRoot QToolButton::menu-indicator { image: none; }
#panRoot QTreeWidget { background: black; color: white; border: none; outline: none;
                       selection-background-color: #5555BB; selection-color: white; }
#panRoot QTreeWidget::item { padding: 1px 0px; }
#panRoot QTreeWidget::item:selected { background: #5555BB; }
#panRoot QSplitter::handle { background: #1A1A33; }
#panRoot QSplitter::handle:hover { background: #444499; }
#panRoot QScrollBar:vertical { background: #0C0C12; width: 12px; margin: 0px; }
#panRoot QScrollBar::handle:vertical { background: #333377; min-height: 20px; border-radius: 3px; }
#panRoot QScrollBar::add-line, #panRoot QScrollBar::sub-line { height: 0px; width: 0px; }
)";

// The colours the skin gives a splitter's handle.
const QColor SplitterHandleColor(0x1A, 0x1A, 0x33), SplitterHandleHoverColor(0x44, 0x44, 0x99);

// The main splitter holds the page canvas, so it is outside the skin: its handle paints the
// skin's colours itself.
class TSkinSplitterHandle : public QSplitterHandle {
public:
    // WA_Hover makes Qt send HoverEnter, HoverMove and HoverLeave to the handle and repaint it as
    // the mouse enters or leaves. Without it hovered_ would never change and the hover colour
    // would never show.
    TSkinSplitterHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent) {
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Hovered as the style sheet's :hover sees it: from the hover events.
    bool event(QEvent* event) override {
        // HoverMove also sets the flag, so a handle entered before hover tracking began still
        // turns to the hover colour on the first move.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove)
            hovered_ = true;
        else if (event->type() == QEvent::HoverLeave)
            hovered_ = false;
        // Every event still goes to the base handler, so dragging and the resize cursor keep
        // working. The flag only chooses the colour.
        return QSplitterHandle::event(event);
    }
    // The whole contents rectangle is filled with one colour and the style draws nothing. With the
    // handle width of 3 this is a 3-pixel band.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(contentsRect(), hovered_ ? SplitterHandleHoverColor : SplitterHandleColor);
    }

private:
    // Starts false, so a new handle paints the plain handle colour until a hover event arrives.
    bool hovered_ = false;
};

// Differs from QSplitter only in the handles it makes. Each handle between two adjacent widgets is
// a TSkinSplitterHandle.
class TSkinSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    // The handle is parented to this splitter, which owns it and lays it out.
    QSplitterHandle* createHandle() override { return new TSkinSplitterHandle(orientation(), this); }
};

// The label is fixed to the image's size, so no layout stretches or crops the picture. The
// translucent background lets the parent's paint show through transparent pixels. The parent owns
// the label.
QLabel* PictureLabel(QWidget* parent, const char* name, const QImage& image) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(image.size());
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Makes a named paint box. The caller attaches OnPaintBuffer, which paints into the box's
// TBitmap32 buffer.
TMonPaintBox* PaintBox(QWidget* parent, const char* name) {
    auto* box = new TMonPaintBox(parent);
    box->setObjectName(name);
    return box;
}

// The extra text of the SQL Server package for a bug report: its last-error file from this
// user's private temporary folder, where the plug-in writes it; read only as a regular file of
// this user, should the folder have been tampered with all the same.
std::string SqlServerErrorInfo() {
    // A flag rather than an early exit: ForEach visits every live connection, and finding one
    // match is enough.
    bool sqlServer = false;
    LiveConnections().ForEach([&](TLiveConnection& live) {
        if (live.PackageName == SqlServerPackage)
            sqlServer = true;
    });
    // No live connection of that package means no extra text. ShowUnexpectedError then appends
    // nothing.
    if (!sqlServer)
        return {};
    std::string folder;
    // Any std::exception from PrivateTempFolder means no extra text, so building a bug report
    // never fails here.
    try {
        folder = PrivateTempFolder();
    } catch (const std::exception&) {
        return {};
    }
    // An empty folder is left as it is, giving the bare file name, which resolves against the
    // current directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string path = folder + SqlServerErrorFile;
    // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps the open
    // from waiting on a FIFO. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A missing or refused file gives an empty result without an error.
    if (fd < 0)
        return {};
    std::string text;
    struct stat st {};
    // fstat examines the file actually opened, not the path a second time. Only a regular file
    // owned by the effective user is read. Anything else leaves text empty, but the descriptor is
    // still closed below.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // The buffer is sized to the maximum first and filled in a loop, because read may return
        // fewer bytes than asked.
        text.resize(SqlServerErrorMax);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            // Zero is end of file and a negative value is an error. Either one stops the loop with
            // whatever was read so far.
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        // Shrinks to the bytes read. A 300-byte file gives a 300-character string.
        text.resize(got);
    }
    ::close(fd);
    // The bytes are returned as read, with no check of their encoding. ShowUnexpectedError appends
    // them after its own heading.
    return text;
}

// The picture file of the setting, or why it cannot be shown (a warning's text).
std::string ReadBackgroundPicture(const std::string& fileName, QImage& picture) {
    // The extension is whatever follows the last dot of the whole path, trimmed and lower-cased.
    // "sky.JPG " gives "jpg". A name with no dot gives an empty extension, which is refused as the
    // wrong kind.
    const QString name = QString::fromStdString(fileName);
    const qsizetype dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).trimmed().toLower();
    std::error_code error;
    // Existence is checked before the extension. A missing file therefore reports as missing even
    // when its extension is also wrong. The error_code overload keeps the filesystem call from
    // throwing.
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
        return BackgroundMissingText;
    // Both "jpg" and "jpeg" count as jpeg; only "bmp" counts as bitmap.
    const bool jpeg = extension == "jpg" || extension == "jpeg";
    if (!jpeg && extension != "bmp")
        return BackgroundKindText;
    // Decoded as the extension says; a file that is not what it claims is not shown.
    QImageReader reader(name, jpeg ? "jpeg" : "bmp");
    // Content sniffing and auto-detection are both off, so the reader tries only the format the
    // extension names.
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    // A failed read or a null image gives the kind text. The caller then resets picture, so a
    // partial result never shows.
    if (!reader.read(&picture) || picture.isNull())
        return BackgroundKindText;
    // An empty answer means success, and picture holds the decoded image.
    return {};
}

} // namespace

// Built once on first call as a function-local static: the skin followed by the tool tips' rules.
// Every part receives the same string, hence the reference.
const QString& MainWindowSkin() {
    static const QString skin = QString::fromLatin1(SkinStyleSheet) + QLatin1String(kToolTipStyleSheet);
    return skin;
}

// ---- Creation ----------------------------------------------------------------------------------

TfrmMain::TfrmMain(TMainWindowSetup setup) : setup_(std::move(setup)) {
    // The object name identifies the window; the skin's QMainWindow rule paints it black.
    setObjectName("frmMain");
    setWindowTitle("Zentharion");
    // The minimum size bounds how far the top bar's right-to-left layout can squeeze the control
    // bar.
    setMinimumSize(MinimumWidth, MinimumHeight);
    // The controls come before ApplySkin, which skins the children present at that moment. Parts
    // added later are skinned through the ChildAdded filter.
    BuildControls();
    ApplySkin();

    // Only the path is stored here. ShowHelp checks that the file exists each time it is used.
    HelpFile = AppFolder() + "Help/index.html";
    // The corner picture shows "stopped" until monitoring starts.
    imgTopRight->setPixmap(QPixmap::fromImage(StoppedPicture()));
    // A damaged or unwritable settings file is said at once; the user would otherwise
    // meet an empty console or lose changes without a word.
    const TSettingsLoad settings = LoadSettings();
    // Both messages can appear: a kept damaged file and a write error are reported independently.
    if (!settings.KeptDamagedFile.empty())
        Notifier().ShowBox(TBoxKind::Error,
                           DamagedSettingsText(TRegStore().FilePath(), settings.KeptDamagedFile));
    if (!settings.WriteError.empty())
        Notifier().ShowBox(TBoxKind::Error, UnwritableSettingsText(settings.WriteError));
    // Trace forwards to the setup's callback only when one was given; otherwise it does nothing.
    Trace("5", "settings loaded");
    // Debug mode: Qt has taken its own options out of argv; the first parameter is the raw one.
    QString first = QString::fromStdString(setup_.FirstParameter).toLower();
    // The parameter is lower-cased first, so "-DEBUG" switches debug mode on as well.
    if (first == "-debug") {
        DebugMode = true;
        setWindowTitle("Zentharion (DEBUG MODE)");
        StartDebugLog();
    }
    // The history, thresholds and custom sets folders (the sets' dialogs start in the last): a
    // failure shows later, where the files are used.
    std::error_code ignored;
    // The error_code overload keeps start-up going when a folder cannot be made. An existing
    // folder is no error.
    for (const char* folder : {"Data", "Thresholds", "Custom Pages"})
        std::filesystem::create_directories(AppFolder() + folder, ignored);
    // Saves cut off by a kill leave their temp files; this process holds the folder's lock,
    // so any not of its own are stale (Packages/<name>/ and Custom Pages/<folder>/ included).
    RemoveStaleWriteTemps(AppFolder(), 3);
    // Runs before any set is opened, so no temp file of this process exists yet to be mistaken for
    // a stale one.
    RemoveStaleCustomSetTemps();
    // The program-wide locks, before the datasources are loaded (their calls take one).
    locks_ = std::make_unique<ProgramLocks>();
    SetProgramLocks(locks_.get());
    Trace("5", "program locks");
    // The same "N/A" the status bar state starts with, shown until a component is hovered.
    HoveredComponentText = "N/A";
    // Owned here and registered for the whole program; the destructor unregisters it.
    errorLogs_ = std::make_unique<TErrorLogs>();
    SetErrorLogs(errorLogs_.get());
    // The tree delegates made in BuildControls hold a reference to treeBitmaps_. It is filled
    // here, before the event loop can paint any row.
    BuildTreeBitmaps(treeBitmaps_);
    // The hidden label only holds the non-selectable arrow picture.
    imgNonSelectableItemArrow->setPixmap(QPixmap::fromImage(treeBitmaps_.NonSelectableArrow));
    // The first start of a user's settings sets up what the Connections window's text promises.
    if (!settings.FileExisted && settings.WriteError.empty() && !setup_.ShippedPackagesFolder.empty() &&
        !FirstRunDone()) {
        // Runs only when no settings file existed, the new one could be written, a shipped
        // packages folder was given and FirstRunDone is false. All four must hold.
        const std::vector<std::string> installed = RunFirstStart(setup_.ShippedPackagesFolder);
        Trace("5", "first start: " + std::to_string(installed.size()) + " packages installed");
    }
    // Loads after the locks and any first-start installs, so the packages just installed are
    // loaded too.
    Datasource_LoadAll();
    Trace("5", "datasources loaded");
    // Registers this window as the main window. The destructor unregisters it only if it is still
    // the one registered.
    SetMainWindowPort(this);
    updateCheck_ = std::make_unique<TUpdateCheck>();
    // Messages the bridge posts reach this window as custom events, which event() turns into
    // HandleMessage calls.
    if (setup_.Bridge)
        setup_.Bridge->SetMessageTarget(this);
    // Its firing wakes the event loop. The aboutToBlock that follows then calls
    // UpdateActionsWhenIdle once ActionsSpan has passed.
    actionsDue_.setSingleShot(true);
    actionsDue_.setTimerType(Qt::PreciseTimer); // never early: the wait after it runs the rules
    // aboutToBlock is emitted each time the event loop is about to wait. The rules therefore run
    // after a batch of events has been handled, not once per event.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { UpdateActionsWhenIdle(); });
    // Installed on the application, so the filter sees every event to every object. It records
    // whether anything but paints happened since the last run of the rules.
    qApp->installEventFilter(&eventsSinceRules_);
}

TfrmMain::~TfrmMain() {
    // The bridge stops targeting this window first, so no posted message reaches a window that is
    // half torn down.
    if (setup_.Bridge)
        setup_.Bridge->SetMessageTarget(nullptr);
    SetComponentMenuHandler({});
    SetComponentBalloonHandler({});
    // Between the handler resets, any connection run still under way is abandoned before
    // connections are removed below.
    connect_->AbandonRun();
    SetComponentHoverHandler({});
    // The close-wait thread object goes before the cut-off thread and the connections.
    closeWait_.reset();
    StopHistoryCutOffThread();
    // A second call does nothing: settingsSavedAtClose_ guards it.
    SaveSettingsAtClose(); // done already when the program closed through its event loop
    Trace("14", "settings saved");
    // Whatever is left (a close without the protocol, as in tests) goes before the plug-ins.
    closing_ = true;
    // Each connection goes through RemoveConnection: its refresh thread is stopped and its pages
    // and history files are dropped before the datasources unload.
    for (TLiveConnection* live : LiveConnections().Items())
        RemoveConnection(*live);
    Datasource_UnloadAll();
    Trace("14", "datasources unloaded");
    // The update check is destroyed after the datasources have unloaded.
    updateCheck_.reset();
    SetErrorLogs(nullptr);
    if (MainWindowOrNull() == this)
        SetMainWindowPort(nullptr);
    trees_.reset(); // it points into the canvas, which goes next
    delete thMain; // its pages, before the locks their holders use
    thMain = nullptr;
    // The registration is cleared before the locks it points to are freed.
    SetProgramLocks(nullptr);
    locks_.reset();
    Trace("14", "program locks deleted");
}

// Step names are free text passed through to the setup's callback; the window does not interpret
// them.
void TfrmMain::Trace(const std::string& step, const std::string& what) const {
    if (setup_.Trace)
        setup_.Trace(step, what);
}

// ---- Controls ----------------------------------------------------------------------------------

void TfrmMain::BuildControls() {
    // The "panRoot" name is the scope of the skin's #panRoot rules. Toolbars, tree and scroll bar
    // rules apply only below it.
    auto* root = new QWidget(this);
    root->setObjectName("panRoot");
    setCentralWidget(root);
    // Rows from top to bottom: top bar, top border, middle row, bottom border, status bar. Zero
    // margins and spacing make the 4-pixel borders touch.
    auto* rows = new QVBoxLayout(root);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // Actions must exist before any bar or menu is filled. Those look actions up by name and
    // silently skip names not found.
    CreateActions();
    BuildTopBar();
    rows->addWidget(panTop);

    // Each border box passes its own object name to PaintBorderBox, and the name selects which
    // side of the bevel it draws.
    pbTop = PaintBox(root, "pbTop");
    pbTop->setFixedHeight(BorderWidth);
    pbTop->OnPaintBuffer = [](TBitmap32& b) { PaintBorderBox(b, "pbTop"); };
    rows->addWidget(pbTop);

    // The middle row is the left border, the work area with stretch 1 taking all extra width, and
    // the right border.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    pbLeft = PaintBox(root, "pbLeft");
    pbLeft->setFixedWidth(BorderWidth);
    pbLeft->OnPaintBuffer = [](TBitmap32& b) { PaintBorderBox(b, "pbLeft"); };
    pbRight = PaintBox(root, "pbRight");
    pbRight->setFixedWidth(BorderWidth);
    pbRight->OnPaintBuffer = [](TBitmap32& b) { PaintBorderBox(b, "pbRight"); };
    // BuildWorkArea creates panMainBack, so it must run before the middle row adds it.
    BuildWorkArea();
    middle->addWidget(pbLeft);
    middle->addWidget(panMainBack, 1);
    middle->addWidget(pbRight);
    // Stretch 1 gives the middle row all extra height; the borders and bars keep their fixed
    // heights.
    rows->addLayout(middle, 1);

    pbBottom = PaintBox(root, "pbBottom");
    pbBottom->setFixedHeight(BorderWidth);
    pbBottom->OnPaintBuffer = [](TBitmap32& b) { PaintBorderBox(b, "pbBottom"); };
    rows->addWidget(pbBottom);

    BuildStatusBar();
    // The status bar is the last row, below the bottom border.
    rows->addWidget(pbStatusBar);
    InstallConnections();

    // Restarted on each activation of the window. 100 ms after the last restart it lays out the
    // alarm counters, if bound, and the top bar.
    tmrResizeAlarms = new QTimer(this);
    tmrResizeAlarms->setObjectName("tmrResizeAlarms");
    tmrResizeAlarms->setSingleShot(true);
    tmrResizeAlarms->setInterval(100);
    connect(tmrResizeAlarms, &QTimer::timeout, this, [this] {
        // The counters exist only after BindAlarmsView, so the timer may fire before there is
        // anything to lay out.
        if (pbAlarmCountBack2)
            pbAlarmCountBack2->LayoutAlarmCounters();
        LayoutTopBar();
    });
    // Restarted by every ResizeBurst. It fires ResizeSettleMs after the last resize of a burst and
    // lays the page out once.
    tmrResizeSettle = new QTimer(this);
    tmrResizeSettle->setSingleShot(true);
    tmrResizeSettle->setInterval(ResizeSettleMs);
    connect(tmrResizeSettle, &QTimer::timeout, this, [this] { ResizeSettled(); });
    // A thread still inside a plug-in call after the limit is given up by the disconnection.
    tmrCloseWait = new QTimer(this);
    // Started by FormClose when it begins waiting for the refresh threads to pause.
    tmrCloseWait->setObjectName("tmrCloseWait");
    tmrCloseWait->setSingleShot(true);
    // The interval is the setup's CloseWaitLimit.
    tmrCloseWait->setInterval(setup_.CloseWaitLimit);
    connect(tmrCloseWait, &QTimer::timeout, this, [this] {
        // Acts only while a close wait is running, not yet confirmed, and its thread not finished.
        // A wait that ended in time makes the timeout a no-op. Otherwise the wait thread is
        // terminated and the disconnection goes ahead.
        if (closeWaitRunning_ && !CloseConfirmed && closeWait_ && !closeWait_->Finished()) {
            closeWait_->Terminate();
            Trace("10", "close wait limit reached");
            DisconnectAllAndClose();
        }
    });

    // Menus come after all controls exist: they connect to both trees, and the popups they make
    // are handed to custom sets and design mode below.
    BuildMenus();
    // Comes before design mode, whose controls take the run-mode menu.
    InstallRunModeMenu();
    // Needs popCustomPages from BuildMenus. Install adds this feature's enabling rules to
    // ActionRules.
    customSets_ = std::make_unique<TCustomPageSets>(
        static_cast<ICustomSetsWindow&>(*this),
        TCustomSetsControls{*this, *tvCustom, *tvTemplates, *thMain, *popCustomPages, setup_.Forms});
    customSets_->Install(ActionRules);
    // Design mode gets panBlankOut, the work area and its component popup. Install adds its own
    // rules as well.
    design_ = std::make_unique<TDesignMode>(
        static_cast<IDesignWindow&>(*this), TDesignControls{*thMain, *panBlankOut, *panMainBack, *popComponentDesign,
                                                            *runMenu_->Menu(), setup_.Forms});
    design_->Install(ActionRules);
    InstallPageTrees();
    InstallAlarms();
}

void TfrmMain::BuildTopBar() {
    // Not laid out itself: LayoutTopBar places each child by hand, from the right edge leftwards.
    panTop = new QWidget(centralWidget());
    panTop->setObjectName("panTop");
    panTop->setFixedHeight(TopHeight);
    // The filter calls LayoutTopBar on each resize of the bar.
    panTop->setAutoFillBackground(true);
    panTop->installEventFilter(this);

    // Holds the menu bar and toolbars. LayoutTopBar sets its geometry to whatever width the
    // right-hand items leave.
    panControlBar = new QWidget(panTop);
    panControlBar->setObjectName("panControlBar");
    auto* bars = new QVBoxLayout(panControlBar);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    tbtMainMenu = new QMenuBar(panControlBar);
    tbtMainMenu->setObjectName("tbtMainMenu");
    // Keeps the menu bar inside the window on platforms with a global menu bar, so the skin and
    // the top bar layout apply to it.
    tbtMainMenu->setNativeMenuBar(false);
    tbtVisual = new QToolBar("Visual", panControlBar);
    tbtVisual->setObjectName("tbtVisual");
    tbtAlarms = new QToolBar("Alarms", panControlBar);
    tbtAlarms->setObjectName("tbtAlarms");
    // Both toolbars get 16 x 16 icons without text and are fixed in place.
    for (QToolBar* bar : {tbtVisual, tbtAlarms}) {
        bar->setIconSize(QSize(16, 16));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Hidden until SelectTab switches to the alarms tab, which shows it and hides tbtVisual.
    tbtAlarms->hide();
    bars->addWidget(tbtMainMenu);
    bars->addWidget(tbtVisual);
    bars->addWidget(tbtAlarms);
    bars->addStretch(1);

    // A 4-wide box drawing its line at x = 2, and a 12-wide one drawing at x = 6, each the full
    // top height. Each line sits in the middle of its box.
    pbDivider2 = PaintBox(panTop, "pbDivider2");
    pbDivider2->setFixedSize(4, TopHeight);
    pbDivider2->OnPaintBuffer = [](TBitmap32& b) { PaintDivider(b, 2, TopHeight); };
    pbDivider1 = PaintBox(panTop, "pbDivider1");
    pbDivider1->setFixedSize(12, TopHeight);
    pbDivider1->OnPaintBuffer = [](TBitmap32& b) { PaintDivider(b, 6, TopHeight); };
    // 65 pixels wide at the right edge. The filter opens the web site on a double-click.
    imgTopRight = new QLabel(panTop);
    imgTopRight->setObjectName("imgTopRight");
    imgTopRight->setFixedSize(65, TopHeight);
    imgTopRight->setAlignment(Qt::AlignCenter);
    imgTopRight->installEventFilter(this);
    // Built at width 20. LayoutTopBar redraws each caption at its counter box's width once
    // counters exist.
    imgPriorityLow = PictureLabel(panTop, "imgPriorityLow", PriorityCaption(1, 20));
    imgPriorityMed = PictureLabel(panTop, "imgPriorityMed", PriorityCaption(2, 20));
    imgPriorityHigh = PictureLabel(panTop, "imgPriorityHigh", PriorityCaption(3, 20));
}

void TfrmMain::BuildWorkArea() {
    panMainBack = new QWidget(centralWidget());
    panMainBack->setObjectName("panMainBack");
    auto* layout = new QVBoxLayout(panMainBack);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack's first page is splMain. BindAlarmsView adds the alarms view's panel, and
    // SelectTab switches between the two.
    panWork = new QStackedWidget(panMainBack);
    panWork->setObjectName("panWork");
    layout->addWidget(panWork);

    // The page canvas thMain sits in this splitter, and the skin is not given to it, so its
    // handles paint the skin's colours themselves.
    splMain = new TSkinSplitter(Qt::Horizontal, panWork);
    splMain->setObjectName("splMain");
    splMain->setHandleWidth(3);
    // Neither the trees nor the canvas can be dragged down to nothing.
    splMain->setChildrenCollapsible(false);
    panLeft = new QWidget(splMain);
    panLeft->setObjectName("panLeft");
    auto* left = new QVBoxLayout(panLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // Holds templates above and custom pages below. It is a plain splitter, since inside panLeft
    // the skin's splitter rules reach it.
    splLeft = new QSplitter(Qt::Vertical, panLeft);
    splLeft->setObjectName("splLeft");
    splLeft->setHandleWidth(3);
    splLeft->setChildrenCollapsible(false);
    tvTemplates = new QTreeWidget(splLeft);
    tvTemplates->setObjectName("tvTemplates");
    auto* custom = new QWidget(splLeft);
    auto* customRows = new QVBoxLayout(custom);
    customRows->setContentsMargins(0, 0, 0, 0);
    customRows->setSpacing(0);
    // An 18-pixel caption bar over the custom pages tree.
    pbCustomPagesTitle = PaintBox(custom, "pbCustomPagesTitle");
    pbCustomPagesTitle->setFixedHeight(18);
    pbCustomPagesTitle->OnPaintBuffer = [](TBitmap32& b) {
        PaintGradientCaption(b, "Custom Pages", TFont32{"Tahoma", 13, true, clYellow});
    };
    tvCustom = new QTreeWidget(custom);
    tvCustom->setObjectName("tvCustom");
    customRows->addWidget(pbCustomPagesTitle);
    customRows->addWidget(tvCustom, 1);
    // Both trees get the same delegate set-up and flags.
    QTreeWidget* const trees[] = {tvTemplates, tvCustom};
    for (int i = 0; i < 2; ++i) {
        QTreeWidget* tree = trees[i];
        // The delegates are owned by the window. WatchPaints lets each one skip rows outside what
        // the current paint exposes.
        treeEditors_[i] = new TPageTreeEditDelegate(treeBitmaps_, this);
        tree->setItemDelegate(treeEditors_[i]);
        treeEditors_[i]->WatchPaints(*tree);
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(true);
        tree->setIndentation(14);
        // Every row is one line of the tree's own font (the delegate draws discs and icons over
        // it): the view need not ask each row its height when a set of pages comes in.
        tree->setUniformRowHeights(true);
        // Right-clicks go to customContextMenuRequested, which BuildMenus connects to the trees'
        // popups.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers); // only the rename command edits
    }
    left->addWidget(splLeft);
    // Extra height goes to the templates tree; the custom pages part keeps CustomTreeHeight.
    splLeft->setStretchFactor(0, 1);
    splLeft->setSizes({400, CustomTreeHeight});

    // The page holder. Stretch factor 1 gives it the splitter's extra width, while the left panel
    // starts at LeftPanelWidth.
    thMain = new TMonTemplateHolder(splMain);
    thMain->setObjectName("thMain");
    splMain->addWidget(panLeft);
    splMain->addWidget(thMain);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({LeftPanelWidth, 800});
    panWork->addWidget(splMain);

    // Covers of the page canvas.
    panBlankOut = new QWidget(panMainBack);
    // panBlankOut covers the whole work area during resizes. panBlankOut2 starts on thMain and is
    // reparented by CoverPageArea.
    panBlankOut->setObjectName("panBlankOut");
    panBlankOut2 = new QWidget(thMain);
    panBlankOut2->setObjectName("panBlankOut2");
    for (QWidget* cover : {panBlankOut, panBlankOut2}) {
        // A style sheet of their own also makes SkinPart pass them by, since it skips any part
        // that already has one.
        cover->setStyleSheet("background: black;");
        cover->setAttribute(Qt::WA_StyledBackground);
        cover->hide();
    }
    panMessageBlankOut = new QWidget(thMain);
    // A black cover with a centred grey notice, fitted to thMain by LayoutConnectionScreen.
    panMessageBlankOut->setObjectName("panMessageBlankOut");
    panMessageBlankOut->setStyleSheet("background: black;");
    panMessageBlankOut->setAttribute(Qt::WA_StyledBackground);
    auto* message = new QVBoxLayout(panMessageBlankOut);
    lblMessageBlankOut = new QLabel("Connection not available", panMessageBlankOut);
    lblMessageBlankOut->setObjectName("lblMessageBlankOut");
    lblMessageBlankOut->setAlignment(Qt::AlignCenter);
    lblMessageBlankOut->setStyleSheet("color: silver; font-size: 16px; font-weight: bold;");
    message->addWidget(lblMessageBlankOut);
    panMessageBlankOut->hide();

    // The connection screen covers the page canvas.
    pbConnectionScreen = PaintBox(thMain, "pbConnectionScreen");
    // Paints the screen for the current state and text. The progress bar is visible only while
    // connecting.
    pbConnectionScreen->OnPaintBuffer = [this](TBitmap32& b) {
        const QPoint bar = PaintConnectionScreen(b, screenState_, screenText_);
        pbConnecting->setVisible(screenState_ == csConnecting);
        // Placed at every paint of the connecting screen: the idle screen may have been painted
        // at this very size before, and a move to where a control already is does nothing.
        if (screenState_ == csConnecting) {
            pbConnecting->move(bar);
            // The cancel control is placed relative to the bar's position and height.
            connect_->PlaceCancel(bar, pbConnecting->height());
        }
    };
    // Hidden until ShowConnectionScreen shows and raises it over the canvas.
    pbConnectionScreen->hide();
    // LayoutConnectionScreen keeps the logo 12 pixels from the right and 10 from the bottom. It is
    // visible only on the idle screen.
    imgZentharion = PictureLabel(pbConnectionScreen, "imgZentharion", LogoPicture());
    // A 140 x 9 block bar whose position the screen's paint sets. Its value comes from
    // WM_CONNECT_PROGRESS.
    pbConnecting = new TALProgressBar(pbConnectionScreen);
    pbConnecting->setObjectName("pbConnecting");
    pbConnecting->setFixedSize(140, 9);
    pbConnecting->SetBackgroundColor(clBlack);
    pbConnecting->SetBarColor1(clRed);
    pbConnecting->SetBarColor2(clLime);
    pbConnecting->SetShowBlocks(true);
    pbConnecting->SetShowBorder(false);
    pbConnecting->SetShowPosText(false);
    pbConnecting->hide();
    // Never shown: it only keeps the non-selectable arrow picture the constructor gives it.
    imgNonSelectableItemArrow = new QLabel(thMain);
    imgNonSelectableItemArrow->setObjectName("imgNonSelectableItemArrow");
    imgNonSelectableItemArrow->hide();
    // Each resize of the canvas lays the covers and the connection screen out again.
    thMain->installEventFilter(this);
}

void TfrmMain::BuildStatusBar() {
    pbStatusBar = PaintBox(centralWidget(), "pbStatusBar");
    pbStatusBar->setFixedHeight(StatusBarHeight);
    pbStatusBar->OnPaintBuffer = [this](TBitmap32& b) {
        // An exception from building the texts or painting goes to the debug log instead of
        // leaving the paint.
        try {
            const TStatusBarTexts texts = StatusBarTexts(StatusBarState());
            // Returns the refresh text's left edge, or -1 when hidden. The button goes 20 pixels
            // left of that edge: a left edge of 600 puts the 16-pixel button at (580, 2), ending 4
            // pixels before the text.
            const int refreshLeft = ::zt::PaintStatusBar(b, texts, TFont32{"Tahoma", 13, false, clWhite});
            sbRefreshInterval->setVisible(refreshLeft >= 0);
            if (refreshLeft >= 0)
                sbRefreshInterval->move(refreshLeft - 20, 2);
        } catch (const std::exception& e) {
            AddDebugLine(std::string("Status bar: ") + e.what());
        }
    };
    // The tab strip lives on the status bar. The filter keeps it 12 pixels from the bar's right
    // end.
    mtMain = new TMonTabs(pbStatusBar);
    mtMain->setObjectName("mtMain");
    mtMain->SetTabs({"Visual", "Alarms"});
    mtMain->SetFontColor(clSilver);
    mtMain->setFixedHeight(StatusBarHeight);
    // Wide enough for the first tab's slanted edge left of its text.
    mtMain->setFixedWidth(mtMain->TabRightOffset(tabVisual) + mtMain->TabTextWidth(tabVisual) + 40);
    // Every change goes through SelectTab, which may refuse it and set the strip back to the
    // current tab.
    mtMain->OnChange = [this] { SelectTab(TMainTab(mtMain->ActiveTab())); };
    // Hidden until a paint finds a refresh text. A click pops the refresh interval menu at the
    // cursor.
    sbRefreshInterval = new TMonLittleSpeedButton(pbStatusBar);
    sbRefreshInterval->setObjectName("sbRefreshInterval");
    sbRefreshInterval->setToolTip("Alter refresh interval");
    sbRefreshInterval->setFixedSize(16, 16);
    sbRefreshInterval->SetBitmap(MainGlyph(glRefreshIntervals));
    sbRefreshInterval->hide();
    sbRefreshInterval->OnClick = [this] { popRefreshInterval->popup(QCursor::pos()); };
    pbStatusBar->installEventFilter(this);
}

// ---- Actions and menus -------------------------------------------------------------------------

void TfrmMain::CreateActions() {
    // One action per table row, in table order. tableActions_ keeps that order, so UpdateActions
    // can walk the table and the actions side by side.
    for (const TMainActionInfo& info : MainActions()) {
        // The table's string_views are not null-terminated, so each one is converted by pointer
        // and length.
        auto* action = new QAction(QString::fromUtf8(info.Caption.data(), int(info.Caption.size())), this);
        const QString name = QString::fromUtf8(info.Name.data(), int(info.Name.size()));
        action->setObjectName(name);
        const QString hint = QString::fromUtf8(info.Hint.data(), int(info.Hint.size()));
        // The tool tip falls back to the caption when the hint is empty; the status tip stays
        // empty.
        action->setToolTip(hint.isEmpty() ? action->text() : hint);
        action->setStatusTip(hint);
        action->setCheckable(info.Checkable);
        if (!info.Shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromUtf8(info.Shortcut.data(), int(info.Shortcut.size()))));
        // ApplyIcons uses the table's Glyph for these actions. The property is what it reads on
        // the alarms view's actions.
        action->setProperty("imageIndex", info.Glyph);
        // Seam-owned actions start disabled and stay so unless a rule enables them.
        action->setEnabled(info.Owner != TActionOwner::Seam);
        // On a duplicate name the map keeps the first action, while tableActions_ still gets both.
        actions_.emplace(std::string(info.Name), action);
        tableActions_.push_back(action);
        // Added to the window, so its shortcut works even when the action is in no visible menu.
        addAction(action); // shortcuts work while the window is active
    }
    // ExclusiveOptional allows at most one of these tools checked, and clicking the checked one
    // leaves none checked.
    auto* components = new QActionGroup(this);
    components->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const char* name : {"actSelectNone", "actNewChart", "actNewGrid", "actNewText", "actNewList",
                             "actNewContainer", "actNewGauge", "actNewNeedleGauge", "actNewSpinner",
                             "actNewBouncer", "actNewLabel", "actNewPanel"})
        components->addAction(Action(name));
    // Snap to grid starts on.
    Action("actSnapToGrid")->setChecked(true);
    // Connected only once every action exists, since ConnectActions looks each one up by name.
    ConnectActions();
}

namespace {

// The alarms view's commands by name.
QAction* AlarmAction(const TfrmScreenAlarms& view, std::string_view name) {
    // A fixed table of the view's actions. Lookup is a linear scan, and an unknown name gives
    // null.
    const std::pair<std::string_view, QAction*> actions[] = {
        {"actAddMetricValueAlarm", view.actAddMetricValueAlarm},
        {"actAddLostConnectionAlarm", view.actAddLostConnectionAlarm},
        {"actAddRestoredConnectionAlarm", view.actAddRestoredConnectionAlarm},
        {"actEditAlarm", view.actEditAlarm},
        {"actDeleteAlarm", view.actDeleteAlarm},
        {"actAlarmEnabled", view.actAlarmEnabled},
        {"actViewPriorityAll", view.actViewPriorityAll},
        {"actViewPriorityLow", view.actViewPriorityLow},
        {"actViewPriorityMed", view.actViewPriorityMed},
        {"actViewPriorityHigh", view.actViewPriorityHigh},
        {"actViewHistory", view.actViewHistory},
        {"actDeleteEntry", view.actDeleteEntry},
        {"actDeleteAllEntries", view.actDeleteAllEntries},
        {"actAlarmsReport", view.actAlarmsReport},
    };
    for (const auto& [actionName, action] : actions)
        if (actionName == name)
            return action;
    return nullptr;
}

} // namespace

QAction* TfrmMain::Action(std::string_view name) const {
    // An "alarm:" name is resolved in the alarms view: "alarm:actEditAlarm" looks up
    // "actEditAlarm". Before the view exists the answer is null.
    if (name.starts_with("alarm:")) {
        TfrmScreenAlarms* view = AlarmsView();
        return view ? AlarmAction(*view, name.substr(6)) : nullptr;
    }
    // Other names come from the window's own table; an unknown name gives null.
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

// Items: "-" adds a separator. ">Caption" opens a submenu for the items that follow, until "<"
// closes it. "alarm:..." adds a hidden placeholder. Anything else is an action name, and unknown
// names are skipped. {">View", "actA", "<", "actB"} puts actA under View and actB in the menu
// itself.
QMenu* TfrmMain::BuildMenu(QMenu* menu, std::span<const std::string_view> items) {
    std::vector<QMenu*> stack{menu};
    for (std::string_view item : items) {
        QMenu* current = stack.back();
        if (item == "-") {
            current->addSeparator();
        } else if (item.starts_with('>')) {
            QMenu* sub = current->addMenu(QString::fromUtf8(item.substr(1).data(), int(item.size() - 1)));
            stack.push_back(sub);
        } else if (item == "<") {
            // Closes the innermost open submenu; later items go back to its parent.
            stack.pop_back();
        } else if (item.starts_with("alarm:")) {
            // Bound when the alarms view exists (BindAlarmsView); a placeholder keeps the place.
            QAction* place = current->addAction(QString());
            // The placeholder keeps the whole item, prefix included, as its name. BindAlarmsView
            // finds it by that prefix.
            place->setObjectName(QString::fromUtf8(item.data(), int(item.size())));
            place->setVisible(false);
        } else if (QAction* action = Action(item)) {
            current->addAction(action);
        }
    }
    // Returns the menu it was given, so callers can build and assign in one line.
    return menu;
}

// The same grammar as BuildMenu without submenus: separators, alarm placeholders and named
// actions, with unknown names skipped.
void TfrmMain::FillToolbar(QToolBar* bar, std::span<const std::string_view> items) {
    for (std::string_view item : items) {
        if (item == "-") {
            bar->addSeparator();
        } else if (item.starts_with("alarm:")) {
            QAction* place = bar->addAction(QString());
            place->setObjectName(QString::fromUtf8(item.data(), int(item.size())));
            place->setVisible(false);
        } else if (QAction* action = Action(item)) {
            bar->addAction(action);
        }
    }
}

// Each top-level menu is named "mnu" plus its caption without ampersands: "&File" gives "mnuFile".
void TfrmMain::BuildMenus() {
    for (const TMenuInfo& info : MainMenus()) {
        auto* menu = new QMenu(QString::fromUtf8(info.Caption.data(), int(info.Caption.size())), this);
        menu->setObjectName(QString("mnu") + QString::fromUtf8(info.Caption.data(), int(info.Caption.size())).remove('&'));
        BuildMenu(menu, info.Items);
        tbtMainMenu->addMenu(menu);
    }
    FillToolbar(tbtVisual, VisualToolbarItems());
    FillToolbar(tbtAlarms, AlarmsToolbarItems());
    // The tree popups are built from their own item lists and named for lookup.
    popPages = BuildMenu(new QMenu(this), PagesPopupItems());
    popPages->setObjectName("popPages");
    popCustomPages = BuildMenu(new QMenu(this), CustomPagesPopupItems());
    popCustomPages->setObjectName("popCustomPages");
    popComponentDesign = BuildMenu(new QMenu(this), ComponentDesignPopupItems());
    popComponentDesign->setObjectName("popComponentDesign");
    // The click point is in viewport coordinates, so it is mapped to global coordinates before
    // popping up.
    connect(tvTemplates, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popPages->popup(tvTemplates->viewport()->mapToGlobal(at)); });
    connect(tvCustom, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popCustomPages->popup(tvCustom->viewport()->mapToGlobal(at)); });

    // Slow and Fast choose the shown page's connection's mode; the third entry opens the interval
    // editor.
    popRefreshInterval = new QMenu(this);
    popRefreshInterval->setObjectName("popRefreshInterval");
    miSBRefreshSlow = popRefreshInterval->addAction("Slow");
    miSBRefreshFast = popRefreshInterval->addAction("Fast");
    popRefreshInterval->addSeparator();
    miSBEditRefreshInterval = popRefreshInterval->addAction("Edit Refresh Interval...");
    miSBRefreshSlow->setCheckable(true);
    miSBRefreshFast->setCheckable(true);
    // The live connection of the shown page, or null when no page is shown or the page is a custom
    // page.
    auto current = [this]() -> TLiveConnection* {
        TVirtualTemplate* page = ShownPage();
        return page ? page->LiveConnection : nullptr;
    };
    // Refreshed each time the menu opens. Each entry shows its interval and the current mode is
    // checked. With no connection both entries read plainly and neither is checked.
    connect(popRefreshInterval, &QMenu::aboutToShow, this, [this, current] {
        TLiveConnection* live = current();
        miSBRefreshSlow->setText(live ? QString::fromStdString("Slow: " + TimeSpanText(live->SlowInterval)) : "Slow");
        miSBRefreshFast->setText(live ? QString::fromStdString("Fast: " + TimeSpanText(live->FastInterval)) : "Fast");
        miSBRefreshSlow->setChecked(live && live->SlowMode);
        miSBRefreshFast->setChecked(live && !live->SlowMode);
    });
    // Sets the mode and tells the refresh thread, if any, that its interval changed. The status
    // bar repaints either way, since it shows the interval in use.
    auto setMode = [this, current](bool slow) {
        if (TLiveConnection* live = current()) {
            live->SlowMode = slow;
            if (live->RefreshThread)
                live->RefreshThread->NoteIntervalChanged();
        }
        PaintStatusBar(true);
    };
    connect(miSBRefreshSlow, &QAction::triggered, this, [setMode] { setMode(true); });
    connect(miSBRefreshFast, &QAction::triggered, this, [setMode] { setMode(false); });
    // Opens the editor only for a page that has a live connection, and marks that it was not
    // opened from the intervals list.
    connect(miSBEditRefreshInterval, &QAction::triggered, this, [this, current] {
        if (!setup_.Forms)
            return;
        auto& editor = setup_.Forms->Get<TfrmEditRefreshInterval>();
        editor.FromList = false;
        editor.Connection = current();
        if (editor.Connection)
            ShowDialog(editor);
    });
}

// The skin goes to each part of the window but the page canvas. A style sheet on the window
// would reach every widget of every page, each polished under it as its page first shows
// (much of a page's first show), though no rule of the skin is for them. The canvas's
// ancestors paint the skin's black themselves (the event filter), and a part that comes into
// the window or one of them later takes the skin as it comes.
void TfrmMain::ApplySkin() {
    // The chain from the window down to splMain. Each member gets the filter: ChildAdded skins new
    // parts, and Paint fills the window, central widget and panMainBack black. The children
    // present now are skinned at once.
    skinPath_ = {this, centralWidget(), panMainBack, panWork, splMain};
    for (QWidget* ancestor : skinPath_) {
        ancestor->installEventFilter(this);
        for (QObject* child : ancestor->children())
            SkinPart(child);
    }
}

// thMain is passed by, so the canvas and every page in it get no style sheet. Path members are
// passed by as well, since the filter paints those.
void TfrmMain::SkinPart(QObject* child) {
    auto* part = qobject_cast<QWidget*>(child);
    // A part with a style sheet of its own was made for the canvas's side (the covers). A dialog
    // the window owns keeps the platform's face, and so must every menu and list it opens: the
    // skin's menu rules made them dark on the light dialog. A dialog comes here from its base's
    // construction, when only its window type tells it apart.
    if (part && part != thMain && !OnSkinPath(part) && part->styleSheet().isEmpty() &&
        part->windowType() != Qt::Dialog)
        part->setStyleSheet(MainWindowSkin());
}

// A linear search over the five path widgets.
bool TfrmMain::OnSkinPath(const QObject* object) const {
    return std::find(skinPath_.begin(), skinPath_.end(), object) != skinPath_.end();
}

void TfrmMain::ConnectActions() {
    // Connects an action found by name to a handler. The handler is moved into the connected
    // lambda.
    auto on = [this](const char* name, std::function<void()> run) {
        connect(Action(name), &QAction::triggered, this, [run = std::move(run)] { run(); });
    };
    // close() goes through closeEvent, so the close protocol of FormClose applies to this command
    // too.
    on("actExit", [this] { close(); });
    on("actGeneralOptions", [this] { ShowDialog(setup_.Forms->Get<TfrmGeneralOptions>()); });
    on("actInterfaceOptions", [this] { ShowDialog(setup_.Forms->Get<TfrmInterfaceOptions>()); });
    on("actRefreshIntervals", [this] { ShowDialog(setup_.Forms->Get<TfrmRefreshIntervals>()); });
    // The datasources are reloaded only when the dialog reports an installed package.
    on("actInstallPackages", [this] {
        auto& install = setup_.Forms->Get<TfrmInstallPackage>();
        ShowDialog(install);
        if (!install.InstalledPackage().empty())
            Datasource_LoadAll();
    });
    // Reloaded after every use of the dialog, whatever was changed.
    on("actConfigureDatasources", [this] {
        ShowDialog(setup_.Forms->Get<TfrmManagePackages>());
        Datasource_LoadAll();
    });
    on("actDatasources", [this] { ShowDialog(setup_.Forms->Get<TfrmInstalledDatasources>()); });
    on("actAbout", [this] {
        auto& about = setup_.Forms->Get<TfrmAbout>();
        about.WebSite = GetSettings().WebSiteUrl;
        ShowDialog(about);
    });
    on("actHelp", [this] { ShowHelp(); });
    on("actGeneralErrorLog", [this] {
        auto& logs = setup_.Forms->Get<TfrmErrorLogs>();
        logs.SetShowDataRetrievalLog(false);
        ShowDialog(logs);
    });
    on("actDataRetrievalErrorLog", [this] {
        auto& logs = setup_.Forms->Get<TfrmErrorLogs>();
        logs.SetShowDataRetrievalLog(true);
        ShowDialog(logs);
    });
    struct TReshow {
        const char* Action;
        bool All;
        TGettingStartedHint Kind;
        const char* const* Text;
    };
    // Static storage: each handler captures its row by reference, and the row outlives every
    // connection made here.
    static const TReshow reshows[] = {
        {"actReshowGettingStarted", true, ghConnections, &ReshowAllText},
        {"actReshowGettingStartedConnections", false, ghConnections, &ReshowConnectionsText},
        {"actReshowGettingStartedAlarms", false, ghAlarms, &ReshowAlarmsText},
        {"actReshowGettingStartedMetricProperties", false, ghMetricProperties, &ReshowMetricPropertiesText},
        {"actReshowGettingStartedThresholds", false, ghThresholds, &ReshowThresholdsText},
    };
    for (const TReshow& reshow : reshows)
        on(reshow.Action, [this, &reshow] {
            setup_.Forms->Get<TfrmGettingStarted>().ReshowHints(reshow.All, reshow.Kind);
            // Reshowing only the alarms hint while the alarms tab is shown clears the view's hint
            // flag and refreshes it, so the hint appears at once. Every other case shows the row's
            // information text.
            if (reshow.Kind == ghAlarms && !reshow.All && !visualTab_) {
                if (TfrmScreenAlarms* view = AlarmsView()) {
                    view->ClearHintShown();
                    view->RefreshAlarmsView(true);
                    return;
                }
            }
            Notifier().ShowBox(TBoxKind::Information, *reshow.Text);
        });
    on("actCheckForUpdates", [this] { CheckForUpdates(); });
    on("actWebTavrelSoftware", [this] { OpenWebPage(GetSettings().WebSiteUrl); });
    on("actWebFAQ", [this] { OpenWebPage(GetSettings().FaqUrl); });
    on("actFeedback", [this] { OpenWebPage(GetSettings().FeedbackUrl); });
    on("actConnections", [this] { ShowConnections(); });
    // Cut and delete are posted, not run, and reach design mode later through HandleMessage, once
    // the popup has closed.
    on("actCutFromPopup", [this] { if (setup_.Bridge) setup_.Bridge->PostMessage(WM_CUT_COMPONENTS); });
    on("actDeleteFromPopup", [this] { if (setup_.Bridge) setup_.Bridge->PostMessage(WM_DELETE_COMPONENTS); });

    // The window's own rules; each feature adds its own as it is installed.
    ActionRules["actRefreshIntervals"] = [] { return LiveConnections().Count() > 0; };
}

// Refresh cycles hand over one by one, each followed by a wait of the event loop: with many
// connections the rules would run twenty times a second or more for cycles that mostly change
// nothing they read. What the user does still shows in the commands within ActionsSpan. A wait
// that follows only paints or quiet receivers' events (a widget drawn, the tree rows' timer)
// needs no run: everything the rules read changes in this thread, in answer to another event.
void TfrmMain::UpdateActionsWhenIdle() {
    // The shortest gap between two runs of the rules.
    constexpr std::chrono::milliseconds ActionsSpan{20};
    // Nothing but paints or quiet receivers' events since the last run: nothing to do.
    if (!eventsSinceRules_.Any())
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto since = now - actionsUpdated_;
    // Runs at once when 20 ms have passed. Last run at 0 and idle at 8 ms starts the timer for 12
    // ms; its firing wakes the loop, and the next idle runs the rules.
    if (since >= ActionsSpan) {
        actionsUpdated_ = now;
        UpdateActions();
        eventsSinceRules_.Clear(); // the events of the run's own changes included
    } else if (!actionsDue_.isActive()) {
        // Rounded up to whole milliseconds, so 12.3 ms remaining waits 13 ms and the run never
        // comes early.
        actionsDue_.start(std::chrono::ceil<std::chrono::milliseconds>(ActionsSpan - since));
    }
}

bool TEventsSinceRules::eventFilter(QObject* watched, QEvent* event) {
    // Paint and update requests never count. Any other event counts unless its receiver is in
    // quiet_.
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        break;
    default:
        if (std::find(quiet_.begin(), quiet_.end(), watched) == quiet_.end())
            any_ = true;
    }
    // Returns false, so every event still reaches its receiver.
    return false;
}

void TfrmMain::UpdateActions() {
    // While closing, actions keep their state; the rules may read connections being torn down.
    if (closing_)
        return;
    // The settings are copied once per run, for the web page commands below.
    const TSettings settings = GetSettings();
    // These three are enabled exactly when their address is set. This overrides any rule.
    const std::pair<std::string_view, bool> webPages[] = {
        {"actWebTavrelSoftware", !settings.WebSiteUrl.empty()},
        {"actWebFAQ", !settings.FaqUrl.empty()},
        {"actFeedback", !settings.FeedbackUrl.empty()},
    };
    const std::span<const TMainActionInfo> table = MainActions();
    // Walks only as far as the shorter of the table and the action list.
    for (size_t i = 0; i < table.size() && i < tableActions_.size(); ++i) {
        const TMainActionInfo& info = table[i];
        // A Seam-owned action defaults to disabled and any other to enabled. A rule with a
        // callable replaces that default.
        bool enabled = info.Owner != TActionOwner::Seam;
        if (auto rule = ActionRules.find(info.Name); rule != ActionRules.end() && rule->second)
            enabled = rule->second();
        for (const auto& [name, shown] : webPages)
            if (info.Name == name)
                enabled = shown;
        // setEnabled only on a change, so a run that changes nothing sends no changed signals.
        if (tableActions_[i]->isEnabled() != enabled)
            tableActions_[i]->setEnabled(enabled);
    }
}

void TfrmMain::ShowDialog(QDialog& dialog) {
    // A parentless dialog gets this window as parent, keeping the Dialog flag so it stays a
    // separate top-level window.
    if (!dialog.parentWidget())
        dialog.setParent(this, dialog.windowFlags() | Qt::Dialog);
    // Modal. Afterwards the status bar is repainted, since the dialog may have changed what it
    // shows.
    dialog.exec();
    PaintStatusBar(true);
}

void TfrmMain::OpenWebPage(const std::string& url) {
    // An empty address does nothing. A launcher failure shows the launcher's own error text.
    if (url.empty())
        return;
    std::string error;
    if (!Launcher().OpenLink(url, &error))
        Notifier().ShowBox(TBoxKind::Error, error);
}

void TfrmMain::ShowHelp() {
    // Checked at every use, since the file can vanish after start-up.
    if (!QFile::exists(QString::fromStdString(HelpFile))) {
        Notifier().ShowBox(TBoxKind::Error, "The help file \"" + HelpFile + "\" cannot be found.");
        return;
    }
    OpenWebPage(QUrl::fromLocalFile(QString::fromStdString(HelpFile)).toString().toStdString());
}

void TfrmMain::ApplyIcons() {
    // Each icon carries a normal and a disabled picture, taken from parallel lists at the same
    // index.
    auto icon = [](const QImage& normal, const QImage& disabled) {
        QIcon result;
        result.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
        return result;
    };
    // Glyphs outside the main list, -1 among them, leave the action without an icon.
    for (const TMainActionInfo& info : MainActions())
        if (info.Glyph >= 0 && info.Glyph < int(imageLists_.Main.size()))
            Action(info.Name)->setIcon(icon(imageLists_.Main[size_t(info.Glyph)],
                                             imageLists_.MainDisabled[size_t(info.Glyph)]));
    // The view's actions carry their index in "imageIndex". An action without it counts as -1 and
    // gets no icon.
    if (TfrmScreenAlarms* view = AlarmsView()) {
        view->SetImages(imageLists_.Alarms);
        for (QAction* action : view->findChildren<QAction*>()) {
            const QVariant index = action->property("imageIndex");
            const int i = index.isValid() ? index.toInt() : -1;
            if (i >= 0 && i < int(imageLists_.Alarms.size()))
                action->setIcon(icon(imageLists_.Alarms[size_t(i)], imageLists_.AlarmsDisabled[size_t(i)]));
        }
    }
}

// ---- First showing (FormShow) ------------------------------------------------------------------

TfrmScreenAlarms* TfrmMain::AlarmsView() const {
    // Find, not Get, so this never creates the view. It answers null without forms or without a
    // view.
    return setup_.Forms ? setup_.Forms->Find<TfrmScreenAlarms>() : nullptr;
}

void TfrmMain::BindAlarmsView() {
    TfrmScreenAlarms* view = AlarmsView();
    if (!view)
        return;
    // The placeholders of the menus and the alarms toolbar take the view's actions.
    for (QAction* place : findChildren<QAction*>()) {
        const QString name = place->objectName();
        if (!name.startsWith("alarm:"))
            continue;
        QAction* real = nullptr;
        // The "add" placeholder becomes an instant-popup tool button holding the three add
        // commands. It is inserted before the placeholder, which then loses its name so it is
        // never bound again.
        if (name == "alarm:add") {
            auto* button = new QToolButton(tbtAlarms);
            button->setToolTip("Add an alarm");
            button->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(button);
            menu->addAction(view->actAddMetricValueAlarm);
            menu->addAction(view->actAddLostConnectionAlarm);
            menu->addAction(view->actAddRestoredConnectionAlarm);
            button->setMenu(menu);
            // The pictures are made after this (FormShow): the button follows its command's.
            auto followIcon = [button, add = view->actAddMetricValueAlarm] { button->setIcon(add->icon()); };
            followIcon();
            // The button also follows later changes of the command's icon, such as the pictures
            // ApplyIcons sets.
            connect(view->actAddMetricValueAlarm, &QAction::changed, button, followIcon);
            tbtAlarms->insertWidget(place, button);
            place->setObjectName({});
            continue;
        }
        // Any other placeholder takes the view's action of the name after the prefix. A name the
        // view lacks leaves the placeholder as it was.
        real = AlarmAction(*view, name.mid(6).toStdString());
        if (!real)
            continue;
        // The real action takes the name without the prefix.
        real->setObjectName(name.mid(6));
        // Inserted just before the placeholder in each menu or toolbar holding it, so it takes the
        // placeholder's place; the placeholder stays hidden.
        for (QObject* owner : place->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(owner))
                widget->insertAction(place, real);
        place->setObjectName({});
    }
    BindAlarmsViewHooks(*view);
    // The view's panel becomes a page of panWork, which SelectTab switches to.
    view->panAlarmsBack->setParent(panWork);
    panWork->addWidget(view->panAlarmsBack);

    // The counters read the engine's totals, which is why UnbindAlarmsView deletes them before
    // anything else.
    pbAlarmCountBack2 = new TAlarmCounters(view->Engine().AlarmTotals, panTop);
    pbAlarmCountBack2->MainWindow = this;
    pbAlarmCountBack2->CounterFont = TFont32{"Tahoma", 20, true, clWhite};
    // A click on counter 1, 2 or 3 opens the alarms at that priority.
    pbAlarmCountBack2->OnCounterClick = [this](int tag) { pbSevMouseDown(tag); };
    // A change of the totals repaints the counters, lays the top bar out again and traces the
    // three counts.
    view->Engine().OnTotalsChanged = [this] {
        pbAlarmCountBack2->TotalsChanged();
        LayoutTopBar();
        Trace("22", "alarm counters: low " + pbAlarmCountBack2->CounterText(1) + ", medium " +
                        pbAlarmCountBack2->CounterText(2) + ", high " + pbAlarmCountBack2->CounterText(3));
    };
    // The view's own counter changes run the same callback.
    view->OnCountersChanged = view->Engine().OnTotalsChanged;
    pbAlarmCountBack2->show();
}

void TfrmMain::UnbindAlarmsView() {
    TfrmScreenAlarms* view = AlarmsView();
    // The counters go even when the view is gone.
    delete pbAlarmCountBack2; // it reads the engine's totals
    pbAlarmCountBack2 = nullptr;
    if (!view)
        return;
    view->Engine().OnTotalsChanged = nullptr;
    view->OnCountersChanged = nullptr;
    UnbindAlarmsViewHooks(*view);
    // The stack shows the page trees before the panel leaves it, so the stack is never left
    // showing a removed page.
    panWork->setCurrentWidget(splMain);
    panWork->removeWidget(view->panAlarmsBack);
    view->panAlarmsBack->hide();
    // The panel returns to the view, which then owns it again.
    view->panAlarmsBack->setParent(view); // it goes with the view
}

void TfrmMain::FormShow() {
    // Only the first call acts.
    if (formShown_)
        return;
    formShown_ = true;
    // InFormShow makes ApplyBackground skip its wait box and leave the window enabled while the
    // window first comes up.
    InFormShow = true;
    // Binding comes first, so ApplyIcons below finds the view's actions.
    BindAlarmsView();
    // The image lists: a failure here reaches the crash layer; start-up goes on.
    try {
        // A failure is queued as a bug report through ExceptionCallback, and the rest of FormShow
        // still runs.
        BuildImageLists(imageLists_);
        ApplyIcons();
    } catch (const std::exception& e) {
        ExceptionCallback(std::string("Building the image lists: ") + e.what());
    }
    Trace("8", "image lists");
    // Design mode off.
    design_->Reset();
    ApplyShowAlarmTotals();
    // The logo screen until a connection is made.
    ShowConnectionScreen(csIdle, "");
    // Counters clickable, with pointing cursors, from the first show.
    SetAlarmCountersEnabled(true);
    // The background picture, with no warning before the window is up.
    ApplyBackground(false);
    // The start's update check; the cut-off thread's daily one counts from now.
    if (updateCheck_) {
        // The time of this check is recorded before it starts.
        updateCheck_->SetLastUpdateCheck(double(Now()));
        StartUpdateCheck();
    }
    StartHistoryCutOffThread();
    Trace("8", "cut-off thread");
    // The tabs look inactive until a connection is made.
    SetTabsEnabledLook(false);
    InFormShow = false;
    // After the counters are bound and shown, the top bar is laid out. UpdateActions then brings
    // every command to its rule at once.
    LayoutTopBar();
    UpdateActions();
}

void TfrmMain::showEvent(QShowEvent* event) {
    // The top bar and covers are laid out at each show, when the real sizes are known.
    QMainWindow::showEvent(event);
    LayoutTopBar();
    LayoutConnectionScreen();
}

// ---- Layout ------------------------------------------------------------------------------------

void TfrmMain::LayoutTopBar() {
    // Laid out from right to left. With width 1000: picture at 935, divider1 at 923, 200-wide
    // counters at 723, divider2 at 719, leaving the control bar 719 wide.
    const int w = panTop->width();
    imgTopRight->move(w - imgTopRight->width(), 0);
    int right = w - imgTopRight->width();
    pbDivider1->move(right - pbDivider1->width(), 0);
    right -= pbDivider1->width();
    if (pbAlarmCountBack2 && pbAlarmCountBack2->isVisible()) {
        // Vertically centred with 7 pixels kept below for the captions. Were TopHeight 50 and the
        // counters 30 high, the top would be (50 - 30 - 7) / 2 = 6.
        const int top = (TopHeight - pbAlarmCountBack2->height() - 7) / 2;
        pbAlarmCountBack2->move(right - pbAlarmCountBack2->width(), top);
        right -= pbAlarmCountBack2->width();
        pbDivider2->move(right - pbDivider2->width(), 0);
        right -= pbDivider2->width();
        QWidget* captions[] = {imgPriorityLow, imgPriorityMed, imgPriorityHigh};
        for (int tag = 1; tag <= 3; ++tag) {
            QWidget* box = pbAlarmCountBack2->Box(tag);
            // Each caption goes 2 pixels below its counter box, mapped into the top bar's
            // coordinates. It is 5 pixels high and as wide as the box.
            const QPoint at = box->mapTo(panTop, QPoint(0, box->height() + 2));
            auto* caption = static_cast<QLabel*>(captions[tag - 1]);
            caption->setPixmap(QPixmap::fromImage(PriorityCaption(tag, box->width())));
            caption->setGeometry(at.x(), at.y(), box->width(), 5);
            caption->show();
        }
    } else {
        // Without visible counters the captions are hidden, and the control bar gets everything
        // left of divider1.
        for (QWidget* caption : {imgPriorityLow, imgPriorityMed, imgPriorityHigh})
            caption->hide();
    }
    // Clamped at 0, so a window narrower than the right-hand items never gets a negative width.
    panControlBar->setGeometry(0, 0, std::max(0, right), TopHeight);
}

void TfrmMain::ApplyShowAlarmTotals() {
    if (pbAlarmCountBack2) {
        pbAlarmCountBack2->ApplyShowAlarmTotals();
        // The second divider shows and hides with the counters.
        pbDivider2->setVisible(pbAlarmCountBack2->isVisible());
        pbAlarmCountBack2->LayoutAlarmCounters();
    }
    LayoutTopBar();
}

void TfrmMain::LayoutConnectionScreen() {
    // The three canvas covers always fill thMain exactly.
    pbConnectionScreen->setGeometry(thMain->rect());
    panMessageBlankOut->setGeometry(thMain->rect());
    panBlankOut2->setGeometry(thMain->rect());
    imgZentharion->move(pbConnectionScreen->width() - imgZentharion->width() - 12,
                        pbConnectionScreen->height() - imgZentharion->height() - 10);
    // The resize cover fills the whole work area, trees included.
    panBlankOut->setGeometry(panMainBack->rect());
    mtMain->move(width() - mtMain->width() - 12, 0);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Each resize feeds the burst that covers the page until it settles.
    ResizeBurst();
    LayoutTopBar();
    LayoutConnectionScreen();
    // The counters are repainted at their new positions.
    if (pbAlarmCountBack2)
        pbAlarmCountBack2->InvalidateAlarmCounters();
}

// Qt tells no start or end of a user's resize: the first resize of a burst covers the page, a
// short quiet spell lays it out once and uncovers it.
void TfrmMain::ResizeBurst() {
    // Only a visible window showing a page needs covering.
    if (!ShownPage() || !isVisible())
        return;
    // The first resize of a burst covers the work area. Later ones only restart the settle timer.
    if (!resizing_) {
        resizing_ = true;
        panBlankOut->setGeometry(panMainBack->rect());
        panBlankOut->show();
        panBlankOut->raise();
    }
    tmrResizeSettle->start();
}

void TfrmMain::ResizeSettled() {
    resizing_ = false;
    // Each holder of the shown page lays out once; null holders are skipped.
    if (TVirtualTemplate* page = ShownPage())
        for (IHolderPort* holder : page->GetComponents())
            if (holder)
                holder->UpdateLayout();
    panBlankOut->hide();
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A maximize or restore lays the page out at once, without waiting for the settle timer.
    if (event->type() == QEvent::WindowStateChange && ShownPage()) {
        // Maximize and restore: cover, lay out, uncover.
        panBlankOut->show();
        panBlankOut->raise();
        ResizeSettled();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        tmrResizeAlarms->start();
        FirstActivation();
    }
}

// Every activation until the offer is made: the setting may be switched on after the first.
void TfrmMain::FirstActivation() {
    // Skipped once done, while an offer is queued, or while the setting is off. It is retried on
    // later activations in case the setting is switched on.
    if (FirstActivationDone || offerPending_ || !GetSettings().ShowConnectionsOnStartup)
        return;
    offerPending_ = true;
    // Once the window is up, outside the activation itself.
    QTimer::singleShot(0, this, [this] {
        offerPending_ = false;
        // The flags are checked again, since the window may have closed or the offer been made
        // before the queued call ran.
        if (FirstActivationDone || closing_)
            return;
        // The connections window opens only when a package is installed. The offer counts as made
        // either way.
        if (InstalledPackageCount() > 0)
            ShowConnections();
        FirstActivationDone = true;
    });
}

void TfrmMain::ShowConnections() {
    // A seam, when set, replaces the connections command.
    if (Seams.ShowConnections)
        Seams.ShowConnections();
    else
        connect_->actConnectionsExecute();
}

// ---- Close protocol ----------------------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TfrmMain::FormClose() {
    // The close() from DisconnectAllAndClose passes here at once.
    if (CloseConfirmed)
        return true;
    // A close already waiting for the refresh threads refuses a second one.
    if (closeWaitRunning_)
        return false; // a close is already waiting for the refresh threads
    if (screenState_ == csConnecting || screenState_ == csDisconnecting ||
        screenState_ == csLoadingPages) {
        Notifier().ShowBox(TBoxKind::Warning, CloseWhileBusyText);
        return false;
    }
    // Without connections, only modified sets are offered for saving. A refusal keeps the window
    // open.
    if (LiveConnections().Count() == 0) {
        if (!customSets_->OfferToSaveModifiedSets())
            return false;
        closing_ = true;
        StopHistoryCutOffThread();
        if (DebugMode)
            FlushDebugLog();
        Trace("10", "close");
        return true;
    }
    // Any answer but Yes keeps the window as it was.
    if (Notifier().ShowBox(TBoxKind::Confirmation, CloseQuestion) != TBoxAnswer::Yes) {
        closing_ = false;
        return false;
    }
    closing_ = true;
    // From here the window shows itself stopped: corner picture, tabs, counters, cut-off thread,
    // and the disconnecting screen.
    imgTopRight->setPixmap(QPixmap::fromImage(StoppedPicture()));
    SetTabsEnabledLook(false);
    SetAlarmCountersEnabled(false);
    StopHistoryCutOffThread();
    ShowConnectionScreen(csDisconnecting, "Analysing connections.");
    // Kept until the threads have ended (or the close is abandoned).
    LiveConnections().ForEach([this](TLiveConnection& live) {
        // Each refresh thread is asked to pause, with the hold kept in closeHolds_, and raised to
        // normal priority.
        if (live.RefreshThread) {
            closeHolds_.push_back(live.RefreshThread->RequestPause());
            live.RefreshThread->SetPriority(TThreadPriority::Normal);
        }
    });
    closeWaitRunning_ = true;
    Trace("10", "close waits for the refresh threads");
    // Waits on its own thread for the pauses. The limit timer is one path that calls
    // DisconnectAllAndClose.
    closeWait_ = std::make_unique<TFormCloseWaitForPauseThread>();
    closeWait_->Start();
    tmrCloseWait->start();
    // The close is always refused here; it happens later through DisconnectAllAndClose.
    return false;
}

void TfrmMain::DisconnectAllAndClose() {
    // Acts only during a close wait, not yet confirmed, and not re-entered.
    if (CloseConfirmed || !closeWaitRunning_ || disconnectingAll_)
        return;
    disconnectingAll_ = true;
    // A copy, since RemoveConnection takes each connection out of the list. The walk runs from the
    // last to the first.
    const std::vector<TLiveConnection*> copy = LiveConnections().Items();
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        // Its sets are closed first, a modified one offered for saving.
        const bool done = customSets_->CloseLinkedCustomPages(**it, true);
        if (done)
            RemoveConnection(**it);
        // The first refusal abandons the close. Connections already removed stay removed.
        if (!done) {
            AbandonClose("a disconnection was refused");
            return;
        }
    }
    if (!customSets_->OfferToSaveModifiedSets()) {
        AbandonClose("a custom page set was not saved");
        return;
    }
    if (DebugMode)
        FlushDebugLog();
    closeHolds_.clear(); // their threads have ended
    tmrCloseWait->stop();
    // Set before close(), so FormClose lets this second close through.
    CloseConfirmed = true;
    disconnectingAll_ = false;
    Trace("11", "disconnected");
    // Goes through closeEvent again, which now accepts.
    close();
}

// A close that cannot go on ends as a No to the question did.
void TfrmMain::AbandonClose(const std::string& why) {
    Trace("11", "close abandoned: " + why);
    // A stopped timer's timeout never fires, so it cannot act on a later close.
    tmrCloseWait->stop(); // else it could cut a later close's wait short
    disconnectingAll_ = false;
    closeWaitRunning_ = false;
    closing_ = false;
    closeHolds_.clear();
    // With every connection gone the idle logo shows; otherwise the screen is hidden over the
    // remaining pages.
    if (LiveConnections().Count() == 0)
        ShowConnectionScreen(csIdle, "");
    else
        HideConnectionScreen();
    SetAlarmCountersEnabled(true);
    StartHistoryCutOffThread(); // the close had stopped it
}

void TfrmMain::StartHistoryCutOffThread() {
    // At most one cut-off thread at a time; a second start does nothing.
    if (cutOff_)
        return;
    THistoryCutOffSetup cutOff;
    // Visits the history of each live connection that has one. A visitor returning false ends the
    // walk.
    cutOff.WalkStores = [](const std::function<bool(THistoryData&)>& visit) {
        for (TLiveConnection* live : LiveConnections().Items())
            if (live->HistoryData && !visit(*live->HistoryData))
                return;
    };
    cutOff_ = std::make_unique<THistoryCutOffThread>(std::move(cutOff));
    cutOff_->Start();
}

void TfrmMain::StopHistoryCutOffThread() {
    if (!cutOff_)
        return;
    // Stopped before it is freed.
    cutOff_->Stop();
    cutOff_.reset();
}

void TfrmMain::RemoveConnection(TLiveConnection& live) {
    // Recorded before the thread is stopped, since stopping may clear it.
    const bool hadThread = live.RefreshThread != nullptr;
    const bool stopped = StopRefreshThread(live);
    runMenu_->ForgetRefreshingConnection(live);
    // Ownership comes back from the list. A connection not in it gives null, and nothing more
    // happens.
    std::unique_ptr<TLiveConnection> owned = LiveConnections().Remove(&live);
    if (!owned)
        return;
    // A refresh thread disconnects its datasources as it ends; without one nobody else would.
    if (!hadThread)
        owned->DisconnectAll();
    // The connection's history files are deleted along with it.
    if (owned->HistoryData)
        owned->HistoryData->DeleteFiles();
    // The pages own their holders, which a refresh thread still running might reach: they go
    // only when it has stopped.
    trees_->RemoveConnectionPages(*owned, stopped);
    // Clipboard components of this connection are dropped, so a paste cannot reach them.
    design_->Clipboard().DropConnection(*owned);
    FreeLiveConnection(std::move(owned));
    // Skipped while closing; the whole window is going.
    if (!closing_)
        UpdateAfterDisconnect();
    PaintStatusBar(true);
}

void TfrmMain::SaveSettingsAtClose() {
    // Runs once, whether from the close or from the destructor.
    if (settingsSavedAtClose_)
        return;
    settingsSavedAtClose_ = true;
    // Taken before saving, so a failure's message can list what was lost.
    const std::vector<std::string> unsaved = UnsavedSettings();
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // A failed save is reported and the close goes on.
        Notifier().ShowBox(TBoxKind::Error, SettingsNotSavedAtCloseText(e.what(), unsaved));
    }
    // Alarm changes whose save failed (a full disk) are tried once more: the list is saved
    // only when it changes, so nothing else would.
    if (TfrmScreenAlarms* view = AlarmsView())
        if (const std::string error = view->SaveOwedAlarms(); !error.empty())
            Notifier().ShowBox(TBoxKind::Error, TfrmScreenAlarms::AlarmsNotSavedAtCloseText(error));
}

void TfrmMain::ShutDownWorkers() {
    // Stops the background workers: cut-off thread, update check and mail threads.
    StopHistoryCutOffThread();
    updateCheck_.reset();
    SendEmailThreads().Shutdown();
}

// ---- IMainWindowPort ---------------------------------------------------------------------------

IPagePort* TfrmMain::CurrentPage() const { return ShownPage(); }

void TfrmMain::PageMouseDown(int button, int modifiers, int x, int y) {
    // Page clicks are design mode's concern.
    design_->PageMouseDown(button, modifiers, x, y);
}

void TfrmMain::ShowHoveredComponent(const std::string& text) {
    // The text is stored and the status bar repainted to show it.
    HoveredComponentText = text;
    PaintStatusBar(true);
}

bool TfrmMain::WhileParked(const std::vector<TLiveConnection*>& connections, const std::function<void()>& edit) {
    // A connection counts as running when it has a refresh thread that has not finished.
    const bool anyRunning = std::any_of(connections.begin(), connections.end(), [](const TLiveConnection* live) {
        return live->RefreshThread && !live->RefreshThread->Finished;
    });
    // No running thread: the edit runs at once.
    if (!anyRunning) {
        edit();
        return true;
    }
    const bool wasEnabled = isEnabled();
    // The window stays disabled while the box waits for the pauses, polling every 60 ms.
    setEnabled(false);
    TPauseWaitSetup setup;
    setup.PollStep = std::chrono::milliseconds(60);
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox(connections, QStringLiteral("Please wait..."), setup);
    setEnabled(wasEnabled);
    // No holds means the wait was given up; the edit does not run.
    if (!holds)
        return false;
    edit();
    return true; // the holds go now
}

void TfrmMain::SwitchDesignModeOn() {
    // The action is checked first, so its execute handler sees design mode as on.
    Action("actDesignMode")->setChecked(true);
    design_->actDesignModeExecute();
}

int TfrmMain::NewHistoryId(TMetric* metric) {
    // The id comes from the program-wide history id store.
    return HistoryIds().NewHistoryId(metric);
}

// ---- Page canvas -------------------------------------------------------------------------------

void TfrmMain::CoverPageArea(bool show, bool wholeWindow) {
    // Hiding leaves the cover's parent as it is; the next show moves it if needed.
    if (!show) {
        panBlankOut2->hide();
        return;
    }
    // Covers either the whole central widget or only the work area, reparenting the cover when it
    // belongs elsewhere.
    QWidget* area = wholeWindow ? centralWidget() : panMainBack;
    if (panBlankOut2->parentWidget() != area)
        panBlankOut2->setParent(area);
    panBlankOut2->setGeometry(area->rect());
    panBlankOut2->show();
    panBlankOut2->raise();
    // Events are processed so the cover is painted before the caller's slower work begins.
    QCoreApplication::processEvents();
}

void TfrmMain::ApplyBackground(bool showMessages) {
    // Outside FormShow a wait box shows, and the window is disabled for the duration.
    const bool waitBox = !InFormShow;
    const bool wasEnabled = isEnabled();
    if (waitBox) {
        QCoreApplication::processEvents();
        PleaseWait().ShowMessage(QStringLiteral("Please wait..."));
        setEnabled(false);
    }
    // The snap grid is drawn again when it is wanted.
    if (design_->SnapGridWanted())
        design_->ApplySnapGrid(true);
    QImage picture;
    if (GetSettings().ShowBackgroundPic) {
        const std::string refusal = ReadBackgroundPicture(GetSettings().BackgroundPicFile, picture);
        // On a refusal: no picture, a warning only when asked, and the setting switched off so
        // later starts do not try again.
        if (!refusal.empty()) {
            picture = QImage();
            if (showMessages)
                Notifier().ShowBox(TBoxKind::Warning, refusal);
            CorrectSettings([](TSettings& s) { s.ShowBackgroundPic = false; });
        }
    }
    // An empty image means the canvas has no picture.
    thMain->SetBackBitmap(picture);
    thMain->RefreshBackground();
    // Each component of the shown page lays out again over the new background.
    if (TVirtualTemplate* page = ShownPage())
        for (const auto& component : page->Components)
            component->UpdateLayout();
    // The enabled state from before the call is restored.
    if (waitBox) {
        setEnabled(wasEnabled);
        PleaseWait().HideMessage();
    }
}

// ---- Screen, looks, status bar -----------------------------------------------------------------

void TfrmMain::ShowConnectionScreen(TConnectionScreenState state, const std::string& text) {
    screenState_ = state;
    screenText_ = text;
    // The logo shows only on the idle screen.
    imgZentharion->setVisible(state == csIdle);
    // The idle screen always brings the Visual tab back.
    if (state == csIdle && mtMain->ActiveTab() != tabVisual)
        SelectTab(tabVisual);
    LayoutConnectionScreen();
    pbConnectionScreen->show();
    pbConnectionScreen->raise();
    // Busy states make the tabs grey and disable the control bar, counters and refresh button.
    const bool busy = state == csConnecting || state == csDisconnecting || state == csLoadingPages;
    mtMain->SetSelectedColor(busy ? clSilver : clWhite);
    SetToolbarEnabled(!busy);
    if (pbAlarmCountBack2)
        pbAlarmCountBack2->setEnabled(!busy);
    sbRefreshInterval->setEnabled(!busy);
    // Both the screen and the window are repainted.
    pbConnectionScreen->update();
    update();
}

void TfrmMain::HideConnectionScreen() {
    pbConnectionScreen->hide();
    pbConnecting->hide();
    mtMain->SetSelectedColor(clWhite);
    SetToolbarEnabled(true);
    if (pbAlarmCountBack2)
        pbAlarmCountBack2->setEnabled(true);
    sbRefreshInterval->setEnabled(true);
    // csHidden marks the screen away; FormClose and SelectTab read screenState_.
    screenState_ = csHidden;
    update();
}

void TfrmMain::SetTabsEnabledLook(bool active) {
    // Kept for SelectTab, which refuses changes while the tabs look inactive.
    tabsActive_ = active;
    mtMain->SetSelectedColor(active ? clWhite : clSilver);
    mtMain->SetMouseOverColor(active ? clYellow : clSilver);
}

void TfrmMain::SetToolbarEnabled(bool enabled) {
    panControlBar->setEnabled(enabled);
}

void TfrmMain::SetAlarmCountersEnabled(bool enabled) {
    // Remembered even before the counters exist, for pbSevMouseDown's check.
    countersEnabled_ = enabled;
    if (!pbAlarmCountBack2)
        return;
    for (int tag = 1; tag <= 3; ++tag)
        pbAlarmCountBack2->Box(tag)->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Pointing cursors only while enabled; the paused flag shapes the counters' paint.
    pbAlarmCountBack2->AlarmCountersPaused = !enabled;
    pbAlarmCountBack2->PaintAlarmCounters();
    pbAlarmCountBack2->InvalidateAlarmCounters();
}

void TfrmMain::pbSevMouseDown(int tag) {
    // Counter clicks do nothing without a live connection or while the counters are disabled.
    if (LiveConnections().Count() == 0 || !countersEnabled_)
        return;
    TfrmScreenAlarms* view = AlarmsView();
    if (!view)
        return;
    if (visualTab_)
        SelectTab(tabAlarms);
    // Tag 1 is low, 2 medium, and any other tag high.
    QAction* action = tag == 1 ? view->actViewPriorityLow
                    : tag == 2 ? view->actViewPriorityMed
                               : view->actViewPriorityHigh;
    action->trigger();
}

void TfrmMain::SelectTab(TMainTab tab) {
    // Silver tabs refuse to change, and the alarms need a live connection.
    const TMainTab current = visualTab_ ? tabVisual : tabAlarms;
    // Refused when the tabs look inactive and the screen is not idle, or when going to alarms with
    // inactive tabs or no connection. ForceTabChange overrides both, and choosing the current tab
    // is never refused.
    const bool refused = !ForceTabChange && tab != current &&
                         ((!tabsActive_ && screenState_ != csIdle) ||
                          (tab == tabAlarms && (!tabsActive_ || LiveConnections().Count() == 0)));
    // A refused or nested change sets the strip back to the tab still shown.
    if (refused || tabChanging_) {
        mtMain->SetActiveTab(current);
        return;
    }
    // The change processes events (covers, the alarms view's refresh): a second click on the
    // strip meanwhile would start another one inside it.
    tabChanging_ = true;
    mtMain->setEnabled(false);
    // The strip is re-enabled and the flag cleared on every way out.
    const auto changed = qScopeGuard([this] {
        mtMain->setEnabled(true);
        tabChanging_ = false;
    });
    if (setup_.Forms)
        if (auto* hint = setup_.Forms->Find<TfrmGettingStarted>())
            hint->close();
    // The window is covered whenever the alarms tab is entered or left.
    const bool cover = tab == tabAlarms || AlarmsTabShown;
    if (cover)
        CoverPageArea(true, true);
    mtMain->SetActiveTab(tab);
    visualTab_ = tab == tabVisual;
    AlarmsTabShown = !visualTab_;
    tbtVisual->setVisible(visualTab_);
    tbtAlarms->setVisible(!visualTab_);
    TfrmScreenAlarms* view = AlarmsView();
    if (view && !visualTab_) {
        panWork->setCurrentWidget(view->panAlarmsBack);
        // AlarmViewHint chooses whether the refresh shows the view's hint.
        view->RefreshAlarmsView(AlarmViewHint);
    } else {
        panWork->setCurrentWidget(splMain);
    }
    if (view)
        view->UpdateActions();
    // The page trees learn of the change as well.
    trees_->TabChanged();
    if (cover)
        CoverPageArea(false, true);
    // The status bar shows tab-dependent texts.
    PaintStatusBar(true);
}

TStatusBarState TfrmMain::StatusBarState() const {
    // Plain data built at each paint from the window's current state.
    TStatusBarState state;
    state.LiveConnections = LiveConnections().Count();
    const TVirtualTemplate* page = ShownPage();
    state.HasCurrentPage = page != nullptr;
    state.VisualTab = visualTab_;
    const QAction* design = Action("actDesignMode");
    state.DesignMode = design && design->isChecked() && design->isEnabled();
    state.HoveredComponentText = HoveredComponentText;
    if (page) {
        // A custom page is one without a live connection.
        state.CustomPage = page->LiveConnection == nullptr;
        if (TLiveConnection* live = page->LiveConnection)
            state.RefreshIntervalText =
                TimeSpanText(live->SlowMode ? live->SlowInterval.load() : live->FastInterval.load());
    }
    // Kind and bounds fill in only in design mode, and only for a TComponentHolder selection.
    if (state.DesignMode && design_->SelectedComponent()) {
        if (const auto* holder = dynamic_cast<const TComponentHolder*>(design_->SelectedComponent())) {
            state.SelectedKindName = ComponentKindName(holder->Kind);
            state.Left = holder->Left;
            state.Top = holder->Top;
            state.Right = holder->Right;
            state.Bottom = holder->Bottom;
        }
    }
    return state;
}

void TfrmMain::PaintStatusBar(bool invalidate) {
    // Nothing paints here: update() queues a paint, and OnPaintBuffer builds the texts then.
    if (invalidate)
        pbStatusBar->update();
}

// ---- Messages ----------------------------------------------------------------------------------

bool TfrmMain::event(QEvent* event) {
    const int type = int(event->type());
    // Types strictly between User and User + 100 are posted messages: User + 5 becomes message 5.
    // They are taken here and never reach the base class.
    if (type > QEvent::User && type < QEvent::User + 100) {
        HandleMessage(type - QEvent::User);
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::HandleMessage(int message) {
    // Unknown numbers are ignored.
    switch (message) {
    case WM_COMPONENT_REPAINT: break; // views queue their own paints
    case WM_CONNECTION_WARNING: ShowPendingConnectionWarning(); break;
    case WM_CUT_COMPONENTS: design_->CutComponents(); break;
    case WM_DELETE_COMPONENTS: design_->DeleteComponents(); break;
    case WM_UNEXPECTED_ERROR: ShowUnexpectedError(); break;
    // The position comes from connectProgress_, which PostConnectProgress set before posting.
    case WM_CONNECT_PROGRESS: pbConnecting->SetPosition(connectProgress_); break;
    case WM_SHOW_HISTORY:
        if (setup_.Forms)
            setup_.Forms->Get<TfrmHistory>().exec();
        break;
    default: break;
    }
}

void TfrmMain::ShowConnectionWarning(const std::string& key, const std::string& text) {
    {
        // Callable from any thread, under the lock. Each key warns once per run; a repeated key is
        // dropped even with new text.
        std::lock_guard lock(warningLock_);
        if (!warnedKeys_.insert(key).second)
            return;
        pendingWarnings_.push_back(text);
    }
    // The dialog is shown later on the GUI thread, through the posted message.
    if (setup_.Bridge)
        setup_.Bridge->PostMessage(WM_CONNECTION_WARNING);
}

void TfrmMain::ShowPendingConnectionWarning() {
    std::string text;
    {
        // One warning per message, the oldest first. The lock is released before the dialog runs.
        std::lock_guard lock(warningLock_);
        if (pendingWarnings_.empty())
            return;
        text = std::move(pendingWarnings_.front());
        pendingWarnings_.pop_front();
    }
    TfrmConnectionWarning warning(this);
    warning.memWarning->setPlainText(QString::fromStdString(text));
    warning.exec();
}

void TfrmMain::ExceptionCallback(const std::string& report) noexcept {
    try {
        // Reports made while closing are dropped.
        if (closing_)
            return;
        {
            std::lock_guard lock(reportLock_);
            // An identical text only raises its count. Beyond MaxWaitingReports, a new distinct
            // report is dropped without posting.
            auto same = std::find_if(reports_.begin(), reports_.end(),
                                     [&](const TBugReport& r) { return r.Text == report; });
            if (same != reports_.end())
                ++same->Count;
            else if (reports_.size() < MaxWaitingReports)
                reports_.push_back({report, 1});
            else
                return;
        }
        if (setup_.Bridge)
            setup_.Bridge->PostMessage(WM_UNEXPECTED_ERROR);
    } catch (...) {
        // Nothing can be reported from the reporter itself.
    }
}

void TfrmMain::PostConnectProgress(int percent) {
    // Clamped to 0 to 100: 130 becomes 100 and -5 becomes 0.
    connectProgress_ = std::clamp(percent, 0, 100);
    PostMessage(WM_CONNECT_PROGRESS);
}

void TfrmMain::PostMessage(int message) {
    // Without a bridge the message goes nowhere.
    if (setup_.Bridge)
        setup_.Bridge->PostMessage(message);
}

int TfrmMain::PendingBugReports() const {
    // Read under the same lock reporters write under.
    std::lock_guard lock(reportLock_);
    return int(reports_.size());
}

void TfrmMain::ShowUnexpectedError() {
    // exec runs a nested event loop in which another WM_UNEXPECTED_ERROR can arrive. The loop
    // below already drains the queue.
    if (showingReport_)
        return; // the dialog showing now goes on with the queue
    showingReport_ = true;
    for (;;) {
        TBugReport next;
        {
            std::lock_guard lock(reportLock_);
            // Stops when the queue is empty or the window is closing.
            if (reports_.empty() || closing_)
                break;
            next = std::move(reports_.front());
            reports_.pop_front();
        }
        std::string text = next.Text;
        // A count of 3 adds "(The same error happened 3 times.)".
        if (next.Count > 1)
            text += "\r\n\r\n(The same error happened " + std::to_string(next.Count) + " times.)";
        // The package's error file is read afresh for each report.
        const std::string extra = SqlServerErrorInfo();
        if (!extra.empty())
            text += "\r\n\r\nAdditional SQL Server Package Error Info:\r\n" + extra;
        TfrmUnexpectedError dialog(this);
        dialog.SetBugReport(text);
        dialog.exec();
    }
    showingReport_ = false;
}

// ---- Commands ----------------------------------------------------------------------------------

void TfrmMain::StartUpdateCheck() {
    // Does nothing without an update check object.
    if (updateCheck_)
        updateCheck_->StartUpdateCheck();
}

void TfrmMain::CheckForUpdates() {
    if (!updateCheck_)
        return;
    PleaseWait().ShowMessage("Connecting. Please wait...");
    // The window stays disabled until the check's callback hides the box and enables it.
    setEnabled(false);
    updateCheck_->StartManualUpdateCheck([this] {
        PleaseWait().HideMessage();
        setEnabled(true);
    });
}

TfrmPleaseWait& TfrmMain::PleaseWait() {
    // setup_.Forms must be set; it is dereferenced without a check.
    return setup_.Forms->Get<TfrmPleaseWait>();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Parts added to a path member take the skin as they arrive.
    if (type == QEvent::ChildAdded && OnSkinPath(watched))
        SkinPart(static_cast<QChildEvent*>(event)->child());
    else if (type == QEvent::Paint && (watched == this || watched == centralWidget() || watched == panMainBack))
        QPainter(static_cast<QWidget*>(watched)).fillRect(static_cast<QPaintEvent*>(event)->rect(), Qt::black);
    // Resizes lay out the canvas covers, the top bar or the tab strip. A double-click on the
    // corner picture opens the web site.
    if (watched == thMain && type == QEvent::Resize)
        LayoutConnectionScreen();
    else if (watched == panTop && type == QEvent::Resize)
        LayoutTopBar();
    else if (watched == pbStatusBar && type == QEvent::Resize)
        mtMain->move(pbStatusBar->width() - mtMain->width() - 12, 0);
    else if (watched == imgTopRight && type == QEvent::MouseButtonDblClick)
        OpenWebPage(GetSettings().WebSiteUrl);
    // The base answers false, so no event is swallowed here.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zt

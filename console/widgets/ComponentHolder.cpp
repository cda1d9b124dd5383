/*
 * Binds one visual component on a page to its metrics: it owns the widget made for its kind, the
 * frame that hosts that widget on the page canvas, and a binder that fills the widget. Placement
 * is kept as fractions of the canvas and turned into pixels whenever the frame is placed; a
 * design-mode drag moves a resize border and writes the fractions back on release. Metrics are
 * registered with the datasource connection, then each refresh cycle goes by kind to a Refresh
 * method that fetches values (or reuses stored or read-ahead ones), grades numbers against their
 * bounds and hands them to the binder. A frame taken off show is parked with its widget and picked
 * up again by CreateFrame, and binder work runs under Lock, which deferred display only tries and
 * retries on a timer.
 */
#include "console/widgets/ComponentHolder.h"

#include "console/widgets/Balloon.h"

#include "console/core/CaughtErrors.h"
#include "console/core/DatasourceCalls.h"
#include "console/core/Debug.h"
#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/MetricCatalog.h"
#include "console/core/MetricFuncts.h"
#include "console/core/MiscFuncts.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IMainWindowPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/TimerThread.h"
#include "console/widgets/VirtualTemplate.h"
#include "console/widgets/draw/Bitmap32.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace zt {

namespace {

// Shown in a warning box when a design-mode drag ends with the outline outside the canvas; the
// frame then stays where it was.
const char kDropOutsideText[] =
    "You cannot drop a visual component outside the bounds of\r\nthe page you are editing.";
// Logged by TakeNumber for a performance value that is not a number at all, as well as for a real
// NaN.
const char kNanText[] = "Datasource returned a non-number value (NAN).";
// Logged by TakeNumber when the value reads as a number but is positive or negative infinity.
const char kInfText[] = "Datasource returned infinity value (INF or -INF).";
// A page shown while a refresh thread is inside one of its holders: that holder's texts are
// built as soon as the thread lets go of it, which is a few plug-in calls away.
constexpr int kDeferredDisplayRetryMs = 10;

// Function-local static made on first use and shared by all holders; it stays empty until
// SetComponentBalloonHandler, and ShowBalloon tests it before calling.
TBalloonHandler& BalloonHandler() {
    static TBalloonHandler handler;
    return handler;
}

// Shared the same way; WidgetMouseDown opens a menu outside design mode only when a handler has
// been set.
TComponentMenuHandler& MenuHandler() {
    static TComponentMenuHandler handler;
    return handler;
}

// Only spinners and bouncers run timer threads, and those threads must stop before their widget is
// released or destroyed.
bool HasTimerThreads(TComponentKind kind) { return kind == ckSpinner || kind == ckBouncer; }

// A value as a number: a number as it is, a text only when it is all one decimal number.
bool AsNumber(const QVariant& value, double& number) {
    // Int, LongLong and Double count directly; any other type except QString, such as a bool or an
    // unsigned int, is refused.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::LongLong) {
        number = value.toDouble();
        return true;
    }
    if (value.typeId() != QMetaType::QString)
        return false;
    // Example: " 12.5 " is trimmed to "12.5" and gives 12.5; "12abc" stops parsing before the end
    // and is refused; std::from_chars takes no leading '+', so "+3" is refused as well.
    const std::string text = value.toString().trimmed().toStdString();
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, number);
    // Accepted only when the whole trimmed text was consumed and no error was reported.
    return !text.empty() && result.ec == std::errc() && result.ptr == last;
}

} // namespace

// Replaces the handler for every holder at once; an empty handler turns balloons off.
void SetComponentBalloonHandler(TBalloonHandler handler) { BalloonHandler() = std::move(handler); }

// Replaces the shared run-mode context-menu handler for every holder.
void SetComponentMenuHandler(TComponentMenuHandler handler) { MenuHandler() = std::move(handler); }

// ---- Construction --------------------------------------------------------------------------

TComponentHolder::TComponentHolder() : Metrics(std::make_unique<TMetrics>(this)) {}

// Teardown order matters: each step below still needs what the later steps free.
TComponentHolder::~TComponentHolder() {
    // The drag capture's callbacks point back at this holder, so it goes before anything they
    // could reach.
    dragCapture_.reset();
    ResizeBorder.reset();
    // Timer threads are stopped while the widget they drive still exists.
    if (Control && HasTimerThreads(Kind))
        StopItemThreads();
    FreeFrame(); // also tells the main window when it was the selected component
    Control.reset(); // before the parked frame, which would otherwise hand the widget out first
    parkedFrame_.reset();
    Metrics.reset();
}

// ---- Bounds --------------------------------------------------------------------------------

QRect TComponentHolder::FrameBounds(double left, double top, double right, double bottom,
                                    int canvasWidth, int canvasHeight) {
    // Each edge is rounded on its own and the size is taken as a difference of rounded edges, so
    // two frames that share a fraction meet without a gap. Example: left 0.25 and right 0.75 on an
    // 800-pixel canvas give x 200 and width 600 - 200 = 400.
    const int x = RoundPixel(left * canvasWidth);
    const int y = RoundPixel(top * canvasHeight);
    return {x, y, RoundPixel(right * canvasWidth) - x, RoundPixel(bottom * canvasHeight) - y};
}

// Each edge setter places the frame again at once; without a frame or canvas only the fraction is
// stored.
void TComponentHolder::SetLeft(double value) {
    Left = value;
    PlaceFrame();
}

void TComponentHolder::SetRight(double value) {
    Right = value;
    PlaceFrame();
}

void TComponentHolder::SetTop(double value) {
    Top = value;
    PlaceFrame();
}

void TComponentHolder::SetBottom(double value) {
    Bottom = value;
    PlaceFrame();
}

// Does nothing until both a frame and a canvas exist; CreateFrame calls it again once they do.
void TComponentHolder::PlaceFrame() {
    QWidget* canvas = Canvas();
    if (!Frame || !canvas)
        return;
    Frame->setGeometry(FrameBounds(Left, Top, Right, Bottom, canvas->width(), canvas->height()));
}

// Inverse of FrameBounds, skipped on a zero-sized canvas so that no division by zero happens.
// Example: a frame at x 200 and 400 wide on an 800-pixel canvas gives Left 0.25 and Right 0.75.
void TComponentHolder::UpdateFractionsFromFrame() {
    QWidget* canvas = Canvas();
    if (!Frame || !canvas || canvas->width() <= 0 || canvas->height() <= 0)
        return;
    const double width = canvas->width();
    const double height = canvas->height();
    Left = Frame->x() / width;
    Top = Frame->y() / height;
    Right = (Frame->x() + Frame->width()) / width;
    Bottom = (Frame->y() + Frame->height()) / height;
}

// The menu is kept even without a frame, so that CreateFrame can hand it to a frame made later.
void TComponentHolder::SetPopupMenu(QMenu* menu) {
    PopupMenu = menu;
    if (Frame)
        Frame->SetPopupMenu(menu);
}

// Decorations never carry an ID, whatever is passed; SetKind also clears it when the kind becomes
// one.
void TComponentHolder::SetID(const std::string& id) { ID = IsDecoration() ? std::string() : id; }

// The scope of history IDs depends on the connection (see GetGroupScope), so they are rescoped on
// every change.
void TComponentHolder::SetLiveConnection(TLiveConnection* connection) {
    LiveConnection = connection;
    HistoryIds().RescopeHolder(this);
}

// The page decides custom or plain scope, so history IDs are rescoped here too.
void TComponentHolder::SetPage(TVirtualTemplate* page) {
    Page = page;
    HistoryIds().RescopeHolder(this);
}

// The name is stored even when there is no datasource connection; with one, the object type is
// looked up at once.
void TComponentHolder::SetAObject(const std::string& name) {
    AObject = name;
    if (!DatasourceConnection)
        return;
    // Throws after the name has already been stored, so callers must set the datasource and the
    // dataset first.
    if (DatasourceConnection->DatasourceName.empty() || Dataset.empty())
        throw std::runtime_error(
            "ComponentHolder.SetAObject: Datasource and dataset must be set before AObject is set");
    // Starts as a performance object, so a lookup that leaves the kind untouched keeps the holder
    // grading numbers. The lookup may also write InstanceName.
    int kind = PerformanceObject;
    std::string prefix, suffix, total;
    Datasource_GetObjectType(DatasourceConnection->DatasourceName, Dataset, name, kind,
                             InstanceName, prefix, suffix, total);
    // Information objects keep their values in their own form in TakeNumber and FetchAllInstances
    // instead of being graded and clamped.
    IsInformationObject = kind != PerformanceObject;
}

// ---- Kind and widget -----------------------------------------------------------------------

void TComponentHolder::SetKind(TComponentKind kind) {
    // Setting the same kind again keeps the current widget and binder.
    if (kind == Kind)
        return;
    // The old widget is released from the live frame and the parked one before it is destroyed;
    // the parked frame is dropped, since it can only be reused with the widget it held.
    if (Control) {
        if (HasTimerThreads(Kind))
            StopItemThreads();
        if (Frame)
            Frame->ReleaseWidget();
        if (parkedFrame_)
            parkedFrame_->ReleaseWidget();
        parkedFrame_.reset();
        Control.reset();
    }
    Kind = kind;
    if (IsDecoration())
        ID.clear();
    // The binder is replaced even when no widget can be made for the kind; the holder then has no
    // Control and most methods do nothing.
    ownBinder_ = MakeComponentBinder(kind);
    Control = MakeComponentWidget(kind);
    if (!Control)
        return;
    // InitComponent and mouse routing run before the widget is hosted, so a frame never shows a
    // widget that is not wired up yet.
    ownBinder_->InitComponent(*this);
    RouteMouse();
    Control->SetDesignMode(DesignMode);
    // A frame that already exists takes the new widget at once; otherwise CreateFrame hosts it
    // later.
    if (Frame) {
        Frame->HostWidget(Control->View());
        Control->Hosted();
    }
}

// Press events pass everything on, releases pass only the sender and button, and moves only the
// global point, which is all that each handler uses.
void TComponentHolder::RouteMouse() {
    Control->SetMouseHandlers(
        [this](QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               QPoint local, QPoint global) { WidgetMouseDown(sender, button, modifiers, local, global); },
        [this](QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint, QPoint) {
            WidgetMouseUp(sender, button);
        },
        [this](QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            WidgetMouseMove(global);
        });
}

// The frame and the view are both asked to repaint; MadeView is used and not View, so the update
// reaches only a view that already exists.
void TComponentHolder::SetDesignMode(bool on) {
    DesignMode = on;
    if (Frame)
        Frame->update();
    if (Control) {
        if (QWidget* view = Control->MadeView())
            view->update();
        Control->SetDesignMode(on);
    }
}

// A text widget off show is written nothing in a refresh, so it takes the mark only when its
// model is written (PassNoPaintOn): giving it costs a lock and the touch of the widget and its
// view, which the cycles of many connections find out of the cache every time.
void TComponentHolder::SetNoPaint(bool noPaint) {
    // noPaint_ holds the requested state and widgetNoPaint_ what the widget was actually told;
    // panels never take the mark.
    noPaint_ = noPaint;
    if (!Control || Kind == ckPanel)
        return;
    // For a text widget, turning the mark on while its display is deferred is left to
    // PassNoPaintOn, and turning it off for a widget that never took it makes no call.
    if (Kind == ckText && (noPaint ? DisplayDeferred() : !widgetNoPaint_))
        return;
    Control->SetNoPaint(noPaint);
    widgetNoPaint_ = noPaint;
}

// Hands a mark held back by SetNoPaint to the widget once; it does nothing when no mark is
// requested or the widget already has it.
void TComponentHolder::PassNoPaintOn() {
    if (!Control || !noPaint_ || widgetNoPaint_)
        return;
    Control->SetNoPaint(true);
    widgetNoPaint_ = true;
}

// Decorations keep their own cursor; otherwise the frame and the widget both take the new one.
void TComponentHolder::SetCursor(const QCursor& cursor) {
    if (IsDecoration())
        return;
    if (Frame)
        Frame->setCursor(cursor);
    if (Control)
        Control->SetCursor(cursor);
}

// With a connection whose binders are a TComponentBinders set, the shared binder for this kind is
// used; otherwise the holder's own binder, made on first need and replaced by the next SetKind.
TComponentBinder& TComponentHolder::Binder() {
    if (LiveConnection)
        if (auto* binders = dynamic_cast<TComponentBinders*>(LiveConnection->Binders.get()))
            return binders->For(Kind);
    if (!ownBinder_)
        ownBinder_ = MakeComponentBinder(Kind);
    return *ownBinder_;
}

// Goes through StopComponentTimerThreads on the whole holder, while StopTimerThreads below asks
// only the widget.
void TComponentHolder::StopItemThreads() { StopComponentTimerThreads(*this); }

void TComponentHolder::StopTimerThreads() {
    if (Control)
        Control->StopTimerThreads();
}

// ---- Frame and selection -------------------------------------------------------------------

QWidget* TComponentHolder::Canvas() const { return CanvasHolder(); }

// Without a page there is no canvas; Canvas returns the same object, seen as a QWidget.
TMonTemplateHolder* TComponentHolder::CanvasHolder() const { return Page ? Page->Canvas : nullptr; }

// A frame parked on this canvas comes back with the widget still in it; it goes in front as a
// new frame would, so the page's frames stack in list order again.
void TComponentHolder::CreateFrame() {
    // Needs a widget and a canvas, and a second call while a frame exists does nothing.
    QWidget* canvas = Canvas();
    if (!Control || Frame || !canvas)
        return;
    // A parked frame is reused only while it is still on this canvas and still holds this widget's
    // view; otherwise it is dropped and a new frame is made.
    if (parkedFrame_ && parkedFrame_->parentWidget() == canvas && parkedFrame_->Widget() == Control->View()) {
        Frame = std::move(parkedFrame_);
        Frame->raise();
    } else {
        parkedFrame_.reset();
        Frame = MakeComponentFrame(*this, canvas);
    }
    // Placed before hosting, so the widget is first laid out at its final size.
    PlaceFrame();
    Frame->HostWidget(Control->View());
    Control->Hosted();
    Frame->SetPopupMenu(PopupMenu);
    // Panels go to the back, so components placed over them stay visible.
    if (Kind == ckPanel)
        Frame->lower();
    Frame->show();
    // framed_ must be set before ShowDeferredDisplay, which returns at once without it; no paint
    // is asked for there, because OweRepaint follows.
    framed_ = true;
    ShowDeferredDisplay(false);
    Frame->OweRepaint(); // the widget's picture may be older than the values it holds
    Control->ResumeItemAnimation();
}

// Builds display texts that were held back while this holder was off show.
void TComponentHolder::ShowDeferredDisplay(bool paint) {
    if (!Frame || !framed_)
        return;
    // Only tries the lock, so the GUI thread never waits on a refresh thread.
    const std::unique_lock hold(Lock, std::try_to_lock);
    if (!hold.owns_lock()) {
        // The retry is tied to the frame as its Qt context object, so it is dropped if the frame
        // is destroyed first; a parked frame stops it through framed_ instead. The retry asks for
        // a paint, because CreateFrame's repaint has already passed.
        QTimer::singleShot(kDeferredDisplayRetryMs, Frame.get(), [this] { ShowDeferredDisplay(true); });
        return;
    }
    // Nothing was deferred, so the widget already shows its values.
    if (!DisplayStale)
        return;
    // The no-paint mark is held while the binder writes the deferred texts, so the widget is
    // repainted once at the end instead of once per value.
    SetNoPaint(true);
    Binder().ShowDeferred(*this);
    SetNoPaint(false);
    if (paint)
        RepaintWhole();
}

// The frame is parked rather than freed: the page shows again without new frames and without
// its widgets changing parent.
void TComponentHolder::FreeFrame() {
    // framed_ is cleared first, so that timer retries of ShowDeferredDisplay stop.
    if (!Frame)
        return;
    framed_ = false;
    // The balloon points at the frame and calls back into this holder: it closes first.
    if (frmBalloon)
        frmBalloon->ForgetComponent(this);
    // Animation pauses while the widget is off show; CreateFrame resumes it.
    if (Control)
        Control->SuspendItemAnimation();
    // Deselecting frees the resize handles and tells the main window that nothing is selected.
    if (selected_)
        SetSelected(false);
    // The frame is parked only while it still hosts this widget; otherwise the widget is released
    // and the frame freed.
    if (Control && Frame->Widget() == Control->View()) {
        Frame->Park();
        parkedFrame_ = std::move(Frame);
        return;
    }
    Frame->ReleaseWidget();
    Frame.reset();
}

// Selecting needs a frame: without one the call takes the deselect path and only tells the window
// that no component is selected.
void TComponentHolder::SetSelected(bool on) {
    selected_ = on;
    IMainWindowPort* window = MainWindowOrNull();
    if (on && Frame) {
        Frame->PlaceResizeHandles();
        if (window)
            window->SetSelectedComponent(this);
        return;
    }
    if (Frame)
        Frame->FreeResizeHandles();
    if (window)
        window->SetSelectedComponent(nullptr);
}

// Walks the canvas's direct child frames; parked frames are skipped, since their holders are off
// show.
void TComponentHolder::DeselectAll() {
    QWidget* canvas = Canvas();
    if (!canvas)
        return;
    for (auto* frame : canvas->findChildren<TComponentFrame*>(Qt::FindDirectChildrenOnly))
        if (!frame->Parked())
            frame->Holder().SetSelected(false);
}

// Held under Lock, so a refresh cannot change the title or text while the handler reads them by
// reference.
void TComponentHolder::ShowBalloon() {
    TLockGuard hold(Lock);
    if (BalloonHandler())
        BalloonHandler()(*this, BalloonTitle, BalloonText, LargeBalloon);
}

// Font heights are fitted only for charts with a connection, and not while the main window is
// closing.
void TComponentHolder::ChartResized() {
    IMainWindowPort* window = MainWindowOrNull();
    if (Kind == ckChart && !(window && window->Closing()) && LiveConnection)
        Binder().ApplyFontHeights(*this);
}

// The parameters come as left, top, height, width, while setGeometry takes the width before the
// height. A new border replaces any earlier one.
void TComponentHolder::ShowResizeBorder(int left, int top, int height, int width) {
    QWidget* canvas = Canvas();
    if (!canvas)
        return;
    ResizeBorder = std::make_unique<TResizeBorder>(canvas, SelectionColor);
    ResizeBorder->setGeometry(left, top, width, height);
    ResizeBorder->show();
    ResizeBorder->raise();
}

// The status bar is repainted once the border has gone.
void TComponentHolder::FreeResizeBorder() {
    ResizeBorder.reset();
    if (IMainWindowPort* window = MainWindowOrNull())
        window->RepaintStatusBar();
}

// Records the laid-out view size and canvas height (-1 without a canvas), so that RepaintOnPage
// can skip the next layout.
void TComponentHolder::UpdateLayout() {
    if (Frame) {
        Frame->RenewStaleCopy(); // the layout paints the widget over it
        Frame->update();
        Frame->WidgetRepainted(); // the layout paints the widget
    }
    if (!Control)
        return;
    // An empty size is stored when no view has been made, so the first view that appears forces a
    // layout.
    laidOutSize_ = Control->MadeView() ? Control->MadeView()->size() : QSize();
    laidOutCanvasHeight_ = Canvas() ? Canvas()->height() : -1;
    // Charts only fit their fonts and repaint; errors are logged under the connection's name and
    // never reach the caller.
    if (Kind == ckChart) {
        try {
            if (LiveConnection)
                Binder().ApplyFontHeights(*this);
            Control->Repaint();
        } catch (...) {
            LogCaughtError("TComponentHolder.RepaintWidget", ConnectionName());
        }
        return;
    }
    Control->UpdateLayout();
}

// Decorations are never repainted from metric changes.
void TComponentHolder::RepaintWidget() {
    if (Control && !IsDecoration())
        Control->RepaintChanged();
}

// The frame is told first that the widget has been repainted, then the widget repaints in full.
void TComponentHolder::RepaintWhole() {
    if (Frame)
        Frame->WidgetRepainted();
    if (Control && !IsDecoration())
        Control->Repaint();
}

// Laying a widget out again measures and fits its captions anew, which costs far more than
// painting it: a widget whose size and canvas kept theirs keeps its layout.
void TComponentHolder::RepaintOnPage() {
    // Example: a view resized from 200x100 to 220x100 is laid out again, and UpdateLayout records
    // the new size, so the next call only repaints.
    if (!Control)
        return;
    const QSize size = Control->MadeView() ? Control->MadeView()->size() : QSize();
    const int canvasHeight = Canvas() ? Canvas()->height() : -1;
    if (size != laidOutSize_ || canvasHeight != laidOutCanvasHeight_) {
        UpdateLayout();
        return;
    }
    RepaintWhole();
}

// ---- IHolderPort answers -------------------------------------------------------------------

std::string TComponentHolder::GetDatasourceName() const {
    // Gives an empty name when no datasource connection is set.
    return DatasourceConnection ? DatasourceConnection->DatasourceName : std::string();
}

ILiveConnectionPort* TComponentHolder::GetLiveConnection() const { return LiveConnection; }

// A custom page's component is scoped by its set and its own connection: one set may show
// components of several connections.
TGroupScope TComponentHolder::GetGroupScope() const {
    // Without a page the scope is the default one; a plain page scopes by its connection alone,
    // with no set root.
    const ILiveConnectionPort* connection = GetLiveConnection();
    if (!Page)
        return {};
    if (Page->IsCustom)
        return {Page->CustomSetRoot, connection, true};
    return {nullptr, connection, false};
}

// False whenever no page is set.
bool TComponentHolder::GetIsOnCustomPage() const { return Page && Page->IsCustom; }

// The display name is used when present and the metric name otherwise; the page caption is empty
// without a page.
TThresholdNotice TComponentHolder::GetThresholdNotice(const TMetric& metric) const {
    return {metric.DisplayName.empty() ? metric.Name : metric.DisplayName, AObject,
            Page ? Page->Caption() : std::string()};
}

// ---- Metrics -------------------------------------------------------------------------------

std::string TComponentHolder::ConnectionName() const {
    // Gives an empty name without a datasource connection; it is also the name under which caught
    // errors are logged.
    return DatasourceConnection ? DatasourceConnection->Name : std::string();
}

// Failures are logged only when asked: through the connection's MiscFuncts when present, or a
// TMiscFuncts made with no connection. Single reads ask for logging; registering and instance
// listings do not.
TCallSite TComponentHolder::CallSite(bool logFailures) const {
    TCallSite site{GetDatasourceName(), ConnectionName(), Dataset, AObject, {}};
    if (logFailures)
        site.Log = LiveConnection && LiveConnection->MiscFuncts ? *LiveConnection->MiscFuncts
                                                                : TMiscFuncts(nullptr);
    return site;
}

// Order: the holder joins the connection, the connection's binders are ensured, the metric names
// are added, charts and tables are bound under Lock, and then properties are applied.
void TComponentHolder::RegisterMetrics(bool skipRefresh) {
    if (!DatasourceConnection)
        return;
    DatasourceConnection->AddComponent(this);
    if (LiveConnection)
        BindersOf(*LiveConnection);
    std::vector<std::string> names;
    for (int i = 0; i < Metrics->Count(); ++i)
        names.push_back(Metrics->Get(i)->Name);
    AddMetrics(CallSite(false), names);
    // The item kinds are bound by the apply below, which builds their items anew: binding them
    // here as well would make every item twice.
    if (Kind == ckChart || Kind == ckTable) {
        // Only the kinds that ApplyProperties does not bind are bound here.
        TLockGuard hold(Lock);
        Binder().BindMetrics(*this);
    }
    // A failing apply is logged, and registration still completes below.
    try {
        ApplyProperties(skipRefresh, true);
    } catch (...) {
        LogCaughtError("TComponentHolder.RegisterMetrics", ConnectionName());
    }
    // The page is added to the connection's pages only once, however many of its holders register.
    if (LiveConnection && Page) {
        auto& pages = LiveConnection->Pages;
        if (std::find(pages.begin(), pages.end(), Page) == pages.end())
            pages.push_back(Page);
    }
    // The next failed read shows its connection warning once.
    WarnOnFirstFetch = true;
    metricsRegistered_ = true;
}

// The flag is cleared even when there is no connection to unregister from.
void TComponentHolder::UnregisterMetrics() {
    metricsRegistered_ = false;
    if (!DatasourceConnection)
        return;
    // The holder leaves the connection first, so its own metrics do not count as used elsewhere.
    DatasourceConnection->RemoveComponent(this);
    // Example: when another component of the connection also shows metric X, X is kept; a metric
    // that only this holder shows is deleted.
    auto usedElsewhere = [&](const std::string& name) {
        for (IHolderPort* other : DatasourceConnection->Components) {
            const TMetrics* metrics = other ? other->GetMetrics() : nullptr;
            for (int i = 0; metrics && i < metrics->Count(); ++i)
                if (metrics->Get(i)->Name == name)
                    return true;
        }
        return false;
    };
    std::vector<std::string> names; // last to first
    for (int i = Metrics->Count() - 1; i >= 0; --i)
        if (!usedElsewhere(Metrics->Get(i)->Name))
            names.push_back(Metrics->Get(i)->Name);
    DeleteMetrics(CallSite(false), names);
}

// Lock is held across every binder call of the apply; panels and other kinds not listed have
// nothing to apply.
void TComponentHolder::ApplyProperties(bool skipRefresh, bool initializing) {
    TLockGuard hold(Lock);
    TComponentBinder& binder = Binder();
    switch (Kind) {
    case ckChart:
    case ckText:
    case ckTable: // the table builds its columns in apply mode
    case ckList:
    case ckLabel: binder.ApplyProperties(*this, skipRefresh, initializing); break;
    case ckContainer:
    case ckSpinner:
    case ckBouncer:
    case ckGauge:
    case ckSpeedometer:
        // Every apply builds the items anew.
        binder.BindMetrics(*this);
        binder.ApplyProperties(*this, skipRefresh, initializing);
        break;
    default: break;
    }
}

// Only gauges carry bounds to apply.
void TComponentHolder::ApplyGaugeBounds() {
    if (Kind != ckGauge)
        return;
    TLockGuard hold(Lock);
    Binder().ApplyBounds(*this);
}

// False when no connection is set, so refreshes without a connection are never cut short.
bool TComponentHolder::AbortRequested() const {
    return LiveConnection && LiveConnection->ComponentRefreshAborted();
}

// Falls back to a TMiscFuncts made with no connection, so the text is still passed on.
void TComponentHolder::LogDataRetrieval(const std::string& text) const {
    if (LiveConnection && LiveConnection->MiscFuncts)
        LiveConnection->MiscFuncts->LogDataRetrievalError(text);
    else
        TMiscFuncts(nullptr).LogDataRetrievalError(text);
}

// The key is "dataset;object;metric", matched against the text before '=' in each stored line.
// Example: "D;O;M=text" shows "text" under "<connection>;D;O;M". A line with no '=' gives an empty
// message, only the first matching line is shown, and the once-only rule is kept by callers
// through WarnOnFirstFetch.
void TComponentHolder::ShowConnectionWarningOnce(const std::string& dataset,
                                                 const std::string& object,
                                                 const std::string& metric) {
    if (!LiveConnection)
        return;
    const std::string key = dataset + ";" + object + ";" + metric;
    for (const std::string& line : LiveConnection->CantRetrieveWarnings) {
        const size_t equals = line.find('=');
        if (line.substr(0, equals) != key)
            continue;
        if (IMainWindowPort* window = MainWindowOrNull())
            window->ShowConnectionWarning(ConnectionName() + ";" + key,
                                          equals == std::string::npos ? "" : line.substr(equals + 1));
        return;
    }
}

// Stored values need no plug-in call: a single metric gives its history value, and an
// all-instances metric gives a list of its sub-metrics' values with their instance names. NoData
// keeps the fetch's default then.
TMetricFetch TComponentHolder::FetchMetricValue(TMetric& metric, bool useStoredValues,
                                                bool connectionUp) {
    TMetricFetch fetch;
    if (useStoredValues) {
        if (!metric.AllInstances) {
            fetch.Value = metric.History.Value;
        } else {
            QVariantList values;
            for (int i = 0; metric.Instances && i < metric.Instances->Count(); ++i) {
                const TMetric& sub = *metric.Instances->Get(i);
                values.push_back(sub.History.Value);
                fetch.Instances.push_back(sub.Instance);
            }
            fetch.Value = values;
        }
        return fetch;
    }
    if (metric.AllInstances)
        FetchAllInstances(metric, connectionUp, fetch);
    else
        FetchSingle(metric, connectionUp, fetch);
    return fetch;
}

// The last answered number is cleared first, so a failed or skipped read leaves none.
void TComponentHolder::FetchSingle(TMetric& metric, bool connectionUp, TMetricFetch& fetch) {
    metric.AnsweredNumber.reset();
    if (!connectionUp) {
        fetch.NoData = true;
        return;
    }
    // A value read ahead for this metric is used instead of a new plug-in call.
    if (const std::optional<QVariant>* answer = readAhead_ ? readAhead_->Find(&metric) : nullptr) {
        fetch.NoData = !TakeSingle(metric, *answer, fetch.Value);
        return;
    }
    std::string error;
    fetch.NoData = !TakeSingle(metric, ReadValue(CallSite(true), metric.Name, metric.Instance, error),
                               fetch.Value);
}

// Textual metrics are taken as they come; all others go through TakeNumber.
bool TComponentHolder::TakeSingle(TMetric& metric, const std::optional<QVariant>& value,
                                  QVariant& taken) {
    bool data = false;
    if (!value) {
        if (WarnOnFirstFetch)
            ShowConnectionWarningOnce(Dataset, AObject, metric.Name);
    } else if (metric.Textual) {
        taken = *value;
        data = true;
    } else {
        data = TakeNumber(metric, *value, taken);
    }
    // Cleared after every single fetch, answered or not, so only the first fetch after registering
    // can warn.
    WarnOnFirstFetch = false;
    return data;
}

// A performance metric's value is graded as the number it reads as, within its fixed bounds (a
// datasource bound that has not answered is none); an information object's keeps its own form.
bool TComponentHolder::TakeNumber(TMetric& metric, const QVariant& value, QVariant& taken) {
    // Example: "abc" logs the NaN text and a double infinity logs the INF text; the raw value is
    // kept and counts as no data. An information object's non-number still counts as data.
    double number = 0;
    const bool isNumber = AsNumber(value, number);
    if (!IsInformationObject && (!isNumber || !std::isfinite(number))) {
        // A value that is no number at all counts as not a number (it cannot be graded).
        taken = value;
        LogDataRetrieval(isNumber && std::isinf(number) ? kInfText : kNanText);
        if (WarnOnFirstFetch)
            ShowConnectionWarningOnce(Dataset, AObject, metric.Name);
        return false;
    }
    // Bounds grow and AnsweredNumber is set only for values that read as numbers.
    if (isNumber) {
        TMetricFuncts(LiveConnection).GrowBounds(&metric, number);
        metric.AnsweredNumber = number;
    }
    if (IsInformationObject)
        taken = value;
    else
        taken = ClampedToBounds(metric, !metric.MinAuto && !metric.MinThresholdsOnly && !metric.MinUnknown(),
                                !metric.MaxAuto && !metric.MaxThresholdsOnly && !metric.MaxUnknown(), number);
    return true;
}

// Each side is applied only when its flag is set, so with neither flag the number comes back
// unchanged.
double TComponentHolder::ClampedToBounds(const TMetric& bounds, bool minFixed, bool maxFixed,
                                         double number) {
    if (minFixed && number < bounds.Min)
        number = bounds.Min;
    if (maxFixed && number > bounds.Max)
        number = bounds.Max;
    return number;
}

// A non-number is left as it is; a numeric text such as "42" is replaced by the double 42.
void TComponentHolder::ClampToBounds(const TMetric& bounds, bool minFixed, bool maxFixed,
                                     QVariant& value) const {
    double number = 0;
    if (AsNumber(value, number))
        value = ClampedToBounds(bounds, minFixed, maxFixed, number);
}

// Lists the instances, reads each one, then grades each answer against its own sub-metric.
void TComponentHolder::FetchAllInstances(TMetric& metric, bool connectionUp, TMetricFetch& fetch) {
    QVariantList values;
    // With the connection down, each known instance gets an empty value.
    if (!connectionUp) {
        // No plug-in call while the connection is down: the known instances show no data.
        for (int i = 0; metric.Instances && i < metric.Instances->Count(); ++i)
            fetch.Instances.push_back(metric.Instances->Get(i)->Instance);
        values.resize(qsizetype(fetch.Instances.size()));
        fetch.Value = values;
        fetch.NoData = true;
        return;
    }
    // The single empty entry is what a failed listing shows.
    values.resize(1);
    // A failed listing or value of an "<All Instances>" metric shows no data and is not logged.
    const TCallSite site = CallSite(false);
    std::string error;
    std::optional<std::vector<std::string>> listed = ReadInstances(site, error);
    std::vector<std::string> instances = listed ? std::move(*listed) : std::vector<std::string>();
    // A false answer from RemoveTotalInstance is handled as a failed listing.
    if (!listed || !TMiscFuncts::RemoveTotalInstance(instances)) {
        fetch.Value = values;
        fetch.NoData = true;
        return;
    }
    TMetricFuncts funcs(LiveConnection);
    // An empty list, or one made of a single empty name, means no instances: the metric is synced
    // to none and a warning may show.
    if (instances.empty() || (instances.size() == 1 && instances[0].empty())) {
        fetch.NoData = true;
        if (WarnOnFirstFetch)
            ShowConnectionWarningOnce(Dataset, AObject, metric.Name);
        fetch.Value = QVariantList();
        funcs.SyncInstances(&metric, {});
        WarnOnFirstFetch = false;
        return;
    }
    funcs.SyncInstances(&metric, instances);
    fetch.Instances = instances;
    values.clear();
    std::vector<bool> answered(instances.size(), false);
    // NoData is reset on every pass, so it reports only the last instance. Example: with three
    // instances, a failed second and an answered third leave NoData false.
    for (size_t i = 0; i < instances.size(); ++i) {
        values.resize(qsizetype(i + 1));
        fetch.NoData = false; // reports the last instance
        if (std::optional<QVariant> value = ReadValue(site, metric.Name, instances[i], error)) {
            values[qsizetype(i)] = std::move(*value);
            answered[i] = true;
        } else {
            fetch.NoData = true;
            if (WarnOnFirstFetch)
                ShowConnectionWarningOnce(Dataset, AObject, metric.Name);
        }
    }
    // A sub-metric is found by name and instance; unanswered, missing and textual ones keep their
    // raw value and are not graded.
    for (size_t i = 0; i < instances.size(); ++i) {
        TMetric* sub = metric.Instances ? metric.Instances->Find(metric.Name, instances[i]) : nullptr;
        if (sub)
            sub->AnsweredNumber.reset();
        if (!answered[i] || !sub || sub->Textual)
            continue;
        QVariant& value = values[qsizetype(i)];
        double number = 0;
        const bool isNumber = AsNumber(value, number);
        // An infinity is no reading: taken as one, it would be clamped to the bound, shown as
        // it and checked by the alarms as it. It shows as a failed read of the instance does.
        if (!IsInformationObject && isNumber && !std::isfinite(number)) {
            value = QVariant();
            continue;
        }
        if (isNumber)
            sub->AnsweredNumber = number;
        // Bounds grow only on a side that is auto or unknown.
        if ((sub->MinAuto || sub->MaxAuto || sub->MinUnknown() || sub->MaxUnknown()) && isNumber)
            funcs.GrowBounds(sub, number);
        // Datasource bounds are refreshed for the sub-metric only when they are due.
        if (sub->DatasourceBoundsDue())
            funcs.RefreshBoundsFromDatasource(sub, this);
        // The auto flags come from the parent metric and the unknown flags from the sub-metric.
        if (!IsInformationObject)
            ClampToBounds(*sub, !metric.MinAuto && !sub->MinUnknown(), !metric.MaxAuto && !sub->MaxUnknown(),
                          value);
    }
    fetch.Value = values;
    WarnOnFirstFetch = false;
}

// ---- RefreshValues -------------------------------------------------------------------------

void TComponentHolder::RefreshValues(int metricIndex, bool useStoredValues, bool initializing,
                                     bool connectionUp) {
    // Dispatches by kind; metricIndex -1 refreshes every metric.
    switch (Kind) {
    case ckChart: RefreshChart(metricIndex, useStoredValues, initializing, connectionUp); break;
    case ckText: RefreshText(metricIndex, useStoredValues, initializing, connectionUp); break;
    case ckTable: RefreshTable(metricIndex, useStoredValues, connectionUp); break;
    case ckContainer:
    case ckSpinner:
    case ckBouncer:
    case ckGauge:
    case ckSpeedometer: RefreshItems(metricIndex, useStoredValues, initializing, connectionUp); break;
    case ckList: RefreshList(metricIndex, useStoredValues, initializing, connectionUp); break;
    default: break; // panels and labels show no metric
    }
}

namespace {
// -1 selects every metric; any other value selects only that index.
bool IsSelected(int metricIndex, int i) { return metricIndex == -1 || metricIndex == i; }
} // namespace

// Only single-instance metrics are offered for read-ahead; all-instances metrics are listed and
// read in FetchAllInstances.
void TComponentHolder::ReadAheadMetrics(std::vector<const TMetric*>& metrics) const {
    if (Kind == ckNone || IsDecoration())
        return; // as RefreshValues: panels and labels show no metric
    for (int i = 0; i < Metrics->Count(); ++i)
        if (!Metrics->Get(i)->AllInstances)
            metrics.push_back(Metrics->Get(i));
}

// The own fields one by one: most of a holder is never read by a cycle.
void TComponentHolder::PrefetchCycleState(int step) const {
    // Step 0 is the holder's own fields, 1 the metrics object, 2 its list and later steps its
    // metrics; __builtin_prefetch is a hint that changes no result.
    if (step == 0) {
        const void* const fields[] = {this, &AObject, &LiveConnection, &Properties.TextProperties,
                                      &Dataset, &Metrics, &Page, &Lock, &DeferredValues,
                                      &metricsRegistered_, &framed_, &textRefresh_};
        for (const void* field : fields)
            __builtin_prefetch(field);
    } else if (step == 1) {
        __builtin_prefetch(Metrics.get());
    } else if (Metrics) {
        if (step == 2)
            Metrics->PrefetchList();
        else
            Metrics->PrefetchMetrics();
    }
}

// The value range is reset once, at the first metric with data, from that metric's Min.
void TComponentHolder::RefreshChart(int metricIndex, bool useStoredValues, bool initializing,
                                    bool connectionUp) {
    TComponentBinder& binder = Binder();
    bool anyData = false;
    for (int i = 0; i < Metrics->Count(); ++i) {
        if (IsSelected(metricIndex, i)) {
            TMetric& metric = *Metrics->Get(i);
            const TMetricFetch fetch = FetchMetricValue(metric, useStoredValues, connectionUp);
            if (fetch.NoData) {
                binder.ShowValue(*this, i, QString(NoDataText), fetch.Instances, !useStoredValues,
                                 initializing);
            } else {
                if (!anyData)
                    binder.ResetValueRange(*this, metric.Min);
                anyData = true;
                binder.ShowValue(*this, i, fetch.Value, fetch.Instances, !useStoredValues, initializing);
            }
        }
        // The abort is checked after each metric, selected or not; an aborted cycle skips
        // FinishRefresh.
        if (AbortRequested())
            break;
    }
    if (!AbortRequested())
        binder.FinishRefresh(*this, anyData);
}

// A cycle's plain values are read first, all in one hold of the call lock; grading, warnings
// and logging follow outside it, metric by metric as before.
void TComponentHolder::RefreshText(int metricIndex, bool useStoredValues, bool initializing,
                                   bool connectionUp) {
    // Reads for the selected single metrics are gathered first; other metrics fall back to
    // FetchMetricValue below.
    TSingleReads& reads = textRefresh_.Reads;
    ReadSingles(metricIndex, useStoredValues, connectionUp, reads);
    std::vector<QVariant>& values = textRefresh_.Values;
    std::vector<bool>& refreshed = textRefresh_.Refreshed;
    const size_t count = size_t(Metrics->Count());
    values.resize(count); // each is written below: the last refresh's values are overwritten
    refreshed.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        TMetric& metric = *Metrics->Get(int(i));
        QVariant& value = values[i];
        // An unselected metric shows its stored history value and is marked as not refreshed.
        if (!IsSelected(metricIndex, int(i))) {
            value = metric.History.Value;
            continue;
        }
        refreshed[i] = true;
        bool data = false;
        // An answer from the batch or the read-ahead is used when present; otherwise stored
        // values, a down connection or an all-instances metric go through FetchMetricValue.
        if (const std::optional<QVariant>* answer = reads.Answers[i]) {
            data = TakeSingle(metric, *answer, value);
        } else {
            TMetricFetch fetch = FetchMetricValue(metric, useStoredValues, connectionUp);
            data = !fetch.NoData;
            value = std::move(fetch.Value);
        }
        if (!data)
            value = QString(NoDataText);
    }
    // The binder gets all values in one call, along with the flags saying which were refreshed.
    Binder().ShowValues(*this, initializing, !useStoredValues, values, refreshed);
}

// Answers point into readAhead_ or into reads.Own; those into Own stay valid only until the next
// ReadSingles assigns it again.
void TComponentHolder::ReadSingles(int metricIndex, bool useStoredValues, bool connectionUp,
                                   TSingleReads& reads) {
    reads.Answers.assign(size_t(Metrics->Count()), nullptr);
    // Stored values and a down connection make no batch, so every answer stays null and
    // RefreshText falls back to FetchMetricValue.
    if (useStoredValues || !connectionUp)
        return;
    std::vector<TValueKey> keys;
    std::vector<size_t> keyed;
    for (int i = 0; i < Metrics->Count(); ++i) {
        const TMetric& metric = *Metrics->Get(i);
        if (!IsSelected(metricIndex, i) || metric.AllInstances)
            continue;
        if (const std::optional<QVariant>* answer = readAhead_ ? readAhead_->Find(&metric) : nullptr) {
            reads.Answers[size_t(i)] = answer;
        } else {
            // The keys point at the metric's own name and instance strings, so the metrics must
            // outlive the ReadValues call.
            keys.push_back({&metric.Name, &metric.Instance});
            keyed.push_back(size_t(i));
        }
    }
    if (keys.empty())
        return;
    std::vector<std::string> errors;
    // The k-th answer belongs to the metric at keyed[k].
    reads.Own = ReadValues(CallSite(true), keys, errors);
    for (size_t k = 0; k < keyed.size(); ++k)
        reads.Answers[keyed[k]] = &reads.Own[k];
}

// A table always shows with initializing false; an aborted cycle skips FinishRefresh.
void TComponentHolder::RefreshTable(int metricIndex, bool useStoredValues, bool connectionUp) {
    TComponentBinder& binder = Binder();
    bool anyData = false;
    for (int i = 0; i < Metrics->Count(); ++i) {
        if (!IsSelected(metricIndex, i))
            continue;
        const TMetricFetch fetch = FetchMetricValue(*Metrics->Get(i), useStoredValues, connectionUp);
        anyData = anyData || !fetch.NoData;
        binder.ShowValue(*this, i, fetch.NoData ? QVariant(QString(NoDataText)) : fetch.Value,
                         fetch.Instances, !useStoredValues, false);
        if (AbortRequested())
            break;
    }
    if (!AbortRequested())
        binder.FinishRefresh(*this, anyData);
}

// When there is no data, an all-instances metric with no instances clears slot 0 with the flag
// set; any other metric clears its own slot.
void TComponentHolder::RefreshItems(int metricIndex, bool useStoredValues, bool initializing,
                                    bool connectionUp) {
    TComponentBinder& binder = Binder();
    for (int i = 0; i < Metrics->Count(); ++i) {
        if (!IsSelected(metricIndex, i))
            continue;
        TMetric& metric = *Metrics->Get(i);
        const TMetricFetch fetch = FetchMetricValue(metric, useStoredValues, connectionUp);
        if (!fetch.NoData)
            binder.ShowValue(*this, i, fetch.Value, fetch.Instances, !useStoredValues, initializing);
        else if (metric.AllInstances && fetch.Instances.empty())
            binder.ShowNoData(*this, 0, true);
        else
            binder.ShowNoData(*this, i, false);
    }
}

// A list shows the no-data text in place of a missing value and has no finish step.
void TComponentHolder::RefreshList(int metricIndex, bool useStoredValues, bool initializing,
                                   bool connectionUp) {
    TComponentBinder& binder = Binder();
    for (int i = 0; i < Metrics->Count(); ++i) {
        if (!IsSelected(metricIndex, i))
            continue;
        const TMetricFetch fetch = FetchMetricValue(*Metrics->Get(i), useStoredValues, connectionUp);
        binder.ShowValue(*this, i, fetch.NoData ? QVariant(QString(NoDataText)) : fetch.Value,
                         fetch.Instances, !useStoredValues, initializing);
    }
}

// ---- Mouse ---------------------------------------------------------------------------------

QPoint TComponentHolder::SnapToGrid(QPoint corner, int canvasWidth, int canvasHeight, double gap) {
    // The grid spans the canvas size less 5 pixels, with gap as a fraction of that span; a
    // non-positive gap or span leaves the point unsnapped.
    auto snap = [gap](int value, int size) {
        const double span = size - 5;
        if (!(gap > 0) || span <= 0)
            return value;
        // Example: a width of 805 gives a span of 800, and a gap of 0.05 makes 40-pixel steps; x
        // 57 gives r 1.425 and snaps to 40, while x 61 gives r 1.525 and snaps to 80.
        const double r = value / span / gap;
        double k = std::trunc(r);
        if (r - std::trunc(r) >= 0.5)
            k += 1;
        return static_cast<int>(std::trunc(span * (k * gap)));
    };
    return {snap(corner.x(), canvasWidth), snap(corner.y(), canvasHeight)};
}

// Touching an edge still fits. Example: on an 800-pixel canvas, x 600 with width 200 reaches 800
// and fits.
bool TComponentHolder::DropFits(const QRect& outline, int canvasWidth, int canvasHeight) {
    return outline.x() >= 0 && outline.y() >= 0 && outline.x() + outline.width() <= canvasWidth &&
           outline.y() + outline.height() <= canvasHeight;
}

// While a new component type is being placed, the press goes to the page in canvas coordinates:
// mapped from the local point for a widget inside the canvas, and from the global point otherwise.
void TComponentHolder::WidgetMouseDown(QWidget* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers modifiers, QPoint local, QPoint global) {
    IMainWindowPort* window = MainWindowOrNull();
    QWidget* canvas = Canvas();
    if (window && window->NewComponentType() != ckNone) {
        if (canvas && sender) {
            const QPoint at = canvas->isAncestorOf(sender) ? sender->mapTo(canvas, local)
                                                           : canvas->mapFromGlobal(global);
            window->PageMouseDown(int(button), int(modifiers), at.x(), at.y());
        }
        return;
    }
    // In design mode Shift keeps the other selections, panels go back and others come forward, and
    // a custom page is marked modified on any press.
    if (DesignMode) {
        if (!(modifiers & Qt::ShiftModifier))
            DeselectAll();
        if (Frame) {
            if (Kind == ckPanel)
                Frame->lower();
            else
                Frame->raise();
        }
        SetSelected(true);
        if (window && Page && Page->IsCustom)
            window->MarkCustomPagesModified(*Page);
        if (button == Qt::RightButton && PopupMenu) {
            PopupMenu->popup(global);
            return;
        }
        // A left press starts a drag: the frame hides behind a resize border, and the capture
        // routes moves and the release back even when they fall outside the widget.
        if (button == Qt::LeftButton && Frame) {
            DragStartCursor = global;
            DragStartFrame = Frame->pos();
            Dragging = true;
            ShowResizeBorder(Frame->x(), Frame->y(), Frame->height(), Frame->width());
            if (!dragCapture_)
                dragCapture_ = std::make_unique<TMouseCapture>(
                    [this](QPoint at) { WidgetMouseMove(at); },
                    [this] { WidgetMouseUp(nullptr, Qt::LeftButton); });
            dragCapture_->Start();
            Frame->hide();
        }
        return;
    }
    // Outside design mode, a right press opens the shared menu, and a left press shows the balloon
    // unless the widget reports a header click.
    if (button == Qt::RightButton && !IsDecoration() && MenuHandler()) {
        MenuHandler()(*this, global);
        return;
    }
    if (button == Qt::LeftButton && !IsDecoration() && !(Control && Control->HeaderClicked()))
        ShowBalloon();
}

// Moves count only during a design-mode drag that has a border. Example: a frame that started at
// (100,50), with the cursor moved by (+30,-10), puts the corner at (130,40).
void TComponentHolder::WidgetMouseMove(QPoint global) {
    if (!DesignMode || !Dragging || !ResizeBorder)
        return;
    ResizeBorder->SetUpdating(true);
    QPoint corner = global - DragStartCursor + DragStartFrame;
    if (TMonTemplateHolder* canvas = CanvasHolder(); canvas && canvas->ShowSnapPoints())
        corner = SnapToGrid(corner, canvas->width(), canvas->height(), canvas->SnapPointsGap());
    ResizeBorder->move(corner);
    ResizeBorder->SetUpdating(false);
}

void TComponentHolder::WidgetMouseUp(QWidget*, Qt::MouseButton button) {
    // Dragging is cleared and the capture stopped for every release, even those that end no drag.
    Dragging = false;
    if (dragCapture_)
        dragCapture_->Stop();
    QWidget* canvas = Canvas();
    if (button != Qt::LeftButton || !DesignMode || !ResizeBorder || !canvas)
        return;
    const QRect outline = ResizeBorder->geometry();
    // An outline outside the canvas leaves the frame where it was and shows a warning.
    if (Frame) {
        if (DropFits(outline, canvas->width(), canvas->height()))
            Frame->move(outline.topLeft());
        else
            Notifier().ShowBox(TBoxKind::Warning, kDropOutsideText);
    }
    // The fractions are always taken again from the frame, so that later canvas resizes keep it in
    // place.
    UpdateFractionsFromFrame();
    FreeResizeBorder();
    if (Frame) {
        Frame->show();
        Frame->update();
    }
    if (IMainWindowPort* window = MainWindowOrNull())
        window->RepaintStatusBar();
}

} // namespace zt

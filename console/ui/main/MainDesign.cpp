// TDesignMode: design mode and editing in the main window's pages.
//
// A page's component list and a connection's component lists are what its refresh thread
// walks (page states, values, requests holding raw holder pointers): every edit that changes
// them runs while each refresh thread concerned is parked, through the one wait helper.
#include "console/ui/main/MainDesign.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/metric/BalloonText.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/RefreshPause.h"
#include "console/ui/visual/VisualPropertiesChart.h"
#include "console/ui/visual/VisualPropertiesGrid.h"
#include "console/ui/visual/VisualPropertiesItem.h"
#include "console/ui/visual/VisualPropertiesLabel.h"
#include "console/ui/visual/VisualPropertiesList.h"
#include "console/ui/visual/VisualPropertiesText.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidgetItem>

#include <algorithm>
#include <array>
#include <utility>

namespace zt {

namespace {

// Default sizes as fractions of the canvas width and height, indexed by the kind's value in
// DefaultComponentSize. The row order must therefore follow the kinds' order, or a new component
// takes another kind's size. The none row gives a zero size.
constexpr std::array<TFractionSize, 12> DefaultSizes{{
    {0, 0},         // none
    {0.3, 0.3},     // chart
    {0.2, 0.075},   // text
    {0.4, 0.4},     // table
    {0.2, 0.2},     // container
    {0.2, 0.2},     // spinner
    {0.2, 0.1},     // bouncer
    {0.2, 0.1},     // gauge
    {0.15, 0.15},   // speedometer
    {0.2, 0.2},     // list
    {0.25, 0.2},    // panel
    {0.2, 0.1},     // label
}};

// Each pair links a command's name to the kind it creates. Install gives all of these commands the
// same enable rule and a handler that arms that kind for the next click. NewCommandKind searches
// this table, so a kind missing from it can't be placed by a command.
constexpr std::array<std::pair<std::string_view, TComponentKind>, 11> NewCommands{{
    {"actNewChart", ckChart},
    {"actNewGrid", ckTable},
    {"actNewText", ckText},
    {"actNewList", ckList},
    {"actNewContainer", ckContainer},
    {"actNewGauge", ckGauge},
    {"actNewNeedleGauge", ckSpeedometer},
    {"actNewSpinner", ckSpinner},
    {"actNewBouncer", ckBouncer},
    {"actNewLabel", ckLabel},
    {"actNewPanel", ckPanel},
}};

// Null connections and ones already listed are skipped, so each connection appears at most once
// and parking never waits on the same thread twice.
void AddOnce(std::vector<TLiveConnection*>& list, TLiveConnection* live) {
    if (live && std::find(list.begin(), list.end(), live) == list.end())
        list.push_back(live);
}

// The connections whose refresh threads walk the page's component list (page states) or serve
// one of its components.
std::vector<TLiveConnection*> ConnectionsOfPage(const TVirtualTemplate& page) {
    // This first gathers the connections whose Pages list holds this page, because their refresh
    // threads walk it for page states. The page's own CollectConnections then appends to the same
    // list.
    std::vector<TLiveConnection*> connections;
    for (TLiveConnection* live : LiveConnections().Items())
        if (std::find(live->Pages.begin(), live->Pages.end(), &page) != live->Pages.end())
            AddOnce(connections, live);
    page.CollectConnections(connections);
    return connections;
}

// The page canvas's own clicks and pop-up menu; clicks on frames and covers are theirs.
class TDesignCanvasFilter final : public QObject {
public:
    // A child of the canvas: it goes with the canvas or with design mode, whichever goes first.
    TDesignCanvasFilter(TDesignMode& design, QWidget& canvas, QMenu& menu)
        : QObject(&canvas), design_(design), canvas_(canvas), menu_(menu) {
        // The filter sees the canvas's events before the canvas does. Because its QObject parent
        // is the canvas, it is deleted when the canvas goes, and TDesignMode's destructor may
        // delete it earlier.
        canvas.installEventFilter(this);
    }

protected:
    // Only the canvas's own events are handled. Returning true consumes the event, and returning
    // false lets it go on to the canvas or its children as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* canvas = &canvas_;
        if (watched != canvas)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            // The position is local to the canvas. childAt finds any frame or cover under the
            // press, and such presses are left to that child.
            const QPoint at = press->position().toPoint();
            if (canvas->childAt(at))
                return false; // reached the canvas from a frame or a cover
            // PageMouseDown receives button and modifiers as ints but does not use them. The press
            // is consumed so the canvas does nothing more with it.
            design_.PageMouseDown(int(press->button()), int(press->modifiers()), at.x(), at.y());
            return true;
        }
        // Outside design mode the canvas's context menu events pass through untouched.
        if (event->type() == QEvent::ContextMenu && design_.DesignModeShown()) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (canvas->childAt(menu->pos()))
                return false; // components open their own menu
            menu_.popup(menu->globalPos());
            return true;
        }
        return false;
    }

private:
    TDesignMode& design_;
    QWidget& canvas_;
    QMenu& menu_;
};

} // namespace

// A kind whose value is outside the table gets a zero size rather than an out-of-range read.
TFractionSize DefaultComponentSize(TComponentKind kind) {
    return size_t(kind) < DefaultSizes.size() ? DefaultSizes[size_t(kind)] : TFractionSize{};
}

// The click becomes the centre in fractions, and the default size is spread evenly around it.
// Example: a chart (0.3 by 0.3) clicked at 400,300 on an 800 by 600 canvas has its centre at
// 0.5,0.5 and bounds 0.35,0.35 to 0.65,0.65. A click at x=0 gives Left -0.15, since nothing clamps
// here. A zero-sized canvas puts the centre at 0.
TFractionBounds NewComponentBounds(TComponentKind kind, int x, int y, int canvasWidth, int canvasHeight) {
    const TFractionSize size = DefaultComponentSize(kind);
    const double cx = canvasWidth > 0 ? double(x) / canvasWidth : 0;
    const double cy = canvasHeight > 0 ? double(y) / canvasHeight : 0;
    return {cx - size.Width / 2, cy - size.Height / 2, cx + size.Width / 2, cy + size.Height / 2};
}

// A linear search of NewCommands; a name not in it gives ckNone, which arms nothing.
TComponentKind NewCommandKind(std::string_view action) {
    for (const auto& [name, kind] : NewCommands)
        if (name == action)
            return kind;
    return ckNone;
}

// Registers a factory for each visual properties dialog, each parented to main.
// ShowVisualProperties later fetches exactly these ten types by kind. Panels have no entry,
// matching the actVisualProperties rule that excludes them.
void RegisterDesignForms(TFormRegistry& forms, QWidget* main) {
    forms.Add<TfrmVisualPropertiesChart>([main] { return std::make_unique<TfrmVisualPropertiesChart>(main); });
    forms.Add<TfrmVisualPropertiesContainer>([main] { return std::make_unique<TfrmVisualPropertiesContainer>(main); });
    forms.Add<TfrmVisualPropertiesText>([main] { return std::make_unique<TfrmVisualPropertiesText>(main); });
    forms.Add<TfrmVisualPropertiesGauge>([main] { return std::make_unique<TfrmVisualPropertiesGauge>(main); });
    forms.Add<TfrmVisualPropertiesSpinner>([main] { return std::make_unique<TfrmVisualPropertiesSpinner>(main); });
    forms.Add<TfrmVisualPropertiesLabel>([main] { return std::make_unique<TfrmVisualPropertiesLabel>(main); });
    forms.Add<TfrmVisualPropertiesGrid>([main] { return std::make_unique<TfrmVisualPropertiesGrid>(main); });
    forms.Add<TfrmVisualPropertiesList>([main] { return std::make_unique<TfrmVisualPropertiesList>(main); });
    forms.Add<TfrmVisualPropertiesNeedleGauge>(
        [main] { return std::make_unique<TfrmVisualPropertiesNeedleGauge>(main); });
    forms.Add<TfrmVisualPropertiesBouncer>([main] { return std::make_unique<TfrmVisualPropertiesBouncer>(main); });
}

// ---- Installing ------------------------------------------------------------------------------

TDesignMode::TDesignMode(IDesignWindow& window, TDesignControls controls)
    : window_(window), controls_(controls) {}

// The hover handler is cleared only when Install has set one. Deleting the filter also drops every
// command connection, because the filter is their context object.
TDesignMode::~TDesignMode() {
    if (installed_)
        SetComponentHoverHandler({});
    delete canvasFilter_.data(); // with it go the commands' connections
}

// Rules are predicates, keyed by command name, that decide whether each command is enabled. The
// handlers are connected after them, all with the canvas filter as context. The rule pieces read
// live state each time, so they must stay as lambdas.
void TDesignMode::Install(TActionRules& rules) {
    auto checked = [this](const char* name) { return window_.Action(name)->isChecked(); };
    auto live = [] { return LiveConnections().Count() > 0; };
    auto custom = [this] { return window_.ShownPage() && window_.ShownPage()->IsCustom; };
    auto visual = [this] { return window_.VisualTabShown(); };
    auto design = [checked] { return checked("actDesignMode"); };
    // Creating components needs all four: design mode checked, at least one live connection, the
    // visual tab shown and a custom page shown.
    auto newRule = [=] { return design() && live() && visual() && custom(); };
    // Selection commands don't require a custom page, only a selected component with design mode,
    // the visual tab and a live connection.
    auto selectedRule = [=, this] { return selectedComponent_ && design() && visual() && live(); };
    // The first selected component in page order must not be a decoration. Neither the live
    // connection nor the visual tab is checked here.
    auto firstRule = [=, this] {
        const TComponentHolder* first = FirstSelectedComponent();
        return design() && first && !first->IsDecoration();
    };
    rules["actDesignMode"] = [=] { return custom() && live() && visual(); };
    for (const auto& [name, kind] : NewCommands)
        rules[std::string(name)] = newRule;
    rules["actSelectNone"] = newRule;
    // ShownPage() is never null here, because newRule calls custom() last and && stops early when
    // custom() finds no page.
    rules["actSelectAll"] = [=, this] { return newRule() && !window_.ShownPage()->Components.empty(); };
    for (const char* name : {"actCut", "actCopy", "actDelete", "actCutFromPopup", "actDeleteFromPopup"})
        rules[name] = selectedRule;
    rules["actPaste"] = [=, this] { return !clipboard_.Empty() && newRule(); };
    rules["actSnapToGrid"] = [=] { return design() && live() && custom(); };
    // selectedComponent_ is an IHolderPort; the dynamic_cast gives null for anything that is not a
    // TComponentHolder, which disables the command. Panels have no properties dialog, so they are
    // excluded too.
    rules["actVisualProperties"] = [=, this] {
        const auto* selected = dynamic_cast<const TComponentHolder*>(selectedComponent_);
        return design() && selected && selected->Kind != ckPanel;
    };
    rules["actMetricProperties"] = [=, this] { return firstRule() && window_.CanShowMetricProperties(); };
    rules["actBalloonText"] = firstRule;

    // installed_ tells the destructor a hover handler was set. The filter is built before any
    // connect because each connection uses it as its context object.
    installed_ = true;
    canvasFilter_ = new TDesignCanvasFilter(*this, controls_.Canvas, controls_.DesignMenu);
    QObject* context = canvasFilter_.data();
    // The helper ties a command's triggered signal to run, so the connection ends with the filter.
    auto on = [&](const char* name, std::function<void()> run) {
        QObject::connect(window_.Action(name), &QAction::triggered, context, std::move(run));
    };
    on("actDesignMode", [this] { actDesignModeExecute(); });
    for (const auto& [name, kind] : NewCommands)
        QObject::connect(window_.Action(name), &QAction::triggered, context, [this, kind = kind] {
            newComponentType_ = kind;
            SetPageCursor(Qt::DragMoveCursor);
        });
    on("actSelectNone", [this] {
        // Clears any armed kind, so the next press only deselects.
        newComponentType_ = ckNone;
        SetPageCursor(Qt::ArrowCursor);
    });
    on("actSelectAll", [this] { SelectAllComponents(); });
    on("actCopy", [this] { CopyComponents(); });
    on("actCut", [this] { CutComponents(); });
    on("actPaste", [this] { PasteComponents(); });
    on("actDelete", [this] { DeleteComponents(); });
    // The handler takes the new checked state. The cover hides the canvas while the grid and
    // layouts change.
    QObject::connect(window_.Action("actSnapToGrid"), &QAction::triggered, context, [this](bool show) {
        ShowCover(true);
        ApplySnapGrid(show);
        ShowCover(false);
    });
    on("actVisualProperties", [this] { ShowVisualProperties(); });
    on("actBalloonText", [this] { ShowBalloonText(); });
    // The condition is checked again on execution, since the rule's state may have changed since
    // the command was enabled.
    on("actMetricProperties", [this] {
        if (TComponentHolder* first = FirstSelectedComponent(); first && window_.CanShowMetricProperties())
            window_.ShowMetricProperties(*first);
    });

    // Outside design mode, hovering a non-decoration shows its capitalised kind name on entry and
    // N/A on leaving. In design mode, and for decorations, the status bar is left alone.
    SetComponentHoverHandler([this](TComponentHolder& component, bool entered) {
        if (DesignModeShown() || component.IsDecoration())
            return;
        window_.ShowHoveredComponent(entered ? CapitalizeFirst(ComponentKindName(component.Kind)) : "N/A");
    });
}

// Only the armed kind and the command's check mark are reset. Component looks are not reapplied
// here.
void TDesignMode::Reset() {
    newComponentType_ = ckNone;
    window_.Action("actDesignMode")->setChecked(false);
}

// ---- Design display --------------------------------------------------------------------------

bool TDesignMode::DesignModeShown() const {
    // A page that is shown but not custom is never in design mode. With the command checked and no
    // page shown, the result is true.
    const TVirtualTemplate* page = window_.ShownPage();
    return window_.Action("actDesignMode")->isChecked() && !(page && !page->IsCustom);
}

// Unlike DesignModeShown, this needs a shown custom page, so no grid is drawn when no page is
// shown.
bool TDesignMode::SnapGridWanted() const {
    const TVirtualTemplate* page = window_.ShownPage();
    return page && page->IsCustom && DesignModeShown() && window_.Action("actSnapToGrid")->isChecked();
}

// Any selection is dropped on every switch. In design mode each component gets the design menu and
// an arrow cursor. Outside it, decorations lose their menu and keep their cursor; other components
// get the run menu and a pointing hand.
void TDesignMode::ApplyDesignLook(TComponentHolder& component, bool design) {
    component.SetDesignMode(design);
    if (component.Selected())
        component.SetSelected(false);
    if (design) {
        component.SetPopupMenu(&controls_.DesignMenu);
        component.SetCursor(Qt::ArrowCursor);
    } else if (component.IsDecoration()) {
        component.SetPopupMenu(nullptr);
    } else {
        component.SetPopupMenu(&controls_.RunMenu);
        component.SetCursor(Qt::PointingHandCursor);
    }
}

// The cover is fitted to CoverArea and raised over it. processEvents lets it paint before the
// caller's longer work starts.
void TDesignMode::ShowCover(bool show) {
    QWidget& cover = controls_.Cover;
    if (!show) {
        cover.hide();
        return;
    }
    cover.setGeometry(controls_.CoverArea.rect());
    cover.show();
    cover.raise();
    QCoreApplication::processEvents();
}

// The command path shows the cover and also sets the snap grid to match the new mode.
void TDesignMode::actDesignModeExecute() { ApplyDisplay(true); }

// A plain refresh of looks: no cover, and the snap grid is left as it is.
void TDesignMode::RefreshDesignLooks() { ApplyDisplay(false); }

void TDesignMode::ApplyDisplay(bool withCover) {
    const bool design = DesignModeShown();
    if (withCover)
        ShowCover(true);
    // Every page on the canvas is updated, not just the shown one, so switching pages later needs
    // no redo.
    for (const auto& page : controls_.Canvas.Pages)
        for (const auto& component : page->Components)
            ApplyDesignLook(*component, design);
    if (withCover) {
        // The grid is drawn only in design mode and only with actSnapToGrid checked.
        ApplySnapGrid(design && window_.Action("actSnapToGrid")->isChecked());
        ShowCover(false);
    }
    window_.RepaintStatusBar();
}

void TDesignMode::ApplySnapGrid(bool show) {
    // The gap setting is divided by 100 to give the fraction the canvas takes; for example 5 gives
    // 0.05.
    const TSettings settings = GetSettings();
    TMonTemplateHolder& canvas = controls_.Canvas;
    canvas.SetSnapPointsGap(settings.SnapPointsSpace / 100.0);
    canvas.SetShowSnapPoints(show);
    canvas.SetSnapPointsColor(settings.SnapPointsColor);
    canvas.update();
    TVirtualTemplate* page = window_.ShownPage();
    if (!page)
        return;
    auto& components = page->Components;
    // Each component of the shown page lays itself out again, last first, once the grid settings
    // have changed.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        (*it)->UpdateLayout();
}

// The canvas and each component of the shown page get the cursor, so it stays the same wherever
// the pointer is over the page.
void TDesignMode::SetPageCursor(const QCursor& cursor) {
    controls_.Canvas.setCursor(cursor);
    TVirtualTemplate* page = window_.ShownPage();
    if (!page)
        return;
    for (const auto& component : page->Components)
        component->SetCursor(cursor);
}

// ---- Selection -------------------------------------------------------------------------------

TComponentHolder* TDesignMode::FirstSelectedComponent() const {
    // Returns the first selected component in the page's list order, or null when nothing is
    // selected or no page is shown.
    if (TVirtualTemplate* page = window_.ShownPage())
        for (const auto& component : page->Components)
            if (component->Selected())
                return component.get();
    return nullptr;
}

void TDesignMode::DeselectAllComponents() {
    if (TVirtualTemplate* page = window_.ShownPage())
        for (const auto& component : page->Components)
            if (component->Selected())
                component->SetSelected(false);
}

void TDesignMode::SelectAllComponents() {
    if (TVirtualTemplate* page = window_.ShownPage())
        for (const auto& component : page->Components)
            if (!component->Selected())
                component->SetSelected(true);
}

// The status bar shows selection-dependent state, so it is repainted whenever the selection
// changes.
void TDesignMode::SetSelectedComponent(IHolderPort* component) {
    selectedComponent_ = component;
    window_.RepaintStatusBar();
}

// ---- Creating --------------------------------------------------------------------------------

TComponentHolder& TDesignMode::CreateComponentHolder(TVirtualTemplate& page, TComponentKind kind, double left,
                                                     double top, double right, double bottom) {
    // The holder is appended to the page, and the page owns it. Its design flag comes from the
    // command's check mark rather than DesignModeShown. A cursor is set only in run mode; in
    // design mode the caller sets it.
    TComponentHolder& component = page.AddComponent();
    component.SetLeft(left);
    component.SetTop(top);
    component.SetRight(right);
    component.SetBottom(bottom);
    const bool design = window_.Action("actDesignMode")->isChecked();
    component.SetDesignMode(design);
    component.SetKind(kind);
    if (design)
        component.SetPopupMenu(&controls_.DesignMenu);
    else if (!component.IsDecoration())
        component.SetPopupMenu(&controls_.RunMenu);
    if (!design)
        component.SetCursor(Qt::PointingHandCursor);
    return component;
}

// Any button: the click is the new component's centre. The chosen kind lasts one click.
void TDesignMode::PageMouseDown(int, int, int x, int y) {
    // The armed kind is read first, because every path below clears it. Any press deselects
    // everything.
    const auto kind = newComponentType_;
    TVirtualTemplate* page = window_.ShownPage();
    DeselectAllComponents();
    if (kind != ckNone && page) {
        SetPageCursor(Qt::ArrowCursor);
        const TFractionBounds at = NewComponentBounds(kind, x, y, controls_.Canvas.width(), controls_.Canvas.height());
        // The page's list and its connections' lists change only while those connections' refresh
        // threads are parked.
        window_.WhileParked(ConnectionsOfPage(*page), [&] {
            TComponentHolder& component = CreateComponentHolder(*page, kind, at.Left, at.Top, at.Right, at.Bottom);
            // The new holder gets a fresh id and the page's connection before its frame is made.
            // It is then selected and laid out. A panel's frame goes beneath the other frames.
            component.SetID(NewUniqueId());
            component.SetLiveConnection(page->LiveConnection);
            component.CreateFrame();
            if (component.Frame)
                component.Frame->update();
            component.SetSelected(true);
            component.UpdateLayout();
            if (component.Kind == ckPanel && component.Frame)
                component.Frame->lower();
        });
        // Only custom pages belong to a set, so only they mark it unsaved.
        if (page->IsCustom)
            window_.MarkCustomPagesModified(*page);
    } else {
        // Nothing was created, but the selection was cleared, so the status bar still needs a
        // repaint.
        window_.RepaintStatusBar();
    }
    // A press consumes the armed kind whatever happened: None is checked again and the cursor goes
    // back to the arrow.
    window_.Action("actSelectNone")->setChecked(true);
    SetPageCursor(Qt::ArrowCursor);
    newComponentType_ = ckNone;
}

// ---- Clipboard -------------------------------------------------------------------------------

void TDesignMode::CopyComponents() {
    // The clipboard is emptied first. Selected components are then copied last first, each under
    // its own lock so its refresh thread sees no half-read state.
    clipboard_.Clear();
    if (TVirtualTemplate* page = window_.ShownPage()) {
        auto& components = page->Components;
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            if ((*it)->Selected()) {
                TComponentHolder& source = **it;
                WithHolderLock(source, [&] { clipboard_.CopyComponent(source); });
            }
    }
    // cutPending_ is set only by CutComponents, inside its parked wait, so a cut's delete always
    // runs with the threads parked. A plain copy deletes nothing.
    if (cutPending_)
        DeleteSelected();
    cutPending_ = false;
}

void TDesignMode::CutComponents() {
    QCoreApplication::processEvents();
    TVirtualTemplate* page = window_.ShownPage();
    if (!page)
        return;
    // Copy and delete as one step: a cancelled wait leaves the clipboard as it was too.
    const bool done = window_.WhileParked(ConnectionsOfPage(*page), [&] {
        cutPending_ = true;
        CopyComponents();
    });
    if (done && page->IsCustom)
        window_.MarkCustomPagesModified(*page);
}

// Whether anything was selected is noted first, since the delete removes the selected components.
// A page is marked only when the wait completed, something was selected and the page is custom.
void TDesignMode::DeleteComponents() {
    TVirtualTemplate* page = window_.ShownPage();
    if (!page)
        return;
    bool any = false;
    for (const auto& component : page->Components)
        any = any || component->Selected();
    if (window_.WhileParked(ConnectionsOfPage(*page), [&] { DeleteSelected(); }) && any && page->IsCustom)
        window_.MarkCustomPagesModified(*page);
}

// The connections concerned are parked: each selected component, last first, leaves the page
// and its connection's lists under its own lock, then leaves any request still waiting, and
// is freed once its lock is released.
void TDesignMode::DeleteSelected() {
    // Indices run from the end, so erasing one entry never shifts an entry not yet visited.
    // Example: with [A selected, B, C selected], C goes, B is skipped and A goes, leaving [B].
    // Each index is checked against the current size before use.
    TVirtualTemplate* page = window_.ShownPage();
    if (!page)
        return;
    auto& components = page->Components;
    for (int i = int(components.size()) - 1; i >= 0; --i) {
        if (i >= int(components.size()) || !components[size_t(i)]->Selected())
            continue;
        TComponentHolder& component = *components[size_t(i)];
        std::unique_ptr<TComponentHolder> owned;
        // Under the holder's lock, ownership moves out of the page's list and the holder's metrics
        // are unregistered. Each connection's refresh thread then drops it from waiting requests
        // before it is freed.
        WithHolderLock(component, [&] {
            owned = std::move(components[size_t(i)]);
            components.erase(components.begin() + i);
            owned->UnregisterMetrics();
        });
        for (TLiveConnection* live : LiveConnections().Items())
            if (live->RefreshThread)
                live->RefreshThread->ForgetComponent(owned.get());
        owned.reset();
    }
    // selectedComponent_ may name a freed holder, so it is cleared.
    SetSelectedComponent(nullptr);
}

void TDesignMode::PasteComponents() {
    TVirtualTemplate* page = window_.ShownPage();
    if (!page || clipboard_.Empty())
        return;
    // Besides the page's connections, each pasted non-decoration's own connection is parked, since
    // its lists gain a component.
    std::vector<TLiveConnection*> connections = ConnectionsOfPage(*page);
    for (const auto& copy : clipboard_.Items())
        if (!copy->IsDecoration())
            AddOnce(connections, copy->LiveConnection);
    window_.WhileParked(connections, [&] {
        struct TPasteRequest {
            TLiveConnection* Connection;
            TComponentRefreshRequest Request;
        };
        std::vector<TPasteRequest> requests;
        // Keeps one refresh request per connection, found by a linear search or appended when the
        // connection is new. The reference is used before the next call could grow the vector.
        auto requestOf = [&](TLiveConnection* live) -> TComponentRefreshRequest& {
            for (TPasteRequest& request : requests)
                if (request.Connection == live)
                    return request.Request;
            requests.push_back({live, {}});
            return requests.back().Request;
        };
        // TakeAll moves every copy out of the clipboard. The page then owns each one, which gets
        // the page and a frame.
        for (std::unique_ptr<TComponentHolder>& owned : clipboard_.TakeAll()) {
            TComponentHolder& component = *owned;
            page->Components.push_back(std::move(owned));
            component.SetPage(page);
            component.CreateFrame();
            bool registered = false;
            // Metrics are registered only for non-decorations with a datasource connection. Only
            // those that also have a live connection join a refresh request.
            if (!component.IsDecoration() && component.DatasourceConnection) {
                component.RegisterMetrics(true);
                registered = true;
                if (component.LiveConnection) {
                    TComponentRefreshRequest& request = requestOf(component.LiveConnection);
                    const std::string datasource = component.GetDatasourceName();
                    // RequestDatasources and RequestEntries are parallel: a datasource's entries
                    // sit at the same index. A new datasource appends to both.
                    auto found = std::find(request.RequestDatasources.begin(), request.RequestDatasources.end(),
                                           datasource);
                    if (found == request.RequestDatasources.end()) {
                        request.RequestDatasources.push_back(datasource);
                        request.RequestEntries.emplace_back();
                        found = request.RequestDatasources.end() - 1;
                    }
                    auto& entries = request.RequestEntries[size_t(found - request.RequestDatasources.begin())];
                    // There is one entry per metric, as dataset;object;metric=initial refreshes.
                    // For example, dataset d, object o and metric m with 3 gives "d;o;m=3".
                    for (int m = 0; m < component.Metrics->Count(); ++m) {
                        const TMetric* metric = component.Metrics->Get(m);
                        entries.push_back(component.Dataset + ";" + component.AObject + ";" + metric->Name + "=" +
                                          std::to_string(int(metric->InitialRefreshes)));
                    }
                    request.RequestComponents.push_back(&component);
                }
            }
            // Panels go beneath and other frames above, so pasted panels don't cover components.
            if (component.Frame) {
                if (component.Kind == ckPanel)
                    component.Frame->lower();
                else
                    component.Frame->raise();
                component.Frame->update();
            }
            component.UpdateLayout();
            // Properties are applied only to components whose metrics were just registered, or to
            // decorations.
            if (registered || component.IsDecoration())
                component.ApplyProperties(false, true);
            component.SetSelected(true);
        }
        // Each request goes to its connection's thread only when the thread exists and hasn't
        // finished.
        for (TPasteRequest& request : requests)
            if (request.Connection->RefreshThread && !request.Connection->RefreshThread->Finished)
                request.Connection->RefreshThread->RequestComponentRefresh(std::move(request.Request));
    });
    if (!clipboard_.Empty())
        return; // the wait was cancelled: nothing was pasted
    // The set is marked only after an actual paste, and the new components then take the current
    // mode's look.
    if (page->IsCustom)
        window_.MarkCustomPagesModified(*page);
    RefreshDesignLooks();
}

// ---- Property dialogs ------------------------------------------------------------------------

namespace {

// Opens the kind's dialog on a copy of its record; after OK the record goes back under the
// component's lock. False when the dialog was cancelled.
template <typename TDialog, typename TRecord>
bool EditRecord(TFormRegistry& forms, TComponentHolder& component, TRecord TWidgetPropertyRecords::*record) {
    // The registry's single dialog instance is filled with a copy of the record taken under the
    // lock. It is written back under the lock only after OK, so a cancel changes nothing.
    auto& dialog = forms.Get<TDialog>();
    WithHolderLock(component, [&] { dialog.Properties = component.Properties.*record; });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    WithHolderLock(component, [&] { component.Properties.*record = dialog.Properties; });
    return true;
}

} // namespace

// The kind picks the dialog and the record, given as a pointer to member. Panels and any other
// kind return without a dialog.
void TDesignMode::ShowVisualProperties() {
    TComponentHolder* component = FirstSelectedComponent();
    if (!component || !controls_.Forms)
        return;
    TFormRegistry& forms = *controls_.Forms;
    bool accepted = false;
    switch (component->Kind) {
    case ckChart:
        accepted = EditRecord<TfrmVisualPropertiesChart>(forms, *component, &TWidgetPropertyRecords::ChartProperties);
        break;
    case ckText:
        accepted = EditRecord<TfrmVisualPropertiesText>(forms, *component, &TWidgetPropertyRecords::TextProperties);
        break;
    case ckTable:
        accepted = EditRecord<TfrmVisualPropertiesGrid>(forms, *component, &TWidgetPropertyRecords::GridProperties);
        break;
    case ckContainer:
        accepted = EditRecord<TfrmVisualPropertiesContainer>(forms, *component,
                                                            &TWidgetPropertyRecords::ContainerProperties);
        break;
    case ckSpinner:
        accepted =
            EditRecord<TfrmVisualPropertiesSpinner>(forms, *component, &TWidgetPropertyRecords::SpinnerProperties);
        break;
    case ckBouncer:
        accepted =
            EditRecord<TfrmVisualPropertiesBouncer>(forms, *component, &TWidgetPropertyRecords::BouncerProperties);
        break;
    case ckGauge:
        accepted = EditRecord<TfrmVisualPropertiesGauge>(forms, *component, &TWidgetPropertyRecords::GaugeProperties);
        break;
    case ckSpeedometer:
        accepted = EditRecord<TfrmVisualPropertiesNeedleGauge>(forms, *component,
                                                              &TWidgetPropertyRecords::SpeedometerProperties);
        break;
    case ckList:
        accepted = EditRecord<TfrmVisualPropertiesList>(forms, *component, &TWidgetPropertyRecords::ListProperties);
        break;
    case ckLabel:
        accepted = EditRecord<TfrmVisualPropertiesLabel>(forms, *component, &TWidgetPropertyRecords::LabelProperties);
        break;
    default: return;
    }
    if (!accepted)
        return;
    // Only labels and components with registered metrics redraw with the new properties now.
    if (component->Kind == ckLabel || component->GetMetricsRegistered()) {
        component->ApplyProperties(false, false);
        if (component->Control)
            component->Control->ReflowItems();
    }
    if (component->Page && component->Page->IsCustom)
        window_.MarkCustomPagesModified(*component->Page);
    window_.RepaintStatusBar();
}

// The dialog is filled with the component's balloon fields, read under its lock.
void TDesignMode::ShowBalloonText() {
    TComponentHolder* component = FirstSelectedComponent();
    if (!component || !controls_.Forms)
        return;
    auto& dialog = controls_.Forms->Get<TfrmBalloonText>();
    WithHolderLock(*component, [&] {
        dialog.Balloon = {component->BalloonTitle, component->BalloonText, component->BalloonGroupIndex,
                          component->LargeBalloon, component->BalloonLinkPageID};
    });
    dialog.Pages.clear();
    // The listed pages come from the whole tree holding the component's page, found by climbing to
    // its root. Items are listed depth first with their nesting level; for example a root page is
    // level 0 and its children are level 1. Tree items that aren't canvas pages are skipped.
    if (TVirtualTemplate* page = component->Page; page && page->TreeItem) {
        const QTreeWidgetItem* root = page->TreeItem;
        while (root->parent())
            root = root->parent();
        auto pageOf = [this](const QTreeWidgetItem* item) -> TVirtualTemplate* {
            for (const auto& candidate : controls_.Canvas.Pages)
                if (candidate->TreeItem == item)
                    return candidate.get();
            return nullptr;
        };
        // A std::function lets the lambda call itself for each child.
        std::function<void(const QTreeWidgetItem*, int)> add = [&](const QTreeWidgetItem* item, int level) {
            if (const TVirtualTemplate* itemPage = pageOf(item))
                dialog.Pages.push_back({itemPage->ID, item->text(0).trimmed().toStdString(), level});
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i), level + 1);
        };
        add(root, 0);
    }
    // The callback captures the component and is cleared after exec, so the shared dialog keeps no
    // pointer to it.
    dialog.OnSetGroupIndex = [this, component](int groupIndex) -> std::optional<TGroupIndexChoice> {
        return ChooseBalloonGroup(controls_.Forms->Get<TfrmGroupIndex>(), *component, groupIndex);
    };
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.OnSetGroupIndex = nullptr;
    if (!accepted)
        return;
    // The result is copied once and then written under the component's lock.
    const TBalloonSettings balloon = dialog.Balloon;
    WithHolderLock(*component, [&] {
        component->BalloonTitle = balloon.Title;
        component->BalloonText = balloon.Text;
        component->BalloonGroupIndex = balloon.GroupIndex;
        component->LargeBalloon = balloon.LargeBalloon;
        component->BalloonLinkPageID = balloon.LinkPageID;
    });
    // A balloon group shares title and text: across the set on custom pages, across the
    // connection's pages otherwise.
    if (balloon.GroupIndex > 0) {
        TVirtualTemplate* page = component->Page;
        // Each member's title and text are written under that member's own lock.
        const std::vector<TComponentHolder*> members =
            page && page->IsCustom ? FindBalloonGroupByCustomPage(balloon.GroupIndex, page->CustomSetRoot, CanvasPages())
                                   : FindBalloonGroupByConnection(balloon.GroupIndex, *component, CanvasPages());
        for (TComponentHolder* member : members)
            WithHolderLock(*member, [&] {
                member->BalloonTitle = balloon.Title;
                member->BalloonText = balloon.Text;
            });
    }
    // Only custom pages belong to a set, so only they are marked unsaved.
    if (component->Page && component->Page->IsCustom)
        window_.MarkCustomPagesModified(*component->Page);
}

// Raw pointers to the canvas's pages in canvas order. The canvas keeps ownership, and the balloon
// group searches use this list.
std::vector<TVirtualTemplate*> TDesignMode::CanvasPages() const {
    std::vector<TVirtualTemplate*> pages;
    for (const auto& page : controls_.Canvas.Pages)
        pages.push_back(page.get());
    return pages;
}

} // namespace zt

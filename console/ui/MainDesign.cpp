// Design mode and editing in the main window: the design display over every page, the New
// commands and the click that creates a component, selection, the program's component
// clipboard (Cut, Copy, Paste, Delete), Snap to Grid, the property dialogs of the selected
// component, the hover text, and the marks of changed custom page sets.
//
// A page's component list and a connection's component lists are what its refresh thread
// walks (page states, values, requests holding raw holder pointers): every edit that changes
// them runs while each refresh thread concerned is parked, through the one wait helper.
#include "console/ui/MainDesign.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/BalloonText.h"
#include "console/ui/FormRegistry.h"
#include "console/ui/GroupIndex.h"
#include "console/ui/Main.h"
#include "console/ui/PauseWaitBox.h"
#include "console/ui/RefreshPause.h"
#include "console/ui/VisualPropertiesChart.h"
#include "console/ui/VisualPropertiesGrid.h"
#include "console/ui/VisualPropertiesItem.h"
#include "console/ui/VisualPropertiesLabel.h"
#include "console/ui/VisualPropertiesList.h"
#include "console/ui/VisualPropertiesText.h"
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

// Default size of a new component as fractions of the canvas width and height, indexed by the
// kind's numeric value; a chart gets 0.3 by 0.3 of the canvas.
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

// Action name to component kind for every New command; the same table drives the enable rules, the
// triggered handlers and NewCommandKind.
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

// Appends the connection unless it is null or already listed, so the list keeps first-seen order
// without duplicates.
void AddOnce(std::vector<TLiveConnection*>& list, TLiveConnection* live) {
    if (live && std::find(list.begin(), list.end(), live) == list.end())
        list.push_back(live);
}

// The connections whose refresh threads walk the page's component list (page states) or serve
// one of its components.
std::vector<TLiveConnection*> ConnectionsOfPage(const TVirtualTemplate& page) {
    // Starts with the connections that list this page in their Pages, then lets the page add the
    // connections its components use.
    std::vector<TLiveConnection*> connections;
    for (TLiveConnection* live : LiveConnections().Items())
        if (std::find(live->Pages.begin(), live->Pages.end(), &page) != live->Pages.end())
            AddOnce(connections, live);
    // Fills the same vector, so both sources end up in one list for WhileParked.
    page.CollectConnections(connections);
    return connections;
}

// The page canvas's own clicks and pop-up menu; clicks on frames and covers are theirs.
class TDesignCanvasFilter final : public QObject {
public:
    explicit TDesignCanvasFilter(TfrmMain& window) : window_(window) {}

protected:
    // Handles only events sent to the canvas itself; returning false lets every other watched
    // object and event through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* canvas = window_.thMain;
        if (watched != canvas)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            const QPoint at = press->position().toPoint();
            // childAt is non-null when the press point lies over a child widget, so the press
            // belongs to that frame or cover.
            if (canvas->childAt(at))
                return false; // reached the canvas from a frame or a cover
            // A press on the bare canvas is handed on with its button, modifiers and canvas-local
            // point, and then consumed.
            window_.PageMouseDown(int(press->button()), int(press->modifiers()), at.x(), at.y());
            return true;
        }
        // The canvas menu opens only while design mode is shown; otherwise the event goes on to
        // default handling.
        if (event->type() == QEvent::ContextMenu && window_.DesignModeShown()) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (canvas->childAt(menu->pos()))
                return false; // components open their own menu
            window_.popComponentDesign->popup(menu->globalPos());
            return true;
        }
        return false;
    }

private:
    TfrmMain& window_;
};

} // namespace

// A kind outside the table gives a zero size, so its bounds collapse to the click point.
TFractionSize DefaultComponentSize(TComponentKind kind) {
    return size_t(kind) < DefaultSizes.size() ? DefaultSizes[size_t(kind)] : TFractionSize{};
}

TFractionBounds NewComponentBounds(TComponentKind kind, int x, int y, int canvasWidth, int canvasHeight) {
    const TFractionSize size = DefaultComponentSize(kind);
    const double cx = canvasWidth > 0 ? double(x) / canvasWidth : 0;
    const double cy = canvasHeight > 0 ? double(y) / canvasHeight : 0;
    return {cx - size.Width / 2, cy - size.Height / 2, cx + size.Width / 2, cy + size.Height / 2};
}

// Linear lookup by action name; an unknown name gives ckNone.
TComponentKind NewCommandKind(std::string_view action) {
    for (const auto& [name, kind] : NewCommands)
        if (name == action)
            return kind;
    return ckNone;
}

// Registers one factory per properties dialog type, each building its dialog with the main window
// passed in; ShowVisualProperties and ShowBalloonText fetch them through Get.
void RegisterDesignForms(TFormRegistry& forms, TfrmMain* main) {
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

void TfrmMain::InstallDesign() {
    // The rules below are predicates stored by action name; the helpers are captured by value and
    // read the window's state each time a rule is called.
    auto checked = [this](const char* name) { return Action(name)->isChecked(); };
    auto live = [] { return LiveConnections().Count() > 0; };
    // False when there is no current page, which also guards the dereference in the Select All
    // rule.
    auto custom = [this] { return CurrentPageValue && CurrentPageValue->IsCustom; };
    auto design = [checked] { return checked("actDesignMode"); };
    // The New commands, Select None and Paste need design mode checked, at least one live
    // connection, the visual tab shown and a custom current page.
    auto newRule = [=, this] { return design() && live() && VisualTabShown() && custom(); };
    // Cut, Copy and Delete also need a selected component.
    auto selectedRule = [=, this] { return SelectedComponent && design() && VisualTabShown() && live(); };
    // The metric and balloon dialogs work on the first selected component in list order and refuse
    // decorations.
    auto firstRule = [=, this] {
        const TComponentHolder* first = FirstSelectedComponent();
        return design() && first && !first->IsDecoration();
    };
    // Design mode can be toggled only on a custom page while connections exist and the visual tab
    // is shown.
    ActionRules["actDesignMode"] = [=, this] { return custom() && live() && VisualTabShown(); };
    for (const auto& [name, kind] : NewCommands)
        ActionRules[std::string(name)] = newRule;
    ActionRules["actSelectNone"] = newRule;
    // newRule is checked first, so CurrentPageValue is known to be non-null before its list is
    // read.
    ActionRules["actSelectAll"] = [=, this] { return newRule() && !CurrentPageValue->Components.empty(); };
    for (const char* name : {"actCut", "actCopy", "actDelete", "actCutFromPopup", "actDeleteFromPopup"})
        ActionRules[name] = selectedRule;
    ActionRules["actPaste"] = [=, this] { return !ComponentClipboard.Empty() && newRule(); };
    // Snap to Grid does not depend on the visual tab.
    ActionRules["actSnapToGrid"] = [=] { return design() && live() && custom(); };
    // SelectedComponent is an IHolderPort, so the cast filters out anything that is not a holder;
    // panels are excluded.
    ActionRules["actVisualProperties"] = [=, this] {
        const auto* selected = dynamic_cast<const TComponentHolder*>(SelectedComponent);
        return design() && selected && selected->Kind != ckPanel;
    };
    // Enabled only when a handler has been supplied for the metric properties seam.
    ActionRules["actMetricProperties"] = [=, this] { return firstRule() && bool(Seams.ShowMetricProperties); };
    ActionRules["actBalloonText"] = firstRule;

    connect(Action("actDesignMode"), &QAction::triggered, this, [this] { actDesignModeExecute(); });
    for (const auto& [name, kind] : NewCommands)
        connect(Action(name), &QAction::triggered, this, [this, kind = kind] {
            NewComponentTypeValue = kind;
            SetPageCursor(Qt::DragMoveCursor);
        });
    connect(Action("actSelectNone"), &QAction::triggered, this, [this] {
        NewComponentTypeValue = ckNone;
        SetPageCursor(Qt::ArrowCursor);
    });
    connect(Action("actSelectAll"), &QAction::triggered, this, [this] { SelectAllComponents(); });
    connect(Action("actCopy"), &QAction::triggered, this, [this] { CopyComponents(); });
    connect(Action("actCut"), &QAction::triggered, this, [this] { CutComponents(); });
    connect(Action("actPaste"), &QAction::triggered, this, [this] { PasteComponents(); });
    connect(Action("actDelete"), &QAction::triggered, this, [this] { DeleteComponents(); });
    // The blank panel covers the main area, and processEvents lets it paint before the snap points
    // and every layout are rebuilt.
    connect(Action("actSnapToGrid"), &QAction::triggered, this, [this](bool show) {
        panBlankOut->setGeometry(panMainBack->rect());
        panBlankOut->show();
        panBlankOut->raise();
        QCoreApplication::processEvents();
        ApplySnapGrid(show);
        panBlankOut->hide();
    });
    connect(Action("actVisualProperties"), &QAction::triggered, this, [this] { ShowVisualProperties(); });
    connect(Action("actBalloonText"), &QAction::triggered, this, [this] { ShowBalloonText(); });
    connect(Action("actMetricProperties"), &QAction::triggered, this, [this] {
        if (TComponentHolder* first = FirstSelectedComponent(); first && Seams.ShowMetricProperties)
            Seams.ShowMetricProperties(*first, false);
    });
    // Button and modifiers are ignored, so a press with any button on the bare canvas goes to
    // CreateNewComponent.
    Seams.PageMouseDown = [this](int, int, int x, int y) { CreateNewComponent(x, y); };
    Seams.Cut = [this] { CutComponents(); };
    Seams.Delete = [this] { DeleteComponents(); };

    // Hover text is kept only outside design mode and for non-decorations: the capitalised kind
    // name on entry, "N/A" on leave, then a status bar repaint.
    SetComponentHoverHandler([this](TComponentHolder& component, bool entered) {
        if (DesignModeShown() || component.IsDecoration())
            return;
        HoveredComponentText = entered ? CapitalizeFirst(ComponentKindName(component.Kind)) : "N/A";
        PaintStatusBar(true);
    });
    // The filter is owned by the window and installed on the page canvas, so canvas clicks and
    // menus reach it first.
    designCanvasFilter_ = std::make_unique<TDesignCanvasFilter>(*this);
    thMain->installEventFilter(designCanvasFilter_.get());
}

// ---- Design display --------------------------------------------------------------------------

bool TfrmMain::DesignModeShown() const {
    // True when the action is checked and the current page is not a non-custom page; with no
    // current page the checked state alone decides.
    return Action("actDesignMode")->isChecked() && !(CurrentPageValue && !CurrentPageValue->IsCustom);
}

// Each switch clears any selection. In design every component gets the design menu and an arrow
// cursor; outside design decorations lose their menu and keep their cursor, and other components
// get the run menu and a pointing hand.
void TfrmMain::ApplyDesignLook(TComponentHolder& component, bool design) {
    component.SetDesignMode(design);
    if (component.Selected())
        component.SetSelected(false);
    if (design) {
        component.SetPopupMenu(popComponentDesign);
        component.SetCursor(Qt::ArrowCursor);
    } else if (component.IsDecoration()) {
        component.SetPopupMenu(nullptr);
    } else {
        component.SetPopupMenu(runMenu_->Menu());
        component.SetCursor(Qt::PointingHandCursor);
    }
}

// Reads the shown state, not just the checked action, so a non-custom current page turns the
// design look off. SuppressDesignRefresh skips the cover and the snap grid step.
void TfrmMain::actDesignModeExecute() {
    const bool design = DesignModeShown();
    if (!SuppressDesignRefresh) {
        panBlankOut->setGeometry(panMainBack->rect());
        panBlankOut->show();
        panBlankOut->raise();
        QCoreApplication::processEvents();
    }
    // Every page is restyled, not only the current one, so switching pages later needs no restyle.
    for (const auto& page : thMain->Pages)
        for (const auto& component : page->Components)
            ApplyDesignLook(*component, design);
    if (!SuppressDesignRefresh) {
        // The grid is shown only when design mode is shown and Snap to Grid is checked.
        ApplySnapGrid(design && Action("actSnapToGrid")->isChecked());
        panBlankOut->hide();
    }
    // The status bar is repainted even when the refresh is suppressed.
    PaintStatusBar(true);
}

// The spacing setting is divided by 100 before use, so a setting of 5 gives a gap of 0.05.
void TfrmMain::ApplySnapGrid(bool show) {
    const TSettings settings = GetSettings();
    thMain->SetSnapPointsGap(settings.SnapPointsSpace / 100.0);
    thMain->SetShowSnapPoints(show);
    thMain->SetSnapPointsColor(settings.SnapPointsColor);
    thMain->update();
    // Without a current page only the canvas settings change.
    if (!CurrentPageValue)
        return;
    // Only the current page's components are laid out again, last in the list first.
    auto& components = CurrentPageValue->Components;
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        (*it)->UpdateLayout();
}

// Sets the canvas cursor and the cursor of each component on the current page.
void TfrmMain::SetPageCursor(const QCursor& cursor) {
    thMain->setCursor(cursor);
    if (!CurrentPageValue)
        return;
    for (const auto& component : CurrentPageValue->Components)
        component->SetCursor(cursor);
}

// ---- Selection -------------------------------------------------------------------------------

TComponentHolder* TfrmMain::FirstSelectedComponent() const {
    // The first match in list order, or null when nothing is selected or there is no page.
    if (!CurrentPageValue)
        return nullptr;
    for (const auto& component : CurrentPageValue->Components)
        if (component->Selected())
            return component.get();
    return nullptr;
}

// Calls SetSelected only where the state actually changes; only the current page is touched.
void TfrmMain::DeselectAllComponents() {
    if (!CurrentPageValue)
        return;
    for (const auto& component : CurrentPageValue->Components)
        if (component->Selected())
            component->SetSelected(false);
}

// Same as above, selecting every component on the current page.
void TfrmMain::SelectAllComponents() {
    if (!CurrentPageValue)
        return;
    for (const auto& component : CurrentPageValue->Components)
        if (!component->Selected())
            component->SetSelected(true);
}

// Null clears the selection; the status bar is repainted either way.
void TfrmMain::SetSelectedComponent(IHolderPort* component) {
    SelectedComponent = component;
    PaintStatusBar(true);
}

// Only custom virtual pages with a set root count. The root is recorded once, so edits on several
// pages of one set leave a single entry.
void TfrmMain::MarkCustomPagesModified(IPagePort& page) {
    const auto* virtualPage = dynamic_cast<const TVirtualTemplate*>(&page);
    if (!virtualPage || !virtualPage->IsCustom || !virtualPage->CustomSetRoot)
        return;
    if (std::find(ModifiedCustomPages.begin(), ModifiedCustomPages.end(), virtualPage->CustomSetRoot) ==
        ModifiedCustomPages.end())
        ModifiedCustomPages.push_back(virtualPage->CustomSetRoot);
}

// ---- Creating --------------------------------------------------------------------------------

TComponentHolder& TfrmMain::CreateComponentHolder(TVirtualTemplate& page, TComponentKind kind, double left,
                                                  double top, double right, double bottom) {
    // Bounds are fractions of the canvas. The design state comes from the checked action; the kind
    // is set before IsDecoration is asked, so the menu choice depends on it.
    TComponentHolder& component = page.AddComponent();
    component.SetLeft(left);
    component.SetTop(top);
    component.SetRight(right);
    component.SetBottom(bottom);
    const bool design = Action("actDesignMode")->isChecked();
    component.SetDesignMode(design);
    component.SetKind(kind);
    if (design)
        component.SetPopupMenu(popComponentDesign);
    else if (!component.IsDecoration())
        component.SetPopupMenu(runMenu_->Menu());
    if (!design)
        component.SetCursor(Qt::PointingHandCursor);
    return component;
}

// Any button: the click is the new component's centre. The chosen kind lasts one click.
void TfrmMain::CreateNewComponent(int x, int y) {
    // Existing selections are cleared first, whether or not a component is created.
    const auto kind = TComponentKind(NewComponentTypeValue);
    TVirtualTemplate* page = CurrentPageValue;
    DeselectAllComponents();
    // With no kind armed or no page, a click only repaints the status bar.
    if (kind != ckNone && page) {
        SetPageCursor(Qt::ArrowCursor);
        const TFractionBounds at = NewComponentBounds(kind, x, y, thMain->width(), thMain->height());
        // Adding to the page changes the list the refresh threads walk, so it runs while their
        // connections are parked.
        WhileParked(ConnectionsOfPage(*page), [&] {
            TComponentHolder& component = CreateComponentHolder(*page, kind, at.Left, at.Top, at.Right, at.Bottom);
            // A new ID and the page's connection are given before the frame is made.
            component.SetID(NewUniqueId());
            component.SetLiveConnection(page->LiveConnection);
            component.CreateFrame();
            if (component.Frame)
                component.Frame->update();
            component.SetSelected(true);
            component.UpdateLayout();
            // Panels are lowered beneath the other frames.
            if (component.Kind == ckPanel && component.Frame)
                component.Frame->lower();
        });
        if (page->IsCustom)
            MarkCustomPagesModified(*page);
    } else {
        PaintStatusBar(true);
    }
    // Selecting Select None, restoring the arrow cursor and clearing the kind make the armed kind
    // last for one click.
    Action("actSelectNone")->setChecked(true);
    SetPageCursor(Qt::ArrowCursor);
    NewComponentTypeValue = ckNone;
}

// ---- Clipboard -------------------------------------------------------------------------------

bool TfrmMain::WhileParked(const std::vector<TLiveConnection*>& connections, const std::function<void()>& edit) {
    // When no listed connection has a refresh thread that is still running, the edit runs at once
    // and nothing waits.
    const bool anyRunning = std::any_of(connections.begin(), connections.end(), [](const TLiveConnection* live) {
        return live->RefreshThread && !live->RefreshThread->Finished;
    });
    if (!anyRunning) {
        edit();
        return true;
    }
    const bool wasEnabled = isEnabled();
    // The window is disabled during the wait and then restored to its previous state rather than
    // simply enabled.
    setEnabled(false);
    TPauseWaitSetup setup;
    setup.PollStep = std::chrono::milliseconds(60);
    // The box polls every 60 ms; an empty result means the wait was cancelled, and then the edit
    // does not run.
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox(connections, QStringLiteral("Please wait..."), setup);
    setEnabled(wasEnabled);
    if (!holds)
        return false;
    // The edit runs while the holds are alive, so the threads stay paused until this function
    // returns.
    edit();
    return true; // the holds go now
}

// Clearing first makes the clipboard hold only this copy; selected components are copied last
// first, each under its own lock.
void TfrmMain::CopyComponents() {
    ClearClipboard();
    if (CurrentPageValue) {
        auto& components = CurrentPageValue->Components;
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            if ((*it)->Selected()) {
                TComponentHolder& source = **it;
                WithHolderLock(source, [&] { ComponentClipboard.CopyComponent(source); });
            }
    }
    // CutPending is set only by CutComponents, which runs this while parked, so the delete happens
    // in the same parked step.
    if (CutPending)
        DeleteSelected();
    CutPending = false;
}

void TfrmMain::CutComponents() {
    // Pending events are processed before the page is read and the wait begins.
    QCoreApplication::processEvents();
    TVirtualTemplate* page = CurrentPageValue;
    if (!page)
        return;
    // Copy and delete as one step: a cancelled wait leaves the clipboard as it was too.
    const bool done = WhileParked(ConnectionsOfPage(*page), [&] {
        // Makes CopyComponents delete the selection right after copying it.
        CutPending = true;
        CopyComponents();
    });
    if (done && page->IsCustom)
        MarkCustomPagesModified(*page);
}

void TfrmMain::DeleteComponents() {
    TVirtualTemplate* page = CurrentPageValue;
    if (!page)
        return;
    // Selection is checked before deleting, because DeleteSelected clears it; the page is marked
    // only if the wait finished and something was selected.
    bool any = false;
    for (const auto& component : page->Components)
        any = any || component->Selected();
    if (WhileParked(ConnectionsOfPage(*page), [&] { DeleteSelected(); }) && any && page->IsCustom)
        MarkCustomPagesModified(*page);
}

// The connections concerned are parked: each selected component, last first, leaves the page
// and its connection's lists under its own lock, then leaves any request still waiting, and
// is freed once its lock is released.
void TfrmMain::DeleteSelected() {
    TVirtualTemplate* page = CurrentPageValue;
    if (!page)
        return;
    auto& components = page->Components;
    // Walking backwards keeps the indices still to visit valid after each erase: with three
    // components and the first and last selected, index 2 goes, index 1 is skipped, then index 0
    // goes.
    for (int i = int(components.size()) - 1; i >= 0; --i) {
        // Also skips an index that no longer exists in the list.
        if (i >= int(components.size()) || !components[size_t(i)]->Selected())
            continue;
        TComponentHolder& component = *components[size_t(i)];
        std::unique_ptr<TComponentHolder> owned;
        // The holder is moved out and erased from the page, and its metrics are unregistered, all
        // under its lock.
        WithHolderLock(component, [&] {
            owned = std::move(components[size_t(i)]);
            components.erase(components.begin() + i);
            owned->UnregisterMetrics();
        });
        // Every connection's refresh thread is told to drop the holder, not only the parked ones.
        for (TLiveConnection* live : LiveConnections().Items())
            if (live->RefreshThread)
                live->RefreshThread->ForgetComponent(owned.get());
        owned.reset();
    }
    // Clears the selected component and repaints the status bar.
    SetSelectedComponent(nullptr);
}

void TfrmMain::PasteComponents() {
    TVirtualTemplate* page = CurrentPageValue;
    if (!page || ComponentClipboard.Empty())
        return;
    // Connections of non-decoration copies are added, since pasting registers metrics with them
    // too.
    std::vector<TLiveConnection*> connections = ConnectionsOfPage(*page);
    for (const auto& copy : ComponentClipboard.Items())
        if (!copy->IsDecoration())
            AddOnce(connections, copy->LiveConnection);
    WhileParked(connections, [&] {
        // One refresh request is gathered per connection, so each thread gets a single request for
        // the whole paste.
        struct TPasteRequest {
            TLiveConnection* Connection;
            TComponentRefreshRequest Request;
        };
        std::vector<TPasteRequest> requests;
        // Finds or appends the request for a connection. The reference it returns is used up
        // before the next call, so a vector reallocation cannot leave it dangling.
        auto requestOf = [&](TLiveConnection* live) -> TComponentRefreshRequest& {
            for (TPasteRequest& request : requests)
                if (request.Connection == live)
                    return request.Request;
            requests.push_back({live, {}});
            return requests.back().Request;
        };
        // TakeAll empties the clipboard, which is how the caller tells afterwards that the paste
        // ran.
        for (std::unique_ptr<TComponentHolder>& owned : ComponentClipboard.TakeAll()) {
            TComponentHolder& component = *owned;
            page->Components.push_back(std::move(owned));
            component.SetPage(page);
            component.CreateFrame();
            bool registered = false;
            // Metrics are registered only for non-decorations with a datasource connection; a
            // refresh request is built only when a live connection is also set.
            if (!component.IsDecoration() && component.DatasourceConnection) {
                component.RegisterMetrics(true);
                registered = true;
                if (component.LiveConnection) {
                    TComponentRefreshRequest& request = requestOf(component.LiveConnection);
                    const std::string datasource = component.GetDatasourceName();
                    // Datasources and entry lists run in parallel: a new datasource gets an empty
                    // entry list at the same index.
                    auto found = std::find(request.RequestDatasources.begin(), request.RequestDatasources.end(),
                                           datasource);
                    if (found == request.RequestDatasources.end()) {
                        request.RequestDatasources.push_back(datasource);
                        request.RequestEntries.emplace_back();
                        found = request.RequestDatasources.end() - 1;
                    }
                    auto& entries = request.RequestEntries[size_t(found - request.RequestDatasources.begin())];
                    // One entry per metric in the form dataset;object;name=initial refreshes, so
                    // dataset d, object o and metric m with 2 initial refreshes give "d;o;m=2".
                    for (int m = 0; m < component.Metrics->Count(); ++m) {
                        const TMetric* metric = component.Metrics->Get(m);
                        entries.push_back(component.Dataset + ";" + component.AObject + ";" + metric->Name + "=" +
                                          std::to_string(int(metric->InitialRefreshes)));
                    }
                    request.RequestComponents.push_back(&component);
                }
            }
            // Panels go beneath the other frames, and every other frame is raised above them.
            if (component.Frame) {
                if (component.Kind == ckPanel)
                    component.Frame->lower();
                else
                    component.Frame->raise();
                component.Frame->update();
            }
            component.UpdateLayout();
            // Properties are applied only to registered components and decorations.
            if (registered || component.IsDecoration())
                component.ApplyProperties(false, true);
            component.SetSelected(true);
        }
        // Requests go only to threads that exist and have not finished; the others are dropped.
        for (TPasteRequest& request : requests)
            if (request.Connection->RefreshThread && !request.Connection->RefreshThread->Finished)
                request.Connection->RefreshThread->RequestComponentRefresh(std::move(request.Request));
    });
    // A non-empty clipboard means TakeAll never ran.
    if (!ComponentClipboard.Empty())
        return; // the wait was cancelled: nothing was pasted
    if (page->IsCustom)
        MarkCustomPagesModified(*page);
    // Restyles every page without the cover or the grid step; restyling also clears the selection
    // on every component, including the pasted ones.
    SuppressDesignRefresh = true;
    actDesignModeExecute();
    SuppressDesignRefresh = false;
}

// ---- Property dialogs ------------------------------------------------------------------------

namespace {

// Opens the kind's dialog on a copy of its record; after OK the record goes back under the
// component's lock. False when the dialog was cancelled.
template <typename TDialog, typename TRecord>
bool EditRecord(TFormRegistry& forms, TComponentHolder& component, TRecord TWidgetPropertyRecords::*record) {
    // The record is copied into the dialog and back under the component's lock, while the modal
    // dialog itself runs without the lock held.
    auto& dialog = forms.Get<TDialog>();
    WithHolderLock(component, [&] { dialog.Properties = component.Properties.*record; });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    WithHolderLock(component, [&] { component.Properties.*record = dialog.Properties; });
    return true;
}

} // namespace

// Does nothing with no selection or no dialog registry; the selection used is the first in list
// order.
void TfrmMain::ShowVisualProperties() {
    TComponentHolder* component = FirstSelectedComponent();
    if (!component || !setup_.Forms)
        return;
    TFormRegistry& forms = *setup_.Forms;
    bool accepted = false;
    // Each kind maps to its own dialog and record; panels and any other kind return without a
    // dialog.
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
    // The edited properties are applied only to labels or components with registered metrics, then
    // the control's items are reflowed if it has one.
    if (component->Kind == ckLabel || component->GetMetricsRegistered()) {
        component->ApplyProperties(false, false);
        if (component->Control)
            component->Control->ReflowItems();
    }
    if (component->Page && component->Page->IsCustom)
        MarkCustomPagesModified(*component->Page);
    PaintStatusBar(true);
}

// The five balloon fields are read under the component's lock.
void TfrmMain::ShowBalloonText() {
    TComponentHolder* component = FirstSelectedComponent();
    if (!component || !setup_.Forms)
        return;
    auto& dialog = setup_.Forms->Get<TfrmBalloonText>();
    WithHolderLock(*component, [&] {
        dialog.Balloon = {component->BalloonTitle, component->BalloonText, component->BalloonGroupIndex,
                          component->LargeBalloon, component->BalloonLinkPageID};
    });
    dialog.Pages.clear();
    // The link choices are the pages of the whole tree holding this page, found by climbing from
    // its item to the root.
    if (TVirtualTemplate* page = component->Page; page && page->TreeItem) {
        const QTreeWidgetItem* root = page->TreeItem;
        while (root->parent())
            root = root->parent();
        // Linear search over every canvas page for the one owning the tree item.
        auto pageOf = [this](const QTreeWidgetItem* item) -> TVirtualTemplate* {
            for (const auto& candidate : thMain->Pages)
                if (candidate->TreeItem == item)
                    return candidate.get();
            return nullptr;
        };
        // Depth first from level 0; an item with no page is skipped, but its children are still
        // visited one level deeper.
        std::function<void(const QTreeWidgetItem*, int)> add = [&](const QTreeWidgetItem* item, int level) {
            if (const TVirtualTemplate* itemPage = pageOf(item))
                dialog.Pages.push_back({itemPage->ID, item->text(0).trimmed().toStdString(), level});
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i), level + 1);
        };
        add(root, 0);
    }
    // The group chooser works on this component; the callback is cleared after exec so it is not
    // kept past this call.
    dialog.OnSetGroupIndex = [this, component](int groupIndex) -> std::optional<TGroupIndexChoice> {
        return ChooseBalloonGroup(setup_.Forms->Get<TfrmGroupIndex>(), *component, groupIndex);
    };
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.OnSetGroupIndex = nullptr;
    if (!accepted)
        return;
    // The edited values are copied out of the dialog before any lock is taken.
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
        // Custom pages find the group within their set root; other pages find it through the
        // component's connection.
        const std::vector<TComponentHolder*> members =
            page && page->IsCustom ? FindBalloonGroupByCustomPage(balloon.GroupIndex, page->CustomSetRoot, CanvasPages())
                                   : FindBalloonGroupByConnection(balloon.GroupIndex, *component, CanvasPages());
        for (TComponentHolder* member : members)
            WithHolderLock(*member, [&] {
                member->BalloonTitle = balloon.Title;
                member->BalloonText = balloon.Text;
            });
    }
    // The balloon edit counts as a change to the custom set.
    if (component->Page && component->Page->IsCustom)
        MarkCustomPagesModified(*component->Page);
}

} // namespace zt

// The run-mode component menu (popComponentNonDesign) and its page and component refresh
// requests: RefreshPage, Refresh Component, Copy Component and the end of a request
// (EndRefreshRequest); and the window's side of them: the view it lends TRunModeMenu, the
// refresh command and the page-message cover.
#include "console/ui/main/MainRunMenu.h"

#include "console/ui/main/Main.h"

#include "console/ui/alarms/ScreenAlarms.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/program/Assistance.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/history/History.h"
#include "console/ui/history/HistoryInstanceList.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/program/RefreshPause.h"
#include "console/ui/main/RunMenuModel.h"
#include "console/widgets/Balloon.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zt {

namespace {

// Shown when a menu item's metric, or the instance chosen for history, can no longer be found at
// the moment the item is chosen.
constexpr char InstanceGoneText[] = "The instance you have selected is no longer available.";
// Put on the page message cover when a page refresh ends with Cancel pressed; the cover then stays
// up.
constexpr char PageRefreshStoppedText[] = "Page refresh stopped.";

// Menus make "&" an accelerator mark: captions show it doubled.
QString MenuCaption(const std::string& text) {
    // Doubles each ampersand so the menu shows it literally: "Disk & CPU" becomes "Disk && CPU",
    // which the menu draws as "Disk & CPU" with no underlined key.
    return QString::fromStdString(text).replace('&', QStringLiteral("&&"));
}

// A connection without a refresh thread counts as finished, just like one whose thread has set
// Finished, so callers that test this first may then use RefreshThread.
bool Finished(const TLiveConnection& live) {
    return !live.RefreshThread || live.RefreshThread->Finished;
}

// Whether a connection of the refresh still has its request running (the last to end closes
// the box).
bool AnyStillRefreshing(const std::vector<TLiveConnection*>& connections) {
    // Finished is tested first, so RefreshThread is known to be non-null when its RefreshRequest
    // is read.
    for (const TLiveConnection* live : connections)
        if (!Finished(*live) && live->RefreshThread->RefreshRequest)
            return true;
    return false;
}

// Clears every connection's abort mark; whether one was set (Cancel was pressed).
bool TakeAbort(const std::vector<TLiveConnection*>& connections) {
    // Every connection's mark is exchanged, not only up to the first one set, so no connection
    // keeps an abort mark into a later request.
    bool aborted = false;
    for (TLiveConnection* live : connections)
        if (live->RefreshThread && live->RefreshThread->AbortRequest.exchange(false))
            aborted = true;
    return aborted;
}

// A component the menu was opened for may have gone with its page since (a disconnection
// served while the menu was open): only one still on a page of the canvas is used.
TComponentHolder* StillOnAPage(TMonTemplateHolder* canvas, TComponentHolder* component) {
    // A null canvas or component gives null, as does a component on no page.
    if (!canvas || !component)
        return nullptr;
    // Components are matched by address, walking every page's components; the pointer is returned
    // only once it is found still held.
    for (const auto& page : canvas->Pages)
        for (const auto& held : page->Components)
            if (held.get() == component)
                return component;
    return nullptr;
}

// The canvas keeps ownership; a null canvas gives an empty list.
std::vector<TVirtualTemplate*> PagesOf(const TMonTemplateHolder* canvas) {
    std::vector<TVirtualTemplate*> pages;
    if (canvas)
        for (const auto& page : canvas->Pages)
            pages.push_back(page.get());
    return pages;
}

} // namespace

void RegisterRunMenuForms(TFormRegistry& forms, QWidget* parent) {
    // Both factories capture the window as the parent of the forms they make.
    forms.Add<TfrmAssistance>([parent] { return std::make_unique<TfrmAssistance>(parent); });
    forms.Add<TfrmHistoryInstanceList>([parent] { return std::make_unique<TfrmHistoryInstanceList>(parent); });
}

// ---- The window's side -------------------------------------------------------------------------

class TfrmMain::TRunMenuView final : public IRunMenuWindow {
public:
    // Holds the window by reference, so the view must not outlive it.
    explicit TRunMenuView(TfrmMain& main) : main_(main) {}

    TMonTemplateHolder* Canvas() const override { return main_.thMain; }
    TVirtualTemplate* ShownPage() const override { return main_.ShownPage(); }
    QTreeWidget* PageTree(bool custom) const override { return custom ? main_.tvCustom : main_.tvTemplates; }
    QIcon CommandIcon(std::string_view name) const override {
        const QAction* action = main_.Action(name);
        return action ? action->icon() : QIcon();
    }
    TFormRegistry& Forms() const override { return *main_.setup_.Forms; }
    void ShowDialog(QDialog& dialog) override { main_.ShowDialog(dialog); }
    TComponentClipboard& Clipboard() override { return main_.Design().Clipboard(); }
    TfrmScreenAlarms* AlarmsTabForNewAlarm() override {
        TfrmScreenAlarms* view = main_.AlarmsView();
        if (!view)
            return nullptr;
        // The alarms hint would open beside the wizard; back on whatever the tab change does.
        main_.AlarmViewHint = false;
        // The guard puts the hint back when the function returns, after SelectTab has run, so
        // every way out restores it.
        const auto restore = qScopeGuard([this] { main_.AlarmViewHint = true; });
        main_.SelectTab(tabAlarms);
        return view;
    }
    // Thresholds can be edited only when the window supplies ShowMetricProperties; without it the
    // menu item stays disabled.
    bool CanEditThresholds() const override { return bool(main_.Seams.ShowMetricProperties); }
    bool EditThresholdsDialog(TComponentHolder& component) override {
        return main_.Seams.ShowMetricProperties && main_.Seams.ShowMetricProperties(component, true);
    }
    void SetWindowEnabled(bool enabled) override { main_.setEnabled(enabled); }
    void ShowPageMessagePanel(bool show) override { main_.ShowPageMessagePanel(show); }
    void ShowPageRefreshStopped() override { main_.lblMessageBlankOut->setText(PageRefreshStoppedText); }
    void Trace(const std::string& step, const std::string& what) const override { main_.Trace(step, what); }

private:
    TfrmMain& main_;
};

void TfrmMain::InstallRunModeMenu() {
    // Made before the refresh command is connected, because its handler forwards to runMenu_.
    runMenu_ = std::make_unique<TRunModeMenu>(std::make_unique<TRunMenuView>(*this), this);
    ActionRules["actRefreshPage"] = [this] {
        // Enabled only with at least one connection, the Visual tab shown, and the connection
        // screen in none of the connecting, disconnecting or loading-pages states.
        return LiveConnections().Count() > 0 && VisualTabShown() && ConnectionScreenState() != csConnecting &&
               ConnectionScreenState() != csDisconnecting && ConnectionScreenState() != csLoadingPages;
    };
    // fromCommand is true here, so StartRefreshRequests gets offerCancel false: the command's
    // refresh shows its box without a Cancel handler.
    connect(Action("actRefreshPage"), &QAction::triggered, this, [this] { RefreshPage(false, true); });
}

void TfrmMain::RefreshPage(bool infoOnly, bool fromCommand) { runMenu_->RefreshPage(infoOnly, fromCommand); }

void TfrmMain::EndRefreshRequest(TLiveConnection& live) { runMenu_->EndRefreshRequest(live); }

// ---- TRunModeMenu ------------------------------------------------------------------------------

TRunModeMenu::TRunModeMenu(std::unique_ptr<IRunMenuWindow> window, QWidget* parent)
    : window_(std::move(window)), popComponentNonDesign_(new QMenu(parent)) {
    popComponentNonDesign_->setObjectName("popComponentNonDesign");
    // The menu is rebuilt on every aboutToShow, so its items reflect the component's metrics at
    // the moment it opens; lifetime_ ends the connection with this object.
    QObject::connect(popComponentNonDesign_, &QMenu::aboutToShow, &lifetime_, [this] { BuildRunModeMenu(); });
    // Right-clicks on run-mode components reach ShowRunModeMenu; the destructor clears this
    // handler again.
    SetComponentMenuHandler(
        [this](TComponentHolder& component, QPoint global) { ShowRunModeMenu(component, global); });
    InstallBalloon(parent);
}

TRunModeMenu::~TRunModeMenu() {
    // The handlers are cleared first so that no component menu or balloon calls into this object
    // after it is gone.
    SetComponentMenuHandler({});
    SetComponentBalloonHandler({});
    if (balloon_)
        balloon_->Actions = {};
}

void TRunModeMenu::EndRefreshRequest(TLiveConnection& live) {
    // Ends of requests not started by the page or component refresh are ignored.
    if (std::find(refreshingConnections_.begin(), refreshingConnections_.end(), &live) ==
        refreshingConnections_.end())
        return; // not a request of the page or component refresh
    // A lost connection gives the window back without FinishPageRefresh: the message cover stays,
    // the abort marks are not taken, and no trace is written.
    if (!live.RefreshThread || !live.RefreshThread->ConnectionUp) {
        // The connection was lost: its cover stays; the window is given back.
        refreshingConnections_.clear();
        window_->SetWindowEnabled(true);
        window_->Forms().Get<TfrmPleaseWait>().HideMessage();
        return;
    }
    // Only the last connection to end closes the box. With A and B refreshing, A's end finds B's
    // RefreshRequest still set and does nothing; B's end finds none and finishes, aborted if
    // either connection's mark was set.
    if (!AnyStillRefreshing(refreshingConnections_))
        FinishPageRefresh(TakeAbort(refreshingConnections_));
}

void TRunModeMenu::ForgetRefreshingConnection(TLiveConnection& live) {
    // std::erase returns how many were removed. A finish runs only when live was in the list,
    // others remain, and none of them is still refreshing; removing the last one finishes nothing
    // here.
    if (std::erase(refreshingConnections_, &live) && !refreshingConnections_.empty() &&
        !AnyStillRefreshing(refreshingConnections_))
        FinishPageRefresh(TakeAbort(refreshingConnections_));
}

void TRunModeMenu::ShowRunModeMenu(TComponentHolder& component, QPoint global) {
    // Only the pointer is kept; the items are built from it when the menu is about to show.
    menuComponent_ = &component;
    popComponentNonDesign_->popup(global);
}

void TRunModeMenu::BuildRunModeMenu() {
    QMenu* menu = popComponentNonDesign_;
    // Cleared first, so a component that has gone leaves an empty menu.
    menu->clear();
    TComponentHolder* component = StillOnAPage(window_->Canvas(), menuComponent_);
    if (!component)
        return;
    TRunMenuModel model;
    {
        // Refresh threads change the component's metrics under its lock, so the model is read
        // while it is held.
        std::lock_guard hold(component->Lock);
        model = RunMenuModel(*component);
    }
    // Each item shows the picture of the window's command it resembles, named in the action
    // table (its disabled twin included).
    auto iconOf = [this](std::string_view actionName) { return window_->CommandIcon(actionName); };
    // Every item's handler checks again that the component is still on a page before running,
    // since the menu can stay open while pages go.
    auto add = [&](QMenu* into, const char* name, const QString& caption, std::string_view icon, bool enabled,
                   std::function<void()> run) {
        QAction* action = into->addAction(caption);
        action->setObjectName(name);
        action->setIcon(iconOf(icon));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, &lifetime_, [this, component, run = std::move(run)] {
            if (StillOnAPage(window_->Canvas(), component))
                run();
        });
        return action;
    };
    // A submenu item acts on the metric it stands for, found again when it is chosen.
    auto submenu = [&](const char* name, const QString& caption, std::string_view icon,
                       const std::vector<TRunMenuEntry>& entries, TRunSubmenus kind,
                       std::function<void(TMetric*)> run) {
        QMenu* sub = menu->addMenu(caption);
        sub->setObjectName(name);
        sub->setIcon(iconOf(icon));
        for (const TRunMenuEntry& entry : entries) {
            QAction* action = sub->addAction(MenuCaption(entry.Caption));
            // The entry's index is stored as the action's data, and the entry is captured by value
            // for its handler.
            action->setData(entry.Index);
            action->setEnabled(entry.Enabled);
            // The metric is resolved again under the lock when the item is chosen, not when the
            // menu was built; an entry that no longer resolves gives the warning box.
            QObject::connect(action, &QAction::triggered, &lifetime_, [this, component, entry, kind, run] {
                if (!StillOnAPage(window_->Canvas(), component))
                    return;
                TMetric* metric = nullptr;
                {
                    std::lock_guard hold(component->Lock);
                    metric = ResolveRunMenuEntry(*component, kind, entry);
                }
                if (!metric) {
                    Notifier().ShowBox(TBoxKind::Warning, InstanceGoneText);
                    return;
                }
                run(metric);
            });
        }
    };
    // Returns the component's first metric, or null when it has none, read under the lock.
    auto firstMetric = [component] {
        std::lock_guard hold(component->Lock);
        return component->Metrics->Count() > 0 ? component->Metrics->Get(0) : nullptr;
    };
    auto assistance = [this](TMetric* metric) { ShowAssistance(metric); };
    auto history = [this, component](TMetric* metric) {
        // For a metric covering all its instances, the user picks one. The names are copied under
        // the lock, and the lock is released while the dialog is open.
        if (metric && metric->AllInstances && !metric->IsInstance) {
            std::vector<std::string> names;
            {
                std::lock_guard hold(component->Lock);
                for (int i = 0; metric->Instances && i < metric->Instances->Count(); ++i)
                    names.push_back(metric->Instances->Get(i)->Instance);
            }
            // A cancelled choice does nothing.
            const std::optional<std::string> selected = ChooseHistoryInstance(names);
            if (!selected)
                return;
            TMetric* chosen = nullptr;
            {
                std::lock_guard hold(component->Lock);
                // The chosen name is looked up again, stopping at the first match, because the
                // instances may have changed while the dialog was open.
                for (int i = 0; metric->Instances && i < metric->Instances->Count() && !chosen; ++i)
                    if (metric->Instances->Get(i)->Instance == *selected)
                        chosen = metric->Instances->Get(i);
            }
            if (!chosen) {
                Notifier().ShowBox(TBoxKind::Warning, InstanceGoneText);
                return;
            }
            metric = chosen;
        }
        // A null metric from firstMetric is passed on as is.
        StartHistoryView(metric);
    };
    auto addAlarm = [this, component](TMetric* metric) {
        // Without a metric, or for a component with no connection, no alarm is added.
        if (!metric || !component->LiveConnection)
            return;
        TWidgetAlarmPreset preset;
        preset.Connections.Individual = true;
        preset.Connections.ConnectionType = component->LiveConnection->PackageName;
        preset.Connections.Connections = {component->LiveConnection->Name};
        preset.Metric.Datasource = component->GetDatasourceName();
        preset.Metric.Dataset = component->Dataset;
        preset.Metric.Object = component->AObject;
        preset.Metric.Metric = metric->DisplayName;
        preset.Metric.Instance = metric->Instance;
        preset.Metric.Suffix = metric->Suffix;
        // A null view, when there is no alarms view, adds nothing.
        if (TfrmScreenAlarms* view = window_->AlarmsTabForNewAlarm())
            view->AddAlarmOfType(atMetricValueFromWidget, &preset);
    };

    add(menu, "miWhatIsThis", "What is this?", "actBalloonText", true, [component] { component->ShowBalloon(); });
    menu->addSeparator();
    // Only PerMetric splits Assistance into one item per metric; any other kind gives a single
    // item acting on the first metric.
    if (model.Submenus == TRunSubmenus::PerMetric)
        submenu("miAssistance2", "Assistance", "actHelp", model.AssistanceItems, TRunSubmenus::PerMetric, assistance);
    else
        add(menu, "miAssistance", "Assistance...", "actHelp", model.AssistanceEnabled,
            [assistance, firstMetric] { assistance(firstMetric()); });
    // History and Add Alarm share the model's Items and its submenu kind; their single items both
    // use HistoryEnabled.
    if (model.Submenus != TRunSubmenus::None)
        submenu("miViewHistory2", "View History", "alarm:actViewHistory", model.Items, model.Submenus, history);
    else
        add(menu, "miViewHistory", "View History...", "alarm:actViewHistory", model.HistoryEnabled,
            [history, firstMetric] { history(firstMetric()); });
    add(menu, "miEditThresholds", "Edit Thresholds...", "actMetricProperties",
        model.EditThresholdsEnabled && window_->CanEditThresholds(),
        [this, component] { EditThresholds(*component); });
    if (model.Submenus != TRunSubmenus::None)
        submenu("miAddAlarm2", "Add Alarm", "alarm:actAddMetricValueAlarm", model.Items, model.Submenus, addAlarm);
    else
        add(menu, "miAddAlarm", "Add Alarm...", "alarm:actAddMetricValueAlarm", model.HistoryEnabled,
            [addAlarm, firstMetric] { addAlarm(firstMetric()); });
    menu->addSeparator();
    add(menu, "miRefreshComponent", "Refresh Component", "actRefreshPage", true,
        [this, component] { RefreshComponent(*component); });
    menu->addSeparator();
    add(menu, "miCopyComponent", "Copy Component", "actCopy", true, [this, component] { CopyComponent(*component); });
}

void TRunModeMenu::EditThresholds(TComponentHolder& component) {
    // Nothing is saved unless the dialog reports a change.
    if (!window_->CanEditThresholds() || !window_->EditThresholdsDialog(component))
        return;
    // Pending events run before the check below, so a disconnection served during the dialog is
    // seen.
    QCoreApplication::processEvents();
    // A package page's bands live in its connection's thresholds file, read at every connect;
    // the component is looked for again, as anything may have gone while the dialog was open.
    if (!StillOnAPage(window_->Canvas(), &component) || component.GetIsOnCustomPage() || !component.LiveConnection)
        return;
    const TLiveConnection& live = *component.LiveConnection;
    // Refresh threads move bounds and bands under each component's own lock.
    const TComponentReadGuard underLock = [](const TComponentHolder& held, const std::function<void()>& read) {
        WithHolderLock(const_cast<TComponentHolder&>(held), read);
    };
    std::string error;
    if (!SaveThresholdOverrides(live, &error, underLock)) {
        // An empty name leaves the file part out of the message: "Cannot save the thresholds of
        // "X": error".
        const std::string file = ThresholdsFileName(live.Name); // empty for a name no file may take
        Notifier().ShowBox(TBoxKind::Error, "Cannot save the thresholds of \"" + live.Name + "\"" +
                                                (file.empty() ? "" : " to \"" + file + "\"") + ": " + error);
    }
}

std::vector<TVirtualTemplate*> TfrmMain::CanvasPages() const { return PagesOf(thMain); }

// ---- Assistance and history ------------------------------------------------------------------

void TRunModeMenu::ShowAssistance(TMetric* metric) {
    // The form is shared, so its Metric is set afresh before each show.
    auto& form = window_->Forms().Get<TfrmAssistance>();
    form.Metric = metric;
    window_->ShowDialog(form);
}

void TRunModeMenu::StartHistoryView(TMetric* metric) {
    auto& form = window_->Forms().Get<TfrmHistory>();
    // TargetTime and Metric are set afresh on each start, since the form is reused.
    form.TargetTime = 0;
    form.Metric = metric;
    form.StartHistoryView();
}

std::optional<std::string> TRunModeMenu::ChooseHistoryInstance(const std::vector<std::string>& instances) {
    auto& list = window_->Forms().Get<TfrmHistoryInstanceList>();
    // The list is refilled and SelectedInstance cleared, so an earlier pick cannot be returned.
    list.lbInstances->clear();
    for (const std::string& instance : instances)
        list.lbInstances->addItem(QString::fromStdString(instance));
    list.SelectedInstance.clear();
    // Any result other than Accepted gives no instance.
    if (list.exec() != QDialog::Accepted)
        return std::nullopt;
    return list.SelectedInstance;
}

// ---- Refresh requests ------------------------------------------------------------------------

void TRunModeMenu::RefreshPage(bool infoOnly, bool fromCommand) {
    TVirtualTemplate* page = window_->ShownPage();
    // With no page shown, nothing is refreshed.
    if (!page)
        return;
    std::vector<TComponentHolder*> components;
    for (const auto& component : page->Components)
        components.push_back(component.get());
    // A page holding only decorations has nothing to refresh.
    if (std::none_of(components.begin(), components.end(),
                     [](const TComponentHolder* c) { return !c->IsDecoration(); }))
        return;
    // Cancel is offered only when the refresh does not come from the command.
    StartRefreshRequests(components, infoOnly, !fromCommand, "Refreshing page.\r\nPlease wait...");
}

void TRunModeMenu::RefreshComponent(TComponentHolder& component) {
    // A component refresh is never limited to information objects and offers no Cancel.
    StartRefreshRequests({&component}, false, false, "Refreshing component.\r\nPlease wait...");
}

void TRunModeMenu::CopyComponent(TComponentHolder& component) {
    window_->Clipboard().Clear();
    window_->Clipboard().CopyComponent(component);
}

// A connection with no running thread would never end its request: it takes no part, and
// with none taking part nothing is shown or disabled at all.
bool TRunModeMenu::StartRefreshRequests(const std::vector<TComponentHolder*>& components, bool infoOnly,
                                    bool offerCancel, const QString& text) {
    std::vector<TLiveConnection*> connections;
    // Each live connection is taken once, however many components share it; decorations and
    // components without a connection are skipped.
    for (TComponentHolder* component : components)
        if (!component->IsDecoration() && component->LiveConnection && !Finished(*component->LiveConnection) &&
            std::find(connections.begin(), connections.end(), component->LiveConnection) == connections.end())
            connections.push_back(component->LiveConnection);
    if (connections.empty())
        return false;
    // Registering metrics changes the lists the threads walk: they are parked meanwhile.
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox(connections, text);
    if (!holds)
        return false;
    // Metrics are registered only while the threads are parked; infoOnly limits this to
    // information objects.
    for (TComponentHolder* component : components)
        if (!component->IsDecoration() && !component->GetMetricsRegistered() &&
            (!infoOnly || component->IsInformationObject))
            component->RegisterMetrics(true);
    // Requests are built with every canvas page passed in, not just the components given.
    std::vector<TConnectionRefresh> requests = BuildRefreshRequests(components, infoOnly, PagesOf(window_->Canvas()));
    // Any earlier list is replaced: only this request's connections are tracked from here on.
    refreshingConnections_.clear();
    for (TConnectionRefresh& request : requests)
        if (!request.Request.RequestDatasources.empty() && !Finished(*request.Connection))
            refreshingConnections_.push_back(request.Connection);
    // Nothing is asked of any thread, so the box is not shown and the window stays enabled.
    if (refreshingConnections_.empty())
        return false;
    TfrmPleaseWait& box = window_->Forms().Get<TfrmPleaseWait>();
    std::function<void()> cancel;
    if (offerCancel)
        cancel = [this, &box] {
            box.btnCancel->setEnabled(false);
            if (TVirtualTemplate* shown = window_->ShownPage())
                shown->RefreshedOnce = false;
            for (TLiveConnection* live : refreshingConnections_)
                if (live->RefreshThread)
                    live->RefreshThread->AbortRequest = true;
        };
    // Enabled again, because an earlier Cancel left it disabled.
    box.btnCancel->setEnabled(true);
    box.ShowMessage(text, cancel);
    // The window stays disabled until FinishPageRefresh runs or a connection is lost.
    window_->SetWindowEnabled(false);
    // Requests are handed only to connections kept in the list, whose threads are known to be
    // running, and each request is moved out.
    for (TConnectionRefresh& request : requests)
        if (std::find(refreshingConnections_.begin(), refreshingConnections_.end(), request.Connection) !=
            refreshingConnections_.end())
            request.Connection->RefreshThread->RequestComponentRefresh(std::move(request.Request));
    return true; // the holds go now: the threads run the requests
}

void TRunModeMenu::FinishPageRefresh(bool aborted) {
    // The trace records whether the refresh was stopped or ended.
    window_->Trace("21", aborted ? "page refresh stopped" : "page refresh ended");
    refreshingConnections_.clear();
    window_->SetWindowEnabled(true);
    TfrmPleaseWait& box = window_->Forms().Get<TfrmPleaseWait>();
    box.HideMessage();
    // Re-enabled so the next request's Cancel works.
    box.btnCancel->setEnabled(true);
    // After a cancel, the cover stays up and shows the stopped text; otherwise it is hidden.
    if (aborted)
        window_->ShowPageRefreshStopped();
    else
        window_->ShowPageMessagePanel(false);
}

void TfrmMain::ShowPageMessagePanel(bool show) {
    if (show) {
        // The text is cleared each time the cover is shown, so an earlier message such as the
        // stopped text does not linger.
        lblMessageBlankOut->setText(QString());
        panMessageBlankOut->show();
        // Raised so it sits above the canvas.
        panMessageBlankOut->raise();
    } else if (panMessageBlankOut->isVisible()) {
        if (TVirtualTemplate* page = ShownPage(); page && LiveConnections().Count() > 0)
            page->RepaintPage();
        panMessageBlankOut->hide();
    }
    // The window is activated in every case, shown or hidden.
    activateWindow();
}

} // namespace zt

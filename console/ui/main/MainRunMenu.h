#pragma once
// TRunModeMenu: the run mode's component menu (popComponentNonDesign), the component balloon's
// commands, and the page and component refresh requests they start, with the wait box and its
// Cancel. The window owns it and lends it the view IRunMenuWindow.
//
// Threads: GUI thread only (a refresh thread's end of a request reaches it through the
// window's port).
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDialog;
class QMenu;
class QTreeWidget;
class QWidget;

namespace zt {

class IHolderPort;
class TComponentClipboard;
class TComponentHolder;
class TFormRegistry;
class TLiveConnection;
class TMetric;
class TMonTemplateHolder;
class TVirtualTemplate;
class TfrmBalloon;
class TfrmScreenAlarms;

// The long-lived dialogs the run-mode menu opens (the assistance tips and the choice of an
// instance to show the history of), children of parent.
void RegisterRunMenuForms(TFormRegistry& forms, QWidget* parent);

// What the run-mode menu needs of the main window.
class IRunMenuWindow {
public:
    virtual ~IRunMenuWindow() = default;

    // The page canvas, whose pages own every component; null once it is gone.
    virtual TMonTemplateHolder* Canvas() const = 0;
    // The page on show; null when none is.
    virtual TVirtualTemplate* ShownPage() const = 0;
    virtual QTreeWidget* PageTree(bool custom) const = 0;
    // The picture of the window's command of that name ("alarm:<name>": the alarms view's).
    virtual QIcon CommandIcon(std::string_view name) const = 0;
    virtual TFormRegistry& Forms() const = 0;
    virtual void ShowDialog(QDialog& dialog) = 0;
    virtual TComponentClipboard& Clipboard() = 0;
    // Switches to the Alarms tab without the alarms view's hint (a wizard opens beside it);
    // the alarms view, null when there is none.
    virtual TfrmScreenAlarms* AlarmsTabForNewAlarm() = 0;
    // The thresholds-only Metric Properties dialog: whether the program has it, and true when
    // it closed with OK.
    virtual bool CanEditThresholds() const = 0;
    virtual bool EditThresholdsDialog(TComponentHolder& component) = 0;
    // The window takes no input while a page refresh runs.
    virtual void SetWindowEnabled(bool enabled) = 0;
    // The cover over the page: shown empty, hidden, or telling that the refresh was stopped.
    virtual void ShowPageMessagePanel(bool show) = 0;
    virtual void ShowPageRefreshStopped() = 0;
    virtual void Trace(const std::string& step, const std::string& what) const = 0;
};

class TRunModeMenu {
public:
    // The menu and the balloon are made as children of parent; the component holders' menu
    // and balloon handlers lead here until the object goes.
    TRunModeMenu(std::unique_ptr<IRunMenuWindow> window, QWidget* parent);
    ~TRunModeMenu();
    TRunModeMenu(const TRunModeMenu&) = delete;
    TRunModeMenu& operator=(const TRunModeMenu&) = delete;

    // popComponentNonDesign, the run-mode pop-up menu of components that show metrics.
    QMenu* Menu() const { return popComponentNonDesign_; }
    // Opens popComponentNonDesign for component at a screen point.
    void ShowRunModeMenu(TComponentHolder& component, QPoint global);
    // Refreshes the shown page's components (infoOnly: its information components), through
    // the refresh threads; a first display's refresh (not fromCommand) offers Cancel.
    void RefreshPage(bool infoOnly, bool fromCommand);
    void RefreshComponent(TComponentHolder& component);
    // "Edit Thresholds..." of the menu and the balloon: the thresholds-only dialog; on OK a
    // package page's bands are saved in its connection's thresholds file.
    void EditThresholds(TComponentHolder& component);
    void CopyComponent(TComponentHolder& component);
    // The metric's assistance window, and its history viewer (metric chosen, instance included).
    void ShowAssistance(TMetric* metric);
    void StartHistoryView(TMetric* metric);
    // The instance list dialog: the chosen instance, or nothing on Cancel.
    std::optional<std::string> ChooseHistoryInstance(const std::vector<std::string>& instances);
    // A balloon's page link (MainBalloon.cpp): the caption of the page with that identifier
    // (nothing: no such page), and showing the linked page in the component's page tree.
    std::optional<std::string> LinkedPageCaption(const std::string& pageId) const;
    void OpenLinkedPage(IHolderPort* holder, const std::string& pageId);

    // A refresh thread has ended the request of live.
    void EndRefreshRequest(TLiveConnection& live);
    // The connection goes: a later request's end must not reach it, and when the refresh
    // waited for it alone, the refresh is over.
    void ForgetRefreshingConnection(TLiveConnection& live);
    // The live connections taking part in the page refresh under way.
    const std::vector<TLiveConnection*>& RefreshingConnections() const { return refreshingConnections_; }

private:
    void InstallBalloon(QWidget* parent); // MainBalloon.cpp
    void BuildRunModeMenu();
    // Hands the requests to their threads under the wait box; false when none took one.
    bool StartRefreshRequests(const std::vector<TComponentHolder*>& components, bool infoOnly,
                              bool offerCancel, const QString& text);
    void FinishPageRefresh(bool aborted);

    std::unique_ptr<IRunMenuWindow> window_;
    QMenu* popComponentNonDesign_;
    // The component whose menu is open; looked for on the canvas before each use (a
    // disconnection served while the menu is open frees it with its page).
    TComponentHolder* menuComponent_ = nullptr;
    std::vector<TLiveConnection*> refreshingConnections_;
    // The balloon window, a child of the window: its commands lead here while this lives.
    QPointer<TfrmBalloon> balloon_;
    // Ends the menu's connections with this object.
    QObject lifetime_;
};

} // namespace zt

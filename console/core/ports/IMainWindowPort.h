#pragma once
// The main window as the monitoring core sees it: its state (closing, which tab is shown,
// which page is on show) and the steps it runs for the refresh threads and their waiting
// threads. Apart from Closing, VisualTabShown, ExceptionCallback, MarkPageItemsDue and
// IsPageUnavailable, which any thread may call, every operation runs in the GUI thread
// (workers reach it through IGuiBridgePort::Synchronize).
// The dashboard's steps at the end do nothing unless the window overrides them.
#include <string>
#include <vector>

namespace zt {

class TLiveConnection;

// One connection that a connect run could not connect, as the failed-connections window lists it.
struct TFailedConnection {
    std::string Name;
    std::string Package;
    std::string Error;
};
class IHolderPort;
class IPagePort;

class IMainWindowPort {
public:
    virtual ~IMainWindowPort() = default;

    // Any thread.
    virtual bool Closing() const = 0;
    // Any thread: the "Visual" tab is the one shown.
    virtual bool VisualTabShown() const = 0;
    // Any thread, never blocks: a bug report (BugReportText) for the unexpected-error dialog,
    // dropped while closing. Without a window of its own it goes to standard error.
    virtual void ExceptionCallback(const std::string& report) noexcept;

    // GUI thread: the page on show, or null.
    virtual IPagePort* CurrentPage() const = 0;
    // GUI thread: the connection's pages are marked unavailable in the page tree while it is
    // not Connected and available again once it is; the tree is redrawn and the page on show
    // covered (or uncovered) by the "Connection not available" notice.
    virtual void UpdateUnavailablePages(TLiveConnection& live) = 0;
    // GUI thread: the tree items of the connection's pages are redrawn (their states changed).
    virtual void RepaintPageItems(TLiveConnection& live) = 0;
    // Any thread, never blocks: RepaintPageItems runs soon in the GUI thread, once for the
    // connections marked until then, for live when it is still listed. False when the window
    // does not offer it: the caller then has RepaintPageItems run itself.
    virtual bool MarkPageItemsDue(const TLiveConnection& /*live*/) { return false; }
    // GUI thread: a requested component refresh of the connection's refresh thread has ended
    // (read its ConnectionUp and AbortRequest; clear AbortRequest when the request is over).
    virtual void EndRefreshRequest(TLiveConnection& live) = 0;
    // GUI thread: a custom page set whose refresh has just ended is selected and shown.
    virtual void SelectLoadedCustomPageSet() = 0;
    virtual void HideConnectionScreen() = 0;

    // GUI thread, for the waiting threads of closing and of disconnecting one connection.
    virtual void DisconnectAllAndClose() = 0;
    virtual void RemoveConnection(TLiveConnection& live) = 0;

    // ---- What the dashboard pages and their components ask -----------------------------------

    // Any thread: the page's tree item is among the unavailable pages (its connection is lost).
    virtual bool IsPageUnavailable(const IPagePort& /*page*/) const { return false; }
    // GUI thread: outside design mode the page trees refuse a page that is not selectable.
    virtual void SetPageSelectable(const IPagePort& /*page*/, bool /*selectable*/) {}
    // GUI thread: the component selected in design mode (null: none), for the property
    // dialogs and the status bar.
    virtual void SetSelectedComponent(IHolderPort* /*component*/) {}
    // GUI thread: the kind of the component the next click on the canvas creates (0: none).
    virtual int NewComponentType() const { return 0; }
    // GUI thread: a click meant for the page canvas, in canvas coordinates (button and
    // modifiers as Qt numbers them); it creates the new component there.
    virtual void PageMouseDown(int /*button*/, int /*modifiers*/, int /*x*/, int /*y*/) {}
    // GUI thread: the custom page set of this page has unsaved changes.
    virtual void MarkCustomPagesModified(IPagePort& /*page*/) {}
    // GUI thread: the status bar shows the selected component's place again.
    virtual void RepaintStatusBar() {}
    // Any thread: shows the warning once per run for that key ("connection;dataset;object;
    // metric"); a worker never waits for it.
    virtual void ShowConnectionWarning(const std::string& /*key*/, const std::string& /*text*/) {}

    // ---- The steps of a connect run (TConnectionThread), GUI thread --------------------------

    // The connection screen shows "connecting" with the text.
    virtual void ShowStatus(const std::string& /*text*/) {}
    // "Connection '<name>' is already active." (a warning); the name leaves the run.
    virtual void WarnAlreadyActive(const std::string& /*name*/) {}
    // The new connection's package pages go into the package tree, whose root is selected.
    virtual void ShowConnectionInTree(TLiveConnection& /*live*/) {}
    virtual void ShowFailedConnections(const std::vector<TFailedConnection>& /*failed*/) {}
    // The tab strip goes to "Visual" and the tab change runs even while the tabs look inactive.
    virtual void SwitchToVisualTab() {}
    // Tabs look active, alarm counters enabled, the current page shown and repainted.
    virtual void ShowCurrentPage() {}
    // No connection is live after the run: the idle screen.
    virtual void ResetConnectScreen() {}
    virtual void ShowStartedImage() {}
    // The connection screen goes; the status bar is repainted.
    virtual void EndConnectScreen() {}
    // The first connection of an idle console is live: the alarm counters start.
    virtual void MarkMonitoringStart() {}
    // The run's progress, 0 to 100 (queued by the run, never waited for).
    virtual void ConnectProgress(int /*percent*/) {}
};

IMainWindowPort& MainWindow(); // throws std::logic_error when none is registered
IMainWindowPort* MainWindowOrNull();
void SetMainWindowPort(IMainWindowPort* port);

} // namespace zt

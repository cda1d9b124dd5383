#pragma once
// The main window as the monitoring core sees it: its state (closing, which tab is shown,
// which page is on show) and the steps it runs for the refresh threads and their waiting
// threads. Apart from Closing and VisualTabShown, which any thread may read, every
// operation runs in the GUI thread (workers reach it through IGuiBridgePort::Synchronize).
namespace zt {

class TLiveConnection;
class IPagePort;

class IMainWindowPort {
public:
    virtual ~IMainWindowPort() = default;

    // Any thread.
    virtual bool Closing() const = 0;
    // Any thread: the "Visual" tab is the one shown.
    virtual bool VisualTabShown() const = 0;

    // GUI thread: the page on show, or null.
    virtual IPagePort* CurrentPage() const = 0;
    // GUI thread: the connection's pages are marked unavailable in the page tree while it is
    // not Connected and available again once it is; the tree is redrawn and the page on show
    // covered (or uncovered) by the "Connection not available" notice.
    virtual void UpdateUnavailablePages(TLiveConnection& live) = 0;
    // GUI thread: the tree items of the connection's pages are redrawn (their states changed).
    virtual void RepaintPageItems(TLiveConnection& live) = 0;
    // GUI thread: a requested component refresh of the connection's refresh thread has ended
    // (read its ConnectionUp and AbortRequest; clear AbortRequest when the request is over).
    virtual void EndRefreshRequest(TLiveConnection& live) = 0;
    // GUI thread: a custom page set whose refresh has just ended is selected and shown.
    virtual void SelectLoadedCustomPageSet() = 0;
    virtual void HideConnectionScreen() = 0;

    // GUI thread, for the waiting threads of closing and of disconnecting one connection.
    virtual void DisconnectAllAndClose() = 0;
    virtual void RemoveConnection(TLiveConnection& live) = 0;
};

IMainWindowPort& MainWindow(); // throws std::logic_error when none is registered
IMainWindowPort* MainWindowOrNull();
void SetMainWindowPort(IMainWindowPort* port);

} // namespace zt

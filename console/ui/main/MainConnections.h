#pragma once
// TConnectCommands: connecting and disconnecting in the main window: the Connections and New
// Connection commands, a connect run with its Cancel button and the steps it has the GUI
// thread do on the connection screen, and the disconnection of one live connection. The
// window owns it and lends it the view IConnectWindow; the package tree a run fills is the page
// trees' (TPageTrees).
//
// Threads: GUI thread only (a run's worker reaches it through the window's port).
#include "console/core/Connections.h"
#include "console/ui/main/GraphicsMisc.h"

#include <QObject>
#include <QPoint>

#include <memory>
#include <string>
#include <vector>

class QDialog;
class QPushButton;
class QWidget;

namespace zt {

class TFormRegistry;
class TLiveConnection;

// What connecting needs of the main window.
class IConnectWindow {
public:
    virtual ~IConnectWindow() = default;

    virtual TConnectionScreenState ScreenState() const = 0;
    virtual void ShowConnectionScreen(TConnectionScreenState state, const std::string& text) = 0;
    virtual void HideConnectionScreen() = 0;
    // The connecting screen's progress bar, 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // Null in tests that run the window without the program's forms.
    virtual TFormRegistry* Forms() const = 0;
    // A modal dialog over the window.
    virtual void ShowDialog(QDialog& dialog) = 0;
    // The connection Disconnect acts on: the package page's on show, else that of the package
    // tree's selected root (one whose pages could not be read); null when neither names one.
    virtual TLiveConnection* ShownConnection() const = 0;
    // Whether the tab strip and the alarm counters look active, kept while a disconnection
    // is asked for and given back when it is refused.
    struct TLooks {
        bool TabsActive = true;
        bool CountersEnabled = true;
    };
    virtual TLooks Looks() const = 0;
    virtual void SetLooks(TLooks looks) = 0;
    // Closes the custom page sets that show live, asking first; false when the user refused.
    virtual bool CloseLinkedCustomPages(TLiveConnection& live) = 0;
    virtual void RemoveConnection(TLiveConnection& live) = 0;
    virtual void RepaintStatusBar() = 0;
    // A line of the lifecycle trace (the end-to-end tests wait for some).
    virtual void Trace(const std::string& step, const std::string& what) const = 0;
};

class TConnectCommands {
public:
    // The Cancel button goes on screen, under the progress bar.
    TConnectCommands(std::unique_ptr<IConnectWindow> window, QWidget* screen);
    ~TConnectCommands();
    TConnectCommands(const TConnectCommands&) = delete;
    TConnectCommands& operator=(const TConnectCommands&) = delete;

    // The Connections dialog (or, without a package, the notice that one is needed).
    void actConnectionsExecute();
    void actNewConnectionExecute();
    void actDisconnectExecute();
    // Starts a connect run of the names (the Connections dialog's Connect); false, after the
    // warning, while another run, a disconnection or a page load is going on.
    bool ConnectConnections(const std::vector<std::string>& names);
    // The run in progress (null when none); Cancel on the connection screen cancels it.
    TConnectionThread* Run() const { return run_.get(); }
    void CancelConnectRun();
    // A run still going is cancelled and waited for (the window goes); its last steps are
    // still served meanwhile.
    void AbandonRun();
    // Closes the sets linked to live, waits (with the wait box) until its refresh thread is
    // parked and removes it; false when the user refused or cancelled (nothing changed).
    bool DisconnectConnection(TLiveConnection& live);

    // ---- A connect run's steps (the window's port hands them on) ------------------------------
    void ShowStatus(const std::string& text);
    void WarnAlreadyActive(const std::string& name);
    void ShowFailedConnections(const std::vector<TFailedConnection>& failed);
    void ResetConnectScreen();
    void EndConnectScreen();
    // Cancel under the progress bar, placed where the connecting screen's painting put the bar.
    void PlaceCancel(QPoint bar, int barHeight);

    // Clocks and limits of connect runs (tests shorten them).
    TConnectTiming Timing;

private:
    void ReapConnectRun();
    void TraceConnectRunEnd();

    std::unique_ptr<IConnectWindow> window_;
    QWidget* screen_;
    QPushButton* btnCancelConnect_; // a child of screen_, found by its object name
    std::unique_ptr<TConnectionThread> run_;
    // Ends the deferred reaps of a run with this object.
    QObject lifetime_;
};

} // namespace zt

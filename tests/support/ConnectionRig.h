#pragma once
// Everything a live connection and its refresh thread need in a test, made in the test's
// thread (which becomes the GUI thread): a program folder, the program's locks, a std-only
// GUI bridge, the error logs, and the fakes of the main window, the requesting dialogs, the
// alarm engine, the alarm-actions form and the notifier (all registered). Datasources are
// copies of the scriptable test datasource; packs are copies of the test pack. Connections made here are listed in
// LiveConnections; the rig stops their threads and frees them when it goes.
#include "console/core/Logs.h"
#include "console/core/ProgramLocks.h"
#include "console/core/StdGuiBridge.h"
#include "tests/support/FakeAlarmActions.h"
#include "tests/support/FakeAlarms.h"
#include "tests/support/FakeHolder.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/FakeRefreshClock.h"
#include "tests/support/FakeRequestDialogs.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestDatasource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zt {
class TLiveConnection;
}

namespace zt::test {

class ConnectionRig {
public:
    ConnectionRig();
    ~ConnectionRig();
    ConnectionRig(const ConnectionRig&) = delete;
    ConnectionRig& operator=(const ConnectionRig&) = delete;

    // Installs a copy of the test datasource (with an empty catalogue) and scripts it; it is
    // loaded by LoadDatasources.
    TestDatasource InstallDatasource(const std::string& name, const std::string& script = "");
    void LoadDatasources();
    // Installs the test pack as package; control is its control file. Answers its folder.
    std::string InstallPack(const std::string& package, const std::string& control = "");

    // A live connection with one datasource connection per name, listed in LiveConnections
    // (not connected: call ConnectAll or start its thread).
    TLiveConnection& AddConnection(const std::string& name, const std::string& package,
                                   const std::vector<std::string>& datasources,
                                   const std::string& settings = "Computer=Server");
    // The common connection: installs the test pack as the available package "Pack", loads the
    // datasources installed and adds "Server A" of it over datasource (not connected).
    TLiveConnection& AddServerA(const std::string& datasource = "DS");
    // A holder registered with the connection's datasource connection for datasource, on a
    // page of the connection (the first page unless onNewPage), with one metric per name.
    FakeHolder& AddHolder(TLiveConnection& live, const std::string& datasource,
                          const std::vector<std::string>& metrics, bool onNewPage = false);
    FakePage& PageOf(TLiveConnection& live, int index = 0);

    // Serves the GUI bridge until done() holds (false when the time ran out first).
    bool Pump(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // Ends live's thread in its n-th cycle, counted by the window's "RepaintPageItems <name>"
    // and "MarkPageItemsDue <name>" steps since the rig began (it finishes that cycle, then stops), so the counts a test reads
    // afterwards do not depend on how fast it stops the thread. A hook set before is served too.
    void TerminateAtCycle(TLiveConnection& live, int n);
    // Runs live's thread until it ends so and stops it; the window's hook is then the one set
    // before. False when the thread did not end within guard or did not stop.
    bool RunCycles(TLiveConnection& live, int n, std::chrono::milliseconds guard = std::chrono::minutes(2));
    // The lines of one error log, each "<day>;<connection>;<message>".
    std::vector<std::string> Log(bool dataRetrieval) const;
    // The messages of one error log (what follows the connection name).
    std::vector<std::string> LogMessages(bool dataRetrieval) const;

    TempProgramFolder Program;
    ProgramLocks Locks;
    StdGuiBridge Bridge;
    TErrorLogs ErrorLogs{[] { return 1000; }};
    FakeNotifier Notifier;
    FakeMainWindow Window;
    FakeRequestDialogs Dialogs;
    FakeAlarms Alarms;
    FakeAlarmActions AlarmActions; // the pop-ups the alarm actions show
    FakeRefreshClock Clock;

private:
    std::vector<std::unique_ptr<FakeHolder>> holders_;
    std::vector<std::pair<TLiveConnection*, std::unique_ptr<FakePage>>> pages_;
};

} // namespace zt::test

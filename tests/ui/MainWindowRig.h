#pragma once
// The whole console in-process for a test: a temporary program folder, a scripted notifier,
// a fake launcher and TConsoleProgram started on them (offscreen). Datasources installed before
// Start are loaded by the window's creation. Every lifecycle step is recorded.
#include "console/ui/main/Program.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestDatasource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTreeWidget;

namespace zt {
class TComponentHolder;
class TfrmMain;
class TMonTemplateHolder;
class TLiveConnection;
class TMetric;
}

namespace zt::test {

class MainWindowRig {
public:
    MainWindowRig();
    ~MainWindowRig(); // finishes a program still running
    MainWindowRig(const MainWindowRig&) = delete;
    MainWindowRig& operator=(const MainWindowRig&) = delete;

    // A copy of the test datasource under Datasources/<name>/ with an empty catalogue, scripted.
    TestDatasource InstallDatasource(const std::string& name, const std::string& script = "");
    // The test pack as an installed package.
    void InstallPackage(const std::string& name);
    // The package the tests connect through the window: the test pack as package "Test" mapped
    // onto the test datasource "TestDatasource" (installed with script), the connections' hint
    // of the first connect run switched off. Before Start.
    TestDatasource InstallTestPackage(const std::string& script = "value * = 5");
    // Each name made a connection of package "Test" (both refresh intervals a second) and
    // connected through the window's own connect run; false when the run did not start or did
    // not end within the guard.
    bool ConnectThroughWindow(const std::vector<std::string>& names);
    // Shows the main window and waits until it is exposed; false when the guard ran out first.
    bool ShowMain();

    // A live connection of the running program over the named datasources, connected and
    // refreshing (its refresh thread started), listed in LiveConnections.
    TLiveConnection& AddConnection(const std::string& name, const std::string& package,
                                   const std::vector<std::string>& datasources);

    // Makes component show Data;CPU;Load of live's datasource as a performance component (its
    // metric not registered yet): the metric the tests' datasources script.
    static TMetric& ShowLoad(TComponentHolder& component, TLiveConnection& live, const std::string& datasource);

    // Starts the program (up to its first showing); false when it ended at once.
    bool Start(const std::string& firstParameter = "");
    // Ends it as the end of the event loop would; answers the exit code.
    int Finish();
    bool Running() const { return program_ != nullptr; }

    TfrmMain& Main() const;
    TConsoleProgram& Program() const { return *program_; }
    // Processes Qt events until done() holds; false when the guard ran out first.
    static bool Pump(const std::function<bool()>& done,
                     std::chrono::milliseconds guard = std::chrono::seconds(60));
    // The steps traced so far, "<step> <what>".
    const std::vector<std::string>& Steps() const { return steps_; }
    // The step numbers traced so far, repeats removed.
    std::vector<std::string> StepNumbers() const;

    TempProgramFolder Folder;
    FakeNotifier Notifier;
    FakeLauncher Launcher;
    TConsoleOptions Options; // adjusted by a test before Start

private:
    std::unique_ptr<TConsoleProgram> program_;
    std::vector<std::string> steps_;
};

// The window's controls the tests reach most, found by object name as the window keeps them
// to itself: the package tree (tvTemplates), the custom tree (tvCustom) and the page canvas
// (thMain).
QTreeWidget* PackageTree(const TfrmMain& main);
QTreeWidget* CustomTree(const TfrmMain& main);
TMonTemplateHolder* Canvas(const TfrmMain& main);

} // namespace zt::test

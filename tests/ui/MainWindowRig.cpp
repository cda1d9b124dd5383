/*
 * Runs the whole console in-process for a test. Datasources, packages and settings are written
 * into the temporary program folder first; Start then builds a TConsoleProgram from a copy of
 * Options and keeps it until Finish or the destructor ends it. Main throws while no program is
 * running, so connecting, showing and adding connections must come after a successful Start.
 * Waiting is done by Pump, which drives Qt's event loop until a condition holds or the guard runs
 * out. Each trace step the program reports is appended to steps_, from which StepNumbers derives
 * the step sequence.
 */
#include "tests/ui/MainWindowRig.h"

#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainConnections.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/ComponentHolder.h"
#include "TestPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QWindow>

#include <stdexcept>

namespace zt::test {

// The options point at the rig's own fakes, so any program started from a copy of them notifies
// and launches through Notifier and Launcher.
MainWindowRig::MainWindowRig() {
    Options.Notifier = &Notifier;
    Options.Launcher = &Launcher;
}

// A program left running is ended through Finish, so its exit path still runs; the exit code is
// dropped.
MainWindowRig::~MainWindowRig() {
    if (program_)
        Finish();
}

TestDatasource MainWindowRig::InstallDatasource(const std::string& name, const std::string& script) {
    Folder.InstallDatasource(name, TestDatasource::LibraryPath());
    Folder.WriteFile("Datasources/" + name + "/Metrics.cfg",
                     "<DATASOURCE NAME=\"" + name + "\" VERSION=\"1.0\"/>");
    // The datasource wraps the installed folder; an empty script leaves it unscripted.
    TestDatasource datasource(Folder.File("Datasources/" + name));
    if (!script.empty())
        datasource.Script(script);
    return datasource;
}

void MainWindowRig::InstallPackage(const std::string& name) {
    Folder.InstallPackage(name, kFixtureDir + "/TestPack.so");
    // With a package installed the first activation would open the (modal) Connections
    // dialog; a test that wants it switches the setting on again afterwards.
    ChangeSettings([](TSettings& s) { s.ShowConnectionsOnStartup = false; });
    SaveSettings();
}

TestDatasource MainWindowRig::InstallTestPackage(const std::string& script) {
    TestDatasource datasource = InstallDatasource("TestDatasource", script);
    InstallPackage("Test");
    Folder.WriteFile("Packages/Test/TestPack.control", "Map=[TestDatasource]\\r\\nComputer=Server");
    ChangeSettings([](TSettings& s) { s.GettingStarted_Connections = false; });
    SaveSettings();
    return datasource;
}

bool MainWindowRig::ConnectThroughWindow(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!CreateConnectionKey(name, "Test", {"Computer=alpha"}))
            return false;
        // Both refresh intervals are one second, so a connected run refreshes quickly.
        WriteRefreshIntervals(name, MakeTimeSpan(1, tuSeconds), MakeTimeSpan(1, tuSeconds));
    }
    TConnectCommands& connecting = Main().Connecting();
    // Pump runs only when the connect run was started; the run counts as over once Run() answers
    // null, and the result is false if that does not happen within the default guard.
    return connecting.ConnectConnections(names) && Pump([&] { return connecting.Run() == nullptr; });
}

bool MainWindowRig::ShowMain() {
    Main().show();
    // The window handle is checked before isExposed because it can be null until the native window
    // is created.
    return Pump([&] { return Main().windowHandle() && Main().windowHandle()->isExposed(); });
}

TLiveConnection& MainWindowRig::AddConnection(const std::string& name, const std::string& package,
                                             const std::vector<std::string>& datasources) {
    auto live = std::make_unique<TLiveConnection>(name);
    live->PackageName = package;
    live->Settings = "Computer=Server";
    for (const auto& datasource : datasources) {
        auto connection = std::make_unique<TDatasourceConnection>(name);
        connection->DatasourceName = datasource;
        connection->Settings = live->Settings;
        live->AddDatasourceConnection(std::move(connection));
    }
    std::string error;
    if (!live->ConnectAll(error))
        throw std::runtime_error("MainWindowRig::AddConnection: " + error);
    // The reference is taken before ownership moves into LiveConnections, because live is empty
    // after the move; the refresh thread starts only once the connection is listed.
    TLiveConnection& listed = *live;
    LiveConnections().Add(std::move(live));
    listed.StartRefreshThread();
    return listed;
}

TMetric& MainWindowRig::ShowLoad(TComponentHolder& component, TLiveConnection& live,
                                 const std::string& datasource) {
    component.SetLiveConnection(&live);
    component.SetDatasourceConnection(live.FindDatasourceConnection(datasource));
    component.Dataset = "Data";
    component.AObject = "CPU";
    component.IsInformationObject = false;
    // The metric is made with new and passed to the component's Metrics list through Add; the
    // returned reference points into that list.
    auto* metric = new TMetric;
    metric->Name = "Load";
    component.Metrics->Add(metric);
    return *metric;
}

bool MainWindowRig::Start(const std::string& firstParameter) {
    TConsoleOptions options = Options;
    options.FirstParameter = firstParameter;
    auto trace = options.Trace;
    // Any trace the test set is wrapped, so each step is recorded in steps_ and still forwarded.
    // The lambda captures this, which is why the destructor finishes a running program.
    options.Trace = [this, trace](const std::string& step, const std::string& what) {
        steps_.push_back(step + " " + what);
        if (trace)
            trace(step, what);
    };
    program_ = std::make_unique<TConsoleProgram>(std::move(options));
    if (!program_->Start()) {
        // A failed start drops the program at once, so Running() is false and Main() throws.
        program_.reset();
        return false;
    }
    return true;
}

int MainWindowRig::Finish() {
    if (!program_)
        throw std::logic_error("MainWindowRig::Finish: not running");
    const int code = program_->Finish();
    program_.reset();
    return code;
}

TfrmMain& MainWindowRig::Main() const {
    if (!program_ || !program_->MainForm())
        throw std::logic_error("MainWindowRig::Main: not running");
    return *program_->MainForm();
}

bool MainWindowRig::Pump(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The guard is checked only between passes; each pass processes events for up to 20 ms and
        // then delivers posted events.
        if (timer.elapsed() > guard.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

std::vector<std::string> MainWindowRig::StepNumbers() const {
    std::vector<std::string> numbers;
    for (const std::string& step : steps_) {
        // The number is the text before the first space, or the whole step if it has no space.
        // Only consecutive repeats are dropped: "3 a", "3 b", "4 c", "3 d" gives 3, 4, 3.
        const std::string number = step.substr(0, step.find(' '));
        if (numbers.empty() || numbers.back() != number)
            numbers.push_back(number);
    }
    return numbers;
}

// Each call looks the control up by object name and answers null when no such child exists.
QTreeWidget* PackageTree(const TfrmMain& main) { return main.findChild<QTreeWidget*>("tvTemplates"); }

QTreeWidget* CustomTree(const TfrmMain& main) { return main.findChild<QTreeWidget*>("tvCustom"); }

TMonTemplateHolder* Canvas(const TfrmMain& main) { return main.findChild<TMonTemplateHolder*>("thMain"); }

} // namespace zt::test

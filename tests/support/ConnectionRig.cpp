/*
 * Sets up and tears down the program-wide objects a live connection needs in a test, and owns the
 * holders and pages made for it. The constructor registers the rig's locks, bridge and error logs
 * as the global instances; the destructor stops every refresh thread and unregisters them in
 * reverse. RunCycles runs a refresh thread while the test's thread serves the bridge, ending it
 * through a hook on the window's steps.
 */
#include "tests/support/ConnectionRig.h"

#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/SendEmailThread.h"

#include "TestPaths.h"

namespace zt::test {

ConnectionRig::ConnectionRig() {
    SetProgramLocks(&Locks);
    SetGuiBridgePort(&Bridge);
    SetErrorLogs(&ErrorLogs);
}

ConnectionRig::~ConnectionRig() {
    // Threads first (they use everything below), then the pages and their holders, as
    // disconnecting does; then the connections and the datasources.
    for (TLiveConnection* live : LiveConnections().Items())
        StopRefreshThread(*live);
    // Holders unregister their metrics while the datasource connections they registered with still
    // exist; those go with LiveConnections().Clear() below.
    for (auto& holder : holders_)
        holder->UnregisterMetrics();
    holders_.clear();
    pages_.clear();
    LiveConnections().Clear();
    Datasource_UnloadAll();
    SendEmailThreads().Shutdown(); // e-mails of the test's alarms log through the bridge
    Bridge.Shutdown();
    SetErrorLogs(nullptr);
    // Unregistered in the reverse order of the constructor, once nothing left can use them.
    SetGuiBridgePort(nullptr);
    SetProgramLocks(nullptr);
}

TestDatasource ConnectionRig::InstallDatasource(const std::string& name, const std::string& script) {
    Program.InstallDatasource(name, TestDatasource::LibraryPath());
    // A Metrics.cfg holding only the DATASOURCE element gives the copy an empty catalogue.
    Program.WriteFile("Datasources/" + name + "/Metrics.cfg",
                      "<DATASOURCE NAME=\"" + name + "\" VERSION=\"1.0\"/>");
    TestDatasource datasource(Program.File("Datasources/" + name));
    datasource.Script(script);
    return datasource;
}

void ConnectionRig::LoadDatasources() { Datasource_LoadAll(); }

std::string ConnectionRig::InstallPack(const std::string& package, const std::string& control) {
    const std::string folder = Program.InstallPackage(package, kFixtureDir + "/TestPack.so");
    Program.WriteFile("Packages/" + package + "/TestPack.control", control);
    return folder;
}

TLiveConnection& ConnectionRig::AddConnection(const std::string& name, const std::string& package,
                                              const std::vector<std::string>& datasources,
                                              const std::string& settings) {
    auto live = std::make_unique<TLiveConnection>(name);
    live->PackageName = package;
    live->Settings = settings;
    for (const auto& datasource : datasources) {
        auto connection = std::make_unique<TDatasourceConnection>(name);
        connection->DatasourceName = datasource;
        connection->Settings = settings;
        live->AddDatasourceConnection(std::move(connection));
    }
    // The reference is taken before the unique_ptr moves into LiveConnections; the object itself
    // does not move, so the reference stays valid.
    TLiveConnection& listed = *live;
    LiveConnections().Add(std::move(live));
    return listed;
}

// Finds live's index-th page among pages_ in creation order; if there are fewer, it adds just one,
// so with one page, index 5 answers a new page that is then index 1.
FakePage& ConnectionRig::PageOf(TLiveConnection& live, int index) {
    int seen = 0;
    for (auto& [owner, page] : pages_)
        if (owner == &live && seen++ == index)
            return *page;
    auto page = std::make_unique<FakePage>();
    live.Pages.push_back(page.get());
    pages_.emplace_back(&live, std::move(page));
    return *pages_.back().second;
}

TLiveConnection& ConnectionRig::AddServerA(const std::string& datasource) {
    InstallPack("Pack", "Available=1");
    LoadDatasources();
    return AddConnection("Server A", "Pack", {datasource});
}

FakeHolder& ConnectionRig::AddHolder(TLiveConnection& live, const std::string& datasource,
                                     const std::vector<std::string>& metrics, bool onNewPage) {
    int pageCount = 0;
    for (auto& entry : pages_)
        if (entry.first == &live)
            ++pageCount;
    // pageCount is one past live's last page index, so onNewPage always makes PageOf add a page;
    // otherwise the first page is used, made if needed.
    FakePage& page = PageOf(live, onNewPage ? pageCount : 0);
    auto holder = std::make_unique<FakeHolder>(&live);
    holder->DatasourceName = datasource;
    for (const auto& metric : metrics)
        holder->AddMetric(metric);
    // With no datasource connection of that name the holder stays on the page unregistered.
    if (TDatasourceConnection* connection = live.FindDatasourceConnection(datasource))
        holder->Register(*connection);
    page.Components.push_back(holder.get());
    holders_.push_back(std::move(holder));
    return *holders_.back();
}

bool ConnectionRig::Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return PumpUntil(Bridge, done, timeout);
}

void ConnectionRig::TerminateAtCycle(TLiveConnection& live, int n) {
    auto earlier = Window.OnStep;
    Window.OnStep = [this, &live, n, earlier](const std::string& step) {
        if (earlier)
            earlier(step);
        // A cycle ends with its tree rows redrawn in the GUI thread or marked for it.
        const std::string rows = "RepaintPageItems " + live.Name, marked = "MarkPageItemsDue " + live.Name;
        // Both step kinds count together: with n = 2, a repaint then a mark ends the thread at the
        // mark; the thread only gets told to terminate and finishes that cycle itself.
        if ((step == rows || step == marked) && Window.Count(rows) + Window.Count(marked) == n)
            live.RefreshThread->Terminate();
    };
}

bool ConnectionRig::RunCycles(TLiveConnection& live, int n, std::chrono::milliseconds guard) {
    // Saved before TerminateAtCycle wraps it, so it can be put back once the run ends.
    auto earlier = Window.OnStep;
    TerminateAtCycle(live, n);
    live.StartRefreshThread(Clock.Timing());
    // If the pump times out, && skips StopRefreshThread and the destructor stops the thread later.
    const bool ended = Pump([&] { return live.RefreshThread->Finished.load(); }, guard) && StopRefreshThread(live);
    Window.OnStep = earlier;
    return ended;
}

std::vector<std::string> ConnectionRig::Log(bool dataRetrieval) const {
    std::vector<std::string> lines;
    ErrorLogs.CopyTo(dataRetrieval, lines);
    return lines;
}

std::vector<std::string> ConnectionRig::LogMessages(bool dataRetrieval) const {
    std::vector<std::string> messages;
    for (const auto& line : Log(dataRetrieval)) {
        const size_t first = line.find(';');
        // Drops the first two ';'-separated fields: "1000;Server A;No data" gives "No data", while
        // a line with fewer than two separators is kept whole.
        const size_t second = first == std::string::npos ? first : line.find(';', first + 1);
        messages.push_back(second == std::string::npos ? line : line.substr(second + 1));
    }
    return messages;
}

} // namespace zt::test

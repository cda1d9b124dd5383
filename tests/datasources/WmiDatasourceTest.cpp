// The WMI datasource's operations against the fake provider.
#include <gtest/gtest.h>

#include <cstdio>

#include "datasources/wmi/WmiDatasource.h"
#include "datasources/wmi/provider/FakeWmiProvider.h"
#include "tests/datasources/WmiTestCatalog.h"
#include "tests/support/TempProgramFolder.h"

using namespace zt;

namespace {

using TNames = std::vector<std::string>;

// kLocal has an empty user and password; a local connection with credentials is refused (see
// ConnectRefusals).
const char* const kPerf = "Windows System Performance";
const char* const kInfo = "Windows System Information";
const char* const kLocal = "Server=localhost\r\nUser=\r\nPassword=\r\n";
// These six columns are appended to every performance-class query, but not to information classes
// such as Win32_LogicalDisk or Win32_OperatingSystem.
const std::string kStamps = ", Timestamp_Object, Timestamp_PerfTime, Timestamp_Sys100NS, "
                            "Frequency_Object, Frequency_PerfTime, Frequency_Sys100NS";

TWmiValue U(uint64_t v) { return TWmiValue::UInt(v); }
TWmiValue T(const char* v) { return TWmiValue::Text(v); }

// PercentProcessorTime is read as idle time here (an inverse timer), so busy = 1 - idle share.
TWmiObject Processor(const char* name, uint64_t idle, uint64_t user) {
    return MakeWmiObject({{"Name", T(name)}, {"PercentProcessorTime", U(idle)}, {"PercentUserTime", U(user)}});
}

// The name is a TWmiValue so tests can pass Null or empty names.
TWmiObject Process(const TWmiValue& name, uint64_t threads) {
    return MakeWmiObject({{"Name", name}, {"ThreadCount", U(threads)}});
}

// Size is a TWmiValue so a drive without a medium can have a Null size.
TWmiObject Disk(const char* name, TWmiValue size) {
    return MakeWmiObject({{"DeviceID", T(name)}, {"Size", std::move(size)}});
}

TWmiObject PageFile(const char* name, uint64_t allocated, uint64_t used) {
    return MakeWmiObject({{"Name", T(name)}, {"AllocatedBaseSize", U(allocated)}, {"CurrentUsage", U(used)}});
}

class WmiDatasourceTest : public ::testing::Test {
protected:
    // The TCP class gets one object so the probe that Connect sends for the old TCP class finds
    // it. The catalogue file must exist before the first Connect of a new name reads it.
    WmiDatasourceTest() {
        folder.WriteFile("Datasources/WMI/Metrics.cfg", test::kWmiTestCatalog);
        fake->SetObjects("Win32_PerfRawData_Tcpip_TCP", {MakeWmiObject({{"Name", TWmiValue::Null()}})});
        datasource = std::make_unique<TWmiDatasource>(Services());
    }

    TWmiServices Services() {
        TWmiServices services;
        // Records each host asked about, so tests can check that a reconnect asks nothing new.
        services.IsLocalMachine = [this](const std::string& host) {
            localityAsked.push_back(host);
            // Only "localhost" and the empty name count as this machine.
            return host == "localhost" || host.empty();
        };
        services.Ping = [this](const std::string& host, int timeoutMs) {
            pinged.push_back(host);
            // Every ping is expected to use a 2000 ms timeout.
            EXPECT_EQ(timeoutMs, 2000);
            return pingAnswer;
        };
        // The factory shares fake and lastLogin with the test, so the test can see the login the
        // datasource passed on. No RemoteProvider is set, so other machines are refused.
        services.LocalProvider = FakeWmiFactory(fake, lastLogin);
        services.CatalogFile = folder.File("Datasources/WMI/Metrics.cfg");
        return services;
    }

    // The datasource again, with a provider for other machines too.
    void AllowRemote() {
        // A new datasource is built, so any connection held by the old one is dropped.
        TWmiServices services = Services();
        services.RemoteProvider = FakeWmiFactory(fake, lastLogin);
        datasource = std::make_unique<TWmiDatasource>(services);
    }

    void ConnectLocal() {
        ASSERT_TRUE(datasource->Connect("C", kLocal)) << datasource->GetLastConnectionError();
        // Clearing drops the v4 probe query that Connect sent, so query lists start with the
        // refresh.
        fake->ClearQueries();
    }

    void Add(const char* dataset, const char* object, const char* metric) {
        datasource->AddMetric("C", dataset, object, metric);
    }

    TWmiValue Value(const char* dataset, const char* object, const char* metric,
                    const std::string& instance = "") {
        // An empty instance reads the table's first row.
        TWmiValue value;
        EXPECT_TRUE(datasource->GetValue("C", dataset, object, metric, instance, value))
            << object << ";" << metric << " (" << instance << "): " << datasource->GetLastError("C");
        return value;
    }

    bool ValueFails(const char* dataset, const char* object, const char* metric, const std::string& instance) {
        // Pre-filled so the check proves a failing GetValue empties the output.
        TWmiValue value = T("untouched");
        bool ok = datasource->GetValue("C", dataset, object, metric, instance, value);
        EXPECT_TRUE(value.IsEmpty());
        return !ok;
    }

    TNames Instances(const char* dataset, const char* object) {
        TNames names;
        EXPECT_TRUE(datasource->GetAvailableInstances("C", dataset, object, names));
        return names;
    }

    TWmiValue Bound(const char* object, const char* metric, const std::string& instance, bool isMaximum) {
        TWmiValue value;
        // Bounds are only asked of the performance dataset.
        EXPECT_TRUE(datasource->GetBoundsValue("C", kPerf, object, metric, instance, isMaximum, value))
            << datasource->GetLastError("C");
        return value;
    }

    test::TempProgramFolder folder;
    std::shared_ptr<TFakeWmiProvider> fake = std::make_shared<TFakeWmiProvider>();
    std::shared_ptr<TWmiLogin> lastLogin = std::make_shared<TWmiLogin>();
    TNames localityAsked, pinged;
    // Changed by tests to simulate lost or blocked echoes. It is read on each Connect to another
    // machine.
    TPingResult pingAnswer = TPingResult::Reachable;
    std::unique_ptr<TWmiDatasource> datasource;
};

TEST_F(WmiDatasourceTest, ConnectTakesTheLoginAndReconnectsWithoutReadingAgain) {
    // The unknown key "Other" is ignored and does not fail the connect.
    ASSERT_TRUE(datasource->Connect("C", "Server=localhost\r\nUser=\r\nPassword=s3cret\r\nOther=1"));
    EXPECT_EQ(lastLogin->Server, "localhost");
    EXPECT_EQ(lastLogin->Password, "s3cret");
    EXPECT_TRUE(pinged.empty()); // this machine needs no packet
    // Only one provider connect is counted, so the probe runs over the same connection.
    EXPECT_EQ(fake->ConnectCount(), 1); // the connect; the v4 probe that follows connects no more

    // A reconnect keeps the first parameters and does not read the catalogue again.
    std::remove(folder.File("Datasources/WMI/Metrics.cfg").c_str());
    // localityAsked stays {"localhost"}: the new Server value is not even looked at, yet the
    // provider is connected again (count 2).
    EXPECT_TRUE(datasource->Connect("C", "Server=elsewhere"));
    EXPECT_EQ(localityAsked, (TNames{"localhost"}));
    EXPECT_EQ(fake->ConnectCount(), 2);

    // A new name reads it, and fails without it; the name is then not held.
    EXPECT_FALSE(datasource->Connect("D", kLocal));
    EXPECT_EQ(datasource->GetLastConnectionError(),
              "Cannot load \"" + folder.File("Datasources/WMI/Metrics.cfg") + "\".");
    EXPECT_EQ(datasource->FindConnection("D"), nullptr);

    // A failed reconnect keeps the connection; the provider's text ends in ".".
    fake->FailConnect("Access denied");
    EXPECT_FALSE(datasource->Connect("C", kLocal));
    // The datasource appends "." to the provider's text. Compare 575, where a text already ending
    // in "." is left as is.
    EXPECT_EQ(datasource->GetLastConnectionError(), "Access denied.");
    EXPECT_NE(datasource->FindConnection("C"), nullptr);
    fake->FailConnect("");
    EXPECT_TRUE(datasource->Connect("C", kLocal));
}

TEST_F(WmiDatasourceTest, ConnectRefusals) {
    // Another machine: refused on its name alone, without a lookup or a packet.
    EXPECT_FALSE(datasource->Connect("R", "Server=db7.example.org\r\nUser=admin\r\nPassword=pw"));
    EXPECT_EQ(datasource->GetLastConnectionError(), "Remote machines cannot be monitored from this platform.");
    EXPECT_TRUE(pinged.empty());
    // No login was handed to the provider.
    EXPECT_EQ(lastLogin->Server, "");
    EXPECT_EQ(datasource->FindConnection("R"), nullptr);

    EXPECT_FALSE(datasource->Connect("L", "Server=localhost\r\nUser=admin\r\nPassword=pw"));
    EXPECT_EQ(datasource->GetLastConnectionError(), "User credentials cannot be used for local connections.");

    fake->FailConnect("Provider failure.");
    EXPECT_FALSE(datasource->Connect("F", kLocal));
    EXPECT_EQ(datasource->GetLastConnectionError(), "Provider failure.");
    EXPECT_EQ(datasource->FindConnection("F"), nullptr);

    TWmiServices none = Services();
    none.LocalProvider = nullptr;
    // A datasource with no local provider cannot connect to anything local.
    TWmiDatasource withoutBackend(none);
    EXPECT_FALSE(withoutBackend.Connect("C", kLocal));
    EXPECT_EQ(withoutBackend.GetLastConnectionError(), "No data provider is available for this machine.");
}

TEST_F(WmiDatasourceTest, AnotherMachineIsPingedAtConnectAndIsGoneOnlyWhenItsProviderCannotReachItEither) {
    AllowRemote();
    // Neither the echo nor the provider reaches it.
    pingAnswer = TPingResult::Unreachable;
    fake->FailConnect("10.0.0.9:5985 did not answer");
    // The connect is still tried after an unanswered ping (count 1). Only both failing together
    // gives "Server no longer available.".
    EXPECT_FALSE(datasource->Connect("R", "Server=10.0.0.9\r\nUser=u\r\nPassword=p"));
    EXPECT_EQ(datasource->GetLastConnectionError(), "Server no longer available.");
    EXPECT_EQ(pinged, (TNames{"10.0.0.9"}));
    EXPECT_EQ(fake->ConnectCount(), 1);
    // No echo could be sent at all (no ICMP socket here): the provider's own words.
    pingAnswer = TPingResult::Unknown;
    // With an Unknown ping result the provider's own error text is reported, with "." added.
    EXPECT_FALSE(datasource->Connect("R", "Server=10.0.0.9\r\nUser=u\r\nPassword=p"));
    EXPECT_EQ(datasource->GetLastConnectionError(), "10.0.0.9:5985 did not answer.");
    pingAnswer = TPingResult::Unreachable;

    // The echo goes unanswered (a firewall drops it) but the provider reaches the machine.
    fake->FailConnect("");
    // An unanswered echo alone does not block a connect the provider can make.
    ASSERT_TRUE(datasource->Connect("R", "Server=10.0.0.9\r\nUser=u\r\nPassword=p"));
    EXPECT_EQ(lastLogin->User, "u");

    // Refreshes neither ping nor connect.
    datasource->AddMetric("R", kInfo, "Operating System", "Caption");
    datasource->AddMetric("R", kPerf, "Processor", "PercentProcessorTime");
    fake->SetObjects("Win32_OperatingSystem", {MakeWmiObject({{"Name", T("x")}, {"Caption", T("Debian")}})});
    fake->SetObjects("Win32_PerfRawData_PerfOS_Processor", {Processor("0", 1, 1)});
    EXPECT_TRUE(datasource->RefreshAll("R"));
    EXPECT_TRUE(datasource->RefreshAll("R"));
    // Three pings and three connects came from the three Connect calls; the two refreshes added
    // none.
    EXPECT_EQ(pinged.size(), 3u);
    EXPECT_EQ(fake->ConnectCount(), 3);

    // Gone during a refresh: the refresh ends at the first class that finds it gone, and every
    // refresh answers False until it is back.
    fake->LoseMachine("10.0.0.9:5985 did not answer");
    fake->ClearQueries();
    // Only the first class, Win32_OperatingSystem, was queried before the refresh stopped, even
    // though a second metric was asked for.
    EXPECT_FALSE(datasource->RefreshMetrics("R", {"Windows System Information;Operating System;Caption",
                                                  "Windows System Performance;Processor;PercentProcessorTime"}));
    EXPECT_EQ(fake->Queries().size(), 1u);
    EXPECT_EQ(datasource->GetLastError("R"),
              "Could not retrieve data. Server not available. Could not query Win32_OperatingSystem: "
              "10.0.0.9:5985 did not answer.");
    // While the machine is gone, every refresh returns false.
    EXPECT_FALSE(datasource->RefreshAll("R"));

    fake->LoseMachine("");
    EXPECT_TRUE(datasource->RefreshAll("R"));
    TWmiValue caption;
    EXPECT_TRUE(datasource->GetValue("R", kInfo, "Operating System", "Caption", "", caption));
    EXPECT_EQ(caption, T("Debian"));
}

TEST_F(WmiDatasourceTest, TheWqlSentForTheAddedMetrics) {
    ConnectLocal();
    Add(kPerf, "Processor", "PercentProcessorTime");
    Add(kPerf, "Processor", "PercentUserTime");
    // The duplicate is sent as a second column in the same SELECT.
    Add(kPerf, "Processor", "PercentProcessorTime"); // added twice: asked twice
    // UsedGigabytes needs FreeMegabytes from the performance class and Size from Win32_LogicalDisk
    // for its bound.
    Add(kPerf, "Logical Disk", "UsedGigabytes");
    // FreeRAM pulls in Win32_ComputerSystem's TotalPhysicalMemory as well.
    Add(kPerf, "Memory", "FreeRAM");
    Add(kInfo, "Operating System", "Caption");
    Add(kInfo, "Processes", "Name");
    // A metric missing from the catalogue adds no query.
    Add(kPerf, "Memory", "NoSuchMetric");
    datasource->RefreshAll("C");
    const TNames first = {
        "SELECT Name, PercentProcessorTime, PercentUserTime, PercentProcessorTime" + kStamps +
            " FROM Win32_PerfRawData_PerfOS_Processor",
        "SELECT Name, FreeMegabytes" + kStamps + " FROM Win32_PerfRawData_PerfDisk_LogicalDisk",
        "SELECT DeviceID, Size FROM Win32_LogicalDisk",
        "SELECT Name, AvailableMBytes" + kStamps + " FROM Win32_PerfRawData_PerfOS_Memory",
        "SELECT Name, TotalPhysicalMemory FROM Win32_ComputerSystem",
        "SELECT Name, Caption FROM Win32_OperatingSystem",
        "SELECT Handle, Name FROM Win32_Process",
    };
    EXPECT_EQ(fake->Queries(), first);

    // Information classes are read once, and again when a property of theirs is added.
    fake->ClearQueries();
    datasource->RefreshAll("C");
    // Only the three performance classes are asked again. Win32_LogicalDisk, Win32_ComputerSystem,
    // Win32_OperatingSystem and Win32_Process were each read once.
    EXPECT_EQ(fake->Queries().size(), 3u);
    Add(kInfo, "Operating System", "Version");
    fake->ClearQueries();
    datasource->RefreshAll("C");
    // Adding Version makes the Operating System class be queried again with both properties.
    EXPECT_EQ(fake->Queries().back(), "SELECT Name, Caption, Version FROM Win32_OperatingSystem");

    // A deleted metric is still sampled.
    datasource->DeleteMetric("C", kPerf, "Processor", "PercentProcessorTime");
    fake->ClearQueries();
    datasource->RefreshAll("C");
    // The Processor query still has PercentProcessorTime in all the places it had before.
    EXPECT_EQ(fake->Queries().front(), first.front());
}

TEST_F(WmiDatasourceTest, RatesFromTwoSamplesAndTheTotalInstance) {
    ConnectLocal();
    Add(kPerf, "Processor", "PercentProcessorTime");
    Add(kPerf, "Processor", "PercentUserTime");
    fake->SetObjects("Win32_PerfRawData_PerfOS_Processor",
                     {Processor("0", 0, 0), Processor("1", 0, 0), Processor("_Total", 0, 0)});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    // The first sample gives Int 0 for a rate.
    EXPECT_EQ(Value(kPerf, "Processor", "PercentProcessorTime", "0"), TWmiValue::Int(0));

    fake->Advance(10000000);
    fake->SetObjects("Win32_PerfRawData_PerfOS_Processor",
                     {Processor("0", 5000000, 2500000), Processor("1", 10000000, 0),
                      Processor("_Total", 7500000, 1250000)});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    // For CPU 0 over 1e7 units: idle 5e6 gives 50 % busy, and user 2.5e6 gives 25 %.
    EXPECT_DOUBLE_EQ(Value(kPerf, "Processor", "PercentProcessorTime", "0").AsDouble(), 50);
    EXPECT_DOUBLE_EQ(Value(kPerf, "Processor", "PercentUserTime", "0").AsDouble(), 25);
    EXPECT_DOUBLE_EQ(Value(kPerf, "Processor", "PercentProcessorTime", "1").AsDouble(), 0);
    // The class's "_Total" instance is exposed as "<Total>": idle 7.5e6 of 1e7 gives 25 % busy.
    EXPECT_DOUBLE_EQ(Value(kPerf, "Processor", "PercentProcessorTime", "<Total>").AsDouble(), 25);
    // No instance reads the first row.
    EXPECT_DOUBLE_EQ(Value(kPerf, "Processor", "PercentProcessorTime").AsDouble(), 50);
    EXPECT_EQ(Instances(kPerf, "Processor"), (TNames{"0", "1", "<Total>"}));

    // A metric the catalogue lacks, or of a dataset whose table does not exist.
    EXPECT_TRUE(ValueFails(kPerf, "Processor", "NoSuchMetric", "0"));
    EXPECT_EQ(datasource->GetLastError("C"), "Value for metric \"NoSuchMetric (0)\" could not be retrieved.");
    // A missing instance fails, but the last error still names the earlier failure: this kind of
    // failure does not set a new text.
    EXPECT_TRUE(ValueFails(kPerf, "Processor", "PercentProcessorTime", "7"));
    EXPECT_EQ(datasource->GetLastError("C"), "Value for metric \"NoSuchMetric (0)\" could not be retrieved.");
}

TEST_F(WmiDatasourceTest, DuplicateNamesAndProcessesThatGo) {
    ConnectLocal();
    Add(kPerf, "Process", "ThreadCount");
    fake->SetObjects("Win32_PerfRawData_PerfProc_Process",
                     {Process(T("bash"), 1), Process(T("bash#1"), 2), Process(T("bash"), 3),
                      Process(T("Idle"), 4), Process(TWmiValue::Null(), 5), Process(T(""), 6),
                      Process(T("bash"), 7), Process(T("_Total"), 8)});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    // Names are made unique in answer order. The second "bash" becomes "bash#2" because "bash#1"
    // is taken. Null and empty names both become " ", then " #1". "Idle" is dropped and "_Total"
    // becomes "<Total>".
    EXPECT_EQ(Instances(kPerf, "Process"), (TNames{"bash", "bash#1", "bash#2", " ", " #1", "bash#3", "<Total>"}));
    EXPECT_EQ(Value(kPerf, "Process", "ThreadCount", "bash#2"), U(3));
    EXPECT_EQ(Value(kPerf, "Process", "ThreadCount", " #1"), U(6));
    EXPECT_EQ(Value(kPerf, "Process", "ThreadCount", "<Total>"), U(8));
    // The dropped "Idle" cannot even be read by name.
    EXPECT_TRUE(ValueFails(kPerf, "Process", "ThreadCount", "Idle"));

    // Two have ended: at the next query they are gone, and the names shift like the answer does.
    EXPECT_TRUE(ValueFails(kPerf, "Process", "Nothing", ""));
    const std::string earlier = datasource->GetLastError("C");
    EXPECT_EQ(earlier, "Value for metric \"Nothing\" could not be retrieved.");
    fake->SetObjects("Win32_PerfRawData_PerfProc_Process",
                     {Process(T("bash"), 1), Process(T("bash"), 3), Process(T("_Total"), 8)});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    EXPECT_EQ(Instances(kPerf, "Process"), (TNames{"bash", "bash#1", "<Total>"}));
    // With two processes gone, the object that was "bash#2" (3 threads) is now "bash#1".
    EXPECT_EQ(Value(kPerf, "Process", "ThreadCount", "bash#1"), U(3));
    // An instance that has gone: False, and the last failure text stays.
    EXPECT_TRUE(ValueFails(kPerf, "Process", "ThreadCount", "bash#2"));
    EXPECT_EQ(datasource->GetLastError("C"), earlier);
}

TEST_F(WmiDatasourceTest, AClassWithoutObjectsIsNoFailureButItsTableGoes) {
    ConnectLocal();
    Add(kPerf, "Processor", "PercentProcessorTime");
    Add(kInfo, "Operating System", "Caption");
    fake->SetObjects("Win32_PerfRawData_PerfOS_Processor", {Processor("0", 0, 0)});
    fake->SetObjects("Win32_OperatingSystem", {MakeWmiObject({{"Name", T("x")}, {"Caption", T("Debian")}})});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    Value(kPerf, "Processor", "PercentProcessorTime", "0");
    EXPECT_EQ(Value(kInfo, "Operating System", "Caption"), T("Debian"));

    // The table before the information table goes: the same metric, read again, is found where
    // its table now is.
    fake->RemoveClass("Win32_PerfRawData_PerfOS_Processor");
    // A class that returns no objects is no failure and sets no error text.
    EXPECT_TRUE(datasource->RefreshAll("C"));
    EXPECT_EQ(datasource->GetLastError("C"), "");
    EXPECT_EQ(Value(kInfo, "Operating System", "Caption"), T("Debian"));
    // Its table was deleted, so the row is gone.
    EXPECT_TRUE(ValueFails(kPerf, "Processor", "PercentProcessorTime", "0"));
    EXPECT_EQ(datasource->GetLastError("C"),
              "Value for metric \"PercentProcessorTime (0)\" could not be retrieved.");
    // With the class gone the instances come from an instance query, here of nothing.
    fake->ClearQueries();
    // An instance query that finds no objects gives one empty name.
    EXPECT_EQ(Instances(kPerf, "Processor"), (TNames{""}));
    EXPECT_EQ(fake->Queries(), (TNames{"SELECT Name FROM Win32_PerfRawData_PerfOS_Processor"}));
}

TEST_F(WmiDatasourceTest, AFailedClassFailsTheRefreshAndItsTextStays) {
    ConnectLocal();
    Add(kPerf, "Processor", "PercentProcessorTime");
    Add(kInfo, "Operating System", "Caption");
    Add(kPerf, "Network Interface", "BytesSentPerSec");
    fake->SetObjects("Win32_PerfRawData_PerfOS_Processor", {Processor("0", 0, 0)});
    fake->SetObjects("Win32_PerfRawData_Tcpip_NetworkInterface",
                     {MakeWmiObject({{"Name", T("eth0")}, {"BytesSentPerSec", U(1)}})});
    fake->FailQueries("Win32_PerfRawData_PerfOS_Processor", "Access denied");
    fake->FailQueries("Win32_OperatingSystem", "Cannot read /etc/os-release.");

    // The failure of an earlier class is not hidden by a later one that succeeds.
    EXPECT_FALSE(datasource->RefreshAll("C"));
    EXPECT_EQ(datasource->GetLastError("C"), "Could not query Win32_OperatingSystem: Cannot read /etc/os-release.");
    // The class after the failed ones was still sampled: first sample, 0.
    EXPECT_EQ(Value(kPerf, "Network Interface", "BytesSentPerSec", "eth0"), TWmiValue::Int(0));

    // The information class failed, so the next refresh asks it again.
    fake->FailQueries("Win32_OperatingSystem", "");
    fake->SetObjects("Win32_OperatingSystem", {MakeWmiObject({{"Name", T("x")}, {"Caption", T("Debian")}})});
    EXPECT_FALSE(datasource->RefreshAll("C"));
    EXPECT_EQ(datasource->GetLastError("C"), "Could not query Win32_PerfRawData_PerfOS_Processor: Access denied.");
    // The OS class was asked again and now succeeds, while the Processor failure text replaces the
    // old one.
    EXPECT_EQ(Value(kInfo, "Operating System", "Caption"), T("Debian"));

    // All well again: True, and the last failure text is still readable.
    fake->FailQueries("Win32_PerfRawData_PerfOS_Processor", "");
    EXPECT_TRUE(datasource->RefreshAll("C"));
    // A successful refresh returns true but leaves the last failure text in place.
    EXPECT_EQ(datasource->GetLastError("C"), "Could not query Win32_PerfRawData_PerfOS_Processor: Access denied.");
    EXPECT_TRUE(datasource->RefreshMetrics("C", {"Windows System Performance;Processor;PercentProcessorTime"}));
}

TEST_F(WmiDatasourceTest, RefreshMetricsSamplesAValueAndItsBaseTogether) {
    ConnectLocal();
    const std::string key = "Windows System Performance;Logical Disk;AvgDisksecPerTransfer";
    Add(kPerf, "Logical Disk", "AvgDisksecPerTransfer");
    auto disk = [](uint64_t ticks, uint64_t transfers) {
        return MakeWmiObject({{"Name", T("/")},
                              {"AvgDisksecPerTransfer", U(ticks)},
                              {"AvgDisksecPerTransfer_Base", U(transfers)}});
    };
    fake->SetClock({.PerfTime = 0, .PerfFrequency = 10000000, .Sys100NS = 0, .Object = 0});
    fake->SetObjects("Win32_PerfRawData_PerfDisk_LogicalDisk", {disk(10000000, 50)});
    ASSERT_TRUE(datasource->RefreshMetrics("C", {key}));
    // Asking for the value also brings its _Base column into the same query, so both come from one
    // sample.
    EXPECT_EQ(fake->Queries(),
              (TNames{"SELECT Name, AvgDisksecPerTransfer, AvgDisksecPerTransfer_Base" + kStamps +
                      " FROM Win32_PerfRawData_PerfDisk_LogicalDisk"}));

    // Two more samples, each of value and base: 2e7 ticks over 100 transfers.
    fake->Advance(10000000);
    fake->SetObjects("Win32_PerfRawData_PerfDisk_LogicalDisk", {disk(30000000, 150)});
    ASSERT_TRUE(datasource->RefreshMetrics("C", {key}));
    // (3e7 - 1e7) ticks at 1e7 per second is 2 s. Over (150 - 50) = 100 transfers that is 0.02 s
    // each.
    EXPECT_DOUBLE_EQ(Value(kPerf, "Logical Disk", "AvgDisksecPerTransfer", "/").AsDouble(), 0.02);

    // Keys without a mapping ask nothing; information metrics are always asked here.
    fake->ClearQueries();
    EXPECT_TRUE(datasource->RefreshMetrics("C", {"No;Such;Metric"}));
    EXPECT_TRUE(fake->Queries().empty());
    fake->SetObjects("Win32_OperatingSystem", {MakeWmiObject({{"Name", T("x")}, {"Caption", T("Debian")}})});
    const std::string caption = "Windows System Information;Operating System;Caption";
    EXPECT_TRUE(datasource->RefreshMetrics("C", {caption}));
    EXPECT_TRUE(datasource->RefreshMetrics("C", {caption}));
    // Through RefreshMetrics an information class is queried each time.
    EXPECT_EQ(fake->Queries().size(), 2u);
    // Read here, an information metric added later is not read again by the cycle.
    Add(kInfo, "Operating System", "Caption");
    fake->ClearQueries();
    // The OS class was already read by RefreshMetrics, so adding its metric afterwards does not
    // make the cycle read it again. Only the disk class is queried.
    EXPECT_TRUE(datasource->RefreshAll("C"));
    ASSERT_EQ(fake->Queries().size(), 1u);
    EXPECT_NE(fake->Queries()[0].find("FROM Win32_PerfRawData_PerfDisk_LogicalDisk"), std::string::npos);
}

TEST_F(WmiDatasourceTest, ValuesWithoutAValue) {
    ConnectLocal();
    Add(kInfo, "Operating System", "Caption");
    Add(kPerf, "Memory", "FreeRAM");
    fake->SetObjects("Win32_OperatingSystem", {MakeWmiObject({{"Name", T("x")}})});
    fake->SetObjects("Win32_PerfRawData_PerfOS_Memory", {MakeWmiObject({{"Name", TWmiValue::Null()}})});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    // A property missing from an information object reads as "N/A".
    EXPECT_EQ(Value(kInfo, "Operating System", "Caption"), T("N/A"));
    // A Null performance value reads as 0.
    EXPECT_EQ(Value(kPerf, "Memory", "FreeRAM"), TWmiValue::Int(0));
    // The singleton's row is named " ".
    EXPECT_EQ(Value(kPerf, "Memory", "FreeRAM", " "), TWmiValue::Int(0));
}

TEST_F(WmiDatasourceTest, PagingFilesAndMemoryBounds) {
    ConnectLocal();
    Add(kPerf, "Paging File", "FileUsed");
    Add(kPerf, "Memory", "FreeVirtualMemory");
    fake->SetObjects("Win32_ComputerSystem",
                     {MakeWmiObject({{"Name", T("host")}, {"TotalPhysicalMemory", U(1074266112)}})});
    fake->SetObjects("Win32_PerfRawData_PerfOS_Memory",
                     {MakeWmiObject({{"Name", TWmiValue::Null()}, {"AvailableMBytes", U(512)}})});

    // Before the paging files were ever asked, their totals are not known.
    TWmiValue value;
    // Until the paging-file class has been read, the virtual-memory bound cannot be formed.
    EXPECT_FALSE(datasource->GetBoundsValue("C", kPerf, "Memory", "FreeVirtualMemory", "", 1, value));
    EXPECT_EQ(datasource->GetLastError("C"), "Maximum bounds for metric \"FreeVirtualMemory\" could not be retrieved.");

    fake->SetObjects("Win32_PageFileUsage", {PageFile("/swapfile", 1024, 100), PageFile("/dev/sda3", 512, 20)});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    EXPECT_EQ(Instances(kPerf, "Paging File"), (TNames{"/swapfile", "/dev/sda3", "<Total>"}));
    for (bool isMaximum : {false, true}) {
        // The bound total is 1024 + 512 = 1536, the same for minimum and maximum.
        EXPECT_EQ(Bound("Paging File", "FileUsed", "<Total>", isMaximum), TWmiValue::Int(1536));
        EXPECT_EQ(Bound("Paging File", "FileUsed", "/dev/sda3", isMaximum), U(512));
        // 1074266112 bytes is 1024.5 MB, rounded up to 1025.
        EXPECT_EQ(Bound("Memory", "FreeRAM", "", isMaximum), TWmiValue::Int(1025));
        // 1536 paging MB + 1025 physical MB = 2561.
        EXPECT_EQ(Bound("Memory", "UsedVirtualMemory", "", isMaximum), TWmiValue::Int(1536 + 1025));
        // A metric with no bound rule gives 0, not a failure.
        EXPECT_EQ(Bound("Memory", "Anything", "", isMaximum), TWmiValue::Int(0));
    }
    EXPECT_EQ(Value(kPerf, "Paging File", "FileUsed", "/swapfile"), U(100));
    // The total is made from the machine totals, not read from a cell.
    EXPECT_EQ(Value(kPerf, "Paging File", "FileUsed", "<Total>"), TWmiValue::Int(120));
    EXPECT_FALSE(datasource->GetBoundsValue("C", kPerf, "Paging File", "FileUsed", "/gone", 0, value));
    // The text says "Minimum" because isMaximum is 0.
    EXPECT_EQ(datasource->GetLastError("C"), "Minimum bounds for metric \"FileUsed (/gone)\" could not be retrieved.");

    // A machine without a paging file: totals of 0.
    fake->RemoveClass("Win32_PageFileUsage");
    ASSERT_TRUE(datasource->RefreshAll("C"));
    // With no paging files, the instance query gives "" and "<Total>" is still listed.
    EXPECT_EQ(Instances(kPerf, "Paging File"), (TNames{"", "<Total>"}));
    EXPECT_EQ(Bound("Paging File", "FileUsed", "<Total>", true), TWmiValue::Int(0));
    // 0 paging MB + 1025 physical MB.
    EXPECT_EQ(Bound("Memory", "FreeVirtualMemory", "", true), TWmiValue::Int(1025));
}

TEST_F(WmiDatasourceTest, DiskSizeBounds) {
    ConnectLocal();
    Add(kPerf, "Logical Disk", "UsedGigabytes");
    fake->SetObjects("Win32_LogicalDisk",
                     {Disk("/", U(10737418240)), Disk("/media/cd", TWmiValue::Null()),
                      Disk("/home", U(5368709120 + 524288))});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    for (bool isMaximum : {false, true}) {
        // Gigabytes from whole megabytes: 10 GB; 5 GB and half a megabyte rounds to 5120 MB.
        EXPECT_EQ(Bound("Logical Disk", "UsedGigabytes", "/", isMaximum), TWmiValue::Double(10));
        EXPECT_EQ(Bound("Logical Disk", "UsedGigabytes", "/home", isMaximum), TWmiValue::Double(5));
        // The total skips the drive without a medium.
        EXPECT_EQ(Bound("Logical Disk", "UsedGigabytes", "<Total>", isMaximum), TWmiValue::Double(15));
    }
    TWmiValue value;
    EXPECT_FALSE(datasource->GetBoundsValue("C", kPerf, "Logical Disk", "UsedGigabytes", "/gone", 1, value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(datasource->GetLastError("C"), "Maximum bounds for metric \"UsedGigabytes (/gone)\" could not be retrieved.");
    // A drive with a Null size has no bound.
    EXPECT_FALSE(datasource->GetBoundsValue("C", kPerf, "Logical Disk", "UsedGigabytes", "/media/cd", 0, value));
}

TEST_F(WmiDatasourceTest, InstanceListsHideTheLoopbackAndUseTheTablesNames) {
    ConnectLocal();
    // Not queried yet: an instance query of the key.
    fake->SetObjects("Win32_Process", {MakeWmiObject({{"Handle", T("1")}}), MakeWmiObject({{"Handle", T("1")}}),
                                       MakeWmiObject({{"Handle", T("20")}})});
    // Duplicate handles are made unique as "1#1".
    EXPECT_EQ(Instances(kInfo, "Processes"), (TNames{"1", "1#1", "20"}));
    // Only the key column is queried to list instances.
    EXPECT_EQ(fake->Queries(), (TNames{"SELECT Handle FROM Win32_Process"}));

    Add(kPerf, "Network Interface", "BytesSentPerSec");
    fake->SetObjects("Win32_PerfRawData_Tcpip_NetworkInterface",
                     {MakeWmiObject({{"Name", T("lo")}, {"BytesSentPerSec", U(1)}}),
                      MakeWmiObject({{"Name", T("MS TCP Loopback interface")}, {"BytesSentPerSec", U(1)}}),
                      MakeWmiObject({{"Name", T("eth0")}, {"BytesSentPerSec", U(1)}})});
    // Loopback interfaces are left out of the list, both from the instance query and below from
    // the table.
    EXPECT_EQ(Instances(kPerf, "Network Interface"), (TNames{"eth0"}));
    ASSERT_TRUE(datasource->RefreshAll("C"));
    EXPECT_EQ(Instances(kPerf, "Network Interface"), (TNames{"eth0"}));
    // Hidden from the lists, still readable by name.
    EXPECT_EQ(Value(kPerf, "Network Interface", "BytesSentPerSec", "lo"), TWmiValue::Int(0));

    // An object the catalogue names no instance class for.
    TNames names;
    // With no instance class for the object, the call fails and leaves names empty.
    EXPECT_FALSE(datasource->GetAvailableInstances("C", kPerf, "Memory", names));
    EXPECT_TRUE(names.empty());
}

TEST_F(WmiDatasourceTest, TcpUdpAndIpComeFromTheV4ClassesWhenTheOldOnesAreMissing) {
    fake->RemoveClass("Win32_PerfRawData_Tcpip_TCP");
    ASSERT_TRUE(datasource->Connect("C", kLocal));
    // Connect probes the old TCP class; here it is missing.
    EXPECT_EQ(fake->Queries(), (TNames{"SELECT Name FROM Win32_PerfRawData_Tcpip_TCP"}));
    fake->ClearQueries();
    Add(kPerf, "TCP", "SegmentsSentPerSec");
    // The catalogue puts this metric of the TCP object in the IP class, which is queried here as
    // IPv4.
    Add(kPerf, "TCP", "DatagramsSentPerSec");
    fake->SetObjects("Win32_PerfRawData_Tcpip_TCPv4",
                     {MakeWmiObject({{"Name", TWmiValue::Null()}, {"SegmentsSentPerSec", U(9)}})});
    fake->SetObjects("Win32_PerfRawData_Tcpip_IPv4",
                     {MakeWmiObject({{"Name", TWmiValue::Null()}, {"DatagramsSentPerSec", U(9)}})});
    ASSERT_TRUE(datasource->RefreshAll("C"));
    EXPECT_EQ(fake->Queries(),
              (TNames{"SELECT Name, SegmentsSentPerSec" + kStamps + " FROM Win32_PerfRawData_Tcpip_TCPv4",
                      "SELECT Name, DatagramsSentPerSec" + kStamps + " FROM Win32_PerfRawData_Tcpip_IPv4"}));
    EXPECT_EQ(Value(kPerf, "TCP", "SegmentsSentPerSec"), TWmiValue::Int(0));

    // A machine that has the old class keeps it.
    fake->SetObjects("Win32_PerfRawData_Tcpip_TCP", {MakeWmiObject({{"Name", TWmiValue::Null()}})});
    // The probe runs per connection: "D" finds the old class again and uses it.
    ASSERT_TRUE(datasource->Connect("D", kLocal));
    datasource->AddMetric("D", kPerf, "TCP", "SegmentsSentPerSec");
    fake->ClearQueries();
    datasource->RefreshAll("D");
    EXPECT_EQ(fake->Queries(),
              (TNames{"SELECT Name, SegmentsSentPerSec" + kStamps + " FROM Win32_PerfRawData_Tcpip_TCP"}));
}

TEST_F(WmiDatasourceTest, ConnectionsThatAreNotHeld) {
    TWmiValue value;
    TNames names;
    EXPECT_FALSE(datasource->RefreshAll("X"));
    EXPECT_FALSE(datasource->RefreshMetrics("X", {"a;b;c"}));
    EXPECT_FALSE(datasource->GetValue("X", kPerf, "Memory", "FreeRAM", "", value));
    EXPECT_FALSE(datasource->GetBoundsValue("X", kPerf, "Memory", "FreeRAM", "", 1, value));
    EXPECT_FALSE(datasource->GetAvailableInstances("X", kPerf, "Processor", names));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_TRUE(names.empty());
    // An unknown connection name fails each call without setting an error text. AddMetric and
    // Disconnect on it are simply ignored.
    EXPECT_EQ(datasource->GetLastError("X"), "");
    datasource->AddMetric("X", kPerf, "Memory", "FreeRAM");
    datasource->Disconnect("X");

    ConnectLocal();
    // Connection names compare case-sensitively.
    EXPECT_FALSE(datasource->RefreshAll("c")); // names compare exactly
    datasource->Disconnect("C");
    // A second Disconnect of the same name does nothing.
    datasource->Disconnect("C");
    EXPECT_EQ(datasource->FindConnection("C"), nullptr);
    EXPECT_FALSE(datasource->RefreshAll("C"));
}

} // namespace

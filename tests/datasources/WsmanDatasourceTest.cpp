// The WMI datasource over the WS-Management provider (a fake channel standing for the machine):
// it reads another machine as it reads this one, pings and connects only at Connect and at a
// reconnect, and tells a machine that is gone from a class that answered badly.
#include <gtest/gtest.h>

#include "WsmanFakeChannel.h"
#include "datasources/wmi/WmiDatasource.h"
#include "tests/datasources/WmiTestCatalog.h"
#include "tests/support/TempProgramFolder.h"

using namespace zt;
using namespace zt::test;

namespace {

using TNames = std::vector<std::string>;

const char* const kPerf = "Windows System Performance";
// The login text holds one setting per line, ended by CR LF: the server, the user and the
// password.
const char* const kRemote = "Server=win-srv01\r\nUser=CORP\\monitor\r\nPassword=pw\r\n";
// These are the six timestamp and frequency properties that a performance class carries. Every
// fake performance answer here includes them.
const char* const kStamps =
    "<Timestamp_Object>0</Timestamp_Object><Timestamp_PerfTime>100</Timestamp_PerfTime>"
    "<Timestamp_Sys100NS>1000</Timestamp_Sys100NS><Frequency_Object>10000000</Frequency_Object>"
    "<Frequency_PerfTime>1000000</Frequency_PerfTime><Frequency_Sys100NS>10000000</Frequency_Sys100NS>";

// Builds one process instance as the fake channel returns it: the name, the thread count, then the
// stamps.
std::string Process(const char* name, int threads) {
    return std::string("<Name>") + name + "</Name><ThreadCount>" + std::to_string(threads) +
           "</ThreadCount>" + kStamps;
}

} // namespace

class WsmanDatasourceTest : public ::testing::Test {
protected:
    // The fake machine knows three classes. The process class holds two instances named svchost,
    // one named Idle and one named _Total, and the TCPv4 answer has a nil Name.
    WsmanDatasourceTest() {
        folder.WriteFile("Datasources/WMI/Metrics.cfg", kWmiTestCatalog);
        wire->Classes["Win32_OperatingSystem"] = {"<Name>Microsoft Windows Server 2022</Name>"};
        wire->Classes["Win32_PerfRawData_Tcpip_TCPv4"] = {
            "<Name xsi:nil='true'/><SegmentsSentPerSec>90</SegmentsSentPerSec>" + std::string(kStamps)};
        wire->Classes["Win32_PerfRawData_PerfProc_Process"] = {
            Process("svchost", 17), Process("Idle", 8), Process("svchost", 9), Process("_Total", 34)};
        datasource = std::make_unique<TWmiDatasource>(Services());
    }

    TWmiServices Services() {
        TWmiServices services;
        // Only these two host names count as this machine, and any other goes through the remote
        // provider.
        services.IsLocalMachine = [](const std::string& host) {
            return host == "localhost" || host == "127.0.0.1";
        };
        // Records each pinged host and answers with echo, which a test changes to make a machine
        // drop echo requests.
        services.Ping = [this](const std::string& host, int) {
            pinged.push_back(host);
            return echo;
        };
        // Each remote provider gets a fake channel and clock over the shared wire. The test can
        // then read what was sent and inject failures.
        services.RemoteProvider = [this](const TWmiLogin& login) -> std::shared_ptr<IWmiProvider> {
            return std::make_shared<TWsmanProvider>(ParseWsmanEndpoint(login.Server), login,
                                                    FakeChannelFactory(wire), FakeClock(wire));
        };
        services.CatalogFile = folder.File("Datasources/WMI/Metrics.cfg");
        return services;
    }

    // Returns the query text of every request sent over the wire, in order.
    TNames Filters() const {
        TNames filters;
        for (const TSentRequest& request : wire->Sent)
            filters.push_back(request.Filter);
        return filters;
    }

    // Fails the test if the datasource cannot list the instances, and returns their names
    // otherwise.
    TNames Instances(const char* object) {
        TNames names;
        EXPECT_TRUE(datasource->GetAvailableInstances("R", kPerf, object, names));
        return names;
    }

    TempProgramFolder folder;
    std::shared_ptr<TWire> wire = std::make_shared<TWire>();
    TNames pinged;
    TPingResult echo = TPingResult::Reachable;
    std::unique_ptr<TWmiDatasource> datasource;
};


TEST_F(WsmanDatasourceTest, AnotherMachineIsReadAsThisOneIs) {
    ASSERT_TRUE(datasource->Connect("R", kRemote)) << datasource->GetLastConnectionError();
    EXPECT_EQ(wire->LastLogin.User, "CORP\\monitor");
    datasource->AddMetric("R", kPerf, "Process", "ThreadCount");
    datasource->AddMetric("R", kPerf, "TCP", "SegmentsSentPerSec");
    ASSERT_TRUE(datasource->RefreshAll("R")) << datasource->GetLastError("R");

    // Equal names get "#1", the Idle process is dropped, the total keeps its name.
    EXPECT_EQ(Instances("Process"), (TNames{"svchost", "svchost#1", "<Total>"}));
    TWmiValue value;
    // svchost#1 is the second svchost instance, whose thread count is 9.
    ASSERT_TRUE(datasource->GetValue("R", kPerf, "Process", "ThreadCount", "svchost#1", value));
    EXPECT_EQ(value, TWmiValue::UInt(9));
    // The machine has no old TCP class: its TCP metrics come from the v4 class.
    ASSERT_TRUE(datasource->GetValue("R", kPerf, "TCP", "SegmentsSentPerSec", "", value))
        << datasource->GetLastError("R");
    // The query names Name, the metric asked for and the six stamp properties, against the TCPv4
    // class.
    EXPECT_EQ(Filters().back(),
              "SELECT Name, SegmentsSentPerSec, Timestamp_Object, Timestamp_PerfTime, "
              "Timestamp_Sys100NS, Frequency_Object, Frequency_PerfTime, Frequency_Sys100NS FROM "
              "Win32_PerfRawData_Tcpip_TCPv4");
}

TEST_F(WsmanDatasourceTest, PingAndConnectRunAtConnectAndAtAReconnectOnly) {
    ASSERT_TRUE(datasource->Connect("R", kRemote));
    datasource->AddMetric("R", kPerf, "Process", "ThreadCount");
    datasource->AddMetric("R", kPerf, "TCP", "SegmentsSentPerSec");
    // Clearing Sent leaves only the refresh traffic: three refreshes of two classes make the six
    // requests counted below.
    wire->Sent.clear();
    for (int refresh = 0; refresh < 3; ++refresh)
        ASSERT_TRUE(datasource->RefreshAll("R"));
    // One round trip per class and refresh, and no packet nor login between them.
    EXPECT_EQ(wire->Sent.size(), 6u);
    // One ping and one channel since Connect show that the refreshes reuse the connection.
    EXPECT_EQ(pinged, (TNames{"win-srv01"}));
    EXPECT_EQ(wire->ChannelsMade, 1);

    // A second Connect pings again and ends by querying Win32_OperatingSystem.
    ASSERT_TRUE(datasource->Connect("R", kRemote)); // a reconnect
    EXPECT_EQ(pinged, (TNames{"win-srv01", "win-srv01"}));
    EXPECT_EQ(Filters().back(), "SELECT Name FROM Win32_OperatingSystem");
}

TEST_F(WsmanDatasourceTest, AMachineThatDropsEchoRequestsButAnswersItsPortIsReachable) {
    // With the echo lost, Connect still succeeds because the port answers.
    echo = TPingResult::Unreachable; // Windows' firewall drops echo requests by default
    ASSERT_TRUE(datasource->Connect("R", kRemote)) << datasource->GetLastConnectionError();

    // Neither the echo nor the port answers: the machine is gone.
    wire->FailWith("win-srv01:5985 did not answer.");
    // When both the echo and the port fail, the error is the fixed text "Server no longer
    // available." and not the channel's words.
    EXPECT_FALSE(datasource->Connect("R", kRemote));
    EXPECT_EQ(datasource->GetLastConnectionError(), "Server no longer available.");
    // The echo answers but the port does not: the port's own words.
    echo = TPingResult::Reachable;
    wire->FailWith("win-srv01:5985 refused the connection.");
    EXPECT_FALSE(datasource->Connect("R", kRemote));
    EXPECT_EQ(datasource->GetLastConnectionError(),
              "win-srv01:5985 refused the connection.");
}

TEST_F(WsmanDatasourceTest, AMachineThatStopsAnsweringEndsTheRefreshAtTheFirstClass) {
    ASSERT_TRUE(datasource->Connect("R", kRemote));
    datasource->AddMetric("R", kPerf, "Process", "ThreadCount");
    datasource->AddMetric("R", kPerf, "TCP", "SegmentsSentPerSec");
    wire->Sent.clear();
    // The refresh stops at the first class that cannot reach the machine, so only one request goes
    // out. The error puts the class and the channel's text after the fixed prefix.
    wire->FailWith("win-srv01:5985 closed the connection before it answered.");
    EXPECT_FALSE(datasource->RefreshAll("R"));
    EXPECT_EQ(wire->Sent.size(), 1u); // the second class waits for the reconnect
    EXPECT_EQ(datasource->GetLastError("R"),
              "Could not retrieve data. Server not available. Could not query "
              "Win32_PerfRawData_PerfProc_Process: win-srv01:5985 closed the connection before it "
              "answered.");
}

TEST_F(WsmanDatasourceTest, ABadAnswerFailsItsOwnClassOnly) {
    ASSERT_TRUE(datasource->Connect("R", kRemote));
    datasource->AddMetric("R", kPerf, "Process", "ThreadCount");
    datasource->AddMetric("R", kPerf, "TCP", "SegmentsSentPerSec");
    wire->Classes["Win32_PerfRawData_PerfProc_Process"] = {Process("svchost", -1)};
    // This passes whether RefreshAll returns false or returns true with an error text: either way
    // the failure must be reported.
    EXPECT_FALSE(datasource->RefreshAll("R") && datasource->GetLastError("R").empty());
    // The negative ThreadCount is refused with the allowed range. The message names the endpoint,
    // the class and the property.
    EXPECT_EQ(datasource->GetLastError("R"),
              "Could not query Win32_PerfRawData_PerfProc_Process: The answer of win-srv01:5985 "
              "holds \"-1\" in Win32_PerfRawData_PerfProc_Process.ThreadCount, which is not a whole "
              "number from 0 to 9223372036854775807.");
    TWmiValue value;
    // The TCP class, queried in the same refresh, still gives its value, because the bad answer
    // failed only the process class.
    EXPECT_TRUE(datasource->GetValue("R", kPerf, "TCP", "SegmentsSentPerSec", "", value))
        << datasource->GetLastError("R");
}

TEST_F(WsmanDatasourceTest, AComputerWithAPortIsAnotherMachineEvenOnALoopbackAddress) {
    ASSERT_TRUE(datasource->Connect("R", "Server=127.0.0.1:15985\r\nUser=.\\tester\r\nPassword=pw\r\n"))
        << datasource->GetLastConnectionError();
    // Only the host part is pinged, while the port 15985 reaches the endpoint and the ".\" user
    // name is kept as typed.
    EXPECT_EQ(pinged, (TNames{"127.0.0.1"})); // only the host part
    EXPECT_EQ(wire->LastEndpoint.Port, 15985);
    EXPECT_EQ(wire->LastLogin.User, ".\\tester");
}

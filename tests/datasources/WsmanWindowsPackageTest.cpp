// The WMI datasource with the Windows package's catalogue on a remote machine: the test
// WS-Management server (tests/fixtures/wsman-server) over the real provider and transport.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Ping.h"
#include "datasources/wmi/WmiDatasource.h"
#include "datasources/wmi/provider/wsman/WsmanProvider.h"
#include "tests/datasources/WsmanTestServer.h"
#include "tests/support/TempProgramFolder.h"

namespace zt {
namespace {

using TNames = std::vector<std::string>;

const char* const kPerf = "Windows System Performance";
const std::string kCatalogue = test::kSourceDir + "/packages/windows/datasources/WMI/Metrics.cfg";

struct TMetricKey {
    std::string Dataset, Object, Metric, Class;
};

// Every metric the package maps, with the class it reads.
std::vector<TMetricKey> PackageMetrics() {
    // The catalogue XML is read directly, not through the datasource's loader. Only WQL elements
    // marked DEFAULT count, and a metric with several such elements yields several keys.
    pugi::xml_document catalogue;
    EXPECT_TRUE(catalogue.load_file(kCatalogue.c_str()));
    std::vector<TMetricKey> keys;
    for (pugi::xml_node dataset : catalogue.child("DATASOURCE").children("DATASET"))
        for (pugi::xml_node object : dataset.children("OBJECT"))
            for (pugi::xml_node metric : object.children("METRIC"))
                for (pugi::xml_node wql : metric.child("CUSTOM").children("WQL"))
                    if (wql.attribute("DEFAULT").as_bool())
                        keys.push_back({dataset.attribute("NAME").value(), object.attribute("NAME").value(),
                                        metric.attribute("ID").value(), wql.attribute("OBJECT").value()});
    return keys;
}

class WsmanWindowsPackageTest : public ::testing::Test {
protected:
    // Ping only counts its calls and answers Unknown, so the tests can check that refreshes never
    // ping. Remote machines go to the WS-Management provider.
    WsmanWindowsPackageTest() {
        TWmiServices services;
        services.IsLocalMachine = IsLocalMachine;
        services.Ping = [this](const std::string&, int) {
            ++pings_;
            return TPingResult::Unknown;
        };
        services.RemoteProvider = WsmanProviderFactory();
        services.CatalogFile = kCatalogue;
        datasource_ = std::make_unique<TWmiDatasource>(services);
    }
    // The connection text is lines of Name=value separated by CRLF.
    std::string Parameters() const {
        return "Server=" + server_.Computer() + "\r\nUser=" + test::kWsmanUser + "\r\nPassword=" +
               test::kWsmanPassword + "\r\n";
    }
    TWmiValue Value(const std::string& dataset, const std::string& object, const std::string& metric,
                    const std::string& instance = "") {
        TWmiValue value;
        // A failed read fails the test with the datasource's last error, but the empty value is
        // still returned.
        EXPECT_TRUE(datasource_->GetValue("R", dataset, object, metric, instance, value))
            << object << ";" << metric << " (" << instance << "): " << datasource_->GetLastError("R");
        return value;
    }
    TNames Instances(const char* object) {
        TNames names;
        EXPECT_TRUE(datasource_->GetAvailableInstances("R", kPerf, object, names)) << datasource_->GetLastError("R");
        return names;
    }

    test::TempProgramFolder folder_;
    // server_ is declared after folder_ because it is built in folder_'s path; the server starts
    // before the datasource connects.
    test::WsmanTestServer server_{folder_.Path()};
    int pings_ = 0;
    std::unique_ptr<TWmiDatasource> datasource_;
};

TEST_F(WsmanWindowsPackageTest, EveryMetricOfThePackageAnswersTheServersValues) {
    ASSERT_TRUE(datasource_->Connect("R", Parameters())) << datasource_->GetLastConnectionError();
    const std::vector<TMetricKey> metrics = PackageMetrics();
    for (const TMetricKey& key : metrics)
        datasource_->AddMetric("R", key.Dataset, key.Object, key.Metric);
    // The package's values are read only after two refreshes.
    ASSERT_TRUE(datasource_->RefreshAll("R")) << datasource_->GetLastError("R");
    ASSERT_TRUE(datasource_->RefreshAll("R")) << datasource_->GetLastError("R");
    for (const TMetricKey& key : metrics) {
        // The server's machine has no battery, so this class gives no data.
        if (key.Class == "Win32_Battery")
            continue; // the server's machine has none: no data, as on a desktop without one
        SCOPED_TRACE(key.Object + ";" + key.Metric);
        Value(key.Dataset, key.Object, key.Metric);
    }
    // The expected numbers come from the server's fixture data, each within 0.5.
    EXPECT_NEAR(Value(kPerf, "Processor", "PercentProcessorTime", "0").AsDouble(), 30, 0.5);
    EXPECT_NEAR(Value(kPerf, "Processor", "PercentProcessorTime", "1").AsDouble(), 40, 0.5);
    EXPECT_NEAR(Value(kPerf, "Processor", "PercentUserTime", "<Total>").AsDouble(), 25, 0.5);
    EXPECT_EQ(Instances("Processor"), (TNames{"0", "1", "<Total>"}));
    const TNames processes = Instances("Process");
    EXPECT_EQ(std::set<std::string>(processes.begin(), processes.end()),
              (std::set<std::string>{"System", "svchost", "svchost#1", "sqlservr", "<Total>"}))
        << "the Idle row is dropped";
    EXPECT_EQ(Instances("Network Interface"), (TNames{"Intel[R] Ethernet Connection I219-LM"}))
        << "the loopback interface is hidden";
    EXPECT_FALSE(server_.LogOf("ENUMERATE Win32_PerfRawData_Tcpip_TCPv4 ").empty())
        << "the machine has no old TCP class: the v4 classes are read";
}

// The first refresh also reads the memory size once. The second refresh alone must send one
// Enumerate for each of its two classes, and no Pull, which means each answer fit in the Enumerate
// reply. Over the whole test there is exactly one AUTH line and no new ping.
TEST_F(WsmanWindowsPackageTest, ARefreshIsOneEnumerateAClassWithoutAPingOrALoginBetween) {
    ASSERT_TRUE(datasource_->Connect("R", Parameters())) << datasource_->GetLastConnectionError();
    for (const char* metric : {"PercentProcessorTime", "PercentUserTime"})
        datasource_->AddMetric("R", kPerf, "Processor", metric);
    datasource_->AddMetric("R", kPerf, "Memory", "FreeRAM"); // and the machine's memory size, read once
    ASSERT_TRUE(datasource_->RefreshAll("R")) << datasource_->GetLastError("R");
    const size_t enumerations = server_.LogOf("ENUMERATE").size(), pings = pings_;
    ASSERT_TRUE(datasource_->RefreshAll("R")) << datasource_->GetLastError("R");
    EXPECT_EQ(server_.LogOf("ENUMERATE").size() - enumerations, 2u) << "one Enumerate for each class";
    EXPECT_TRUE(server_.LogOf("PULL").empty());
    EXPECT_EQ(server_.LogOf("AUTH ").size(), 1u) << "one session for the connection";
    EXPECT_EQ(pings_, pings) << "no ping before a class";
}

// Stop ends the server process, so the refresh fails and leaves an error. Restart brings it back
// on the same port, and the same connection reads FreeRAM again as 4096.
TEST_F(WsmanWindowsPackageTest, AStoppedServerIsALostConnectionAndItsReturnARestoredOne) {
    ASSERT_TRUE(datasource_->Connect("R", Parameters())) << datasource_->GetLastConnectionError();
    datasource_->AddMetric("R", kPerf, "Memory", "FreeRAM");
    ASSERT_TRUE(datasource_->RefreshAll("R"));
    server_.Stop();
    EXPECT_FALSE(datasource_->RefreshAll("R"));
    EXPECT_FALSE(datasource_->GetLastError("R").empty());
    server_.Restart();
    EXPECT_TRUE(datasource_->RefreshAll("R")) << datasource_->GetLastError("R");
    EXPECT_EQ(Value(kPerf, "Memory", "FreeRAM").ToText(), "4096");
}

} // namespace
} // namespace zt

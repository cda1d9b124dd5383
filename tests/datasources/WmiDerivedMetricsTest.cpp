// Derived metrics of the shipped catalogue through the datasource over a fixture machine: each
// metric registered alone on a fresh connection, so that a mapping the formula needs but the
// catalogue lacks leaves a table unfilled and the value fails.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LinuxSampleMachine.h"
#include "LocalTreeWmi.h"
#include "common/TextCipher.h"
#include "datasources/wmi/CounterFormulas.h"
#include "datasources/wmi/WmiDatasource.h"
#include "tests/support/TempProgramFolder.h"
#include "TestPaths.h"

using namespace zt;
using namespace zt::test;

namespace {

const std::string kCatalog = kSourceDir + "/packages/windows/datasources/WMI/Metrics.cfg";
const char* const kPerf = "Windows System Performance";
const char* const kInfo = "Windows System Information";

// The first snapshot: the full sample machine, booted 200000 s ago, with a 50 GiB root file
// system of which 12800 MB are free, four logical processors and a process that has used 200 ticks so far.
void WriteFirstSnapshot(TLinuxTree& t) {
    WriteFullMachine(t);
    t.Host().Space["/"] = {50ULL << 30, 12800ULL << 20, 12800ULL << 20, 255};
    t.Write("/proc/stat", "cpu  100 10 40 800 20 5 5 0\ncpu0 25 5 10 200 5 1 1 0\n"
                          "cpu1 25 5 10 200 5 1 1 0\ncpu2 25 0 10 200 5 1 1 0\n"
                          "cpu3 25 0 10 200 5 2 2 0\nintr 100 1\nctxt 500\nbtime 1699800000\n");
    t.Write("/proc/1/stat", "1 (init) S 0 1 1 0 -1 0 300 0 10 0 150 50 0 0 20 0 2 0 1200 "
                            "20971520 1000\n");
}

// One second later: eth0 sent 2048 and received 4096 bytes, the loopback 1024 each way, ten and
// two packets each way; the process used 200 more ticks (two of the four processors).
void WriteSecondSnapshot(TLinuxTree& t) {
    t.Host().Advance(1);
    t.Write("/proc/net/dev", "h1\nh2\n  eth0: 5096 20 1 0 0 0 0 0 4048 30 2 0 0 0 0 0\n"
                             "    lo: 1524 7 0 0 0 0 0 0 1524 7 0 0 0 0 0 0\n");
    t.Write("/proc/1/stat", "1 (init) S 0 1 1 0 -1 0 300 0 10 0 300 100 0 0 20 0 2 0 1200 "
                            "20971520 1000\n");
}

class TDerivedRun {
public:
    TDerivedRun() {
        WriteFirstSnapshot(tree);
        datasource = std::make_unique<TWmiDatasource>(LocalTreeServices(tree, kCatalog));
        EXPECT_TRUE(datasource->Connect("C", kLocalMachine)) << datasource->GetLastConnectionError();
    }

    // Registers the one metric and refreshes twice, the second time after `between`.
    void Refresh(const std::string& dataset, const std::string& object, const std::string& metric,
                 const std::function<void(TLinuxTree&)>& between = WriteSecondSnapshot) {
        datasource->AddMetric("C", dataset, object, metric);
        EXPECT_TRUE(datasource->RefreshAll("C")) << datasource->GetLastError("C");
        between(tree);
        EXPECT_TRUE(datasource->RefreshAll("C")) << datasource->GetLastError("C");
    }

    bool Get(const std::string& dataset, const std::string& object, const std::string& metric,
             const std::string& instance, TWmiValue& value) {
        return datasource->GetValue("C", dataset, object, metric, instance, value);
    }

    TempProgramFolder folder; // the settings the catalogue decipher reads
    TLinuxTree tree;
    std::unique_ptr<TWmiDatasource> datasource;
};

TEST(WmiDerivedMetrics, ShippedCatalogueOverTheFixtureMachine) {
    struct TCase {
        const char* dataset;
        const char* object;
        const char* metric;
        const char* instance;
        double expected;
    } cases[] = {
        {kPerf, "Memory", "UsedRAM", "", 6144},
        {kPerf, "Memory", "FreeRAM", "", 2048},
        {kPerf, "Memory", "TotalVirtualMemory", "", 9216},
        {kPerf, "Memory", "FreeVirtualMemory", "", 2560},
        {kPerf, "Memory", "UsedVirtualMemory", "", 6656},
        {kPerf, "Paging File", "FileSize", "<Total>", 1024},
        {kPerf, "Paging File", "FileUsed", "<Total>", 512},
        {kPerf, "Cache", "CacheSize", "", 1100.0 / 1024}, // Cached and Buffers
        {kPerf, "System", "SystemUpTimeDays", "", 2},
        {kPerf, "System", "SystemUpTimeRemaindingHours", "", 7},
        {kPerf, "System", "SystemUpTimeRemaindingMinutes", "", 33},
        {kPerf, "Logical Disk", "UsedGigabytes", "/", 37.5},
        // The root and the USB stick (15360000 bytes, 1 MB free); the CD has no size.
        {kPerf, "Logical Disk", "UsedGigabytes", "<Total>", 38414.0 / 1024},
        {kPerf, "Network", "TotalBytesSentPerSec", "", 3072},
        {kPerf, "Network", "TotalKBSentPerSec", "", 3},
        {kPerf, "Network", "TotalBytesReceivedPerSec", "", 5120},
        {kPerf, "Network", "TotalKBReceivedPerSec", "", 5},
        {kPerf, "Network", "TotalBytesPerSec", "", 8192},
        {kPerf, "Network", "TotalKBPerSec", "", 8},
        {kPerf, "Network", "TotalPacketsSentPerSec", "", 12},
        {kPerf, "Network", "TotalPacketsReceivedPerSec", "", 12},
        {kPerf, "Network", "TotalPacketsInboundErrors", "", 1},
        {kPerf, "Network", "TotalPacketsOutboundErrors", "", 2},
        {kPerf, "Process", "PercentProcessorTime", "init", 50},
        {kPerf, "Process", "VirtualMB", "init", 20},
        {kPerf, "Process", "PhysicalMB", "init", 1000.0 * 4096 / 1048576},
        {kInfo, "Computer System", "TotalPhysicalMemory", "", 8192},
        {kInfo, "Computer System", "ProcessorCount", "", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.object) + ";" + c.metric + " (" + c.instance + ")");
        TDerivedRun run;
        run.Refresh(c.dataset, c.object, c.metric);
        TWmiValue value;
        ASSERT_TRUE(run.Get(c.dataset, c.object, c.metric, c.instance, value))
            << run.datasource->GetLastError("C");
        EXPECT_NEAR(VarToDouble(value), c.expected, 1e-6) << value.ToText();
    }
}

// A file system that keeps a fifth of its blocks for the system (mke2fs -m 20): 50 GiB, of which
// 22800 MB are free and 12800 MB of those a user can write. Used is what df counts (size less
// the free blocks), free what the user can still write, and the bound the whole size, so the
// reserve is what lies between used and free.
TEST(WmiDerivedMetrics, UsedSpaceLeavesTheSystemReserveOutAsDfDoes) {
    struct TCase {
        const char* metric;
        const char* instance;
        double expected;
    } cases[] = {
        {"UsedGigabytes", "/", (51200.0 - 22800) / 1024},
        // The USB stick (15360000 bytes, 1 MB free) keeps nothing back.
        {"UsedGigabytes", "<Total>", (51200.0 - 22800 + 14) / 1024},
        {"FreeMegabytes", "/", 12800},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.metric) + " (" + c.instance + ")");
        TDerivedRun run;
        run.tree.Host().Space["/"] = {50ULL << 30, 22800ULL << 20, 12800ULL << 20, 255};
        run.Refresh(kPerf, "Logical Disk", c.metric);
        TWmiValue value;
        ASSERT_TRUE(run.Get(kPerf, "Logical Disk", c.metric, c.instance, value))
            << run.datasource->GetLastError("C");
        EXPECT_NEAR(VarToDouble(value), c.expected, 1e-6) << value.ToText();
    }
    TDerivedRun run;
    run.tree.Host().Space["/"] = {50ULL << 30, 22800ULL << 20, 12800ULL << 20, 255};
    run.Refresh(kPerf, "Logical Disk", "UsedGigabytes");
    TWmiValue bound;
    ASSERT_TRUE(run.datasource->GetBoundsValue("C", kPerf, "Logical Disk", "UsedGigabytes", "/",
                                               true, bound));
    EXPECT_NEAR(VarToDouble(bound), 50, 1e-6);
}

// The interface whose counter went back (its driver reloaded) counts nothing; the others their
// own rate: lo sent 1024 bytes in the second.
TEST(WmiDerivedMetrics, ANetworkCounterThatWentBackCountsNothingInTheSum) {
    TDerivedRun run;
    run.Refresh(kPerf, "Network", "TotalBytesSentPerSec", [](TLinuxTree& t) {
        t.Host().Advance(1);
        t.Write("/proc/net/dev", "h1\nh2\n  eth0: 1000 10 1 0 0 0 0 0 0 20 2 0 0 0 0 0\n"
                                 "    lo: 500 5 0 0 0 0 0 0 1524 5 0 0 0 0 0 0\n");
    });
    TWmiValue value;
    ASSERT_TRUE(run.Get(kPerf, "Network", "TotalBytesSentPerSec", "", value));
    EXPECT_EQ(value, TWmiValue::Double(1024));
}

TEST(WmiDerivedMetrics, AMetricOverAnEmptyCellFails) {
    TDerivedRun run;
    run.Refresh(kPerf, "Logical Disk", "UsedGigabytes");
    TWmiValue value;
    // The CD has neither size nor free space.
    EXPECT_FALSE(run.Get(kPerf, "Logical Disk", "UsedGigabytes", "/media/cdrom", value));
    EXPECT_EQ(run.datasource->GetLastError("C"),
              "Value for metric \"UsedGigabytes (/media/cdrom)\" could not be retrieved.");
    EXPECT_TRUE(value.IsEmpty());
}

TEST(WmiDerivedMetrics, ADiskMountedAfterConnectingLeavesTheTotalRight) {
    TDerivedRun run;
    run.Refresh(kPerf, "Logical Disk", "UsedGigabytes", [](TLinuxTree& t) {
        t.Write("/proc/self/mountinfo", "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                        "21 20 8:16 / /media/usb rw - vfat /dev/sdb rw\n"
                                        "22 20 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                                        "24 20 8:2 / /data rw - ext4 /dev/sda2 rw\n");
        t.Folder("/data");
        t.Host().Space["/data"] = {100ULL << 30, 60ULL << 30, 60ULL << 30, 255};
        t.Host().Advance(1);
    });
    TWmiValue value;
    ASSERT_TRUE(run.Get(kPerf, "Logical Disk", "UsedGigabytes", "<Total>", value))
        << run.datasource->GetLastError("C");
    EXPECT_NEAR(VarToDouble(value), 38414.0 / 1024, 1e-6);
}

TEST(WmiDerivedMetrics, ProcessorSamplesWithinOneTickRepeatTheEarlierValue) {
    TDerivedRun run;
    // In the second of the first two refreshes CPU0 was idle for 25 of its 100 ticks.
    run.Refresh(kPerf, "Processor", "PercentProcessorTime", [](TLinuxTree& t) {
        t.Host().Advance(1);
        t.Write("/proc/stat", "cpu  100 10 40 1100 20 5 5 0\ncpu0 25 5 10 225 5 1 1 0\n"
                              "cpu1 25 5 10 300 5 1 1 0\ncpu2 25 0 10 300 5 1 1 0\n"
                              "cpu3 25 0 10 275 5 2 2 0\nintr 100 1\nctxt 500\nbtime 1699800000\n");
    });
    std::string instance;
    std::vector<std::string> instances;
    ASSERT_TRUE(run.datasource->GetAvailableInstances("C", kPerf, "Processor", instances));
    for (const std::string& name : instances)
        if (name.find('0') != std::string::npos)
            instance = name;
    ASSERT_FALSE(instance.empty());
    TWmiValue busy;
    ASSERT_TRUE(run.Get(kPerf, "Processor", "PercentProcessorTime", instance, busy));
    EXPECT_NEAR(VarToDouble(busy), 75, 1e-9);

    // Five milliseconds later no tick has passed: the earlier value again, not "never idle".
    run.tree.Host().Advance(0.005);
    ASSERT_TRUE(run.datasource->RefreshAll("C"));
    TWmiValue again;
    ASSERT_TRUE(run.Get(kPerf, "Processor", "PercentProcessorTime", instance, again));
    EXPECT_EQ(again, busy);
}

TEST(WmiDerivedMetrics, ProcessorSamplesWithinOneTickBeforeAnyValueGiveNoData) {
    TDerivedRun run;
    run.Refresh(kPerf, "Processor", "PercentProcessorTime", [](TLinuxTree& t) { t.Host().Advance(0.002); });
    TWmiValue value;
    EXPECT_FALSE(run.Get(kPerf, "Processor", "PercentProcessorTime", "<Total>", value));
}

} // namespace

// Derived performance metrics over hand-filled value tables: what the Linux backend has no source
// for, and the edge cases of the arithmetic and its result types.
#include <gtest/gtest.h>

#include <map>

#include "datasources/wmi/PostProcess.h"
#include "datasources/wmi/provider/FakeWmiProvider.h"

using namespace zt;

namespace {

// Put joins group and class into each table key, so these names must match the ones
// PostProcessValue looks up for the derived sums.
const std::string kPerf = "Windows System Performance";
const std::string kInfo = "Windows System Information";
const std::string kNet = "Win32_PerfRawData_Tcpip_NetworkInterface";

// Short builders for the three numeric kinds; several expectations differ from another only in
// kind, such as D(0) against I(0) in the processor cases.
TWmiValue I(int64_t v) { return TWmiValue::Int(v); }
TWmiValue U(uint64_t v) { return TWmiValue::UInt(v); }
TWmiValue D(double v) { return TWmiValue::Double(v); }

class WmiPostProcessTest : public ::testing::Test {
protected:
    // One sample of a row's properties; performance samples are perfTime seconds apart (a
    // frequency of 1) and 100 ns timers advance 10^7 units a second.
    void Put(const std::string& group, const std::string& className, const std::string& row,
             const std::map<std::string, TWmiValue>& values, uint64_t perfTime = 0) {
        TDataTables& tables = connection.Tables;
        // Tables are keyed by "group;className" and TableOrAdd and RowOrAdd reuse what exists, so
        // a second Put for the same row with a later perfTime gives that row a second sample, as
        // the cache and network tests need.
        const int table = tables.TableOrAdd(group + ";" + className);
        const int rowIndex = tables.RowOrAdd(table, row);
        TDataTimings timings;
        // With a frequency of 1 the perf timestamp counts seconds: samples at perfTime 1 and 2 are
        // one second apart, so a counter delta of 2048 reads as 2048 a second.
        timings.Timestamp_PerfTime = U(perfTime);
        timings.Frequency_PerfTime = U(1);
        timings.Timestamp_Sys100NS = U(perfTime * 10000000);
        for (const auto& [property, value] : values)
            tables.AddValue(table, tables.ColumnOrAdd(table, property), timings, value, rowIndex);
    }

    void Machine(uint64_t memoryBytes, std::vector<std::pair<uint64_t, uint64_t>> pageFiles) {
        Put(kInfo, "Win32_ComputerSystem", "PC",
            {{"TotalPhysicalMemory", U(memoryBytes)}, {"NumberOfLogicalProcessors", U(4)}});
        // Page files become rows pagefile0, pagefile1 and so on in list order; their sizes are
        // megabytes and are added to memory in megabytes, 2048 + 1024 + 512 = 3584 total virtual.
        int n = 0;
        for (auto [allocated, used] : pageFiles)
            Put(kPerf, "Win32_PageFileUsage", "pagefile" + std::to_string(n++),
                {{"AllocatedBaseSize", U(allocated)}, {"CurrentUsage", U(used)}});
    }

    // Runs PostProcessValue on the fixture's connection; the instance defaults to empty and the
    // dataset to the performance one.
    TWmiValue Derived(const std::string& object, const std::string& metric, const TWmiValue& value,
                      const std::string& instance = "", const std::string& dataset = kPerf) {
        return PostProcessValue(value, connection, dataset, object, metric, instance);
    }

    bool Fails(const std::string& object, const std::string& metric, const TWmiValue& value,
               const std::string& instance = "", const std::string& dataset = kPerf) {
        // True exactly when PostProcessValue throws a std::exception; any returned value, a null
        // included, counts as success.
        try {
            Derived(object, metric, value, instance, dataset);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

    TWmiServices services;
    // The connection whose Tables Put fills and PostProcessValue reads; gtest builds a new fixture
    // for each test, so every test starts with empty tables.
    TConnection connection{"C", {}, true, std::make_shared<TFakeWmiProvider>(), services};
};

TEST_F(WmiPostProcessTest, MemoryAndPagingFileArithmetic) {
    // V is free RAM in MB: UsedRAM of 512 is 2048 - 512 = 1536; free virtual adds unused page file
    // space, 512 + (1536 - 400) = 1648; used virtual adds used page file, 1536 + 400 = 1936;
    // TotalVirtualMemory ignores V.
    Machine(2048ULL << 20, {{1024, 300}, {512, 100}});
    struct TCase {
        std::string object, metric, instance;
        TWmiValue value, expected;
    } cases[] = {
        {"Memory", "UsedRAM", "", I(512), I(1536)},
        {"Memory", "UsedRAM", "", D(512.5), D(1535.5)}, // the arithmetic keeps V's type
        {"Memory", "TotalVirtualMemory", "", I(7), I(3584)},
        {"Memory", "FreeVirtualMemory", "", I(512), I(512 + 1536 - 400)},
        {"Memory", "UsedVirtualMemory", "", I(512), I(1536 + 400)},
        {"Paging File", "FileSize", "_Total", TWmiValue(), I(1536)},
        {"Paging File", "FileUsed", "_Total", TWmiValue(), I(400)},
        {"Paging File", "FileSize", "pagefile1", U(512), U(512)},
        {"Cache", "CacheSize", "", U(3ULL << 20), D(3)},
        {"Process", "VirtualMB", "init", U(1572864), D(1.5)},
        {"Process", "PhysicalMB", "init", I(-1048576), I(0)},
        {"System", "SystemUpTimeDays", "", D(59.6), I(0)},
        {"System", "SystemUpTimeRemaindingHours", "", D(59.6), I(0)},
        {"System", "SystemUpTimeRemaindingMinutes", "", D(59.6), I(1)},
        {"System", "SystemUpTimeDays", "", D(200000), I(2)},
        {"System", "SystemUpTimeRemaindingHours", "", D(200000), I(7)},
        {"System", "SystemUpTimeRemaindingMinutes", "", D(200000), I(33)},
        {"System", "SystemUpTimeRemaindingMinutes", "", D(119.5), I(2)}, // rounded, not cut
        {"System", "Threads", "", TWmiValue::Null(), I(0)}, // passed through: a null reads as 0
    };
    // Uptime V is seconds: 200000 s is 2 days (172800 s), 7 hours (25200 s) and 2000 s, 33.3
    // minutes, rounded to 33; 59.6 s rounds to 1 minute and 119.5 s to 2. Byte sizes become double
    // megabytes, 1572864 / 2^20 = 1.5, and a negative size becomes integer 0.
    for (const TCase& c : cases)
        EXPECT_EQ(Derived(c.object, c.metric, c.value, c.instance), c.expected)
            << c.object << ";" << c.metric << " of " << c.value.ToText();
}

TEST_F(WmiPostProcessTest, ProcessorShareOfAProcessIsOfTheWholeMachine) {
    // Machine gives 4 logical processors, so the share is V / 4: 200 gives 50 and integer 2 gives
    // double 0.5; above 100 or below 0 comes back as integer 0, while 0 stays a double.
    Machine(1ULL << 30, {});
    struct TCase {
        TWmiValue value, expected;
    } cases[] = {
        {D(200), D(50)}, {D(400), D(100)}, {D(402), I(0)}, {D(-1), I(0)}, {D(0), D(0)}, {I(2), D(0.5)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Derived("Process", "PercentProcessorTime", c.value, "init"), c.expected)
            << c.value.ToText();
}

TEST_F(WmiPostProcessTest, UnknownProcessorCountOrMemoryFailsAndIsAskedAgain) {
    // With no tables the processor count and memory are unknown and both calls throw; once Machine
    // writes them the same calls succeed, 10 / 4 = 2.5 and 1024 - 10 = 1014, so a failure is not
    // remembered.
    EXPECT_TRUE(Fails("Process", "PercentProcessorTime", D(10), "init"));
    EXPECT_TRUE(Fails("Memory", "UsedRAM", I(10)));
    Machine(1ULL << 30, {});
    EXPECT_EQ(Derived("Process", "PercentProcessorTime", D(10), "init"), D(2.5));
    EXPECT_EQ(Derived("Memory", "UsedRAM", I(10)), I(1014));
}

TEST_F(WmiPostProcessTest, AMetricComputedFromItsOwnEmptyCellFails) {
    // Each metric that uses V throws on a null V instead of reading it as 0, unlike the null
    // Threads value that passes through; TotalVirtualMemory ignores V and gives 1024 + 100 = 1124.
    Machine(1ULL << 30, {{100, 10}});
    for (const char* metric : {"UsedRAM", "FreeVirtualMemory", "UsedVirtualMemory"})
        EXPECT_TRUE(Fails("Memory", metric, TWmiValue::Null())) << metric;
    EXPECT_TRUE(Fails("System", "SystemUpTimeDays", TWmiValue::Null()));
    EXPECT_TRUE(Fails("Process", "PercentProcessorTime", TWmiValue::Null(), "init"));
    EXPECT_TRUE(Fails("Paging File", "FileSize", TWmiValue::Null(), "pagefile0"));
    // The totals do not read the mapped cell.
    EXPECT_EQ(Derived("Memory", "TotalVirtualMemory", TWmiValue::Null()), I(1124));
}

TEST_F(WmiPostProcessTest, TotalVirtualMemoryBeyond32BitsFails) {
    // 1 << 50 bytes is 2^30 MB; memory plus the 1 MB page file, 2^30 + 1, still fits a signed
    // 32-bit integer, and UsedRAM of V 0 is the whole 2^30.
    Machine(1ULL << 50, {{1, 0}}); // 2^30 MB of memory plus one page file
    EXPECT_EQ(Derived("Memory", "UsedRAM", I(0)), I(1LL << 30));
    Put(kPerf, "Win32_PageFileUsage", "big", {{"AllocatedBaseSize", U(1ULL << 30)}, {"CurrentUsage", U(0)}});
    // The 2^30 MB page file raises the total to 2^31 + 1, past the signed 32-bit maximum of 2^31 -
    // 1, so the call throws instead of wrapping.
    EXPECT_TRUE(Fails("Memory", "TotalVirtualMemory", I(0)));
}

TEST_F(WmiPostProcessTest, PagingFileTotalsWithoutTheTableFail) {
    Machine(1ULL << 30, {});
    // Machine with no page files adds no Win32_PageFileUsage table at all, and both the paging
    // file total and the virtual memory total need it.
    EXPECT_TRUE(Fails("Paging File", "FileSize", TWmiValue(), "_Total"));
    EXPECT_TRUE(Fails("Memory", "TotalVirtualMemory", I(0)));
}

TEST_F(WmiPostProcessTest, CacheReadsAndHitRate) {
    // CopyReadHitsPercent is a sample fraction: 573 hits of 1000 reads between the samples.
    Put(kPerf, "Win32_PerfRawData_PerfOS_Cache", "Cache", {{"CopyReadHitsPercent", U(0)}, {"CopyReadHitsPercent_Base", U(0)}}, 1);
    Put(kPerf, "Win32_PerfRawData_PerfOS_Cache", "Cache", {{"CopyReadHitsPercent", U(573)}, {"CopyReadHitsPercent_Base", U(1000)}}, 2);
    // The hit fraction is the change in hits over the change in reads between the two samples, 573
    // / 1000; ReadsPerSec is V times the miss fraction, 200 * 0.427 = 85.4, and the hit rate is
    // that fraction as a percentage for any positive V.
    EXPECT_NEAR(Derived("Cache", "ReadsPerSec", D(200)).AsDouble(), 200 * (1 - 0.573), 1e-9);
    EXPECT_NEAR(Derived("Cache", "CacheHitRate", D(200)).AsDouble(), 57.3, 1e-9);
    // A V of zero or below gives integer 100.
    EXPECT_EQ(Derived("Cache", "CacheHitRate", I(0)), I(100));
    EXPECT_EQ(Derived("Cache", "CacheHitRate", I(-5)), I(100));

    struct TCase {
        uint64_t hits, reads;
        TWmiValue expected;
    } cases[] = {
        {4, 1000, D(0.4)},     // a low rate is kept
        {0, 1000, D(0)},       // a cache that missed every read shows 0
        {1002, 1000, I(100)},  // out of range
        {1000, 1000, D(100)},
    };
    // Each case writes a fresh pair of samples at perfTime 3 and 4: 4 hits of 1000 reads is 0.4,
    // while 1002 of 1000 is out of range and gives integer 100, so the kind is checked before the
    // number.
    for (const TCase& c : cases) {
        Put(kPerf, "Win32_PerfRawData_PerfOS_Cache", "Cache", {{"CopyReadHitsPercent", U(0)}, {"CopyReadHitsPercent_Base", U(0)}}, 3);
        Put(kPerf, "Win32_PerfRawData_PerfOS_Cache", "Cache", {{"CopyReadHitsPercent", U(c.hits)}, {"CopyReadHitsPercent_Base", U(c.reads)}}, 4);
        TWmiValue rate = Derived("Cache", "CacheHitRate", D(10));
        ASSERT_EQ(rate.Kind(), c.expected.Kind()) << c.hits;
        if (rate.Kind() == TWmiKind::Double)
            EXPECT_NEAR(rate.AsDouble(), c.expected.AsDouble(), 1e-9) << c.hits;
        else
            EXPECT_EQ(rate, c.expected);
    }
}

TEST_F(WmiPostProcessTest, NetworkSumsCountEveryInterfaceAndSkipEmptyCells) {
    // eth0 sends 3048 - 1000 = 2048 bytes and lo 1524 - 500 = 1024 in one second, so sent totals
    // 3072 bytes, 3 KB; received is eth0's 4096; both together 7168 bytes, 7 KB.
    Put(kPerf, kNet, "eth0", {{"BytesSentPerSec", U(1000)}, {"BytesReceivedPerSec", U(0)}, {"PacketsOutboundErrors", U(1)}}, 1);
    Put(kPerf, kNet, "lo", {{"BytesSentPerSec", U(500)}, {"BytesReceivedPerSec", U(0)}, {"PacketsOutboundErrors", TWmiValue::Null()}}, 1);
    Put(kPerf, kNet, "eth0", {{"BytesSentPerSec", U(3048)}, {"BytesReceivedPerSec", U(4096)}, {"PacketsOutboundErrors", U(3)}}, 2);
    Put(kPerf, kNet, "lo", {{"BytesSentPerSec", U(1524)}, {"BytesReceivedPerSec", U(0)}, {"PacketsOutboundErrors", TWmiValue::Null()}}, 2);
    struct TCase {
        const char* metric;
        TWmiValue expected;
    } cases[] = {
        {"TotalBytesSentPerSec", D(3072)},
        {"TotalKBSentPerSec", D(3)},
        {"TotalBytesReceivedPerSec", D(4096)},
        {"TotalKBReceivedPerSec", D(4)},
        {"TotalBytesPerSec", D(7168)},
        {"TotalKBPerSec", D(7)},
        {"TotalPacketsOutboundErrors", I(3)}, // a raw count; the empty loopback cell is skipped
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Derived("Network", c.metric, I(0)), c.expected) << c.metric;
    EXPECT_TRUE(Fails("Network", "TotalPacketsSentPerSec", I(0))); // no such column

    // A counter that went back counts nothing; the other interface its own 3 bytes.
    Put(kPerf, kNet, "eth0", {{"BytesSentPerSec", U(0)}}, 3);
    Put(kPerf, kNet, "lo", {{"BytesSentPerSec", U(1527)}}, 3);
    // eth0 falls from 3048 to 0 and adds nothing, neither a negative nor a wrapped amount; lo adds
    // 1527 - 1524 = 3, which is 3 / 1024 KB.
    EXPECT_EQ(Derived("Network", "TotalBytesSentPerSec", I(0)), D(3));
    EXPECT_EQ(Derived("Network", "TotalKBSentPerSec", I(0)), D(3.0 / 1024));
}

TEST_F(WmiPostProcessTest, NetworkSumsWithoutTheirTableFail) {
    // With no tables the interface sums and CurrentClients throw instead of summing to zero.
    for (const char* metric : {"TotalBytesSentPerSec", "TotalKBPerSec", "CurrentClients"})
        EXPECT_TRUE(Fails("Network", metric, I(0))) << metric;
}

TEST_F(WmiPostProcessTest, CurrentClientsAddsRawValues) {
    const std::string queues = "Win32_PerfRawData_PerfNet_ServerWorkQueues";
    // CurrentClients adds the raw values of every row, Blocking Queue included: 3 + 2, with the
    // null row skipped.
    Put(kPerf, queues, "0", {{"CurrentClients", U(3)}});
    Put(kPerf, queues, "Blocking Queue", {{"CurrentClients", U(2)}});
    Put(kPerf, queues, "1", {{"CurrentClients", TWmiValue::Null()}});
    EXPECT_EQ(Derived("Network", "CurrentClients", I(0)), I(5));
}

TEST_F(WmiPostProcessTest, UsedGigabytesFromSizesAndFreeSpace) {
    const std::string perfDisks = "Win32_PerfRawData_PerfDisk_LogicalDisk";
    // Sizes are bytes in the information dataset and free space megabytes in the performance one:
    // / has 50 GB with 12800 MB = 12.5 GB free, so 37.5 GB used; /boot is 1 - 0.5 = 0.5.
    Put(kInfo, "Win32_LogicalDisk", "/", {{"Size", U(50ULL << 30)}});
    Put(kInfo, "Win32_LogicalDisk", "/media/cdrom", {{"Size", TWmiValue::Null()}}); // no medium
    Put(kInfo, "Win32_LogicalDisk", "/boot", {{"Size", U(1ULL << 30)}});
    Put(kPerf, perfDisks, "/", {{"FreeMegabytes", U(12800)}});
    Put(kPerf, perfDisks, "/media/cdrom", {{"FreeMegabytes", TWmiValue::Null()}});
    Put(kPerf, perfDisks, "/boot", {{"FreeMegabytes", U(512)}});
    Put(kPerf, perfDisks, "_Total", {{"FreeMegabytes", U(13312)}});
    EXPECT_EQ(Derived("Logical Disk", "UsedGigabytes", U(12800), "/"), D(37.5));
    EXPECT_EQ(Derived("Logical Disk", "UsedGigabytes", U(512), "/boot"), D(0.5));
    // The total uses only disks with a size, 51 GB less 13 GB free = 38; a disk with a null size,
    // or with no row at all, throws.
    EXPECT_EQ(Derived("Logical Disk", "UsedGigabytes", U(13312), "_Total"), D(38));
    EXPECT_TRUE(Fails("Logical Disk", "UsedGigabytes", TWmiValue::Null(), "/media/cdrom"));
    EXPECT_TRUE(Fails("Logical Disk", "UsedGigabytes", U(1), "/gone"));

    // A disk mounted after the sizes were read has free space but no size: not in the total.
    Put(kPerf, perfDisks, "/data", {{"FreeMegabytes", U(4096)}});
    Put(kPerf, perfDisks, "_Total", {{"FreeMegabytes", U(17408)}});
    // The new 17408 MB, passed as V and written in the _Total row, would give 51 - 17 = 34; the
    // result stays 38 because /data's 4096 MB has no size and is left out.
    EXPECT_EQ(Derived("Logical Disk", "UsedGigabytes", U(17408), "_Total"), D(38));
}

TEST_F(WmiPostProcessTest, WebServerCountsLeaveTheTotalRowOut) {
    const std::string iis = "IIS Performance";
    // _Total is a summary row, so TotalWebSites counts the two named sites; with nothing written
    // for FTP or SMTP those totals throw, and CurrentConnections returns V unchanged.
    Put(iis, "Win32_PerfRawData_W3SVC_WebService", "_Total", {{"CurrentConnections", U(0)}});
    Put(iis, "Win32_PerfRawData_W3SVC_WebService", "Default Web Site", {{"CurrentConnections", U(0)}});
    Put(iis, "Win32_PerfRawData_W3SVC_WebService", "Intranet", {{"CurrentConnections", U(0)}});
    EXPECT_EQ(Derived("IIS", "TotalWebSites", I(0), "", iis), I(2));
    EXPECT_TRUE(Fails("IIS", "TotalFTPSites", I(0), "", iis));
    EXPECT_TRUE(Fails("IIS", "TotalSMTPServers", I(0), "", iis));
    EXPECT_EQ(Derived("IIS", "CurrentConnections", U(7), "", iis), U(7));
}

TEST(WmiDerivedMetricNames, NameWhatIsComputed) {
    // Whether a metric is derived depends on the dataset too: UsedRAM under Memory is derived for
    // the performance dataset and not for IIS Performance.
    EXPECT_TRUE(IsDerivedMetric(kPerf, "Memory", "UsedRAM"));
    EXPECT_TRUE(IsDerivedMetric(kPerf, "Network", "TotalKBPerSec"));
    EXPECT_TRUE(IsDerivedMetric("IIS Performance", "IIS", "TotalWebSites"));
    EXPECT_TRUE(IsDerivedMetric(kInfo, "Operating System", "LastBootUpTime"));
    EXPECT_FALSE(IsDerivedMetric(kPerf, "Memory", "FreeRAM"));
    EXPECT_FALSE(IsDerivedMetric(kInfo, "Operating System", "Caption"));
    EXPECT_FALSE(IsDerivedMetric("IIS Performance", "Memory", "UsedRAM"));
}

TEST_F(WmiPostProcessTest, OtherDatasetsPassTheValueThrough) {
    Machine(2048ULL << 20, {});
    // A dataset, object or metric name that is not derived gives V back unchanged, kind included,
    // even though Machine's memory would let UsedRAM be computed.
    EXPECT_EQ(Derived("Memory", "UsedRAM", I(512), "", "IIS Performance"), I(512));
    EXPECT_EQ(Derived("Memory", "UsedRAM", D(1.5), "", "SQL Server"), D(1.5));
    EXPECT_EQ(Derived("Memory", "FreeRAM", U(512)), U(512));
    EXPECT_EQ(Derived("memory", "UsedRAM", U(512)), U(512)); // names compare exactly
}

} // namespace

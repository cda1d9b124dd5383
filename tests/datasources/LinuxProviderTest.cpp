// The Linux backend as the datasource meets it: the provider contract on a synthetic machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "LinuxFixture.h"

using namespace zt;
using namespace zt::test;

namespace {

// Each test starts from a tree holding only a small /proc/stat and /proc/meminfo.
class LinuxProvider : public ::testing::Test {
protected:
    void SetUp() override {
        // The aggregate "cpu" line and the "cpu0" line give the two processor rows that the
        // property test expects; cpu0's user field of 10 feeds PercentUserTime.
        t.Write("/proc/stat", "cpu  10 0 10 80 0 0 0 0\ncpu0 10 0 10 80 0 0 0 0\nbtime 1699800000\n");
        // 512 kB available is below one megabyte, which AvailableMBytes later reports as 0.
        t.Write("/proc/meminfo", "MemTotal: 1024 kB\nMemAvailable: 512 kB\n");
    }
    TLinuxTree t;
};

// The check runs one way only: each listed class must be in ServedClasses, and extra served
// classes are not flagged.
TEST_F(LinuxProvider, ServesTheClassesOfTheCatalogue) {
    auto served = TLinuxWmiProvider::ServedClasses();
    for (const char* name :
         {"Win32_PerfRawData_PerfOS_Processor", "Win32_PerfRawData_PerfOS_Memory",
          "Win32_PerfRawData_PerfOS_System", "Win32_PerfRawData_PerfProc_Process",
          "Win32_PerfRawData_PerfDisk_PhysicalDisk", "Win32_PerfRawData_PerfDisk_LogicalDisk",
          "Win32_PerfRawData_Tcpip_NetworkInterface", "Win32_PerfRawData_Tcpip_TCP",
          "Win32_PerfRawData_Tcpip_TCPv4", "Win32_PerfRawData_Tcpip_UDP",
          "Win32_PerfRawData_Tcpip_UDPv4", "Win32_PerfRawData_Tcpip_IP",
          "Win32_PerfRawData_Tcpip_IPv4", "Win32_PageFileUsage", "Win32_ComputerSystem",
          "Win32_OperatingSystem", "Win32_Processor", "Win32_LogicalDisk", "Win32_DiskDrive",
          "Win32_NetworkAdapter", "Win32_NetworkAdapterConfiguration", "Win32_Process",
          "Win32_Thread", "Win32_TimeZone", "Win32_BIOS", "Win32_BaseBoard", "Win32_Battery",
          "Win32_UserAccount", "Win32_CacheMemory"})
        EXPECT_NE(std::find(served.begin(), served.end(), name), served.end()) << name;
}

// Known classes with no Linux source and the unknown "Win32_Nothing" both answer an empty result,
// not an error.
TEST_F(LinuxProvider, ClassesWithoutASourceAnswerNothing) {
    for (const char* name : {"Win32_PerfRawData_PerfOS_Cache", "Win32_PerfRawData_W3SVC_WebService",
                             "Win32_PerfRawData_PerfNet_ServerWorkQueues", "Win32_Share",
                             "Win32_QuickFixEngineering", "Win32_PhysicalMemory", "Win32_Nothing"})
        EXPECT_TRUE(t.Query(std::string("SELECT Name FROM ") + name).empty()) << name;
}

TEST_F(LinuxProvider, AnswersExactlyTheSelectedProperties) {
    // Any case; a repeat is answered once under its first spelling; an unknown property is Null.
    auto cpus = t.Query("select name, PERCENTUSERTIME, Bogus, PercentUserTime, "
                        "timestamp_perftime FROM win32_perfrawdata_perfos_processor");
    // Two rows: cpu0 and the aggregate line.
    ASSERT_EQ(cpus.size(), 2u);
    const auto& properties = cpus[0].Properties;
    // Five names were selected but only four come back, because the second PercentUserTime is
    // dropped in favour of its first spelling, "PERCENTUSERTIME".
    ASSERT_EQ(properties.size(), 4u);
    EXPECT_EQ(properties[0].Name, "name");
    EXPECT_EQ(properties[1].Name, "PERCENTUSERTIME");
    EXPECT_EQ(properties[2].Name, "Bogus");
    EXPECT_EQ(properties[3].Name, "timestamp_perftime");
    // Row 0 is cpu0, and its Name is the text "0".
    EXPECT_EQ(properties[0].Value, TWmiValue::Text("0"));
    EXPECT_EQ(properties[1].Value, TWmiValue::UInt(1000000)); // 10 ticks of 10 ms in 100 ns
    EXPECT_TRUE(properties[2].Value.IsNull());
    EXPECT_EQ(properties[3].Value, TWmiValue::UInt(1000000000000ULL));
}

// Timing properties are filled only for the Win32_PerfRawData classes; elsewhere they are Null
// even when selected.
TEST_F(LinuxProvider, TimingOnlyOnPerformanceClasses) {
    auto os = t.Query("SELECT Name, Timestamp_PerfTime, Frequency_PerfTime FROM Win32_OperatingSystem");
    ASSERT_EQ(os.size(), 1u);
    EXPECT_TRUE(os[0].Find("Timestamp_PerfTime")->IsNull());
    EXPECT_TRUE(os[0].Find("Frequency_PerfTime")->IsNull());
    // kTiming adds the timing columns: with Name and AvailableMBytes the row has 8 properties, so
    // kTiming names six.
    auto memory = t.Query("SELECT Name, AvailableMBytes" + kTiming + " FROM Win32_PerfRawData_PerfOS_Memory");
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_EQ(memory[0].Properties.size(), 8u);
    // A frequency of 1e9 means the timestamps count nanoseconds.
    EXPECT_EQ(Number(memory[0], "Frequency_PerfTime"), 1e9);
    // AvailableMBytes is in whole megabytes rounded down, so half a megabyte reads as 0.
    EXPECT_EQ(Number(memory[0], "AvailableMBytes"), 0); // 512 kB
}

// A login to localhost with empty credentials yields a TLinuxWmiProvider, and its Connect does not
// throw.
TEST_F(LinuxProvider, FactoryMakesALocalProvider) {
    auto provider = LinuxWmiProviderFactory()(TWmiLogin{"localhost", "", ""});
    ASSERT_TRUE(provider);
    EXPECT_NO_THROW(provider->Connect());
    EXPECT_TRUE(dynamic_cast<TLinuxWmiProvider*>(provider.get()));
}

} // namespace

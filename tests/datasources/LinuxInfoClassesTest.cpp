// The information classes of the Linux backend on a synthetic machine.
#include <gtest/gtest.h>

#include "LinuxSampleMachine.h"

using namespace zt;
using namespace zt::test;

namespace {

// Each test gets a new instance of this fixture, so the files a test writes and the Host() fields
// it changes do not reach the next test.
class LinuxInfoClasses : public ::testing::Test {
protected:
    // Builds the sample machine before every test body; each expected value below is read off that
    // machine, and tests that write files or change Host() fields do so on top of it.
    void SetUp() override { WriteSampleMachine(t); }
    TLinuxTree t;
};

// Each class answers with exactly one row; Text shows a null property as "<null>", so a property
// the machine cannot supply is checked as that string.
TEST_F(LinuxInfoClasses, ComputerSystemAndOperatingSystem) {
    auto cs = t.Query("SELECT Name, Domain, DNSHostName, Manufacturer, Model, TotalPhysicalMemory, "
                      "NumberOfProcessors, NumberOfLogicalProcessors, SystemType, UserName, "
                      "PowerState FROM Win32_ComputerSystem");
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(Text(cs[0], "Name"), "testbox");
    EXPECT_EQ(Text(cs[0], "Domain"), "example.org");
    EXPECT_EQ(Text(cs[0], "DNSHostName"), "testbox");
    EXPECT_EQ(Text(cs[0], "Manufacturer"), "<null>"); // no DMI tables in this machine
    // 8589934592 bytes is 8388608 kB × 1024, the same 8 GiB that TotalVisibleMemorySize reports
    // below in kB.
    EXPECT_EQ(Number(cs[0], "TotalPhysicalMemory"), 8589934592.0);
    // Two packages with four logical processors in all, matching the two Win32_Processor rows of
    // two logical processors each in ProcessorsPerPackage.
    EXPECT_EQ(Number(cs[0], "NumberOfProcessors"), 2);
    EXPECT_EQ(Number(cs[0], "NumberOfLogicalProcessors"), 4);
    EXPECT_EQ(Text(cs[0], "SystemType"), "x64-based PC");
    EXPECT_EQ(Text(cs[0], "UserName"), "alice");
    EXPECT_EQ(Text(cs[0], "PowerState"), "<null>"); // no honest source

    auto os = t.Query("SELECT Name, Caption, Version, BuildNumber, OSArchitecture, OSType, CSName, "
                      "LastBootUpTime, LocalDateTime, CurrentTimeZone, OSLanguage, "
                      "TotalVisibleMemorySize, FreePhysicalMemory, TotalVirtualMemorySize, "
                      "FreeVirtualMemory, SizeStoredInPagingFiles, FreeSpaceInPagingFiles, "
                      "SystemDrive, InstallDate FROM Win32_OperatingSystem");
    ASSERT_EQ(os.size(), 1u);
    EXPECT_EQ(Text(os[0], "Name"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(Text(os[0], "Version"), "6.1.0-18-amd64");
    EXPECT_EQ(Text(os[0], "OSArchitecture"), "64-bit");
    EXPECT_EQ(Number(os[0], "OSType"), 36);
    // The trailing +060 is the UTC offset in minutes, the same 60 that CurrentTimeZone reports.
    EXPECT_EQ(Text(os[0], "LastBootUpTime"), "20231112154000.000000+060");
    // LocalDateTime lies 200000 s after LastBootUpTime: 2 days, 7 h, 33 min and 20 s.
    EXPECT_EQ(Text(os[0], "LocalDateTime"), "20231114231320.000000+060");
    EXPECT_EQ(Number(os[0], "CurrentTimeZone"), 60);
    EXPECT_EQ(Number(os[0], "OSLanguage"), 0x0807); // de_CH
    EXPECT_EQ(Number(os[0], "TotalVisibleMemorySize"), 8388608);
    EXPECT_EQ(Number(os[0], "FreePhysicalMemory"), 2097152);
    // The virtual totals add paging space to physical memory: 8388608 + 1048576 kB in all, and
    // 2097152 + 524288 kB free.
    EXPECT_EQ(Number(os[0], "TotalVirtualMemorySize"), 8388608 + 1048576);
    EXPECT_EQ(Number(os[0], "FreeVirtualMemory"), 2097152 + 524288);
    EXPECT_EQ(Number(os[0], "SizeStoredInPagingFiles"), 1048576);
    EXPECT_EQ(Number(os[0], "FreeSpaceInPagingFiles"), 524288);
    EXPECT_EQ(Text(os[0], "SystemDrive"), "<null>");
    EXPECT_EQ(Text(os[0], "InstallDate"), "<null>");
    // A locale that names no language leaves OSLanguage null; the change to Host() shows in the
    // next Query without rewriting any file.
    t.Host().LocaleName = "C.UTF-8";
    EXPECT_TRUE(t.Query("SELECT Name, OSLanguage FROM Win32_OperatingSystem")[0]
                    .Find("OSLanguage")->IsNull());
}

// The kernel's build reads as `uname -rv` does; a build time left as "@" and seconds since 1970
// (a reproducible build's "@0") is not shown as such.
TEST_F(LinuxInfoClasses, KernelBuildIsTheReleaseAndTheVersionTextWithoutARawBuildTime) {
    // One case: the kernel release and version text as uname gives them, and the BuildNumber text
    // expected from them.
    struct TCase {
        const char* Release;
        const char* Version;
        const char* Build;
    };
    // "@0" is dropped; "@" followed by a nonzero count of seconds becomes a date in parentheses; a
    // version without such a count, or with "@" inside a word, is kept as is; an empty version
    // leaves only the release; an empty release and version give null.
    const TCase cases[] = {
        {"6.18.44-fc-v1782", "#1 SMP PREEMPT_DYNAMIC @0", "6.18.44-fc-v1782 #1 SMP PREEMPT_DYNAMIC"},
        {"6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)",
         "6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"},
        {"6.6.1", "#1 SMP @1706745600", "6.6.1 #1 SMP (2024-02-01)"},
        {"6.6.1", "#2 SMP Tue Jan  2 10:00:00 UTC 2024", "6.6.1 #2 SMP Tue Jan  2 10:00:00 UTC 2024"},
        {"6.6.1", "#1 SMP a@b", "6.6.1 #1 SMP a@b"},
        {"6.6.1", "", "6.6.1"},
        {"", "", "<null>"},
    };
    for (const TCase& c : cases) {
        // Each case overwrites the same Host() names, and the next Query reads them afresh.
        t.Host().Names.Release = c.Release;
        t.Host().Names.Version = c.Version;
        auto os = t.Query("SELECT Name, BuildNumber FROM Win32_OperatingSystem");
        ASSERT_EQ(os.size(), 1u);
        // Streaming the version text names the failing case in the message.
        EXPECT_EQ(Text(os[0], "BuildNumber"), c.Build) << c.Version;
    }
}

// Processors are grouped by physical package: two rows, CPU0 then CPU1.
TEST_F(LinuxInfoClasses, ProcessorsPerPackage) {
    auto cpus = t.Query("SELECT DeviceID, Name, Manufacturer, CurrentClockSpeed, MaxClockSpeed, "
                        "L2CacheSize, L3CacheSize, NumberOfCores, NumberOfLogicalProcessors, "
                        "Architecture, AddressWidth, DataWidth, Level, Revision, Stepping, "
                        "Availability, CpuStatus, ProcessorType, Family FROM Win32_Processor");
    ASSERT_EQ(cpus.size(), 2u);
    EXPECT_EQ(Text(cpus[0], "DeviceID"), "CPU0");
    EXPECT_EQ(Text(cpus[1], "DeviceID"), "CPU1");
    EXPECT_EQ(Text(cpus[0], "Name"), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(Text(cpus[0], "Manufacturer"), "GenuineIntel");
    EXPECT_EQ(Number(cpus[0], "CurrentClockSpeed"), 2400); // cpufreq wins over cpuinfo
    EXPECT_EQ(Number(cpus[1], "CurrentClockSpeed"), 2900); // cpuinfo's 2899.6 MHz
    EXPECT_EQ(Number(cpus[0], "MaxClockSpeed"), 3600);
    // The second package has no maximum clock and no L2 size; these stay null and do not take the
    // first package's values.
    EXPECT_EQ(Text(cpus[1], "MaxClockSpeed"), "<null>");
    EXPECT_EQ(Number(cpus[0], "L2CacheSize"), 2048); // two private 1 MB caches
    EXPECT_EQ(Number(cpus[0], "L3CacheSize"), 8192); // one shared cache, counted once
    EXPECT_EQ(Text(cpus[1], "L2CacheSize"), "<null>");
    EXPECT_EQ(Number(cpus[0], "NumberOfCores"), 2);
    EXPECT_EQ(Number(cpus[0], "NumberOfLogicalProcessors"), 2);
    EXPECT_EQ(Number(cpus[0], "Architecture"), 9);
    EXPECT_EQ(Number(cpus[0], "AddressWidth"), 64);
    EXPECT_EQ(Number(cpus[0], "DataWidth"), 64);
    EXPECT_EQ(Number(cpus[0], "Level"), 6);
    // 158 × 256 + 10 = 40458: 158 sits in the high byte and 10 in the low byte, the same 10 that
    // Stepping shows as text.
    EXPECT_EQ(Number(cpus[0], "Revision"), 158 * 256 + 10);
    EXPECT_EQ(Text(cpus[0], "Stepping"), "10");
    EXPECT_EQ(Number(cpus[0], "Availability"), 3);
    EXPECT_EQ(Number(cpus[0], "CpuStatus"), 1);
    EXPECT_EQ(Number(cpus[0], "ProcessorType"), 3);
    EXPECT_EQ(Text(cpus[0], "Family"), "<null>"); // an SMBIOS code: not readable here

    // Each cache is one row, its DeviceID numbered from "Cache Memory 0"; Level, CacheType and
    // Associativity are codes, with their meaning noted beside each check.
    auto caches = t.Query("SELECT DeviceID, Level, CacheType, InstalledSize, Associativity, "
                          "BlockSize, NumberOfBlocks FROM Win32_CacheMemory");
    ASSERT_EQ(caches.size(), 6u); // the shared L3 once
    EXPECT_EQ(Text(caches[0], "DeviceID"), "Cache Memory 0");
    EXPECT_EQ(Number(caches[0], "Level"), 3);     // primary
    EXPECT_EQ(Number(caches[0], "CacheType"), 4); // data
    EXPECT_EQ(Number(caches[1], "CacheType"), 3); // instruction
    EXPECT_EQ(Number(caches[2], "Level"), 4);
    EXPECT_EQ(Number(caches[2], "Associativity"), 8); // 16-way
    EXPECT_EQ(Number(caches[3], "Level"), 5);
    EXPECT_EQ(Number(caches[3], "Associativity"), 1); // 12-way: "Other"
    // 8192 KB, the same size that L3CacheSize gives for the first package.
    EXPECT_EQ(Number(caches[3], "InstalledSize"), 8192);
    EXPECT_EQ(Number(caches[0], "NumberOfBlocks"), 512);
}

// Mounted file systems are listed with their mount point as DeviceID.
TEST_F(LinuxInfoClasses, LogicalDisksAndDiskDrives) {
    auto disks = t.Query("SELECT DeviceID, FileSystem, Size, FreeSpace, DriveType, MediaType, "
                         "VolumeName, MaximumComponentLength, ProviderName FROM Win32_LogicalDisk");
    ASSERT_EQ(disks.size(), 3u); // tmpfs is left out
    EXPECT_EQ(Text(disks[0], "DeviceID"), "/");
    EXPECT_EQ(Text(disks[0], "FileSystem"), "ext4");
    // Sizes are in bytes: 500 GiB in all and 190 GiB free, written as shifts by 30.
    EXPECT_EQ(Number(disks[0], "Size"), double(500ULL << 30));
    EXPECT_EQ(Number(disks[0], "FreeSpace"), double(190ULL << 30)); // what a user may write
    EXPECT_EQ(Number(disks[0], "DriveType"), 3);
    EXPECT_EQ(Number(disks[0], "MediaType"), 12);
    EXPECT_EQ(Text(disks[0], "VolumeName"), "My Data");
    EXPECT_EQ(Number(disks[0], "MaximumComponentLength"), 255);
    EXPECT_EQ(Text(disks[0], "ProviderName"), "<null>");
    EXPECT_EQ(Text(disks[1], "DeviceID"), "/media/usb");
    EXPECT_EQ(Number(disks[1], "DriveType"), 2);
    EXPECT_EQ(Number(disks[1], "MediaType"), 11);
    // The USB file system has no label, so VolumeName is null.
    EXPECT_EQ(Text(disks[1], "VolumeName"), "<null>");
    EXPECT_EQ(Text(disks[2], "DeviceID"), "/media/cdrom");
    EXPECT_EQ(Number(disks[2], "DriveType"), 5);
    EXPECT_EQ(Text(disks[2], "Size"), "<null>"); // no statvfs answer

    // Whole disks only: sda, sdb, then a third disk with no known interface.
    auto drives = t.Query("SELECT Name, DeviceID, Model, Manufacturer, FirmwareRevision, Size, "
                          "BytesPerSector, Partitions, Index, MediaType, Capabilities, "
                          "InterfaceType FROM Win32_DiskDrive");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(Text(drives[0], "Name"), "sda");
    EXPECT_EQ(Text(drives[0], "DeviceID"), "/dev/sda");
    EXPECT_EQ(Text(drives[0], "Model"), "Samsung SSD 860");
    EXPECT_EQ(Text(drives[0], "Manufacturer"), "ATA");
    EXPECT_EQ(Text(drives[0], "FirmwareRevision"), "1B6Q");
    // 976773168 sectors of 512 bytes each, the sector size checked on the next line.
    EXPECT_EQ(Number(drives[0], "Size"), 976773168.0 * 512);
    EXPECT_EQ(Number(drives[0], "BytesPerSector"), 512);
    EXPECT_EQ(Number(drives[0], "Partitions"), 2);
    EXPECT_EQ(Text(drives[0], "MediaType"), "Fixed hard disk media");
    EXPECT_EQ(Text(drives[0], "Capabilities"), "3,4");
    EXPECT_EQ(Text(drives[0], "InterfaceType"), "IDE");
    EXPECT_EQ(Text(drives[1], "Name"), "sdb");
    EXPECT_EQ(Number(drives[1], "Index"), 1);
    EXPECT_EQ(Text(drives[1], "Capabilities"), "3,7"); // read-only, removable
    EXPECT_EQ(Text(drives[1], "InterfaceType"), "USB");
    EXPECT_EQ(Text(drives[1], "MediaType"), "Removable Media");
    EXPECT_EQ(Text(drives[2], "InterfaceType"), "<null>");
}

// Adapters are found by name, not by position, so the checks do not depend on the order of the
// answer.
TEST_F(LinuxInfoClasses, NetworkAdapters) {
    auto adapters = t.Query("SELECT Index, Name, NetConnectionID, MACAddress, AdapterType, Speed, "
                            "NetEnabled, NetConnectionStatus, PhysicalAdapter, Availability "
                            "FROM Win32_NetworkAdapter");
    ASSERT_EQ(adapters.size(), 3u); // bonding_masters is no interface
    const TWmiObject* eth0 = FindBy(adapters, "Name", "eth0");
    const TWmiObject* lo = FindBy(adapters, "Name", "lo");
    const TWmiObject* wlan = FindBy(adapters, "Name", "wlan0");
    ASSERT_TRUE(eth0 && lo && wlan);
    EXPECT_EQ(Number(*eth0, "Index"), 2);
    // The MAC address is upper-case text with colons; the loopback has none and gets null.
    EXPECT_EQ(Text(*eth0, "MACAddress"), "52:54:00:AB:CD:EF");
    EXPECT_EQ(Text(*eth0, "AdapterType"), "Ethernet 802.3");
    EXPECT_EQ(Number(*eth0, "Speed"), 1e9);
    EXPECT_EQ(Text(*eth0, "NetEnabled"), "True");
    // The wired interface and the loopback both report 2; the wireless one is down, reports 0 and
    // has no Speed.
    EXPECT_EQ(Number(*eth0, "NetConnectionStatus"), 2);
    EXPECT_EQ(Text(*eth0, "PhysicalAdapter"), "True");
    EXPECT_EQ(Text(*eth0, "Availability"), "<null>");
    EXPECT_EQ(Text(*lo, "MACAddress"), "<null>");
    EXPECT_EQ(Text(*lo, "PhysicalAdapter"), "False");
    EXPECT_EQ(Number(*lo, "NetConnectionStatus"), 2);
    EXPECT_EQ(Number(*wlan, "NetConnectionStatus"), 0); // down
    EXPECT_EQ(Text(*wlan, "Speed"), "<null>");

    // One configuration row per adapter, matched by Description, which holds the interface name.
    auto configs = t.Query("SELECT Index, Description, IPEnabled, IPAddress, IPSubnet, "
                           "DefaultIPGateway, GatewayCostMetric, DNSServerSearchOrder, "
                           "DNSDomainSuffixSearchOrder, DNSDomain, DNSHostName, MTU, DHCPEnabled "
                           "FROM Win32_NetworkAdapterConfiguration");
    ASSERT_EQ(configs.size(), 3u);
    eth0 = FindBy(configs, "Description", "eth0");
    lo = FindBy(configs, "Description", "lo");
    wlan = FindBy(configs, "Description", "wlan0");
    ASSERT_TRUE(eth0 && lo && wlan);
    EXPECT_EQ(Text(*eth0, "IPEnabled"), "True");
    // Multi-valued properties are arrays; Text joins their items with commas, so each expectation
    // also fixes their order, IPv4 before IPv6.
    EXPECT_EQ(eth0->Find("IPAddress")->Kind(), TWmiKind::Array);
    EXPECT_EQ(Text(*eth0, "IPAddress"), "192.168.1.10,fe80::5054:ff:feab:cdef");
    // IPSubnet pairs with IPAddress item by item: a dotted mask for IPv4 and a prefix length, 64
    // here, for IPv6.
    EXPECT_EQ(Text(*eth0, "IPSubnet"), "255.255.255.0,64");
    EXPECT_EQ(Text(*eth0, "DefaultIPGateway"), "192.168.1.1,fe80::1");
    EXPECT_EQ(Text(*eth0, "GatewayCostMetric"), "100,1024");
    EXPECT_EQ(Text(*eth0, "DNSServerSearchOrder"), "192.168.1.1,9.9.9.9");
    EXPECT_EQ(Text(*eth0, "DNSDomainSuffixSearchOrder"), "example.org,lab.example.org");
    EXPECT_EQ(Text(*eth0, "DNSDomain"), "example.org");
    EXPECT_EQ(Text(*eth0, "DNSHostName"), "testbox");
    EXPECT_EQ(Number(*eth0, "MTU"), 1500);
    EXPECT_EQ(Text(*eth0, "DHCPEnabled"), "<null>");
    EXPECT_EQ(Text(*lo, "IPAddress"), "127.0.0.1,::1");
    EXPECT_EQ(Text(*lo, "IPSubnet"), "255.0.0.0,128");
    EXPECT_EQ(Text(*lo, "DNSServerSearchOrder"), "<null>"); // the resolver is not the loopback's
    // An interface with no address is IPEnabled False and gets null arrays, not empty ones.
    EXPECT_EQ(Text(*wlan, "IPEnabled"), "False");
    EXPECT_EQ(Text(*wlan, "IPAddress"), "<null>");
    EXPECT_EQ(Text(*wlan, "DNSServerSearchOrder"), "<null>");
}

// A process of 1024 busy threads for 450 days: 4e12 ticks, past 2^64 once times 1e7.
TEST_F(LinuxInfoClasses, ProcessTimesOfALongBusyProcessDoNotWrap) {
    // Replaces init's stat line: its fourteenth field, user time, is 4000000000000 ticks of 10 ms.
    t.Write("/proc/1/stat", "1 (init) S 0 1 1 0 -1 0 300 0 10 0 4000000000000 50 0 0 20 0 2 0 "
                            "1200 20971520 1000\n");
    // 4e12 × 100000 = 4e17 fits in 64 bits, while 4e12 × 1e7 = 4e19 would pass 2^64 ≈ 1.8e19.
    auto processes = t.Query("SELECT Handle, UserModeTime FROM Win32_Process");
    ASSERT_FALSE(processes.empty());
    EXPECT_EQ(Number(processes[0], "UserModeTime"), 4e17); // ticks of 10 ms in 100 ns
}

// The sample machine has two processes: init first, then a kernel thread.
TEST_F(LinuxInfoClasses, ProcessesAndThreads) {
    auto processes = t.Query("SELECT Handle, ProcessId, Name, ParentProcessId, ThreadCount, "
                             "VirtualSize, WorkingSetSize, PageFaults, UserModeTime, "
                             "KernelModeTime, CreationDate, PeakVirtualSize, PeakWorkingSetSize, "
                             "HandleCount, CommandLine, ExecutablePath, ReadOperationCount "
                             "FROM Win32_Process");
    ASSERT_EQ(processes.size(), 2u);
    const TWmiObject& init = processes[0];
    EXPECT_EQ(Text(init, "Handle"), "1");
    // Handle is text even though it holds the process number; ProcessId carries the same value as
    // a number.
    EXPECT_EQ(init.Find("Handle")->Kind(), TWmiKind::Text);
    EXPECT_EQ(Number(init, "ProcessId"), 1);
    EXPECT_EQ(Text(init, "Name"), "init");
    EXPECT_EQ(Number(init, "ThreadCount"), 2);
    EXPECT_EQ(Number(init, "VirtualSize"), 20971520);
    // Resident pages times the 4096-byte page: 1000 × 4096 bytes.
    EXPECT_EQ(Number(init, "WorkingSetSize"), 1000 * 4096);
    EXPECT_EQ(Number(init, "PageFaults"), 310);
    EXPECT_EQ(Number(init, "UserModeTime"), 15000000);  // 1.5 s in 100 ns
    EXPECT_EQ(Number(init, "KernelModeTime"), 5000000); // 0.5 s
    // Started 12 s (1200 ticks) after the boot at 1699800000, shown at UTC+1.
    EXPECT_EQ(Text(init, "CreationDate"), "20231112154012.000000+060");
    // The peak virtual size is in bytes (30000 kB × 1024), while the peak working set stays in kB.
    EXPECT_EQ(Number(init, "PeakVirtualSize"), 30000 * 1024.0);
    EXPECT_EQ(Number(init, "PeakWorkingSetSize"), 5000); // kB, as the class counts it
    EXPECT_EQ(Number(init, "HandleCount"), 3);
    EXPECT_EQ(Text(init, "CommandLine"), "/sbin/init splash");
    EXPECT_EQ(Text(init, "ExecutablePath"), "/usr/lib/systemd/systemd");
    EXPECT_EQ(Text(init, "ReadOperationCount"), "<null>"); // no io file
    EXPECT_EQ(Text(processes[1], "CommandLine"), "<null>"); // a kernel thread
    EXPECT_EQ(Text(processes[1], "HandleCount"), "<null>");  // its fd folder cannot be read

    // A thread's Handle is its own thread id, so init's main thread shares the number 1 with its
    // process.
    auto threads = t.Query("SELECT Handle, ProcessHandle, Name, ThreadState, UserModeTime, "
                           "KernelModeTime, ElapsedTime, ThreadWaitReason FROM Win32_Thread");
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(Text(threads[0], "Handle"), "1");
    EXPECT_EQ(Text(threads[1], "Handle"), "7");
    EXPECT_EQ(Text(threads[1], "ProcessHandle"), "1");
    EXPECT_EQ(Text(threads[1], "Name"), "worker");
    EXPECT_EQ(Number(threads[0], "ThreadState"), 5); // sleeping: waiting
    EXPECT_EQ(Number(threads[1], "ThreadState"), 2); // running
    EXPECT_EQ(Number(threads[2], "ThreadState"), 4); // zombie: terminated
    // Thread times are in milliseconds, unlike the 100 ns units of Win32_Process.
    EXPECT_EQ(Number(threads[0], "UserModeTime"), 1000); // ms
    EXPECT_EQ(Number(threads[0], "KernelModeTime"), 500);
    // 1500 ms equals the 1000 ms user time plus the 500 ms kernel time checked above.
    EXPECT_EQ(Number(threads[0], "ElapsedTime"), 1500);
    EXPECT_EQ(Text(threads[0], "ThreadWaitReason"), "<null>");
}

// Bias is the minutes added to local time to get UTC, so UTC+1 gives -60, the opposite sign of
// CurrentTimeZone's 60.
TEST_F(LinuxInfoClasses, TimeZoneUsersAndBattery) {
    auto zone = t.Query("SELECT Caption, Bias, StandardName, DaylightName, DaylightBias, "
                        "StandardBias FROM Win32_TimeZone");
    ASSERT_EQ(zone.size(), 1u);
    EXPECT_EQ(Text(zone[0], "Caption"), "(UTC+01:00) Europe/Berlin");
    EXPECT_EQ(Number(zone[0], "Bias"), -60);
    EXPECT_EQ(Text(zone[0], "StandardName"), "CET");
    EXPECT_EQ(Text(zone[0], "DaylightName"), "CEST");
    // Daylight time adds another 60 minutes on top of Bias; standard time adds none.
    EXPECT_EQ(Number(zone[0], "DaylightBias"), -60);
    EXPECT_EQ(Number(zone[0], "StandardBias"), 0);

    auto users = t.Query("SELECT Name, Caption, Domain, FullName, AccountType, LocalAccount, SID "
                         "FROM Win32_UserAccount");
    // Three accounts; the checks use the second, alice, whose Caption is the host name, a
    // backslash and the user name.
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(Text(users[1], "Name"), "alice");
    EXPECT_EQ(Text(users[1], "Caption"), "testbox\\alice");
    EXPECT_EQ(Text(users[1], "FullName"), "Alice Example");
    EXPECT_EQ(Number(users[1], "AccountType"), 512);
    EXPECT_EQ(Text(users[1], "LocalAccount"), "True");
    EXPECT_EQ(Text(users[1], "SID"), "<null>");
    EXPECT_EQ(Text(users[2], "FullName"), "<null>");

    // With no power_supply entries the class answers empty, not with an error.
    EXPECT_TRUE(t.Query("SELECT DeviceID FROM Win32_Battery").empty());
    // AC is of type Mains and gets no row; only the entry of type Battery becomes a row, named
    // after its folder.
    t.Write("/sys/class/power_supply/AC/type", "Mains\n");
    t.Write("/sys/class/power_supply/BAT0/type", "Battery\n");
    t.Write("/sys/class/power_supply/BAT0/status", "Discharging\n");
    t.Write("/sys/class/power_supply/BAT0/capacity", "87\n");
    t.Write("/sys/class/power_supply/BAT0/technology", "Li-ion\n");
    t.Write("/sys/class/power_supply/BAT0/model_name", "DELL 1234\n");
    // The design voltage is written in microvolts: 11100000 µV becomes 11100 mV.
    t.Write("/sys/class/power_supply/BAT0/voltage_min_design", "11100000\n");
    auto batteries = t.Query("SELECT DeviceID, Name, EstimatedChargeRemaining, BatteryStatus, "
                             "Chemistry, DesignVoltage FROM Win32_Battery");
    ASSERT_EQ(batteries.size(), 1u);
    EXPECT_EQ(Text(batteries[0], "DeviceID"), "BAT0");
    EXPECT_EQ(Text(batteries[0], "Name"), "DELL 1234");
    EXPECT_EQ(Number(batteries[0], "EstimatedChargeRemaining"), 87);
    // Discharging maps to status 1 and Li-ion to chemistry 6.
    EXPECT_EQ(Number(batteries[0], "BatteryStatus"), 1);
    EXPECT_EQ(Number(batteries[0], "Chemistry"), 6);
    EXPECT_EQ(Number(batteries[0], "DesignVoltage"), 11100);
}

// Without DMI files both firmware classes are empty; once the files are written, the next queries
// find them.
TEST_F(LinuxInfoClasses, FirmwareOnlyWhereTheMachineHasIt) {
    EXPECT_TRUE(t.Query("SELECT Name FROM Win32_BIOS").empty());
    EXPECT_TRUE(t.Query("SELECT Name FROM Win32_BaseBoard").empty());
    t.Write("/sys/class/dmi/id/bios_vendor", "SeaBIOS\n");
    t.Write("/sys/class/dmi/id/bios_version", "1.16.2-debian\n");
    // The month/day/year date is reordered into the DMTF form with a zero time and a +000 offset,
    // not the machine's +060.
    t.Write("/sys/class/dmi/id/bios_date", "04/01/2014\n");
    t.Write("/sys/class/dmi/id/board_vendor", "ACME\n");
    t.Write("/sys/class/dmi/id/board_name", "X99\n");
    t.Write("/sys/class/dmi/id/sys_vendor", "QEMU\n");
    t.Write("/sys/class/dmi/id/product_name", "Standard PC\n");
    auto bios = t.Query("SELECT Name, Manufacturer, SMBIOSBIOSVersion, ReleaseDate, SerialNumber "
                        "FROM Win32_BIOS");
    ASSERT_EQ(bios.size(), 1u);
    EXPECT_EQ(Text(bios[0], "Name"), "1.16.2-debian");
    EXPECT_EQ(Text(bios[0], "Manufacturer"), "SeaBIOS");
    EXPECT_EQ(Text(bios[0], "ReleaseDate"), "20140401000000.000000+000");
    EXPECT_EQ(Text(bios[0], "SerialNumber"), "<null>"); // root-only on a real machine
    auto board = t.Query("SELECT Name, Manufacturer, Product, Version FROM Win32_BaseBoard");
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(Text(board[0], "Product"), "X99");
    // No board version file was written, so Version is null.
    EXPECT_EQ(Text(board[0], "Version"), "<null>");
    // Manufacturer, null without DMI in the first test, now comes from sys_vendor, and Model from
    // product_name.
    auto cs = t.Query("SELECT Name, Manufacturer, Model FROM Win32_ComputerSystem");
    EXPECT_EQ(Text(cs[0], "Manufacturer"), "QEMU");
    EXPECT_EQ(Text(cs[0], "Model"), "Standard PC");
}

} // namespace

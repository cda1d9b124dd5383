// The performance classes of the Linux backend on a synthetic machine: two readings 2 s apart,
// put through the published counter formulas, give the values worked out by hand beside each
// expectation.
#include <gtest/gtest.h>

#include "LinuxFixture.h"

using namespace zt;
using namespace zt::test;

namespace {

// Tolerance for EXPECT_NEAR: the formulas give the hand-worked values only up to floating-point
// rounding.
constexpr double kEps = 1e-9;

// Two processors, one disk with two partitions, an NVMe disk, an empty CD drive, two network
// interfaces, three processes. Clock ticks of 10 ms.
void WriteMachine(TLinuxTree& t) {
    // Only sda, nvme0n1 and sr0 get /sys/block entries; sdb shows up in diskstats and mountinfo
    // only.
    t.Write("/sys/block/sda/dev", "8:0\n");
    t.Write("/sys/block/sda/size", "1000000\n");
    t.Write("/sys/block/sda/removable", "0\n");
    // Partitions of sda are sub-folders with a partition file; they get no PhysicalDisk row.
    t.Write("/sys/block/sda/sda1/partition", "1\n");
    t.Write("/sys/block/sda/sda2/partition", "2\n");
    t.Write("/sys/block/nvme0n1/dev", "259:0\n");
    t.Write("/sys/block/nvme0n1/size", "2000\n");
    t.Write("/sys/block/sr0/dev", "11:0\n");
    // Size 0 marks sr0 as having no medium, so it gets no PhysicalDisk row.
    t.Write("/sys/block/sr0/size", "0\n");
    // Only eth0 has a speed file: 1000 becomes CurrentBandwidth 1e9, while lo stays null.
    t.Write("/sys/class/net/eth0/speed", "1000\n");
    // The btrfs mount of /home has an anonymous device number (0:41); this link from its source
    // leads to sda2, whose counters it reports.
    t.Link("/dev/mapper/home", "../sda2");
    // The mount points exist as folders in the tree.
    for (const char* folder : {"/home", "/data", "/proc", "/tmp", "/mnt/nfs", "/first", "/second"})
        t.Folder(folder);
    t.Write("/etc/hosts", "127.0.0.1 localhost\n");
    // Root and the /data bind are on sda1 (8:1), /home is btrfs, /etc/hosts is a single file from
    // sdb, and /first and /second are two mounts of nvme0n1, the later one of the whole file
    // system.
    t.Write("/proc/self/mountinfo",
            "20 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "21 20 0:5 / /proc rw - proc proc rw\n"
            "22 20 0:30 / /tmp rw - tmpfs tmpfs rw\n"
            "23 20 8:1 /srv/data /data rw - ext4 /dev/sda1 rw\n"
            "24 20 0:41 / /home rw - btrfs /dev/mapper/home rw\n"
            "25 20 0:50 / /mnt/nfs rw - nfs server:/export rw\n"
            "26 20 8:16 /hosts /etc/hosts rw - ext4 /dev/sdb rw\n"
            "27 20 259:0 /sub /first rw - xfs /dev/nvme0n1 rw\n"
            "28 20 259:0 / /second rw - xfs /dev/nvme0n1 rw\n");
    // The third value is what FreeMegabytes reports: 10 GiB for / and 5 GiB for /home; /second has
    // no entry.
    t.Host().Space["/"] = {20ULL << 30, 11ULL << 30, 10ULL << 30, 255};
    t.Host().Space["/home"] = {8ULL << 30, 5ULL << 30, 5ULL << 30, 255};
    // Sizes are in kB; "\040" is the escaped space of a file name, read back as "/swap file".
    t.Write("/proc/swaps", "Filename Type Size Used Priority\n"
                           "/dev/sda3 partition 2097152 524288 -2\n"
                           "/swap\\040file file 1048576 0 -3\n");
}

// The cpu lines give user, nice, system, idle, iowait, irq and softirq ticks in the kernel's
// order.
void WriteFirstReading(TLinuxTree& t) {
    t.Write("/proc/stat", "cpu  1000 100 400 8000 200 50 50 0 0 0\n"
                          "cpu0 500 50 200 4000 100 30 20 0 0 0\n"
                          "cpu1 500 50 200 4000 100 20 30 0 0 0\n"
                          "intr 3000 1 2\nctxt 5000\nbtime 1699800000\nprocesses 900\n");
    // Interrupt counts per processor column; the ERR line holds one count for the whole machine.
    t.Write("/proc/interrupts", "           CPU0       CPU1\n"
                                "  0:       1000       2000   IO-APIC   2-edge      timer\n"
                                "ERR:          7\n");
    // meminfo is written only here, so both readings give the same memory sizes.
    t.Write("/proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\nBuffers: 24288 kB\n"
                             "Cached: 500000 kB\nCommitted_AS: 1000000 kB\nCommitLimit: 6291456 kB\n");
    t.Write("/proc/vmstat", "pgfault 1000\npgmajfault 40\npswpin 0\npswpout 0\n");
    // The 345 after the slash is the thread count that the System class reports.
    t.Write("/proc/loadavg", "0.50 0.40 0.30 2/345 999\n");
    // After the name: reads, merged, sectors read, ms reading, writes, merged, sectors written, ms
    // writing, in flight, ms busy, weighted ms.
    t.Write("/proc/diskstats",
            "   8 0 sda 100 0 1000 200 50 0 2000 100 0 500 1000\n"
            "   8 1 sda1 60 0 600 120 30 0 1200 60 0 300 600\n"
            "   8 2 sda2 40 0 400 80 20 0 800 40 0 200 400\n"
            " 259 0 nvme0n1 10 0 80 5 10 0 80 5 0 10 10\n"
            "   8 16 sdb 1 0 8 1 1 0 8 1 0 1 1\n"
            "  11 0 sr0 0 0 0 0 0 0 0 0 0 0 0\n");
    t.Write("/proc/net/dev", "Inter-| Receive | Transmit\n face |bytes packets|bytes packets\n"
                             "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n"
                             "  eth0: 1000 10 1 0 0 0 0 0 2000 20 0 0 0 0 0 0\n");
    t.Write("/proc/net/snmp", "Ip: Forwarding InReceives OutRequests ReasmReqds FragCreates\n"
                              "Ip: 1 5000 4000 0 0\n"
                              "Tcp: InSegs OutSegs RetransSegs CurrEstab\n"
                              "Tcp: 1000 900 10 5\n"
                              "Udp: InDatagrams OutDatagrams NoPorts InErrors\n"
                              "Udp: 200 100 4 0\n");
    // bash 100: 1.5 s of processor in 2 s; bash 200: idle; 300 ends before the second reading.
    t.Write("/proc/100/stat", "100 (bash) S 1 100 100 0 -1 0 500 0 20 0 100 50 0 0 20 0 1 0 "
                              "1000 10485760 256\n");
    // Only process 100 has an io file, so process 200's io counters read as null.
    t.Write("/proc/100/io", "rchar: 1000\nwchar: 500\nsyscr: 10\nsyscw: 5\n");
    // A user in many groups: the fields read lie past the first pages of the file.
    std::string groups = "Groups:";
    // Appends numbers until the line reaches 10000 bytes, which puts VmPeak and VmSwap well past
    // the start of the file.
    while (groups.size() < 10000)
        groups += " " + std::to_string(1000 + groups.size());
    t.Write("/proc/100/status", "Name:\tbash\n" + groups + "\nVmPeak:\t 20000 kB\nVmSwap:\t 1024 kB\n");
    // Process 200 also runs bash, so two rows share that name and the tests tell them apart by
    // IDProcess.
    t.Write("/proc/200/stat", "200 (bash) S 1 200 200 0 -1 0 100 0 0 0 10 10 0 0 20 0 1 0 "
                              "2000 10485760 128\n");
    // Process 300 exists only in the first reading.
    t.Write("/proc/300/stat", "300 (sleep) S 1 300 300 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 "
                              "3000 1048576 64\n");
}

void WriteSecondReading(TLinuxTree& t) {
    // Moves the host clock 2 s, the interval that every rate below is divided by.
    t.Host().Advance(2);
    // Compared with the first reading: cpu0 +60 user, +10 nice, +20 system, +40 idle, +10 iowait,
    // +5 irq, +5 softirq; cpu1 +20 user, +10 system, +140 idle, +10 iowait.
    t.Write("/proc/stat", "cpu  1080 110 430 8180 220 55 55 0 0 0\n"
                          "cpu0 560 60 220 4040 110 35 25 0 0 0\n"
                          "cpu1 520 50 210 4140 110 20 30 0 0 0\n"
                          "intr 3500 1 2\nctxt 7000\nbtime 1699800000\nprocesses 910\n");
    t.Write("/proc/interrupts", "           CPU0       CPU1\n"
                                "  0:       1400       2100   IO-APIC   2-edge      timer\n"
                                "ERR:          9\n");
    t.Write("/proc/vmstat", "pgfault 1600\npgmajfault 80\npswpin 0\npswpout 10\n");
    // sda gains 200 reads, 100 writes, 2000 sectors read, 400 + 200 ms of transfer time, 1000 ms
    // busy and 4000 weighted ms, with 2 requests in flight; nvme0n1, sdb and sr0 stay the same.
    t.Write("/proc/diskstats",
            "   8 0 sda 300 0 3000 600 150 0 6000 300 2 1500 5000\n"
            "   8 1 sda1 160 0 1600 320 80 0 3200 160 0 1100 3600\n"
            "   8 2 sda2 100 0 1000 200 50 0 2000 100 0 400 1000\n"
            " 259 0 nvme0n1 10 0 80 5 10 0 80 5 0 10 10\n"
            "   8 16 sdb 1 0 8 1 1 0 8 1 0 1 1\n"
            "  11 0 sr0 0 0 0 0 0 0 0 0 0 0 0\n");
    t.Write("/proc/net/dev", "Inter-| Receive | Transmit\n face |bytes packets|bytes packets\n"
                             "    lo: 6000 60 0 0 0 0 0 0 6000 60 0 0 0 0 0 0\n"
                             "  eth0: 5000 30 3 0 0 0 0 0 2600 26 0 0 0 0 0 0\n");
    t.Write("/proc/net/snmp", "Ip: Forwarding InReceives OutRequests ReasmReqds FragCreates\n"
                              "Ip: 1 5200 4100 4 2\n"
                              "Tcp: InSegs OutSegs RetransSegs CurrEstab\n"
                              "Tcp: 1100 960 12 7\n"
                              "Udp: InDatagrams OutDatagrams NoPorts InErrors\n"
                              "Udp: 260 100 6 0\n");
    // bash 100 gains 100 user ticks, 50 system ticks and 200 minor faults.
    t.Write("/proc/100/stat", "100 (bash) S 1 100 100 0 -1 0 700 0 20 0 200 100 0 0 20 0 1 0 "
                              "1000 10485760 256\n");
    // syscr grows by 40 reads.
    t.Write("/proc/100/io", "rchar: 1000\nwchar: 500\nsyscr: 50\nsyscw: 5\n");
    // Removing the folder ends process 300 before the second query.
    t.Remove("/proc/300");
}

// SetUp writes the machine and the first reading; TwoReadings queries, writes the second reading
// and queries again, so each test calls it at most once.
class LinuxPerfClasses : public ::testing::Test {
protected:
    void SetUp() override {
        WriteMachine(tree);
        WriteFirstReading(tree);
    }

    // Queries the class now and after the second reading.
    void TwoReadings(const std::string& properties, const std::string& className) {
        // Name is always selected so that Of can match rows; kTiming adds the Timestamp and
        // Frequency properties from which TTwoSamples gets the interval.
        std::string wql = "SELECT Name, " + properties + kTiming + " FROM " + className;
        before = tree.Query(wql);
        WriteSecondReading(tree);
        after = tree.Query(wql);
    }

    // Pairs the rows of one name from both answers and throws if either answer lacks it, as for a
    // process that has ended.
    TTwoSamples Of(const std::string& name) {
        const TWmiObject* a = FindBy(before, "Name", name);
        const TWmiObject* b = FindBy(after, "Name", name);
        if (!a || !b)
            throw std::runtime_error("no object named " + name);
        return {*a, *b};
    }

    // For classes that answer a single row; at() throws if either answer is empty.
    TTwoSamples Single() { return {before.at(0), after.at(0)}; }

    TLinuxTree tree;
    // Answers of the last TwoReadings call, from before and after the second reading.
    std::vector<TWmiObject> before, after;
};

TEST_F(LinuxPerfClasses, Processor) {
    TwoReadings("PercentProcessorTime, PercentUserTime, PercentPrivilegedTime, "
                "PercentInterruptTime, PercentDPCTime, InterruptsPerSec",
                "Win32_PerfRawData_PerfOS_Processor");
    // Two processors and the _Total row, which comes last.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(Text(after[0], "Name"), "0");
    EXPECT_EQ(Text(after[2], "Name"), "_Total");
    auto cpu0 = Of("0"), cpu1 = Of("1"), total = Of("_Total");
    // Seconds comes from the timing properties and matches the 2 s Advance.
    EXPECT_DOUBLE_EQ(cpu0.Seconds(), 2.0);
    // cpu0: idle+iowait rose by 50 ticks (0.5 s of 2 s); cpu1 by 150 ticks.
    EXPECT_NEAR(cpu0.InverseTimer("PercentProcessorTime"), 75.0, kEps);
    EXPECT_NEAR(cpu1.InverseTimer("PercentProcessorTime"), 25.0, kEps);
    // The total is the average over the processors: 200 idle ticks / 2 processors = 1 s.
    EXPECT_NEAR(total.InverseTimer("PercentProcessorTime"), 50.0, kEps);
    // user+nice: cpu0 +70 ticks, cpu1 +20, together +90 / 2 processors.
    EXPECT_NEAR(cpu0.Timer("PercentUserTime"), 35.0, kEps);
    EXPECT_NEAR(cpu1.Timer("PercentUserTime"), 10.0, kEps);
    EXPECT_NEAR(total.Timer("PercentUserTime"), 22.5, kEps);
    // system+irq+softirq: cpu0 +30 ticks; irq +5; softirq +5.
    EXPECT_NEAR(cpu0.Timer("PercentPrivilegedTime"), 15.0, kEps);
    EXPECT_NEAR(cpu0.Timer("PercentInterruptTime"), 2.5, kEps);
    EXPECT_NEAR(cpu0.Timer("PercentDPCTime"), 2.5, kEps);
    // /proc/interrupts columns: +400 and +100 in 2 s; the machine-wide ERR line is left out.
    EXPECT_NEAR(cpu0.Rate("InterruptsPerSec"), 200.0, kEps);
    EXPECT_NEAR(cpu1.Rate("InterruptsPerSec"), 50.0, kEps);
    EXPECT_NEAR(total.Rate("InterruptsPerSec"), 250.0, kEps);
}

// A big machine up for long: 1024 processors for 450 days give 4e12 idle ticks on the
// "cpu" line, more than 2^64 once multiplied by 1e7 on the way to 100 ns units.
TEST_F(LinuxPerfClasses, ProcessorTimesOfALongRunningBigMachineDoNotWrap) {
    // Only the cpu and cpu0 lines, so the answer is one processor plus _Total.
    tree.Write("/proc/stat", "cpu  0 0 0 4000000000000 0 0 0 0 0 0\n"
                             "cpu0 0 0 0 4000000000000 0 0 0 0 0 0\n");
    auto cpus = tree.Query("SELECT Name, PercentProcessorTime FROM "
                           "Win32_PerfRawData_PerfOS_Processor");
    ASSERT_EQ(cpus.size(), 2u);
    // Ticks of 10 ms are 1e5 units of 100 ns each.
    EXPECT_EQ(Number(cpus[0], "PercentProcessorTime"), 4e17);
    EXPECT_EQ(Number(cpus[1], "PercentProcessorTime"), 4e17);
}

TEST_F(LinuxPerfClasses, MemoryAndSystem) {
    TwoReadings("AvailableMBytes, AvailableBytes, CacheBytes, CommittedBytes, CommitLimit, "
                "PageFaultsPerSec, PageReadsPerSec, PageWritesPerSec",
                "Win32_PerfRawData_PerfOS_Memory");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].Find("Name")->IsNull()); // a singleton
    auto memory = Single();
    // 2097152 kB available is 2048 MB, and × 1024 × 1024 gives 2147483648 bytes.
    EXPECT_EQ(Number(after[0], "AvailableMBytes"), 2048);
    EXPECT_EQ(Number(after[0], "AvailableBytes"), 2147483648.0);
    EXPECT_EQ(Number(after[0], "CacheBytes"), 536870912.0); // (500000 + 24288) kB
    // Committed_AS and CommitLimit in kB × 1024: 1000000 gives 1024000000 and 6291456 gives
    // 6442450944.
    EXPECT_EQ(Number(after[0], "CommittedBytes"), 1024000000.0);
    EXPECT_EQ(Number(after[0], "CommitLimit"), 6442450944.0);
    // pgfault +600, pgmajfault +40 and pswpout +10 over 2 s.
    EXPECT_NEAR(memory.Rate("PageFaultsPerSec"), 300.0, kEps);
    EXPECT_NEAR(memory.Rate("PageReadsPerSec"), 20.0, kEps);
    EXPECT_NEAR(memory.Rate("PageWritesPerSec"), 5.0, kEps);

    // Queried once, after TwoReadings, so it sees the second reading.
    auto system = tree.Query("SELECT Name, SystemUpTime, ContextSwitchesPerSec, Processes, Threads" +
                             kTiming + " FROM Win32_PerfRawData_PerfOS_System");
    ASSERT_EQ(system.size(), 1u);
    // Booted at 1699800000, now 1700000002 (the fixture's clock moved 2 s).
    EXPECT_NEAR(Elapsed(system[0], "SystemUpTime"), 200002.0, kEps);
    EXPECT_EQ(Number(system[0], "Processes"), 2); // 300 has ended
    // Comes from the 345 in loadavg.
    EXPECT_EQ(Number(system[0], "Threads"), 345);
    // The raw counter is the second reading's ctxt of 7000; a rate needs two samples.
    EXPECT_EQ(Number(system[0], "ContextSwitchesPerSec"), 7000);
}

TEST_F(LinuxPerfClasses, PhysicalDisks) {
    TwoReadings("DiskReadsPerSec, DiskWritesPerSec, DiskTransfersPerSec, DiskReadBytesPerSec, "
                "AvgDiskQueueLength, PercentDiskTime, AvgDisksecPerTransfer, "
                "AvgDisksecPerTransfer_Base, CurrentDiskQueueLength",
                "Win32_PerfRawData_PerfDisk_PhysicalDisk");
    // sr0 has no medium (size 0): no row. Partitions are no physical disks.
    ASSERT_EQ(after.size(), 3u);
    // Rows are sorted by name with _Total last; sdb has counters in diskstats but no /sys/block
    // entry, and gets no row.
    EXPECT_EQ(Text(after[0], "Name"), "nvme0n1");
    EXPECT_EQ(Text(after[1], "Name"), "sda");
    EXPECT_EQ(Text(after[2], "Name"), "_Total");
    auto sda = Of("sda"), total = Of("_Total");
    EXPECT_NEAR(sda.Rate("DiskReadsPerSec"), 100.0, kEps);
    EXPECT_NEAR(sda.Rate("DiskWritesPerSec"), 50.0, kEps);
    EXPECT_NEAR(sda.Rate("DiskTransfersPerSec"), 150.0, kEps);
    EXPECT_NEAR(sda.Rate("DiskReadBytesPerSec"), 512000.0, kEps); // 2000 sectors in 2 s
    EXPECT_NEAR(sda.Timer("PercentDiskTime"), 50.0, kEps);         // 1000 ms busy in 2 s
    EXPECT_NEAR(sda.QueueLength("AvgDiskQueueLength"), 2.0, kEps); // 4000 ms queued in 2 s
    EXPECT_NEAR(sda.AverageTimer("AvgDisksecPerTransfer"), 0.002, kEps); // 600 ms / 300
    EXPECT_EQ(Number(sda.After, "CurrentDiskQueueLength"), 2);
    // Only sda changed, so the total read rate equals sda's and the summed queue length 2 + 0
    // stays 2, while PercentDiskTime averages (50 + 0) / 2.
    EXPECT_NEAR(total.Rate("DiskReadsPerSec"), 100.0, kEps);
    EXPECT_NEAR(total.Timer("PercentDiskTime"), 25.0, kEps); // the busy share is averaged
    EXPECT_NEAR(total.QueueLength("AvgDiskQueueLength"), 2.0, kEps);
}

TEST_F(LinuxPerfClasses, LogicalDisksByMountPoint) {
    TwoReadings("DiskReadsPerSec, DiskWritesPerSec, PercentDiskTime, AvgDiskQueueLength, "
                "AvgDisksecPerTransfer, AvgDisksecPerTransfer_Base, FreeMegabytes",
                "Win32_PerfRawData_PerfDisk_LogicalDisk");
    // Left out: proc, tmpfs, nfs (no block device), the bind of a sub-folder of sda1 (/data),
    // a single file (/etc/hosts), and /first, a bind that a later mount of the whole nvme0n1
    // file system replaces. /home is btrfs (anonymous device number), found by its source.
    std::vector<std::string> names;
    for (const auto& object : after)
        names.push_back(Text(object, "Name"));
    // Sorted by mount point, with _Total last.
    EXPECT_EQ(names, (std::vector<std::string>{"/", "/home", "/second", "_Total"}));
    auto root = Of("/"), home = Of("/home"), total = Of("_Total");
    // / reads sda1's counters: +100 reads and +50 writes in 2 s, 800 ms busy (40%), 3000 weighted
    // ms (1.5), and 200 + 100 ms over 150 transfers (2 ms each).
    EXPECT_NEAR(root.Rate("DiskReadsPerSec"), 50.0, kEps);
    EXPECT_NEAR(root.Rate("DiskWritesPerSec"), 25.0, kEps);
    EXPECT_NEAR(root.Timer("PercentDiskTime"), 40.0, kEps);
    EXPECT_NEAR(root.QueueLength("AvgDiskQueueLength"), 1.5, kEps);
    EXPECT_NEAR(root.AverageTimer("AvgDisksecPerTransfer"), 0.002, kEps);
    // /home reads sda2: +60 reads and 200 ms busy in 2 s.
    EXPECT_NEAR(home.Rate("DiskReadsPerSec"), 30.0, kEps);
    EXPECT_NEAR(home.Timer("PercentDiskTime"), 10.0, kEps);
    EXPECT_EQ(Number(root.After, "FreeMegabytes"), 10240);
    EXPECT_EQ(Number(home.After, "FreeMegabytes"), 5120);
    // /second has no Space entry, so FreeMegabytes is null there.
    EXPECT_TRUE(FindBy(after, "Name", "/second")->Find("FreeMegabytes")->IsNull());
    // Total reads are 50 + 30 + 0 = 80; free space is 10240 + 5120 MB, and the null of /second
    // adds nothing.
    EXPECT_NEAR(total.Rate("DiskReadsPerSec"), 80.0, kEps);
    EXPECT_NEAR(total.Timer("PercentDiskTime"), 50.0 / 3, 1e-5); // (40 + 10 + 0) / 3
    EXPECT_EQ(Number(total.After, "FreeMegabytes"), 15360);
}

TEST_F(LinuxPerfClasses, NetworkInterfaces) {
    TwoReadings("BytesReceivedPerSec, BytesSentPerSec, BytesTotalPerSec, PacketsReceivedPerSec, "
                "PacketsSentPerSec, PacketsReceivedErrors, CurrentBandwidth",
                "Win32_PerfRawData_Tcpip_NetworkInterface");
    ASSERT_EQ(after.size(), 2u); // no total instance
    auto eth0 = Of("eth0"), lo = Of("lo");
    // eth0 received +4000 bytes and +20 packets and sent +600 bytes and +6 packets over 2 s;
    // errors are the raw count 3.
    EXPECT_NEAR(eth0.Rate("BytesReceivedPerSec"), 2000.0, kEps);
    EXPECT_NEAR(eth0.Rate("BytesSentPerSec"), 300.0, kEps);
    EXPECT_NEAR(eth0.Rate("BytesTotalPerSec"), 2300.0, kEps);
    EXPECT_NEAR(eth0.Rate("PacketsReceivedPerSec"), 10.0, kEps);
    EXPECT_NEAR(eth0.Rate("PacketsSentPerSec"), 3.0, kEps);
    EXPECT_EQ(Number(eth0.After, "PacketsReceivedErrors"), 3);
    EXPECT_EQ(Number(eth0.After, "CurrentBandwidth"), 1e9);
    // lo received +1000 bytes over 2 s.
    EXPECT_NEAR(lo.Rate("BytesReceivedPerSec"), 500.0, kEps);
    EXPECT_TRUE(lo.After.Find("CurrentBandwidth")->IsNull()); // no speed file
}

TEST_F(LinuxPerfClasses, TcpUdpAndIpUnderBothNames) {
    // Each class name gets a fresh tree with its own two readings, so both names are checked
    // against the same counters.
    for (const char* tcp : {"Win32_PerfRawData_Tcpip_TCP", "Win32_PerfRawData_Tcpip_TCPv4"}) {
        TLinuxTree fresh;
        WriteMachine(fresh);
        WriteFirstReading(fresh);
        std::string wql = std::string("SELECT Name, SegmentsReceivedPerSec, SegmentsSentPerSec, "
                                      "SegmentsRetransmittedPerSec, ConnectionsEstablished") +
                          kTiming + " FROM " + tcp;
        auto a = fresh.Query(wql);
        WriteSecondReading(fresh);
        auto b = fresh.Query(wql);
        ASSERT_EQ(b.size(), 1u) << tcp;
        EXPECT_TRUE(b[0].Find("Name")->IsNull());
        TTwoSamples s{a[0], b[0]};
        // InSegs +100, OutSegs +60 and RetransSegs +2 over 2 s; CurrEstab is the raw 7.
        EXPECT_NEAR(s.Rate("SegmentsReceivedPerSec"), 50.0, kEps) << tcp;
        EXPECT_NEAR(s.Rate("SegmentsSentPerSec"), 30.0, kEps) << tcp;
        EXPECT_NEAR(s.Rate("SegmentsRetransmittedPerSec"), 1.0, kEps) << tcp;
        EXPECT_EQ(Number(b[0], "ConnectionsEstablished"), 7) << tcp;
    }
    TwoReadings("DatagramsReceivedPerSec, DatagramsNoPortPerSec", "Win32_PerfRawData_Tcpip_UDPv4");
    // InDatagrams +60 and NoPorts +2 over 2 s.
    EXPECT_NEAR(Single().Rate("DatagramsReceivedPerSec"), 30.0, kEps);
    EXPECT_NEAR(Single().Rate("DatagramsNoPortPerSec"), 1.0, kEps);
}

TEST_F(LinuxPerfClasses, IpFragments) {
    TwoReadings("DatagramsReceivedPerSec, DatagramsSentPerSec, FragmentsReceivedPerSec, "
                "FragmentsCreatedPerSec, DatagramsForwardedPerSec",
                "Win32_PerfRawData_Tcpip_IP");
    auto ip = Single();
    // InReceives +200, OutRequests +100, ReasmReqds +4 and FragCreates +2 over 2 s.
    EXPECT_NEAR(ip.Rate("DatagramsReceivedPerSec"), 100.0, kEps);
    EXPECT_NEAR(ip.Rate("DatagramsSentPerSec"), 50.0, kEps);
    EXPECT_NEAR(ip.Rate("FragmentsReceivedPerSec"), 2.0, kEps);
    EXPECT_NEAR(ip.Rate("FragmentsCreatedPerSec"), 1.0, kEps);
    EXPECT_TRUE(after[0].Find("DatagramsForwardedPerSec")->IsNull()); // not in the sample file
}

TEST_F(LinuxPerfClasses, Processes) {
    TwoReadings("IDProcess, PercentProcessorTime, PageFaultsPerSec, IOReadOperationsPerSec, "
                "PageFileBytes, VirtualBytes, WorkingSet, ThreadCount",
                "Win32_PerfRawData_PerfProc_Process");
    // Two processes share a name: the datasource tells them apart ("bash#1"); the provider
    // answers each under its own name. 300 has ended. The total comes last.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(Text(after[0], "Name"), "bash");
    EXPECT_EQ(Text(after[1], "Name"), "bash");
    EXPECT_EQ(Text(after[2], "Name"), "_Total");
    EXPECT_FALSE(FindBy(after, "Name", "sleep"));
    // Paired by IDProcess, because both rows are named bash.
    auto bash = TTwoSamples{*FindBy(before, "IDProcess", "100"), *FindBy(after, "IDProcess", "100")};
    EXPECT_NEAR(bash.Timer("PercentProcessorTime"), 75.0, kEps); // +150 ticks in 2 s
    // minflt +200 and io syscr +40, each over 2 s.
    EXPECT_NEAR(bash.Rate("PageFaultsPerSec"), 100.0, kEps);
    EXPECT_NEAR(bash.Rate("IOReadOperationsPerSec"), 20.0, kEps);
    // PageFileBytes is VmSwap's 1024 kB × 1024; WorkingSet is 256 resident pages × 4096.
    EXPECT_EQ(Number(bash.After, "PageFileBytes"), 1048576);
    EXPECT_EQ(Number(bash.After, "VirtualBytes"), 10485760);
    EXPECT_EQ(Number(bash.After, "WorkingSet"), 256 * 4096);
    const TWmiObject* other = FindBy(after, "IDProcess", "200");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->Find("IOReadOperationsPerSec")->IsNull()); // io not readable
    EXPECT_TRUE(other->Find("PageFileBytes")->IsNull());
    EXPECT_TRUE(after[2].Find("IDProcess")->IsNull());
    // The raw total adds bash 100's 200 + 100 ticks and bash 200's 10 + 10, × 100000 to give 100
    // ns units.
    EXPECT_EQ(Number(after[2], "PercentProcessorTime"), (300 + 20) * 100000.0);
    EXPECT_EQ(Number(after[2], "IOReadOperationsPerSec"), 50); // over those that can be read
    // One thread in each of the two remaining processes.
    EXPECT_EQ(Number(after[2], "ThreadCount"), 2);
}

TEST_F(LinuxPerfClasses, PagingFiles) {
    auto files = tree.Query("SELECT Name, AllocatedBaseSize, CurrentUsage, PeakUsage FROM "
                            "Win32_PageFileUsage");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(Text(files[0], "Name"), "/dev/sda3");
    // kB to MB: 2097152 / 1024 = 2048 and 524288 / 1024 = 512.
    EXPECT_EQ(Number(files[0], "AllocatedBaseSize"), 2048);
    EXPECT_EQ(Number(files[0], "CurrentUsage"), 512);
    EXPECT_TRUE(files[0].Find("PeakUsage")->IsNull());
    EXPECT_EQ(Text(files[1], "Name"), "/swap file");
    EXPECT_FALSE(files[1].Find("Timestamp_PerfTime")); // not selected, not a performance class
    // A header with no entries gives no rows, and so does a missing file, unlike a missing
    // /proc/stat, which fails.
    tree.Write("/proc/swaps", "Filename Type Size Used Priority\n");
    EXPECT_TRUE(tree.Query("SELECT Name, AllocatedBaseSize FROM Win32_PageFileUsage").empty());
    tree.Remove("/proc/swaps");
    EXPECT_TRUE(tree.Query("SELECT Name, AllocatedBaseSize FROM Win32_PageFileUsage").empty());
}

TEST_F(LinuxPerfClasses, OneStampForAllObjectsOfAnAnswer) {
    auto cpus = tree.Query("SELECT Name" + kTiming + " FROM Win32_PerfRawData_PerfOS_Processor");
    ASSERT_EQ(cpus.size(), 3u);
    for (const auto& cpu : cpus) {
        // 1000 s on both the 1e9 and the 1e7 scales; 116444736000000000 is the span from 1601 to
        // 1970 in 100 ns units.
        EXPECT_EQ(Number(cpu, "Timestamp_PerfTime"), 1000e9);
        EXPECT_EQ(Number(cpu, "Frequency_PerfTime"), 1e9);
        EXPECT_EQ(Number(cpu, "Timestamp_Sys100NS"), 1000e7);
        EXPECT_EQ(Number(cpu, "Frequency_Sys100NS"), 1e7);
        // 1700000000 s after 1970, on the 1601 scale in 100 ns units.
        EXPECT_EQ(Number(cpu, "Timestamp_Object"), 1700000000e7 + 116444736000000000.0);
        EXPECT_EQ(Number(cpu, "Frequency_Object"), 1e7);
    }
}

TEST_F(LinuxPerfClasses, UnreadableSourceIsAFailure) {
    tree.Remove("/proc/stat");
    try {
        // FAIL runs only if Query returns; the message names the path that could not be read.
        tree.Query("SELECT Name, PercentProcessorTime FROM Win32_PerfRawData_PerfOS_Processor");
        FAIL() << "no failure";
    } catch (const TWmiError& e) {
        EXPECT_STREQ(e.what(), "Cannot read \"/proc/stat\".");
    }
}

} // namespace

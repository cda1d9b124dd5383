// The parsers of the /proc texts, on small hand-written samples in the kernel's formats.
#include <gtest/gtest.h>

#include "datasources/wmi/provider/linux/Dmtf.h"
#include "datasources/wmi/provider/linux/LocaleIds.h"
#include "datasources/wmi/provider/linux/LogicalDisks.h"
#include "datasources/wmi/provider/linux/ProcFiles.h"
#include "datasources/wmi/provider/linux/ProcessFiles.h"
#include "datasources/wmi/provider/linux/SysFiles.h"

using namespace zt::linuxwmi;

namespace {

TEST(LinuxProcFiles, ProcStat) {
    TProcStat stat = ParseProcStat("cpu  300 20 100 5000 40 6 4 2 0 0\n"
                                   "cpu0 200 10 60 2000 30 5 3 2 0 0\n"
                                   "cpu2 100 10 40 3000 10 1 1 0 0 0\n"
                                   "intr 12345 1 2 3\n"
                                   "ctxt 67890\n"
                                   "btime 1700000000\n"
                                   "processes 4321\n"
                                   "procs_running 3\n"
                                   "procs_blocked 1\n"
                                   "softirq 5 1 1 1 1 1 0 0 0 0 0\n");
    EXPECT_EQ(stat.Total.User, 300u);
    EXPECT_EQ(stat.Total.Idle, 5000u);
    EXPECT_EQ(stat.Total.Steal, 2u);
    ASSERT_EQ(stat.Cpus.size(), 2u);
    EXPECT_EQ(stat.CpuNumbers, (std::vector<int>{0, 2})); // an offline cpu1 has no line
    EXPECT_EQ(stat.Cpus[1].System, 40u);
    EXPECT_EQ(stat.Cpus[0].SoftIrq, 3u);
    EXPECT_EQ(stat.Interrupts, 12345u);
    EXPECT_EQ(stat.ContextSwitches, 67890u);
    EXPECT_EQ(stat.BootTime, 1700000000u);
    EXPECT_EQ(stat.ProcessesCreated, 4321u);
    EXPECT_EQ(stat.ProcsRunning, 3u);
    EXPECT_EQ(stat.ProcsBlocked, 1u);
}

// ParseMemInfo keeps the number after each colon whether or not a "kB" unit follows, and drops
// lines with no colon, such as "broken line".
TEST(LinuxProcFiles, MemInfoAndVmStat) {
    auto mem = ParseMemInfo("MemTotal:        8000000 kB\nMemAvailable:    2097152 kB\n"
                            "HugePages_Total:       0\nbroken line\n");
    // Values are kept as printed, in kB, without conversion to bytes.
    EXPECT_EQ(Lookup(mem, "MemTotal"), 8000000u);
    EXPECT_EQ(Lookup(mem, "HugePages_Total"), 0u);
    // A key that is absent gives an empty optional rather than zero, so callers can tell missing
    // from zero.
    EXPECT_FALSE(Lookup(mem, "MemFree"));
    auto vm = ParseVmStat("pgfault 1000\npgmajfault 40\nnonsense\n");
    EXPECT_EQ(Lookup(vm, "pgmajfault"), 40u);
    // "nonsense" has no value and is dropped, which leaves only the two counters.
    EXPECT_EQ(vm.size(), 2u);
}

// After the major, minor and name columns, the stats are taken by position: reads, reads merged,
// sectors read, ms reading, writes, writes merged, sectors written, ms writing, in progress, ms
// doing I/O, weighted ms.
TEST(LinuxProcFiles, DiskStatsOfOldAndNewKernels) {
    // 14 columns (before 4.18) and 20 columns (discard and flush counters added later).
    auto disks = ParseDiskStats(
        "   8       0 sda 100 1 800 200 50 2 400 100 0 500 1000\n"
        "   8       1 sda1 90 1 700 150 40 2 300 90 1 400 900 0 0 0 0 5 6\n"
        " 259       0 nvme0n1 1 2 3 4\n");
    // The nvme0n1 line has only four stats, fewer than the eleven needed, so it is dropped rather
    // than half filled.
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].Name, "sda");
    EXPECT_EQ(disks[0].Reads, 100u);
    EXPECT_EQ(disks[0].SectorsRead, 800u);
    EXPECT_EQ(disks[0].MsReading, 200u);
    EXPECT_EQ(disks[0].Writes, 50u);
    EXPECT_EQ(disks[0].SectorsWritten, 400u);
    EXPECT_EQ(disks[0].MsWriting, 100u);
    EXPECT_EQ(disks[0].MsIo, 500u);
    EXPECT_EQ(disks[0].MsWeighted, 1000u);
    EXPECT_EQ(disks[1].Major, 8u);
    EXPECT_EQ(disks[1].Minor, 1u);
    // The ninth stat column, in-progress I/Os, is 1 for sda1.
    EXPECT_EQ(disks[1].InProgress, 1u);
    // The weighted time still comes from the eleventh stat column when six newer columns follow
    // it.
    EXPECT_EQ(disks[1].MsWeighted, 900u);
}

// The two header lines are skipped. The interface name is the text before the colon, with its
// padding trimmed. Receive counters are the first four values, and transmit counters start at the
// ninth.
TEST(LinuxProcFiles, NetDev) {
    auto devices = ParseNetDev(
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
        "drop fifo colls carrier compressed\n"
        "    lo:    5000      50    0    0    0     0          0         0     5000      50    0 "
        "   0    0     0       0          0\n"
        "  eth0: 1000 10 2 3 0 0 0 0 2000 20 4 5 0 0 0 0\n");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Name, "lo");
    EXPECT_EQ(devices[1].Name, "eth0");
    // For eth0, "1000 10 2 3" gives receive bytes, packets, errors and drops, and "2000 20 4 5"
    // gives the transmit ones.
    EXPECT_EQ(devices[1].RxBytes, 1000u);
    EXPECT_EQ(devices[1].RxPackets, 10u);
    EXPECT_EQ(devices[1].RxErrors, 2u);
    EXPECT_EQ(devices[1].RxDropped, 3u);
    EXPECT_EQ(devices[1].TxBytes, 2000u);
    EXPECT_EQ(devices[1].TxPackets, 20u);
    EXPECT_EQ(devices[1].TxErrors, 4u);
    EXPECT_EQ(devices[1].TxDropped, 5u);
}

// Each header line is paired with the next line of the same prefix, so names and values match by
// position within their group.
TEST(LinuxProcFiles, NetSnmpPairsNamesWithValues) {
    auto table = ParseNetSnmp("Ip: Forwarding DefaultTTL InReceives\n"
                              "Ip: 1 64 1234\n"
                              "Icmp: InMsgs\n"
                              "Icmp: 7\n"
                              "Tcp: RtoAlgorithm MaxConn CurrEstab\n"
                              "Tcp: 1 -1 3\n");
    EXPECT_EQ(Lookup(table, "Ip", "InReceives"), 1234);
    // Values are signed: MaxConn is reported as -1.
    EXPECT_EQ(Lookup(table, "Tcp", "MaxConn"), -1);
    EXPECT_EQ(Lookup(table, "Tcp", "CurrEstab"), 3);
    // Both an unknown group and an unknown name within a known group give an empty result.
    EXPECT_FALSE(Lookup(table, "Udp", "InDatagrams"));
    EXPECT_FALSE(Lookup(table, "Tcp", "InSegs"));
}

// The header row is skipped, fields are split on any run of blanks and tabs, and the file name has
// its octal escapes decoded.
TEST(LinuxProcFiles, SwapsAndEscapes) {
    auto swaps = ParseSwaps("Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                            "/dev/sda2                               partition\t2097148\t\t1024\t\t-2\n"
                            "/swap\\040file                          file\t\t1048576\t\t0\t\t-3\n");
    ASSERT_EQ(swaps.size(), 2u);
    EXPECT_EQ(swaps[0].Name, "/dev/sda2");
    EXPECT_EQ(swaps[0].SizeKb, 2097148u);
    EXPECT_EQ(swaps[0].UsedKb, 1024u);
    EXPECT_EQ(swaps[0].Priority, -2);
    EXPECT_EQ(swaps[1].Name, "/swap file");
    EXPECT_EQ(swaps[1].Type, "file");
    // A backslash followed by three octal digits becomes that byte, so \011 is a tab and \134 is a
    // backslash. A trailing backslash with no digits stays as it is.
    EXPECT_EQ(DecodeOctalEscapes("a\\011b\\134c\\"), "a\tb\\c\\");
}

// The optional fields between the mount options and the lone "-" vary in number (one, two or none
// here). Filesystem type and source are read after the "-". The line "broken" is dropped.
TEST(LinuxProcFiles, MountInfoWithOptionalFields) {
    auto mounts = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "37 1 0:22 / /media/My\\040Disk rw shared:5 unbindable - vfat /dev/sdb1 rw\n"
        "38 1 0:4 / /proc rw - proc proc rw\n"
        "broken\n");
    ASSERT_EQ(mounts.size(), 3u);
    // The third field "98:0" is split at the colon into major and minor.
    EXPECT_EQ(mounts[0].Major, 98u);
    EXPECT_EQ(mounts[0].Minor, 0u);
    EXPECT_EQ(mounts[0].Root, "/mnt1");
    EXPECT_EQ(mounts[0].MountPoint, "/mnt2");
    EXPECT_EQ(mounts[0].FsType, "ext3");
    EXPECT_EQ(mounts[0].Source, "/dev/root");
    EXPECT_EQ(mounts[1].MountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[1].FsType, "vfat");
    EXPECT_EQ(mounts[2].FsType, "proc");
}

// A blank line ends a block, but so does a repeated "processor" key: the second and third blocks
// have no blank line between them. Keys are trimmed of tabs, and each value is the text after ":
// ".
TEST(LinuxProcFiles, CpuInfoBlocks) {
    auto blocks = ParseCpuInfo("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU "
                               "@ 2.00GHz\nflags\t\t: fpu lm sse\n\n"
                               "processor\t: 1\nvendor_id\t: GenuineIntel\n"
                               "processor\t: 2\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].at("model name"), "Test CPU @ 2.00GHz");
    EXPECT_EQ(blocks[0].at("flags"), "fpu lm sse");
    EXPECT_EQ(blocks[1].at("processor"), "1");
    EXPECT_EQ(blocks[2].at("processor"), "2");
}

// Only rows with a count for every CPU column are summed. Row 40 and the ERR and MIS rows are left
// out, so CPU0 is 22+1+5=28 and CPU1 is 3+0+7=10.
TEST(LinuxProcFiles, InterruptsPerProcessor) {
    auto sums = ParseInterruptsPerCpu("           CPU0       CPU1\n"
                                      "  0:         22          3   IO-APIC   2-edge      timer\n"
                                      "  8:          1          0   IO-APIC   8-edge      rtc0\n"
                                      "NMI:          5          7   Non-maskable interrupts\n"
                                      " 40:          9   PCI-MSI short line\n"
                                      "ERR:          4\n"
                                      "MIS:          0\n");
    EXPECT_EQ(sums, (std::vector<uint64_t>{28, 10}));
}

// The thread count is the number after the slash in the fourth field. A line with too few fields
// gives an empty result.
TEST(LinuxProcFiles, LoadAvgThreads) {
    EXPECT_EQ(ParseLoadAvgThreads("0.10 0.20 0.30 2/345 6789\n"), 345u);
    EXPECT_FALSE(ParseLoadAvgThreads("0.10 0.20"));
}

TEST(LinuxProcFiles, PidStatWithAwkwardCommand) {
    // A command name may hold blanks and parentheses; it ends at the last ")".
    auto stat = ParsePidStat("1234 (my (odd) cmd) S 1 1234 1234 0 -1 4194560 500 0 20 0 150 50 "
                             "0 0 20 0 3 0 12000 104857600 2560 18446744073709551615\n");
    ASSERT_TRUE(stat);
    // Fields after the closing parenthesis are counted from the state letter, so the blanks inside
    // the name do not shift them.
    EXPECT_EQ(stat->Pid, 1234);
    EXPECT_EQ(stat->Comm, "my (odd) cmd");
    EXPECT_EQ(stat->State, 'S');
    EXPECT_EQ(stat->ParentPid, 1);
    EXPECT_EQ(stat->MinorFaults, 500u);
    EXPECT_EQ(stat->MajorFaults, 20u);
    EXPECT_EQ(stat->UserTicks, 150u);
    EXPECT_EQ(stat->SystemTicks, 50u);
    EXPECT_EQ(stat->Priority, 20);
    EXPECT_EQ(stat->Nice, 0);
    EXPECT_EQ(stat->Threads, 3u);
    EXPECT_EQ(stat->StartTicks, 12000u);
    EXPECT_EQ(stat->VirtualBytes, 104857600u);
    EXPECT_EQ(stat->ResidentPages, 2560u);
    // A line cut before the fields that are read gives an empty result, as does an empty line.
    EXPECT_FALSE(ParsePidStat("1234 (cut short) S 1"));
    EXPECT_FALSE(ParsePidStat(""));
}

// Values in "kB" lines are kept in kB, and Threads has no unit.
TEST(LinuxProcFiles, PidStatusIoAndCmdLine) {
    auto status = ParsePidStatus("Name:\tbash\nVmPeak:\t  20000 kB\nVmSize:\t  18000 kB\n"
                                 "VmHWM:\t   6000 kB\nVmRSS:\t   5000 kB\nThreads:\t4\n");
    EXPECT_EQ(status.VmPeakKb, 20000u);
    EXPECT_EQ(status.VmHwmKb, 6000u);
    EXPECT_EQ(status.Threads, 4u);
    EXPECT_FALSE(status.VmSwapKb); // kernel threads have no Vm lines
    auto io = ParsePidIo("rchar: 100\nwchar: 200\nsyscr: 3\nsyscw: 4\nread_bytes: 4096\n"
                         "write_bytes: 8192\ncancelled_write_bytes: 0\n");
    ASSERT_TRUE(io);
    EXPECT_EQ(io->ReadChars, 100u);
    EXPECT_EQ(io->WriteChars, 200u);
    EXPECT_EQ(io->ReadCalls, 3u);
    EXPECT_EQ(io->WriteCalls, 4u);
    EXPECT_EQ(io->WriteBytes, 8192u);
    EXPECT_FALSE(ParsePidIo(""));
    // Arguments are separated by NULs and joined with single spaces, and the trailing NUL is
    // dropped. The explicit length 9 is needed because the literal would otherwise end at its
    // first NUL.
    EXPECT_EQ(ParseCmdLine(std::string("sleep\0" "10\0", 9)), "sleep 10");
}

// A K suffix is kept as is, M is multiplied by 1024 (8M gives 8192), a bare number counts as kB,
// and unparseable text gives empty.
TEST(LinuxProcFiles, SmallConversions) {
    struct TCacheCase {
        const char* text;
        std::optional<int64_t> kb;
    };
    for (const TCacheCase& c : {TCacheCase{"32K", 32}, {"8M", 8192}, {"1024", 1024}, {"x", {}}})
        EXPECT_EQ(ParseCacheSizeKb(c.text), c.kb) << c.text;
    // udev's \xHH escapes become their bytes: \x20 is a space and \x2f is a slash.
    EXPECT_EQ(DecodeUdevEscapes("My\\x20Disk\\x2fA"), "My Disk/A");
    // The arguments are seconds, microseconds and an offset in minutes. The time is shifted by the
    // offset, so +060 and -300 differ by six hours (23 vs 17). Microseconds are padded to six
    // digits and the offset to a signed three digits.
    EXPECT_EQ(DmtfDateTime(1700000000, 5, 60), "20231114231320.000005+060");
    EXPECT_EQ(DmtfDateTime(1700000000, 0, -300), "20231114171320.000000-300");
    // A date alone gets midnight, zero microseconds and a +000 offset.
    EXPECT_EQ(DmtfDate(2004, 1, 15), "20040115000000.000000+000");
}

// The modifier after "@" picks a different identifier from the codeset form of the same language
// and territory. Locales C and POSIX, the empty string and unknown languages give none.
TEST(LinuxProcFiles, LanguageIdentifiers) {
    struct TCase {
        const char* locale;
        std::optional<int> lcid;
    };
    const TCase cases[] = {
        {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809}, {"de_CH.UTF-8", 0x0807},
        {"de_BE.UTF-8", 0x0407}, // territory not listed: the language's first
        {"sr_RS@latin", 0x081a}, {"sr_RS.UTF-8", 0x0c1a}, {"pt_BR", 0x0416},
        {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt}, {"", std::nullopt},
        {"xx_YY.UTF-8", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LcidOfLocale(c.locale), c.lcid) << c.locale;
}

} // namespace

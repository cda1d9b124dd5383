/*
 * Builds a synthetic Linux machine in a TLinuxTree by writing proc, sys and etc files and
 * symlinks, and by setting host-side data such as file-system space and interface addresses.
 * WriteSampleMachine writes its own /proc/stat and /proc/meminfo, then calls the processor, disk,
 * network and process writers, and adds os-release and passwd. WriteFullMachine starts from the
 * sample machine and then writes /proc/stat and /proc/meminfo again with fuller counters, so it
 * must come after. It also adds interrupts, vmstat, swap, network and SNMP counters, process io,
 * firmware tables and a battery. RouteHex encodes route addresses the way the kernel prints them.
 */
#pragma once
// A synthetic machine with a source for every class of the Linux backend: two processor
// packages with caches, a disk with two partitions, a USB stick, a CD, three network interfaces
// with addresses and routes, two processes (one with two threads), users and an OS release.
// Firmware tables and batteries are left to the test.
#include <cstdio>
#include <cstring>
#include <string>

#include "LinuxFixture.h"

namespace zt::test {

// The kernel writes an IPv4 route address as its in-memory 32-bit word in hex.
inline std::string RouteHex(unsigned a, unsigned b, unsigned c, unsigned d) {
    unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                              static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    char text[16];
    // %08X pads to eight upper-case hex digits; the 16-byte buffer leaves room for the terminator.
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

inline void WriteProcessors(TLinuxTree& t) {
    // Four logical CPUs on two packages with two cores each: cpu0 and cpu1 are in package 0, and
    // cpu2 and cpu3 are in package 1.
    const int package[] = {0, 0, 1, 1}, core[] = {0, 1, 0, 1};
    std::string cpuinfo;
    for (int cpu = 0; cpu < 4; ++cpu) {
        std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
        t.Write(folder + "/topology/physical_package_id", std::to_string(package[cpu]) + "\n");
        t.Write(folder + "/topology/core_id", std::to_string(core[cpu]) + "\n");
        // A blank line ends each processor block of /proc/cpuinfo. cpu0 and cpu1 report "3200.000"
        // MHz while cpu2 and cpu3 report "2899.6", so the two packages show different clock texts.
        cpuinfo += "processor\t: " + std::to_string(cpu) +
                   "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
                   "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n"
                   "cpu MHz\t\t: " + (cpu < 2 ? "3200.000" : "2899.6") + "\nflags\t\t: fpu lm\n\n";
    }
    t.Write("/proc/cpuinfo", cpuinfo);
    // Only cpu0 gets cpufreq files, in kHz: 2400000 is a current 2.4 GHz and 3600000 a maximum 3.6
    // GHz.
    t.Write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2400000\n");
    t.Write("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
    // "0-3" lists all four CPUs as a range.
    t.Write("/sys/devices/system/cpu/online", "0-3\n");
    // One entry per sysfs cache index folder.
    struct TCache {
        int cpu, index, level;
        const char *type, *size, *shared;
        int ways;
    };
    // Only cpu0 and cpu1 get cache folders, and cpu1 has no index1 instruction cache. The 8M
    // level-3 cache appears under both CPUs with the shared list "0-1", while the level-1 and
    // level-2 caches are private to one CPU.
    const TCache caches[] = {
        {0, 0, 1, "Data", "32K", "0", 8},     {0, 1, 1, "Instruction", "32K", "0", 8},
        {0, 2, 2, "Unified", "1024K", "0", 16}, {0, 3, 3, "Unified", "8M", "0-1", 12},
        {1, 0, 1, "Data", "32K", "1", 8},     {1, 2, 2, "Unified", "1024K", "1", 16},
        {1, 3, 3, "Unified", "8M", "0-1", 12},
    };
    for (const TCache& c : caches) {
        std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(c.cpu) +
                             "/cache/index" + std::to_string(c.index);
        t.Write(folder + "/level", std::to_string(c.level) + "\n");
        t.Write(folder + "/type", std::string(c.type) + "\n");
        t.Write(folder + "/size", std::string(c.size) + "\n");
        t.Write(folder + "/shared_cpu_list", std::string(c.shared) + "\n");
        t.Write(folder + "/ways_of_associativity", std::to_string(c.ways) + "\n");
        // Every cache has a 64-byte line.
        t.Write(folder + "/coherency_line_size", "64\n");
    }
}

inline void WriteDisks(TLinuxTree& t) {
    // sda sits under an ATA host path and sdb under a USB path; the device path is the only thing
    // in the tree that tells the bus apart.
    const std::string sda =
        "/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    const std::string sdb = "/sys/devices/pci0000:00/usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb";
    t.Folder(sda);
    t.Folder(sdb);
    // The /sys/block entries are relative links, as in sysfs: substr(4) drops "/sys", so the
    // target "../devices/pci0000:00/..." resolves from /sys/block.
    t.Link("/sys/block/sda", ".." + sda.substr(4));
    t.Link("/sys/block/sdb", ".." + sdb.substr(4));
    t.Write("/sys/block/sda/dev", "8:0\n");
    // The size is in 512-byte sectors: 976773168 × 512 is about 500.1 GB.
    t.Write("/sys/block/sda/size", "976773168\n");
    t.Write("/sys/block/sda/removable", "0\n");
    t.Write("/sys/block/sda/ro", "0\n");
    t.Write("/sys/block/sda/queue/logical_block_size", "512\n");
    t.Write("/sys/block/sda/device/model", "Samsung SSD 860\n");
    // The vendor is padded with trailing spaces, as SCSI inquiry strings are.
    t.Write("/sys/block/sda/device/vendor", "ATA     \n");
    t.Write("/sys/block/sda/device/rev", "1B6Q\n");
    // Partitions are subfolders of the disk that hold a "partition" file with their number.
    t.Write("/sys/block/sda/sda1/partition", "1\n");
    t.Write("/sys/block/sda/sda2/partition", "2\n");
    // sdb is removable and read-only and has no dev, queue or device files. sr0 is a plain folder
    // rather than a link, with only size and removable.
    t.Write("/sys/block/sdb/size", "60000\n");
    t.Write("/sys/block/sdb/removable", "1\n");
    t.Write("/sys/block/sdb/ro", "1\n");
    t.Write("/sys/block/sr0/size", "2097152\n");
    t.Write("/sys/block/sr0/removable", "1\n");
    // Each line holds major, minor and name, followed by eleven counters that are all 0 or 1.
    t.Write("/proc/diskstats", "8 0 sda 1 0 1 1 1 0 1 1 0 1 1\n"
                               "8 1 sda1 1 0 1 1 1 0 1 1 0 1 1\n"
                               "8 2 sda2 1 0 1 1 1 0 1 1 0 1 1\n"
                               "8 16 sdb 1 0 1 1 1 0 1 1 0 1 1\n"
                               "11 0 sr0 1 0 1 1 1 0 1 1 0 1 1\n");
    // The third field of each line is major:minor, which ties / to sda1 (8:1), /media/usb to sdb
    // (8:16) and /media/cdrom to sr0 (11:0). /run is tmpfs on 0:31, with no block device behind
    // it.
    t.Write("/proc/self/mountinfo", "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                    "21 20 8:16 / /media/usb rw - vfat /dev/sdb rw\n"
                                    "22 20 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                                    "23 20 0:31 / /run rw - tmpfs tmpfs rw\n");
    for (const char* folder : {"/media/usb", "/media/cdrom", "/run"})
        t.Folder(folder);
    // The link name uses udev's "\x20" escape for a space, so the label reads "My Data"; the
    // target is relative from /dev/disk/by-label to /dev/sda1.
    t.Link("/dev/disk/by-label/My\\x20Data", "../../sda1");
    // Only / and /media/usb get space figures, and /media/cdrom and /run get none. The sizes are
    // in bytes, so 500ULL << 30 is 500 GiB.
    t.Host().Space["/"] = {500ULL << 30, 200ULL << 30, 190ULL << 30, 255};
    t.Host().Space["/media/usb"] = {30000ULL * 512, 1ULL << 20, 1ULL << 20, 260};
}

inline void WriteNetwork(TLinuxTree& t) {
    // link is the /sys/class/net symlink target, relative to that folder.
    struct TIf {
        const char *name, *index, *address, *type, *flags, *carrier, *link;
    };
    // The types are the ARPHRD values, 1 for Ethernet and 772 for loopback. The flags are IFF
    // bits: eth0 at 0x1003 is up, broadcast and multicast; lo at 0x9 is up and loopback; wlan0 at
    // 0x1002 is not up. wlan0 has no carrier file.
    const TIf interfaces[] = {
        {"eth0", "2", "52:54:00:ab:cd:ef", "1", "0x1003", "1",
         "../../devices/pci0000:00/0000:00:03.0/net/eth0"},
        {"lo", "1", "00:00:00:00:00:00", "772", "0x9", "1", "../../devices/virtual/net/lo"},
        {"wlan0", "3", "aa:bb:cc:dd:ee:ff", "1", "0x1002", nullptr,
         "../../devices/pci0000:00/0000:00:1c.0/net/wlan0"},
    };
    for (const TIf& i : interfaces) {
        // substr(6) drops "../../", so lo's real folder is "/sys/devices/virtual/net/lo".
        std::string real = "/sys/" + std::string(i.link).substr(6);
        t.Link(std::string("/sys/class/net/") + i.name, i.link);
        t.Write(real + "/ifindex", std::string(i.index) + "\n");
        t.Write(real + "/address", std::string(i.address) + "\n");
        t.Write(real + "/type", std::string(i.type) + "\n");
        t.Write(real + "/flags", std::string(i.flags) + "\n");
        // Loopback gets an MTU of 65536 and the others 1500.
        t.Write(real + "/mtu", std::string(i.name) == "lo" ? "65536\n" : "1500\n");
        if (i.carrier)
            t.Write(real + "/carrier", std::string(i.carrier) + "\n");
    }
    // Only eth0 has a link speed, 1000 Mb/s.
    t.Write("/sys/devices/pci0000:00/0000:00:03.0/net/eth0/speed", "1000\n");
    // A regular file among the interface links that lists no bond.
    t.Write("/sys/class/net/bonding_masters", "\n");
    // The second field is true exactly for the IPv6 entries, and the last is the prefix length;
    // wlan0 has no address.
    t.Host().IfAddresses = {{"eth0", false, "192.168.1.10", 24},
                            {"lo", false, "127.0.0.1", 8},
                            {"eth0", true, "fe80::5054:ff:feab:cdef", 64},
                            {"lo", true, "::1", 128}};
    t.Write("/proc/net/route",
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            "eth0\t00000000\t" + RouteHex(192, 168, 1, 1) + "\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
            "eth0\t" + RouteHex(192, 168, 1, 0) + "\t00000000\t0001\t0\t0\t100\t" +
            RouteHex(255, 255, 255, 0) + "\t0\t0\t0\n");
    // Columns are destination, prefix length in hex, source, source length, next hop, metric,
    // refcount, use, flags and device. fe80::/64 (0x40) has no next hop, and ::/0 goes via fe80::1
    // with metric 0x400.
    t.Write("/proc/net/ipv6_route",
            "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
            "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n"
            "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
            "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n");
    // A comment line comes first, then two nameservers and a search line with two domains.
    t.Write("/etc/resolv.conf", "# written by hand\nnameserver 192.168.1.1\nnameserver 9.9.9.9\n"
                                "search example.org lab.example.org\n");
}

inline void WriteProcesses(TLinuxTree& t) {
    // Process 1 has two threads; its CPU time is 150 + 50 ticks of 10 ms.
    t.Write("/proc/1/stat", "1 (init) S 0 1 1 0 -1 0 300 0 10 0 150 50 0 0 20 0 2 0 1200 "
                            "20971520 1000\n");
    t.Write("/proc/1/status", "Name:\tinit\nVmPeak:\t 30000 kB\nVmHWM:\t 5000 kB\n");
    // cmdline is NUL-separated; the explicit length of 18 keeps the embedded NULs that a C string
    // would cut at.
    t.Write("/proc/1/cmdline", std::string("/sbin/init\0splash\0", 18));
    t.Link("/proc/1/exe", "/usr/lib/systemd/systemd");
    // Three open descriptors.
    for (const char* fd : {"0", "1", "2"})
        t.Link(std::string("/proc/1/fd/") + fd, "/dev/null");
    // The thread times add up to the process's: utime 100 + 50 = 150, and stime 50 + 0 = 50.
    t.Write("/proc/1/task/1/stat", "1 (init) S 0 1 1 0 -1 0 300 0 10 0 100 50 0 0 20 0 2 0 "
                                   "1200 20971520 1000\n");
    t.Write("/proc/1/task/7/stat", "7 (worker) R 0 1 1 0 -1 0 0 0 0 0 50 0 0 0 20 0 2 0 "
                                   "1300 20971520 1000\n");
    // Process 42 has parent 2, one thread, no memory and an empty cmdline, and no status, exe or
    // fd entries. Its only thread is in state Z while the process is in state I.
    t.Write("/proc/42/stat", "42 (kthread) I 2 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0 0\n");
    t.Write("/proc/42/cmdline", "");
    t.Write("/proc/42/task/42/stat", "42 (kthread) Z 2 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0 0\n");
}

inline void WriteSampleMachine(TLinuxTree& t) {
    // The per-CPU lines carry only four fields each, against eight on the aggregate line.
    t.Write("/proc/stat", "cpu  1 1 1 1 1 1 1 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\ncpu2 1 1 1 1\n"
                          "cpu3 1 1 1 1\nbtime 1699800000\n");
    // 8388608 kB is 8 GiB of memory with 2 GiB available; swap is 1 GiB, half of it free.
    t.Write("/proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\n"
                             "SwapTotal: 1048576 kB\nSwapFree: 524288 kB\n");
    WriteProcessors(t);
    WriteDisks(t);
    WriteNetwork(t);
    WriteProcesses(t);
    t.Write("/etc/os-release", "NAME=\"Debian GNU/Linux\"\n"
                               "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    // root has uid 0; alice has a comma-separated GECOS field; nobody has uid 65534 and an empty
    // GECOS field.
    t.Write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n"
                           "alice:x:1000:1000:Alice Example,,,:/home/alice:/bin/bash\n"
                           "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n");
}

// The sample machine with its counters, firmware, a battery, swap and readable io.
inline void WriteFullMachine(TLinuxTree& t) {
    // Must come first, since the lines below write some of the same files again.
    WriteSampleMachine(t);
    // This /proc/stat has lines for cpu0 and cpu1 only, while cpuinfo and sysfs still describe
    // four CPUs; the aggregate user time of 100 is 50 + 50.
    t.Write("/proc/stat", "cpu  100 10 40 800 20 5 5 0\ncpu0 50 5 20 400 10 3 2 0\n"
                          "cpu1 50 5 20 400 10 2 3 0\nintr 100 1\nctxt 500\nbtime 1699800000\n");
    // One interrupt line counting 10 on CPU0 and 20 on CPU1.
    t.Write("/proc/interrupts", "  CPU0 CPU1\n  0: 10 20 IO-APIC timer\n");
    t.Write("/proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\nBuffers: 100 kB\n"
                             "Cached: 1000 kB\nSwapTotal: 1048576 kB\nSwapFree: 524288 kB\n");
    t.Write("/proc/vmstat", "pgfault 100\npgmajfault 10\npswpout 1\n");
    t.Write("/proc/loadavg", "0.1 0.1 0.1 1/200 300\n");
    // Sizes are in kB and match meminfo's swap: 1048576 in total and 524288 used.
    t.Write("/proc/swaps", "Filename Type Size Used Priority\n/dev/sda3 partition 1048576 524288 -2\n");
    // The first two lines stand for the header lines and carry no data. eth0 has received 1000
    // bytes in 10 packets with 1 error and sent 2000 bytes in 20 packets with 2 errors; wlan0 has
    // no line.
    t.Write("/proc/net/dev", "h1\nh2\n  eth0: 1000 10 1 0 0 0 0 0 2000 20 2 0 0 0 0 0\n"
                             "    lo: 500 5 0 0 0 0 0 0 500 5 0 0 0 0 0 0\n");
    // Each protocol has a line of names followed by a line of values under the same prefix, paired
    // by position; for example Tcp InSegs is 100 and CurrEstab is 2.
    t.Write("/proc/net/snmp",
            "Ip: Forwarding InReceives OutRequests ForwDatagrams ReasmReqds ReasmOKs FragCreates\n"
            "Ip: 1 100 90 1 2 1 2\n"
            "Tcp: InSegs OutSegs RetransSegs CurrEstab\nTcp: 100 90 1 2\n"
            "Udp: InDatagrams OutDatagrams NoPorts\nUdp: 10 9 1\n");
    // Only process 1 has io counters.
    t.Write("/proc/1/io", "rchar: 10\nwchar: 10\nsyscr: 1\nsyscw: 1\n");
    // Each DMI file holds "value of <name>", so a test can check which file fed which property.
    for (const char* name : {"bios_vendor", "bios_version", "board_vendor", "board_name",
                             "board_version", "board_serial", "product_serial", "sys_vendor",
                             "product_name"})
        t.Write(std::string("/sys/class/dmi/id/") + name, std::string("value of ") + name + "\n");
    // bios_date gets a date in the slash-separated form that DMI uses.
    t.Write("/sys/class/dmi/id/bios_date", "04/01/2014\n");
    // BAT0 is a charging battery at 50 percent capacity; voltage_min_design is in microvolts, so
    // 7400000 is 7.4 V.
    t.Write("/sys/class/power_supply/BAT0/type", "Battery\n");
    t.Write("/sys/class/power_supply/BAT0/status", "Charging\n");
    t.Write("/sys/class/power_supply/BAT0/capacity", "50\n");
    t.Write("/sys/class/power_supply/BAT0/technology", "Li-poly\n");
    t.Write("/sys/class/power_supply/BAT0/model_name", "Cell\n");
    t.Write("/sys/class/power_supply/BAT0/voltage_min_design", "7400000\n");
}

} // namespace zt::test

#pragma once
// Parsers of the machine-wide /proc files the backend reads (proc(5) documents each). Each takes
// the file's text and returns plain values; lines it does not understand are skipped, so a newer
// kernel with more columns still parses.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::linuxwmi {

// One "cpu" line of /proc/stat, in clock ticks.
struct TCpuTimes {
    uint64_t User = 0, Nice = 0, System = 0, Idle = 0, IoWait = 0, Irq = 0, SoftIrq = 0,
             Steal = 0;
};

struct TProcStat {
    TCpuTimes Total;              // the "cpu" line: every processor added up
    std::vector<TCpuTimes> Cpus;  // "cpuN" lines in file order
    std::vector<int> CpuNumbers;  // N of each "cpuN" line
    uint64_t Interrupts = 0;      // "intr" total
    uint64_t ContextSwitches = 0; // "ctxt"
    uint64_t BootTime = 0;        // "btime", seconds since 1970
    uint64_t ProcessesCreated = 0;
    uint64_t ProcsRunning = 0, ProcsBlocked = 0;
};
TProcStat ParseProcStat(std::string_view text);

// "Name: value [kB]" files (/proc/meminfo) and "name value" files (/proc/vmstat): the numbers
// as written (meminfo in kB).
using TNamedNumbers = std::map<std::string, uint64_t, std::less<>>;
TNamedNumbers ParseMemInfo(std::string_view text);
TNamedNumbers ParseVmStat(std::string_view text);
std::optional<uint64_t> Lookup(const TNamedNumbers& numbers, std::string_view name);

// One /proc/diskstats line (times in ms, sectors of 512 bytes).
struct TDiskStat {
    unsigned Major = 0, Minor = 0;
    std::string Name;
    uint64_t Reads = 0, ReadsMerged = 0, SectorsRead = 0, MsReading = 0;
    uint64_t Writes = 0, WritesMerged = 0, SectorsWritten = 0, MsWriting = 0;
    uint64_t InProgress = 0, MsIo = 0, MsWeighted = 0;
};
std::vector<TDiskStat> ParseDiskStats(std::string_view text);

// One interface of /proc/net/dev.
struct TNetDev {
    std::string Name;
    uint64_t RxBytes = 0, RxPackets = 0, RxErrors = 0, RxDropped = 0;
    uint64_t TxBytes = 0, TxPackets = 0, TxErrors = 0, TxDropped = 0;
};
std::vector<TNetDev> ParseNetDev(std::string_view text);

// /proc/net/snmp: protocol ("Ip", "Tcp", "Udp"...) to field to value.
using TSnmpTable = std::map<std::string, std::map<std::string, int64_t, std::less<>>, std::less<>>;
TSnmpTable ParseNetSnmp(std::string_view text);
std::optional<int64_t> Lookup(const TSnmpTable& table, std::string_view protocol,
                              std::string_view field);

// One swap area of /proc/swaps (sizes in kB).
struct TSwap {
    std::string Name, Type;
    uint64_t SizeKb = 0, UsedKb = 0;
    int Priority = 0;
};
std::vector<TSwap> ParseSwaps(std::string_view text);

// One line of /proc/self/mountinfo, octal escapes decoded.
struct TMount {
    unsigned Major = 0, Minor = 0;
    std::string Root, MountPoint, Options, FsType, Source;
};
std::vector<TMount> ParseMountInfo(std::string_view text);

// /proc/cpuinfo: one map of "key: value" per processor block.
using TCpuInfoBlock = std::map<std::string, std::string, std::less<>>;
std::vector<TCpuInfoBlock> ParseCpuInfo(std::string_view text);

// /proc/interrupts: per column (processor) the sum of the per-processor interrupt lines.
// ERR and MIS are machine-wide counts and are left out.
std::vector<uint64_t> ParseInterruptsPerCpu(std::string_view text);

// /proc/loadavg: the number of scheduling entities (threads) in the system.
std::optional<uint64_t> ParseLoadAvgThreads(std::string_view text);

// Decodes the octal escapes (\040, \011, \012, \134) of mount and swap paths.
std::string DecodeOctalEscapes(std::string_view text);

} // namespace zt::linuxwmi

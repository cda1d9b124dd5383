#pragma once
// Parsers of the per-process files /proc/<pid>/stat, status and io (and the same files of a
// thread under /proc/<pid>/task/<tid>), and the listing of processes and threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::linuxwmi {

class TLinuxHost;

// /proc/<pid>/stat (times in clock ticks).
struct TPidStat {
    int Pid = 0;
    std::string Comm;
    char State = '?';
    int ParentPid = 0;
    uint64_t MinorFaults = 0, MajorFaults = 0;
    uint64_t UserTicks = 0, SystemTicks = 0;
    int64_t Priority = 0, Nice = 0;
    uint64_t Threads = 0;
    uint64_t StartTicks = 0; // since boot
    uint64_t VirtualBytes = 0;
    uint64_t ResidentPages = 0;
};
std::optional<TPidStat> ParsePidStat(std::string_view text);

// /proc/<pid>/status, the fields used (sizes in kB).
struct TPidStatus {
    std::optional<uint64_t> VmPeakKb, VmSizeKb, VmHwmKb, VmRssKb, VmSwapKb;
    std::optional<uint64_t> Threads;
};
TPidStatus ParsePidStatus(std::string_view text);

// /proc/<pid>/io: readable only for the caller's own processes unless privileged.
struct TPidIo {
    uint64_t ReadChars = 0, WriteChars = 0, ReadCalls = 0, WriteCalls = 0;
    uint64_t ReadBytes = 0, WriteBytes = 0;
};
std::optional<TPidIo> ParsePidIo(std::string_view text);

// /proc/<pid>/cmdline with its NUL separators turned into blanks.
std::string ParseCmdLine(std::string_view text);

// What ReadProcesses reads besides stat, as bits.
enum : unsigned {
    kReadStatus = 1,
    kReadIo = 2,
    kReadHandles = 4,
    kReadCmdLine = 8,
    kReadExePath = 16,
};

// One process (or thread) as read; what was not asked for or could not be read stays empty.
struct TProcessSample {
    TPidStat Stat;
    std::optional<TPidStatus> Status;
    std::optional<TPidIo> Io;
    std::optional<uint64_t> Handles; // open file descriptors
    std::optional<std::string> CmdLine, ExePath;
    int OwnerPid = 0; // of a thread: its process
};

// Every process of /proc, ascending by pid; one that ends while it is read is left out.
std::vector<TProcessSample> ReadProcesses(const TLinuxHost& host, unsigned what);
// Every thread of every process (the files of /proc/<pid>/task/<tid>).
std::vector<TProcessSample> ReadThreads(const TLinuxHost& host, unsigned what);

// Numeric entries of /proc (processes) or /proc/<pid>/task (threads), ascending.
std::vector<int> ListPids(const TLinuxHost& host);
// The number of processes (numeric entries of /proc), without listing them.
size_t CountPids(const TLinuxHost& host);
std::vector<int> ListThreads(const TLinuxHost& host, int pid);

} // namespace zt::linuxwmi

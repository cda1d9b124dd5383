/*
 * Lists processes and threads from /proc and reads each one into a TProcessSample. For each entry,
 * stat is always read; status, io, the descriptor count, cmdline and the exe link are read only
 * when their kRead* bit is set, all through TLinuxHost. ReadProcesses and ReadThreads share
 * ReadSample and pass one text buffer through every read, so each file's text replaces the last.
 * An entry whose stat cannot be read or parsed is left out of the result, while an optional part
 * that fails just stays empty. The Parse* functions below turn each file's text into values and
 * keep no state.
 */
#include "datasources/wmi/provider/linux/ProcessFiles.h"

#include <algorithm>
#include <array>

#include "datasources/wmi/provider/linux/LinuxHost.h"
#include "datasources/wmi/provider/linux/TextScan.h"

namespace zt::linuxwmi {

namespace {

// Non-numeric names such as "self" fail to parse and are skipped. Sorting gives ascending order
// whatever order ListDir returns.
std::vector<int> NumericEntries(const TLinuxHost& host, const std::string& folder) {
    std::vector<int> numbers;
    for (const auto& name : host.ListDir(folder))
        if (auto number = ParseNumber<int>(name))
            numbers.push_back(*number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Takes the first field of the text after the colon, so "   1024 kB" gives 1024. The unit is not
// checked, which also lets this read the unitless Threads value.
std::optional<uint64_t> KbField(std::string_view rest) {
    auto f = Fields(rest);
    if (f.empty())
        return std::nullopt;
    return ParseNumber<uint64_t>(f[0]);
}

std::optional<TProcessSample> ReadSample(const TLinuxHost& host, const std::string& folder,
                                         unsigned what, std::string& text) {
    // stat is read first because it is required. When it cannot be read, as when the process has
    // ended since it was listed, the whole entry is dropped.
    if (!host.ReadSmallFile(folder + "/stat", text))
        return std::nullopt;
    auto stat = ParsePidStat(text);
    if (!stat)
        return std::nullopt;
    TProcessSample sample;
    sample.Stat = std::move(*stat);
    // Each optional part is attempted only when its bit is set, and a failed read leaves that
    // field empty.
    if (what & kReadStatus)
        if (host.ReadSmallFile(folder + "/status", text))
            sample.Status = ParsePidStatus(text);
    if (what & kReadIo)
        if (host.ReadSmallFile(folder + "/io", text))
            sample.Io = ParsePidIo(text);
    if (what & kReadHandles)
        sample.Handles = host.CountOpenFiles(folder + "/fd");
    if (what & kReadCmdLine)
        if (auto cmdLine = host.ReadFile(folder + "/cmdline"))
            sample.CmdLine = ParseCmdLine(*cmdLine);
    if (what & kReadExePath)
        sample.ExePath = host.ReadLink(folder + "/exe");
    return sample;
}

} // namespace

std::vector<TProcessSample> ReadProcesses(const TLinuxHost& host, unsigned what) {
    const std::vector<int> pids = ListPids(host);
    std::vector<TProcessSample> samples;
    samples.reserve(pids.size());
    std::string text; // every file's text in turn
    for (int pid : pids)
        if (auto sample = ReadSample(host, "/proc/" + std::to_string(pid), what, text))
            samples.push_back(std::move(*sample));
    return samples;
}

// A thread's own stat carries its thread id as Pid, so OwnerPid is what links it back to its
// process. A process with no readable task folder contributes no threads.
std::vector<TProcessSample> ReadThreads(const TLinuxHost& host, unsigned what) {
    std::vector<TProcessSample> samples;
    std::string text;
    for (int pid : ListPids(host)) {
        std::string task = "/proc/" + std::to_string(pid) + "/task/";
        for (int tid : ListThreads(host, pid))
            if (auto sample = ReadSample(host, task + std::to_string(tid), what, text)) {
                sample->OwnerPid = pid;
                samples.push_back(std::move(*sample));
            }
    }
    return samples;
}

std::optional<TPidStat> ParsePidStat(std::string_view text) {
    // "pid (comm) state ...": comm may hold blanks and parentheses, so it ends at the last ")".
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    auto pid = ParseNumber<int>(TrimView(text.substr(0, open)));
    std::array<std::string_view, 22> f; // the fields after comm that are used
    // FirstFields must fill all 22 slots, and the state field must not be empty. The search for
    // '(' alone lets "42 (my (app)) S 1 ..." give the comm "my (app)".
    if (!pid || FirstFields(text.substr(close + 1), f) < f.size() || f[0].empty())
        return std::nullopt;
    TPidStat stat;
    stat.Pid = *pid;
    stat.Comm = std::string(text.substr(open + 1, close - open - 1));
    // f[i] is proc(5) field i + 3: f[1] is ppid, f[7] minflt, f[9] majflt, f[11] utime, f[12]
    // stime, f[15] priority, f[16] nice, f[17] num_threads, f[19] starttime, f[20] vsize and f[21]
    // rss.
    stat.State = f[0][0];
    stat.ParentPid = ParseNumber<int>(f[1]).value_or(0);
    stat.MinorFaults = NumberOr0(f[7]);
    stat.MajorFaults = NumberOr0(f[9]);
    stat.UserTicks = NumberOr0(f[11]);
    stat.SystemTicks = NumberOr0(f[12]);
    // Priority and nice can be negative, so they are parsed as signed rather than through
    // NumberOr0.
    stat.Priority = ParseNumber<int64_t>(f[15]).value_or(0);
    stat.Nice = ParseNumber<int64_t>(f[16]).value_or(0);
    stat.Threads = NumberOr0(f[17]);
    stat.StartTicks = NumberOr0(f[19]);
    stat.VirtualBytes = NumberOr0(f[20]);
    stat.ResidentPages = NumberOr0(f[21]);
    return stat;
}

TPidStatus ParsePidStatus(std::string_view text) {
    TPidStatus status;
    ForEachLine(text, [&](std::string_view line) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        // The key is the exact text before the first colon. A field missing from the file stays
        // nullopt rather than 0.
        std::string_view key = line.substr(0, colon);
        std::string_view rest = line.substr(colon + 1);
        if (key == "VmPeak")
            status.VmPeakKb = KbField(rest);
        else if (key == "VmSize")
            status.VmSizeKb = KbField(rest);
        else if (key == "VmHWM")
            status.VmHwmKb = KbField(rest);
        else if (key == "VmRSS")
            status.VmRssKb = KbField(rest);
        else if (key == "VmSwap")
            status.VmSwapKb = KbField(rest);
        else if (key == "Threads")
            status.Threads = KbField(rest);
    });
    return status;
}

std::optional<TPidIo> ParsePidIo(std::string_view text) {
    TPidIo io;
    bool any = false;
    ForEachLine(text, [&](std::string_view line) {
        std::array<std::string_view, 3> f;
        // Only two-field lines are used. Any such line marks the result as present, even one with
        // an unknown key, so nullopt means no usable line was found at all.
        if (FirstFields(line, f) != 2)
            return;
        uint64_t value = NumberOr0(f[1]);
        any = true;
        if (f[0] == "rchar:")
            io.ReadChars = value;
        else if (f[0] == "wchar:")
            io.WriteChars = value;
        else if (f[0] == "syscr:")
            io.ReadCalls = value;
        else if (f[0] == "syscw:")
            io.WriteCalls = value;
        else if (f[0] == "read_bytes:")
            io.ReadBytes = value;
        else if (f[0] == "write_bytes:")
            io.WriteBytes = value;
    });
    if (!any)
        return std::nullopt;
    return io;
}

std::string ParseCmdLine(std::string_view text) {
    std::string line(text);
    // Trailing NULs are removed first so the result has no trailing blank: "ls\0-l\0" becomes "ls
    // -l", and an empty file gives "".
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

std::vector<int> ListPids(const TLinuxHost& host) { return NumericEntries(host, "/proc"); }

// Counts matching entries without building or sorting a list. A count that fails gives 0.
size_t CountPids(const TLinuxHost& host) {
    return host.CountEntries("/proc", [](std::string_view name) { return ParseNumber<int>(name).has_value(); })
        .value_or(0);
}

std::vector<int> ListThreads(const TLinuxHost& host, int pid) {
    return NumericEntries(host, "/proc/" + std::to_string(pid) + "/task");
}

} // namespace zt::linuxwmi

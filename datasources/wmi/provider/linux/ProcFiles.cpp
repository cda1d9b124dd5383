/*
 * Turns the text of the machine-wide /proc files (stat, meminfo, vmstat, diskstats, net/dev,
 * net/snmp, swaps, mountinfo, cpuinfo, interrupts, loadavg) into the plain structs and maps
 * declared in ProcFiles.h. Most parsers walk the text with ForEachLine, split each line into
 * blank-separated Fields, and pick columns by fixed position or by a leading key. A line that is
 * too short or has a key no parser knows is skipped, so only that line is lost and the rest of the
 * file still parses. Numbers go through NumberOr0 where a default is wanted, or through
 * ParseNumber where a failed parse drops the entry. The parsers keep no state between calls and
 * can be called in any order.
 */
#include "datasources/wmi/provider/linux/ProcFiles.h"

#include "datasources/wmi/provider/linux/TextScan.h"

namespace zt::linuxwmi {

namespace {

// Field 0 is the "cpu" or "cpuN" label, so the counters start at index 1. The bounds check turns a
// column the line lacks into 0 rather than an out-of-range read; for example, a line of only 5
// fields leaves IoWait through Steal at 0.
TCpuTimes CpuTimesOf(const std::vector<std::string_view>& fields) {
    auto at = [&](size_t i) { return i < fields.size() ? NumberOr0(fields[i]) : 0; };
    TCpuTimes times;
    times.User = at(1);
    times.Nice = at(2);
    times.System = at(3);
    times.Idle = at(4);
    times.IoWait = at(5);
    times.Irq = at(6);
    times.SoftIrq = at(7);
    times.Steal = at(8);
    return times;
}

// "Name:" or "Name" without its colon.
std::string_view Label(std::string_view field) {
    if (!field.empty() && field.back() == ':')
        field.remove_suffix(1);
    return field;
}

} // namespace

TProcStat ParseProcStat(std::string_view text) {
    TProcStat stat;
    ForEachLine(text, [&](std::string_view line) {
        auto fields = Fields(line);
        // Every key below needs a value, and this check guarantees that fields[1] exists in every
        // branch.
        if (fields.size() < 2)
            return;
        std::string_view key = fields[0];
        // The exact "cpu" test must come before the prefix test, or the total line would be read
        // as a processor.
        if (key == "cpu") {
            stat.Total = CpuTimesOf(fields);
        } else if (key.substr(0, 3) == "cpu") {
            // For "cpu3 ..." the suffix "3" parses, so the times go to Cpus and 3 to CpuNumbers;
            // pushing both together keeps the two vectors index-aligned. A key such as "cpufoo"
            // fails to parse and is dropped.
            if (auto number = ParseNumber<int>(key.substr(3))) {
                stat.Cpus.push_back(CpuTimesOf(fields));
                stat.CpuNumbers.push_back(*number);
            }
        } else if (key == "intr") {
            stat.Interrupts = NumberOr0(fields[1]);
        } else if (key == "ctxt") {
            stat.ContextSwitches = NumberOr0(fields[1]);
        } else if (key == "btime") {
            stat.BootTime = NumberOr0(fields[1]);
        } else if (key == "processes") {
            stat.ProcessesCreated = NumberOr0(fields[1]);
        } else if (key == "procs_running") {
            stat.ProcsRunning = NumberOr0(fields[1]);
        } else if (key == "procs_blocked") {
            stat.ProcsBlocked = NumberOr0(fields[1]);
        }
    });
    return stat;
}

TNamedNumbers ParseMemInfo(std::string_view text) {
    TNamedNumbers numbers;
    ForEachLine(text, [&](std::string_view line) {
        auto fields = Fields(line);
        // Only "Name:" lines count, and the trailing unit is ignored, so "MemTotal: 16384 kB"
        // stores MemTotal as 16384. A value that does not parse leaves the name absent rather than
        // 0, and emplace keeps the first of duplicate names.
        if (fields.size() >= 2 && fields[0].back() == ':')
            if (auto value = ParseNumber<uint64_t>(fields[1]))
                numbers.emplace(std::string(Label(fields[0])), *value);
    });
    return numbers;
}

TNamedNumbers ParseVmStat(std::string_view text) {
    TNamedNumbers numbers;
    ForEachLine(text, [&](std::string_view line) {
        auto fields = Fields(line);
        // Exactly two fields are required, so "pgfault 12345" stores pgfault as 12345 and any
        // other line shape is skipped.
        if (fields.size() == 2)
            if (auto value = ParseNumber<uint64_t>(fields[1]))
                numbers.emplace(std::string(fields[0]), *value);
    });
    return numbers;
}

// Returning nullopt tells an absent name apart from a real 0. The transparent std::less<> lets
// find take the string_view without building a std::string.
std::optional<uint64_t> Lookup(const TNamedNumbers& numbers, std::string_view name) {
    auto found = numbers.find(name);
    if (found == numbers.end())
        return std::nullopt;
    return found->second;
}

std::vector<TDiskStat> ParseDiskStats(std::string_view text) {
    std::vector<TDiskStat> disks;
    ForEachLine(text, [&](std::string_view line) {
        auto f = Fields(line);
        // The 14 columns are major, minor, name and the 11 counters read below; any columns past
        // the fourteenth are ignored.
        if (f.size() < 14)
            return;
        TDiskStat disk;
        disk.Major = static_cast<unsigned>(NumberOr0(f[0]));
        disk.Minor = static_cast<unsigned>(NumberOr0(f[1]));
        disk.Name = std::string(f[2]);
        disk.Reads = NumberOr0(f[3]);
        disk.ReadsMerged = NumberOr0(f[4]);
        disk.SectorsRead = NumberOr0(f[5]);
        disk.MsReading = NumberOr0(f[6]);
        disk.Writes = NumberOr0(f[7]);
        disk.WritesMerged = NumberOr0(f[8]);
        disk.SectorsWritten = NumberOr0(f[9]);
        disk.MsWriting = NumberOr0(f[10]);
        disk.InProgress = NumberOr0(f[11]);
        disk.MsIo = NumberOr0(f[12]);
        disk.MsWeighted = NumberOr0(f[13]);
        disks.push_back(std::move(disk));
    });
    return disks;
}

std::vector<TNetDev> ParseNetDev(std::string_view text) {
    std::vector<TNetDev> devices;
    ForEachLine(text, [&](std::string_view line) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        // The name is everything before the first colon. The 16 numbers after it are 8 receive
        // columns, then 8 transmit columns, which is why transmit starts at f[8]. Columns 4–7 and
        // 12–15 are not read.
        auto f = Fields(line.substr(colon + 1));
        if (f.size() < 16)
            return; // the two heading lines have no numbers after a colon
        TNetDev device;
        device.Name = std::string(TrimView(line.substr(0, colon)));
        device.RxBytes = NumberOr0(f[0]);
        device.RxPackets = NumberOr0(f[1]);
        device.RxErrors = NumberOr0(f[2]);
        device.RxDropped = NumberOr0(f[3]);
        device.TxBytes = NumberOr0(f[8]);
        device.TxPackets = NumberOr0(f[9]);
        device.TxErrors = NumberOr0(f[10]);
        device.TxDropped = NumberOr0(f[11]);
        devices.push_back(std::move(device));
    });
    return devices;
}

TSnmpTable ParseNetSnmp(std::string_view text) {
    // Lines come in pairs: the field names, then the values, both led by "Proto:".
    TSnmpTable table;
    // names holds views into text that stay valid for the whole call. namesOf records which
    // protocol those names belong to.
    std::vector<std::string_view> names;
    std::string_view namesOf;
    ForEachLine(text, [&](std::string_view line) {
        auto f = Fields(line);
        if (f.empty() || f[0].back() != ':')
            return;
        std::string_view protocol = Label(f[0]);
        // A line is a header when its second field is not a number, so "Tcp: RtoAlgorithm RtoMin"
        // is a header and "Tcp: 1 200" is its value line.
        bool numeric = f.size() > 1 && ParseNumber<int64_t>(f[1]).has_value();
        if (!numeric) {
            names = f;
            namesOf = protocol;
            return;
        }
        // A value line whose protocol differs from the last header's protocol has no names to pair
        // with, so it is dropped.
        if (protocol != namesOf)
            return;
        auto& fields = table[std::string(protocol)];
        // Index 0 is the "Proto:" label on both lines, so pairing starts at 1. Stopping at the
        // shorter line stores only the common prefix of a mismatched pair. With the example pair
        // above, table["Tcp"]["RtoMin"] becomes 200.
        for (size_t i = 1; i < f.size() && i < names.size(); ++i)
            if (auto value = ParseNumber<int64_t>(f[i]))
                fields[std::string(names[i])] = *value;
        // Clearing namesOf makes a second value line after the same header be ignored until a new
        // header arrives.
        namesOf = {};
    });
    return table;
}

// Returns nullopt when either the protocol or the field is missing, so a caller cannot mistake
// absence for 0.
std::optional<int64_t> Lookup(const TSnmpTable& table, std::string_view protocol,
                              std::string_view field) {
    auto p = table.find(protocol);
    if (p == table.end())
        return std::nullopt;
    auto v = p->second.find(field);
    if (v == p->second.end())
        return std::nullopt;
    return v->second;
}

std::string DecodeOctalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The check i + 3 < size requires that all three digits exist, so an escape that ends the
        // text still decodes. For example, "my\040disk" becomes "my disk", and i += 3 plus the
        // loop's ++ step past all four characters.
        if (text[i] == '\\' && i + 3 < text.size()) {
            auto code = ParseNumber<unsigned>(text.substr(i + 1, 3), 8);
            // Codes of 256 and above (such as \777, which is 511) and text that does not parse are
            // copied through unchanged.
            if (code && *code < 256) {
                out.push_back(static_cast<char>(*code));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<TSwap> ParseSwaps(std::string_view text) {
    std::vector<TSwap> swaps;
    ForEachLine(text, [&](std::string_view line) {
        auto f = Fields(line);
        // Skips the "Filename" heading line. The five columns read are name, type, size, used and
        // priority.
        if (f.size() < 5 || f[0] == "Filename")
            return;
        TSwap swap;
        swap.Name = DecodeOctalEscapes(f[0]);
        swap.Type = std::string(f[1]);
        swap.SizeKb = NumberOr0(f[2]);
        swap.UsedKb = NumberOr0(f[3]);
        // Priority is a signed value, so it is parsed as int rather than through NumberOr0.
        swap.Priority = ParseNumber<int>(f[4]).value_or(0);
        swaps.push_back(std::move(swap));
    });
    return swaps;
}

std::vector<TMount> ParseMountInfo(std::string_view text) {
    std::vector<TMount> mounts;
    ForEachLine(text, [&](std::string_view line) {
        auto f = Fields(line);
        // The optional fields from index 6 onward vary in number and end at a lone "-"; the
        // filesystem type and source are the two fields after it. For example, in "36 35 98:0
        // /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw" the dash is at 7, FsType is
        // ext3 and Source is /dev/root.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        // When there is no "-", dash ends equal to f.size() and the line is skipped. The same
        // happens when fewer than two fields follow the dash.
        if (f.size() < 6 || dash + 2 >= f.size())
            return;
        TMount mount;
        std::string_view device = f[2];
        size_t colon = device.find(':');
        // Field 2 must have the form "major:minor"; a line without the colon is dropped.
        if (colon == std::string_view::npos)
            return;
        mount.Major = ParseNumber<unsigned>(device.substr(0, colon)).value_or(0);
        mount.Minor = ParseNumber<unsigned>(device.substr(colon + 1)).value_or(0);
        mount.Root = DecodeOctalEscapes(f[3]);
        mount.MountPoint = DecodeOctalEscapes(f[4]);
        mount.Options = std::string(f[5]);
        mount.FsType = std::string(f[dash + 1]);
        mount.Source = DecodeOctalEscapes(f[dash + 2]);
        mounts.push_back(std::move(mount));
    });
    return mounts;
}

std::vector<TCpuInfoBlock> ParseCpuInfo(std::string_view text) {
    std::vector<TCpuInfoBlock> blocks;
    TCpuInfoBlock block;
    // Clearing after the move resets the moved-from map to a known empty state for the next block.
    // An empty block is never pushed, so runs of blank lines add nothing.
    auto flush = [&] {
        if (!block.empty())
            blocks.push_back(std::move(block));
        block.clear();
    };
    ForEachLine(text, [&](std::string_view line) {
        size_t colon = line.find(':');
        if (TrimView(line).empty()) {
            flush();
            return;
        }
        if (colon == std::string_view::npos)
            return;
        std::string key(TrimView(line.substr(0, colon)));
        // A second "processor" key in one block starts a new block. Within a block, a repeated key
        // keeps its later value.
        if (key == "processor" && block.count("processor"))
            flush(); // blocks without a blank line between them
        block[key] = std::string(TrimView(line.substr(colon + 1)));
    });
    // This last flush keeps the final block when the text does not end with a blank line.
    flush();
    return blocks;
}

std::vector<uint64_t> ParseInterruptsPerCpu(std::string_view text) {
    std::vector<uint64_t> sums;
    bool first = true;
    ForEachLine(text, [&](std::string_view line) {
        auto f = Fields(line);
        if (first) {
            first = false;
            // The heading's field count sets the number of processor columns. Empty text therefore
            // yields an empty vector.
            sums.assign(f.size(), 0); // "CPU0 CPU1 ..."
            return;
        }
        if (f.empty() || f[0] == "ERR:" || f[0] == "MIS:")
            return;
        // Lines with fewer counts than processors are skipped.
        if (f.size() < sums.size() + 1)
            return;
        // All counts of a line are parsed before any is added, so a line with a non-numeric column
        // adds nothing rather than part of its counts. With the heading "CPU0 CPU1", the line "0:
        // 22 7 IO-APIC ..." adds 22 and 7.
        std::vector<uint64_t> counts(sums.size());
        for (size_t cpu = 0; cpu < sums.size(); ++cpu) {
            auto count = ParseNumber<uint64_t>(f[cpu + 1]);
            if (!count)
                return;
            counts[cpu] = *count;
        }
        for (size_t cpu = 0; cpu < sums.size(); ++cpu)
            sums[cpu] += counts[cpu];
    });
    return sums;
}

std::optional<uint64_t> ParseLoadAvgThreads(std::string_view text) {
    auto f = Fields(text);
    if (f.size() < 4)
        return std::nullopt;
    // The fourth field is "running/total", so "0.10 0.20 0.30 2/345 6789" yields 345. A field
    // without a slash gives nullopt.
    size_t slash = f[3].find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return ParseNumber<uint64_t>(f[3].substr(slash + 1));
}

} // namespace zt::linuxwmi

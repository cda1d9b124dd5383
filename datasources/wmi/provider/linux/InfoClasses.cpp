/*
 * Answers the Linux backend's classes that carry no timing properties, reading /proc, /sys and
 * /etc files and host calls through TLinuxHost. Most classes build one object per instance that
 * holds every property the class serves, using TObjectBuilder, and then let Select project it onto
 * the query. Win32_Process and Win32_Thread use column tables instead, so a query reads only the
 * per-task data its columns need. The helpers turn kernel values into the codes and units the
 * properties use and answer Null where a source is missing. Each Query function reads the host
 * afresh and keeps nothing between calls.
 */
#include "datasources/wmi/provider/linux/InfoClasses.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "datasources/wmi/provider/linux/ClassTable.h"
#include "datasources/wmi/provider/linux/Dmtf.h"
#include "datasources/wmi/provider/linux/LocaleIds.h"
#include "datasources/wmi/provider/linux/LogicalDisks.h"
#include "datasources/wmi/provider/linux/ProcFiles.h"
#include "datasources/wmi/provider/linux/ProcessFiles.h"
#include "datasources/wmi/provider/linux/SysFiles.h"
#include "datasources/wmi/provider/linux/TextScan.h"

namespace zt::linuxwmi {

namespace {

// An object holding every property the class serves; the query then selects from it.
class TObjectBuilder {
public:
    // Appends without checking for duplicates. Find and SelectProperties take the first property
    // of a name, so the first Set of that name is the one that shows.
    TObjectBuilder& Set(const char* name, TWmiValue value) {
        object_.Properties.push_back({name, std::move(value)});
        return *this;
    }
    TObjectBuilder& Text(const char* name, const std::optional<std::string>& value) {
        return Set(name, TextOrNull(value));
    }
    TObjectBuilder& UInt(const char* name, const std::optional<uint64_t>& value) {
        return Set(name, UIntOrNull(value));
    }
    // Moves the object out; call it once, after the last Set.
    TWmiObject Take() { return std::move(object_); }

private:
    TWmiObject object_;
};

// Projects each full object onto the query's properties and keeps the object order; a property the
// object lacks answers Null.
std::vector<TWmiObject> Select(const std::vector<TWmiObject>& objects, const TWqlQuery& query) {
    std::vector<TWmiObject> answer;
    answer.reserve(objects.size());
    for (const auto& object : objects)
        answer.push_back(SelectProperties(object, query));
    return answer;
}

std::optional<uint64_t> ToUInt(const std::optional<int64_t>& value) {
    // A negative value cannot be a UInt, so it is treated like a missing one and answers Null.
    if (!value || *value < 0)
        return std::nullopt;
    return static_cast<uint64_t>(*value);
}

std::string ShortHostName(const TLinuxHost& host) {
    std::string name = host.Uname().NodeName;
    // Cuts at the first dot, so "alpha.beta" gives "alpha". A name without a dot comes back whole,
    // because find gives npos and substr then takes everything.
    return name.substr(0, name.find('.'));
}

// The kernel's build as `uname -rv` shows it: the release, then the version text. A version
// text that ends in the build time as the build was handed it, "@" and seconds since 1970
// (reproducible builds write "@0"), ends instead in that time's UTC date in parentheses, as
// distributions write it, or in nothing for the meaningless "@0".
std::optional<std::string> KernelBuild(const TUname& uname) {
    std::string version = uname.Version;
    const size_t blank = version.rfind(' ');
    // The last blank-separated word; when the version has no blank, that word is the whole
    // version.
    const std::string_view last = std::string_view(version).substr(blank == std::string::npos ? 0 : blank + 1);
    // Only "@" followed by text that parses as a number counts as a build time. A lone "@" or
    // "@abc" leaves the version unchanged.
    if (last.size() > 1 && last[0] == '@') {
        const std::optional<int64_t> seconds = ParseNumber<int64_t>(last.substr(1));
        if (seconds) {
            // Removes the blank and the "@..." word. When there is no blank, the whole version
            // goes and it is left empty.
            version.erase(blank == std::string::npos ? 0 : blank);
            // Zero or a negative number adds no date, so "#1 SMP @0" becomes "#1 SMP". "#1 SMP
            // @86400" becomes "#1 SMP (1970-01-02)".
            if (*seconds > 0) {
                const time_t time = time_t(*seconds);
                tm date{};
                char text[16];
                if (::gmtime_r(&time, &date) && std::strftime(text, sizeof text, "%Y-%m-%d", &date) > 0)
                    version += std::string(version.empty() ? "" : " ") + "(" + text + ")";
            }
        }
    }
    std::string build = uname.Release;
    // The blank goes in only when both parts are present, so a release alone or a version alone
    // has no stray blank.
    if (!build.empty() && !version.empty())
        build += ' ';
    build += version;
    if (build.empty())
        return std::nullopt;
    return build;
}

// Everything after the first dot, so "alpha.beta.gamma" gives "beta.gamma". A name without a dot,
// or one that ends in its first dot, has no domain.
std::optional<std::string> DomainOf(const TLinuxHost& host) {
    std::string name = host.Uname().NodeName;
    size_t dot = name.find('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return std::nullopt;
    return name.substr(dot + 1);
}

bool Is64BitMachine(const std::string& machine) {
    // Matches x86_64, aarch64, ppc64le and any other machine name containing "64", plus s390x,
    // which does not contain it.
    return machine.find("64") != std::string::npos || machine == "s390x";
}

// Win32_Processor.Architecture codes.
std::optional<uint64_t> ArchitectureCode(const std::string& machine) {
    if (machine == "x86_64")
        return 9;
    // Four characters with "i" first and "86" last, which covers i386 through i686.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return 0;
    // aarch64 and arm64 must be tested before the generic "arm" prefix below, which would
    // otherwise give them 5.
    if (machine == "aarch64" || machine == "arm64")
        return 12;
    if (machine.rfind("arm", 0) == 0)
        return 5;
    if (machine == "ia64")
        return 6;
    if (machine.rfind("ppc", 0) == 0)
        return 3;
    if (machine.rfind("mips", 0) == 0)
        return 1;
    return std::nullopt;
}

std::optional<std::string> SystemTypeOf(const std::string& machine) {
    auto code = ArchitectureCode(machine);
    // Comparing an empty optional with a number is false, so an unknown machine falls through
    // every test to Null. Only these three codes have a system type text.
    if (code == 9)
        return "x64-based PC";
    if (code == 0)
        return "X86-based PC";
    if (code == 12)
        return "ARM64-based PC";
    return std::nullopt;
}

std::optional<std::string> Field(const TCpuInfoBlock& block, const char* key) {
    auto found = block.find(key);
    // An empty value counts as missing, so a key with nothing after its colon answers Null.
    if (found == block.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

std::map<std::string, std::string> ParseOsRelease(const std::string& text) {
    std::map<std::string, std::string> values;
    ForEachLine(text, [&](std::string_view line) {
        line = TrimView(line);
        size_t eq = line.find('=');
        // Blank lines, comments and lines without "=" are skipped. The key is everything before
        // the first "=".
        if (line.empty() || line[0] == '#' || eq == std::string_view::npos)
            return;
        std::string_view value = line.substr(eq + 1);
        // Matching quotes of either kind are stripped, so NAME="A B" gives A B. A value that opens
        // with one kind of quote and closes with the other keeps both quotes.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash makes the next character literal, so \" gives ". A backslash that is the
            // value's last character is kept as it is.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped.push_back(value[i]);
        }
        // A later line with the same key overwrites the earlier one.
        values[std::string(line.substr(0, eq))] = unescaped;
    });
    return values;
}

struct TResolver {
    std::vector<std::string> Servers, Search;
    std::optional<std::string> Domain;
};

TResolver ReadResolver(const TLinuxHost& host) {
    TResolver resolver;
    // A missing file reads as empty text, which gives no servers, no search list and no domain.
    ForEachLine(host.ReadFile("/etc/resolv.conf").value_or(""), [&](std::string_view line) {
        auto f = Fields(line);
        if (f.size() < 2 || f[0][0] == '#' || f[0][0] == ';')
            return;
        if (f[0] == "nameserver") {
            resolver.Servers.emplace_back(f[1]);
        } else if (f[0] == "domain") {
            resolver.Domain = std::string(f[1]);
        } else if (f[0] == "search") {
            // Each search line replaces the list from earlier ones, so only the last search line
            // counts. Nameserver lines accumulate in file order.
            resolver.Search.clear();
            for (size_t i = 1; i < f.size(); ++i)
                resolver.Search.emplace_back(f[i]);
        }
    });
    return resolver;
}

TWmiValue TextArray(const std::vector<std::string>& items) {
    // An empty list answers Null rather than an empty array.
    if (items.empty())
        return TWmiValue::Null();
    std::vector<TWmiValue> values;
    for (const auto& item : items)
        values.push_back(TWmiValue::Text(item));
    return TWmiValue::Array(std::move(values));
}

TWmiValue UIntArray(const std::vector<uint64_t>& items) {
    if (items.empty())
        return TWmiValue::Null();
    std::vector<TWmiValue> values;
    for (uint64_t item : items)
        values.push_back(TWmiValue::UInt(item));
    return TWmiValue::Array(std::move(values));
}

std::string Ipv4MaskOf(int prefix) {
    // Prefixes of 0 or less and 32 or more are handled apart, because shifting a 32-bit value by
    // 32 is undefined. Prefix 20 gives ~(4096 - 1) = 0xfffff000, printed as 255.255.240.0.
    uint32_t mask = prefix <= 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1);
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
           std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
}

struct TGateway {
    std::string Interface, Address;
    uint64_t Metric = 0;
};

// Default routes of /proc/net/route (IPv4, addresses as the kernel's in-memory words in hex)
// and /proc/net/ipv6_route (addresses as 32 hex digits in network order).
std::vector<TGateway> ReadDefaultGateways(const TLinuxHost& host) {
    std::vector<TGateway> gateways;
    ForEachLine(host.ReadFile("/proc/net/route").value_or(""), [&](std::string_view line) {
        auto f = Fields(line);
        // Skips the header line and short lines. The fields used are the interface, destination,
        // gateway, flags, metric (field 6) and mask (field 7).
        if (f.size() < 8 || f[0] == "Iface")
            return;
        auto dest = ParseNumber<uint32_t>(f[1], 16), gateway = ParseNumber<uint32_t>(f[2], 16);
        auto flags = ParseNumber<uint32_t>(f[3], 16), mask = ParseNumber<uint32_t>(f[7], 16);
        // Only a default route counts: destination and mask both 0 and flag bit 0x2 set. A line
        // with a hex field that does not parse is skipped.
        if (!dest || !gateway || !flags || !mask || *dest != 0 || *mask != 0 || !(*flags & 2))
            return;
        in_addr address {};
        // Parsing the hex text rebuilds the in-memory word the kernel printed, which already holds
        // the address in network order. It is therefore copied as it is; converting it with htonl
        // would reverse the bytes on a little-endian machine.
        std::memcpy(&address.s_addr, &*gateway, 4);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address, text, sizeof text))
            gateways.push_back({std::string(f[0]), text, NumberOr0(f[6])});
    });
    ForEachLine(host.ReadFile("/proc/net/ipv6_route").value_or(""), [&](std::string_view line) {
        auto f = Fields(line);
        // The fields are the destination (32 zeros for a default route), its prefix length "00",
        // the next hop in field 4 (which must be 32 digits and not all zeros), the hex metric in
        // field 5 and the device name in field 9.
        if (f.size() < 10 || f[0] != std::string(32, '0') || f[1] != "00" ||
            f[4] == std::string(32, '0') || f[4].size() != 32)
            return;
        in6_addr address {};
        for (int i = 0; i < 16; ++i) {
            // Each pair of hex digits is one byte, most significant first, which matches the
            // network order of s6_addr. A pair that does not parse drops the route.
            auto byte = ParseNumber<unsigned>(f[4].substr(size_t(i) * 2, 2), 16);
            if (!byte)
                return;
            address.s6_addr[i] = static_cast<unsigned char>(*byte);
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET6, &address, text, sizeof text))
            gateways.push_back(
                {std::string(f[9]), text, ParseNumber<uint64_t>(f[5], 16).value_or(0)});
    });
    return gateways;
}

std::optional<std::string> MacOf(const TNetInterface& item) {
    // An all-zero address counts as none. Any other address is upper-cased, so "aa:bb" becomes
    // "AA:BB".
    if (!item.Address || *item.Address == "00:00:00:00:00:00")
        return std::nullopt;
    std::string mac = *item.Address;
    for (char& c : mac)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return mac;
}

constexpr int64_t kIffUp = 0x1, kIffLoopback = 0x8;

// Win32_NetworkAdapter.NetConnectionStatus: 0 disconnected (the interface is down), 2 connected
// (up with a carrier), 7 media disconnected (up without one).
std::optional<uint64_t> ConnectionStatusOf(const TNetInterface& item) {
    if (!item.Flags)
        return std::nullopt;
    if (!(*item.Flags & kIffUp))
        return 0;
    // Only a carrier of exactly 1 gives 2. Any other carrier value, or an unknown one, on an up
    // interface gives 7.
    return item.Carrier == 1 ? 2 : 7;
}

// Win32_DiskDrive.InterfaceType from the bus in the device's sysfs path; NVMe disks count as
// SCSI, as Windows reports them.
std::optional<std::string> DiskInterfaceOf(const std::string& devicePath) {
    auto has = [&](const char* part) { return devicePath.find(part) != std::string::npos; };
    // The tests run in order, so a USB disk whose path also holds host and target parts is still
    // USB. A path with none of the parts answers Null.
    if (has("/usb"))
        return "USB";
    if (has("/ata"))
        return "IDE";
    if (has("/ieee1394") || has("/firewire"))
        return "1394";
    if (has("/nvme") || (has("/host") && has("/target")))
        return "SCSI";
    return std::nullopt;
}

std::string DmtfAt(const TLinuxHost& host, int64_t unixSeconds, int microseconds = 0) {
    // The offset is taken at the instant itself, so a time on the other side of a daylight-saving
    // change gets that time's offset, not today's.
    return DmtfDateTime(unixSeconds, microseconds, host.UtcOffsetMinutesAt(unixSeconds));
}

uint64_t BootTime(const TLinuxHost& host) {
    auto text = host.ReadFile("/proc/stat");
    // Gives 0 when /proc/stat cannot be read; LastBootUpTime then answers Null.
    return text ? ParseProcStat(*text).BootTime : 0;
}

// The processors grouped by package (socket), in the order the packages first appear.
struct TPackage {
    // Package id as read, or 0 when the source gives none.
    int64_t Id = 0;
    // CPU numbers in the order they were added; the first one speaks for the package.
    std::vector<int> Cpus;
    // Distinct core ids, so CPUs that share a core id count once.
    std::set<int64_t> Cores;
};

std::vector<TPackage> PackagesOf(const std::vector<TCpuTopology>& topology,
                                 const std::vector<TCpuInfoBlock>& cpuinfo) {
    std::vector<TPackage> packages;
    auto add = [&](int cpu, int64_t package, std::optional<int64_t> core) {
        // Linear search keeps packages in first-seen order, which becomes the DeviceID order CPU0,
        // CPU1 and so on.
        TPackage* found = nullptr;
        for (auto& p : packages)
            if (p.Id == package)
                found = &p;
        if (!found) {
            packages.push_back({package, {}, {}});
            found = &packages.back();
        }
        found->Cpus.push_back(cpu);
        // Four CPUs on cores 0, 1, 0 and 1 give two cores. A CPU without a core id adds none.
        if (core)
            found->Cores.insert(*core);
    };
    // The topology list is used only when its first CPU has a package id. Otherwise every cpuinfo
    // block with a processor number is grouped.
    if (!topology.empty() && topology.front().PackageId) {
        // A later CPU without a package id joins package 0.
        for (const auto& cpu : topology)
            add(cpu.Cpu, cpu.PackageId.value_or(0), cpu.CoreId);
        return packages;
    }
    for (const auto& block : cpuinfo) {
        auto number = ParseNumber<int>(Field(block, "processor").value_or(""));
        if (!number)
            continue;
        // A block without "physical id" falls into package 0.
        auto package = ParseNumber<int64_t>(Field(block, "physical id").value_or("0"));
        auto core = Field(block, "core id");
        add(*number, package.value_or(0),
            core ? ParseNumber<int64_t>(*core) : std::optional<int64_t>());
    }
    return packages;
}

// Matches the block whose processor number equals the CPU. A block without a number never matches,
// because an empty optional differs from any int.
const TCpuInfoBlock* CpuInfoOf(const std::vector<TCpuInfoBlock>& cpuinfo, int cpu) {
    for (const auto& block : cpuinfo)
        if (ParseNumber<int>(Field(block, "processor").value_or("")) == cpu)
            return &block;
    return nullptr;
}

// ---- Win32_Process and Win32_Thread --------------------------------------------------------

struct TProcessInfo {
    TProcessSample Sample;
    uint64_t Start = 0; // seconds since 1970
    // Defaults hold only until QueryTasks puts in the host's values.
    long ClockTicks = 100, PageSize = 4096;
    std::string CreationDate;
    uint64_t NowMs = 0; // since boot
};

uint64_t TicksMs(uint64_t ticks, long clockTicks) {
    // Milliseconds from clock ticks: 250 ticks at 100 per second give 2500.
    return ticks * 1000ULL / static_cast<uint64_t>(clockTicks);
}

// Null when the sample holds no status data; otherwise the selected field, which may itself be
// empty.
std::optional<uint64_t> StatusKb(const TProcessSample& s, std::optional<uint64_t> TPidStatus::*f) {
    if (!s.Status)
        return std::nullopt;
    return *s.Status.*f;
}

std::optional<uint64_t> IoField(const TProcessSample& s, uint64_t TPidIo::*f) {
    if (!s.Io)
        return std::nullopt;
    return *s.Io.*f;
}

const TClassTable<TProcessInfo>& ProcessTable() {
    using R = TProcessInfo;
    // Columns without a Needs flag come from data every sample holds. A flagged column makes the
    // row source read more for each task, and it answers Null when that data is absent.
    static const TClassTable<R> table({
        {"Handle", [](const R& r) { return TWmiValue::Text(std::to_string(r.Sample.Stat.Pid)); }},
        {"ProcessId", [](const R& r) { return TWmiValue::UInt(uint64_t(r.Sample.Stat.Pid)); }},
        {"Name", [](const R& r) { return TWmiValue::Text(r.Sample.Stat.Comm); }},
        {"Caption", [](const R& r) { return TWmiValue::Text(r.Sample.Stat.Comm); }},
        {"Description", [](const R& r) { return TWmiValue::Text(r.Sample.Stat.Comm); }},
        {"ParentProcessId",
         [](const R& r) { return TWmiValue::UInt(uint64_t(r.Sample.Stat.ParentPid)); }},
        {"ThreadCount", [](const R& r) { return TWmiValue::UInt(r.Sample.Stat.Threads); }},
        {"VirtualSize", [](const R& r) { return TWmiValue::UInt(r.Sample.Stat.VirtualBytes); }},
        {"WorkingSetSize",
         [](const R& r) {
             // ResidentPages counts pages, so it is scaled by the page size: 1000 pages of 4096
             // bytes give 4096000.
             return TWmiValue::UInt(r.Sample.Stat.ResidentPages * uint64_t(r.PageSize));
         }},
        {"PageFaults",
         [](const R& r) {
             return TWmiValue::UInt(r.Sample.Stat.MinorFaults + r.Sample.Stat.MajorFaults);
         }},
        {"UserModeTime",
         [](const R& r) {
             // Process times are in 100 ns units: 150 ticks at 100 per second give 1 s plus 50
             // ticks, which is 15000000.
             return TWmiValue::UInt(TicksTo100ns(r.Sample.Stat.UserTicks, r.ClockTicks));
         }},
        {"KernelModeTime",
         [](const R& r) {
             return TWmiValue::UInt(TicksTo100ns(r.Sample.Stat.SystemTicks, r.ClockTicks));
         }},
        {"CreationDate", [](const R& r) { return TWmiValue::Text(r.CreationDate); }},
        {"PeakVirtualSize",
         [](const R& r) {
             auto kb = StatusKb(r.Sample, &TPidStatus::VmPeakKb);
             // VmPeak is in kB and PeakVirtualSize in bytes, hence the factor 1024. The other
             // status columns stay in kB.
             return UIntOrNull(kb ? std::optional<uint64_t>(*kb * 1024) : std::nullopt);
         },
         kReadStatus},
        {"PeakWorkingSetSize",
         [](const R& r) { return UIntOrNull(StatusKb(r.Sample, &TPidStatus::VmHwmKb)); },
         kReadStatus},
        {"PageFileUsage",
         [](const R& r) { return UIntOrNull(StatusKb(r.Sample, &TPidStatus::VmSwapKb)); },
         kReadStatus},
        {"ReadOperationCount", [](const R& r) { return UIntOrNull(IoField(r.Sample, &TPidIo::ReadCalls)); },
         kReadIo},
        {"WriteOperationCount",
         [](const R& r) { return UIntOrNull(IoField(r.Sample, &TPidIo::WriteCalls)); }, kReadIo},
        {"ReadTransferCount",
         [](const R& r) { return UIntOrNull(IoField(r.Sample, &TPidIo::ReadChars)); }, kReadIo},
        {"WriteTransferCount",
         [](const R& r) { return UIntOrNull(IoField(r.Sample, &TPidIo::WriteChars)); }, kReadIo},
        {"HandleCount", [](const R& r) { return UIntOrNull(r.Sample.Handles); }, kReadHandles},
        {"CommandLine",
         [](const R& r) {
             const auto& line = r.Sample.CmdLine;
             // An empty command line answers Null rather than empty text.
             return line && !line->empty() ? TWmiValue::Text(*line) : TWmiValue::Null();
         },
         kReadCmdLine},
        {"ExecutablePath", [](const R& r) { return TextOrNull(r.Sample.ExePath); }, kReadExePath},
    });
    return table;
}

// Win32_Thread.ThreadState from the task state letter.
std::optional<uint64_t> ThreadStateOf(char state) {
    // A letter not listed answers Null.
    switch (state) {
    case 'R':
        return 2; // Running
    case 'S':
    case 'D':
    case 'I':
    case 'T':
    case 't':
    case 'P':
        return 5; // Waiting (sleeping, stopped or parked)
    case 'Z':
    case 'X':
        return 4; // Terminated
    default:
        return std::nullopt;
    }
}

const TClassTable<TProcessInfo>& ThreadTable() {
    using R = TProcessInfo;
    // Thread times are in milliseconds, unlike the 100 ns units of the process table. Handle is
    // the task's own id and ProcessHandle the owning process's id.
    static const TClassTable<R> table({
        {"Handle", [](const R& r) { return TWmiValue::Text(std::to_string(r.Sample.Stat.Pid)); }},
        {"ProcessHandle",
         [](const R& r) { return TWmiValue::Text(std::to_string(r.Sample.OwnerPid)); }},
        {"Name", [](const R& r) { return TWmiValue::Text(r.Sample.Stat.Comm); }},
        {"ThreadState", [](const R& r) { return UIntOrNull(ThreadStateOf(r.Sample.Stat.State)); }},
        {"UserModeTime",
         [](const R& r) { return TWmiValue::UInt(TicksMs(r.Sample.Stat.UserTicks, r.ClockTicks)); }},
        {"KernelModeTime",
         [](const R& r) { return TWmiValue::UInt(TicksMs(r.Sample.Stat.SystemTicks, r.ClockTicks)); }},
        {"ElapsedTime",
         [](const R& r) {
             // ElapsedTime is user plus kernel time, not wall time since the thread started.
             return TWmiValue::UInt(
                 TicksMs(r.Sample.Stat.UserTicks + r.Sample.Stat.SystemTicks, r.ClockTicks));
         }},
    });
    return table;
}

std::vector<TWmiObject> QueryTasks(const TLinuxHost& host, const TWqlQuery& query, bool threads) {
    const auto& table = threads ? ThreadTable() : ProcessTable();
    // The selection is resolved before any reading, so its Needs bits tell the reader which extra
    // data to fetch for each task.
    auto selection = table.Select(query);
    // Boot time, tick rate and page size are read once per query and shared by every row.
    uint64_t boot = BootTime(host);
    long ticks = host.ClockTicks(), pageSize = host.PageSize();
    auto samples = threads ? ReadThreads(host, selection.Needs)
                           : ReadProcesses(host, selection.Needs);
    std::vector<TProcessInfo> rows;
    rows.reserve(samples.size());
    for (auto& sample : samples) {
        TProcessInfo row;
        // The start ticks are read before the sample is moved into the row.
        uint64_t startTicks = sample.Stat.StartTicks;
        row.Sample = std::move(sample);
        row.ClockTicks = ticks;
        row.PageSize = pageSize;
        uint64_t start100ns = TicksTo100ns(startTicks, ticks);
        // Start ticks count from boot. With boot time B, 12345 ticks at 100 per second give
        // 1234500000 in 100 ns units, so the start is B + 123 seconds and the remaining 4500000
        // units become 450000 microseconds.
        int64_t startSeconds = int64_t(boot + start100ns / 10000000);
        // Only processes fill CreationDate; the thread table has no such column.
        if (!threads)
            row.CreationDate = DmtfAt(host, startSeconds, int((start100ns % 10000000) / 10));
        rows.push_back(std::move(row));
    }
    // No stamp is passed, so a timing property named in the query answers Null.
    return table.Answer(selection, rows, nullptr);
}

std::optional<uint64_t> CacheLevelCode(const std::optional<int64_t>& level) {
    // Levels outside 1 to 3, or a missing level, answer Null.
    if (!level || *level < 1 || *level > 3)
        return std::nullopt;
    return uint64_t(*level + 2); // 3 primary, 4 secondary, 5 tertiary
}

std::optional<uint64_t> CacheTypeCode(const std::optional<std::string>& type) {
    // Comparing an empty optional with a string is false, so a missing type falls through to Null.
    if (type == "Instruction")
        return 3;
    if (type == "Data")
        return 4;
    if (type == "Unified")
        return 5;
    return std::nullopt;
}

std::optional<uint64_t> AssociativityCode(const std::optional<int64_t>& ways) {
    // Zero, negative or missing ways answer Null. A positive count outside the table, such as 12,
    // gives 1.
    if (!ways || *ways <= 0)
        return std::nullopt;
    switch (*ways) {
    case 1:
        return 3;
    case 2:
        return 4;
    case 4:
        return 5;
    case 8:
        return 7;
    case 16:
        return 8;
    default:
        return 1; // Other
    }
}

// Any status not listed, or a missing one, answers Null.
std::optional<uint64_t> BatteryStatusCode(const std::optional<std::string>& status) {
    if (status == "Discharging")
        return 1;
    if (status == "Unknown")
        return 2;
    if (status == "Full")
        return 3;
    if (status == "Charging")
        return 6;
    return std::nullopt;
}

std::optional<uint64_t> ChemistryCode(const std::optional<std::string>& technology) {
    // Only a missing technology answers Null; any text not listed gives 1.
    if (!technology)
        return std::nullopt;
    if (*technology == "Unknown")
        return 2;
    if (*technology == "NiCd")
        return 4;
    if (*technology == "NiMH")
        return 5;
    if (*technology == "Li-ion")
        return 6;
    if (*technology == "Li-poly")
        return 8;
    return 1; // Other (LiFe, LiMn)
}

// bios_date is "MM/DD/YYYY".
std::optional<std::string> DmtfOfBiosDate(const std::optional<std::string>& date) {
    // The shape is checked by length and slash positions, then each part must parse. Month and day
    // are passed on without range checks, and DmtfDate takes the year first.
    if (!date || date->size() != 10 || (*date)[2] != '/' || (*date)[5] != '/')
        return std::nullopt;
    auto month = ParseNumber<int>(std::string_view(*date).substr(0, 2));
    auto day = ParseNumber<int>(std::string_view(*date).substr(3, 2));
    auto year = ParseNumber<int>(std::string_view(*date).substr(6, 4));
    if (!month || !day || !year)
        return std::nullopt;
    return DmtfDate(*year, *month, *day);
}

} // namespace

// One object for the whole machine. Name, Caption and DNSHostName all give the short host name.
std::vector<TWmiObject> QueryComputerSystem(const TLinuxHost& host, const TWqlQuery& query) {
    TUname uname = host.Uname();
    auto mem = ParseMemInfo(host.ReadFile("/proc/meminfo").value_or(""));
    auto stat = ParseProcStat(host.ReadFile("/proc/stat").value_or(""));
    // NumberOfProcessors counts packages, while NumberOfLogicalProcessors counts the per-CPU
    // entries ParseProcStat reads. Either one is Null when its list is empty.
    auto packages = PackagesOf(ReadCpuTopology(host),
                               ParseCpuInfo(host.ReadFile("/proc/cpuinfo").value_or("")));
    // MemTotal is in kB, hence the factor 1024 for TotalPhysicalMemory.
    auto memTotal = Lookup(mem, "MemTotal");
    // An empty user name answers Null.
    std::string user = host.UserName();
    TObjectBuilder row;
    row.Set("Name", TWmiValue::Text(ShortHostName(host)))
        .Set("Caption", TWmiValue::Text(ShortHostName(host)))
        .Set("DNSHostName", TWmiValue::Text(ShortHostName(host)))
        .Text("Domain", DomainOf(host))
        .Text("Manufacturer", ReadDmi(host, "sys_vendor"))
        .Text("Model", ReadDmi(host, "product_name"))
        .UInt("TotalPhysicalMemory", memTotal ? std::optional<uint64_t>(*memTotal * 1024) : std::nullopt)
        .UInt("NumberOfProcessors",
              packages.empty() ? std::nullopt : std::optional<uint64_t>(packages.size()))
        .UInt("NumberOfLogicalProcessors",
              stat.Cpus.empty() ? std::nullopt : std::optional<uint64_t>(stat.Cpus.size()))
        .Text("SystemType", SystemTypeOf(uname.Machine))
        .Set("UserName", user.empty() ? TWmiValue::Null() : TWmiValue::Text(user));
    return Select({row.Take()}, query);
}

std::vector<TWmiObject> QueryOperatingSystem(const TLinuxHost& host, const TWqlQuery& query) {
    TUname uname = host.Uname();
    // /usr/lib/os-release is read only when /etc/os-release cannot be read.
    auto release = host.ReadFile("/etc/os-release");
    if (!release)
        release = host.ReadFile("/usr/lib/os-release");
    auto os = ParseOsRelease(release.value_or(""));
    std::optional<std::string> caption;
    // The caption falls back from PRETTY_NAME to NAME to the kernel's system name. With none of
    // them, Name and Caption are Null.
    if (!os["PRETTY_NAME"].empty())
        caption = os["PRETTY_NAME"];
    else if (!os["NAME"].empty())
        caption = os["NAME"];
    else if (!uname.SysName.empty())
        caption = uname.SysName;
    auto mem = ParseMemInfo(host.ReadFile("/proc/meminfo").value_or(""));
    // Memory values stay in kB, as meminfo gives them. Free memory is taken from MemAvailable.
    auto kb = [&](const char* name) { return Lookup(mem, name); };
    auto sum = [&](const char* a, const char* b) {
        auto x = kb(a), y = kb(b);
        // A sum needs both lines; if either is missing, the property is Null rather than a partial
        // total.
        return x && y ? std::optional<uint64_t>(*x + *y) : std::nullopt;
    };
    uint64_t boot = BootTime(host);
    int64_t nowNs = host.RealtimeNs();
    // Whole seconds for the date, with the rest in microseconds: a time ending in .123456789 s
    // gives 123456.
    int64_t now = nowNs / 1000000000;
    TObjectBuilder row;
    row.Text("Name", caption)
        .Text("Caption", caption)
        .Set("Version", uname.Release.empty() ? TWmiValue::Null() : TWmiValue::Text(uname.Release))
        .Text("BuildNumber", KernelBuild(uname))
        .Set("OSArchitecture", uname.Machine.empty() ? TWmiValue::Null()
                                   : TWmiValue::Text(Is64BitMachine(uname.Machine) ? "64-bit" : "32-bit"))
        .Set("OSType", TWmiValue::UInt(36)) // LINUX in the CIM operating system types
        .Set("CSName", TWmiValue::Text(ShortHostName(host)))
        .Set("LastBootUpTime", boot ? TWmiValue::Text(DmtfAt(host, int64_t(boot))) : TWmiValue::Null())
        .Set("LocalDateTime",
             TWmiValue::Text(DmtfAt(host, now, int((nowNs % 1000000000) / 1000))))
        .Set("CurrentTimeZone", TWmiValue::Int(host.UtcOffsetMinutesAt(now)))
        .Set("NumberOfProcesses", TWmiValue::UInt(CountPids(host)))
        .Set("OSLanguage", [&] {
            // Invoked in place so that the choice between a number and Null fits the builder
            // chain. A locale without a known identifier answers Null.
            auto lcid = LcidOfLocale(host.Locale());
            return lcid ? TWmiValue::UInt(uint64_t(*lcid)) : TWmiValue::Null();
        }())
        .UInt("TotalVisibleMemorySize", kb("MemTotal"))
        .UInt("FreePhysicalMemory", kb("MemAvailable"))
        .UInt("TotalVirtualMemorySize", sum("MemTotal", "SwapTotal"))
        .UInt("FreeVirtualMemory", sum("MemAvailable", "SwapFree"))
        .UInt("SizeStoredInPagingFiles", kb("SwapTotal"))
        .UInt("FreeSpaceInPagingFiles", kb("SwapFree"));
    return Select({row.Take()}, query);
}

std::vector<TWmiObject> QueryProcessor(const TLinuxHost& host, const TWqlQuery& query) {
    TUname uname = host.Uname();
    auto topology = ReadCpuTopology(host);
    auto cpuinfo = ParseCpuInfo(host.ReadFile("/proc/cpuinfo").value_or(""));
    auto caches = ReadCpuCaches(host);
    std::vector<TWmiObject> rows;
    auto packages = PackagesOf(topology, cpuinfo);
    for (size_t i = 0; i < packages.size(); ++i) {
        const TPackage& package = packages[i];
        // Each package is described by its first CPU: that CPU's cpuinfo block and topology entry
        // give the name, vendor and clock speeds.
        int first = package.Cpus.front();
        const TCpuInfoBlock* info = CpuInfoOf(cpuinfo, first);
        TCpuInfoBlock none;
        // A CPU without a cpuinfo block reads from an empty block, so every property taken from
        // the block answers Null.
        const TCpuInfoBlock& block = info ? *info : none;
        const TCpuTopology* topo = nullptr;
        for (const auto& t : topology)
            if (t.Cpu == first)
                topo = &t;
        std::optional<uint64_t> current, maximum;
        // The current speed prefers the topology's kHz value, divided down to MHz with the
        // remainder dropped (2400500 gives 2400). Otherwise it uses cpuinfo's "cpu MHz", rounded
        // (2399.9 gives 2400).
        if (topo && topo->CurFreqKhz)
            current = ToUInt(*topo->CurFreqKhz / 1000);
        else if (auto mhz = Field(block, "cpu MHz"))
            current = static_cast<uint64_t>(std::lround(std::strtod(mhz->c_str(), nullptr)));
        if (topo && topo->MaxFreqKhz)
            maximum = ToUInt(*topo->MaxFreqKhz / 1000);
        // A cache counts for the package when its first CPU belongs to the package, so a cache
        // shared by several CPUs is added once. Two 1024 kB level-2 caches whose first CPUs are 0
        // and 2 of one package give L2CacheSize 2048.
        std::map<int64_t, uint64_t> cacheKb; // level -> size over the package's caches
        for (const auto& cache : caches)
            for (int cpu : package.Cpus)
                if (cache.FirstCpu == cpu && cache.Level && cache.SizeKb)
                    cacheKb[*cache.Level] += uint64_t(*cache.SizeKb);
        auto cacheOf = [&](int64_t level) {
            auto found = cacheKb.find(level);
            return found == cacheKb.end() ? std::optional<uint64_t>() : found->second;
        };
        auto family = ParseNumber<uint64_t>(Field(block, "cpu family").value_or(""));
        auto model = ParseNumber<uint64_t>(Field(block, "model").value_or(""));
        auto stepping = Field(block, "stepping");
        auto steppingNumber = ParseNumber<uint64_t>(stepping.value_or(""));
        std::optional<uint64_t> dataWidth;
        // DataWidth needs a flags line: the whole word "lm" gives 64 and anything else 32. Padding
        // with blanks keeps "lm" inside a longer flag from matching.
        if (auto flags = Field(block, "flags"))
            dataWidth = (" " + *flags + " ").find(" lm ") != std::string::npos ? 64 : 32;
        TObjectBuilder row;
        // DeviceID follows package order. Revision packs the model and stepping as (model << 8) |
        // stepping, so model 85 and stepping 4 give 21764; it is Null unless both parse.
        row.Set("DeviceID", TWmiValue::Text("CPU" + std::to_string(i)))
            .Text("Name", Field(block, "model name"))
            .Text("Manufacturer", Field(block, "vendor_id"))
            .UInt("CurrentClockSpeed", current)
            .UInt("MaxClockSpeed", maximum)
            .UInt("L2CacheSize", cacheOf(2))
            .UInt("L3CacheSize", cacheOf(3))
            .UInt("NumberOfCores", package.Cores.empty() ? std::nullopt
                                                         : std::optional<uint64_t>(package.Cores.size()))
            .Set("NumberOfLogicalProcessors", TWmiValue::UInt(package.Cpus.size()))
            .UInt("Architecture", ArchitectureCode(uname.Machine))
            .Set("AddressWidth", uname.Machine.empty() ? TWmiValue::Null()
                                     : TWmiValue::UInt(Is64BitMachine(uname.Machine) ? 64 : 32))
            .UInt("DataWidth", dataWidth)
            .UInt("Level", family)
            .UInt("Revision", model && steppingNumber
                                  ? std::optional<uint64_t>((*model << 8) | *steppingNumber)
                                  : std::nullopt)
            .Text("Stepping", stepping)
            .Set("Availability", TWmiValue::UInt(3))  // Running/Full Power: it is online
            .Set("CpuStatus", TWmiValue::UInt(1))     // CPU Enabled
            .Set("ProcessorType", TWmiValue::UInt(3)); // Central Processor
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

std::vector<TWmiObject> QueryLogicalDisk(const TLinuxHost& host, const TWqlQuery& query) {
    std::vector<TWmiObject> rows;
    for (const auto& disk : SelectLogicalDisks(host)) {
        // Size, free space and the longest name length come from the mount point's file system
        // statistics and are Null when none are given.
        auto space = host.StatVfs(disk.MountPoint);
        // Drive and media type start at 3 and 12. They change by the whole disk's name prefix
        // ("sr", then "ram" or "zram") or by its removable flag, tested in that order.
        uint64_t driveType = 3, mediaType = 12;
        if (disk.WholeDisk.rfind("sr", 0) == 0) {
            driveType = 5;
            mediaType = 11;
        } else if (disk.WholeDisk.rfind("ram", 0) == 0 || disk.WholeDisk.rfind("zram", 0) == 0) {
            driveType = 6;
        } else if (disk.Removable) {
            driveType = 2;
            mediaType = 11;
        }
        TObjectBuilder row;
        row.Set("DeviceID", TWmiValue::Text(disk.MountPoint))
            .Set("Name", TWmiValue::Text(disk.MountPoint))
            .Set("Caption", TWmiValue::Text(disk.MountPoint))
            .Set("FileSystem", TWmiValue::Text(disk.FsType))
            .UInt("Size", space ? std::optional<uint64_t>(space->TotalBytes) : std::nullopt)
            .UInt("FreeSpace", space ? std::optional<uint64_t>(space->AvailableBytes) : std::nullopt)
            .UInt("MaximumComponentLength",
                  space ? std::optional<uint64_t>(space->NameMax) : std::nullopt)
            .Set("DriveType", TWmiValue::UInt(driveType))
            .Set("MediaType", TWmiValue::UInt(mediaType))
            .Text("VolumeName", disk.Label);
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

std::vector<TWmiObject> QueryDiskDrive(const TLinuxHost& host, const TWqlQuery& query) {
    std::vector<TWmiObject> rows;
    uint64_t index = 0;
    for (const auto& disk : ReadBlockDevices(host)) {
        // Devices of size 0 are skipped, and Index counts only the disks kept, so its values have
        // no gaps.
        if (disk.SizeSectors == 0)
            continue;
        // Capabilities hold 3 for every disk kept, add 4 unless the disk is read-only, and add 7
        // when it is removable.
        std::vector<uint64_t> capabilities{3};
        if (!disk.ReadOnly)
            capabilities.push_back(4);
        if (disk.Removable)
            capabilities.push_back(7);
        TObjectBuilder row;
        // SizeSectors is taken in 512-byte units whatever the logical block size, so Size does not
        // depend on BytesPerSector.
        row.Set("Name", TWmiValue::Text(disk.Name))
            .Set("DeviceID", TWmiValue::Text("/dev/" + disk.Name))
            .Set("Caption", TWmiValue::Text(disk.Model.value_or(disk.Name)))
            .Text("Model", disk.Model)
            .Text("Manufacturer", disk.Vendor)
            .Text("SerialNumber", disk.Serial)
            .Text("FirmwareRevision", disk.Revision)
            .Set("Size", TWmiValue::UInt(disk.SizeSectors * 512))
            .UInt("BytesPerSector", disk.LogicalBlockSize)
            .Set("Partitions", TWmiValue::UInt(disk.Partitions.size()))
            .Set("Index", TWmiValue::UInt(index++))
            .Set("MediaType", TWmiValue::Text(disk.Removable ? "Removable Media"
                                                             : "Fixed hard disk media"))
            .Set("Capabilities", UIntArray(capabilities))
            .Text("InterfaceType", DiskInterfaceOf(disk.DevicePath));
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

std::vector<TWmiObject> QueryNetworkAdapter(const TLinuxHost& host, const TWqlQuery& query) {
    std::vector<TWmiObject> rows;
    for (const auto& item : ReadNetInterfaces(host)) {
        // Index, InterfaceIndex and DeviceID all come from the interface index; a missing or
        // negative index leaves all three Null.
        auto index = ToUInt(item.IfIndex);
        // Speed is turned from Mbps into bits per second, so 1000 gives 1000000000. Only interface
        // type 1 gets an adapter type.
        TObjectBuilder row;
        row.UInt("Index", index)
            .UInt("InterfaceIndex", index)
            .Text("DeviceID", index ? std::optional<std::string>(std::to_string(*index)) : std::nullopt)
            .Set("Name", TWmiValue::Text(item.Name))
            .Set("NetConnectionID", TWmiValue::Text(item.Name))
            .Text("MACAddress", MacOf(item))
            .Text("AdapterType", item.Type == 1 ? std::optional<std::string>("Ethernet 802.3")
                                                : std::nullopt)
            .UInt("AdapterTypeId", item.Type == 1 ? std::optional<uint64_t>(0) : std::nullopt)
            .UInt("Speed", item.SpeedMbps ? std::optional<uint64_t>(uint64_t(*item.SpeedMbps) * 1000000)
                                          : std::nullopt)
            .Set("NetEnabled", item.Flags ? TWmiValue::Bool(*item.Flags & kIffUp) : TWmiValue::Null())
            .UInt("NetConnectionStatus", ConnectionStatusOf(item))
            .Set("PhysicalAdapter", TWmiValue::Bool(!item.Virtual));
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

std::vector<TWmiObject> QueryNetworkAdapterConfiguration(const TLinuxHost& host,
                                                         const TWqlQuery& query) {
    auto addresses = host.Addresses();
    auto gateways = ReadDefaultGateways(host);
    TResolver resolver = ReadResolver(host);
    // The suffix list is the search list, or the domain alone when there is no search list.
    // DNSDomain is the domain, or the first search entry when there is no domain.
    std::vector<std::string> suffixes = resolver.Search;
    if (suffixes.empty() && resolver.Domain)
        suffixes.push_back(*resolver.Domain);
    std::optional<std::string> domain = resolver.Domain;
    if (!domain && !resolver.Search.empty())
        domain = resolver.Search.front();
    std::vector<TWmiObject> rows;
    for (const auto& item : ReadNetInterfaces(host)) {
        std::vector<std::string> ips, subnets, v6ips, v6subnets, gatewayList;
        std::vector<uint64_t> metrics;
        // Addresses are matched by interface name. IPv4 ones take dotted masks and IPv6 ones their
        // prefix length as text. The IPv6 entries are appended after every IPv4 one, so IPAddress
        // and IPSubnet stay aligned by position.
        for (const auto& address : addresses) {
            if (address.Interface != item.Name)
                continue;
            (address.V6 ? v6ips : ips).push_back(address.Address);
            (address.V6 ? v6subnets : subnets)
                .push_back(address.V6 ? std::to_string(address.PrefixLength)
                                      : Ipv4MaskOf(address.PrefixLength));
        }
        ips.insert(ips.end(), v6ips.begin(), v6ips.end());
        subnets.insert(subnets.end(), v6subnets.begin(), v6subnets.end());
        // Gateways and their metrics are pushed together, so DefaultIPGateway and
        // GatewayCostMetric line up by position.
        for (const auto& gateway : gateways)
            if (gateway.Interface == item.Name) {
                gatewayList.push_back(gateway.Address);
                metrics.push_back(gateway.Metric);
            }
        // IPEnabled means the interface has at least one address.
        bool ipEnabled = !ips.empty();
        // The resolver is the machine's, not the adapter's: shown on every adapter with an
        // address except the loopback.
        bool showsResolver = ipEnabled && !(item.Flags.value_or(0) & kIffLoopback);
        auto index = ToUInt(item.IfIndex);
        TObjectBuilder row;
        row.UInt("Index", index)
            .UInt("InterfaceIndex", index)
            .Set("Description", TWmiValue::Text(item.Name))
            .Set("Caption", TWmiValue::Text(item.Name))
            .Text("MACAddress", MacOf(item))
            .UInt("MTU", ToUInt(item.Mtu))
            .Set("IPEnabled", TWmiValue::Bool(ipEnabled))
            .Set("IPAddress", TextArray(ips))
            .Set("IPSubnet", TextArray(subnets))
            .Set("DefaultIPGateway", TextArray(gatewayList))
            .Set("GatewayCostMetric", UIntArray(metrics))
            .Set("DNSServerSearchOrder", showsResolver ? TextArray(resolver.Servers) : TWmiValue::Null())
            .Set("DNSDomainSuffixSearchOrder", showsResolver ? TextArray(suffixes) : TWmiValue::Null())
            .Text("DNSDomain", showsResolver ? domain : std::nullopt)
            .Set("DNSHostName", TWmiValue::Text(ShortHostName(host)));
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

std::vector<TWmiObject> QueryProcess(const TLinuxHost& host, const TWqlQuery& query) {
    return QueryTasks(host, query, false);
}

std::vector<TWmiObject> QueryThread(const TLinuxHost& host, const TWqlQuery& query) {
    return QueryTasks(host, query, true);
}

std::vector<TWmiObject> QueryTimeZone(const TLinuxHost& host, const TWqlQuery& query) {
    TZoneInfo zone = host.LocalZone();
    // The standard offset is in minutes east of UTC, and Bias is its negation. An offset of +60
    // gives Bias -60 and a caption "(UTC+01:00)", followed by the zone name when there is one.
    int offset = zone.StandardOffsetMinutes;
    char utc[32];
    std::snprintf(utc, sizeof utc, "(UTC%c%02d:%02d)", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    std::string caption = zone.Name.empty() ? std::string(utc) : std::string(utc) + " " + zone.Name;
    TObjectBuilder row;
    // DaylightBias is minus the extra daylight shift: a daylight offset of 120 against a standard
    // 60 gives -60. Without a daylight offset it is 0.
    row.Set("Caption", TWmiValue::Text(caption))
        .Set("Description", TWmiValue::Text(caption))
        .Set("StandardName", zone.StandardName.empty() ? TWmiValue::Null() : TWmiValue::Text(zone.StandardName))
        .Set("DaylightName", zone.DaylightName.empty() ? TWmiValue::Null() : TWmiValue::Text(zone.DaylightName))
        .Set("Bias", TWmiValue::Int(-offset))
        .Set("StandardBias", TWmiValue::Int(0))
        .Set("DaylightBias", TWmiValue::Int(zone.DaylightOffsetMinutes
                                                ? -(*zone.DaylightOffsetMinutes - offset)
                                                : 0));
    return Select({row.Take()}, query);
}

std::vector<TWmiObject> QueryBios(const TLinuxHost& host, const TWqlQuery& query) {
    auto vendor = ReadDmi(host, "bios_vendor");
    auto version = ReadDmi(host, "bios_version");
    // With neither vendor nor version, the class answers no objects, which the datasource treats
    // as a class it does not serve.
    if (!vendor && !version)
        return {};
    TObjectBuilder row;
    // Name prefers the version and falls back to the vendor.
    row.Text("Name", version ? version : vendor)
        .Text("Manufacturer", vendor)
        .Text("Version", version)
        .Text("SMBIOSBIOSVersion", version)
        .Text("ReleaseDate", DmtfOfBiosDate(ReadDmi(host, "bios_date")))
        .Text("SerialNumber", ReadDmi(host, "product_serial"));
    return Select({row.Take()}, query);
}

std::vector<TWmiObject> QueryBaseBoard(const TLinuxHost& host, const TWqlQuery& query) {
    auto vendor = ReadDmi(host, "board_vendor");
    auto product = ReadDmi(host, "board_name");
    // With neither vendor nor board name, the class answers no objects.
    if (!vendor && !product)
        return {};
    TObjectBuilder row;
    row.Set("Name", TWmiValue::Text("Base Board"))
        .Text("Manufacturer", vendor)
        .Text("Product", product)
        .Text("Version", ReadDmi(host, "board_version"))
        .Text("SerialNumber", ReadDmi(host, "board_serial"));
    return Select({row.Take()}, query);
}

std::vector<TWmiObject> QueryBattery(const TLinuxHost& host, const TWqlQuery& query) {
    std::vector<TWmiObject> rows;
    for (const auto& supply : ReadPowerSupplies(host)) {
        // Only supplies whose type is exactly "Battery" become objects.
        if (supply.Type != "Battery")
            continue;
        // Uses the model name when there is one, otherwise the supply's own name, which is also
        // the DeviceID.
        std::string name = supply.ModelName.value_or(supply.Name);
        TObjectBuilder row;
        // DesignVoltage turns microvolts into millivolts with the remainder dropped.
        row.Set("DeviceID", TWmiValue::Text(supply.Name))
            .Set("Name", TWmiValue::Text(name))
            .Set("Caption", TWmiValue::Text(name))
            .UInt("EstimatedChargeRemaining", ToUInt(supply.Capacity))
            .UInt("BatteryStatus", BatteryStatusCode(supply.Status))
            .UInt("Chemistry", ChemistryCode(supply.Technology))
            .UInt("DesignVoltage", supply.VoltageMinDesignUv
                                       ? ToUInt(*supply.VoltageMinDesignUv / 1000)
                                       : std::nullopt);
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

std::vector<TWmiObject> QueryUserAccount(const TLinuxHost& host, const TWqlQuery& query) {
    std::string domain = ShortHostName(host);
    std::vector<TWmiObject> rows;
    ForEachLine(host.ReadFile("/etc/passwd").value_or(""), [&](std::string_view line) {
        // name:password:uid:gid:gecos:home:shell
        std::vector<std::string_view> parts;
        size_t start = 0;
        // Splits at every colon and keeps empty fields, so "a::1" gives three parts. A line needs
        // all seven fields to count.
        for (size_t i = 0; i <= line.size(); ++i)
            if (i == line.size() || line[i] == ':') {
                parts.push_back(line.substr(start, i - start));
                start = i + 1;
            }
        // Short lines, lines with an empty name and comment lines are skipped.
        if (parts.size() < 7 || parts[0].empty() || parts[0][0] == '#')
            return;
        std::string name(parts[0]);
        // FullName is the GECOS field up to its first comma, and Null when that part is empty.
        std::string fullName(parts[4].substr(0, parts[4].find(',')));
        TObjectBuilder row;
        row.Set("Name", TWmiValue::Text(name))
            .Set("Caption", TWmiValue::Text(domain + "\\" + name))
            .Set("Domain", TWmiValue::Text(domain))
            .Set("FullName", fullName.empty() ? TWmiValue::Null() : TWmiValue::Text(fullName))
            .Set("LocalAccount", TWmiValue::Bool(true))
            .Set("AccountType", TWmiValue::UInt(512)); // Normal Account
        rows.push_back(row.Take());
    });
    return Select(rows, query);
}

std::vector<TWmiObject> QueryCacheMemory(const TLinuxHost& host, const TWqlQuery& query) {
    std::vector<TWmiObject> rows;
    uint64_t index = 0;
    for (const auto& cache : ReadCpuCaches(host)) {
        // NumberOfBlocks is the size in bytes over the line size: 32 kB with 64-byte lines gives
        // 512. It is Null when either value is missing or the line size is 0.
        auto size = ToUInt(cache.SizeKb);
        auto line = ToUInt(cache.LineSize);
        TObjectBuilder row;
        // DeviceID numbers the caches in the order ReadCpuCaches lists them.
        row.Set("DeviceID", TWmiValue::Text("Cache Memory " + std::to_string(index++)))
            .UInt("Level", CacheLevelCode(cache.Level))
            .UInt("CacheType", CacheTypeCode(cache.Type))
            .UInt("InstalledSize", size)
            .UInt("MaxCacheSize", size)
            .UInt("Associativity", AssociativityCode(cache.Ways))
            .UInt("BlockSize", line)
            .UInt("NumberOfBlocks", size && line && *line
                                        ? std::optional<uint64_t>(*size * 1024 / *line)
                                        : std::nullopt);
        rows.push_back(row.Take());
    }
    return Select(rows, query);
}

} // namespace zt::linuxwmi

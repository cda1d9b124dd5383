/*
 * Answers performance and paging-file queries on Linux by reading /proc and /sys text into one row
 * struct per instance. A static TClassTable per class maps property names to value functions. Each
 * Query function reads its sources, takes a TPerfStamp, builds rows (most classes add a "_Total"
 * row last) and passes rows and selection to the table's Answer. Counters stay the kernel's
 * running totals, converted to 100 ns, ns or bytes; turning them into rates or shares is left to
 * whoever reads the stamped answer. A required file that cannot be read throws TWmiError and fails
 * the whole query.
 */
#include "datasources/wmi/provider/linux/PerfClasses.h"

#include "datasources/wmi/provider/linux/LogicalDisks.h"
#include "datasources/wmi/provider/linux/ProcFiles.h"
#include "datasources/wmi/provider/linux/ProcessFiles.h"
#include "datasources/wmi/provider/linux/SysFiles.h"

namespace zt::linuxwmi {

namespace {

// Used for sources without which no row can be built; optional sources call ReadFile directly and
// fall back to empty text.
std::string Required(const TLinuxHost& host, const char* path) {
    auto text = host.ReadFile(path);
    if (!text)
        throw TWmiError(std::string("Cannot read \"") + path + "\".");
    return *text;
}

// Computes the selection for the query and answers with the same table, passing the stamp by
// address. QueryPerfProcess inlines these steps because it needs the selection earlier.
template <class Row>
std::vector<TWmiObject> AnswerPerf(const TClassTable<Row>& table, const TWqlQuery& query,
                                   const std::vector<Row>& rows, const TPerfStamp& stamp) {
    return table.Answer(table.Select(query), rows, &stamp);
}

// ---- Processor ------------------------------------------------------------------------------

struct TCpuRow {
    std::string Name;
    // Holds clock ticks converted to 100 ns. Interrupt and Dpc are also counted inside Privileged.
    uint64_t Idle = 0, User = 0, Privileged = 0, Interrupt = 0, Dpc = 0; // 100 ns
    std::optional<uint64_t> Interrupts;
};

// divisor is 1 for a processor row and the CPU count for "_Total". Example: 4 CPUs idle 100 s each
// give a total idle of 400 s, which divided by 4 gives 100 s. The total then stays a share of one
// interval, like each processor row. Idle includes iowait and User includes nice.
TCpuRow CpuRow(std::string name, const TCpuTimes& t, long clockTicks, uint64_t divisor) {
    auto convert = [&](uint64_t ticks) { return TicksTo100ns(ticks, clockTicks) / divisor; };
    TCpuRow row;
    row.Name = std::move(name);
    row.Idle = convert(t.Idle + t.IoWait);
    row.User = convert(t.User + t.Nice);
    row.Privileged = convert(t.System + t.Irq + t.SoftIrq);
    row.Interrupt = convert(t.Irq);
    row.Dpc = convert(t.SoftIrq);
    return row;
}

// Built once on first call and shared by every processor query; the order of entries is the order
// of properties.
const TClassTable<TCpuRow>& ProcessorTable() {
    static const TClassTable<TCpuRow> table({
        {"Name", [](const TCpuRow& r) { return TWmiValue::Text(r.Name); }},
        // An inverse timer: the datasource computes 100 - idle share.
        {"PercentProcessorTime", [](const TCpuRow& r) { return TWmiValue::UInt(r.Idle); }},
        {"PercentIdleTime", [](const TCpuRow& r) { return TWmiValue::UInt(r.Idle); }},
        {"PercentUserTime", [](const TCpuRow& r) { return TWmiValue::UInt(r.User); }},
        {"PercentPrivilegedTime", [](const TCpuRow& r) { return TWmiValue::UInt(r.Privileged); }},
        {"PercentInterruptTime", [](const TCpuRow& r) { return TWmiValue::UInt(r.Interrupt); }},
        {"PercentDPCTime", [](const TCpuRow& r) { return TWmiValue::UInt(r.Dpc); }},
        {"InterruptsPerSec", [](const TCpuRow& r) { return UIntOrNull(r.Interrupts); }},
    });
    return table;
}

// ---- Memory ---------------------------------------------------------------------------------

struct TMemoryRow {
    // Mem holds /proc/meminfo values in kB; Vm holds raw /proc/vmstat counts.
    TNamedNumbers Mem; // kB
    TNamedNumbers Vm;
    // Converts the kB value to bytes; a name missing from meminfo stays empty.
    std::optional<uint64_t> Bytes(std::string_view name) const {
        auto kb = Lookup(Mem, name);
        return kb ? std::optional<uint64_t>(*kb * 1024) : std::nullopt;
    }
    // Empty unless both names are present, so a partial sum is never reported.
    std::optional<uint64_t> Sum(std::string_view a, std::string_view b) const {
        auto x = Bytes(a), y = Bytes(b);
        return x && y ? std::optional<uint64_t>(*x + *y) : std::nullopt;
    }
    // Example: MemAvailable 2,048,000 kB is 2,097,152,000 bytes; divided by 1048576 that is 2000,
    // the AvailableMBytes value.
    std::optional<uint64_t> Scaled(std::string_view name, uint64_t divisor) const {
        auto bytes = Bytes(name);
        return bytes ? std::optional<uint64_t>(*bytes / divisor) : std::nullopt;
    }
};

// Missing meminfo or vmstat names give null properties instead of failing. PageWritesPerSec and
// PagesOutputPerSec both read pswpout.
const TClassTable<TMemoryRow>& MemoryTable() {
    static const TClassTable<TMemoryRow> table({
        {"Name", [](const TMemoryRow&) { return TWmiValue::Null(); }},
        {"AvailableBytes", [](const TMemoryRow& r) { return UIntOrNull(r.Bytes("MemAvailable")); }},
        {"AvailableKBytes",
         [](const TMemoryRow& r) { return UIntOrNull(r.Scaled("MemAvailable", 1024)); }},
        {"AvailableMBytes",
         [](const TMemoryRow& r) { return UIntOrNull(r.Scaled("MemAvailable", 1048576)); }},
        {"CacheBytes", [](const TMemoryRow& r) { return UIntOrNull(r.Sum("Cached", "Buffers")); }},
        {"CommittedBytes", [](const TMemoryRow& r) { return UIntOrNull(r.Bytes("Committed_AS")); }},
        {"CommitLimit", [](const TMemoryRow& r) { return UIntOrNull(r.Bytes("CommitLimit")); }},
        {"PageFaultsPerSec", [](const TMemoryRow& r) { return UIntOrNull(Lookup(r.Vm, "pgfault")); }},
        {"PageReadsPerSec",
         [](const TMemoryRow& r) { return UIntOrNull(Lookup(r.Vm, "pgmajfault")); }},
        {"PageWritesPerSec", [](const TMemoryRow& r) { return UIntOrNull(Lookup(r.Vm, "pswpout")); }},
        {"PagesInputPerSec", [](const TMemoryRow& r) { return UIntOrNull(Lookup(r.Vm, "pswpin")); }},
        {"PagesOutputPerSec", [](const TMemoryRow& r) { return UIntOrNull(Lookup(r.Vm, "pswpout")); }},
    });
    return table;
}

// ---- System ---------------------------------------------------------------------------------

struct TSystemRow {
    // The parsed /proc/stat; SystemUpTime uses its BootTime and ContextSwitchesPerSec its
    // ContextSwitches.
    TProcStat Stat;
    uint64_t Processes = 0;
    // Empty when /proc/loadavg cannot be read.
    std::optional<uint64_t> Threads;
};

// A single unnamed row; Name is always null.
const TClassTable<TSystemRow>& SystemTable() {
    static const TClassTable<TSystemRow> table({
        {"Name", [](const TSystemRow&) { return TWmiValue::Null(); }},
        // An elapsed-time counter: the start (boot) on the scale of Timestamp_Object.
        {"SystemUpTime",
         [](const TSystemRow& r) {
             // Seconds times 10,000,000 are 100 ns units. Example: BootTime 1000 gives
             // 10,000,000,000, plus kEpoch1601In100ns, the same offset StampNow adds to Object.
             return TWmiValue::UInt(r.Stat.BootTime * 10000000ULL + kEpoch1601In100ns);
         }},
        {"ContextSwitchesPerSec",
         [](const TSystemRow& r) { return TWmiValue::UInt(r.Stat.ContextSwitches); }},
        {"Processes", [](const TSystemRow& r) { return TWmiValue::UInt(r.Processes); }},
        {"Threads", [](const TSystemRow& r) { return UIntOrNull(r.Threads); }},
    });
    return table;
}

// ---- Process --------------------------------------------------------------------------------

struct TProcessRow {
    std::string Name;
    // Optional so that "_Total" can leave them empty.
    std::optional<uint64_t> Pid, ParentPid, Start;
    uint64_t User = 0, Kernel = 0; // 100 ns
    uint64_t Faults = 0, VirtualBytes = 0, WorkingSet = 0, Threads = 0;
    // Empty when the status file was not read or lacks the field.
    std::optional<uint64_t> VirtualPeak, WorkingSetPeak, Swap;
    std::optional<uint64_t> ReadCalls, WriteCalls, ReadChars, WriteChars;
    std::optional<uint64_t> Handles;
};

// Skips absent values. The sum stays empty only when every value is absent, so a total over the
// processes that have the value is still reported.
void AddTo(std::optional<uint64_t>& sum, const std::optional<uint64_t>& value) {
    if (value)
        sum = sum.value_or(0) + *value;
}

// Reads a kB field through a member pointer and converts it to bytes; empty when the status sample
// or the field is missing.
std::optional<uint64_t> Kb(const std::optional<TPidStatus>& status,
                           std::optional<uint64_t> TPidStatus::*field) {
    if (!status || !(*status.*field))
        return std::nullopt;
    return *(*status.*field) * 1024;
}

// Empty unless both are present, as with the memory Sum.
std::optional<uint64_t> Add(const std::optional<uint64_t>& a, const std::optional<uint64_t>& b) {
    return a && b ? std::optional<uint64_t>(*a + *b) : std::nullopt;
}

// Need bits declared per property in the process table. QueryPerfProcess maps them to kRead flags,
// so the status, io and handle data are read only when a selected property uses them.
enum : unsigned { kNeedStatus = 1, kNeedIo = 2, kNeedHandles = 4 };

// Properties without a need bit come from the per-process stat data, which is gathered for every
// query.
const TClassTable<TProcessRow>& ProcessTable() {
    using R = TProcessRow;
    static const TClassTable<R> table({
        {"Name", [](const R& r) { return TWmiValue::Text(r.Name); }},
        {"IDProcess", [](const R& r) { return UIntOrNull(r.Pid); }},
        {"CreatingProcessID", [](const R& r) { return UIntOrNull(r.ParentPid); }},
        {"ElapsedTime", [](const R& r) { return UIntOrNull(r.Start); }},
        {"PercentProcessorTime", [](const R& r) { return TWmiValue::UInt(r.User + r.Kernel); }},
        {"PercentUserTime", [](const R& r) { return TWmiValue::UInt(r.User); }},
        {"PercentPrivilegedTime", [](const R& r) { return TWmiValue::UInt(r.Kernel); }},
        {"PageFaultsPerSec", [](const R& r) { return TWmiValue::UInt(r.Faults); }},
        {"VirtualBytes", [](const R& r) { return TWmiValue::UInt(r.VirtualBytes); }},
        {"WorkingSet", [](const R& r) { return TWmiValue::UInt(r.WorkingSet); }},
        {"ThreadCount", [](const R& r) { return TWmiValue::UInt(r.Threads); }},
        {"VirtualBytesPeak", [](const R& r) { return UIntOrNull(r.VirtualPeak); }, kNeedStatus},
        {"WorkingSetPeak", [](const R& r) { return UIntOrNull(r.WorkingSetPeak); }, kNeedStatus},
        {"PageFileBytes", [](const R& r) { return UIntOrNull(r.Swap); }, kNeedStatus},
        {"IOReadOperationsPerSec", [](const R& r) { return UIntOrNull(r.ReadCalls); }, kNeedIo},
        {"IOWriteOperationsPerSec", [](const R& r) { return UIntOrNull(r.WriteCalls); }, kNeedIo},
        {"IODataOperationsPerSec",
         [](const R& r) { return UIntOrNull(Add(r.ReadCalls, r.WriteCalls)); }, kNeedIo},
        {"IOReadBytesPerSec", [](const R& r) { return UIntOrNull(r.ReadChars); }, kNeedIo},
        {"IOWriteBytesPerSec", [](const R& r) { return UIntOrNull(r.WriteChars); }, kNeedIo},
        {"IODataBytesPerSec",
         [](const R& r) { return UIntOrNull(Add(r.ReadChars, r.WriteChars)); }, kNeedIo},
        {"HandleCount", [](const R& r) { return UIntOrNull(r.Handles); }, kNeedHandles},
    });
    return table;
}

TProcessRow ProcessRowOf(const TProcessSample& s, long clockTicks, long pageSize,
                         uint64_t bootTime) {
    TProcessRow row;
    row.Name = s.Stat.Comm;
    row.Pid = static_cast<uint64_t>(s.Stat.Pid);
    row.ParentPid = static_cast<uint64_t>(s.Stat.ParentPid);
    // Start ticks count from boot, so boot seconds in 100 ns plus the epoch offset plus the
    // converted start ticks place the start on the same scale as stamp.Object.
    row.Start = bootTime * 10000000ULL + kEpoch1601In100ns + TicksTo100ns(s.Stat.StartTicks, clockTicks);
    row.User = TicksTo100ns(s.Stat.UserTicks, clockTicks);
    row.Kernel = TicksTo100ns(s.Stat.SystemTicks, clockTicks);
    row.Faults = s.Stat.MinorFaults + s.Stat.MajorFaults;
    row.VirtualBytes = s.Stat.VirtualBytes;
    // ResidentPages is a page count; for example, 1000 pages of 4096 bytes give 4,096,000 bytes.
    row.WorkingSet = s.Stat.ResidentPages * static_cast<uint64_t>(pageSize);
    row.Threads = s.Stat.Threads;
    row.VirtualPeak = Kb(s.Status, &TPidStatus::VmPeakKb);
    row.WorkingSetPeak = Kb(s.Status, &TPidStatus::VmHwmKb);
    row.Swap = Kb(s.Status, &TPidStatus::VmSwapKb);
    // Without the io sample all four I/O counters stay empty, and so do their sums in the table.
    if (s.Io) {
        row.ReadCalls = s.Io->ReadCalls;
        row.WriteCalls = s.Io->WriteCalls;
        row.ReadChars = s.Io->ReadChars;
        row.WriteChars = s.Io->WriteChars;
    }
    row.Handles = s.Handles;
    return row;
}

// "_Total": the sums of the additive counters over every process.
TProcessRow ProcessTotal(const std::vector<TProcessRow>& rows) {
    // Pid, ParentPid and Start stay empty for the total, so its IDProcess, CreatingProcessID and
    // ElapsedTime are null.
    TProcessRow total;
    total.Name = "_Total";
    for (const auto& r : rows) {
        total.User += r.User;
        total.Kernel += r.Kernel;
        total.Faults += r.Faults;
        total.VirtualBytes += r.VirtualBytes;
        total.WorkingSet += r.WorkingSet;
        total.Threads += r.Threads;
        AddTo(total.VirtualPeak, r.VirtualPeak);
        AddTo(total.WorkingSetPeak, r.WorkingSetPeak);
        AddTo(total.Swap, r.Swap);
        AddTo(total.ReadCalls, r.ReadCalls);
        AddTo(total.WriteCalls, r.WriteCalls);
        AddTo(total.ReadChars, r.ReadChars);
        AddTo(total.WriteChars, r.WriteChars);
        AddTo(total.Handles, r.Handles);
    }
    return total;
}

// ---- Disks ----------------------------------------------------------------------------------

struct TDiskRow {
    std::string Name;
    uint64_t Reads = 0, Writes = 0, ReadBytes = 0, WriteBytes = 0;
    uint64_t ReadTime = 0, WriteTime = 0, BusyTime = 0, QueueTime = 0; // 100 ns
    uint64_t InProgress = 0;
    std::optional<uint64_t> FreeMegabytes;
};

// diskstats counts 512-byte sectors and milliseconds. Example: 2000 sectors read give 1,024,000
// bytes, and 3 ms give 30,000 in 100 ns units.
TDiskRow DiskRowOf(std::string name, const TDiskStat& s) {
    TDiskRow row;
    row.Name = std::move(name);
    row.Reads = s.Reads;
    row.Writes = s.Writes;
    row.ReadBytes = s.SectorsRead * 512;
    row.WriteBytes = s.SectorsWritten * 512;
    row.ReadTime = s.MsReading * 10000;
    row.WriteTime = s.MsWriting * 10000;
    row.BusyTime = s.MsIo * 10000;
    row.QueueTime = s.MsWeighted * 10000;
    row.InProgress = s.InProgress;
    return row;
}

// "_Total": sums, except the busy time, which is the average so that it stays a share of
// one interval (0..100 %) like the processor total.
TDiskRow DiskTotal(const std::vector<TDiskRow>& rows) {
    // FreeMegabytes stays empty unless at least one row has it.
    TDiskRow total;
    total.Name = "_Total";
    for (const auto& r : rows) {
        total.Reads += r.Reads;
        total.Writes += r.Writes;
        total.ReadBytes += r.ReadBytes;
        total.WriteBytes += r.WriteBytes;
        total.ReadTime += r.ReadTime;
        total.WriteTime += r.WriteTime;
        total.BusyTime += r.BusyTime;
        total.QueueTime += r.QueueTime;
        total.InProgress += r.InProgress;
        AddTo(total.FreeMegabytes, r.FreeMegabytes);
    }
    // The guard avoids dividing by zero when there are no disks. Example: two disks busy 600 and
    // 200 give 400.
    if (!rows.empty())
        total.BusyTime /= rows.size();
    return total;
}

const TClassTable<TDiskRow>& DiskTable() {
    using R = TDiskRow;
    // Queue-length properties carry the accumulated times in 100 ns; the average timers multiply
    // those by 100 to count ns.
    static const TClassTable<R> table({
        {"Name", [](const R& r) { return TWmiValue::Text(r.Name); }},
        {"DiskReadsPerSec", [](const R& r) { return TWmiValue::UInt(r.Reads); }},
        {"DiskWritesPerSec", [](const R& r) { return TWmiValue::UInt(r.Writes); }},
        {"DiskTransfersPerSec", [](const R& r) { return TWmiValue::UInt(r.Reads + r.Writes); }},
        {"DiskReadBytesPerSec", [](const R& r) { return TWmiValue::UInt(r.ReadBytes); }},
        {"DiskWriteBytesPerSec", [](const R& r) { return TWmiValue::UInt(r.WriteBytes); }},
        {"DiskBytesPerSec", [](const R& r) { return TWmiValue::UInt(r.ReadBytes + r.WriteBytes); }},
        {"AvgDiskQueueLength", [](const R& r) { return TWmiValue::UInt(r.QueueTime); }},
        {"AvgDiskReadQueueLength", [](const R& r) { return TWmiValue::UInt(r.ReadTime); }},
        {"AvgDiskWriteQueueLength", [](const R& r) { return TWmiValue::UInt(r.WriteTime); }},
        {"PercentDiskTime", [](const R& r) { return TWmiValue::UInt(r.BusyTime); }},
        {"CurrentDiskQueueLength", [](const R& r) { return TWmiValue::UInt(r.InProgress); }},
        // Average timers count in ticks of Frequency_PerfTime (ns); the base counts transfers.
        {"AvgDisksecPerTransfer",
         [](const R& r) { return TWmiValue::UInt((r.ReadTime + r.WriteTime) * 100); }},
        {"AvgDisksecPerTransfer_Base", [](const R& r) { return TWmiValue::UInt(r.Reads + r.Writes); }},
        {"AvgDisksecPerRead", [](const R& r) { return TWmiValue::UInt(r.ReadTime * 100); }},
        {"AvgDisksecPerRead_Base", [](const R& r) { return TWmiValue::UInt(r.Reads); }},
        {"AvgDisksecPerWrite", [](const R& r) { return TWmiValue::UInt(r.WriteTime * 100); }},
        {"AvgDisksecPerWrite_Base", [](const R& r) { return TWmiValue::UInt(r.Writes); }},
        {"FreeMegabytes", [](const R& r) { return UIntOrNull(r.FreeMegabytes); }},
    });
    return table;
}

// ---- Network --------------------------------------------------------------------------------

struct TNetRow {
    // Dev holds the /proc/net/dev counters for one interface, including its name.
    TNetDev Dev;
    // From the sysfs speed file, in bits per second; empty when unreadable or not positive.
    std::optional<uint64_t> BitsPerSecond;
};

const TClassTable<TNetRow>& NetworkTable() {
    using R = TNetRow;
    static const TClassTable<R> table({
        {"Name", [](const R& r) { return TWmiValue::Text(r.Dev.Name); }},
        {"BytesReceivedPerSec", [](const R& r) { return TWmiValue::UInt(r.Dev.RxBytes); }},
        {"BytesSentPerSec", [](const R& r) { return TWmiValue::UInt(r.Dev.TxBytes); }},
        {"BytesTotalPerSec",
         [](const R& r) { return TWmiValue::UInt(r.Dev.RxBytes + r.Dev.TxBytes); }},
        {"PacketsReceivedPerSec", [](const R& r) { return TWmiValue::UInt(r.Dev.RxPackets); }},
        {"PacketsSentPerSec", [](const R& r) { return TWmiValue::UInt(r.Dev.TxPackets); }},
        {"PacketsPerSec",
         [](const R& r) { return TWmiValue::UInt(r.Dev.RxPackets + r.Dev.TxPackets); }},
        {"PacketsReceivedErrors", [](const R& r) { return TWmiValue::UInt(r.Dev.RxErrors); }},
        {"PacketsOutboundErrors", [](const R& r) { return TWmiValue::UInt(r.Dev.TxErrors); }},
        {"PacketsReceivedDiscarded", [](const R& r) { return TWmiValue::UInt(r.Dev.RxDropped); }},
        {"PacketsOutboundDiscarded", [](const R& r) { return TWmiValue::UInt(r.Dev.TxDropped); }},
        {"CurrentBandwidth", [](const R& r) { return UIntOrNull(r.BitsPerSecond); }},
    });
    return table;
}

// ---- TCP, UDP, IP (/proc/net/snmp) ----------------------------------------------------------

struct TSnmpRow {
    TSnmpTable Table;
};

// String literals cannot be template arguments, so Protocol and Field are the named char arrays
// defined below. A missing field gives Null; a negative value is returned as Int, anything else as
// UInt.
template <const char* Protocol, const char* Field>
TWmiValue SnmpValue(const TSnmpRow& r) {
    auto value = Lookup(r.Table, Protocol, Field);
    if (!value)
        return TWmiValue::Null();
    return *value < 0 ? TWmiValue::Int(*value) : TWmiValue::UInt(static_cast<uint64_t>(*value));
}

// Null unless both fields exist; the signed sum is cast to unsigned.
template <const char* Protocol, const char* A, const char* B>
TWmiValue SnmpSum(const TSnmpRow& r) {
    auto a = Lookup(r.Table, Protocol, A), b = Lookup(r.Table, Protocol, B);
    if (!a || !b)
        return TWmiValue::Null();
    return TWmiValue::UInt(static_cast<uint64_t>(*a + *b));
}

// Each use defines a constexpr char array in this unnamed namespace, which can serve as a template
// argument.
#define ZT_NAME(id, text) constexpr char id[] = text;
ZT_NAME(kTcp, "Tcp")
ZT_NAME(kUdp, "Udp")
ZT_NAME(kIp, "Ip")
ZT_NAME(kInSegs, "InSegs")
ZT_NAME(kOutSegs, "OutSegs")
ZT_NAME(kRetransSegs, "RetransSegs")
ZT_NAME(kCurrEstab, "CurrEstab")
ZT_NAME(kActiveOpens, "ActiveOpens")
ZT_NAME(kPassiveOpens, "PassiveOpens")
ZT_NAME(kAttemptFails, "AttemptFails")
ZT_NAME(kEstabResets, "EstabResets")
ZT_NAME(kInDatagrams, "InDatagrams")
ZT_NAME(kOutDatagrams, "OutDatagrams")
ZT_NAME(kNoPorts, "NoPorts")
ZT_NAME(kInErrors, "InErrors")
ZT_NAME(kInReceives, "InReceives")
ZT_NAME(kOutRequests, "OutRequests")
ZT_NAME(kForwDatagrams, "ForwDatagrams")
ZT_NAME(kInDelivers, "InDelivers")
ZT_NAME(kInDiscards, "InDiscards")
ZT_NAME(kInHdrErrors, "InHdrErrors")
ZT_NAME(kInAddrErrors, "InAddrErrors")
ZT_NAME(kInUnknownProtos, "InUnknownProtos")
ZT_NAME(kOutDiscards, "OutDiscards")
ZT_NAME(kOutNoRoutes, "OutNoRoutes")
ZT_NAME(kReasmReqds, "ReasmReqds")
ZT_NAME(kReasmOKs, "ReasmOKs")
ZT_NAME(kReasmFails, "ReasmFails")
ZT_NAME(kFragOKs, "FragOKs")
ZT_NAME(kFragFails, "FragFails")
ZT_NAME(kFragCreates, "FragCreates")
#undef ZT_NAME

TWmiValue NoName(const TSnmpRow&) { return TWmiValue::Null(); }

// Each table has one row, the whole /proc/net/snmp table; properties read only their protocol's
// fields.
const TClassTable<TSnmpRow>& TcpTable() {
    static const TClassTable<TSnmpRow> table({
        {"Name", NoName},
        {"SegmentsPerSec", SnmpSum<kTcp, kInSegs, kOutSegs>},
        {"SegmentsReceivedPerSec", SnmpValue<kTcp, kInSegs>},
        {"SegmentsSentPerSec", SnmpValue<kTcp, kOutSegs>},
        {"SegmentsRetransmittedPerSec", SnmpValue<kTcp, kRetransSegs>},
        {"ConnectionsEstablished", SnmpValue<kTcp, kCurrEstab>},
        {"ConnectionsActive", SnmpValue<kTcp, kActiveOpens>},
        {"ConnectionsPassive", SnmpValue<kTcp, kPassiveOpens>},
        {"ConnectionFailures", SnmpValue<kTcp, kAttemptFails>},
        {"ConnectionsReset", SnmpValue<kTcp, kEstabResets>},
    });
    return table;
}

const TClassTable<TSnmpRow>& UdpTable() {
    static const TClassTable<TSnmpRow> table({
        {"Name", NoName},
        {"DatagramsPerSec", SnmpSum<kUdp, kInDatagrams, kOutDatagrams>},
        {"DatagramsReceivedPerSec", SnmpValue<kUdp, kInDatagrams>},
        {"DatagramsSentPerSec", SnmpValue<kUdp, kOutDatagrams>},
        {"DatagramsNoPortPerSec", SnmpValue<kUdp, kNoPorts>},
        {"DatagramsReceivedErrors", SnmpValue<kUdp, kInErrors>},
    });
    return table;
}

const TClassTable<TSnmpRow>& IpTable() {
    static const TClassTable<TSnmpRow> table({
        {"Name", NoName},
        {"DatagramsPerSec", SnmpSum<kIp, kInReceives, kOutRequests>},
        {"DatagramsReceivedPerSec", SnmpValue<kIp, kInReceives>},
        {"DatagramsSentPerSec", SnmpValue<kIp, kOutRequests>},
        {"DatagramsForwardedPerSec", SnmpValue<kIp, kForwDatagrams>},
        {"DatagramsReceivedDeliveredPerSec", SnmpValue<kIp, kInDelivers>},
        {"DatagramsReceivedDiscarded", SnmpValue<kIp, kInDiscards>},
        {"DatagramsReceivedHeaderErrors", SnmpValue<kIp, kInHdrErrors>},
        {"DatagramsReceivedAddressErrors", SnmpValue<kIp, kInAddrErrors>},
        {"DatagramsReceivedUnknownProtocol", SnmpValue<kIp, kInUnknownProtos>},
        {"DatagramsOutboundDiscarded", SnmpValue<kIp, kOutDiscards>},
        {"DatagramsOutboundNoRoute", SnmpValue<kIp, kOutNoRoutes>},
        {"FragmentsReceivedPerSec", SnmpValue<kIp, kReasmReqds>},
        {"FragmentsReassembledPerSec", SnmpValue<kIp, kReasmOKs>},
        {"FragmentReassemblyFailures", SnmpValue<kIp, kReasmFails>},
        {"FragmentedDatagramsPerSec", SnmpValue<kIp, kFragOKs>},
        {"FragmentationFailures", SnmpValue<kIp, kFragFails>},
        {"FragmentsCreatedPerSec", SnmpValue<kIp, kFragCreates>},
    });
    return table;
}

// One row, parsed from a required /proc/net/snmp; the stamp is taken after parsing.
std::vector<TWmiObject> QuerySnmp(const TLinuxHost& host, const TWqlQuery& query,
                                  const TClassTable<TSnmpRow>& table) {
    std::vector<TSnmpRow> rows(1);
    rows[0].Table = ParseNetSnmp(Required(host, "/proc/net/snmp"));
    return AnswerPerf(table, query, rows, StampNow(host));
}

// ---- Paging files ---------------------------------------------------------------------------

const TClassTable<TSwap>& PageFileTable() {
    // Uses the swap name for Name, Caption and Description. Sizes are kB divided by 1024 and
    // truncated, so 1,535 kB gives 1.
    static const TClassTable<TSwap> table({
        {"Name", [](const TSwap& r) { return TWmiValue::Text(r.Name); }},
        {"Caption", [](const TSwap& r) { return TWmiValue::Text(r.Name); }},
        {"Description", [](const TSwap& r) { return TWmiValue::Text(r.Name); }},
        {"AllocatedBaseSize", [](const TSwap& r) { return TWmiValue::UInt(r.SizeKb / 1024); }},
        {"CurrentUsage", [](const TSwap& r) { return TWmiValue::UInt(r.UsedKb / 1024); }},
    });
    return table;
}

} // namespace

// PerfTime is the monotonic clock in ns, and Sys100NS the same reading in 100 ns. Object is real
// time in 100 ns plus kEpoch1601In100ns, the scale SystemUpTime and ElapsedTime also use.
TPerfStamp StampNow(const TLinuxHost& host) {
    TPerfStamp stamp;
    uint64_t monotonic = static_cast<uint64_t>(host.MonotonicNs());
    stamp.PerfTime = monotonic;
    stamp.Sys100NS = monotonic / 100;
    stamp.Object = static_cast<uint64_t>(host.RealtimeNs()) / 100 + kEpoch1601In100ns;
    return stamp;
}

// /proc/stat is required, but /proc/interrupts is optional. The stamp is taken after both are
// read.
std::vector<TWmiObject> QueryPerfProcessor(const TLinuxHost& host, const TWqlQuery& query) {
    TProcStat stat = ParseProcStat(Required(host, "/proc/stat"));
    auto interrupts = host.ReadFile("/proc/interrupts");
    TPerfStamp stamp = StampNow(host);
    std::vector<uint64_t> perCpu = ParseInterruptsPerCpu(interrupts.value_or(""));
    long ticks = host.ClockTicks();
    std::vector<TCpuRow> rows;
    std::optional<uint64_t> totalInterrupts;
    for (size_t i = 0; i < stat.Cpus.size(); ++i) {
        // Each row is named by the decimal stat.CpuNumbers[i] and uses divisor 1.
        TCpuRow row = CpuRow(std::to_string(stat.CpuNumbers[i]), stat.Cpus[i], ticks, 1);
        // /proc/interrupts has one column per online processor, in the order of /proc/stat.
        if (interrupts && i < perCpu.size() && perCpu.size() == stat.Cpus.size()) {
            row.Interrupts = perCpu[i];
            totalInterrupts = totalInterrupts.value_or(0) + perCpu[i];
        }
        rows.push_back(std::move(row));
    }
    // With no CPU lines there is no total row either. Otherwise the total's times are averaged
    // while interrupts are summed.
    if (!stat.Cpus.empty()) {
        TCpuRow total = CpuRow("_Total", stat.Total, ticks, stat.Cpus.size());
        total.Interrupts = totalInterrupts;
        rows.push_back(std::move(total));
    }
    return AnswerPerf(ProcessorTable(), query, rows, stamp);
}

std::vector<TWmiObject> QueryPerfMemory(const TLinuxHost& host, const TWqlQuery& query) {
    // meminfo is required; a missing vmstat only leaves the paging properties null.
    std::vector<TMemoryRow> rows(1);
    rows[0].Mem = ParseMemInfo(Required(host, "/proc/meminfo"));
    rows[0].Vm = ParseVmStat(host.ReadFile("/proc/vmstat").value_or(""));
    return AnswerPerf(MemoryTable(), query, rows, StampNow(host));
}

std::vector<TWmiObject> QueryPerfSystem(const TLinuxHost& host, const TWqlQuery& query) {
    std::vector<TSystemRow> rows(1);
    rows[0].Stat = ParseProcStat(Required(host, "/proc/stat"));
    // Counts process entries through CountPids; this count is always set, unlike Threads.
    rows[0].Processes = CountPids(host);
    if (auto loadavg = host.ReadFile("/proc/loadavg"))
        rows[0].Threads = ParseLoadAvgThreads(*loadavg);
    return AnswerPerf(SystemTable(), query, rows, StampNow(host));
}

std::vector<TWmiObject> QueryPerfProcess(const TLinuxHost& host, const TWqlQuery& query) {
    const auto& table = ProcessTable();
    // The selection comes first so that its need bits decide which optional per-process data
    // ReadProcesses collects.
    auto selection = table.Select(query);
    unsigned what = 0;
    if (selection.Needs & kNeedStatus)
        what |= kReadStatus;
    if (selection.Needs & kNeedIo)
        what |= kReadIo;
    if (selection.Needs & kNeedHandles)
        what |= kReadHandles;
    // Boot time places each process start on the stamp's time scale.
    uint64_t bootTime = ParseProcStat(Required(host, "/proc/stat")).BootTime;
    auto samples = ReadProcesses(host, what);
    TPerfStamp stamp = StampNow(host);
    long ticks = host.ClockTicks(), pageSize = host.PageSize();
    std::vector<TProcessRow> rows;
    // One extra slot for "_Total", which is appended after every process row.
    rows.reserve(samples.size() + 1);
    for (const auto& sample : samples)
        rows.push_back(ProcessRowOf(sample, ticks, pageSize, bootTime));
    rows.push_back(ProcessTotal(rows));
    return table.Answer(selection, rows, &stamp);
}

std::vector<TWmiObject> QueryPerfPhysicalDisk(const TLinuxHost& host, const TWqlQuery& query) {
    auto diskstats = ParseDiskStats(Required(host, "/proc/diskstats"));
    TPerfStamp stamp = StampNow(host);
    std::vector<TDiskRow> rows;
    // Joins each sized block device with its diskstats line by name; a device without a diskstats
    // line yields no row.
    for (const auto& disk : ReadBlockDeviceSizes(host)) {
        if (disk.SizeSectors == 0)
            continue; // no medium, or an unused loop device
        for (const auto& stat : diskstats)
            if (stat.Name == disk.Name)
                rows.push_back(DiskRowOf(disk.Name, stat));
    }
    // The total is added even when no disk qualified; it is then all zeros with a null
    // FreeMegabytes.
    rows.push_back(DiskTotal(rows));
    return AnswerPerf(DiskTable(), query, rows, stamp);
}

std::vector<TWmiObject> QueryPerfLogicalDisk(const TLinuxHost& host, const TWqlQuery& query) {
    auto diskstats = ParseDiskStats(Required(host, "/proc/diskstats"));
    TPerfStamp stamp = StampNow(host);
    std::vector<TDiskRow> rows;
    // An empty disks list is enough here because only the stat and the mount point are used. Rows
    // are named by mount point.
    for (const auto& disk : SelectLogicalDisks(host, diskstats, {})) {
        TDiskRow row = DiskRowOf(disk.MountPoint, disk.Stat);
        // Free space is what StatVfs reports as available, in whole MB; a failed call leaves it
        // empty.
        if (auto space = host.StatVfs(disk.MountPoint))
            row.FreeMegabytes = space->AvailableBytes / 1048576;
        rows.push_back(std::move(row));
    }
    rows.push_back(DiskTotal(rows));
    return AnswerPerf(DiskTable(), query, rows, stamp);
}

std::vector<TWmiObject> QueryPerfNetworkInterface(const TLinuxHost& host, const TWqlQuery& query) {
    auto devices = ParseNetDev(Required(host, "/proc/net/dev"));
    TPerfStamp stamp = StampNow(host);
    std::vector<TNetRow> rows;
    for (auto& device : devices) {
        TNetRow row;
        // The speed file is in Mbit/s, so 1000 gives 1,000,000,000 bits/s. device.Name is read
        // here, before the device is moved into the row.
        auto speed = host.ReadNumber("/sys/class/net/" + device.Name + "/speed");
        if (speed && *speed > 0)
            row.BitsPerSecond = static_cast<uint64_t>(*speed) * 1000000;
        row.Dev = std::move(device);
        rows.push_back(std::move(row));
    }
    return AnswerPerf(NetworkTable(), query, rows, stamp);
}

std::vector<TWmiObject> QueryPerfTcp(const TLinuxHost& host, const TWqlQuery& query) {
    return QuerySnmp(host, query, TcpTable());
}

std::vector<TWmiObject> QueryPerfUdp(const TLinuxHost& host, const TWqlQuery& query) {
    return QuerySnmp(host, query, UdpTable());
}

std::vector<TWmiObject> QueryPerfIp(const TLinuxHost& host, const TWqlQuery& query) {
    return QuerySnmp(host, query, IpTable());
}

std::vector<TWmiObject> QueryPageFileUsage(const TLinuxHost& host, const TWqlQuery& query) {
    // No /proc/swaps (a kernel without swap) is no paging file at all.
    auto rows = ParseSwaps(host.ReadFile("/proc/swaps").value_or(""));
    const auto& table = PageFileTable();
    // nullptr: paging-file rows carry no performance stamp.
    return table.Answer(table.Select(query), rows, nullptr);
}

} // namespace zt::linuxwmi

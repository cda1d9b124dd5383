/*
 * Derives the value the console receives from a metric's mapped value. PostProcessValue dispatches
 * on the dataset to Performance, InformationText or Iis, and Performance dispatches further on
 * object and metric. Derived metrics read other cells, tables and machine totals through
 * TConnection, for example summing a property over a class's rows or combining disk sizes with
 * free space. Every exception inside becomes one EValueNotDerived, and a null result outside the
 * information dataset becomes 0. IsDerivedMetric lists the names the dispatch computes, so the two
 * must change together.
 */
#include "datasources/wmi/PostProcess.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "datasources/wmi/CounterFormulas.h"
#include "datasources/wmi/ValueTexts.h"

namespace zt {

namespace {

const char* const kPerformanceDataset = "Windows System Performance";
const char* const kIisDataset = "IIS Performance";
const char* const kTotalRow = "_Total";
const char* const kNetworkClass = "Win32_PerfRawData_Tcpip_NetworkInterface";
const char* const kServerQueuesClass = "Win32_PerfRawData_PerfNet_ServerWorkQueues";
const char* const kLogicalDiskPerfClass = "Win32_PerfRawData_PerfDisk_LogicalDisk";

// The one failure that leaves PostProcessValue, whatever went wrong inside.
struct EValueNotDerived : std::runtime_error {
    // It carries no detail of the cause, since PostProcessValue throws it for every caught
    // exception.
    EValueNotDerived() : std::runtime_error("PostProcessValue: value could not be derived") {}
};

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

// A whole-number result that the console receives as a 32-bit integer.
TWmiValue Int32(int64_t value) {
    // Example: 3,000,000,000 exceeds 2,147,483,647 and throws overflow_error, which
    // PostProcessValue then replaces.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw std::overflow_error("Integer overflow");
    return TWmiValue::Int(value);
}

// The parameter is a float, so a double argument loses precision to float before it is stored as a
// double value.
TWmiValue Converted(float value) { return TWmiValue::Double(value); }

// The mapped value of a metric that computes with it: a cell without a value has none to give.
const TWmiValue& Own(const TWmiValue& value) {
    // Both null and empty count as no value, and the throw is caught by PostProcessValue.
    if (value.IsNull() || value.IsEmpty())
        Fail("PostProcessValue: the metric's own cell holds no value");
    return value;
}

int TableOf(const TConnection& connection, const std::string& group, const std::string& className) {
    // Tables are keyed "group;class". A negative index means the table is absent, which fails the
    // metric.
    int table = connection.Tables.IndexOfTable(group + ";" + className);
    if (table < 0)
        Fail("PostProcessValue: Table not found");
    return table;
}

// The sum of one property over every row of a class's table: through its counter formula, or
// the raw current values. Rows without a value are skipped; a table of such rows sums to 0.
TWmiValue RowSum(const TConnection& connection, const std::string& dataset,
                 const std::string& className, const std::string& property, bool raw) {
    int table = TableOf(connection, dataset, className);
    // The sum starts as integer 0, so a table without values still returns 0 rather than null.
    TWmiValue sum = TWmiValue::Int(0);
    for (const std::string& row : connection.Tables.Table(table).Rows) {
        TCellAddress address{dataset, className, property, row};
        const TDataValue* cell = connection.FindCell(address);
        if (!cell || cell->Value.IsNull() || cell->Value.IsEmpty())
            continue;
        // raw takes the stored current value. Otherwise the counter formula is used, and a null
        // result from it is skipped.
        TWmiValue part = raw ? cell->Value : connection.ComputeCounterValue(*cell, address);
        if (!part.IsNull())
            sum = VarAdd(sum, part);
    }
    return sum;
}

TWmiValue ZeroIfNegative(const TWmiValue& value) {
    // A negative value shows as 0; any other value passes through with its type unchanged.
    return VarToDouble(value) < 0 ? TWmiValue::Int(0) : value;
}

TWmiValue KilobytesOf(const TWmiValue& bytes) {
    if (VarToDouble(bytes) < 0)
        return TWmiValue::Int(0);
    // The value goes through int64 first, so a fractional byte sum is truncated before the
    // kilobyte conversion.
    return Converted(BytesToKB(VarToInt64(bytes)));
}

// Used space in gigabytes from the disk sizes of the information table and the free megabytes of
// the performance one. The total counts the disks present in both tables: the sizes are read once,
// so a disk mounted later has free space but no size and must not lower the total.
// Free space is what a user can still write; the blocks a file system keeps for the system are
// free too and no more in use than those (as df counts them), so they are not counted as used.
TWmiValue UsedGigabytes(const TConnection& connection, const TWmiValue& value,
                        const std::string& dataset, const std::string& instance) {
    int64_t sizeBytes = 0;
    int64_t reserved = 0;
    TWmiValue free;
    // For _Total, the disks are summed row by row. A disk lacking either a size or a free cell
    // contributes to neither.
    if (instance == kTotalRow) {
        int sizes = TableOf(connection, kInformationGroup, "Win32_LogicalDisk");
        int frees = TableOf(connection, dataset, kLogicalDiskPerfClass);
        free = TWmiValue::Int(0);
        for (const std::string& row : connection.Tables.Table(sizes).Rows) {
            // This skips the size table's own _Total row and any disk missing from the performance
            // table.
            if (row == kTotalRow || connection.Tables.GetRowIndex(frees, row) < 0)
                continue;
            const TDataValue* size = connection.FindCell({kInformationGroup, "Win32_LogicalDisk", "Size", row});
            TCellAddress freeAddress{dataset, kLogicalDiskPerfClass, "FreeMegabytes", row};
            const TDataValue* freeCell = connection.FindCell(freeAddress);
            if (!size || size->Value.IsNull() || size->Value.IsEmpty() || !freeCell ||
                freeCell->Value.IsNull() || freeCell->Value.IsEmpty())
                continue;
            sizeBytes += VarToInt64(size->Value);
            free = VarAdd(free, connection.ComputeCounterValue(*freeCell, freeAddress));
            reserved += connection.ReservedMegabytes(row);
        }
    } else {
        const TDataValue* size =
            connection.FindCell({kInformationGroup, "Win32_LogicalDisk", "Size", instance});
        // A missing size cell fails here. The free space is the metric's own mapped value, which
        // must not be empty.
        if (!size)
            Fail("PostProcessValue: Disk not found");
        sizeBytes = VarToInt64(size->Value);
        free = Own(value);
        reserved = connection.ReservedMegabytes(instance);
    }
    // Reserved megabytes are added to the free space so they do not count as used. Example: 100000
    // MB of size, 40000 MB free and 5000 MB reserved give 55000 MB used.
    if (reserved != 0)
        free = VarAdd(free, TWmiValue::Int(reserved));
    TWmiValue used = VarSub(TWmiValue::Double(BytesToMB(sizeBytes)), free);
    // used is in megabytes and is truncated to an integer before BytesToKB scales it one unit
    // further for the gigabyte result.
    return Converted(BytesToKB(VarToInt64(used)));
}

// Declared ahead because NetworkMetric calls back into it for the combined byte totals.
TWmiValue Performance(const TWmiValue& value, TConnection& connection, const std::string& dataset,
                      const std::string& object, const std::string& metric,
                      const std::string& instance);

TWmiValue NetworkMetric(const TWmiValue& value, TConnection& connection,
                        const std::string& dataset, const std::string& metric,
                        const std::string& instance) {
    // Sums the network interface rows through their counter formulas.
    auto sum = [&](const char* property) {
        return RowSum(connection, dataset, kNetworkClass, property, false);
    };
    // Recomputes another Network metric through Performance. The 0 passed in is ignored, because
    // every metric asked for here is built from tables.
    auto again = [&](const char* name) {
        return Performance(TWmiValue::Int(0), connection, dataset, "Network", name, instance);
    };
    // The client count sums raw stored values of the server queue rows, not counter formulas.
    if (metric == "CurrentClients")
        return RowSum(connection, dataset, kServerQueuesClass, "CurrentClients", true);
    if (metric == "TotalPacketsSentPerSec")
        return ZeroIfNegative(sum("PacketsSentPerSec"));
    if (metric == "TotalPacketsReceivedPerSec")
        return ZeroIfNegative(sum("PacketsReceivedPerSec"));
    if (metric == "TotalBytesSentPerSec")
        return ZeroIfNegative(sum("BytesSentPerSec"));
    if (metric == "TotalKBSentPerSec")
        return KilobytesOf(sum("BytesSentPerSec"));
    if (metric == "TotalBytesReceivedPerSec")
        return ZeroIfNegative(sum("BytesReceivedPerSec"));
    if (metric == "TotalKBReceivedPerSec")
        return KilobytesOf(sum("BytesReceivedPerSec"));
    if (metric == "TotalBytesPerSec")
        return VarAdd(again("TotalBytesSentPerSec"), again("TotalBytesReceivedPerSec"));
    if (metric == "TotalKBPerSec")
        return KilobytesOf(VarAdd(again("TotalBytesSentPerSec"), again("TotalBytesReceivedPerSec")));
    if (metric == "TotalPacketsInboundErrors")
        return ZeroIfNegative(sum("PacketsReceivedErrors"));
    if (metric == "TotalPacketsOutboundErrors")
        return ZeroIfNegative(sum("PacketsOutboundErrors"));
    // Network metrics not named above pass their mapped value through.
    return value;
}

// Reads served from the cache's copy reads: V less its hit share.
TWmiValue CacheReads(const TWmiValue& value, const TConnection& connection,
                     const std::string& dataset, const std::string& instance) {
    TCellAddress address{dataset, "Win32_PerfRawData_PerfOS_Cache", "CopyReadHitsPercent", instance};
    const TDataValue* cell = connection.FindCell(address);
    if (!cell)
        Fail("PostProcessValue: Cache row not found");
    double hits = VarToDouble(connection.ComputeCounterValue(*cell, address));
    // Example: V of 200 with a 75% hit rate gives 200 × (1 − 0.75) = 50.
    return VarMul(Own(value), TWmiValue::Double(1 - hits / 100));
}

TWmiValue Performance(const TWmiValue& value, TConnection& connection, const std::string& dataset,
                      const std::string& object, const std::string& metric,
                      const std::string& instance) {
    if (object == "Process") {
        // Example: a mapped 350 on 4 logical processors gives 87.5.
        if (metric == "PercentProcessorTime") {
            // The process's share of the whole machine; two samples of different processes under
            // one name can still give a value out of range, which shows as 0.
            TWmiValue share =
                VarDiv(Own(value), TWmiValue::Int(connection.LogicalProcessorCount()));
            double percent = VarToDouble(share);
            return percent < 0 || percent > 100 ? TWmiValue::Int(0) : share;
        }
        if (metric == "VirtualMB" || metric == "PhysicalMB") {
            float megabytes = BytesToMB(VarToInt64(Own(value)));
            // A negative megabyte count shows as 0 instead of passing through.
            return megabytes < 0 ? TWmiValue::Int(0) : Converted(megabytes);
        }
    } else if (object == "Paging File") {
        if (metric == "FileSize")
            return instance == kTotalRow ? Int32(connection.PageFileAllocatedTotal()) : Own(value);
        if (metric == "FileUsed")
            return instance == kTotalRow ? Int32(connection.PageFileUsageTotal()) : Own(value);
    } else if (object == "Cache") {
        if (metric == "CacheSize")
            return Converted(BytesToMB(VarToInt64(Own(value))));
        if (metric == "ReadsPerSec")
            return CacheReads(value, connection, dataset, instance);
        if (metric == "CacheHitRate") {
            double reads = VarToDouble(Own(value));
            // With no reads, nothing was missed, so the rate is 100.
            if (reads <= 0)
                return TWmiValue::Int(100);
            double hits = VarToDouble(CacheReads(value, connection, dataset, instance));
            // Example: 200 reads with CacheReads giving 50 yields (1 − 50/200) × 100 = 75.
            double rate = (1 - hits / reads) * 100;
            // A cache that missed every read shows 0; a rate out of range shows 100.
            return rate < 0 || rate > 100 ? TWmiValue::Int(100) : TWmiValue::Double(rate);
        }
    } else if (object == "Memory") {
        // The mapped value is subtracted from the total physical megabytes.
        if (metric == "UsedRAM")
            return VarSub(TWmiValue::Int(connection.TotalPhysicalMemoryMB()), Own(value));
        if (metric == "TotalVirtualMemory")
            return Int32(connection.PageFileAllocatedTotal() + connection.TotalPhysicalMemoryMB());
        // Adds the unused page-file space to the mapped value.
        if (metric == "FreeVirtualMemory")
            return VarAdd(Own(value), TWmiValue::Int(connection.PageFileAllocatedTotal() -
                                                     connection.PageFileUsageTotal()));
        if (metric == "UsedVirtualMemory")
            return VarAdd(VarSub(TWmiValue::Int(connection.TotalPhysicalMemoryMB()), Own(value)),
                          TWmiValue::Int(connection.PageFileUsageTotal()));
    } else if (object == "System") {
        bool days = metric == "SystemUpTimeDays";
        bool hours = metric == "SystemUpTimeRemaindingHours";
        bool minutes = metric == "SystemUpTimeRemaindingMinutes";
        if (days || hours || minutes) {
            // Seconds are cut to whole minutes first. Example: 200000 s is 3333 minutes, which
            // gives 2 days, 7 hours (55 % 24) and 33 minutes.
            int64_t wholeMinutes = VarToInt64(Own(value)) / 60;
            if (days)
                return TWmiValue::Int(wholeMinutes / 60 / 24);
            if (hours)
                return TWmiValue::Int(wholeMinutes / 60 % 24);
            return TWmiValue::Int(wholeMinutes % 60);
        }
    } else if (object == "Logical Disk") {
        if (metric == "UsedGigabytes")
            return UsedGigabytes(connection, value, dataset, instance);
    } else if (object == "Network") {
        return NetworkMetric(value, connection, dataset, metric, instance);
    }
    // Objects and metrics not matched above keep their mapped value.
    return value;
}

// A table holding only the _Total row gives 0.
TWmiValue WebServerCount(const TConnection& connection, const std::string& dataset,
                         const char* className) {
    // The "_Total" row is no site.
    return Int32(connection.Tables.GetRowCount(TableOf(connection, dataset, className)) - 1);
}

TWmiValue Iis(const TWmiValue& value, const TConnection& connection, const std::string& dataset,
              const std::string& object, const std::string& metric) {
    // Only the IIS object derives values in this dataset.
    if (object != "IIS")
        return value;
    if (metric == "TotalWebSites")
        return WebServerCount(connection, dataset, "Win32_PerfRawData_W3SVC_WebService");
    if (metric == "TotalFTPSites")
        return WebServerCount(connection, dataset, "Win32_PerfRawData_MSFtpsvc_FTPService");
    if (metric == "TotalSMTPServers")
        return WebServerCount(connection, dataset, "Win32_PerfFormattedData_SMTPSVC_SMTPServer");
    return value;
}

struct TDerivedName {
    const char* Object;
    const char* Metric;
};

// IsDerivedMetric reads this table, so a new branch in Performance or NetworkMetric needs a
// matching line here.
const TDerivedName kDerivedPerformance[] = {
    {"Process", "PercentProcessorTime"},
    {"Process", "VirtualMB"},
    {"Process", "PhysicalMB"},
    {"Paging File", "FileSize"},
    {"Paging File", "FileUsed"},
    {"Cache", "CacheSize"},
    {"Cache", "ReadsPerSec"},
    {"Cache", "CacheHitRate"},
    {"Memory", "UsedRAM"},
    {"Memory", "TotalVirtualMemory"},
    {"Memory", "FreeVirtualMemory"},
    {"Memory", "UsedVirtualMemory"},
    {"System", "SystemUpTimeDays"},
    {"System", "SystemUpTimeRemaindingHours"},
    {"System", "SystemUpTimeRemaindingMinutes"},
    {"Logical Disk", "UsedGigabytes"},
    {"Network", "CurrentClients"},
    {"Network", "TotalPacketsSentPerSec"},
    {"Network", "TotalPacketsReceivedPerSec"},
    {"Network", "TotalBytesSentPerSec"},
    {"Network", "TotalKBSentPerSec"},
    {"Network", "TotalBytesReceivedPerSec"},
    {"Network", "TotalKBReceivedPerSec"},
    {"Network", "TotalBytesPerSec"},
    {"Network", "TotalKBPerSec"},
    {"Network", "TotalPacketsInboundErrors"},
    {"Network", "TotalPacketsOutboundErrors"},
};

} // namespace

bool IsDerivedMetric(const std::string& dataset, const std::string& object,
                     const std::string& metric) {
    // Whether an information metric is derived is decided by HasInformationText.
    if (dataset == kInformationGroup)
        return HasInformationText(object, metric);
    if (dataset == kIisDataset)
        return object == "IIS" &&
               (metric == "TotalWebSites" || metric == "TotalFTPSites" || metric == "TotalSMTPServers");
    if (dataset != kPerformanceDataset)
        return false;
    // A linear scan matching both object and metric exactly.
    for (const TDerivedName& name : kDerivedPerformance)
        if (object == name.Object && metric == name.Metric)
            return true;
    return false;
}

TWmiValue PostProcessValue(const TWmiValue& value, TConnection& connection,
                           const std::string& dataset, const std::string& object,
                           const std::string& metric, const std::string& instance) {
    try {
        // Datasets outside the three named ones keep their value, though a null still becomes 0
        // below.
        TWmiValue result = value;
        if (dataset == kPerformanceDataset)
            result = Performance(value, connection, dataset, object, metric, instance);
        else if (dataset == kInformationGroup)
            result = InformationText(value, connection, object, metric);
        else if (dataset == kIisDataset)
            result = Iis(value, connection, dataset, object, metric);
        // A property without a value reads as 0 outside the information dataset.
        if (result.IsNull() && dataset != kInformationGroup)
            return TWmiValue::Int(0);
        return result;
    } catch (const std::exception&) {
        // Every std::exception, from overflow to a missing table, becomes the same error, so the
        // caller cannot tell the causes apart.
        throw EValueNotDerived();
    }
}

} // namespace zt

#include "datasources/wmi/WmiConnection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "datasources/wmi/CounterFormulas.h"

namespace zt {

namespace {

const char* const kTimingProperties[] = {"Timestamp_Object",   "Timestamp_PerfTime",
                                         "Timestamp_Sys100NS", "Frequency_Object",
                                         "Frequency_PerfTime", "Frequency_Sys100NS"};
const char* const kPageFileTable = "Windows System Performance;Win32_PageFileUsage";

bool IsTimingProperty(const std::string& name) {
    for (const char* timing : kTimingProperties)
        if (SameWmiName(name, timing))
            return true;
    return false;
}

TDataTimings TimingsOf(const TWmiObject& object) {
    auto value = [&object](const char* name) {
        const TWmiValue* found = object.Find(name);
        return found ? *found : TWmiValue();
    };
    return {value("Timestamp_Object"),   value("Timestamp_PerfTime"), value("Timestamp_Sys100NS"),
            value("Frequency_Object"),   value("Frequency_PerfTime"), value("Frequency_Sys100NS")};
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

// Names the objects of one answer by their key: a missing, null or empty key is " ", and a
// name met before gets "#" and the smallest number from 1 that is still free.
class TInstanceNamer {
public:
    std::string Name(const TWmiValue* key) {
        std::string base = key ? key->ToText() : std::string();
        if (base.empty())
            base.push_back(' ');
        std::string name = base;
        if (held_.count(name)) {
            // The free number only grows within one answer, so the search resumes where it stopped.
            int& next = nextSuffix_[base];
            next = std::max(next, 1);
            while (held_.count(base + "#" + std::to_string(next)))
                ++next;
            name = base + "#" + std::to_string(next);
        }
        held_.insert(name);
        return name;
    }
    const std::unordered_set<std::string>& Held() const { return held_; }

private:
    std::unordered_set<std::string> held_;
    std::unordered_map<std::string, int> nextSuffix_;
};

struct TKeyProperty {
    const char* Key;
    std::vector<const char*> Classes;
};

const std::vector<TKeyProperty>& KeyProperties() {
    static const std::vector<TKeyProperty> table = {
        {"HotFixID", {"Win32_QuickFixEngineering"}},
        {"Handle", {"Win32_Thread", "Win32_Process"}},
        {"Caption", {"Win32_TimeZone"}},
        {"DeviceID",
         {"Win32_1394Controller", "Win32_Battery", "Win32_Bus", "Win32_CacheMemory",
          "Win32_CDROMDrive", "Win32_DesktopMonitor", "Win32_FloppyController", "Win32_FloppyDrive",
          "Win32_IDEController", "Win32_InfraredDevice", "Win32_Keyboard", "Win32_ParallelPort",
          "Win32_PCMCIAController", "Win32_PointingDevice", "Win32_Printer", "Win32_Processor",
          "Win32_SerialPort", "Win32_SoundDevice", "Win32_USBController", "Win32_USBHub",
          "Win32_VideoController", "Win32_LogicalDisk"}},
        {"DeviceName", {"Win32_DisplayConfiguration"}},
        {"DMAChannel", {"Win32_DMAChannel"}},
        {"IRQNumber", {"Win32_IRQResource"}},
        {"Index", {"Win32_NetworkAdapter", "Win32_NetworkAdapterConfiguration"}},
        {"Tag",
         {"Win32_PhysicalMemory", "Win32_PhysicalMemoryArray", "Win32_PortConnector",
          "Win32_SystemSlot"}},
    };
    return table;
}

} // namespace

const std::string& KeyPropertyOf(const std::string& className) {
    static const std::vector<std::pair<std::string, std::string>> byClass = [] {
        std::vector<std::pair<std::string, std::string>> lines;
        for (const TKeyProperty& key : KeyProperties())
            for (const char* c : key.Classes)
                lines.emplace_back(c, key.Key);
        return lines;
    }();
    static const std::string name = "Name";
    for (const auto& line : byClass)
        if (SameWmiName(line.first, className))
            return line.second;
    return name;
}

bool IsHiddenInstance(const std::string& dataset, const std::string& object,
                      const std::string& instance) {
    (void)dataset;
    if (object == "Server Work Queues")
        return instance == "Blocking Queue";
    // The loopback interface: Windows' name for it, and this platform's.
    if (object == "Network Interface")
        return UpperCase(instance) == "MS TCP LOOPBACK INTERFACE" || instance == "lo";
    if (object == "NBT")
        return instance == "Total";
    return false;
}

bool IsPerformanceClass(const std::string& className) {
    return UpperCase(className).find("_PERFRAWDATA_") != std::string::npos;
}

std::string WithFullStop(const std::string& text) {
    if (!text.empty() && text.back() == '.')
        return text;
    return text + ".";
}

void AddClassQuery(std::vector<TClassQuery>& list, const TMetricMapping& mapping) {
    for (TClassQuery& line : list)
        if (line.Group == mapping.Group && line.Class == mapping.Class) {
            line.Properties.push_back(mapping.Property);
            return;
        }
    list.push_back({mapping.Group, mapping.Class, {mapping.Property}});
}

TConnection::TConnection(std::string name, TWmiLogin login, bool isLocal,
                         std::shared_ptr<IWmiProvider> provider, const TWmiServices& services)
    : Name(std::move(name)), Login(std::move(login)), IsLocal(isLocal),
      provider_(std::move(provider)), services_(services) {}

void TConnection::KeepError(const std::string& text) {
    if (!text.empty())
        LastError = text;
}

bool TConnection::EnsureConnected(std::string& errText) {
    errText.clear();
    try {
        // This machine needs no packet; an unknown answer (no ICMP socket here) counts as reachable.
        if (!IsLocal && services_.Ping &&
            services_.Ping(Login.Server, kPingTimeoutMs) == TPingResult::Unreachable) {
            errText = "Server no longer available.";
            return false;
        }
        provider_->Connect();
        return true;
    } catch (const std::exception& e) {
        errText = WithFullStop(e.what());
        return false;
    }
}

TQueryOutcome TConnection::RunWqlQuery(const std::string& group, const std::string& className,
                                       bool isPerformance, const std::vector<std::string>& properties,
                                       std::string& errText) {
    errText.clear();
    const std::string key = isPerformance ? std::string("Name") : KeyPropertyOf(className);
    std::string wql = "SELECT " + key + ", " + Joined(properties, ", ");
    if (isPerformance)
        wql += ", " + Joined({std::begin(kTimingProperties), std::end(kTimingProperties)}, ", ");
    wql += " FROM " + className;
    const std::string tableName = group + ";" + className;
    try {
        std::vector<TWmiObject> objects = ExecWql(*provider_, wql);
        if (objects.empty()) {
            if (int table = Tables.IndexOfTable(tableName); table >= 0)
                Tables.DeleteTable(table);
            emptyTables_.insert(tableName);
            return TQueryOutcome::NoObjects;
        }
        emptyTables_.erase(tableName);
        const int table = Tables.TableOrAdd(tableName);
        TInstanceNamer namer;
        std::unordered_map<std::string, int> columns; // by the property's spelling in this answer
        for (const TWmiObject& object : objects) {
            std::string name = namer.Name(object.Find(key));
            const int row = Tables.RowOrAdd(table, name);
            TDataTimings timings = isPerformance ? TimingsOf(object) : TDataTimings();
            for (const TWmiProperty& property : object.Properties) {
                if (SameWmiName(property.Name, key) || IsTimingProperty(property.Name))
                    continue;
                auto known = columns.find(property.Name);
                if (known == columns.end())
                    known = columns.emplace(property.Name, Tables.ColumnOrAdd(table, property.Name)).first;
                Tables.AddValue(table, known->second, timings, property.Value, row);
            }
        }
        Tables.DeleteRowsNotIn(table, namer.Held());
        if (SameWmiName(className, "Win32_PerfRawData_PerfProc_Process") && namer.Held().count("Idle"))
            Tables.DeleteRow(table, "Idle");
        return TQueryOutcome::Objects;
    } catch (const std::exception& e) {
        errText = "Could not query " + className + ": " + WithFullStop(e.what());
        return TQueryOutcome::Failed;
    }
}

std::vector<std::string> TConnection::RunInstanceQuery(const std::string& dataset,
                                                       const std::string& object,
                                                       const std::string& className) {
    std::string ignored;
    EnsureConnected(ignored);
    const std::string& key = KeyPropertyOf(className);
    TInstanceNamer namer;
    std::vector<std::string> names;
    for (const TWmiObject& found : ExecWql(*provider_, "SELECT " + key + " FROM " + className)) {
        std::string name = namer.Name(found.Find(key));
        if (!IsHiddenInstance(dataset, object, name))
            names.push_back(std::move(name));
    }
    return names;
}

void TConnection::SwitchToV4Classes() {
    std::string ignored;
    EnsureConnected(ignored);
    try {
        if (!ExecWql(*provider_, "SELECT Name FROM Win32_PerfRawData_Tcpip_TCP").empty())
            return;
    } catch (const std::exception&) {
        return; // a failed probe tells nothing: the classes stay as the catalogue names them
    }
    for (const char* name : {"TCP", "UDP", "IP"}) {
        std::string old = std::string("Win32_PerfRawData_Tcpip_") + name;
        Config.MetricMappings.RenameClass(old, old + "v4");
        Config.DefaultMappings.RenameClass(old, old + "v4");
    }
}

const TDataValue* TConnection::FindCell(const TCellAddress& address) const {
    int table = Tables.IndexOfTable(address.Group + ";" + address.Class);
    if (table < 0)
        throw std::runtime_error("FindCell: Table \"" + address.Group + ";" + address.Class +
                                 "\" not found");
    int column = Tables.GetColumnIndex(table, address.Property);
    if (column < 0)
        throw std::runtime_error("FindCell: Column \"" + address.Property + "\" not found");
    int row = address.Instance.empty() ? 0 : Tables.GetRowIndex(table, address.Instance);
    return Tables.GetValue(table, column, row);
}

TWmiValue TConnection::ComputeCounterValue(const TDataValue& cell,
                                           const TCellAddress& address) const {
    TCellAddress base = address;
    base.Property += "_Base";
    return ApplyCounterFormula(CounterTypeOf(address.Class, address.Property), cell,
                               [this, &base] { return FindCell(base); },
                               provider_ ? provider_->TimerResolution100ns() : 1);
}

// A property of the computer system's one information row; throws while it has no value.
const TWmiValue& TConnection::ComputerSystemValue(const char* property) const {
    const TDataValue* cell = FindCell({kInformationGroup, "Win32_ComputerSystem", property, ""});
    if (!cell || cell->Value.IsEmpty() || cell->Value.IsNull())
        throw std::runtime_error(std::string("ComputerSystem: ") + property + " not known");
    return cell->Value;
}

// Both cached only once known: a value that is not there yet is asked for again next time.
int64_t TConnection::TotalPhysicalMemoryMB() {
    if (totalPhysicalMemoryMB_ < 0)
        totalPhysicalMemoryMB_ = static_cast<int64_t>(
            std::ceil(BytesToMB(VarToInt64(ComputerSystemValue("TotalPhysicalMemory")))));
    return totalPhysicalMemoryMB_;
}

int64_t TConnection::LogicalProcessorCount() {
    if (logicalProcessorCount_ < 0) {
        int64_t count = VarToInt64(ComputerSystemValue("NumberOfLogicalProcessors"));
        if (count <= 0)
            throw std::runtime_error("LogicalProcessorCount: no processor");
        logicalProcessorCount_ = count;
    }
    return logicalProcessorCount_;
}

int64_t TConnection::PageFileTotal(const char* property) const {
    int table = Tables.IndexOfTable(kPageFileTable);
    if (table < 0) {
        // A machine without a paging file answers no object: its totals are 0.
        if (emptyTables_.count(kPageFileTable))
            return 0;
        throw std::runtime_error("PageFileTotal: Paging files not queried");
    }
    int column = Tables.GetColumnIndex(table, property);
    if (column < 0)
        throw std::runtime_error(std::string("PageFileTotal: Column \"") + property + "\" not found");
    int64_t total = 0;
    for (int row = 0; row < Tables.GetRowCount(table); ++row) {
        const TWmiValue& value = Tables.GetValue(table, column, row)->Value;
        if (!value.IsNull() && !value.IsEmpty())
            total += VarToInt64(value);
    }
    return total;
}

int64_t TConnection::PageFileAllocatedTotal() const { return PageFileTotal("AllocatedBaseSize"); }
int64_t TConnection::PageFileUsageTotal() const { return PageFileTotal("CurrentUsage"); }

int64_t TConnection::ProcessorCount() {
    if (processorCount_ < 0)
        processorCount_ =
            Tables.GetRowCount(Tables.IndexOfTable(std::string(kInformationGroup) + ";Win32_Processor"));
    return processorCount_;
}

} // namespace zt

/*
 * Builds a fixed table of WMI classes with the CIM type of each property the provider reads, and
 * answers type lookups against it. MakeTable assembles the rows, with PerfClass shaping each
 * performance class as a Text "Name" followed by unsigned counters. WsmanTypeTable keeps the
 * result in a function-local static, so it is built on the first call and shared after that.
 * WsmanPropertyType first checks the six timing names, which are unsigned in any class. It then
 * searches class and property with SameWmiName and falls back to Text.
 */
#include "datasources/wmi/provider/wsman/WsmanTypes.h"

#include <iterator>

#include "datasources/wmi/provider/Wql.h"

namespace zt {

namespace {

// One-letter aliases keep the table rows short. kArray is the third field of a TCimProperty and
// marks a property whose value is a list.
constexpr TCimType U = TCimType::UInt;
constexpr TCimType I = TCimType::Int;
constexpr TCimType T = TCimType::Text;
constexpr TCimType B = TCimType::Bool;
constexpr TCimType D = TCimType::Datetime;
constexpr bool kArray = true;

// The raw counters of a performance class are all unsigned (their counter type says how the
// datasource turns two of them into a rate); Name names the instance.
TCimClass PerfClass(const char* name, std::vector<const char*> counters) {
    TCimClass cls{name, {{"Name", T}}};
    for (const char* counter : counters)
        cls.Properties.push_back({counter, U});
    return cls;
}

// These names are matched by IsTimingProperty alone, whatever the class, so no row in MakeTable
// repeats them.
const char* const kTimingProperties[] = {"Timestamp_Object",   "Timestamp_PerfTime",
                                         "Timestamp_Sys100NS", "Frequency_Object",
                                         "Frequency_PerfTime", "Frequency_Sys100NS"};

std::vector<TCimClass> MakeTable() {
    // Counter lists shared by related classes are built once and passed to PerfClass more than
    // once.
    const std::vector<const char*> disk = {"DiskReadsPerSec",       "DiskWritesPerSec",
                                           "DiskTransfersPerSec",   "AvgDiskQueueLength",
                                           "PercentDiskTime",       "AvgDisksecPerTransfer",
                                           "AvgDisksecPerTransfer_Base"};
    // A copy of the disk list plus FreeMegabytes, so only the logical disk class has that counter;
    // the physical disk class gets the plain list.
    std::vector<const char*> logicalDisk = disk;
    logicalDisk.push_back("FreeMegabytes");
    // Each of the tcp, udp and ip lists serves two classes, the plain one and its v4 variant, with
    // identical counters.
    const std::vector<const char*> tcp = {"SegmentsReceivedPerSec", "SegmentsSentPerSec",
                                          "SegmentsRetransmittedPerSec", "ConnectionsEstablished"};
    const std::vector<const char*> udp = {"DatagramsReceivedPerSec", "DatagramsSentPerSec",
                                          "DatagramsNoPortPerSec"};
    const std::vector<const char*> ip = {"DatagramsReceivedPerSec",  "DatagramsSentPerSec",
                                         "DatagramsForwardedPerSec", "FragmentsReceivedPerSec",
                                         "FragmentsReassembledPerSec", "FragmentsCreatedPerSec"};
    // WsmanPropertyType searches this list in order and stops at the first class and property that
    // match. A class listed twice would therefore answer with its first row.
    return {
        PerfClass("Win32_PerfRawData_PerfOS_Processor",
                  {"PercentProcessorTime", "PercentUserTime", "PercentPrivilegedTime",
                   "PercentInterruptTime", "InterruptsPerSec"}),
        PerfClass("Win32_PerfRawData_PerfOS_Memory",
                  {"AvailableMBytes", "PageFaultsPerSec", "PageReadsPerSec", "PageWritesPerSec",
                   "CacheBytes"}),
        PerfClass("Win32_PerfRawData_PerfOS_System",
                  {"SystemUpTime", "ContextSwitchesPerSec", "Processes", "Threads"}),
        PerfClass("Win32_PerfRawData_PerfProc_Process",
                  {"PercentProcessorTime", "VirtualBytes", "WorkingSet", "PageFaultsPerSec",
                   "IOReadOperationsPerSec", "IOWriteOperationsPerSec", "ThreadCount",
                   "HandleCount"}),
        PerfClass("Win32_PerfRawData_PerfDisk_LogicalDisk", logicalDisk),
        PerfClass("Win32_PerfRawData_PerfDisk_PhysicalDisk", disk),
        PerfClass("Win32_PerfRawData_Tcpip_NetworkInterface",
                  {"BytesReceivedPerSec", "BytesSentPerSec", "PacketsReceivedPerSec",
                   "PacketsSentPerSec", "PacketsReceivedErrors", "PacketsOutboundErrors",
                   "CurrentBandwidth"}),
        PerfClass("Win32_PerfRawData_Tcpip_TCP", tcp),
        PerfClass("Win32_PerfRawData_Tcpip_TCPv4", tcp),
        PerfClass("Win32_PerfRawData_Tcpip_UDP", udp),
        PerfClass("Win32_PerfRawData_Tcpip_UDPv4", udp),
        PerfClass("Win32_PerfRawData_Tcpip_IP", ip),
        PerfClass("Win32_PerfRawData_Tcpip_IPv4", ip),
        {"Win32_ComputerSystem",
         {{"Name", T}, {"Caption", T}, {"TotalPhysicalMemory", U},
          {"NumberOfLogicalProcessors", U}, {"Domain", T}, {"Manufacturer", T}, {"Model", T},
          {"SystemType", T}, {"UserName", T}, {"NumberOfProcessors", U}}},
        {"Win32_PageFileUsage", {{"Name", T}, {"AllocatedBaseSize", U}, {"CurrentUsage", U}}},
        {"Win32_LogicalDisk",
         {{"DeviceID", T}, {"Name", T}, {"Caption", T}, {"Size", U}, {"FileSystem", T},
          {"FreeSpace", U}, {"DriveType", U}, {"MediaType", U}, {"VolumeName", T}}},
        {"Win32_OperatingSystem",
         {{"Name", T}, {"Caption", T}, {"Version", T}, {"BuildNumber", T}, {"OSArchitecture", T},
          {"LastBootUpTime", D}, {"OSLanguage", U}, {"NumberOfProcesses", U}}},
        {"Win32_Processor",
         {{"DeviceID", T}, {"Name", T}, {"Manufacturer", T}, {"CurrentClockSpeed", U},
          {"MaxClockSpeed", U}, {"L2CacheSize", U}, {"L3CacheSize", U}, {"NumberOfCores", U},
          {"NumberOfLogicalProcessors", U}, {"Architecture", U}, {"Availability", U},
          {"CpuStatus", U}, {"ProcessorType", U}, {"DataWidth", U}}},
        {"Win32_DiskDrive",
         {{"Name", T}, {"Model", T}, {"Manufacturer", T}, {"Size", U}, {"Capabilities", U, kArray},
          {"Partitions", U}, {"InterfaceType", T}, {"MediaType", T}, {"BytesPerSector", U}}},
        {"Win32_NetworkAdapter",
         {{"Index", U}, {"Name", T}, {"MACAddress", T}, {"AdapterType", T}, {"Speed", U},
          {"NetEnabled", B}, {"PhysicalAdapter", B}}},
        {"Win32_NetworkAdapterConfiguration",
         {{"Index", U}, {"Description", T}, {"IPEnabled", B}, {"IPAddress", T, kArray},
          {"IPSubnet", T, kArray}, {"DefaultIPGateway", T, kArray},
          {"GatewayCostMetric", U, kArray}, {"DNSServerSearchOrder", T, kArray},
          {"DNSDomainSuffixSearchOrder", T, kArray}, {"DNSDomain", T}, {"MACAddress", T},
          {"MTU", U}}},
        {"Win32_Process",
         {{"Handle", T}, {"Name", T}, {"CommandLine", T}, {"ExecutablePath", T},
          {"ParentProcessId", U}, {"ThreadCount", U}, {"WorkingSetSize", U}, {"VirtualSize", U},
          {"PageFaults", U}, {"HandleCount", U}}},
        {"Win32_Thread",
         {{"Handle", T}, {"ThreadState", U}, {"ProcessHandle", T}, {"UserModeTime", U},
          {"KernelModeTime", U}}},
        {"Win32_TimeZone",
         {{"Caption", T}, {"Description", T}, {"StandardName", T}, {"DaylightName", T},
          {"Bias", I}}},
        {"Win32_BIOS",
         {{"Name", T}, {"Manufacturer", T}, {"SMBIOSBIOSVersion", T}, {"ReleaseDate", D},
          {"SerialNumber", T}}},
        {"Win32_BaseBoard",
         {{"Name", T}, {"Manufacturer", T}, {"Product", T}, {"Version", T}, {"SerialNumber", T}}},
        {"Win32_Battery",
         {{"DeviceID", T}, {"Name", T}, {"EstimatedChargeRemaining", U}, {"BatteryStatus", U},
          {"Chemistry", U}, {"DesignVoltage", U}}},
        {"Win32_UserAccount", {{"Name", T}, {"FullName", T}, {"Caption", T}, {"AccountType", U}}},
        {"Win32_CacheMemory",
         {{"DeviceID", T}, {"Level", U}, {"CacheType", U}, {"InstalledSize", U},
          {"Associativity", U}, {"BlockSize", U}}},
    };
}

// A linear scan of the six names with SameWmiName, the same comparison the class lookup uses.
bool IsTimingProperty(const std::string& property) {
    for (const char* timing : kTimingProperties)
        if (SameWmiName(property, timing))
            return true;
    return false;
}

} // namespace

// Built on the first call; C++ makes the initialisation of a function-local static run once even
// under concurrent first calls. The reference stays valid until the program ends.
const std::vector<TCimClass>& WsmanTypeTable() {
    static const std::vector<TCimClass> table = MakeTable();
    return table;
}

// Timing names are checked before the class, so ("AnyClass", "Timestamp_PerfTime") yields UInt
// even for an unlisted class. A match in the table returns that row with its Name and IsArray. For
// example, ("Win32_DiskDrive", "Capabilities") gives {"Capabilities", UInt, true}. A timing name
// or an unknown name returns an empty Name.
TCimProperty WsmanPropertyType(const std::string& className, const std::string& property) {
    if (IsTimingProperty(property))
        return {"", TCimType::UInt};
    // If the class matches but the property is not in it, the loop moves on to the remaining
    // classes before reaching the fallback.
    for (const TCimClass& cls : WsmanTypeTable())
        if (SameWmiName(className, cls.Name))
            for (const TCimProperty& known : cls.Properties)
                if (SameWmiName(property, known.Name))
                    return known;
    // IsArray takes its default of false here, so an unlisted property is reported as one Text
    // value even if the server sent several.
    return {"", TCimType::Text};
}

} // namespace zt

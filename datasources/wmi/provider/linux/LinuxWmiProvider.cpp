/*
 * Answers WMI queries by looking up the class name in a fixed table of Linux query functions, all
 * of which read through the provider's shared host. ExecQuery runs the first entry whose name
 * matches the query's class under SameWmiName; a class not in the table gives no objects.
 * ServedClasses lists the table's names in table order, aliases included. The factory ignores the
 * login and builds each provider over the real machine.
 */
#include "datasources/wmi/provider/linux/LinuxWmiProvider.h"

#include "datasources/wmi/provider/linux/InfoClasses.h"
#include "datasources/wmi/provider/linux/PerfClasses.h"

namespace zt {

namespace {

using namespace linuxwmi;

struct TServedClass {
    const char* Name;
    TClassQuery Query;
};

// The TCP, UDP and IP classes answer under both their names, so a datasource that looks for
// the older one finds it and keeps using it.
constexpr TServedClass kClasses[] = {
    {"Win32_PerfRawData_PerfOS_Processor", QueryPerfProcessor},
    {"Win32_PerfRawData_PerfOS_Memory", QueryPerfMemory},
    {"Win32_PerfRawData_PerfOS_System", QueryPerfSystem},
    {"Win32_PerfRawData_PerfProc_Process", QueryPerfProcess},
    {"Win32_PerfRawData_PerfDisk_PhysicalDisk", QueryPerfPhysicalDisk},
    {"Win32_PerfRawData_PerfDisk_LogicalDisk", QueryPerfLogicalDisk},
    {"Win32_PerfRawData_Tcpip_NetworkInterface", QueryPerfNetworkInterface},
    {"Win32_PerfRawData_Tcpip_TCP", QueryPerfTcp},
    {"Win32_PerfRawData_Tcpip_TCPv4", QueryPerfTcp},
    {"Win32_PerfRawData_Tcpip_UDP", QueryPerfUdp},
    {"Win32_PerfRawData_Tcpip_UDPv4", QueryPerfUdp},
    {"Win32_PerfRawData_Tcpip_IP", QueryPerfIp},
    {"Win32_PerfRawData_Tcpip_IPv4", QueryPerfIp},
    {"Win32_PageFileUsage", QueryPageFileUsage},
    {"Win32_ComputerSystem", QueryComputerSystem},
    {"Win32_OperatingSystem", QueryOperatingSystem},
    {"Win32_Processor", QueryProcessor},
    {"Win32_LogicalDisk", QueryLogicalDisk},
    {"Win32_DiskDrive", QueryDiskDrive},
    {"Win32_NetworkAdapter", QueryNetworkAdapter},
    {"Win32_NetworkAdapterConfiguration", QueryNetworkAdapterConfiguration},
    {"Win32_Process", QueryProcess},
    {"Win32_Thread", QueryThread},
    {"Win32_TimeZone", QueryTimeZone},
    {"Win32_BIOS", QueryBios},
    {"Win32_BaseBoard", QueryBaseBoard},
    {"Win32_Battery", QueryBattery},
    {"Win32_UserAccount", QueryUserAccount},
    {"Win32_CacheMemory", QueryCacheMemory},
};

} // namespace

// A null host is replaced by one over "/", so host_ is never null when queries and the hooks use
// it.
TLinuxWmiProvider::TLinuxWmiProvider(std::shared_ptr<const TLinuxHost> host)
    : host_(host ? std::move(host) : std::make_shared<const TLinuxHost>()) {}

std::vector<TWmiObject> TLinuxWmiProvider::ExecQuery(const TWqlQuery& query) {
    for (const auto& served : kClasses)
        if (SameWmiName(served.Name, query.ClassName))
            return served.Query(*host_, query);
    return {};
}

std::vector<std::string> TLinuxWmiProvider::ServedClasses() {
    std::vector<std::string> names;
    for (const auto& served : kClasses)
        names.emplace_back(served.Name);
    return names;
}

TWmiProviderFactory LinuxWmiProviderFactory() {
    return [](const TWmiLogin&) -> std::shared_ptr<IWmiProvider> {
        return std::make_shared<TLinuxWmiProvider>();
    };
}

// 10,000,000 hundred-nanosecond units in a second divided by ticks per second: 100 ticks give
// 100000, which is 10 ms. The guard covers a host whose ClockTicks hook gives 0 or less.
int64_t TLinuxWmiProvider::TimerResolution100ns() const {
    long ticks = host_->ClockTicks();
    return ticks > 0 ? 10000000 / ticks : 1;
}

// Each count in whole megabytes as FreeMegabytes is, so that free space plus the reserve is the
// file system's free blocks in whole megabytes.
int64_t TLinuxWmiProvider::ReservedMegabytes(const std::string& disk) const {
    auto space = host_->StatVfs(disk);
    if (!space || space->FreeBytes < space->AvailableBytes)
        return 0;
    // Rounding each value down before subtracting: 5 MiB free and 2 MiB available give 5 - 2 = 3.
    // No statvfs answer, or available above free, gives 0, so the result is never negative.
    return int64_t(space->FreeBytes / 1048576) - int64_t(space->AvailableBytes / 1048576);
}

} // namespace zt

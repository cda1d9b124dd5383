#pragma once
// Readers of the sysfs attributes the backend uses (the kernel's sysfs ABI documents each):
// block devices, network interfaces, firmware (DMI) facts, power supplies, processor topology
// and caches. Attributes that are missing or unreadable stay empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt::linuxwmi {

class TLinuxHost;

// A whole disk of /sys/block.
struct TBlockDevice {
    std::string Name;
    unsigned Major = 0, Minor = 0;
    uint64_t SizeSectors = 0; // of 512 bytes
    bool Removable = false, ReadOnly = false;
    std::optional<uint64_t> LogicalBlockSize;
    std::optional<std::string> Model, Vendor, Revision, Serial;
    std::string DevicePath; // the folder the /sys/block link points to
    std::vector<std::string> Partitions;
};
std::vector<TBlockDevice> ReadBlockDevices(const TLinuxHost& host);
// The same disks with their names and sizes only: what the performance rows need at every
// refresh (the static facts above are for the information classes).
std::vector<TBlockDevice> ReadBlockDeviceSizes(const TLinuxHost& host);

struct TNetInterface {
    std::string Name;
    std::optional<int64_t> IfIndex, Mtu, SpeedMbps, Type, Flags;
    std::optional<int64_t> Carrier; // 1 link detected; unreadable while the interface is down
    std::optional<std::string> Address, OperState;
    bool Virtual = false; // no hardware behind it (loopback, bridges, tunnels)
};
std::vector<TNetInterface> ReadNetInterfaces(const TLinuxHost& host);

// /sys/class/dmi/id/<name>; the serial numbers there are readable by root only.
std::optional<std::string> ReadDmi(const TLinuxHost& host, const std::string& name);

struct TPowerSupply {
    std::string Name;
    std::optional<std::string> Type, Status, Technology, ModelName, Manufacturer;
    std::optional<int64_t> Capacity, VoltageMinDesignUv;
};
std::vector<TPowerSupply> ReadPowerSupplies(const TLinuxHost& host);

struct TCpuTopology {
    int Cpu = 0;
    std::optional<int64_t> PackageId, CoreId, MaxFreqKhz, CurFreqKhz;
};
// Every cpuN folder of /sys/devices/system/cpu, ascending.
std::vector<TCpuTopology> ReadCpuTopology(const TLinuxHost& host);

struct TCpuCache {
    int FirstCpu = 0;
    std::optional<int64_t> Level, SizeKb, Ways, LineSize;
    std::optional<std::string> Type, SharedCpus;
};
// Every distinct cache of the processors (a cache shared by several processors once).
std::vector<TCpuCache> ReadCpuCaches(const TLinuxHost& host);

// "32K", "8M", "1024" (kB) as kB.
std::optional<int64_t> ParseCacheSizeKb(const std::string& text);

} // namespace zt::linuxwmi

/*
 * Reads device and hardware facts from sysfs: block devices, network interfaces, DMI ids, power
 * supplies, and CPU topology and caches. Each reader lists a directory, then reads attributes of
 * each entry through TLinuxHost. A missing attribute leaves its std::optional field empty, and
 * NonEmpty treats an empty attribute the same way, so callers see a single "unknown" state.
 * ReadCpuCaches walks the processors that ReadCpuTopology returns and stores each shared cache
 * only once. Nothing is kept between calls.
 */
#include "datasources/wmi/provider/linux/SysFiles.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "datasources/wmi/provider/linux/LinuxHost.h"
#include "datasources/wmi/provider/linux/TextScan.h"

namespace zt::linuxwmi {

namespace {

// An empty attribute text becomes nullopt, so it looks the same as an unreadable file.
std::optional<std::string> NonEmpty(std::optional<std::string> text) {
    if (text && text->empty())
        return std::nullopt;
    return text;
}

void ReadDeviceNumbers(const TLinuxHost& host, const std::string& folder, TBlockDevice& disk) {
    // The dev attribute reads like "8:0", giving Major 8 and Minor 0. Text without a colon leaves
    // both at their default of 0.
    auto dev = host.ReadAttribute(folder + "/dev");
    if (!dev)
        return;
    size_t colon = dev->find(':');
    if (colon == std::string::npos)
        return;
    disk.Major = ParseNumber<unsigned>(std::string_view(*dev).substr(0, colon)).value_or(0);
    disk.Minor = ParseNumber<unsigned>(std::string_view(*dev).substr(colon + 1)).value_or(0);
}

} // namespace

std::vector<TBlockDevice> ReadBlockDevices(const TLinuxHost& host) {
    std::vector<TBlockDevice> disks;
    for (const auto& name : host.ListDir("/sys/block")) {
        std::string folder = "/sys/block/" + name;
        TBlockDevice disk;
        disk.Name = name;
        ReadDeviceNumbers(host, folder, disk);
        // size counts 512-byte sectors. An unreadable size, removable or ro attribute gives 0 or
        // false.
        disk.SizeSectors = static_cast<uint64_t>(host.ReadNumber(folder + "/size").value_or(0));
        disk.Removable = host.ReadNumber(folder + "/removable").value_or(0) != 0;
        disk.ReadOnly = host.ReadNumber(folder + "/ro").value_or(0) != 0;
        if (auto size = host.ReadNumber(folder + "/queue/logical_block_size"))
            disk.LogicalBlockSize = static_cast<uint64_t>(*size);
        disk.Model = NonEmpty(host.ReadAttribute(folder + "/device/model"));
        disk.Vendor = NonEmpty(host.ReadAttribute(folder + "/device/vendor"));
        disk.Revision = NonEmpty(host.ReadAttribute(folder + "/device/rev"));
        // Falls back to firmware_rev only when rev is missing or empty.
        if (!disk.Revision)
            disk.Revision = NonEmpty(host.ReadAttribute(folder + "/device/firmware_rev"));
        disk.Serial = NonEmpty(host.ReadAttribute(folder + "/device/serial"));
        // The target of the /sys/block link, or "" when the link cannot be read.
        disk.DevicePath = host.ReadLink(folder).value_or("");
        for (const auto& entry : host.ListDir(folder))
            if (host.Exists(folder + "/" + entry + "/partition"))
                disk.Partitions.push_back(entry);
        disks.push_back(std::move(disk));
    }
    return disks;
}

// Fills only Name and SizeSectors, for callers that need just sizes without the other attribute
// reads.
std::vector<TBlockDevice> ReadBlockDeviceSizes(const TLinuxHost& host) {
    std::vector<TBlockDevice> disks;
    for (const auto& name : host.ListDir("/sys/block")) {
        TBlockDevice disk;
        disk.Name = name;
        disk.SizeSectors = static_cast<uint64_t>(host.ReadNumber("/sys/block/" + name + "/size").value_or(0));
        disks.push_back(std::move(disk));
    }
    return disks;
}

std::vector<TNetInterface> ReadNetInterfaces(const TLinuxHost& host) {
    std::vector<TNetInterface> interfaces;
    for (const auto& name : host.ListDir("/sys/class/net")) {
        std::string folder = "/sys/class/net/" + name;
        if (!host.Exists(folder + "/ifindex"))
            continue; // bonding_masters and the like
        TNetInterface item;
        item.Name = name;
        item.IfIndex = host.ReadNumber(folder + "/ifindex");
        item.Mtu = host.ReadNumber(folder + "/mtu");
        item.Type = host.ReadNumber(folder + "/type");
        item.Carrier = host.ReadNumber(folder + "/carrier");
        if (auto flags = host.ReadAttribute(folder + "/flags"))
            if (flags->rfind("0x", 0) == 0)
                item.Flags = ParseNumber<int64_t>(std::string_view(*flags).substr(2), 16);
        // Reading speed fails (EINVAL) on a link that is down; -1 means unknown.
        auto speed = host.ReadNumber(folder + "/speed");
        // Only positive speeds are kept, so -1, 0 and a failed read all leave SpeedMbps empty.
        if (speed && *speed > 0)
            item.SpeedMbps = speed;
        item.Address = NonEmpty(host.ReadAttribute(folder + "/address"));
        item.OperState = NonEmpty(host.ReadAttribute(folder + "/operstate"));
        auto link = host.ReadLink(folder);
        // An interface counts as virtual when its link cannot be read or its target lies under
        // /devices/virtual/.
        item.Virtual = !link || link->find("/devices/virtual/") != std::string::npos;
        interfaces.push_back(std::move(item));
    }
    return interfaces;
}

std::optional<std::string> ReadDmi(const TLinuxHost& host, const std::string& name) {
    return NonEmpty(host.ReadAttribute("/sys/class/dmi/id/" + name));
}

std::vector<TPowerSupply> ReadPowerSupplies(const TLinuxHost& host) {
    std::vector<TPowerSupply> supplies;
    for (const auto& name : host.ListDir("/sys/class/power_supply")) {
        std::string folder = "/sys/class/power_supply/" + name;
        TPowerSupply supply;
        supply.Name = name;
        supply.Type = NonEmpty(host.ReadAttribute(folder + "/type"));
        supply.Status = NonEmpty(host.ReadAttribute(folder + "/status"));
        supply.Technology = NonEmpty(host.ReadAttribute(folder + "/technology"));
        supply.ModelName = NonEmpty(host.ReadAttribute(folder + "/model_name"));
        supply.Manufacturer = NonEmpty(host.ReadAttribute(folder + "/manufacturer"));
        supply.Capacity = host.ReadNumber(folder + "/capacity");
        supply.VoltageMinDesignUv = host.ReadNumber(folder + "/voltage_min_design");
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

std::vector<TCpuTopology> ReadCpuTopology(const TLinuxHost& host) {
    std::vector<TCpuTopology> cpus;
    for (const auto& name : host.ListDir("/sys/devices/system/cpu")) {
        if (name.rfind("cpu", 0) != 0)
            continue;
        // Entries such as "cpufreq" share the "cpu" prefix, but their suffix does not parse, so
        // they are skipped.
        auto number = ParseNumber<int>(std::string_view(name).substr(3));
        if (!number)
            continue;
        std::string folder = "/sys/devices/system/cpu/" + name;
        TCpuTopology cpu;
        cpu.Cpu = *number;
        cpu.PackageId = host.ReadNumber(folder + "/topology/physical_package_id");
        cpu.CoreId = host.ReadNumber(folder + "/topology/core_id");
        cpu.MaxFreqKhz = host.ReadNumber(folder + "/cpufreq/cpuinfo_max_freq");
        cpu.CurFreqKhz = host.ReadNumber(folder + "/cpufreq/scaling_cur_freq");
        cpus.push_back(cpu);
    }
    // Sorting by number puts cpu10 after cpu2 whatever the listing order, and ReadCpuCaches
    // depends on this order for FirstCpu.
    std::sort(cpus.begin(), cpus.end(),
              [](const TCpuTopology& a, const TCpuTopology& b) { return a.Cpu < b.Cpu; });
    return cpus;
}

// "32K" gives 32, "8M" gives 8192, and "512" (no suffix) is taken as kB. A lowercase "m" is not
// recognized and the text fails to parse.
std::optional<int64_t> ParseCacheSizeKb(const std::string& text) {
    std::string_view digits = text;
    int64_t factor = 1;
    if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) {
        digits.remove_suffix(1);
    } else if (!digits.empty() && digits.back() == 'M') {
        digits.remove_suffix(1);
        factor = 1024;
    }
    auto number = ParseNumber<int64_t>(digits);
    if (!number)
        return std::nullopt;
    return *number * factor;
}

std::vector<TCpuCache> ReadCpuCaches(const TLinuxHost& host) {
    std::vector<TCpuCache> caches;
    std::set<std::tuple<int64_t, std::string, std::string>> seen;
    for (const auto& cpu : ReadCpuTopology(host)) {
        std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu.Cpu) + "/cache";
        for (const auto& index : host.ListDir(folder)) {
            if (index.rfind("index", 0) != 0)
                continue;
            std::string base = folder + "/" + index;
            TCpuCache cache;
            cache.FirstCpu = cpu.Cpu;
            cache.Level = host.ReadNumber(base + "/level");
            cache.Type = NonEmpty(host.ReadAttribute(base + "/type"));
            if (auto size = host.ReadAttribute(base + "/size"))
                cache.SizeKb = ParseCacheSizeKb(*size);
            cache.Ways = host.ReadNumber(base + "/ways_of_associativity");
            cache.LineSize = host.ReadNumber(base + "/coherency_line_size");
            cache.SharedCpus = NonEmpty(host.ReadAttribute(base + "/shared_cpu_list"));
            // Caches are deduplicated by level, type and shared processor list, so an L3 shared as
            // "0-7" is stored once, with FirstCpu 0 because processors are walked in ascending
            // order. When the shared list is missing, the processor's own number is used in its
            // place, so that processor's private caches stay distinct.
            auto key = std::make_tuple(cache.Level.value_or(0), cache.Type.value_or(""),
                                       cache.SharedCpus.value_or(std::to_string(cpu.Cpu)));
            if (seen.insert(key).second)
                caches.push_back(std::move(cache));
        }
    }
    return caches;
}

} // namespace zt::linuxwmi

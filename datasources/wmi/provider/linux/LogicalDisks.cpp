/*
 * Builds the list of mounted file systems backed by a block device. It matches each
 * /proc/self/mountinfo entry to its /proc/diskstats line and to the /sys block disk holding it.
 * The three-argument SelectLogicalDisks matches and removes duplicates. The one-argument overload
 * reads diskstats and the block devices itself, then attaches udev labels by diskstats device
 * name. DecodeUdevEscapes turns /dev/disk/by-label link names back into text.
 */
#include "datasources/wmi/provider/linux/LogicalDisks.h"

#include <map>

#include "datasources/wmi/provider/linux/TextScan.h"

namespace zt::linuxwmi {

namespace {

// Returns everything after the last '/', or the whole string when there is none; a trailing slash
// gives an empty name.
std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The diskstats line of a mount: by its device numbers, else (btrfs and others report an
// anonymous device number) by the device file it was mounted from.
const TDiskStat* DeviceOf(const TLinuxHost& host, const TMount& mount,
                          const std::vector<TDiskStat>& diskstats) {
    // A major number of 0 skips the number match, so only the device-file path below is tried.
    if (mount.Major != 0)
        for (const auto& stat : diskstats)
            if (stat.Major == mount.Major && stat.Minor == mount.Minor)
                return &stat;
    // Sources that are not under /dev/ (such as "proc" or "tmpfs") name no device file, so the
    // mount gets no disk.
    if (mount.Source.rfind("/dev/", 0) != 0)
        return nullptr;
    // Links such as /dev/mapper/root are resolved before the base name is taken, so the name can
    // equal the kernel name used in diskstats.
    std::string name = BaseName(host.ResolveLinks(mount.Source));
    for (const auto& stat : diskstats)
        if (stat.Name == name)
            return &stat;
    return nullptr;
}

// Returns the first disk, in the order of disks, whose own name or any partition name equals name.
const TBlockDevice* WholeDiskOf(const std::string& name, const std::vector<TBlockDevice>& disks) {
    for (const auto& disk : disks) {
        if (disk.Name == name)
            return &disk;
        for (const auto& part : disk.Partitions)
            if (part == name)
                return &disk;
    }
    return nullptr;
}

// Keys are resolved device names. If two label links resolve to one device, emplace keeps the one
// listed first.
std::map<std::string, std::string> LabelsByDevice(const TLinuxHost& host) {
    std::map<std::string, std::string> labels;
    const std::string folder = "/dev/disk/by-label";
    for (const auto& entry : host.ListDir(folder)) {
        std::string device = BaseName(host.ResolveLinks(folder + "/" + entry));
        labels.emplace(device, DecodeUdevEscapes(entry));
    }
    return labels;
}

} // namespace

// Example: "My\x20Disk" gives "My Disk". The test i + 3 < size requires both hex characters to
// exist. If ParseNumber rejects them, the backslash is copied as is and the scan moves on one
// character.
std::string DecodeUdevEscapes(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            if (auto code = ParseNumber<unsigned>(std::string_view(name).substr(i + 2, 2), 16)) {
                out.push_back(static_cast<char>(*code));
                // Together with the loop's ++i, this consumes all four characters of "\xHH".
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

std::vector<TLogicalDisk> SelectLogicalDisks(const TLinuxHost& host,
                                             const std::vector<TDiskStat>& diskstats,
                                             const std::vector<TBlockDevice>& disks) {
    // An unreadable mountinfo gives an empty list, not an error.
    auto mountinfo = host.ReadFile("/proc/self/mountinfo");
    if (!mountinfo)
        return {};
    std::vector<TLogicalDisk> result;
    std::vector<bool> mountsRoot;            // per result: mounted from the file system's root
    std::map<std::string, size_t> byDevice; // device name -> index in result
    for (const TMount& mount : ParseMountInfo(*mountinfo)) {
        const TDiskStat* stat = DeviceOf(host, mount, diskstats);
        // Skips mounts with no diskstats line and mount points that are not directories, such as a
        // bind-mounted single file.
        if (!stat || !host.IsDirectory(mount.MountPoint))
            continue;
        TLogicalDisk disk;
        disk.MountPoint = mount.MountPoint;
        disk.FsType = mount.FsType;
        disk.Source = mount.Source;
        disk.Stat = *stat;
        const TBlockDevice* whole = WholeDiskOf(stat->Name, disks);
        disk.WholeDisk = whole ? whole->Name : stat->Name;
        disk.Removable = whole && whole->Removable;
        // Root is the folder of the file system that this mount shows; "/" means the whole file
        // system.
        bool isRoot = mount.Root == "/";
        // Keyed by kernel device name. A repeated device is either dropped or replaces its earlier
        // row in place, so result keeps the order in which devices first appeared.
        auto known = byDevice.find(stat->Name);
        if (known == byDevice.end()) {
            byDevice.emplace(stat->Name, result.size());
            result.push_back(std::move(disk));
            mountsRoot.push_back(isRoot);
        } else if (isRoot && !mountsRoot[known->second]) {
            // A later mount of the whole file system wins over an earlier bind of a sub-folder.
            result[known->second] = std::move(disk);
            mountsRoot[known->second] = true;
        }
    }
    return result;
}

std::vector<TLogicalDisk> SelectLogicalDisks(const TLinuxHost& host) {
    auto diskstats = host.ReadFile("/proc/diskstats");
    // An unreadable /proc/diskstats is passed as empty text; mounts then find no diskstats line.
    auto result = SelectLogicalDisks(host, ParseDiskStats(diskstats.value_or("")), ReadBlockDevices(host));
    auto labels = LabelsByDevice(host);
    for (auto& disk : result) {
        // Looks up labels by the diskstats name, the same kind of resolved base name that
        // LabelsByDevice uses as its key.
        auto label = labels.find(disk.Stat.Name);
        if (label != labels.end())
            disk.Label = label->second;
    }
    return result;
}

} // namespace zt::linuxwmi

#pragma once
// The machine's logical disks: the mounted file systems that live on a block device, named by
// their mount point. Pseudo and network file systems (proc, tmpfs, overlay, nfs...) have no
// block device and are left out. A device mounted more than once counts once, under its
// mount of the file system's root (a bind mount of a sub-folder or a single file is no disk).
// The performance and the information class both use this list, so their rows join by name.
#include <optional>
#include <string>
#include <vector>

#include "datasources/wmi/provider/linux/LinuxHost.h"
#include "datasources/wmi/provider/linux/ProcFiles.h"
#include "datasources/wmi/provider/linux/SysFiles.h"

namespace zt::linuxwmi {

struct TLogicalDisk {
    std::string MountPoint;
    std::string FsType;
    std::string Source;     // as mounted ("/dev/sda1", "/dev/mapper/root")
    TDiskStat Stat;         // the device's /proc/diskstats line
    std::string WholeDisk;  // the /sys/block disk holding it (itself when not a partition)
    bool Removable = false; // of the whole disk
    std::optional<std::string> Label;
};

// The list from what the caller read already, without labels; the whole disk and its removable
// flag come from disks (without them a disk is its own whole disk, not removable): what the
// performance rows need at every refresh.
std::vector<TLogicalDisk> SelectLogicalDisks(const TLinuxHost& host,
                                             const std::vector<TDiskStat>& diskstats,
                                             const std::vector<TBlockDevice>& disks);
// Everything, labels included, for the information class.
std::vector<TLogicalDisk> SelectLogicalDisks(const TLinuxHost& host);

// Decodes udev's \xHH escapes of /dev/disk/by-label names.
std::string DecodeUdevEscapes(const std::string& name);

} // namespace zt::linuxwmi

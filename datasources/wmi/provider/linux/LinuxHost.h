#pragma once
// What the Linux backend reads the machine through: files below a root folder ("/" for the
// real machine, a small synthetic tree in tests) and the few facts that are no files (clocks,
// file-system space, uname, addresses, time zone). Tests derive from it and override the hooks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::linuxwmi {

struct TFsSpace {
    uint64_t TotalBytes = 0;
    uint64_t FreeBytes = 0;      // free blocks, the reserved ones included
    uint64_t AvailableBytes = 0; // what an unprivileged user may still write
    uint64_t NameMax = 0;
};

struct TUname {
    std::string SysName, NodeName, Release, Version, Machine;
};

struct TIfAddress {
    std::string Interface;
    bool V6 = false;
    std::string Address; // numeric text
    int PrefixLength = 0;
};

struct TZoneInfo {
    std::string Name;                      // "Europe/Berlin"; empty when unknown
    std::string StandardName, DaylightName; // abbreviations ("CET", "CEST")
    int StandardOffsetMinutes = 0;          // east of UTC
    std::optional<int> DaylightOffsetMinutes;
};

class TLinuxHost {
public:
    explicit TLinuxHost(std::string root = "/");
    virtual ~TLinuxHost() = default;

    const std::string& Root() const { return root_; }
    // The file an absolute machine path names below the root.
    std::string Path(std::string_view absolute) const;

    std::optional<std::string> ReadFile(std::string_view absolute) const;
    // The same into buffer, which the caller keeps from file to file so that reading many small
    // files allocates nothing; False when the file cannot be read. A read() that gives less than
    // it asked for ends the text: true of files on disk and of the kernel's one-record files
    // (a process's stat, status and io), not of listings that the kernel hands out in pieces
    // (/proc/net/dev, mountinfo), which ReadFile reads.
    bool ReadSmallFile(std::string_view absolute, std::string& buffer) const;
    // The file's text without surrounding blanks and line breaks (sysfs attributes).
    std::optional<std::string> ReadAttribute(std::string_view absolute) const;
    std::optional<int64_t> ReadNumber(std::string_view absolute) const;
    // Entry names of a folder, sorted; empty when it cannot be read.
    std::vector<std::string> ListDir(std::string_view absolute) const;
    // The number of entries of a folder (only those keep accepts, when given); nothing when it
    // cannot be read (another user's /proc/<pid>/fd). Nothing is stored or sorted.
    std::optional<size_t> CountEntries(std::string_view absolute,
                                       bool (*keep)(std::string_view name) = nullptr) const;
    // The open files of a process, its /proc/<pid>/fd folder given: CountEntries of it, which
    // procfs answers without listing them (the folder's size) where it may be listed and the
    // kernel gives that size.
    std::optional<size_t> CountOpenFiles(std::string_view fdFolder) const;
    std::optional<std::string> ReadLink(std::string_view absolute) const;
    bool Exists(std::string_view absolute) const;
    bool IsDirectory(std::string_view absolute) const;
    // The file a link or a chain of links finally names, as an absolute machine path
    // ("/dev/mapper/root" -> "/dev/dm-0"); the path itself when it is no link.
    std::string ResolveLinks(const std::string& absolute) const;

    // Hooks: the real machine's by default.
    virtual int64_t MonotonicNs() const;
    virtual int64_t RealtimeNs() const; // since 1970-01-01 UTC
    virtual std::optional<TFsSpace> StatVfs(const std::string& mountPoint) const;
    virtual TUname Uname() const;
    virtual long ClockTicks() const;
    virtual long PageSize() const;
    virtual std::string UserName() const;
    virtual std::vector<TIfAddress> Addresses() const;
    virtual TZoneInfo LocalZone() const;
    // Minutes east of UTC of local time at that moment (seconds since 1970).
    virtual int UtcOffsetMinutesAt(int64_t unixSeconds) const;
    virtual std::string Locale() const; // LC_ALL, else LC_MESSAGES, else LANG

private:
    std::string root_;
    bool procCountsOpenFiles_ = false; // the root's /proc is the kernel's and gives fd/'s size
};

} // namespace zt::linuxwmi

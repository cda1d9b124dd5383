/*
 * Implements the machine access of TLinuxHost. Every file read, folder listing and link lookup
 * goes through Path, which puts the root given at construction in front, so the same code reads
 * the real machine or a tree below another folder. The file readers build on each other:
 * ReadAttribute trims ReadFile's text, and ReadNumber parses that. On any open or read failure
 * they give nullopt, false or an empty list rather than throwing. The constructor decides once
 * whether the root's /proc gives a descriptor folder's entry count as its size, and CountOpenFiles
 * uses that decision. Clocks, uname, sysconf values, interfaces and environment come from the
 * running system whatever the root is.
 */
#include "datasources/wmi/provider/linux/LinuxHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <pwd.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zt::linuxwmi {

namespace {

// Strips spaces, tabs, CR and LF from both ends: " 42\n" has begin 1 and end 2, giving "42"; empty
// or all-blank text gives an empty string.
std::string Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

int PrefixOf(const sockaddr* mask) {
    int bits = 0;
    auto count = [&](const unsigned char* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            bits += __builtin_popcount(bytes[i]);
    };
    // An entry without a netmask gets prefix length 0.
    if (!mask)
        return 0;
    if (mask->sa_family == AF_INET)
        count(reinterpret_cast<const unsigned char*>(
                  &reinterpret_cast<const sockaddr_in*>(mask)->sin_addr), 4);
    else if (mask->sa_family == AF_INET6)
        count(reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr, 16);
    return bits;
}

// Folds "." and ".." out of an absolute path.
std::string Normalize(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    // Splits on '/'. Empty parts from doubled slashes and "." are dropped, and ".." drops the part
    // before it but never climbs above the top. "/a/./b/../c" keeps a and c and becomes "/a/c";
    // "/.." becomes "/". The result always starts with '/'.
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(i, end - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// Everything after the first "zoneinfo/" (9 characters) of the link target:
// "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin". Without it the name is empty, which
// LocalZone takes as unknown.
std::string ZoneNameFromLink(const std::string& target) {
    size_t at = target.find("zoneinfo/");
    return at == std::string::npos ? std::string() : target.substr(at + 9);
}

} // namespace

// Trailing slashes are removed so that Path does not double them: "/tmp/tree/" becomes
// "/tmp/tree", while "/" stays as it is.
TLinuxHost::TLinuxHost(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    // This process always has files open: a size of 0 for its own folder is an older kernel's,
    // whose folders have to be listed.
    struct statfs system {};
    struct stat ownFiles {};
    // True only when the root's /proc is procfs and this process's own fd folder has a nonzero
    // size. A tree without procfs mounted at its /proc fails the type check, so CountOpenFiles
    // lists its folders.
    procCountsOpenFiles_ = ::statfs(Path("/proc").c_str(), &system) == 0 &&
                           system.f_type == PROC_SUPER_MAGIC &&
                           ::stat(Path("/proc/self/fd").c_str(), &ownFiles) == 0 && ownFiles.st_size > 0;
}

// "/tmp/tree" with "/proc/stat" gives "/tmp/tree/proc/stat", so the argument has to start with
// '/'.
std::string TLinuxHost::Path(std::string_view absolute) const {
    if (root_ == "/")
        return std::string(absolute);
    return root_ + std::string(absolute);
}

// Reads in 8 KiB chunks until read gives 0 rather than trusting the file's size. EINTR is retried;
// any other error discards the text read so far.
std::optional<std::string> TLinuxHost::ReadFile(std::string_view absolute) const {
    int fd = ::open(Path(absolute).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// The buffer grows to at least 4096 bytes and is read into directly. A 5000-byte file fills the
// first 4096, so the buffer doubles to 8192; the next read gives 904, filled is 5000 and the loop
// ends. An empty file gives true and an empty buffer.
bool TLinuxHost::ReadSmallFile(std::string_view absolute, std::string& buffer) const {
    int fd = ::open(Path(absolute).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (buffer.size() < 4096)
        buffer.resize(4096);
    size_t filled = 0;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        filled += static_cast<size_t>(got);
        if (filled < buffer.size())
            break;
        buffer.resize(buffer.size() * 2); // full: there may be more
    }
    ::close(fd);
    buffer.resize(filled);
    return true;
}

std::optional<std::string> TLinuxHost::ReadAttribute(std::string_view absolute) const {
    auto text = ReadFile(absolute);
    if (!text)
        return std::nullopt;
    return Trim(*text);
}

// The whole trimmed text has to be one base-10 number: "-1" gives -1, while "42 kB" or "0x10" give
// nothing. errno is reset first because strtoll only sets it on overflow, which also gives
// nothing.
std::optional<int64_t> TLinuxHost::ReadNumber(std::string_view absolute) const {
    auto text = ReadAttribute(absolute);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

// Sorted so that callers see the same order whatever order readdir gives.
std::vector<std::string> TLinuxHost::ListDir(std::string_view absolute) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(Path(absolute).c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Unlike ListDir, an unreadable folder gives nothing rather than 0, so callers can tell it from an
// empty one. Without keep, every entry other than "." and ".." counts.
std::optional<size_t> TLinuxHost::CountEntries(std::string_view absolute,
                                               bool (*keep)(std::string_view name)) const {
    DIR* dir = ::opendir(Path(absolute).c_str());
    if (!dir)
        return std::nullopt;
    size_t count = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != ".." && (!keep || keep(name)))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Listing a process's descriptors makes the kernel build an entry for each: the largest cost of
// reading every process. Since Linux 6.2 procfs gives their number as the folder's size.
std::optional<size_t> TLinuxHost::CountOpenFiles(std::string_view fdFolder) const {
    if (!procCountsOpenFiles_)
        return CountEntries(fdFolder);
    const std::string path = Path(fdFolder);
    struct stat folder {};
    // Only where listing it is allowed: another user's folder answers nothing, as a listing does.
    if (::access(path.c_str(), R_OK | X_OK) != 0 || ::stat(path.c_str(), &folder) != 0)
        return std::nullopt;
    // Under procfs that gives fd/'s size; this size is the number of open descriptors.
    return static_cast<size_t>(folder.st_size);
}

std::optional<std::string> TLinuxHost::ReadLink(std::string_view absolute) const {
    char buffer[4096];
    ssize_t got = ::readlink(Path(absolute).c_str(), buffer, sizeof buffer);
    // readlink does not end the text with a NUL and gives its length. A result that fills all 4096
    // bytes may have been cut short, so it is refused.
    if (got < 0 || static_cast<size_t>(got) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(got));
}

bool TLinuxHost::Exists(std::string_view absolute) const {
    struct stat info {};
    return ::stat(Path(absolute).c_str(), &info) == 0;
}

bool TLinuxHost::IsDirectory(std::string_view absolute) const {
    struct stat info {};
    return ::stat(Path(absolute).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Follows at most 16 links and stops at the first path that is no link, so a loop of links ends
// wherever the 16th hop lands.
std::string TLinuxHost::ResolveLinks(const std::string& absolute) const {
    std::string path = absolute;
    for (int hop = 0; hop < 16; ++hop) {
        auto target = ReadLink(path);
        if (!target)
            break;
        // An absolute target is a machine path, which the next ReadLink maps below the root again.
        // A relative target replaces the last part: "/dev/mapper/root" to "../dm-0" gives
        // "/dev/mapper/../dm-0", normalized to "/dev/dm-0".
        if (!target->empty() && target->front() == '/') {
            path = *target;
        } else {
            size_t slash = path.rfind('/');
            path = path.substr(0, slash + 1) + *target;
        }
        path = Normalize(path);
    }
    return path;
}

int64_t TLinuxHost::MonotonicNs() const {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast to 64 bits comes before the multiplication so that it cannot overflow where time_t
    // is 32 bits.
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t TLinuxHost::RealtimeNs() const {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::optional<TFsSpace> TLinuxHost::StatVfs(const std::string& mountPoint) const {
    struct statvfs info {};
    if (::statvfs(Path(mountPoint).c_str(), &info) != 0)
        return std::nullopt;
    TFsSpace space;
    // statvfs counts blocks in f_frsize units; f_bsize is used where that is 0. 1000 blocks of
    // 4096 give 4,096,000 bytes.
    uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    space.TotalBytes = uint64_t(info.f_blocks) * unit;
    space.FreeBytes = uint64_t(info.f_bfree) * unit;
    space.AvailableBytes = uint64_t(info.f_bavail) * unit;
    space.NameMax = info.f_namemax;
    return space;
}

TUname TLinuxHost::Uname() const {
    utsname info {};
    TUname result;
    if (::uname(&info) != 0)
        return result;
    result.SysName = info.sysname;
    result.NodeName = info.nodename;
    result.Release = info.release;
    result.Version = info.version;
    result.Machine = info.machine;
    return result;
}

// sysconf gives -1 when it fails, so the fallbacks here and in PageSize keep divisors positive.
long TLinuxHost::ClockTicks() const {
    long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}

long TLinuxHost::PageSize() const {
    long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? size : 4096;
}

// Looks up the real user id with a 16 KiB buffer; an unknown id or a failed lookup gives an empty
// name.
std::string TLinuxHost::UserName() const {
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return {};
}

std::vector<TIfAddress> TLinuxHost::Addresses() const {
    std::vector<TIfAddress> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    // One result per IPv4 or IPv6 address, so an interface can appear several times; entries of
    // other families or without a name or address are skipped. Text is copied out before
    // freeifaddrs frees the list.
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_addr || !item->ifa_name)
            continue;
        int family = item->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_addr);
        if (!::inet_ntop(family, raw, text, sizeof text))
            continue;
        result.push_back({item->ifa_name, family == AF_INET6, text, PrefixOf(item->ifa_netmask)});
    }
    ::freeifaddrs(list);
    return result;
}

TZoneInfo TLinuxHost::LocalZone() const {
    TZoneInfo zone;
    if (auto link = ReadLink("/etc/localtime"))
        zone.Name = ZoneNameFromLink(*link);
    if (zone.Name.empty())
        if (auto text = ReadAttribute("/etc/timezone"))
            zone.Name = *text;
    // Offsets of this year's January and July: the one without daylight saving is standard.
    ::tzset();
    // Noon of January 1 and July 1 of the current year, with tm_isdst -1 so that mktime decides.
    // Sorting by tm_isdst rather than by month also fits zones whose summer is in January. A zone
    // without daylight saving writes the standard fields twice and leaves DaylightOffsetMinutes
    // empty.
    time_t now = ::time(nullptr);
    tm today {};
    ::localtime_r(&now, &today);
    for (int month : {0, 6}) {
        tm probe {};
        probe.tm_year = today.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        time_t at = ::mktime(&probe);
        tm local {};
        ::localtime_r(&at, &local);
        int minutes = static_cast<int>(local.tm_gmtoff / 60);
        if (local.tm_isdst > 0) {
            zone.DaylightOffsetMinutes = minutes;
            zone.DaylightName = local.tm_zone ? local.tm_zone : "";
        } else {
            zone.StandardOffsetMinutes = minutes;
            zone.StandardName = local.tm_zone ? local.tm_zone : "";
        }
    }
    return zone;
}

// tm_gmtoff is seconds east of UTC: 3600 gives 60 and 19800 gives 330. A moment localtime_r cannot
// convert gives 0.
int TLinuxHost::UtcOffsetMinutesAt(int64_t unixSeconds) const {
    time_t at = static_cast<time_t>(unixSeconds);
    tm local {};
    if (!::localtime_r(&at, &local))
        return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

// A variable that is set but empty is skipped; with none of them set the result is empty.
std::string TLinuxHost::Locale() const {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace zt::linuxwmi

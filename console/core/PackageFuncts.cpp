/*
 * Loads connection pack libraries, checking their plug-in interface version, and runs each pack
 * operation through a short-lived TPackCall that loads, binds, calls and frees. Package base names
 * and versions come from a single "<base>;<version>" value per package in the store. Small icons
 * are cached per package under one mutex. Packages whose Small.bmp could not be loaded are
 * remembered with a file stamp, so repeated paints do not decode the file again until it changes.
 */
#include "console/core/PackageFuncts.h"

#include "console/core/Logs.h"

#include "common/FileNameCheck.h"
#include "common/Ping.h"
#include "common/PluginAbi.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/Misc.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <stdexcept>

namespace zt {

namespace {

// Thrown for every load failure except the version mismatch.
constexpr char LibraryNotFound[] = "Package_LoadLibrary: Library not found";

std::string PackageFolder(const std::string& package) { return AppFolder() + "Packages/" + package + "/"; }

// The package's store value; false when the Packages subkey cannot be read.
bool ReadPackageValue(const std::string& package, std::string& value) {
    // Cleared first, so a missing value or a non-text value leaves it empty.
    value.clear();
    TRegTree tree = TRegStore().Snapshot();
    if (!tree.KeyExists(PackagesKeyPath))
        return false;
    const TRegValue* found = tree.FindValue(PackagesKeyPath, package);
    // A value of another type leaves value empty but still answers true. Callers then see an empty
    // base or version rather than an unreadable subkey.
    if (found && found->Type == TRegType::SZ)
        value = found->Data;
    return true;
}

// One pack call: the library stays loaded for this object's lifetime only.
class TPackCall {
public:
    // handle_ is declared last and so initialised last. When Package_LoadLibrary throws, the
    // constructor fails, the destructor does not run and nothing is freed.
    TPackCall(const std::string& package, const char* wrapper)
        : package_(package), wrapper_(wrapper), handle_(Package_LoadLibrary(package)) {}
    // The returned text must be taken before this runs: in the wrappers the return value is built
    // before the locals are destroyed, so the library is still loaded while it is read.
    ~TPackCall() { Package_FreeLibrary(handle_); }
    TPackCall(const TPackCall&) = delete;
    TPackCall& operator=(const TPackCall&) = delete;

    template <class Fn>
    Fn Bind(const char* operation) const {
        // When the symbol is missing, the throw unwinds through the destructor, so the library is
        // freed before the caller sees the error.
        void* address = dlsym(handle_, operation);
        if (!address)
            throw std::runtime_error(std::string(wrapper_) + ": the pack of package \"" + package_ +
                                     "\" lacks the operation \"" + operation + "\".");
        // Fn must match the export's real signature; nothing beyond the interface version checks
        // it.
        return reinterpret_cast<Fn>(address);
    }

private:
    std::string package_;
    const char* wrapper_;
    PackageLibraryHandle handle_;
};

void LogReachabilityUnknown() {
    const std::string text =
        "No ICMP socket can be opened (net.ipv4.ping_group_range excludes this user and "
        "CAP_NET_RAW is not held): machines count as reachable, and a lost connection shows "
        "only as failed reads.";
    // Before the error logs exist, the note goes to stderr instead.
    if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->Add("", text, false, Now());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Unknown reachability counts as reachable (a machine that may send no ICMP echo must not see
// every connection as lost), so say once that lost connections then show only as failed reads.
void NoteIcmpOnce() {
    static std::once_flag checked;
    // Runs the check once per process even with concurrent callers; later calls return at once.
    std::call_once(checked, [] {
        if (!IcmpEchoPossible())
            LogReachabilityUnknown();
    });
}

// ---- the icon cache (package names compare without case, as in the store) --------------------

std::string CacheKey(const std::string& package) { return LowerCase(package); }

// Guards both the icon cache and the misses map.
std::mutex& IconCacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, QImage>& PackageIconCache() {
    static std::map<std::string, QImage> cache;
    return cache;
}

// A package whose Small.bmp is missing or unreadable: the file as it was then ("" when there
// was none). The page tree asks for a connection's icon at every paint of its row, and trying to
// decode a file costs far more than looking at it.
std::map<std::string, std::string>& PackageIconMisses() {
    static std::map<std::string, std::string> misses;
    return misses;
}

// Joins inode, size and modification time in seconds and nanoseconds, so a rewritten or replaced
// file gives a new stamp. A failed stat gives "", so a file missing at both looks counts as
// unchanged.
std::string FileStamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "";
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + ":" + std::to_string(info.st_mtim.tv_nsec);
}

bool LoadBitmap(const std::string& package, const char* file, QImage& bitmap) {
    // Checked before any path is built from the name.
    if (!IsSafeFileName(package))
        return false;
    // Read through the shared reader, which takes nothing but a regular file.
    std::string bytes;
    // Decoded into a local so bitmap stays untouched on failure; the format is forced to BMP.
    QImage loaded;
    if (!ReadFileBytes(PackageFolder(package) + file, bytes, nullptr) ||
        !loaded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), qsizetype(bytes.size()), "BMP"))
        return false;
    bitmap = loaded;
    return true;
}

} // namespace

// ---- Loading -------------------------------------------------------------------------------

PackageLibraryHandle Package_LoadLibrary(const std::string& package) {
    std::string file = PackageFileName(package, PackLibraryExt);
    // Both names come from outside (the store, a package's Config.txt): each must stay one
    // component inside the Packages folder.
    if (!IsSafeFileName(package) || !IsSafeFileName(file))
        throw std::runtime_error(LibraryNotFound);
    // RTLD_NOW resolves every symbol here, so an unresolved one fails the load rather than a later
    // call. RTLD_LOCAL keeps one pack's symbols from binding another's.
    PackageLibraryHandle handle = dlopen((PackageFolder(package) + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(LibraryNotFound);
    auto version = reinterpret_cast<zt_AbiVersion_fn>(dlsym(handle, "ZtAbiVersion"));
    // A library without ZtAbiVersion reads as version 0 and goes through the same comparison.
    uint32_t got = version ? version() : 0;
    if (got != ZT_ABI_VERSION) {
        // No TPackCall owns the handle yet, so it is closed here before throwing.
        dlclose(handle);
        throw std::runtime_error("Package_LoadLibrary: the pack of package \"" + package + "\" was built for "
                                 "plug-in interface version " + std::to_string(got) +
                                 ", this program uses version " + std::to_string(ZT_ABI_VERSION) + ".");
    }
    return handle;
}

void Package_FreeLibrary(PackageLibraryHandle handle) {
    if (handle)
        dlclose(handle);
}

// ---- Pack calls ----------------------------------------------------------------------------

std::string PackShowConnection(void* parentWindow, const std::string& package, const std::string& caption,
                               const std::string& nextCaption, const std::string& existing) {
    // The wrapper name only feeds the missing-operation error text.
    TPackCall call(package, "PackShowConnection");
    auto showConnection = call.Bind<zt_ShowConnection_fn>("ShowConnection");
    abi::TextSink result;
    showConnection(result.Out(), parentWindow, caption.c_str(), nextCaption.c_str(), existing.c_str());
    return result.Text();
}

std::string PackGetConnectionInfo(const std::string& package) {
    TPackCall call(package, "PackGetConnectionInfo");
    auto getInfo = call.Bind<zt_GetConnectionInfoForDatasources_fn>("GetConnectionInfoForDatasources");
    abi::TextSink text;
    getInfo(text.Out());
    return text.Text();
}

bool PackConnectionAvailable(const std::string& package, const std::string& parameters) {
    // Runs before the pack is loaded, so the note is logged even when the load fails.
    NoteIcmpOnce();
    TPackCall call(package, "PackConnectionAvailable");
    auto available = call.Bind<zt_ConnectionAvailable_fn>("ConnectionAvailable");
    // Any nonzero int from the pack counts as available.
    return available(parameters.c_str()) != 0;
}

int PackRefreshIntervalLimitWarning(const std::string& package) {
    TPackCall call(package, "PackRefreshIntervalLimitWarning");
    return call.Bind<zt_GetRefreshIntervalLimitWarning_fn>("GetRefreshIntervalLimitWarning")();
}

std::string PackCantRetrieveMetricWarning(const std::string& package, int index) {
    TPackCall call(package, "PackCantRetrieveMetricWarning");
    auto warning = call.Bind<zt_OnConnectionCantRetrieveMetricWarning_fn>("OnConnectionCantRetrieveMetricWarning");
    abi::TextSink text;
    warning(text.Out(), index);
    return text.Text();
}

std::vector<std::string> PackCantRetrieveMetricWarnings(const std::string& package) {
    std::vector<std::string> warnings;
    // Each ask is a full load, bind, call and free. For example, a pack with three lines is loaded
    // four times, and the fourth, empty answer stops the loop.
    for (int index = 0; index < MaxPackWarnings; ++index) {
        std::string line = PackCantRetrieveMetricWarning(package, index);
        if (line.empty())
            break;
        warnings.push_back(line);
    }
    return warnings;
}

// ---- Installed packages --------------------------------------------------------------------

std::vector<std::string> ListInstalledPackages() {
    std::vector<std::string> names;
    for (const TRegValue& value : TRegStore().Values(PackagesKeyPath))
        names.push_back(value.Name);
    return names;
}

// Lists every name just to count them.
int InstalledPackageCount() { return int(ListInstalledPackages().size()); }

std::string PackageFileName(const std::string& package, const std::string& ext) {
    std::string value;
    if (!ReadPackageValue(package, value))
        return "";
    size_t semicolon = value.find(';');
    std::string base = semicolon == std::string::npos ? "" : value.substr(0, semicolon);
    // "Wmi;2.1" with ext "so" gives "Wmi.so"; a value "Wmi" without ";" gives ".so".
    return base + "." + ext;
}

std::string PackageVersion(const std::string& package) {
    std::string value;
    if (!ReadPackageValue(package, value))
        return "";
    size_t semicolon = value.find(';');
    // "Wmi;2.1" gives "2.1"; "Wmi" gives "Wmi".
    return semicolon == std::string::npos ? value : value.substr(semicolon + 1);
}

std::vector<std::string> ListPackageDatasources(const std::string& package) {
    // Loads the pack, so this throws when the pack cannot be loaded or lacks the operation.
    TDatasourceConnectionInfo map(PackGetConnectionInfo(package));
    std::vector<std::string> names;
    for (int i = 0; i < map.SectionCount(); ++i) {
        std::string name = map.SectionName(i);
        // A name without "]" is kept whole, since find gives npos and substr then takes
        // everything.
        names.push_back(name.substr(0, name.find(']'))); // the text up to the first "]"
    }
    return names;
}

// ---- Icons ---------------------------------------------------------------------------------

void LoadPackageLargeIcon(const std::string& package, QImage& bitmap) {
    // Never cached: every call reads the file.
    if (!LoadBitmap(package, "Large.bmp", bitmap))
        throw std::runtime_error("LoadPackageLargeIcon: Cannot open file \"" + PackageFolder(package) +
                                 "Large.bmp\".");
}

void LoadPackageSmallIcon(const std::string& package, QImage& bitmap) {
    // Held for the whole call, file read included, so two threads asking for the same package do
    // not both decode it.
    std::lock_guard<std::mutex> hold(IconCacheLock());
    auto& cache = PackageIconCache();
    // Keys are lower case, so "Wmi" and "WMI" share one entry.
    if (auto cached = cache.find(CacheKey(package)); cached != cache.end()) {
        bitmap = cached->second;
        return;
    }
    // Unsafe names get the placeholder without being cached or recorded as a miss.
    if (!IsSafeFileName(package)) {
        bitmap = PackagePlaceholderIcon();
        return;
    }
    const std::string stamp = FileStamp(PackageFolder(package) + "Small.bmp");
    auto& misses = PackageIconMisses();
    // Skips the read when the file's stamp equals the one recorded at the last failure; a changed
    // or newly created file reads again.
    if (auto missed = misses.find(CacheKey(package)); missed != misses.end() && missed->second == stamp) {
        bitmap = PackagePlaceholderIcon();
        return;
    }
    if (!LoadBitmap(package, "Small.bmp", bitmap)) {
        bitmap = PackagePlaceholderIcon();
        // Records the stamp taken before the load attempt.
        misses[CacheKey(package)] = stamp;
        return;
    }
    // A success drops any recorded miss, so the cache alone decides from now on.
    misses.erase(CacheKey(package));
    cache[CacheKey(package)] = bitmap;
}

QImage PackagePlaceholderIcon() {
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(qRgb(128, 0, 128));
    return icon;
}

void ForgetPackageIcon(const std::string& package) {
    // Takes the same lock as the loader, so a forget never interleaves with a load that is
    // updating the maps.
    std::lock_guard<std::mutex> hold(IconCacheLock());
    PackageIconCache().erase(CacheKey(package));
    PackageIconMisses().erase(CacheKey(package));
}

} // namespace zt

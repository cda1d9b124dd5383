#pragma once
// The console's side of installed packages: each package has a folder AppFolder()/Packages/<name>
// with its connection pack library "<base>.so", its pages file "<base>.pag" and the icons
// "Large.bmp" and "Small.bmp", and a value "<name>" = "<base>;<version>" under the store's
// subkey Packages.
//
// A pack is never kept loaded: every wrapper loads the library that is on disk at that moment,
// binds the one operation it needs, calls it and frees the library again, in the caller's
// thread. A pack may therefore be replaced or removed while the console runs.
#include <QImage>

#include <string>
#include <vector>

namespace zt {

// The extensions PackageFileName is asked for.
inline constexpr char PackLibraryExt[] = "so";
inline constexpr char PackPagesExt[] = "pag";
// The most warning lines a pack is asked for (indexes 0 to 50).
inline constexpr int MaxPackWarnings = 51;

// ---- Loading -------------------------------------------------------------------------------

// The handle of one pack call (a dlopen handle); null is no library.
using PackageLibraryHandle = void*;

// Loads AppFolder()/Packages/<package>/<PackageFileName(package, PackLibraryExt)>. Throws
// std::runtime_error "Package_LoadLibrary: Library not found" when it cannot be loaded (a missing
// file or value, a broken library, or a package or base name that is not a single path
// component), and "Package_LoadLibrary: ..." naming the versions when the library was built for
// another plug-in interface version.
PackageLibraryHandle Package_LoadLibrary(const std::string& package);
// Frees the handle when it is not null.
void Package_FreeLibrary(PackageLibraryHandle handle);

// ---- Pack calls (each: load, bind, call, free) ---------------------------------------------
// A pack that lacks the operation fails the call with "<wrapper>: the pack of package "<name>"
// lacks the operation "<operation>"." after the library has been freed.

// The pack's connection dialog over parentWindow (the caller's QWidget, passed as void* since
// core has no widgets; may be null). Answers the parameter lines after OK, "" after Cancel.
// GUI thread only.
std::string PackShowConnection(void* parentWindow, const std::string& package, const std::string& caption,
                               const std::string& nextCaption, const std::string& existing);
// The datasource map: "[Datasource]" sections, each followed by parameter=name lines.
std::string PackGetConnectionInfo(const std::string& package);
// True when the machine of the parameter lines answers. A pack on a machine that can open no
// ICMP socket answers true; the first call notes that in the log once.
bool PackConnectionAvailable(const std::string& package, const std::string& parameters);
// The lowest recommended refresh interval, in seconds.
int PackRefreshIntervalLimitWarning(const std::string& package);
// The index-th warning line ("dataset;object;metric=text"), "" after the last.
std::string PackCantRetrieveMetricWarning(const std::string& package, int index);
// The warning lines from index 0 on, up to the first empty one (at most MaxPackWarnings asks).
std::vector<std::string> PackCantRetrieveMetricWarnings(const std::string& package);

// ---- Installed packages --------------------------------------------------------------------

// The value names of the Packages subkey, in store order; empty when it cannot be read.
std::vector<std::string> ListInstalledPackages();
int InstalledPackageCount();
// The base name (the value before its first ";"), "." and ext; a missing value or one without
// ";" gives an empty base (".so"). Empty when the Packages subkey cannot be read.
std::string PackageFileName(const std::string& package, const std::string& ext);
// The value after its first ";" (the whole value without one); empty when the subkey cannot
// be read.
std::string PackageVersion(const std::string& package);
// The datasource names of the pack's map (its bracketed section lines), in the map's order.
std::vector<std::string> ListPackageDatasources(const std::string& package);

// ---- Icons ---------------------------------------------------------------------------------
// Both are Windows bitmaps in which purple (clPurple, RGB 128,0,128) stands for transparent; the
// image lists that show them apply that.

// "Large.bmp" of the package's folder. Throws std::runtime_error
// "LoadPackageLargeIcon: Cannot open file "<path>"." when it cannot be read.
void LoadPackageLargeIcon(const std::string& package, QImage& bitmap);
// "Small.bmp", cached per package from the first successful load on (a later call reads no
// file). A package without a readable Small.bmp gets PackagePlaceholderIcon, which is not cached:
// the file is looked at (not read) again at every call, and read when it has changed.
void LoadPackageSmallIcon(const std::string& package, QImage& bitmap);
// 16 x 16, all purple: an empty icon once the transparent colour is applied.
QImage PackagePlaceholderIcon();
// Drops the package's cached small icon (after its removal or reinstallation).
void ForgetPackageIcon(const std::string& package);

} // namespace zt

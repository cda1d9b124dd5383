#pragma once
// Installing and removing packages. A package archive ("*.zpk") is a zip archive protected with
// the package password (setting Keys\PackagePassword). It holds:
//   Config.txt           name=value lines: ARCHIVE, NAME, VERSION, FILENAME, DATASOURCE0, 1, ...
//   *.pag *.so *.bmp *.dat  the files of the package folder (pages file, connection pack, icons)
//   one nested archive per datasource (named in its DATASOURCEn line, protected with the same
//   password) holding the datasource's files and, inside it, "AssistanceFiles.dat" with its
//   assistance pages.
// Installed, a package has AppFolder/Packages/<NAME>/ and the value Packages\<NAME> =
// "<FILENAME>;<VERSION>"; each datasource AppFolder/Datasources/<name>/ (with "Assistance/")
// and the value Datasources\<name> = its library's file name. A datasource is installed by the
// first package that needs it and removed with the last one.
//
// Everything runs in the GUI thread. Refusals and failures are shown through the notifier.
#include <cstdint>
#include <string>
#include <vector>

namespace zt {

// The archive format this console reads (Config.txt's ARCHIVE).
inline constexpr char PackageArchiveVersion[] = "1.0.0";
// The largest file a package may unpack (its uncompressed size).
inline constexpr std::uint64_t MaxPackageEntrySize = std::uint64_t(512) << 20;
// The most one install may unpack in all (the package's files, its nested archives and their
// contents): a few times the largest real package.
inline constexpr std::uint64_t MaxPackageInstallSize = std::uint64_t(2) << 30;

// What one install may unpack: each entry, and everything together. The sizes the archives
// state are checked before anything is written, and the bytes are counted again while writing.
struct TPackageLimits {
    std::uint64_t MaxEntrySize = MaxPackageEntrySize;
    std::uint64_t MaxInstallSize = MaxPackageInstallSize;
};

struct TPackageDatasource {
    std::string Name;
    std::string Version;     // the datasource version the package requires
    std::string ArchiveName; // the nested archive in the package archive
    bool operator==(const TPackageDatasource&) const = default;
};

// Config.txt. Names are looked up without case, the first line of a name counts; the
// datasource lines run from DATASOURCE0 up to the first missing (or empty) number.
struct TPackageConfig {
    std::string ArchiveVersion;
    std::string Name;
    std::string Version;
    std::string FileName; // base name of the pack library and the pages file
    std::vector<TPackageDatasource> Datasources;
};
TPackageConfig ParsePackageConfig(const std::string& text);

// Installs a package file. Every check is made, and every file unpacked into a staging folder,
// before anything is placed; a file the install replaces is moved aside into the staging folder
// and moved back when a later step fails. A refused or failed install leaves folders and settings
// as they were, after a box that says why (naming the entry of the package, never the staging
// folder). Answers the installed package's name, or "" when nothing was installed. The caller
// loads the new datasources afterwards (Datasource_LoadAll).
std::string Package_Install(const std::string& fileName, const TPackageLimits& limits = {});
// The box after a successful install.
std::string PackageInstalledText(const std::string& name);

// Removes an installed package after asking, together with each of its datasources that no
// other installed package uses (unloaded first). Refuses, with a box, while a live connection
// uses the package. Answers true when the package was removed (folders that could not be
// deleted are reported and left). Throws what asking the packs for their datasources throws
// ("Package_LoadLibrary: Library not found"), with nothing changed.
bool Package_Remove(const std::string& name);

} // namespace zt

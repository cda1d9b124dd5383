#include "console/core/PackageInstall.h"

#include "common/FileNameCheck.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/MetricCatalog.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ZipArchive.h"
#include "console/core/ports/INotifierPort.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zt {

namespace {

constexpr char CrLf[] = "\r\n";
constexpr char ConfigEntryName[] = "Config.txt";
constexpr char AssistanceArchiveName[] = "AssistanceFiles.dat";
constexpr char AssistanceFolderName[] = "Assistance";
constexpr char CatalogFileName[] = "Metrics.cfg";
constexpr std::uint64_t MaxConfigSize = 1 << 20;

constexpr char PackageFileMissingText[] = "Package file does not exist.";
constexpr char InvalidArchiveText[] = "Invalid or incompatible package archive.";

// The files of the package folder, by extension (the nested datasource archives among them).
const char* const PackageFolderExtensions[] = {PackPagesExt, PackLibraryExt, "bmp", "dat"};

// A request the installer turns down: the box to show, and nothing changed.
class EPackageRefused : public std::runtime_error {
public:
    EPackageRefused(TBoxKind kind, const std::string& text) : std::runtime_error(text), Kind(kind) {}
    const TBoxKind Kind;
};

[[noreturn]] void Refuse(TBoxKind kind, const std::string& text) { throw EPackageRefused(kind, text); }

// The archive breaks the package format or holds something that may not be unpacked.
[[noreturn]] void RefuseInvalid(const std::string& detail) {
    Refuse(TBoxKind::Error, std::string(InvalidArchiveText) + CrLf + CrLf + detail);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The package could be read but not installed here (no room, something in the way, settings
// that cannot be written).
std::string InstallFailedText(const std::string& name, const std::string& detail) {
    return "Package " + Quoted(name) + " could not be installed." + CrLf + CrLf + detail;
}

[[noreturn]] void RefuseInstall(const std::string& name, const std::string& detail) {
    Refuse(TBoxKind::Error, InstallFailedText(name, detail));
}

std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t KiB = 1024, MiB = KiB << 10, GiB = MiB << 10;
    if (bytes >= GiB && bytes % GiB == 0)
        return std::to_string(bytes / GiB) + " GiB";
    if (bytes >= MiB)
        return std::to_string((bytes + MiB - 1) / MiB) + " MiB";
    return std::to_string((bytes + KiB - 1) / KiB) + " KiB";
}

// Why an entry or a nested archive could not be read, in words a user can act on.
std::string ZipFaultText(const EZipError& error) {
    switch (error.Fault) {
    case TZipFault::NotAnArchive:
        return "It is not a valid zip archive.";
    case TZipFault::NoPassword:
    case TZipFault::WrongPassword:
        return "The package password does not open it.";
    case TZipFault::Damaged:
        return "Its data is damaged.";
    case TZipFault::SizeMismatch:
        return "It holds more data than its stated size.";
    case TZipFault::Unsupported:
        return "It is compressed or encrypted in a way this console cannot read.";
    case TZipFault::TooLarge:
    case TZipFault::Refused:
    case TZipFault::CannotWrite:
    case TZipFault::Other:
        break;
    }
    std::string reason = error.Reason;
    if (!reason.empty() && reason.back() != '.')
        reason += '.';
    return reason;
}

bool HasExtension(const std::string& name, const std::string& ext) {
    const std::string suffix = "." + ext;
    return name.size() > suffix.size() &&
           SameText(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// A file of the archive's top level that belongs in the package folder.
bool IsPackageFolderEntry(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return false;
    for (const char* ext : PackageFolderExtensions)
        if (HasExtension(name, ext))
            return true;
    return false;
}

// Every component of an entry's path must be a plain name (a folder entry's closing "/" aside).
bool IsSafeEntryPath(std::string path, std::string* why) {
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        if (!IsSafeFileName(path.substr(start, slash - start), why))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

void CheckEntries(ZipArchive& archive, const std::string& label) {
    for (const TZipEntryInfo& entry : archive.ListEntries()) {
        std::string why;
        if (!IsSafeArchiveEntry(entry, MaxPackageEntrySize, &why) || !IsSafeEntryPath(entry.Name, &why))
            RefuseInvalid("The entry " + Quoted(entry.Name) + " of " + Quoted(label) +
                          " cannot be unpacked. " + why);
    }
}

void CheckName(const std::string& what, const std::string& name, const char* forbidden) {
    std::string why;
    if (!IsSafeFileName(name, &why))
        RefuseInvalid("The " + what + " " + Quoted(name) + " is not a plain file name. " + why);
    if (name.find_first_of(forbidden) != std::string::npos)
        RefuseInvalid("The " + what + " " + Quoted(name) + " may not contain \"" + forbidden + "\".");
}

std::string CompatibilityText(const std::string& archiveVersion) {
    return std::string("This package is not compatible with this console.") + CrLf + CrLf +
           "Either you are trying to install an old package, or you have an old version" + CrLf +
           "of the console and need to upgrade." + CrLf + CrLf +
           "Package Achive Version: " + archiveVersion + CrLf + "Console Version: " + ProductVersion;
}

std::string AlreadyInstalledText(const std::string& name) {
    return "Package " + Quoted(name) + " is already installed." + CrLf + CrLf +
           "Please uninstall any old packages before installing new ones.";
}

// Dotted versions part by part: numbers as numbers, anything else as text; a missing part
// counts as 0 ("1.2" equals "1.2.0"). Negative, zero or positive like a comparison.
int CompareVersions(const std::string& a, const std::string& b) {
    // The next part from at (moved past it and its "."); "0" past the end.
    auto next = [](const std::string& text, size_t& at) {
        if (at >= text.size())
            return std::string("0");
        const size_t end = std::min(text.find('.', at), text.size());
        std::string part = text.substr(at, end - at);
        at = end + 1;
        return part;
    };
    auto number = [](const std::string& part, unsigned long long& value) {
        const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
        return !part.empty() && result.ec == std::errc() && result.ptr == part.data() + part.size();
    };
    for (size_t i = 0, j = 0; i < a.size() || j < b.size();) {
        const std::string x = next(a, i), y = next(b, j);
        unsigned long long nx = 0, ny = 0;
        const bool numbers = number(x, nx) && number(y, ny);
        if (numbers && nx != ny)
            return nx < ny ? -1 : 1;
        if (!numbers && x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::string OtherVersionText(const TPackageDatasource& datasource, const std::string& installed) {
    return "This package uses datasource \"" + datasource.Name + "\" which is already installed." + CrLf +
           "The package requires version " + datasource.Version +
           " of the datasource whilst you have version " + installed + " installed." + CrLf + CrLf +
           "You cannot install packages that use different versions of datasources. If the package "
           "you are trying to install" + CrLf +
           "is a latest release, you must upgrade an existing package you have installed that uses "
           "this datasource.";
}

// A folder beside the program's own folders that holds what an install unpacks until it is
// placed; removed with everything left in it.
class TStagingFolder {
public:
    TStagingFolder() {
        fs::create_directories(AppFolder());
        std::string pattern = AppFolder() + ".install-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("Cannot create a folder for the install in " + Quoted(AppFolder()) +
                                     ": " + std::strerror(errno) + ".");
        path_ = pattern;
    }
    ~TStagingFolder() {
        std::error_code ignored;
        if (!keep_)
            fs::remove_all(path_, ignored);
    }
    // Leaves the folder behind: it holds files that could not be set back.
    void Keep() { keep_ = true; }
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
    bool keep_ = false;
};

// Placing a staged file or folder failed; the text names the place in the program folder.
class EPlacementFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Moves staged folders to their places and can set everything back: a folder that did not
// exist is renamed into place whole; into one that exists (left behind by an earlier removal)
// each file is moved over its namesake, which is first moved aside so that Undo can bring it
// back. A file where the package has a folder, or the other way round, is refused.
class TPlacement {
public:
    explicit TPlacement(fs::path aside) : aside_(std::move(aside)) {}

    void MoveFolder(const fs::path& from, const fs::path& to) {
        if (!fs::exists(fs::symlink_status(to.parent_path()))) {
            fs::create_directories(to.parent_path());
            Record(to.parent_path()); // "Packages" or "Datasources" of a first install
        }
        const fs::file_status status = fs::symlink_status(to);
        if (!fs::exists(status)) {
            Move(from, to);
            Record(to);
            return;
        }
        if (!fs::is_directory(status))
            throw EPlacementFailed(Quoted(to.string()) + " is a file; the package has a folder of that name.");
        for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
            const fs::path target = to / entry.path().filename();
            if (entry.is_directory() && !entry.is_symlink()) {
                MoveFolder(entry.path(), target);
                continue;
            }
            const fs::file_status existing = fs::symlink_status(target);
            if (fs::is_directory(existing))
                throw EPlacementFailed(Quoted(target.string()) +
                                       " is a folder; the package has a file of that name.");
            if (fs::exists(existing)) {
                const fs::path aside = aside_ / std::to_string(steps_.size());
                fs::create_directories(aside_);
                Move(target, aside);
                steps_.push_back({target, aside});
            }
            Move(entry.path(), target);
            Record(target);
        }
    }

    // Takes away what was placed and brings back what it replaced, last step first. Answers
    // what could not be set back (a replaced file that could not return stays aside).
    std::vector<std::string> Undo() noexcept {
        std::vector<std::string> failures;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            try {
                if (step->Aside.empty())
                    fs::remove_all(step->Path);
                else
                    Move(step->Aside, step->Path);
            } catch (const std::exception& error) {
                failures.push_back(Quoted(step->Path.string()) + ": " + error.what());
            }
        }
        steps_.clear();
        return failures;
    }

private:
    // Path was placed (Aside empty), or the file at Path was moved to Aside.
    struct TStep {
        fs::path Path;
        fs::path Aside;
    };

    void Record(const fs::path& placed) { steps_.push_back({placed, {}}); }

    // A rename, or a copy when the target lies on another file system.
    static void Move(const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        if (error == std::errc::cross_device_link) {
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            fs::remove_all(from);
            return;
        }
        if (error)
            throw EPlacementFailed(Quoted(to.string()) + " could not be written: " + error.message() + ".");
    }

    fs::path aside_;
    std::vector<TStep> steps_;
};

class TPackageInstaller {
public:
    TPackageInstaller(std::string fileName, const TPackageLimits& limits)
        : fileName_(std::move(fileName)), label_(fs::path(fileName_).filename().string()),
          password_(ReadKeySetting(PackagePasswordName)), limits_(limits), left_(limits.MaxInstallSize) {}

    std::string Run() {
        OpenArchive();
        ReadConfig();
        CheckConfig();
        CheckNotInstalled();
        ChooseDatasources();
        CheckArchive();
        TStagingFolder staging;
        try {
            Stage(staging.Path());
            Place(staging);
        } catch (const EPackageRefused&) {
            throw;
        } catch (const std::exception& error) {
            // Something not foreseen above: its text without the staging folder, which the user
            // never sees.
            std::string text = error.what();
            const std::string hidden = staging.Path().string() + "/";
            for (size_t at; (at = text.find(hidden)) != std::string::npos;)
                text.erase(at, hidden.size());
            RefuseInstall(config_.Name, text);
        }
        return config_.Name;
    }

private:
    void OpenArchive() {
        std::error_code error;
        if (fileName_.empty() || !fs::is_regular_file(fileName_, error))
            Refuse(TBoxKind::Error, PackageFileMissingText);
        try {
            archive_.Open(fileName_, ZipArchive::TOpenMode::ReadOnly, password_);
        } catch (const EZipError&) {
            Refuse(TBoxKind::Error, InvalidArchiveText);
        }
    }

    // A wrong password or a damaged description makes the archive unreadable as a package.
    void ReadConfig() {
        std::string text;
        try {
            text = archive_.ReadEntry(ConfigEntryName, MaxConfigSize);
        } catch (const EZipError&) {
            Refuse(TBoxKind::Error, InvalidArchiveText);
        }
        config_ = ParsePackageConfig(DecodeWindowsText(text));
    }

    // The archive version first (another format may differ in everything else); then every
    // name that becomes part of a path or a setting.
    void CheckConfig() {
        if (config_.ArchiveVersion != PackageArchiveVersion)
            Refuse(TBoxKind::Error, CompatibilityText(config_.ArchiveVersion));
        CheckName("package name", config_.Name, "");
        CheckName("file name", config_.FileName, ";");
        for (const TPackageDatasource& datasource : config_.Datasources)
            CheckName("datasource name", datasource.Name, "=");
    }

    void CheckNotInstalled() const {
        if (TRegStore().GetValue(PackagesKeyPath, config_.Name))
            Refuse(TBoxKind::Warning, AlreadyInstalledText(config_.Name));
    }

    // Refuses another version of an installed datasource; keeps those to install, each once.
    // An installed datasource whose library did not load is broken: the same or a newer
    // version installs over it (an older one is refused), or it could never be mended.
    void ChooseDatasources() {
        for (const TPackageDatasource& datasource : config_.Datasources) {
            std::string installed;
            bool loaded = false;
            if (Datasource_IsInstalled(datasource.Name, installed, &loaded)) {
                const bool mends = !loaded && (installed.empty() ||
                                               CompareVersions(datasource.Version, installed) >= 0);
                if (!mends) {
                    if (installed != datasource.Version)
                        Refuse(TBoxKind::Warning, OtherVersionText(datasource, installed));
                    continue;
                }
            }
            bool chosen = false;
            for (const TPackageDatasource& other : toInstall_)
                chosen = chosen || SameRegName(other.Name, datasource.Name);
            if (!chosen)
                toInstall_.push_back(datasource);
        }
    }

    void CheckArchive() {
        CheckEntries(archive_, label_);
        for (const TPackageDatasource& datasource : toInstall_) {
            CheckName("datasource archive", datasource.ArchiveName, "");
            if (!IsPackageFolderEntry(datasource.ArchiveName) || !archive_.HasEntry(datasource.ArchiveName))
                RefuseInvalid("The archive " + Quoted(datasource.ArchiveName) + " of datasource " +
                              Quoted(datasource.Name) + " is not in the package.");
        }
        CheckTotal(PackageFolderEntries());
    }

    std::vector<TZipEntryInfo> PackageFolderEntries() {
        std::vector<TZipEntryInfo> entries;
        for (TZipEntryInfo& entry : archive_.ListEntries())
            if (!entry.IsDirectory && IsPackageFolderEntry(entry.Name))
                entries.push_back(std::move(entry));
        return entries;
    }

    // What entries state they hold must fit in what this install may still unpack.
    void CheckTotal(const std::vector<TZipEntryInfo>& entries) const {
        std::uint64_t total = 0; // never more than left_
        for (const TZipEntryInfo& entry : entries) {
            if (entry.Size > left_ - total)
                RefuseInvalid("The package unpacks to more than " + SizeText(limits_.MaxInstallSize) +
                              ", the most one install may unpack.");
            total += entry.Size;
        }
    }

    // Before an archive is unpacked: the file system of the program folder must have room for
    // what its entries state.
    void CheckRoom(const std::vector<TZipEntryInfo>& entries, const fs::path& staging) const {
        std::uint64_t total = 0;
        for (const TZipEntryInfo& entry : entries)
            total += entry.Size; // CheckTotal has bounded the sum
        std::error_code error;
        const fs::space_info space = fs::space(staging, error);
        if (!error && total > space.available)
            RefuseInstall(config_.Name, "There is not enough free space in " + Quoted(AppFolder()) + ": it needs " +
                                            SizeText(total) + ", " + SizeText(space.available) + " are free.");
    }

    // One entry into folder, counted against what the install may still unpack.
    void Extract(ZipArchive& archive, const std::string& label, const TZipEntryInfo& entry,
                 const fs::path& folder) {
        std::uint64_t written = 0;
        try {
            archive.ExtractEntry(entry.Name, folder.string(), std::min(limits_.MaxEntrySize, left_), &written);
        } catch (const EZipError& error) {
            const std::string what = "The entry " + Quoted(entry.Name) + " of " + Quoted(label);
            if (error.Fault == TZipFault::CannotWrite)
                RefuseInstall(config_.Name, what + " could not be written: " + error.Reason + ".");
            RefuseInvalid(what + " cannot be unpacked. " + ZipFaultText(error));
        }
        left_ -= std::min(written, left_);
    }

    void Stage(const fs::path& staging) {
        const fs::path package = staging / "package";
        fs::create_directories(package);
        const std::vector<TZipEntryInfo> entries = PackageFolderEntries();
        CheckRoom(entries, staging);
        for (const TZipEntryInfo& entry : entries)
            Extract(archive_, label_, entry, package);
        archive_.Discard();
        for (const TPackageDatasource& datasource : toInstall_)
            libraries_.push_back(StageDatasource(datasource, package / datasource.ArchiveName,
                                                 staging / "datasources" / datasource.Name));
        for (const TPackageDatasource& datasource : config_.Datasources)
            if (IsSafeFileName(datasource.ArchiveName))
                fs::remove(package / datasource.ArchiveName);
    }

    // Unpacks one nested datasource archive and its assistance pages; answers the library's name.
    std::string StageDatasource(const TPackageDatasource& datasource, const fs::path& nested,
                                const fs::path& folder) {
        fs::create_directories(folder / AssistanceFolderName);
        Unpack(datasource, nested, datasource.ArchiveName, folder);
        const fs::path assistance = folder / AssistanceArchiveName;
        if (fs::is_regular_file(assistance)) {
            Unpack(datasource, assistance, AssistanceArchiveName, folder / AssistanceFolderName);
            fs::remove(assistance);
        }
        const std::string library = FirstFileMatching((folder / "*.").string() + PackLibraryExt);
        if (library.empty() || !fs::is_regular_file(folder / library))
            RefuseInvalid("The datasource " + Quoted(datasource.Name) + " has no library (*." + PackLibraryExt +
                          ").");
        // Read as the loader will read it at every start: a catalogue it cannot read would
        // leave the datasource without metrics after an install that said it succeeded.
        std::string why;
        if (!Datasource_CheckCatalogFile((folder / CatalogFileName).string(), why))
            RefuseInvalid("The metric catalogue " + Quoted(CatalogFileName) + " of datasource " +
                          Quoted(datasource.Name) + " cannot be read: " + why + ".");
        return library;
    }

    void Unpack(const TPackageDatasource& datasource, const fs::path& archiveFile, const std::string& label,
                const fs::path& folder) {
        ZipArchive archive;
        try {
            archive.Open(archiveFile.string(), ZipArchive::TOpenMode::ReadOnly, password_);
        } catch (const EZipError& error) {
            RefuseInvalid("The archive " + Quoted(label) + " of datasource " + Quoted(datasource.Name) +
                          " cannot be opened. " + ZipFaultText(error));
        }
        CheckEntries(archive, label);
        const std::vector<TZipEntryInfo> entries = archive.ListEntries();
        CheckTotal(entries);
        CheckRoom(entries, folder);
        for (const TZipEntryInfo& entry : entries)
            Extract(archive, label, entry, folder);
        archive.Discard();
    }

    // The folders first, then the settings in one change: the package counts as installed only
    // once everything is in place. A failure sets back every file placed or replaced.
    void Place(TStagingFolder& staging) {
        TPlacement placement(staging.Path() / "replaced");
        try {
            placement.MoveFolder(staging.Path() / "package", AppFolder() + "Packages/" + config_.Name);
            for (const TPackageDatasource& datasource : toInstall_)
                placement.MoveFolder(staging.Path() / "datasources" / datasource.Name,
                                     AppFolder() + "Datasources/" + datasource.Name);
            WriteSettings();
        } catch (const EPackageRefused& refused) {
            SetBack(placement, staging, refused.what());
            throw;
        } catch (const std::exception& error) {
            // Run's handler words it (and hides the staging folder) when everything was set back.
            SetBack(placement, staging, InstallFailedText(config_.Name, error.what()));
            throw;
        }
        ForgetPackageIcon(config_.Name);
    }

    // Undoes the placement. Should a replaced file not come back, the staging folder is kept
    // and the box (text: why the install failed) says where that file is.
    static void SetBack(TPlacement& placement, TStagingFolder& staging, const std::string& text) {
        const std::vector<std::string> failures = placement.Undo();
        if (failures.empty())
            return;
        staging.Keep();
        std::string detail = text + CrLf + CrLf + "Not everything could be set back as it was:";
        for (const std::string& failure : failures)
            detail += CrLf + failure;
        Refuse(TBoxKind::Error, detail + CrLf + CrLf + "Files it replaced are kept in " +
                                    Quoted((staging.Path() / "replaced").string()) + ".");
    }

    void WriteSettings() {
        try {
            TRegStore().Update([&](TRegTree& tree) {
                if (tree.FindValue(PackagesKeyPath, config_.Name))
                    Refuse(TBoxKind::Warning, AlreadyInstalledText(config_.Name));
                for (size_t i = 0; i < toInstall_.size(); ++i)
                    tree.SetValue(DatasourcesKeyPath, TRegValue::Sz(toInstall_[i].Name, libraries_[i]));
                tree.SetValue(PackagesKeyPath, TRegValue::Sz(config_.Name, config_.FileName + ";" + config_.Version));
            });
        } catch (const EPackageRefused&) {
            throw;
        } catch (const std::exception& error) {
            RefuseInstall(config_.Name, std::string("The settings could not be written. ") + error.what());
        }
    }

    std::string fileName_;
    std::string label_; // the package file's name, as messages name it
    std::string password_;
    TPackageLimits limits_;
    std::uint64_t left_; // what the install may still unpack
    ZipArchive archive_;
    TPackageConfig config_;
    std::vector<TPackageDatasource> toInstall_;
    std::vector<std::string> libraries_; // parallel to toInstall_
};

// ---- removal ------------------------------------------------------------------------------

// An empty folder removed; true also when it is gone already.
bool RemoveEmptyFolder(const std::string& folder) { return ::rmdir(folder.c_str()) == 0 || errno == ENOENT; }

std::string FolderNotDeletedText(const char* what, const std::string& folder) {
    return std::string("The folder where ") + what + " resides could not be deleted." + CrLf + CrLf + folder +
           CrLf + CrLf + "You must remove this folder manually.";
}

// The datasource's name as the Datasources subkey spells it; the given one when not installed.
std::string InstalledSpelling(const std::string& name) {
    for (const TRegValue& value : TRegStore().Values(DatasourcesKeyPath))
        if (SameRegName(value.Name, name))
            return value.Name;
    return name;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    for (const std::string& item : list)
        if (SameText(item, name))
            return true;
    return false;
}

// The names come from a pack's map: only a plain name can lead to a folder to remove.
void RemoveDatasource(const std::string& listed) {
    if (!IsSafeFileName(listed))
        return;
    const std::string name = InstalledSpelling(listed);
    Datasource_Unload(name);
    TRegStore().DeleteValue(DatasourcesKeyPath, name);
    const std::string folder = AppFolder() + "Datasources/" + name;
    std::error_code error;
    if (!fs::exists(folder, error))
        return;
    const std::string assistance = folder + "/" + AssistanceFolderName;
    DeleteToRecycleBin(assistance + "/*");
    RemoveEmptyFolder(assistance);
    DeleteToRecycleBin(folder + "/*");
    if (!RemoveEmptyFolder(folder))
        Notifier().ShowBox(TBoxKind::Information, FolderNotDeletedText("a datasource", folder));
}

void RemovePackageFolder(const std::string& name, const std::vector<std::string>& files) {
    TRegStore().DeleteValue(PackagesKeyPath, name);
    ForgetPackageIcon(name);
    if (!IsSafeFileName(name))
        return;
    const std::string folder = AppFolder() + "Packages/" + name;
    for (const std::string& file : files) {
        std::error_code ignored;
        if (IsSafeFileName(file))
            fs::remove(folder + "/" + file, ignored);
    }
    if (!RemoveEmptyFolder(folder))
        Notifier().ShowBox(TBoxKind::Information, FolderNotDeletedText("this package", folder));
}

} // namespace

TPackageConfig ParsePackageConfig(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    TPackageConfig config;
    config.ArchiveVersion = ValueOfName(lines, "ARCHIVE");
    config.Name = ValueOfName(lines, "NAME");
    config.Version = ValueOfName(lines, "VERSION");
    config.FileName = ValueOfName(lines, "FILENAME");
    for (int number = 0;; ++number) {
        const std::string value = ValueOfName(lines, "DATASOURCE" + std::to_string(number));
        if (value.empty())
            break;
        TPackageDatasource datasource;
        const size_t first = value.find(';');
        datasource.Name = value.substr(0, first);
        if (first != std::string::npos) {
            const size_t second = value.find(';', first + 1);
            datasource.Version = value.substr(first + 1, second - first - 1);
            if (second != std::string::npos)
                datasource.ArchiveName = value.substr(second + 1);
        }
        config.Datasources.push_back(std::move(datasource));
    }
    return config;
}

std::string Package_Install(const std::string& fileName, const TPackageLimits& limits) {
    try {
        return TPackageInstaller(fileName, limits).Run();
    } catch (const EPackageRefused& refused) {
        Notifier().ShowBox(refused.Kind, refused.what());
    } catch (const std::exception& error) {
        Notifier().ShowBox(TBoxKind::Error, error.what());
    }
    return "";
}

std::string PackageInstalledText(const std::string& name) {
    return "Package " + Quoted(name) + " has been installed successfully.";
}

bool Package_Remove(const std::string& name) {
    if (IsPackageConnected(name)) {
        Notifier().ShowBox(TBoxKind::Information,
                           std::string("There is a connection currently active that is using this package.") +
                               CrLf + "You must disconnect the connection(s) before removing it.");
        return false;
    }
    if (Notifier().ShowBox(TBoxKind::Confirmation, "Remove package " + Quoted(name) + "?") != TBoxAnswer::Yes)
        return false;
    const std::vector<std::string> own = ListPackageDatasources(name);
    std::vector<std::string> usedByOthers;
    for (const std::string& other : ListInstalledPackages())
        if (!SameRegName(other, name))
            for (std::string& datasource : ListPackageDatasources(other))
                usedByOthers.push_back(std::move(datasource));
    const std::vector<std::string> files = {PackageFileName(name, PackLibraryExt),
                                            PackageFileName(name, PackPagesExt), "Large.bmp", "Small.bmp"};
    std::vector<std::string> removed;
    for (const std::string& datasource : own)
        if (!Contains(usedByOthers, datasource) && !Contains(removed, datasource)) {
            RemoveDatasource(datasource);
            removed.push_back(datasource);
        }
    RemovePackageFolder(name, files);
    return true;
}

} // namespace zt

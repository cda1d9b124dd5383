/*
 * Installs each package archive found beside the executable, makes the local machine's connection
 * of the Windows package when that package is installed, and records a dword in the product key so
 * that FirstRunDone answers true on later starts.
 */
#include "console/core/FirstRun.h"

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/PackageFuncts.h"
#include "console/core/PackageInstall.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zt {

namespace {

// What the Windows pack answers for "Local machine" (its dialog's default choice).
const std::vector<std::string> LocalMachineParameters = {"Computer=localhost", "Username=", "Password="};

// Compares names by SameRegName's rules, not byte for byte.
bool IsPackageInstalled(const std::string& name) {
    const std::vector<std::string> installed = ListInstalledPackages();
    return std::any_of(installed.begin(), installed.end(),
                       [&](const std::string& package) { return SameRegName(package, name); });
}

} // namespace

std::vector<std::string> ShippedPackages(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    if (folder.empty())
        return found;
    // The walk ends at the first error; archives found before it are kept.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        std::error_code kind;
        // An entry whose kind cannot be read counts as not a regular file instead of throwing.
        if (path.extension() == ".zpk" && entry->is_regular_file(kind))
            found.push_back(path.string());
    }
    // Sorted by full path, so packages install in a fixed order.
    std::sort(found.begin(), found.end());
    return found;
}

bool FirstRunDone() {
    const auto value = TRegStore().GetValue(ProductKeyPath, FirstRunDoneName);
    // Only an existing DWORD other than zero counts; a value of any other type counts as not done.
    return value && value->Type == TRegType::DWORD && value->Dword != 0;
}

std::vector<std::string> RunFirstStart(const std::string& shippedFolder) {
    std::vector<std::string> installed;
    for (const std::string& file : ShippedPackages(shippedFolder)) {
        std::string name = Package_Install(file);
        // An empty name means the install was refused; nothing is recorded for it.
        if (!name.empty())
            installed.push_back(std::move(name));
    }
    // When the connection cannot be made, the throw skips SetDword, so the set-up stays unrecorded
    // and the next start tries again.
    try {
        if (IsPackageInstalled(FirstRunPackageName))
            CreateConnectionKey(FirstRunConnectionName, FirstRunPackageName, LocalMachineParameters);
        TRegStore().SetDword(ProductKeyPath, FirstRunDoneName, 1);
    } catch (const std::exception& error) {
        Notifier().ShowBox(TBoxKind::Error, error.what());
    }
    return installed;
}

} // namespace zt

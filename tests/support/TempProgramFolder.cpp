/*
 * Creates a unique folder under the system temp directory, points the program's home and registry
 * environment variables into it, and on destruction restores both and deletes the folder. The
 * Install methods copy a library into the program folder and record it in the registry file
 * through TRegStore. Copying is disabled, so each saved value is restored exactly once.
 */
#include "tests/support/TempProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/RegKeys.h"
#include "common/RegStore.h"

namespace fs = std::filesystem;

namespace zt::test {

namespace {

// Records whether the variable existed at all, because an unset variable and an empty one are
// restored differently.
void SaveEnv(const char* name, std::string& value, bool& had) {
    const char* old = std::getenv(name);
    had = old != nullptr;
    if (had)
        value = old;
}

void RestoreEnv(const char* name, const std::string& value, bool had) {
    if (had)
        ::setenv(name, value.c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

TempProgramFolder::TempProgramFolder() {
    // mkdtemp fills in the trailing XXXXXX in place, which is why the pattern is a mutable string
    // passed through data().
    std::string pattern = (fs::temp_directory_path() / "zt-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("TempProgramFolder: cannot create " + pattern);
    root_ = pattern;
    // Only the program folder is created here; the registry path is set but its config folder is
    // not made.
    path_ = root_ + "/app";
    registry_ = root_ + "/config/registry.reg";
    fs::create_directories(path_);
    // The old values are saved before setenv overwrites them.
    SaveEnv("ZENTHARION_HOME", oldHome_, hadHome_);
    SaveEnv("ZENTHARION_REGISTRY", oldRegistry_, hadRegistry_);
    ::setenv("ZENTHARION_HOME", path_.c_str(), 1);
    ::setenv("ZENTHARION_REGISTRY", registry_.c_str(), 1);
}

TempProgramFolder::~TempProgramFolder() {
    RestoreEnv("ZENTHARION_HOME", oldHome_, hadHome_);
    RestoreEnv("ZENTHARION_REGISTRY", oldRegistry_, hadRegistry_);
    // Uses the error_code overload, so a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TempProgramFolder::WriteFile(const std::string& relative, const std::string& content) const {
    fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    // The stream is checked after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("TempProgramFolder: cannot write " + file.string());
}

std::string TempProgramFolder::ReadFile(const std::string& relative) const {
    std::ifstream in(fs::path(path_) / relative, std::ios::binary);
    if (!in)
        throw std::runtime_error("TempProgramFolder: cannot read " + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TempProgramFolder::InstallDatasource(const std::string& name,
                                          const std::string& libraryPath) const {
    const fs::path library(libraryPath);
    const fs::path folder = fs::path(path_) / "Datasources" / name;
    fs::create_directories(folder);
    // overwrite_existing lets a test install the same name again.
    fs::copy_file(library, folder / library.filename(), fs::copy_options::overwrite_existing);
    TRegStore(registry_).SetString(DatasourcesKeyPath, name, library.filename().string());
}

std::string TempProgramFolder::InstallPackage(const std::string& name, const std::string& libraryPath,
                                              const std::string& base, const std::string& version) const {
    const fs::path library(libraryPath);
    // Example: the path /x/libpack.so with an empty base gives libpack, copied as
    // Packages/<name>/libpack.so and stored as libpack;1.0.0.
    const std::string fileBase = base.empty() ? library.stem().string() : base;
    const fs::path folder = fs::path(path_) / "Packages" / name;
    fs::create_directories(folder);
    fs::copy_file(library, folder / (fileBase + ".so"), fs::copy_options::overwrite_existing);
    TRegStore(registry_).SetString(PackagesKeyPath, name, fileBase + ";" + version);
    return folder.string();
}

} // namespace zt::test

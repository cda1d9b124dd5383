/*
 * Sets up and tears down the package test fixture, and lists the program folder's files in a fixed
 * order for comparison.
 */
#include "tests/support/PackageFolderTest.h"

#include "console/core/Datasource.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace zt::test {

PackageFolderTest::PackageFolderTest() {
    SetProgramLocks(&locks_);
    // The members are built before this body, so HOME already points at this folder when it is
    // made.
    fs::create_directories(Outside("home"));
}

PackageFolderTest::~PackageFolderTest() {
    // Datasources are unloaded while the program locks are still set; the locks are cleared only
    // afterwards.
    Datasource_UnloadAll();
    SetProgramLocks(nullptr);
}

std::vector<std::string> PackageFolderTest::Files(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(program_.File(relative)))
        names.push_back(fs::relative(entry.path(), program_.File(relative)).string());
    // The sort gives a fixed order to compare against, since directory iteration order is
    // unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zt::test

#pragma once
// The fixture of the package tests: an empty program folder that packages are installed into
// and removed from, the program locks set, a scripted notifier, and a home and trash of the
// test's own beside the folder (removed datasource files go to the trash, which is found
// through the home folder, so both must sit on the folder's file system). Every datasource
// loaded is unloaded at the end.
#include "console/core/ProgramLocks.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt::test {

class PackageFolderTest : public ::testing::Test {
protected:
    PackageFolderTest();
    ~PackageFolderTest() override;

    // A path beside the program folder.
    std::string Outside(const std::string& relative) const { return program_.Path() + "/../" + relative; }
    // Every file and folder below the program folder's relative, relative to it, sorted.
    std::vector<std::string> Files(const std::string& relative) const;

    ProgramLocks locks_;
    FakeNotifier notifier_;
    TempProgramFolder program_;
    ScopedEnv home_{"HOME", Outside("home")};
    ScopedEnv trash_{"XDG_DATA_HOME", Outside("share")};
};

} // namespace zt::test

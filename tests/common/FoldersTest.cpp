#include "common/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zt {

namespace {

// Points TMPDIR somewhere for one test.
class TempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old, hadOld_ = true;
        std::string pattern = (fs::temp_directory_path() / "zt-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        hadOld_ ? ::setenv("TMPDIR", old_.c_str(), 1) : ::unsetenv("TMPDIR");
        fs::remove_all(root_);
    }

    std::string root_, old_;
    bool hadOld_ = false;
};

TEST_F(TempFolderTest, CreatesAMissingTmpdirAndEndsInASlash) {
    ::setenv("TMPDIR", (root_ + "/a/b//").c_str(), 1);
    EXPECT_EQ(TempFolder(), root_ + "/a/b/");
    EXPECT_TRUE(fs::is_directory(root_ + "/a/b"));
}

TEST_F(TempFolderTest, FallsBackWhenTmpdirCannotBeAFolder) {
    std::ofstream(root_ + "/file") << "x";
    ::setenv("TMPDIR", (root_ + "/file/sub").c_str(), 1);
    EXPECT_EQ(TempFolder(), "/tmp/");
}

} // namespace
} // namespace zt

/*
 * Tests the temp-folder helpers with TMPDIR aimed inside a fresh mkdtemp folder for each test.
 * TempFolder must normalize TMPDIR to one trailing slash, create it when missing, and fall back to
 * "/tmp/" when it cannot exist. PrivateTempFolder must be this user's alone with mode 0700, and
 * must refuse a link or another owner's folder. WritePrivateFile must replace links rather than
 * follow them and leave no temporary file. FolderTakesFiles must not open probe names planted by
 * others.
 */
#include "common/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zt {

namespace {

// Points TMPDIR somewhere for one test.
class TempFolderTest : public testing::Test {
protected:
    // The old TMPDIR is kept so TearDown can restore it. mkdtemp fills the XXXXXX in place, so
    // pattern then names the created folder.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old, hadOld_ = true;
        std::string pattern = (fs::temp_directory_path() / "zt-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    // Without restoring TMPDIR, later tests in this process would see a removed folder.
    void TearDown() override {
        hadOld_ ? ::setenv("TMPDIR", old_.c_str(), 1) : ::unsetenv("TMPDIR");
        fs::remove_all(root_);
    }

    std::string root_, old_;
    bool hadOld_ = false;
};

TEST_F(TempFolderTest, CreatesAMissingTmpdirAndEndsInASlash) {
    ::setenv("TMPDIR", (root_ + "/a/b//").c_str(), 1);
    // The doubled slash collapses to a single trailing one.
    EXPECT_EQ(TempFolder(), root_ + "/a/b/");
    EXPECT_TRUE(fs::is_directory(root_ + "/a/b"));
}

TEST_F(TempFolderTest, FallsBackWhenTmpdirCannotBeAFolder) {
    // A regular file on the path means TMPDIR can never become a folder.
    std::ofstream(root_ + "/file") << "x";
    ::setenv("TMPDIR", (root_ + "/file/sub").c_str(), 1);
    EXPECT_EQ(TempFolder(), "/tmp/");
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat reports a link's own mode, not its target's. The mask keeps permission and special bits
// and drops the file type.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(TempFolderTest, PrivateFolderIsThisUsersAloneAndClosedToOthers) {
    ::setenv("TMPDIR", root_.c_str(), 1);
    // The name is built from the effective uid, for example euid 1000 gives root_/zentharion-1000.
    const std::string own = root_ + "/zentharion-" + std::to_string(::geteuid());
    EXPECT_EQ(PrivateTempFolder(), own + "/");
    EXPECT_EQ(ModeOf(own), 0700u);
    // A folder of ours that others may enter is closed to them.
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    // The second call must tighten the folder back to 0700 rather than accept it.
    EXPECT_EQ(PrivateTempFolder(), own + "/");
    EXPECT_EQ(ModeOf(own), 0700u);
}

TEST_F(TempFolderTest, PrivateFolderIsNeverALinkNorAnotherUsers) {
    ::setenv("TMPDIR", root_.c_str(), 1);
    const std::string own = root_ + "/zentharion-" + std::to_string(::geteuid());
    fs::create_directories(root_ + "/elsewhere");
    // own becomes a link to another folder. Both the lookup and the write must refuse it, and
    // nothing may appear in the link's target.
    fs::create_directory_symlink(root_ + "/elsewhere", own);
    EXPECT_THROW(PrivateTempFolder(), std::runtime_error);
    EXPECT_FALSE(WritePrivateFile(own, "file.txt", "text", nullptr));
    EXPECT_FALSE(fs::exists(root_ + "/elsewhere/file.txt"));
    // Tests after this need root, so the rest is skipped otherwise.
    if (::geteuid() != 0)
        return; // giving a folder to another user takes root
    fs::remove(own);
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    try {
        PrivateTempFolder();
        ADD_FAILURE() << "another user's folder was taken";
    } catch (const std::runtime_error& e) {
        // The message quotes the full path.
        EXPECT_EQ(std::string(e.what()), "TempFolder: \"" + own + "\" belongs to another user");
    }
    std::string error;
    EXPECT_FALSE(WritePrivateFile(own, "file.txt", "text", &error));
    EXPECT_FALSE(fs::exists(own + "/file.txt"));
}

TEST_F(TempFolderTest, PrivateFileReplacesALinkAndNeverWritesThroughIt) {
    ::setenv("TMPDIR", root_.c_str(), 1);
    const std::string own = PrivateTempFolder();
    std::ofstream(root_ + "/target") << "kept";
    // A link is planted under the file's own name. The write must replace it and leave the
    // target's text unchanged.
    fs::create_symlink(root_ + "/target", own + "last.txt");
    std::string error;
    ASSERT_TRUE(WritePrivateFile(own, "last.txt", "new text", &error)) << error;
    EXPECT_EQ(ReadAll(root_ + "/target"), "kept");
    EXPECT_FALSE(fs::is_symlink(own + "last.txt"));
    EXPECT_EQ(ReadAll(own + "last.txt"), "new text");
    EXPECT_EQ(ModeOf(own + "last.txt"), 0600u);
    ASSERT_TRUE(WritePrivateFile(own, "last.txt", "newer", &error)) << error;
    EXPECT_EQ(ReadAll(own + "last.txt"), "newer");
    // Only last.txt remains after two writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(own), fs::directory_iterator()), 1); // no temp left
}

// Another user of a folder the group may write plants links under the names a check of this
// process could use: the check makes a file of its own and follows none of them.
TEST_F(TempFolderTest, TheWritabilityCheckOpensNoNameAnotherUserPlanted) {
    // shared is group-writable (0775); secret lies outside it.
    const std::string shared = root_ + "/program", secret = root_ + "/private.txt";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
    std::ofstream(secret) << "the user's own";
    const pid_t pid = ::getpid();
    // Links are planted under .write-test- names for the next 64 process ids, starting at this
    // one.
    for (pid_t next = pid; next < pid + 64; ++next)
        fs::create_symlink(secret, shared + "/.write-test-" + std::to_string(next));
    // The check must work with and without a trailing slash.
    for (const std::string& folder : {shared, shared + "/"}) {
        std::string reason;
        EXPECT_TRUE(FolderTakesFiles(folder, &reason)) << reason;
    }
    EXPECT_EQ(ReadAll(secret), "the user's own");
    // Exactly the 64 planted links remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 64) << "no probe left";

    // A folder that takes no file says why.
    std::string reason;
    EXPECT_FALSE(FolderTakesFiles(root_ + "/missing", &reason));
    // The reason is the system's text for a missing path.
    EXPECT_EQ(reason, "No such file or directory");
}

} // namespace
} // namespace zt

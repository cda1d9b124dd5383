#pragma once
// What a writer may find in its file's place, for tests that every writer refuses what it must
// not write and follows only the links it may: a fifo (which would hold it until something
// read it), a folder, the user's own link in a folder only the user writes (followed, as a link
// the user made on purpose), a link another user owns, the user's own link in a folder others
// may write (sticky or not), the user's own link to a device, and a regular file of another
// user's in a folder others may write (0777, 1777 or group-writable). Links lead to a file of the
// test's outside the writer's folder, which only a followed link may change; the other user's
// file is that file too (a second name of it), which no writer may change: one that replaces
// its file puts a file of the user's own in its place (0600, no permission of the other
// user's kept), one that changes its file in place (appends) refuses it.
#include "tests/support/FifoReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace zt::test {

enum class TTargetKind {
    Fifo,
    Folder,
    OwnLink,
    OthersLink,
    OpenFolderLink,
    DeviceLink,
    ForeignFileInOpenFolder,
    ForeignFileInStickyFolder,
    ForeignFileInGroupFolder
};

// How the writer under test changes its file.
enum class TWriterKind { Replaces, ChangesInPlace };
// What it does with a target.
enum class TTargetOutcome { Followed, Refused, ReplacedByOwn };

struct TWriteTarget {
    const char* Name;
    TTargetKind Kind;
};

inline constexpr TWriteTarget WriteTargets[] = {
    {"the user's own link", TTargetKind::OwnLink}, // first: where the writer's file is new
    {"a fifo", TTargetKind::Fifo},
    {"a folder", TTargetKind::Folder},
    {"a link another user owns", TTargetKind::OthersLink},
    {"the user's link in a folder others may write", TTargetKind::OpenFolderLink},
    {"the user's link to a device", TTargetKind::DeviceLink},
    {"a foreign regular file in a 0777 folder", TTargetKind::ForeignFileInOpenFolder},
    {"a foreign regular file in a 1777 folder", TTargetKind::ForeignFileInStickyFolder},
    {"a foreign regular file in a group-writable folder", TTargetKind::ForeignFileInGroupFolder},
};

// The target put in file's place (whatever was there removed), for as long as it lives; the
// folder's mode is put back at the end.
class TPlacedTarget {
public:
    static constexpr char OutsideText[] = "outside, not the writer's\n";

    // outside: a file that the links lead to, made with OutsideText.
    TPlacedTarget(const std::string& file, TTargetKind kind, const std::string& outside)
        : file_(file), folder_(std::filesystem::path(file).parent_path().string()), outside_(outside), kind_(kind) {
        namespace fs = std::filesystem;
        fs::remove_all(file_);
        fs::remove(outside_); // given away by an earlier foreign file, perhaps
        std::ofstream(outside_, std::ios::binary | std::ios::trunc) << OutsideText;
        struct stat info {};
        ::stat(folder_.c_str(), &info);
        folderMode_ = info.st_mode & 07777;
        // Only the user writes the folder, but where the test makes it open to others.
        ::chmod(folder_.c_str(), FolderMode(kind));
        linkTo_ = kind == TTargetKind::DeviceLink ? "/dev/null" : outside_;
        switch (kind) {
        case TTargetKind::Fifo:
            Check(::mkfifo(file_.c_str(), 0600), "mkfifo");
            break;
        case TTargetKind::Folder:
            fs::create_directory(file_);
            break;
        case TTargetKind::ForeignFileInOpenFolder:
        case TTargetKind::ForeignFileInStickyFolder:
        case TTargetKind::ForeignFileInGroupFolder:
            // Needs root: a file of nobody's that anyone may write, as its owner would leave it.
            Check(::link(outside_.c_str(), file_.c_str()), "link");
            if (::chown(file_.c_str(), 65534, 65534) != 0)
                skip_ = std::string("no file of another user can be made here: ") + std::strerror(errno);
            ::chmod(file_.c_str(), 0666);
            break;
        case TTargetKind::OthersLink:
            Check(::symlink(linkTo_.c_str(), file_.c_str()), "symlink");
            // Needs root (tests run as root in CI): a link of nobody's.
            if (::lchown(file_.c_str(), 65534, 65534) != 0)
                skip_ = std::string("no link of another user can be made here: ") + std::strerror(errno);
            break;
        default:
            Check(::symlink(linkTo_.c_str(), file_.c_str()), "symlink");
        }
    }
    ~TPlacedTarget() {
        std::error_code ignored;
        std::filesystem::remove_all(file_, ignored);
        ::chmod(folder_.c_str(), folderMode_);
    }
    TPlacedTarget(const TPlacedTarget&) = delete;
    TPlacedTarget& operator=(const TPlacedTarget&) = delete;

    // Why the target cannot be had here (empty when it is placed).
    const std::string& Skip() const { return skip_; }
    // The user's own link in a folder only the user writes is followed; nothing else is.
    bool Followed() const { return kind_ == TTargetKind::OwnLink; }
    bool Foreign() const {
        return kind_ == TTargetKind::ForeignFileInOpenFolder || kind_ == TTargetKind::ForeignFileInStickyFolder ||
               kind_ == TTargetKind::ForeignFileInGroupFolder;
    }
    TTargetOutcome Outcome(TWriterKind writer) const {
        if (Followed())
            return TTargetOutcome::Followed;
        return Foreign() && writer == TWriterKind::Replaces ? TTargetOutcome::ReplacedByOwn : TTargetOutcome::Refused;
    }

    // Runs write on this thread; whether it ended on its own, with no reader taking its bytes
    // from a fifo (a generous guard that only a hang reaches).
    bool Run(const std::function<void()>& write) const { return WriteEndsWithoutAReader(file_, write); }

    // What the outside file holds now.
    std::string Outside() const {
        std::ifstream in(outside_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The target as it was placed: a refused write changed nothing, in its place or outside.
    void ExpectUntouched() const {
        namespace fs = std::filesystem;
        const fs::file_status status = fs::symlink_status(file_);
        switch (kind_) {
        case TTargetKind::Fifo:
            EXPECT_TRUE(fs::is_fifo(status)) << file_;
            break;
        case TTargetKind::Folder:
            EXPECT_TRUE(fs::is_directory(status) && fs::is_empty(file_)) << file_;
            break;
        case TTargetKind::ForeignFileInOpenFolder:
        case TTargetKind::ForeignFileInStickyFolder:
        case TTargetKind::ForeignFileInGroupFolder: {
            std::error_code error;
            EXPECT_TRUE(fs::is_regular_file(status) && fs::equivalent(file_, outside_, error)) << file_;
            EXPECT_EQ(Owner(file_), 65534u) << file_;
            break;
        }
        default:
            EXPECT_TRUE(fs::is_symlink(status)) << file_;
            if (fs::is_symlink(status)) {
                EXPECT_EQ(fs::read_symlink(file_).string(), linkTo_);
            }
        }
        EXPECT_EQ(Outside(), OutsideText);
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    // A followed link: still the link, and the file it leads to written.
    void ExpectFollowed() const {
        EXPECT_TRUE(std::filesystem::is_symlink(file_)) << file_;
        const std::string now = Outside();
        EXPECT_NE(now, OutsideText);
        EXPECT_FALSE(now.empty());
    }

    // The other user's file gave way to one of the user's own, private; its bytes as they were.
    void ExpectReplacedByOwn() const {
        namespace fs = std::filesystem;
        std::error_code error;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_))) << file_;
        EXPECT_FALSE(fs::equivalent(file_, outside_, error)) << file_;
        EXPECT_EQ(Owner(file_), ::geteuid()) << file_;
        struct stat info {};
        ::lstat(file_.c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file_;
        EXPECT_EQ(Outside(), OutsideText);
    }

private:
    static mode_t FolderMode(TTargetKind kind) {
        switch (kind) {
        case TTargetKind::OpenFolderLink:
        case TTargetKind::ForeignFileInStickyFolder:
            return 01777;
        case TTargetKind::ForeignFileInOpenFolder:
            return 0777;
        case TTargetKind::ForeignFileInGroupFolder:
            return 0775;
        default:
            return 0755;
        }
    }
    static uid_t Owner(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : uid_t(-1);
    }
    void Check(int result, const char* what) {
        if (result != 0)
            ADD_FAILURE() << what << " " << file_ << ": " << std::strerror(errno);
    }

    std::string file_;
    std::string folder_;
    std::string outside_;
    std::string linkTo_;
    TTargetKind kind_;
    mode_t folderMode_ = 0755;
    std::string skip_;
};

} // namespace zt::test

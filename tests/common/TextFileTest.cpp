#include "common/TextFile.h"

#include "tests/common/TempDir.h"
#include "tests/support/FifoReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zt {

namespace {

class TextFileTest : public testing::Test {
protected:

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::string bytes, error;
        EXPECT_TRUE(ReadFileBytes(Path(name), bytes, &error)) << error;
        return bytes;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir_{"textfile"};
    const std::string folder_ = dir_.Path();
};

TEST(TextDecoding, OldFilesAreWindows1252UnlessUtf8) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\x80", "\xE2\x82\xAC"},                          // euro sign
        {"caf\xE9 \x93quoted\x94", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // undefined: C1 controls
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // valid UTF-8 stays
        {"\xE2\x82\xAC and \xE9", "\xC3\xA2\xE2\x80\x9A\xC2\xAC and \xC3\xA9"}, // not valid: all 1252
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},    // byte order mark dropped
        {"\xEF\xBB\xBF", ""},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor is a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}, // nor beyond U+10FFFF
        {"\xC3", "\xC3\x83"},                             // cut short
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeWindowsText(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

// Every byte that begins no whole, valid sequence becomes one U+FFFD, as a QString made of the
// same bytes has it; valid text stays as it is.
TEST(TextDecoding, BrokenUtf8BecomesValidWithOneReplacementPerStrayByte) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9\n\tx", "caf\xC3\xA9\n\tx"},              // valid, controls too
        {"zt\xC3\xA9\xC3", "zt\xC3\xA9" + r},                    // a character cut at the end
        {"a\xE4\xB8", "a" + r + r},                              // three bytes cut after two
        {"\xE4\xB8" "b", r + r + "b"},
        {"\xFF\xFE", r + r},                                     // never a lead byte
        {"\x80x", r + "x"},                                       // a stray continuation byte
        {"\xC0\xAF", r + r},                                     // an overlong form
        {"\xED\xA0\x80", r + r + r},                             // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                      // beyond U+10FFFF
        {"\xF0\x9F\x98\x80\xF0\x9F\x98", "\xF0\x9F\x98\x80" + r + r + r}, // a cut emoji after a whole one
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string text = ValidUtf8(c.bytes);
        EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(IsValidUtf8(text));
        EXPECT_EQ(ValidUtf8(text), text); // read again: the same
    }
}

TEST_F(TextFileTest, LoadGivesCrLfLinesOfDecodedText) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"ENC\r\nabc", "ENC\r\nabc\r\n"},
        {"a\nb\rc\r\n", "a\r\nb\r\nc\r\n"},
        {"a\n\n", "a\r\n\r\n"},
        {"\n", "\r\n"},
        {"", ""},
        {"Disk \xB5s\n", "Disk \xC2\xB5s\r\n"},
    };
    for (const auto& c : cases) {
        Write("in.txt", c.bytes);
        std::string text = "stale", error;
        ASSERT_TRUE(LoadTextFromFile(Path("in.txt"), text, &error)) << error;
        EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
    }
}

TEST_F(TextFileTest, LoadFailureGivesReasonAndEmptyText) {
    std::string text = "stale", error;
    EXPECT_FALSE(LoadTextFromFile(Path("missing.cfg"), text, &error));
    EXPECT_EQ(text, "");
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(LoadTextFromFile(folder_, text, &error));
    EXPECT_EQ(error, "Is a directory");
}

// A fifo (no writer would ever come) or a device where a file is expected is refused at once,
// as an unreadable file is; the system's /dev/null stands for the devices.
TEST_F(TextFileTest, AnythingButARegularFileIsRefusedAtOnce) {
    const std::string fifo = Path("Settings.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(file);
        std::string text = "stale", bytes = "stale", error, bytesError;
        bool loaded = true, read = true;
        EXPECT_TRUE(test::ReadEndsWithoutAWriter(fifo, [&] {
            loaded = LoadTextFromFile(file, text, &error);
            read = ReadFileBytes(file, bytes, &bytesError);
        }));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(text, "");
        EXPECT_EQ(error, "Not a regular file");
        EXPECT_FALSE(read);
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(bytesError, "Not a regular file");
    }
}

TEST_F(TextFileTest, SaveReplacesTheFileWholeAndKeepsItsPermissions) {
    Write("Settings.txt", "old contents that are longer than the new ones");
    ::chmod(Path("Settings.txt").c_str(), 0600);
    std::string error;
    ASSERT_TRUE(SaveTextToFile("one\ntwo", Path("Settings.txt"), &error)) << error;
    EXPECT_EQ(Read("Settings.txt"), "one\r\ntwo\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(Path("Settings.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Settings.txt"}); // no temp file left behind
}

TEST_F(TextFileTest, SaveThroughALinkReplacesTheTarget) {
    Write("real.txt", "old");
    fs::create_symlink("real.txt", Path("link.txt"));
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(Path("link.txt"), "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(Read("real.txt"), "new");
}

TEST_F(TextFileTest, SaveFailuresLeaveNothingBehind) {
    Write("file", "x");
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(Path("file/inside.txt"), "data", &error));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_FALSE(WriteFileAtomic(folder_, "data", &error)); // a folder is not replaced
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_EQ(Names(), std::vector<std::string>{"file"});

    // A device is neither written nor replaced.
    EXPECT_FALSE(WriteFileAtomic("/dev/full", "data", &error));
    EXPECT_EQ(error, "Not a regular file");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A save cut off between its temp file and the rename (a kill, a power cut) leaves
// "<file>.tmp-<pid>-<n>" behind; the start removes those of other processes in the program
// folder and its subfolders, and nothing else that merely looks alike.
TEST_F(TextFileTest, StaleTempFilesOfAtomicWritesAreRemovedAndNothingElse) {
    const long pid = ::getpid();
    const std::string own = std::to_string(pid);
    // Other processes' ids, never this one's: ids are handed out again.
    const std::string other = std::to_string(pid == 4242 ? 4243 : 4242);
    const std::string another = std::to_string(pid == 99999 ? 99998 : 99999);
    struct Case {
        std::string file;
        bool removed;
    } cases[] = {
        {"Alarms.dat.tmp-" + other + "-0", true},
        {"WebUpdate.dat.tmp-1-17", true},
        {"Packages/Windows/Morandel.pag.tmp-" + another + "-3", true},
        {"Custom Pages/Mine/Set.pag.tmp-77-0", true},
        {"Alarms.dat.tmp-" + own + "-5", false},           // a save of this process, under way
        {"Data/Windows - localhost.tmp", false},            // the history's own text file
        {"Alarms.dat.tmp-12a-1", false},
        {"Alarms.dat.tmp--1", false},
        {"Alarms.dat.tmp-12-", false},
        {".tmp-12-1", false},
        {"Alarms.dat", false},
        {"a/b/c/d/Deep.pag.tmp-5-5", false},                 // deeper than the program's folders
    };
    for (const Case& c : cases) {
        fs::create_directories(fs::path(Path(c.file)).parent_path());
        Write(c.file, "half a file");
    }
    fs::create_directories(Path("Linked"));
    fs::create_symlink(Path("Linked"), Path("Link"));
    Write("Linked/Target.pag.tmp-5-5", "x"); // reached through its own folder, not the link
    EXPECT_EQ(RemoveStaleWriteTemps(folder_, 3), 5);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(Path(c.file)), !c.removed) << c.file;
    EXPECT_FALSE(fs::exists(Path("Linked/Target.pag.tmp-5-5")));
}

// The stale-temp sweep knows a writer's temp file only by its name: every writer's name must
// read as this process's own temp file (spared while it runs), and two writes never share one.
TEST_F(TextFileTest, WriterTempNamesReadAsThisProcessOwnAndDiffer) {
    const std::string first = AtomicWriteTempName(Path("Alarms.dat"));
    const std::string second = AtomicWriteTempName(Path("Alarms.dat"));
    EXPECT_NE(first, second);
    for (const std::string& temp : {first, second}) {
        long pid = 0;
        EXPECT_TRUE(IsAtomicWriteTemp(fs::path(temp).filename().string(), &pid)) << temp;
        EXPECT_EQ(pid, long(::getpid())) << temp;
        Write(fs::path(temp).filename().string(), "a save under way");
    }
    EXPECT_EQ(RemoveStaleWriteTemps(folder_, 0), 0);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

} // namespace
} // namespace zt

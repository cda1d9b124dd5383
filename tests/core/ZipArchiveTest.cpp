/*
 * Exercises ZipArchive on real files in a temporary program folder, and cross-checks what it
 * writes with the external zip and unzip tools, run through RunProgram. The instance tests open an
 * archive in one of three modes, then add, list, read, delete or extract entries, and close or
 * discard it. One object is opened again and again, at times while still open from the step
 * before. The static in-place functions (CreateWithEntry, AppendEntry, RecoverAppended,
 * DropEntries) take a path instead of an open object, and their tests compare the file's bytes
 * before and after each call. Failures are checked through an EZipError's message text or its
 * Fault, caught by ErrorOf and FaultOf.
 */
#include "console/core/ZipArchive.h"

#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestArchive.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zt {

namespace fs = std::filesystem;

namespace {

// Runs a program (no shell) in folder; answers its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& folder) {
    // fork copies the test process, and only the child, which sees 0, takes the branch. execvp
    // searches PATH for argv[0], so zip and unzip are found without a shell, and no argument is
    // split or expanded.
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit, not exit, keeps the child from running the test process's atexit handlers or
        // flushing its copied stdio buffers; 126 marks a folder the child could not enter, and 127
        // an exec that failed.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        // execvp takes a null-terminated array of char pointers; the const_cast only fits that
        // signature, and the strings stay owned by argv.
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal is not WIFEXITED and answers -1, so a crashed tool never reads as
    // the success status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Names come in ListEntries order, which the tests expect to be the order in which the entries
// were added.
std::vector<std::string> Names(ZipArchive& archive) {
    std::vector<std::string> names;
    for (const TZipEntryInfo& entry : archive.ListEntries())
        names.push_back(entry.Name);
    return names;
}

// Answers TZipFault::Other when the action throws nothing, so a test that expects a particular
// fault fails instead of passing. An exception of any other type escapes to the test framework.
TZipFault FaultOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EZipError& e) {
        return e.Fault;
    }
    return TZipFault::Other;
}

// The "(no error)" text matches none of the expected messages, so an action that does not fail
// makes the check fail.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EZipError& e) {
        return e.what();
    }
    return "(no error)";
}

// Each test gets its own folder_, and Path maps a bare file name into it.
class ZipArchiveTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_.File(name); }
    test::TempProgramFolder folder_;
};

TEST_F(ZipArchiveTest, WritesDeflatedEntriesThatReadBackAndThatUnzipAccepts) {
    // 100000 repeated characters deflate to far less than the 1000 bytes checked below, which
    // shows the data was compressed rather than stored.
    const std::string text(100000, 'x');
    ZipArchive archive;
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::CreateNew);
    archive.AddEntry("0.dat", "17 45000.5 3 12.5\r\n");
    archive.AddEntry("1.dat", text);
    archive.Close();
    // unzip -tqq tests every entry's data and prints nothing; it runs in the folder, so the
    // relative name finds the file.
    EXPECT_EQ(RunProgram({"unzip", "-tqq", "h.dat"}, folder_.Path()), 0);

    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::ReadOnly);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"0.dat", "1.dat"}));
    for (const TZipEntryInfo& entry : archive.ListEntries()) {
        EXPECT_EQ(entry.CompressionMethod, 8) << entry.Name; // deflate
        EXPECT_FALSE(entry.Encrypted);
    }
    EXPECT_EQ(archive.ListEntries()[1].Size, text.size());
    EXPECT_LT(archive.ListEntries()[1].CompressedSize, 1000u);
    EXPECT_EQ(archive.ReadEntry("0.dat"), "17 45000.5 3 12.5\r\n");
    EXPECT_EQ(archive.ReadEntry("1.dat"), text);
    EXPECT_TRUE(archive.HasEntry("1.dat"));
    // Entry names compare case-sensitively.
    EXPECT_FALSE(archive.HasEntry("1.DAT"));
    // Discard ends the read-only open without writing anything.
    archive.Discard();
}

// An empty entry (an empty assistance archive, a flushed empty text) writes, reads back and
// leaks nothing under the leak checker.
TEST_F(ZipArchiveTest, EmptyEntriesWriteAndReadBack) {
    ZipArchive archive;
    archive.Open(Path("e.dat"), ZipArchive::TOpenMode::CreateNew);
    archive.AddEntry("empty.dat", "");
    archive.Close();
    archive.Open(Path("e.dat"), ZipArchive::TOpenMode::ReadOnly);
    EXPECT_EQ(Names(archive), std::vector<std::string>{"empty.dat"});
    EXPECT_EQ(archive.ReadEntry("empty.dat"), "");
    archive.Discard();
}

TEST_F(ZipArchiveTest, CreateNewReplacesAnOlderArchiveAndReadWriteKeepsItsEntries) {
    ZipArchive archive;
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::CreateNew);
    archive.AddEntry("old.dat", "old");
    archive.Close();

    // CreateNew over an existing file starts empty: old.dat is gone, as the listing after the
    // ReadWrite open shows.
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::CreateNew);
    archive.AddEntry("0.dat", "a");
    archive.Close();
    // ReadWrite keeps the entries already stored and adds new ones behind them on Close.
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::ReadWrite);
    EXPECT_EQ(Names(archive), std::vector<std::string>{"0.dat"});
    archive.AddEntry("1.dat", "b");
    archive.Close();

    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::ReadOnly);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"0.dat", "1.dat"}));
    EXPECT_EQ(archive.ReadEntry("1.dat"), "b");
}

TEST_F(ZipArchiveTest, DeletesEntriesAndAnArchiveLeftEmptyIsRemoved) {
    ZipArchive archive;
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::CreateNew);
    for (const char* name : {"0.dat", "1.dat", "2.dat"})
        archive.AddEntry(name, name);
    archive.Close();

    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::ReadWrite);
    // The listing drops the entry at once, before Close writes the change to the file.
    archive.DeleteEntry("0.dat");
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"1.dat", "2.dat"}));
    archive.Close();
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::ReadWrite);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"1.dat", "2.dat"}));
    archive.DeleteEntry("1.dat");
    archive.DeleteEntry("2.dat");
    archive.Close();
    // Closing an archive left with no entries deletes its file instead of writing an empty
    // archive.
    EXPECT_FALSE(fs::exists(Path("h.dat")));
}

TEST_F(ZipArchiveTest, FailuresNameTheRoutineAndCarryLibzipsText) {
    folder_.WriteFile("plain.txt", "this is not an archive, only text that is long enough");
    ZipArchive archive;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* expected;
    };
    // The cases run in order on one archive. "delete missing" relies on new.dat still being open
    // from the case before, and "closed archive" discards it first.
    const Case cases[] = {
        {"missing file", [&] { archive.Open(Path("none.dat"), ZipArchive::TOpenMode::ReadOnly); },
         "ZipArchive.Open: No such file"},
        {"not a zip", [&] { archive.Open(Path("plain.txt"), ZipArchive::TOpenMode::ReadWrite); },
         "ZipArchive.Open: Not a zip archive"},
        {"missing entry",
         [&] {
             archive.Open(Path("new.dat"), ZipArchive::TOpenMode::CreateNew);
             archive.ReadEntry("0.dat");
         },
         "ZipArchive.ReadEntry: No entry \"0.dat\""},
        {"delete missing", [&] { archive.DeleteEntry("9.dat"); },
         "ZipArchive.DeleteEntry: No entry \"9.dat\""},
        {"closed archive",
         [&] {
             archive.Discard();
             archive.AddEntry("0.dat", "x");
         },
         "ZipArchive.AddEntry: The archive is not open"},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.action);
        // rfind(expected, 0) == 0 holds only when the message begins with the expected text, so
        // text the library adds after it may vary.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.what << ": " << error;
    }
}

TEST_F(ZipArchiveTest, ReadsEntriesOfAPasswordProtectedArchive) {
    folder_.WriteFile("Config.txt", "Name=Sample\r\n");
    // zip -P encrypts with the traditional method. ASSERT stops the test here, since every later
    // step needs this archive.
    ASSERT_EQ(RunProgram({"zip", "-qP", "7F41A0E6-5BD2", "sample.zpk", "Config.txt"}, folder_.Path()), 0);
    ZipArchive archive;
    archive.Open(Path("sample.zpk"), ZipArchive::TOpenMode::ReadOnly, "7F41A0E6-5BD2");
    EXPECT_TRUE(archive.ListEntries().at(0).Encrypted);
    EXPECT_EQ(archive.ReadEntry("Config.txt"), "Name=Sample\r\n");

    // Without a password the archive still opens and lists; only reading the entry's data fails,
    // with the NoPassword fault.
    archive.Open(Path("sample.zpk"), ZipArchive::TOpenMode::ReadOnly);
    EXPECT_NE(ErrorOf([&] { archive.ReadEntry("Config.txt"); }).find("No password provided"),
              std::string::npos);
    EXPECT_EQ(FaultOf([&] { archive.ReadEntry("Config.txt"); }), TZipFault::NoPassword);
    archive.Open(Path("sample.zpk"), ZipArchive::TOpenMode::ReadOnly, "wrong");
    const std::string wrong = ErrorOf([&] { archive.ReadEntry("Config.txt"); });
    // The traditional method checks one byte of the password: a wrong one may pass that check
    // and then fail the data's checksum.
    EXPECT_TRUE(wrong.find("Wrong password provided") != std::string::npos ||
                wrong.find("CRC error") != std::string::npos)
        << wrong;
}

// An entry whose header states fewer bytes than its data holds (a decompression bomb in
// disguise) is refused once the data passes the stated size; the partial file is removed.
TEST_F(ZipArchiveTest, MoreDataThanAnEntryStatesIsRefusedWhileStreaming) {
    const std::string data(300000, 'z');
    {
        // The scope destroys this object before the real archive's bytes are copied below.
        ZipArchive archive;
        archive.Open(Path("real.zip"), ZipArchive::TOpenMode::CreateNew);
        archive.AddEntry("big.bin", data);
        archive.AddEntry("small.txt", "fits");
        archive.Close();
    }
    // The copy is identical to real.zip except that big.bin's stated uncompressed size is set to
    // 1000 bytes.
    folder_.WriteFile("lying.zip", test::WithStatedSize(test::FileBytes(Path("real.zip")), "big.bin", 1000));
    ZipArchive archive;
    archive.Open(Path("lying.zip"), ZipArchive::TOpenMode::ReadOnly);
    // The listing reports the stated size, not the 300000 bytes the data really holds.
    EXPECT_EQ(archive.ListEntries().at(0).Size, 1000u);
    // The limit, 1 << 20 = 1048576 bytes, is above both 1000 and 300000, so the refusal comes from
    // the data passing the stated size, not from the limit.
    EXPECT_EQ(FaultOf([&] { archive.ExtractEntry("big.bin", Path("out"), 1 << 20); }), TZipFault::SizeMismatch);
    EXPECT_EQ(FaultOf([&] { archive.ReadEntry("big.bin"); }), TZipFault::SizeMismatch);
    std::uint64_t written = 0;
    // The optional last argument receives the bytes written: 4 for "fits".
    archive.ExtractEntry("small.txt", Path("out"), 1 << 20, &written);
    EXPECT_EQ(written, 4u);
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(Path("out")))
        left.push_back(item.path().filename().string());
    // Only small.txt is in the folder, so the refused big.bin left no partial file behind.
    EXPECT_EQ(left, std::vector<std::string>{"small.txt"});

    // The real archive streams the same entry out whole.
    archive.Open(Path("real.zip"), ZipArchive::TOpenMode::ReadOnly);
    // Extracting into the same folder again: the real archive's header states the true size, so
    // all 300000 bytes are written.
    archive.ExtractEntry("big.bin", Path("out"), 1 << 20, &written);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(folder_.ReadFile("out/big.bin"), data);
}

TEST(IsSafeArchiveEntry, RefusesWhatCouldLeaveTheTargetFolder) {
    struct Case {
        std::string name;
        bool link;
        std::uint64_t size;
        bool safe;
    };
    // Each case is checked with a size limit of 1000. Backslashes count as separators like
    // slashes, and dots inside a name are fine; absolute paths, drive letters, ".." components,
    // control characters, links and sizes above the limit are refused. A size of exactly 1000 is
    // accepted.
    const Case cases[] = {
        {"Config.txt", false, 10, true},
        {"Datasources/WMI/Metrics.cfg", false, 10, true},
        {"Packages\\Windows\\Windows.pag", false, 10, true},
        {"Pages/", false, 0, true},
        {"name..with..dots.txt", false, 10, true},
        {"", false, 0, false},
        {"/etc/passwd", false, 10, false},
        {"\\Windows\\evil.dll", false, 10, false},
        {"C:\\evil.dll", false, 10, false},
        {"../evil.so", false, 10, false},
        {"Datasources/../../evil.so", false, 10, false},
        {"Datasources\\..\\evil.so", false, 10, false},
        {"a/..", false, 10, false},
        {"bad\nname", false, 10, false},
        {"link.so", true, 10, false},
        {"big.bin", false, 1001, false},
        {"just-fits.bin", false, 1000, true},
    };
    for (const Case& c : cases) {
        TZipEntryInfo entry;
        entry.Name = c.name;
        entry.IsLink = c.link;
        entry.Size = c.size;
        std::string why;
        EXPECT_EQ(IsSafeArchiveEntry(entry, 1000, &why), c.safe) << "\"" << c.name << "\"";
        // The reason text is filled exactly when the entry is refused, and stays empty for a safe
        // one.
        EXPECT_EQ(why.empty(), c.safe) << c.name;
    }
}

TEST_F(ZipArchiveTest, ExtractsSafeEntriesAndRefusesLinksEscapesAndOversizeEntries) {
    folder_.WriteFile("src/Datasources/WMI/Metrics.cfg", "<METRICS/>");
    folder_.WriteFile("src/big.bin", std::string(5000, 'b'));
    fs::create_symlink("/etc/passwd", Path("src/link"));
    // -r adds the folder recursively and -y stores the symlink as a link instead of the file it
    // points to.
    ASSERT_EQ(RunProgram({"zip", "-qry", "../pkg.zpk", "."}, Path("src")), 0);
    {
        ZipArchive archive; // an entry name no zip tool would write
        archive.Open(Path("pkg.zpk"), ZipArchive::TOpenMode::ReadWrite);
        // AddEntry does not apply the extraction check, so an unsafe name can be written into the
        // archive.
        archive.AddEntry("../escaped.txt", "outside");
        archive.Close();
    }
    const std::string target = Path("out");
    ZipArchive archive;
    archive.Open(Path("pkg.zpk"), ZipArchive::TOpenMode::ReadOnly);
    // At least four, because zip may also store folder entries besides the three files and the
    // added one.
    EXPECT_TRUE(archive.ListEntries().size() >= 4);

    // ExtractEntry answers the path it wrote, which is the target folder joined with the entry
    // name, and it creates the folders along the way.
    const std::string written = archive.ExtractEntry("Datasources/WMI/Metrics.cfg", target, 1000);
    EXPECT_EQ(written, target + "/Datasources/WMI/Metrics.cfg");
    EXPECT_EQ(folder_.ReadFile("out/Datasources/WMI/Metrics.cfg"), "<METRICS/>");

    EXPECT_NE(ErrorOf([&] { archive.ExtractEntry("link", target, 1000); }).find("is a link"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { archive.ExtractEntry("../escaped.txt", target, 1000); })
                  .find("contains \"..\""),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { archive.ExtractEntry("big.bin", target, 1000); }).find("larger"),
              std::string::npos);
    // An escape through "../escaped.txt" would land in folder_ itself, beside out.
    EXPECT_FALSE(fs::exists(Path("escaped.txt")));
    EXPECT_FALSE(fs::exists(target + "/link"));
    EXPECT_FALSE(fs::exists(target + "/big.bin"));
    // No temporary file is left behind.
    std::vector<std::string> left;
    // Only the folders created for Metrics.cfg and the file itself are found, so none of the three
    // refused extractions left anything.
    for (const auto& item : fs::recursive_directory_iterator(target))
        left.push_back(fs::relative(item.path(), target).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Datasources", "Datasources/WMI",
                                              "Datasources/WMI/Metrics.cfg"}));
}

} // namespace
} // namespace zt

namespace zt {
namespace {

// ---- In place -------------------------------------------------------------------------------

// Text that deflates to several write pieces.
std::string Digits(std::size_t size, unsigned seed) {
    std::string text(size, '0');
    unsigned x = seed;
    // Each step of a linear congruential generator picks one digit from its higher bits (/ 65536 %
    // 10). Such text deflates far less than repeated characters, so its compressed form spans
    // several write pieces.
    for (char& c : text)
        c = char('0' + (x = x * 1103515245u + 12345u) / 65536u % 10);
    return text;
}

std::vector<std::string> EntryNames(const std::string& path) {
    ZipArchive archive;
    archive.Open(path, ZipArchive::TOpenMode::ReadOnly);
    return Names(archive);
}

// Each append leaves the bytes written before as they were, in front of the new entry and
// directory, and an archive that libzip and unzip read whole; libzip's own archives take
// appends too.
TEST_F(ZipArchiveTest, AppendingWritesAfterWhatTheArchiveHoldsAndLeavesItWhole) {
    ZipArchive::CreateWithEntry(Path("h.dat"), "0.dat", "first");
    // The texts are an empty one, a 300000-digit one and a short one with CRLF, so the appends
    // write one piece and many.
    const std::vector<std::string> texts = {"", Digits(300000, 1), "third\r\n"};
    std::string before = test::FileBytes(Path("h.dat"));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = std::to_string(i + 1) + ".dat";
        std::vector<std::uint64_t> pieces;
        ZipArchive::AppendEntry(Path("h.dat"), name, texts[i], 9,
                                [&](std::uint64_t written) { pieces.push_back(written); });
        const std::string after = test::FileBytes(Path("h.dat"));
        ASSERT_GT(after.size(), before.size()) << name;
        // Unchanged but for the superseded end record's signature, which is cleared.
        std::string expected = before;
        // The old end-of-central-directory record is its last 22 bytes (its length without a
        // comment). Only its 4-byte signature changes, to zeros.
        expected.replace(before.size() - 22, 4, 4, '\0');
        EXPECT_TRUE(after.compare(0, before.size(), expected) == 0) << name;
        EXPECT_EQ(pieces.back(), after.size() - before.size()) << name;
        // The piece count is the added size rounded up to whole AppendPieceBytes: for an addition
        // of 2.5 pieces, (2.5P + P - 1) / P gives 3.
        EXPECT_EQ(pieces.size(), (after.size() - before.size() + ZipArchive::AppendPieceBytes - 1) /
                                     ZipArchive::AppendPieceBytes)
            << name;
        EXPECT_EQ(RunProgram({"unzip", "-tqq", "h.dat"}, folder_.Path()), 0) << name;
        before = after;
    }
    ZipArchive archive;
    archive.Open(Path("h.dat"), ZipArchive::TOpenMode::ReadOnly);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"0.dat", "1.dat", "2.dat", "3.dat"}));
    EXPECT_EQ(archive.ReadEntry("0.dat"), "first");
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(archive.ReadEntry(std::to_string(i + 1) + ".dat") == texts[i]) << i;
    // Index 2 is 2.dat, the 300000-digit text, which is stored deflated.
    EXPECT_EQ(archive.ListEntries()[2].CompressionMethod, 8);
    archive.Discard();

    archive.Open(Path("lib.dat"), ZipArchive::TOpenMode::CreateNew);
    archive.AddEntry("a", "libzip's");
    archive.Close();
    // An archive written through the instance API also takes appends.
    ZipArchive::AppendEntry(Path("lib.dat"), "b", "ours");
    EXPECT_EQ(EntryNames(Path("lib.dat")), (std::vector<std::string>{"a", "b"}));
    // A name already in the archive is refused, and the message includes the archive's path.
    EXPECT_EQ(ErrorOf([&] { ZipArchive::AppendEntry(Path("lib.dat"), "b", "twice"); }),
              "ZipArchive.AppendEntry: The archive holds \"b\" already (" + Path("lib.dat") + ")");
}

// An append cut short at any byte (a kill) leaves the old archive whole in front of a torn
// tail (its end record is cleared only once the new one is written): opening cuts the tail
// off, and what is left is the archive before the append.
TEST_F(ZipArchiveTest, ATornAppendIsCutBackToTheArchiveBeforeIt) {
    ZipArchive::CreateWithEntry(Path("h.dat"), "0.dat", Digits(100000, 7));
    ZipArchive::AppendEntry(Path("h.dat"), "1.dat", "second");
    const std::string whole = test::FileBytes(Path("h.dat"));
    ZipArchive::AppendEntry(Path("h.dat"), "2.dat", Digits(200000, 9));
    const std::string appended = test::FileBytes(Path("h.dat"));
    const std::size_t added = appended.size() - whole.size();
    // The cut points keep 1, 4 and 30 bytes of the new entry, half of the addition, the bytes up
    // to just short of the new 22-byte end record and just up to its start, and all but the last
    // byte. In every case the old end record is still whole.
    for (const std::size_t kept : {std::size_t(1), std::size_t(4), std::size_t(30), added / 2,
                                   added - 23, added - 22, added - 1}) {
        folder_.WriteFile("torn.dat", whole + appended.substr(whole.size(), kept));
        // RecoverAppended answers true when it cut a tail off. The second call answers false
        // because nothing is left to cut.
        EXPECT_TRUE(ZipArchive::RecoverAppended(Path("torn.dat"))) << kept;
        EXPECT_TRUE(test::FileBytes(Path("torn.dat")) == whole) << kept;
        EXPECT_FALSE(ZipArchive::RecoverAppended(Path("torn.dat"))) << kept;
        EXPECT_EQ(RunProgram({"unzip", "-tqq", "torn.dat"}, folder_.Path()), 0) << kept;
    }
    // The appender cuts a torn tail off by itself before it writes.
    folder_.WriteFile("torn.dat", whole + appended.substr(whole.size(), added - 1));
    // The torn 2.dat was never part of the archive, so appending the same name succeeds.
    ZipArchive::AppendEntry(Path("torn.dat"), "2.dat", "again");
    EXPECT_EQ(EntryNames(Path("torn.dat")), (std::vector<std::string>{"0.dat", "1.dat", "2.dat"}));
    EXPECT_EQ(RunProgram({"unzip", "-tqq", "torn.dat"}, folder_.Path()), 0);

    // A missing file, or one with no end record, is not recovered and raises no error.
    EXPECT_FALSE(ZipArchive::RecoverAppended(Path("missing.dat")));
    folder_.WriteFile("junk.dat", "no archive here at all, not even an end record");
    EXPECT_FALSE(ZipArchive::RecoverAppended(Path("junk.dat")));
    // The appender refuses junk with NotAnArchive and leaves its bytes unchanged, as the next
    // check shows.
    EXPECT_EQ(FaultOf([&] { ZipArchive::AppendEntry(Path("junk.dat"), "0.dat", "x"); }),
              TZipFault::NotAnArchive);
    EXPECT_EQ(test::FileBytes(Path("junk.dat")), "no archive here at all, not even an end record");
}

// Dropping entries appends a shorter directory while the unused bytes stay small; once they
// would outweigh the entries kept, the archive is written anew without them; an archive left
// without entries goes.
TEST_F(ZipArchiveTest, DroppedEntriesLeaveTheDirectoryAndTheArchiveIsWrittenAnewWhenMostlyUnused) {
    const std::string big = Digits(3000000, 3); // about 1.3 MB deflated
    ZipArchive::CreateWithEntry(Path("h.dat"), "0.dat", big);
    for (const char* name : {"1.dat", "2.dat"})
        ZipArchive::AppendEntry(Path("h.dat"), name, big);
    ZipArchive::AppendEntry(Path("h.dat"), "3.dat", "small");
    const std::string before = test::FileBytes(Path("h.dat"));

    // A name not in the archive is skipped without an error.
    ZipArchive::DropEntries(Path("h.dat"), {"0.dat", "9.dat"}); // 9.dat: not there, no error
    const std::string dropped = test::FileBytes(Path("h.dat"));
    // The file grows, because a shorter directory and a new end record are appended rather than
    // rewriting the file.
    EXPECT_GT(dropped.size(), before.size()); // a directory appended
    // Everything but the final 22 bytes, the old end record, is unchanged.
    EXPECT_TRUE(dropped.compare(0, before.size() - 22, before, 0, before.size() - 22) == 0);
    EXPECT_EQ(EntryNames(Path("h.dat")), (std::vector<std::string>{"1.dat", "2.dat", "3.dat"}));
    EXPECT_EQ(RunProgram({"unzip", "-tqq", "h.dat"}, folder_.Path()), 0);

    ZipArchive::DropEntries(Path("h.dat"), {"1.dat"});
    ZipArchive::DropEntries(Path("h.dat"), {"2.dat"});
    EXPECT_EQ(EntryNames(Path("h.dat")), std::vector<std::string>{"3.dat"});
    // Once the dropped entries' bytes outweigh what is kept, the file is rewritten with only
    // 3.dat, well below 1000 bytes.
    EXPECT_LT(fs::file_size(Path("h.dat")), 1000u); // written anew
    EXPECT_EQ(RunProgram({"unzip", "-tqq", "h.dat"}, folder_.Path()), 0);
    // A rewritten archive still takes appends.
    ZipArchive::AppendEntry(Path("h.dat"), "4.dat", "on it goes");
    EXPECT_EQ(EntryNames(Path("h.dat")), (std::vector<std::string>{"3.dat", "4.dat"}));

    ZipArchive::DropEntries(Path("h.dat"), {"3.dat", "4.dat"});
    // Dropping every entry deletes the file.
    EXPECT_FALSE(fs::exists(Path("h.dat")));
}

} // namespace
} // namespace zt

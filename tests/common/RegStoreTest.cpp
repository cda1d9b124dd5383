/*
 * Tests two layers: an in-memory tree of keys and typed values that is written to and parsed from
 * a line-based text form, and a store bound to one file that reads that text, applies each change
 * to the file's current contents and writes the file back whole. The tree tests check the exact
 * text, round trips of awkward names and data, lookup that ignores case but keeps the stored case,
 * path rules, and which edited or damaged texts parse. The store tests each run in a fresh
 * temporary folder. Helpers capture the settings log and change environment variables for one
 * scope. These tests check where the file lives, its modes, atomic replacement, failed writes,
 * writers running at once and the handling of damaged files.
 */
#include "common/RegStore.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace zt {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so CR and NUL bytes come back unchanged for exact
// comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A private folder for one test; the settings file lies in a subfolder that does not exist yet.
class TempFolder {
public:
    // The "conf" subfolder appears only with the store's first write, so tests can check that
    // reading alone creates nothing and that the folder gets its mode.
    std::string Registry() const { return Root() + "/conf/registry.reg"; }
    std::string Root() const { return dir_.Path(); }

private:
    test::TempDir dir_{"reg"};
};

// Collects what the store reports while the test runs.
class LogCapture {
public:
    // Sends every settings log line into this object while it lives; the destructor clears the
    // hook so that no later log line is written into a destroyed vector.
    LogCapture() {
        SetSettingsLog([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogCapture() { SetSettingsLog(nullptr); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Parent keys are written even though only their leaves were set. Subkeys come out sorted by name
// (Connections before Packages) while values keep the order they were set in. Dwords are written
// as eight hex digits, binary data as comma-separated hex bytes, and each header has a blank line
// before it.
TEST(RegTree, WritesTheRegistryShapedText) {
    TRegTree tree;
    tree.SetValue("Software\\Maker\\Product", TRegValue::Dw("ShowConnectionsOnStartup", 1));
    tree.SetValue("Software\\Maker\\Product", TRegValue::Binary("SnapPointsSpace",
                                                                std::string("\0\0\0\0\0\0\0\x40", 8)));
    tree.SetValue("Software\\Maker\\Product", TRegValue::Sz("BackgroundPicFile", "/opt/z/B.jpg"));
    tree.CreateKey("Software\\Maker\\Product\\Packages\\Extra");
    tree.SetValue("Software\\Maker\\Product\\Connections\\Server A", TRegValue::Sz("Package", "Windows"));
    EXPECT_EQ(tree.ToText(),
              "ZentharionRegistry 2\n"
              "\n[Software]\n"
              "\n[Software\\Maker]\n"
              "\n[Software\\Maker\\Product]\n"
              "\"ShowConnectionsOnStartup\"=dword:00000001\n"
              "\"SnapPointsSpace\"=hex:00,00,00,00,00,00,00,40\n"
              "\"BackgroundPicFile\"=\"/opt/z/B.jpg\"\n"
              "\n[Software\\Maker\\Product\\Connections]\n"
              "\n[Software\\Maker\\Product\\Connections\\Server A]\n"
              "\"Package\"=\"Windows\"\n"
              "\n[Software\\Maker\\Product\\Packages]\n"
              "\n[Software\\Maker\\Product\\Packages\\Extra]\n"
              "\nZentharionRegistry end\n");
}

TEST(RegTree, EveryTypeAndAwkwardTextRoundTrips) {
    TRegTree tree;
    const std::string key = "Software\\Ærø [test]]\\x";
    // Each name is used as a string value name and its data, as a dword name and as binary data.
    // The names include the empty string, quotes and backslashes, line breaks, control bytes,
    // non-ASCII text, an embedded NUL (hence the explicit length 6), invalid UTF-8 and text that
    // only looks like an escape.
    const std::string names[] = {"plain", "", "quote\"back\\slash", "line\nfeed\rtab\t",
                                 "ctl\x01\x1f\x7f", "ünïcödé ✓", std::string("nul\0in", 6),
                                 "bad\xff\xc3(utf8", "\\x41 not an escape"};
    uint32_t n = 0;
    for (const auto& name : names) {
        tree.SetValue(key, TRegValue::Sz("s" + name, name));
        // The dwords start at 0xFFFFFFF0 and go up by one per name, so the nine values end at
        // 0xFFFFFFF8, near the top of the 32-bit range.
        tree.SetValue(key, TRegValue::Dw("d" + name, 0xFFFFFFF0u + n++));
        tree.SetValue(key, TRegValue::Binary("b" + name, name));
    }
    // Empty binary data and a key with no values must also survive the round trip.
    tree.SetValue(key, TRegValue::Binary("empty", ""));
    tree.CreateKey("Software\\empty key");
    const std::string text = tree.ToText();
    const TRegTree back = TRegTree::FromText(text);
    // Equal trees and identical rewritten text together show that parsing loses nothing and that
    // writing gives the same text each time.
    EXPECT_TRUE(back == tree);
    EXPECT_EQ(back.ToText(), text);
    EXPECT_TRUE(back.KeyExists("Software\\empty key"));
    // The file stays one line per value and valid UTF-8.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Invalid UTF-8 bytes are written as escapes, while valid non-ASCII text is written as it is.
    EXPECT_NE(text.find("\\xff\\xc3(utf8"), std::string::npos);
    EXPECT_NE(text.find("ünïcödé ✓"), std::string::npos);
}

TEST(RegTree, NamesIgnoreCaseKeepTheirCaseAndValuesKeepTheirOrder) {
    TRegTree tree;
    const std::string key = "Software\\Product\\Connections";
    for (const char* name : {"b", "_under", "A", "c", "Zed", "a1"})
        tree.CreateKey(key + "\\" + name);
    tree.CreateKey(key + "\\ZED"); // the same key
    // The expected order puts "_under" after "Zed", which holds when names are compared with
    // letters folded to upper case. "ZED" adds no key because it matches "Zed".
    EXPECT_EQ(tree.Subkeys(key), (std::vector<std::string>{"A", "a1", "b", "c", "Zed", "_under"}));
    EXPECT_TRUE(tree.KeyExists("software\\PRODUCT\\connections\\zed"));

    tree.SetValue("K", TRegValue::Sz("Zeta", "1"));
    tree.SetValue("K", TRegValue::Sz("alpha", "2"));
    tree.SetValue("K", TRegValue::Dw("ZETA", 3)); // replaces in place, keeps "Zeta"
    tree.SetValue("K", TRegValue::Sz("Mid", "4"));
    // Lookup by "k" finds the key set as "K".
    const auto values = tree.Values("k");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], TRegValue::Dw("Zeta", 3));
    EXPECT_EQ(values[1].Name, "alpha");
    EXPECT_EQ(values[2].Name, "Mid");
    ASSERT_NE(tree.FindValue("K", "zeta"), nullptr);
    EXPECT_TRUE(tree.DeleteValue("k", "ALPHA"));
    // Deleting the same value a second time reports false, so a caller can tell whether anything
    // was removed.
    EXPECT_FALSE(tree.DeleteValue("k", "alpha"));
    EXPECT_EQ(tree.Values("K").size(), 2u);
    EXPECT_TRUE(TRegTree::FromText(tree.ToText()) == tree);
}

TEST(RegTree, PathsAndKeyOperations) {
    TRegTree tree;
    tree.SetValue("\\A\\B\\", TRegValue::Sz("v", "1")); // outer separators are ignored
    EXPECT_TRUE(tree.KeyExists("A\\B"));
    // The empty path names the root.
    EXPECT_TRUE(tree.KeyExists(""));
    EXPECT_FALSE(tree.KeyExists("A\\C"));
    EXPECT_TRUE(tree.Subkeys("A\\C").empty());
    EXPECT_TRUE(tree.Values("A\\C").empty());
    // A doubled separator makes an empty key name, and a tab is refused in a name; both throw
    // invalid_argument. Setting a value on the root throws as well.
    EXPECT_THROW(tree.CreateKey("A\\\\B"), std::invalid_argument);
    EXPECT_THROW(tree.CreateKey("A\\tab\there"), std::invalid_argument);
    EXPECT_THROW(tree.SetValue("", TRegValue::Sz("v", "1")), std::invalid_argument);

    tree.SetValue("A\\B\\C", TRegValue::Dw("deep", 7));
    // The source path is matched without case, and the whole subtree moves with its values; the
    // old path then no longer exists.
    EXPECT_TRUE(tree.RenameKey("a\\b", "A\\Renamed"));
    EXPECT_FALSE(tree.KeyExists("A\\B"));
    ASSERT_NE(tree.FindValue("A\\Renamed\\C", "deep"), nullptr);
    EXPECT_EQ(tree.FindValue("A\\Renamed", "v")->Data, "1");
    EXPECT_EQ(tree.Subkeys("A"), std::vector<std::string>{"Renamed"});

    tree.CreateKey("A\\Other");
    // Each refused rename returns false and leaves the tree as it was, so the earlier subtree is
    // still in place.
    EXPECT_FALSE(tree.RenameKey("A\\Missing", "A\\New"));
    EXPECT_FALSE(tree.RenameKey("A\\Renamed", "A\\OTHER")); // exists, whatever the case
    EXPECT_FALSE(tree.RenameKey("A\\Renamed", "A\\Renamed\\Inside"));
    EXPECT_TRUE(tree.KeyExists("A\\Renamed\\C"));

    // DeleteTree removes the key together with its subkeys and returns false when the key is
    // already gone.
    EXPECT_TRUE(tree.DeleteTree("A\\Renamed"));
    EXPECT_FALSE(tree.DeleteTree("A\\Renamed"));
    EXPECT_EQ(tree.Subkeys("A"), std::vector<std::string>{"Other"});
}

// Version 1 is the lenient form, which accepts CR LF, a byte order mark, padding, comments, short
// dwords and spaced hex bytes. Version 2 also requires eight-digit dwords and a final end line on
// a line of its own; without that line, parsing fails.
TEST(RegTree, ParsingAcceptsEditsAndRefusesDamage) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"blank file", "", true},
        {"only line breaks", "\n\r\n", true},
        {"CR LF lines, BOM, comments, blanks", "\xEF\xBB\xBFZentharionRegistry 1\r\n; note\r\n\r\n"
                                               "  [K]  \r\n \"a\" = dword:1 \r\n\"b\"=hex: 0a , FF\r\n", true},
        {"uppercase hex escape", "ZentharionRegistry 1\n[K]\n\"a\"=\"\\x4A\"\n", true},
        {"missing version", "[K]\n\"a\"=\"b\"\n", false},
        {"other version", "ZentharionRegistry 3\n", false},
        {"end-marked form", "ZentharionRegistry 2\n[K]\n\"a\"=dword:0000000a\nZentharionRegistry end\n", true},
        {"end-marked form without its end", "ZentharionRegistry 2\n[K]\n\"a\"=dword:0000000a\n", false},
        {"end mark not a whole line", "ZentharionRegistry 2\n[K]\nZentharionRegistry end", false},
        {"text after the end mark", "ZentharionRegistry 2\nZentharionRegistry end\n[K]\n", false},
        {"end-marked dword short of eight digits",
         "ZentharionRegistry 2\n[K]\n\"a\"=dword:0000a\nZentharionRegistry end\n", false},
        {"old form dword of one digit", "ZentharionRegistry 1\n[K]\n\"a\"=dword:a\n", true},
        {"end mark in the old form", "ZentharionRegistry 1\nZentharionRegistry end\n", false},
        {"comment only", "; nothing\n", false},
        {"value outside a key", "ZentharionRegistry 1\n\"a\"=\"b\"\n", false},
        {"empty key path", "ZentharionRegistry 1\n[]\n", false},
        {"empty key name", "ZentharionRegistry 1\n[A\\\\B]\n", false},
        {"unclosed header", "ZentharionRegistry 1\n[K\n", false},
        {"unterminated text", "ZentharionRegistry 1\n[K]\n\"a\"=\"b\n", false},
        {"unknown escape", "ZentharionRegistry 1\n[K]\n\"a\"=\"\\q\"\n", false},
        {"short hex escape", "ZentharionRegistry 1\n[K]\n\"a\"=\"\\x4\"\n", false},
        {"dword too long", "ZentharionRegistry 1\n[K]\n\"a\"=dword:123456789\n", false},
        {"dword not hex", "ZentharionRegistry 1\n[K]\n\"a\"=dword:xyz\n", false},
        {"hex byte broken", "ZentharionRegistry 1\n[K]\n\"a\"=hex:0g\n", false},
        {"hex trailing comma", "ZentharionRegistry 1\n[K]\n\"a\"=hex:00,\n", false},
        {"text after value", "ZentharionRegistry 1\n[K]\n\"a\"=\"b\" junk\n", false},
        {"unquoted name", "ZentharionRegistry 1\n[K]\na=\"b\"\n", false},
        {"cut in the middle", "ZentharionRegistry 1\n[K]\n\"a\"=\"b", false},
    };
    // A text that must fail has to throw ERegParseError and not some other exception; the case
    // name is printed with any failure.
    for (const auto& c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(TRegTree::FromText(c.text)) << c.what;
        else
            EXPECT_THROW(TRegTree::FromText(c.text), ERegParseError) << c.what;
    }
    // In cases[2], "dword:1" reads as 1 and "hex: 0a , FF" as the two bytes 0x0a and 0xff, with
    // the surrounding spaces ignored.
    const TRegTree edited = TRegTree::FromText(cases[2].text);
    EXPECT_EQ(*edited.FindValue("K", "a"), TRegValue::Dw("a", 1));
    EXPECT_EQ(*edited.FindValue("K", "b"), TRegValue::Binary("b", "\x0a\xff"));
    EXPECT_EQ(TRegTree::FromText(cases[3].text).FindValue("K", "a")->Data, "J");
}

// Sets environment variables for one scope and puts the old values back.
class EnvScope {
public:
    // Records the earlier value, and whether the variable existed at all, before changing it; a
    // null value unsets the variable.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The name pointer is stored, not copied, so it must outlive the scope, as the string
        // literals passed in this file do.
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope() {
        // Restores in reverse order, so a variable set twice ends with the value it had before its
        // first Set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                ::setenv(it->name, it->value.c_str(), 1);
            else
                ::unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// The explicit variable takes precedence. Without it, the XDG config folder is used, and an empty
// XDG_CONFIG_HOME counts as unset, which falls back to .config under HOME.
TEST(RegStore, FileLocationFollowsTheEnvironment) {
    EnvScope env;
    env.Set("ZENTHARION_REGISTRY", "/some/where.reg");
    env.Set("XDG_CONFIG_HOME", "/xdg");
    env.Set("HOME", "/home/u");
    EXPECT_EQ(RegistryFilePath(), "/some/where.reg");
    env.Set("ZENTHARION_REGISTRY", nullptr);
    EXPECT_EQ(RegistryFilePath(), "/xdg/Tavrel Software/Zentharion/registry.reg");
    env.Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(RegistryFilePath(), "/home/u/.config/Tavrel Software/Zentharion/registry.reg");
}

// A store on a missing file reads as empty. Its first write creates the folder with mode 0700, the
// file with 0600 and a lock file beside them, and leaves no name containing ".tmp-".
TEST(RegStore, WritesAtomicallyWithPrivateModes) {
    TempFolder folder;
    TRegStore store(folder.Registry());
    EXPECT_FALSE(store.KeyExists("K")); // no file yet: an empty store
    store.SetString("K", "name", "value");
    store.SetDword("K", "n", 5);
    store.SetBinary("K", "b", "\x01\x02");

    struct stat st {};
    ASSERT_EQ(::stat(folder.Registry().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder.Root() + "/conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(folder.Root() + "/conf/registry.lock"));
    for (const auto& entry : fs::directory_iterator(folder.Root() + "/conf"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);

    // Lookups through a second instance ignore case, and a missing value gives a result that tests
    // false.
    TRegStore other(folder.Registry()); // another instance reads what was written
    EXPECT_EQ(other.GetValue("k", "NAME")->Data, "value");
    EXPECT_EQ(other.GetValue("K", "n")->Dword, 5u);
    EXPECT_EQ(other.Values("K").size(), 3u);
    EXPECT_FALSE(other.GetValue("K", "missing"));

    // Nothing changes: the file is not rewritten.
    ASSERT_EQ(::stat(folder.Registry().c_str(), &st), 0);
    // Writing an identical value must not replace the file; a replacement by rename would give the
    // path a new inode.
    const auto inode = st.st_ino;
    store.SetString("K", "name", "value");
    ASSERT_EQ(::stat(folder.Registry().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);

    EXPECT_TRUE(store.DeleteValue("K", "n"));
    EXPECT_FALSE(store.DeleteValue("K", "n"));
    EXPECT_TRUE(store.RenameKey("K", "L"));
    EXPECT_FALSE(store.RenameKey("K", "M"));
    // The other instance sees each change without being reopened, so its reads look at the file
    // again instead of only at what it held before.
    EXPECT_EQ(other.Subkeys(""), std::vector<std::string>{"L"});
    EXPECT_TRUE(store.DeleteTree("L"));
    EXPECT_FALSE(other.KeyExists("L"));
}

// Each change must start from the file's current contents and not from a copy the instance read
// earlier; otherwise concurrent changes would be lost.
TEST(RegStore, AChangeStartsFromTheFileAsItIsNow) {
    TempFolder folder;
    TRegStore first(folder.Registry()), second(folder.Registry());
    first.SetString("K", "a", "1");
    EXPECT_TRUE(second.KeyExists("K")); // second caches this state
    first.SetString("K", "b", "2");
    second.SetString("K", "c", "3"); // must not lose "b"
    // The three values are a, b and c.
    EXPECT_EQ(first.Values("K").size(), 3u);

    // A file replaced by hand is read again.
    WriteFile(folder.Registry(), "ZentharionRegistry 1\n[Hand]\n\"x\"=\"y\"\n");
    // The hand-written version-1 file replaces everything, so the key "K" is gone.
    EXPECT_TRUE(first.KeyExists("Hand"));
    EXPECT_FALSE(first.KeyExists("K"));
}

// An exception from the Update callback reaches the caller, the file stays byte for byte the same,
// and the store still reports the old value. Update also returns what its callback returns, here
// the value count of 1.
TEST(RegStore, AFailingChangeWritesNothing) {
    TempFolder folder;
    TRegStore store(folder.Registry());
    store.SetString("K", "a", "1");
    const std::string before = ReadFile(folder.Registry());
    EXPECT_THROW(store.Update([](TRegTree& tree) {
        tree.SetValue("K", TRegValue::Sz("a", "2"));
        throw std::runtime_error("stop");
    }), std::runtime_error);
    EXPECT_EQ(ReadFile(folder.Registry()), before);
    EXPECT_EQ(store.GetValue("K", "a")->Data, "1");
    EXPECT_EQ(store.Update([](TRegTree& tree) { return tree.Values("K").size(); }), 1u);
}

// A file that fails to parse reads as empty, and reading neither touches it nor logs anything.
// Only the next write keeps the damaged bytes under a name starting with "registry.reg.bad-", logs
// one line naming that copy and the failing line, and writes a fresh file.
TEST(RegStore, ADamagedFileIsSetAsideByTheNextChange) {
    TempFolder folder;
    LogCapture log;
    fs::create_directories(folder.Root() + "/conf");
    const std::string damaged = "ZentharionRegistry 1\n[K]\n\"a\"=\"unterminated\n";
    WriteFile(folder.Registry(), damaged);

    TRegStore store(folder.Registry());
    EXPECT_FALSE(store.KeyExists("K"));                 // readers see an empty store...
    EXPECT_TRUE(ReadFile(folder.Registry()) == damaged); // ...and leave the file alone
    EXPECT_TRUE(log.Lines().empty());

    store.SetString("New", "v", "1");
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder.Root() + "/conf"))
        if (entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0)
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(kept[0]), damaged);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find(kept[0]), std::string::npos);
    EXPECT_NE(log.Lines()[0].find("Line 3"), std::string::npos);
    EXPECT_EQ(store.Subkeys(""), std::vector<std::string>{"New"});

    // A second damaged file gets its own name.
    WriteFile(folder.Registry(), "garbage");
    store.SetString("Again", "v", "1");
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder.Root() + "/conf"))
        count += entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0;
    EXPECT_EQ(count, 2u);
}

// An empty settings file is never one of our writes (they always hold the version line): once
// a file was written in the folder (its lock file tells), an empty one is damage to keep and
// report. One made by hand where nothing was written yet is simply empty settings.
TEST(RegStore, AnEmptyFileIsDamagedOnlyWhereAFileWasWrittenBefore) {
    struct Case {
        const char* why;
        bool writtenBefore;
        bool keptAside;
    } cases[] = {
        {"emptied after the store had written it", true, true},
        {"made empty by hand in a new folder", false, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        LogCapture log;
        TRegStore store(folder.Registry());
        if (c.writtenBefore)
            store.SetString("K", "a", "1");
        // In the by-hand case no write has happened yet, so the folder must be made here.
        fs::create_directories(folder.Root() + "/conf");
        WriteFile(folder.Registry(), "");
        store.SetString("New", "v", "1");
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(folder.Root() + "/conf"))
            if (entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0)
                kept.push_back(entry.path().string());
        EXPECT_EQ(kept.size(), c.keptAside ? 1u : 0u) << c.why;
        // KeptDamagedFile gives the path of the copy made by the latest change, and an empty
        // string when that change found nothing damaged.
        EXPECT_EQ(store.KeptDamagedFile(), c.keptAside ? kept.at(0) : "") << c.why;
        EXPECT_EQ(log.Lines().size(), c.keptAside ? 1u : 0u) << c.why;
        if (c.keptAside) {
            EXPECT_NE(log.Lines()[0].find("the file is empty"), std::string::npos) << c.why;
        }
        EXPECT_EQ(store.Subkeys(""), std::vector<std::string>{"New"}) << c.why;
        // The next change finds nothing damaged.
        store.SetString("New", "v", "2");
        EXPECT_EQ(store.KeptDamagedFile(), "") << c.why;
    }
}

// What a failed write says reaches the user: the settings file (never a temp file) and the
// system's reason, without the store's own name.
TEST(RegStore, AFailedWriteNamesTheFileAndTheReason) {
    TempFolder folder;
    TRegStore store(folder.Registry());
    store.SetString("K", "a", "1");
    // A file size limit stops the write (root is not above it, as it is above permissions).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 16 bytes is shorter than the file's first line, so a rewrite holding 100 bytes of data
    // cannot fit.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string failure;
    try {
        store.SetString("K", "a", std::string(100, 'x'));
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    // The message names the settings file, not the temp file the data went to, and ends with the
    // system's text for EFBIG.
    EXPECT_EQ(failure, "Cannot write the settings file \"" + folder.Registry() + "\": File too large.");
    // Nothing of the failed write is left; the file holds the last written state.
    EXPECT_EQ(store.GetValue("K", "a")->Data, "1");
    for (const auto& entry : fs::directory_iterator(folder.Root() + "/conf"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A temp file named with another process id counts as left by a writer that died, and the next
// write removes it.
TEST(RegStore, TempFilesOfDeadWritersAreRemoved) {
    TempFolder folder;
    TRegStore store(folder.Registry());
    store.SetString("K", "a", "1");
    WriteFile(folder.Registry() + ".tmp-99999-1", "half a file");
    store.SetString("K", "a", "2");
    EXPECT_FALSE(fs::exists(folder.Registry() + ".tmp-99999-1"));
}

// ReadRegString finds the file through ZENTHARION_REGISTRY and creates nothing when there is none.
// It matches key and value names without case, returns only string values, and leaves the output
// untouched whenever it returns false.
TEST(RegStore, PluginReaderReadsTextsOnly) {
    TempFolder folder;
    EnvScope env;
    env.Set("ZENTHARION_REGISTRY", folder.Registry().c_str());
    std::string out = "untouched";
    EXPECT_FALSE(ReadRegString("Software\\P", "Name", &out)); // no file at all
    EXPECT_FALSE(fs::exists(folder.Root() + "/conf"));         // and none created
    // A store built without a path uses the same path chosen from the environment.
    TRegStore store;
    store.SetString("Software\\P", "Name", "text");
    store.SetDword("Software\\P", "Count", 3);
    EXPECT_TRUE(ReadRegString("software\\p", "NAME", &out));
    EXPECT_EQ(out, "text");
    out = "untouched";
    EXPECT_FALSE(ReadRegString("Software\\P", "Count", &out));
    EXPECT_FALSE(ReadRegString("Software\\\\P", "Name", &out)); // a broken path names nothing
    EXPECT_EQ(out, "untouched");
}

// Three threads, each with its own store on the same file, add 25 distinct names each. The 75
// values at the end show that no write was based on an outdated copy of the file.
TEST(RegStore, ThreadsWritingAtOnceLoseNothing) {
    TempFolder folder;
    const int perThread = 25;
    auto writer = [&](const std::string& prefix) {
        TRegStore store(folder.Registry()); // each thread its own instance
        for (int i = 0; i < perThread; ++i)
            store.SetDword("K", prefix + std::to_string(i), static_cast<uint32_t>(i));
    };
    std::thread a(writer, "a"), b(writer, "b"), c(writer, "c");
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(TRegStore(folder.Registry()).Values("K").size(), 3u * perThread);
}

} // namespace
} // namespace zt

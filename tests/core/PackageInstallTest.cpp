// Installing and removing packages made by the tests as real zip archives: the scripted test
// pack as connection pack, copies of the scripted test datasource in nested archives, installed
// into a temporary program folder.
#include "console/core/PackageInstall.h"

#include "TestPaths.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/PackageFuncts.h"
#include "tests/support/PackageFolderTest.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestArchive.h"
#include "tests/support/TestDatasource.h"
#include "tests/support/TestPackage.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

extern char** environ;

namespace fs = std::filesystem;

namespace zt {
namespace {

using test::TZipCipher;
using test::TZipItem;
using Items = std::vector<TZipItem>;

const std::string Password = PackagePasswordDefault;
const std::string Invalid = "Invalid or incompatible package archive.";

std::string Fixture(const std::string& file) { return test::FileBytes(test::kFixtureDir + "/" + file); }

// "ARCHIVE=...", NAME, VERSION 1.2.3, FILENAME TestPack and the datasource lines as given.
std::string ConfigText(const std::string& name, const std::vector<std::string>& datasources,
                       const std::string& archive = "1.0.0") {
    std::string text = "ARCHIVE=" + archive + "\r\nNAME=" + name + "\r\nVERSION=1.2.3\r\nFILENAME=TestPack\r\n";
    for (size_t i = 0; i < datasources.size(); ++i)
        text += "DATASOURCE" + std::to_string(i) + "=" + datasources[i] + "\r\n";
    return text;
}

class PackageInstallTest : public test::PackageFolderTest {
protected:
    ~PackageInstallTest() override { LiveConnections().Clear(); }

    std::string Journal() const { return Outside("journal.log"); }

    // A nested datasource archive: a copy of the test datasource with its catalogue, a control
    // file that journals its calls, and its assistance pages.
    std::string DatasourceArchive(const std::string& name, const std::string& version, Items extra = {}) const {
        return test::TestDatasourceArchive(name, version, "journal = " + Journal() + "\n", extra);
    }

    // A package file with its description (none when empty), the pack, pages file, icons, an extra ".dat" file
    // and a file that is no package file, plus extra items.
    std::string WritePackage(const std::string& file, const std::string& config, Items extra = {},
                             const std::string& password = Password,
                             TZipCipher cipher = TZipCipher::Aes256) const {
        Items items = {
            {"TestPack.so", Fixture("TestPack.so")},
            {"TestPack.pag", "pages"},   {"Large.bmp", "large"},
            {"Small.bmp", "small"},      {"Notes.dat", "notes"},
            {"ReadMe.txt", "not unpacked"},
        };
        if (!config.empty())
            items.insert(items.begin(), {"Config.txt", config});
        items.insert(items.end(), extra.begin(), extra.end());
        const std::string path = Outside(file);
        fs::create_directories(fs::path(path).parent_path());
        test::WriteZip(path, items, password, cipher);
        return path;
    }

    // A package P using datasource DS (version 1.0) from "DS.dat".
    std::string WriteSimplePackage(const std::string& package, const std::string& datasource = "DS",
                                   const std::string& version = "1.0") const {
        return WritePackage(package + ".zpk", ConfigText(package, {datasource + ";" + version + ";" + datasource + ".dat"}),
                            {{datasource + ".dat", DatasourceArchive(datasource, version)}});
    }

    // The pack's datasource map, which removal asks for.
    void ScriptPack(const std::string& package, const std::string& map) const {
        program_.WriteFile("Packages/" + package + "/TestPack.control", "Map=" + map + "\n");
    }

    // Every file and folder below the program folder with its size and a hash of its content,
    // and the settings.
    std::map<std::string, std::string> State() const {
        std::map<std::string, std::string> state;
        if (fs::exists(program_.Path()))
            for (const auto& entry : fs::recursive_directory_iterator(program_.Path())) {
                std::string& item = state[fs::relative(entry.path(), program_.Path()).string()];
                if (entry.is_regular_file()) {
                    const std::string bytes = test::FileBytes(entry.path().string());
                    item = std::to_string(bytes.size()) + " bytes, hash " +
                           std::to_string(std::hash<std::string>()(bytes));
                } else {
                    item = "<folder>";
                }
            }
        state["<settings>"] = TRegStore().Snapshot().ToText();
        return state;
    }

    std::string Value(const char* key, const std::string& name) const {
        auto value = TRegStore().GetValue(key, name);
        return value ? value->Data : "<none>";
    }

    std::vector<std::string> JournalOf(const std::string& operation) const {
        std::vector<std::string> lines;
        if (fs::exists(Journal()))
            for (const auto& call : test::TestDatasource::ReadLog(Journal()))
                if (call.at(1) == operation)
                    lines.push_back(call.at(0));
        return lines;
    }
};

// ---- Config.txt ----------------------------------------------------------------------------

TEST(PackageConfig, ParsesNamesWithoutCaseAndDatasourcesUpToTheFirstGap) {
    struct Case {
        const char* why;
        std::string text;
        TPackageConfig expected;
    } cases[] = {
        {"every value",
         "ARCHIVE=1.0.0\r\nNAME=Windows\r\nVERSION=3.2.1\r\nFILENAME=Morandel\r\nDATASOURCE0=WMI;3.2.1;WMI.dat\r\n",
         {"1.0.0", "Windows", "3.2.1", "Morandel", {{"WMI", "3.2.1", "WMI.dat"}}}},
        {"names in any case, first line wins, LF breaks, value after the first =",
         "name=A=B\nNAME=Second\nfilename=F\narchive=1.0.0\n",
         {"1.0.0", "A=B", "", "F", {}}},
        {"a gap ends the datasource list",
         "DATASOURCE0=A;1;A.dat\r\nDATASOURCE2=C;1;C.dat\r\n",
         {"", "", "", "", {{"A", "1", "A.dat"}}}},
        {"an empty datasource line ends it too", "DATASOURCE0=\r\nDATASOURCE1=B;1;B.dat\r\n", {}},
        {"split at the first two semicolons, parts may be missing",
         "DATASOURCE0=A;1;x;y.dat\r\nDATASOURCE1=B;2\r\nDATASOURCE2=C\r\n",
         {"", "", "", "", {{"A", "1", "x;y.dat"}, {"B", "2", ""}, {"C", "", ""}}}},
    };
    for (const Case& c : cases) {
        TPackageConfig config = ParsePackageConfig(c.text);
        EXPECT_EQ(config.ArchiveVersion, c.expected.ArchiveVersion) << c.why;
        EXPECT_EQ(config.Name, c.expected.Name) << c.why;
        EXPECT_EQ(config.Version, c.expected.Version) << c.why;
        EXPECT_EQ(config.FileName, c.expected.FileName) << c.why;
        EXPECT_EQ(config.Datasources, c.expected.Datasources) << c.why;
    }
}

// ---- installing ----------------------------------------------------------------------------

TEST_F(PackageInstallTest, InstallsThePackageAndItsDatasourceAndLoadsItOnce) {
    const std::string file = WriteSimplePackage("P");

    EXPECT_EQ(Package_Install(file), "P");
    EXPECT_TRUE(notifier_.Texts().empty()) << notifier_.Texts().front();

    EXPECT_EQ(Files("Packages/P"),
              (std::vector<std::string>{"Large.bmp", "Notes.dat", "Small.bmp", "TestPack.pag", "TestPack.so"}));
    EXPECT_EQ(Files("Datasources/DS"), (std::vector<std::string>{"Assistance", "Assistance/Help.htm", "Metrics.cfg",
                                                                 "TestDatasource.so", "control.txt"}));
    EXPECT_EQ(program_.ReadFile("Datasources/DS/Assistance/Help.htm"), "<p>DS</p>");
    EXPECT_EQ(Value(PackagesKeyPath, "P"), "TestPack;1.2.3");
    EXPECT_EQ(Value(DatasourcesKeyPath, "DS"), "TestDatasource.so");
    // Nothing of the staging is left beside the program's folders.
    EXPECT_EQ(Files(""), (std::vector<std::string>{"Datasources", "Datasources/DS", "Datasources/DS/Assistance",
                                                   "Datasources/DS/Assistance/Help.htm", "Datasources/DS/Metrics.cfg",
                                                   "Datasources/DS/TestDatasource.so", "Datasources/DS/control.txt",
                                                   "Packages", "Packages/P", "Packages/P/Large.bmp",
                                                   "Packages/P/Notes.dat", "Packages/P/Small.bmp",
                                                   "Packages/P/TestPack.pag", "Packages/P/TestPack.so"}));

    Datasource_LoadAll();
    Datasource_LoadAll();
    ASSERT_NE(Datasource_Find("DS"), nullptr);
    EXPECT_EQ(JournalOf("Initialize"), std::vector<std::string>{"DS"});
    std::string version;
    EXPECT_TRUE(Datasource_IsInstalled("DS", version));
    EXPECT_EQ(version, "1.0");
    EXPECT_EQ(PackageInstalledText("P"), "Package \"P\" has been installed successfully.");
}

TEST_F(PackageInstallTest, ADatasourceNumberedAfterAGapIsNotInstalled) {
    const std::string file =
        WritePackage("P.zpk", ConfigText("P", {"A;1.0;A.dat"}) + "DATASOURCE2=B;1.0;B.dat\r\n",
                     {{"A.dat", DatasourceArchive("A", "1.0")}, {"B.dat", DatasourceArchive("B", "1.0")}});

    EXPECT_EQ(Package_Install(file), "P");
    EXPECT_EQ(Value(DatasourcesKeyPath, "A"), "TestDatasource.so");
    EXPECT_EQ(Value(DatasourcesKeyPath, "B"), "<none>");
    EXPECT_FALSE(fs::exists(program_.File("Datasources/B")));
    EXPECT_FALSE(fs::exists(program_.File("Packages/P/A.dat")));
    EXPECT_TRUE(fs::exists(program_.File("Packages/P/B.dat"))) << "only listed archives are taken away";
}

TEST_F(PackageInstallTest, ReadsEveryEncryptionTheArchiveComponentKnows) {
    struct Case {
        const char* why;
        TZipCipher cipher;
    } cases[] = {{"AES-256", TZipCipher::Aes256}, {"traditional", TZipCipher::Traditional}, {"none", TZipCipher::None}};
    int number = 0;
    for (const Case& c : cases) {
        const std::string name = "P" + std::to_string(number++);
        const std::string file = WritePackage(name + ".zpk", ConfigText(name, {}), {}, Password, c.cipher);
        EXPECT_EQ(Package_Install(file), name) << c.why;
        EXPECT_TRUE(fs::exists(program_.File("Packages/" + name + "/TestPack.so"))) << c.why;
    }
    EXPECT_TRUE(notifier_.Texts().empty());
}

// The everyday zip tool's encryption, with the nested archive made by it too.
TEST_F(PackageInstallTest, InstallsAnArchiveMadeWithTheZipTool) {
    if (!fs::exists("/usr/bin/zip"))
        GTEST_SKIP() << "no zip tool";
    const std::string folder = Outside("parts");
    program_.WriteFile("../parts/Config.txt", ConfigText("Z", {"DS;1.0;DS.dat"}));
    program_.WriteFile("../parts/TestPack.so", Fixture("TestPack.so"));
    program_.WriteFile("../parts/ds/TestDatasource.so", Fixture("TestDatasource.so"));
    program_.WriteFile("../parts/ds/Metrics.cfg", "<DATASOURCE NAME=\"DS\" VERSION=\"1.0\"/>");
    auto zip = [&](const std::string& archive, const std::vector<std::string>& files) {
        std::vector<std::string> args = {"zip", "-q", "-j", "-P", Password, archive};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/usr/bin/zip", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    zip(folder + "/DS.dat", {folder + "/ds/TestDatasource.so", folder + "/ds/Metrics.cfg"});
    zip(folder + "/Z.zpk", {folder + "/Config.txt", folder + "/TestPack.so", folder + "/DS.dat"});

    EXPECT_EQ(Package_Install(folder + "/Z.zpk"), "Z");
    EXPECT_EQ(Files("Datasources/DS"), (std::vector<std::string>{"Assistance", "Metrics.cfg", "TestDatasource.so"}))
        << "a datasource without assistance pages gets an empty Assistance folder";
    EXPECT_EQ(Value(DatasourcesKeyPath, "DS"), "TestDatasource.so");
}

TEST_F(PackageInstallTest, TheSettingPackagePasswordOpensTheArchives) {
    TRegStore().SetString(KeysKeyPath, PackagePasswordName, "Another-Password");
    const std::string withDefault = WriteSimplePackage("Old");
    const std::string withSetting = WritePackage("New.zpk", ConfigText("New", {}), {}, "Another-Password");

    EXPECT_EQ(Package_Install(withDefault), "");
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{Invalid});
    EXPECT_EQ(Package_Install(withSetting), "New");
}

TEST_F(PackageInstallTest, ASecondPackageSharesTheInstalledDatasourceAndLeavesItsFilesAlone) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("P1")), "P1");
    Datasource_LoadAll();
    program_.WriteFile("Datasources/DS/Local.txt", "the user's own file");
    const std::string catalogue = program_.ReadFile("Datasources/DS/Metrics.cfg");
    // The same version, but other files in its archive.
    const std::string second = WritePackage(
        "P2.zpk", ConfigText("P2", {"DS;1.0;Other.dat"}),
        {{"Other.dat", DatasourceArchive("DS", "1.0", {{"Extra.cfg", "extra"}})}});

    EXPECT_EQ(Package_Install(second), "P2");
    EXPECT_EQ(program_.ReadFile("Datasources/DS/Local.txt"), "the user's own file");
    EXPECT_EQ(program_.ReadFile("Datasources/DS/Metrics.cfg"), catalogue);
    EXPECT_FALSE(fs::exists(program_.File("Datasources/DS/Extra.cfg")));
    EXPECT_FALSE(fs::exists(program_.File("Packages/P2/Other.dat")));
    Datasource_LoadAll();
    EXPECT_EQ(JournalOf("Initialize"), std::vector<std::string>{"DS"});
}

// An installed datasource whose library does not load still has a version (its catalogue
// file's): an older one is refused naming both versions, and a newer one installs over it and
// loads. Versions compare part by part as numbers (10.0 is newer than 9.0).
TEST_F(PackageInstallTest, ANewerVersionInstallsOverADatasourceWhoseLibraryDidNotLoad) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("P1", "DS", "9.0")), "P1");
    program_.WriteFile("Datasources/DS/TestDatasource.so", "not a library");
    Datasource_LoadAll();
    ASSERT_EQ(Datasource_Find("DS"), nullptr);
    std::string version;
    bool loaded = true;
    EXPECT_TRUE(Datasource_IsInstalled("ds", version, &loaded));
    EXPECT_EQ(version, "9.0");
    EXPECT_FALSE(loaded);

    notifier_.Clear();
    const auto before = State();
    EXPECT_EQ(Package_Install(WriteSimplePackage("P0", "DS", "8.5")), "");
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_NE(notifier_.Boxes()[0].Text.find(
                  "The package requires version 8.5 of the datasource whilst you have version 9.0 installed."),
              std::string::npos)
        << notifier_.Boxes()[0].Text;
    EXPECT_EQ(State(), before);

    notifier_.Clear();
    EXPECT_EQ(Package_Install(WriteSimplePackage("P2", "DS", "10.0")), "P2");
    EXPECT_TRUE(notifier_.Boxes().empty());
    Datasource_LoadAll();
    EXPECT_NE(Datasource_Find("DS"), nullptr);
    EXPECT_EQ(JournalOf("Initialize"), std::vector<std::string>{"DS"});
    EXPECT_TRUE(Datasource_IsInstalled("DS", version, &loaded));
    EXPECT_EQ(version, "10.0");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Value(DatasourcesKeyPath, "DS"), "TestDatasource.so");
}

// A refusal shows its box and changes nothing.
struct RefusalCase {
    std::string why;
    std::string config;
    Items extra;
    std::string text; // the box, or its beginning when prefix is set
    bool prefix = false;
    TBoxKind kind = TBoxKind::Error;
};

TEST_F(PackageInstallTest, RefusalsChangeNothing) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("Installed", "Shared", "1.0")), "Installed");
    Datasource_LoadAll();
    const std::string ds = "DS;1.0;DS.dat";
    const Items dsArchive = {{"DS.dat", DatasourceArchive("DS", "1.0")}};
    auto unsafe = [&](const std::string& entry, const std::string& reason) {
        return Invalid + "\r\n\r\nThe entry \"" + entry + "\" of \"P.zpk\" cannot be unpacked. " + reason;
    };
    const std::vector<RefusalCase> cases = {
        {"another archive version", ConfigText("P", {}, "1.0.1"), {},
         "This package is not compatible with this console.\r\n\r\nEither you are trying to install an old package, "
         "or you have an old version\r\nof the console and need to upgrade.\r\n\r\nPackage Achive Version: 1.0.1\r\n"
         "Console Version: 3.2.1"},
        {"installed already (names ignore case)", ConfigText("INSTALLED", {}), {},
         "Package \"INSTALLED\" is already installed.\r\n\r\nPlease uninstall any old packages before installing "
         "new ones.",
         false, TBoxKind::Warning},
        {"another version of an installed datasource", ConfigText("P", {"Shared;2.0;Shared.dat"}),
         {{"Shared.dat", DatasourceArchive("Shared", "2.0")}},
         "This package uses datasource \"Shared\" which is already installed.\r\nThe package requires version 2.0 "
         "of the datasource whilst you have version 1.0 installed.\r\n\r\nYou cannot install packages that use "
         "different versions of datasources. If the package you are trying to install\r\nis a latest release, you "
         "must upgrade an existing package you have installed that uses this datasource.",
         false, TBoxKind::Warning},
        {"no description", "", {}, Invalid},
        {"a package name that climbs out", ConfigText("../P", {}), {},
         Invalid + "\r\n\r\nThe package name \"../P\" is not a plain file name. The name contains a path separator."},
        {"a hidden package name", ConfigText(".P", {}), {}, Invalid + "\r\n\r\nThe package name \".P\"", true},
        {"no package name", ConfigText("", {}), {}, Invalid + "\r\n\r\nThe package name \"\"", true},
        {"a file name with a folder", "ARCHIVE=1.0.0\r\nNAME=P\r\nFILENAME=sub/Pack\r\n", {},
         Invalid + "\r\n\r\nThe file name \"sub/Pack\"", true},
        {"a file name with the value separator", "ARCHIVE=1.0.0\r\nNAME=P\r\nFILENAME=Pack;2\r\n", {},
         Invalid + "\r\n\r\nThe file name \"Pack;2\" may not contain \";\".", false},
        {"a datasource name with \"=\"", ConfigText("P", {"A=B;1.0;DS.dat"}), dsArchive,
         Invalid + "\r\n\r\nThe datasource name \"A=B\" may not contain \"=\".", false},
        {"a datasource name that climbs out", ConfigText("P", {"..;1.0;DS.dat"}), dsArchive,
         Invalid + "\r\n\r\nThe datasource name \"..\"", true},
        {"a nested archive outside the package", ConfigText("P", {"DS;1.0;../DS.dat"}), dsArchive,
         Invalid + "\r\n\r\nThe datasource archive \"../DS.dat\"", true},
        {"a nested archive that is not a package file", ConfigText("P", {"DS;1.0;DS.txt"}),
         {{"DS.txt", DatasourceArchive("DS", "1.0")}},
         Invalid + "\r\n\r\nThe archive \"DS.txt\" of datasource \"DS\" is not in the package."},
        {"a missing nested archive", ConfigText("P", {ds}), {},
         Invalid + "\r\n\r\nThe archive \"DS.dat\" of datasource \"DS\" is not in the package."},
        {"a nested archive without a library", ConfigText("P", {ds}),
         {{"DS.dat", test::ZipBytes({{"Metrics.cfg", "<DATASOURCE/>"}}, Password)}},
         Invalid + "\r\n\r\nThe datasource \"DS\" has no library (*.so)."},
        {"an entry that climbs out", ConfigText("P", {}), {{"../Evil.so", "x"}},
         unsafe("../Evil.so", "The name contains \"..\".")},
        {"an entry deep inside that climbs out", ConfigText("P", {}), {{"sub/../../Evil.dat", "x"}},
         unsafe("sub/../../Evil.dat", "The name contains \"..\".")},
        {"an absolute entry", ConfigText("P", {}), {{"/tmp/Evil.so", "x"}},
         unsafe("/tmp/Evil.so", "The name is an absolute path.")},
        {"a hidden entry", ConfigText("P", {}), {{".Evil.so", "x"}}, unsafe(".Evil.so", "The name begins with a dot.")},
        {"an entry with a backslash", ConfigText("P", {}), {{"sub\\Evil.so", "x"}},
         unsafe("sub\\Evil.so", "The name contains a path separator.")},
        {"a link", ConfigText("P", {}), {{"Evil.so", "/etc/passwd", true}}, unsafe("Evil.so", "The entry is a link.")},
        {"a nested archive with an entry that climbs out", ConfigText("P", {ds}),
         {{"DS.dat", DatasourceArchive("DS", "1.0", {{"../../Evil.cfg", "x"}})}},
         Invalid + "\r\n\r\nThe entry \"../../Evil.cfg\" of \"DS.dat\" cannot be unpacked. The name contains \"..\"."},
        {"a nested archive with a link", ConfigText("P", {ds}),
         {{"DS.dat", DatasourceArchive("DS", "1.0", {{"Evil.cfg", "/etc/passwd", true}})}},
         Invalid + "\r\n\r\nThe entry \"Evil.cfg\" of \"DS.dat\" cannot be unpacked. The entry is a link."},
        {"assistance pages with an entry that climbs out", ConfigText("P", {ds}),
         {{"DS.dat", test::ZipBytes({{"TestDatasource.so", "lib"},
                                     {"AssistanceFiles.dat", test::ZipBytes({{"../../../Evil.htm", "x"}}, Password)}},
                                    Password)}},
         Invalid + "\r\n\r\nThe entry \"../../../Evil.htm\" of \"AssistanceFiles.dat\" cannot be unpacked.", true},
    };
    const auto before = State();
    for (const RefusalCase& c : cases) {
        notifier_.Clear();
        EXPECT_EQ(Package_Install(WritePackage("P.zpk", c.config, c.extra)), "") << c.why;
        const auto boxes = notifier_.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.why;
        EXPECT_EQ(boxes[0].Kind, c.kind) << c.why;
        if (c.prefix)
            EXPECT_TRUE(boxes[0].Text.starts_with(c.text)) << c.why << "\n" << boxes[0].Text;
        else
            EXPECT_EQ(boxes[0].Text, c.text) << c.why;
        EXPECT_EQ(State(), before) << c.why;
    }
    for (const char* escaped : {"Evil.so", "Evil.dat", "Evil.cfg", "Evil.htm", "../Evil.so", "../Evil.cfg"})
        EXPECT_FALSE(fs::exists(program_.File(escaped))) << escaped;
    EXPECT_FALSE(fs::exists("/tmp/Evil.so"));
}

TEST_F(PackageInstallTest, FilesThatAreNoPackageArchivesAreRefused) {
    const std::string good = WriteSimplePackage("P");
    const std::string bytes = test::FileBytes(good);
    program_.WriteFile("../Text.zpk", "this is no zip archive");
    program_.WriteFile("../Cut.zpk", bytes.substr(0, bytes.size() / 2));
    const std::string wrongPassword = WritePackage("Wrong.zpk", ConfigText("P", {}), {}, "not the password");
    struct Case {
        std::string why, file, text;
    } cases[] = {
        {"no file", Outside("Missing.zpk"), "Package file does not exist."},
        {"no file chosen", "", "Package file does not exist."},
        {"a folder", Outside(""), "Package file does not exist."},
        {"no zip archive", Outside("Text.zpk"), Invalid},
        {"a cut archive", Outside("Cut.zpk"), Invalid},
        {"a wrong password", wrongPassword, Invalid},
    };
    const auto before = State();
    for (const Case& c : cases) {
        notifier_.Clear();
        EXPECT_EQ(Package_Install(c.file), "") << c.why;
        ASSERT_EQ(notifier_.Boxes().size(), 1u) << c.why;
        EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error) << c.why;
        EXPECT_EQ(notifier_.Boxes()[0].Text, c.text) << c.why;
        EXPECT_EQ(State(), before) << c.why;
    }
}

// A package that fails while it is unpacked or placed, or a program folder it cannot be placed
// into. Each is refused with a box that names the step and the entry inside the package (never
// the staging folder), and leaves the program folder and the settings byte for byte as they were:
// a file the install had already replaced (the user's own "Packages/P/TestPack.pag") is back.
struct BrokenPackageCase {
    std::string why;
    std::function<std::string()> write; // writes the package file, answers its path
    std::string text;                   // the box, or its beginning when prefix is set
    bool prefix = false;
    std::string folderInTheWay = {};    // a folder of the user's where the package has a file
    bool settingsUnwritable = false;
    TPackageLimits limits = {};
};

TEST_F(PackageInstallTest, ABrokenPackageChangesNothingAndSaysWhichEntryFailed) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("Installed", "Shared", "1.0")), "Installed");
    Datasource_LoadAll();
    program_.WriteFile("Packages/P/TestPack.pag", "the user's own pages");
    program_.WriteFile("Packages/P/Notes.txt", "the user's notes");
    program_.WriteFile("../NotAFolder", "x");
    const std::string config = ConfigText("P", {"DS;1.0;DS.dat"});
    const std::string zeros(900 << 10, '\0');
    const TPackageLimits small = {std::uint64_t(1) << 20, std::uint64_t(2) << 20};
    auto package = [this, config](Items extra) {
        return [this, config, extra] { return WritePackage("P.zpk", config, extra); };
    };
    auto nested = [this](Items extra) { return Items{{"DS.dat", DatasourceArchive("DS", "1.0", extra)}}; };
    const Items good = nested({});
    // A package whose entry (in the package, or in its datasource archive) states 10 bytes
    // and holds 900 KiB.
    auto lying = [&](bool inside) {
        return [this, config, zeros, inside] {
            if (inside)
                return WritePackage("P.zpk", config,
                                    {{"DS.dat", test::WithStatedSize(DatasourceArchive("DS", "1.0", {{"Big.cfg", zeros}}),
                                                                     "Big.cfg", 10)}});
            const std::string file = WritePackage("P.zpk", config, {{"DS.dat", DatasourceArchive("DS", "1.0")},
                                                                   {"Big.dat", zeros}});
            program_.WriteFile("../P.zpk", test::WithStatedSize(test::FileBytes(file), "Big.dat", 10));
            return file;
        };
    };
    std::string damaged = DatasourceArchive("DS", "1.0");
    for (size_t i = 200; i < 400; ++i)
        damaged[i] = char(damaged[i] ^ 0x5a);
    const std::string failed = "Package \"P\" could not be installed.\r\n\r\n";
    const std::vector<BrokenPackageCase> cases = {
        {"a folder where the package has a file, after a file was replaced", package(good),
         failed + "\"" + program_.File("Datasources/DS/TestDatasource.so") +
             "\" is a folder; the package has a file of that name.",
         false, "Datasources/DS/TestDatasource.so"},
        {"settings that cannot be written, after every file was placed", package(good),
         failed + "The settings could not be written. Cannot open the settings lock file \"" +
             Outside("NotAFolder/registry.lock") + "\": Not a directory.", false, "", true},
        {"a datasource archive that the password does not open",
         package({{"DS.dat", test::ZipBytes({{"TestDatasource.so", "lib"}}, "another password")}}),
         Invalid + "\r\n\r\nThe entry \"TestDatasource.so\" of \"DS.dat\" cannot be unpacked. The package password "
                   "does not open it."},
        {"assistance pages that the password does not open",
         package({{"DS.dat", test::ZipBytes({{"TestDatasource.so", "lib"},
                                             {"AssistanceFiles.dat",
                                              test::ZipBytes({{"Help.htm", "help"}}, "another password")}},
                                            Password)}}),
         Invalid + "\r\n\r\nThe entry \"Help.htm\" of \"AssistanceFiles.dat\" cannot be unpacked. The package "
                   "password does not open it."},
        {"a datasource archive with damaged data", package({{"DS.dat", damaged}}),
         Invalid + "\r\n\r\nThe entry \"TestDatasource.so\" of \"DS.dat\" cannot be unpacked. Its data is damaged."},
        {"a datasource archive that is no zip archive", package({{"DS.dat", "no zip archive at all"}}),
         Invalid + "\r\n\r\nThe archive \"DS.dat\" of datasource \"DS\" cannot be opened. It is not a valid zip "
                   "archive."},
        {"more than an install may unpack, in the package",
         package({good[0], {"A.dat", zeros}, {"B.dat", zeros}, {"C.dat", zeros}}),
         Invalid + "\r\n\r\nThe package unpacks to more than 2 MiB, the most one install may unpack.", false, "",
         false, small},
        {"more than an install may unpack, in its datasource archive",
         package(nested({{"A.cfg", zeros}, {"B.cfg", zeros}, {"C.cfg", zeros}})),
         Invalid + "\r\n\r\nThe package unpacks to more than 2 MiB, the most one install may unpack.", false, "",
         false, small},
        {"an entry holding more than it states", lying(false),
         Invalid + "\r\n\r\nThe entry \"Big.dat\" of \"P.zpk\" cannot be unpacked. It holds more data than its "
                   "stated size."},
        {"an entry of the datasource archive holding more than it states", lying(true),
         Invalid + "\r\n\r\nThe entry \"Big.cfg\" of \"DS.dat\" cannot be unpacked. It holds more data than its "
                   "stated size."},
    };
    for (const BrokenPackageCase& c : cases) {
        notifier_.Clear();
        const std::string file = c.write();
        if (!c.folderInTheWay.empty())
            program_.WriteFile(c.folderInTheWay + "/Mine.txt", "the user's own file");
        const auto before = State();
        {
            std::optional<test::ScopedEnv> settings;
            if (c.settingsUnwritable)
                settings.emplace("ZENTHARION_REGISTRY", Outside("NotAFolder/registry.reg"));
            EXPECT_EQ(Package_Install(file, c.limits), "") << c.why;
        }
        const auto boxes = notifier_.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.why;
        EXPECT_EQ(boxes[0].Kind, TBoxKind::Error) << c.why;
        if (c.prefix)
            EXPECT_TRUE(boxes[0].Text.starts_with(c.text)) << c.why << "\n" << boxes[0].Text;
        else
            EXPECT_EQ(boxes[0].Text, c.text) << c.why;
        EXPECT_EQ(boxes[0].Text.find(".install-"), std::string::npos) << c.why << "\n" << boxes[0].Text;
        EXPECT_EQ(State(), before) << c.why;
        EXPECT_EQ(program_.ReadFile("Packages/P/TestPack.pag"), "the user's own pages") << c.why;
        if (!c.folderInTheWay.empty())
            fs::remove_all(program_.File(c.folderInTheWay));
    }
    // The same package installs once nothing is in the way, over the user's pages file.
    ASSERT_EQ(Package_Install(WritePackage("P.zpk", config, good)), "P");
    EXPECT_EQ(program_.ReadFile("Packages/P/TestPack.pag"), "pages");
    EXPECT_EQ(program_.ReadFile("Packages/P/Notes.txt"), "the user's notes");
}

// The loader reads a datasource's catalogue at every start; one it cannot read would leave the
// datasource without metrics after an install that said it succeeded. The staged catalogue is
// read the same way (plain, or enciphered with the catalogue key) and such a package refused.
TEST_F(PackageInstallTest, ACatalogueTheLoaderCannotReadRefusesThePackage) {
    const std::string plain = "<DATASOURCE NAME=\"DS\" VERSION=\"1.0\"/>";
    const std::string enciphered = EncryptMarkedText(plain, CatalogKeyDefault);
    // The marker line and a piece cut short: fewer bytes than one cipher block.
    const std::string damagedEnvelope = enciphered.substr(0, enciphered.find('\n') + 1 + 8);
    const std::string refused = Invalid + "\r\n\r\nThe metric catalogue \"Metrics.cfg\" of datasource \"DS\" "
                                          "cannot be read: ";
    struct Case {
        std::string why;
        std::optional<std::string> catalogue; // none: the archive has no catalogue
        std::string text;                     // "" for a package that installs
    };
    const std::vector<Case> cases = {
        {"no catalogue", std::nullopt, refused + "No such file or directory."},
        {"a catalogue that is no XML", std::string("<DATASOURCE NAME=\"DS\""), refused + "Error parsing start element tag."},
        {"a catalogue without its DATASOURCE element", std::string("<CATALOGUE/>"),
         refused + "it holds no DATASOURCE element."},
        {"an enciphered catalogue whose envelope is damaged", damagedEnvelope,
         refused + "its enciphered text is damaged."},
        {"an enciphered catalogue of another key", EncryptMarkedText(plain, "another key"), refused, },
        {"an enciphered catalogue", enciphered, ""},
    };
    for (const Case& c : cases) {
        notifier_.Clear();
        Items nested = {{"TestDatasource.so", Fixture("TestDatasource.so")}};
        if (c.catalogue)
            nested.push_back({"Metrics.cfg", *c.catalogue});
        const std::string file = WritePackage("P.zpk", ConfigText("P", {"DS;1.0;DS.dat"}),
                                              {{"DS.dat", test::ZipBytes(nested, Password)}});
        const auto before = State();
        if (c.text.empty()) {
            EXPECT_EQ(Package_Install(file), "P") << c.why;
            EXPECT_TRUE(notifier_.Boxes().empty()) << c.why;
            continue;
        }
        EXPECT_EQ(Package_Install(file), "") << c.why;
        const auto boxes = notifier_.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.why;
        EXPECT_EQ(boxes[0].Kind, TBoxKind::Error) << c.why;
        EXPECT_TRUE(boxes[0].Text.starts_with(c.text)) << c.why << "\n" << boxes[0].Text;
        EXPECT_EQ(State(), before) << c.why;
    }
}

TEST_F(PackageInstallTest, PlacesFilesIntoFoldersLeftBehindByAnEarlierRemoval) {
    program_.WriteFile("Packages/P/Old.txt", "left behind");
    program_.WriteFile("Packages/P/TestPack.pag", "old pages");
    program_.WriteFile("Datasources/DS/Assistance/Old.htm", "old help");

    ASSERT_EQ(Package_Install(WriteSimplePackage("P")), "P");
    EXPECT_EQ(program_.ReadFile("Packages/P/TestPack.pag"), "pages");
    EXPECT_EQ(program_.ReadFile("Packages/P/Old.txt"), "left behind");
    EXPECT_EQ(program_.ReadFile("Datasources/DS/Assistance/Help.htm"), "<p>DS</p>");
    EXPECT_EQ(program_.ReadFile("Datasources/DS/Assistance/Old.htm"), "old help");
}

// ---- removing ------------------------------------------------------------------------------

TEST_F(PackageInstallTest, ADatasourceSharedByTwoPackagesGoesWithTheLastOne) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("P1")), "P1");
    Datasource_LoadAll(); // as after every install: the installed version is its catalogue's
    ASSERT_EQ(Package_Install(WritePackage("P2.zpk", ConfigText("P2", {"DS;1.0;DS.dat", "Own;1.0;Own.dat"}),
                                           {{"DS.dat", DatasourceArchive("DS", "1.0")},
                                            {"Own.dat", DatasourceArchive("Own", "1.0")}})),
              "P2");
    ScriptPack("P1", "[DS]\\r\\nComputer=Server");
    ScriptPack("P2", "[Own]\\r\\nComputer=Server\\r\\n[DS]\\r\\nComputer=Server");
    Datasource_LoadAll();
    ASSERT_EQ(Datasource_LoadedNames(), (std::vector<std::string>{"DS", "Own"}));

    EXPECT_TRUE(Package_Remove("P2"));
    EXPECT_EQ(Value(PackagesKeyPath, "P2"), "<none>");
    EXPECT_EQ(Value(DatasourcesKeyPath, "Own"), "<none>");
    EXPECT_EQ(Value(DatasourcesKeyPath, "DS"), "TestDatasource.so");
    EXPECT_FALSE(fs::exists(program_.File("Datasources/Own")));
    EXPECT_TRUE(fs::exists(Outside("share/Trash/files/Help.htm"))) << "assistance pages go to the trash";
    EXPECT_TRUE(fs::exists(program_.File("Datasources/DS/TestDatasource.so")));
    EXPECT_EQ(Datasource_LoadedNames(), std::vector<std::string>{"DS"});
    EXPECT_EQ(JournalOf("Uninitialize"), std::vector<std::string>{"Own"});
    // An extra file and the pack's own control and log files are no package files: the folder
    // stays, and a box says so.
    const std::string kept = program_.File("Packages/P2");
    EXPECT_EQ(Files("Packages/P2"), (std::vector<std::string>{"Notes.dat", "TestPack.control", "TestPack.log"}));
    EXPECT_EQ(notifier_.Texts(), (std::vector<std::string>{
                                     "Remove package \"P2\"?",
                                     "The folder where this package resides could not be deleted.\r\n\r\n" + kept +
                                         "\r\n\r\nYou must remove this folder manually."}));

    notifier_.Clear();
    EXPECT_TRUE(Package_Remove("P1"));
    EXPECT_EQ(Value(DatasourcesKeyPath, "DS"), "<none>");
    EXPECT_FALSE(fs::exists(program_.File("Datasources/DS")));
    EXPECT_TRUE(Datasource_LoadedNames().empty());
    EXPECT_EQ(JournalOf("Uninitialize"), (std::vector<std::string>{"Own", "DS"}));
    EXPECT_TRUE(ListInstalledPackages().empty());
}

TEST_F(PackageInstallTest, RemovalIsRefusedWhileConnectedOrWhenNotConfirmed) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("P")), "P");
    ScriptPack("P", "[DS]\\r\\nComputer=Server");

    auto live = std::make_unique<TLiveConnection>("Server A");
    live->PackageName = "P";
    LiveConnections().Add(std::move(live));
    EXPECT_FALSE(Package_Remove("P"));
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"There is a connection currently active that is using "
                                                          "this package.\r\nYou must disconnect the connection(s) "
                                                          "before removing it."});
    EXPECT_EQ(Value(PackagesKeyPath, "P"), "TestPack;1.2.3");
    EXPECT_TRUE(fs::exists(program_.File("Datasources/DS/TestDatasource.so")));
    LiveConnections().Clear();

    const auto before = State();
    notifier_.Clear();
    notifier_.AnswerNext(TBoxAnswer::No);
    EXPECT_FALSE(Package_Remove("P"));
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Remove package \"P\"?"});
    EXPECT_EQ(State(), before);
}

TEST_F(PackageInstallTest, RemovalFailsBeforeAnyChangeWhenAPackCannotBeAsked) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("P")), "P");
    ASSERT_EQ(Package_Install(WritePackage("Q.zpk", ConfigText("Q", {}))), "Q");
    ScriptPack("P", "[DS]\\r\\nComputer=Server");
    fs::remove(program_.File("Packages/Q/TestPack.so"));
    auto before = State();

    std::string failure = "(no failure)";
    try {
        Package_Remove("P");
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "Package_LoadLibrary: Library not found");
    before["Packages/P/TestPack.log"] = State()["Packages/P/TestPack.log"]; // the pack was asked
    EXPECT_EQ(State(), before);
}

TEST_F(PackageInstallTest, ADatasourceFolderThatCannotBeRemovedIsReportedAndTheRemovalGoesOn) {
    ASSERT_EQ(Package_Install(WriteSimplePackage("P")), "P");
    ScriptPack("P", "[DS]\\r\\nComputer=Server");
    program_.WriteFile("Datasources/DS/Queries/Extra.sql", "a folder of its own");

    EXPECT_TRUE(Package_Remove("P"));
    const std::string folder = program_.File("Datasources/DS");
    ASSERT_GE(notifier_.Texts().size(), 2u);
    EXPECT_EQ(notifier_.Texts()[1], "The folder where a datasource resides could not be deleted.\r\n\r\n" + folder +
                                        "\r\n\r\nYou must remove this folder manually.");
    EXPECT_EQ(Files("Datasources/DS"), (std::vector<std::string>{"Queries", "Queries/Extra.sql"}));
    EXPECT_EQ(Value(DatasourcesKeyPath, "DS"), "<none>");
    EXPECT_EQ(Value(PackagesKeyPath, "P"), "<none>");
}

} // namespace
} // namespace zt

// Installed packages and the per-call binding of their connection packs, over the scripted test
// pack (tests/fixtures/test-pack) installed into a temporary program folder.
#include "console/core/PackageFuncts.h"

#include "TestPaths.h"
#include "common/PluginAbi.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "tests/support/FailureOf.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace zt {
namespace {

// The packages key as a std::string for the store calls below.
const std::string PackagesKey = PackagesKeyPath;

// Splits text at LF into lines without their line ends; a last line with no LF is still kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using test::FailureOf;

// Gives each test its own program folder, where packages, control files and logs live.
class PackageFunctsTest : public ::testing::Test {
protected:
    // Installs fixture library as Packages/<package>/<base>.so with the value "<base>;1.0.0".
    void Install(const std::string& package, const std::string& base = "TestPack",
                 const std::string& fixture = "TestPack.so") {
        folder_.InstallPackage(package, test::kFixtureDir + "/" + fixture, base);
    }
    // Places a library at the path the loader looks for without touching the store, so a test can
    // swap the file of a package that is already registered.
    void CopyLibrary(const std::string& fixture, const std::string& package, const std::string& base) {
        fs::path target = LibraryPath(package, base);
        fs::create_directories(target.parent_path());
        fs::copy_file(test::kFixtureDir + "/" + fixture, target, fs::copy_options::overwrite_existing);
    }
    std::string LibraryPath(const std::string& package, const std::string& base = "TestPack") const {
        return folder_.File("Packages/" + package + "/" + base + ".so");
    }
    // The control file sets the answers the scripted pack gives; writing it again changes what the
    // next call returns.
    void Control(const std::string& package, const std::string& text) {
        folder_.WriteFile("Packages/" + package + "/TestPack.control", text);
    }
    // The pack adds one line per operation call to TestPack.log, so a missing log means no call
    // yet and gives an empty list.
    std::vector<std::string> Log(const std::string& package) const {
        std::string file = "Packages/" + package + "/TestPack.log";
        return fs::exists(folder_.File(file)) ? Lines(folder_.ReadFile(file)) : std::vector<std::string>{};
    }
    // RTLD_NOLOAD only finds a library already loaded in this process and never loads one, so a
    // handle means it is still resident; dlclose drops the extra reference that this lookup took.
    bool IsLoaded(const std::string& path) const {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    test::TempProgramFolder folder_;
};

TEST_F(PackageFunctsTest, FileNameAndVersionFromTheStoreValue) {
    // The value splits at its first ';' into the library base name and the version. With no ';',
    // the whole value is the version and the base is empty, giving ".so".
    struct Case {
        const char* value; // nullptr: no value
        const char* fileName;
        const char* version;
    } cases[] = {
        {"abc;1.0.0", "abc.so", "1.0.0"},
        {"abc", ".so", "abc"},
        {"a;b;c", "a.so", "b;c"},
        {";2.0.0", ".so", "2.0.0"},
        {"", ".so", ""},
        {nullptr, ".so", ""},
    };
    // The key must exist before values can be read; without it every lookup is empty, as the next
    // test shows.
    TRegStore().CreateKey(PackagesKey);
    for (const Case& c : cases) {
        // Deleted each round, so a row without a value sees nothing left from the row before.
        TRegStore().DeleteValue(PackagesKey, "Pkg");
        if (c.value)
            TRegStore().SetString(PackagesKey, "Pkg", c.value);
        EXPECT_EQ(PackageFileName("Pkg", PackLibraryExt), c.fileName) << (c.value ? c.value : "no value");
        EXPECT_EQ(PackageVersion("Pkg"), c.version) << (c.value ? c.value : "no value");
    }
    // The extension passed in replaces .so, so the same value also names the package's pages file.
    TRegStore().SetString(PackagesKey, "Pkg", "abc;1.0.0");
    EXPECT_EQ(PackageFileName("PKG", PackPagesExt), "abc.pag") << "store names ignore case";
}

TEST_F(PackageFunctsTest, WithoutThePackagesKeyEverythingIsEmpty) {
    EXPECT_TRUE(ListInstalledPackages().empty());
    EXPECT_EQ(InstalledPackageCount(), 0);
    EXPECT_EQ(PackageFileName("Pkg", PackLibraryExt), "");
    EXPECT_EQ(PackageVersion("Pkg"), "");
    // Loading needs the file name from the store, so without the key it fails as a missing
    // library.
    EXPECT_EQ(FailureOf([] { Package_LoadLibrary("Pkg"); }), "Package_LoadLibrary: Library not found");
}

TEST_F(PackageFunctsTest, InstalledPackagesInStoreOrder) {
    for (const char* name : {"Windows", "Alpha", "Zeta"})
        TRegStore().SetString(PackagesKey, name, "X;1.0.0");
    // The list follows the store's insertion order, Windows, Alpha, Zeta, not alphabetical order.
    EXPECT_EQ(ListInstalledPackages(), (std::vector<std::string>{"Windows", "Alpha", "Zeta"}));
    EXPECT_EQ(InstalledPackageCount(), 3);
}

// The package name is the folder, the base name the file.
TEST_F(PackageFunctsTest, LoadsTheBaseNamedLibraryFromThePackageFolder) {
    // The base "abc" puts the library at Packages/My Package/abc.so, inside a folder whose name
    // has a space.
    Install("My Package", "abc");
    // The escaped \\r\\n written into the control file comes back as a real CR LF in the answer.
    Control("My Package", "Map=[TestDatasource]\\r\\nComputer=Server\n");
    EXPECT_EQ(PackGetConnectionInfo("My Package"), "[TestDatasource]\r\nComputer=Server");
    // Each wrapper call loads the library and unloads it again before returning.
    EXPECT_FALSE(IsLoaded(LibraryPath("My Package", "abc"))) << "the pack stayed loaded after the call";
}

TEST_F(PackageFunctsTest, WrappersPassTheirArgumentsAndAnswers) {
    Install("P");
    // ShowResult is the dialog's answer, IntervalLimit the refresh warning limit, and Available
    // the sequence of answers to successive availability checks.
    Control("P", "ShowResult=Computer=box\\r\\nUsername=me\\r\\n\n"
                 "IntervalLimit=7\n"
                 "Available=1,0\n");
    int widget = 0; // stands for the caller's window
    EXPECT_EQ(PackShowConnection(&widget, "P", "Connection Properties", "OK", "Computer=old\r\n"),
              "Computer=box\r\nUsername=me\r\n");
    EXPECT_EQ(PackRefreshIntervalLimitWarning("P"), 7);
    EXPECT_TRUE(PackConnectionAvailable("P", "Computer=box\r\n"));
    EXPECT_FALSE(PackConnectionAvailable("P", "Computer=box\r\n"));
    EXPECT_FALSE(PackConnectionAvailable("P", "Computer=box\r\n")) << "the last answer repeats";
    // The pack logs each call's arguments with CR LF escaped back to \r\n, one line per call in
    // call order.
    EXPECT_EQ(Log("P"), (std::vector<std::string>{
                            "TestPack ShowConnection parent=set caption=Connection Properties next=OK "
                            "existing=Computer=old\\r\\n",
                            "TestPack GetRefreshIntervalLimitWarning",
                            "TestPack ConnectionAvailable call=0 answer=1 parameters=Computer=box\\r\\n",
                            "TestPack ConnectionAvailable call=1 answer=0 parameters=Computer=box\\r\\n",
                            "TestPack ConnectionAvailable call=2 answer=0 parameters=Computer=box\\r\\n",
                        }));
}

TEST_F(PackageFunctsTest, WarningsAreAskedUpToTheFirstEmptyOne) {
    Install("P");
    // Warning2 is absent, so asking stops at the empty answer for index 2 and index 3 is never
    // asked.
    Control("P", "Warning0=D;O;M=First\\r\\nline\nWarning1=D;O;N=Second\nWarning3=never asked\n");
    EXPECT_EQ(PackCantRetrieveMetricWarnings("P"),
              (std::vector<std::string>{"D;O;M=First\r\nline", "D;O;N=Second"}));
    EXPECT_EQ(Log("P").size(), 3u) << "indexes 0, 1 and the empty 2";
}

TEST_F(PackageFunctsTest, AtMostFiftyOneWarningsAreAsked) {
    Install("P");
    std::string control;
    // 60 warnings are available, more than the cap.
    for (int i = 0; i < 60; ++i)
        control += "Warning" + std::to_string(i) + "=w" + std::to_string(i) + "\n";
    Control("P", control);
    std::vector<std::string> warnings = PackCantRetrieveMetricWarnings("P");
    // Indexes 0 through 50 are asked, 51 calls in all, and asking stops at the cap without waiting
    // for an empty answer.
    ASSERT_EQ(warnings.size(), 51u);
    EXPECT_EQ(warnings.back(), "w50");
    EXPECT_EQ(Log("P").size(), 51u);
}

TEST_F(PackageFunctsTest, DatasourcesOfTheMapInItsOrder) {
    Install("P");
    // A section name is the text inside a line's leading brackets, with any trailing text ignored.
    // Lines may end in \r\n or \n, and a map with no bracket line, or no map at all, gives an
    // empty list.
    struct Case {
        const char* map;
        std::vector<std::string> names;
    } cases[] = {
        {"Map=[WMI]\\r\\nComputer=Server\\r\\nUsername=User\\r\\nPassword=Password", {"WMI"}},
        {"Map=[B]\\r\\nx=y\\r\\n[A]\\nComputer=Server\\n[C] trailing\\r\\n", {"B", "A", "C"}},
        {"Map=no sections\\r\\nx=y", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Rewriting the control file each round changes the map the pack reports on the next call.
        Control("P", std::string(c.map) + "\n");
        EXPECT_EQ(ListPackageDatasources("P"), c.names) << c.map;
    }
}

// Every call finds the library that is on disk at that moment.
TEST_F(PackageFunctsTest, AReplacedLibraryIsLoadedAnew) {
    Install("P");
    PackRefreshIntervalLimitWarning("P");
    // Overwrites the registered library with a build that logs as TestPackB, without changing the
    // store.
    CopyLibrary("TestPackB.so", "P", "TestPack");
    PackRefreshIntervalLimitWarning("P");
    // The second call logs from TestPackB, so the first library was unloaded and not reused.
    EXPECT_EQ(Log("P"), (std::vector<std::string>{"TestPack GetRefreshIntervalLimitWarning",
                                                  "TestPackB GetRefreshIntervalLimitWarning"}));
}

TEST_F(PackageFunctsTest, ADeletedLibraryIsNotFound) {
    Install("P");
    // With no control file, the dialog's answer is empty.
    EXPECT_EQ(PackShowConnection(nullptr, "P", "New Connection", "Next >", ""), "");
    // Only the file is removed; the store still names the package.
    fs::remove(LibraryPath("P"));
    EXPECT_EQ(FailureOf([] { PackShowConnection(nullptr, "P", "New Connection", "Next >", ""); }),
              "Package_LoadLibrary: Library not found");
}

// Names from the store must stay inside their package folder; a library placed where an
// escaping name points is not loaded.
TEST_F(PackageFunctsTest, NamesThatLeaveThePackageFolderAreRefused) {
    // The library is placed both in Packages/Outside and at the top of the program folder, so each
    // escaping name below would find a real file.
    CopyLibrary("TestPack.so", "Outside", "evil");
    folder_.WriteFile("evil.so", folder_.ReadFile("Packages/Outside/evil.so"));
    // Inside exists but holds no library, so only an escape could find one.
    fs::create_directories(folder_.File("Packages/Inside"));
    struct Case {
        const char* package;
        // A package name with "..", a base name containing a path, an absolute path, a hidden base
        // name, and a value with no ';' (an empty base) are all refused.
        const char* value;
    } cases[] = {
        {"../Packages/Outside", "evil;1.0.0"}, {"Inside", "../Outside/evil;1.0.0"},
        {"..", "evil;1.0.0"},                  {"Inside", "/abs/evil;1.0.0"},
        {"Inside", ".hidden;1.0.0"},           {"Inside", "evil"},
    };
    for (const Case& c : cases) {
        TRegStore().SetString(PackagesKey, c.package, c.value);
        EXPECT_EQ(FailureOf([&] { PackGetConnectionInfo(c.package); }), "Package_LoadLibrary: Library not found")
            << c.package << " = " << c.value;
        // Removed after each row so the next one starts from a clean key.
        TRegStore().DeleteValue(PackagesKey, c.package);
    }
}

TEST_F(PackageFunctsTest, AMissingOperationFailsTheCallAfterFreeingTheLibrary) {
    // A build of the pack that lacks one of the operations.
    Install("P", "TestPack", "TestPackIncomplete.so");
    // The error names the package and the missing operation, and only the call that needs that
    // operation fails.
    EXPECT_EQ(FailureOf([] { PackCantRetrieveMetricWarning("P", 0); }),
              "PackCantRetrieveMetricWarning: the pack of package \"P\" lacks the operation "
              "\"OnConnectionCantRetrieveMetricWarning\".");
    // The library is unloaded even though the call failed.
    EXPECT_FALSE(IsLoaded(LibraryPath("P")));
    EXPECT_EQ(PackRefreshIntervalLimitWarning("P"), 10) << "the other operations still answer";
}

TEST_F(PackageFunctsTest, AnotherInterfaceVersionIsRefused) {
    Install("P");
    // This control line makes the pack report interface version 99.
    Control("P", "AbiVersion=99\n");
    EXPECT_EQ(FailureOf([] { PackRefreshIntervalLimitWarning("P"); }),
              "Package_LoadLibrary: the pack of package \"P\" was built for plug-in interface version 99, "
              "this program uses version " + std::to_string(ZT_ABI_VERSION) + ".");
    // A refused library is unloaded, and the version is checked before any operation runs.
    EXPECT_FALSE(IsLoaded(LibraryPath("P")));
    EXPECT_EQ(Log("P").size(), 0u) << "no operation was called";
}

// Refresh threads check availability at the same time; each call loads and frees on its own.
TEST_F(PackageFunctsTest, ConcurrentCallsEachLoadAndFree) {
    Install("P");
    // Counts the true answers across all threads.
    std::atomic<int> available{0};
    std::vector<std::thread> threads;
    // Six threads of ten calls each make 60 checks that overlap in time.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (PackConnectionAvailable("P", "Computer=box\r\n"))
                    ++available;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(available.load(), 60);
    // The pack counts its calls in TestPack.state, and 60 matches the number of calls made.
    EXPECT_EQ(folder_.ReadFile("Packages/P/TestPack.state"), "60");
    EXPECT_EQ(Log("P").size(), 60u);
    // No library is left loaded once all threads are done.
    EXPECT_FALSE(IsLoaded(LibraryPath("P")));
}

// ---- icons ---------------------------------------------------------------------------------

class PackageIconTest : public PackageFunctsTest {
protected:
    // Writes a square of one colour into the package folder as a bitmap and returns the image for
    // comparison.
    QImage WriteIcon(const std::string& package, const char* file, QRgb colour, int size) {
        QImage icon(size, size, QImage::Format_RGB32);
        icon.fill(colour);
        fs::create_directories(folder_.File("Packages/" + package));
        EXPECT_TRUE(icon.save(QString::fromStdString(folder_.File("Packages/" + package + "/" + file)), "BMP"));
        return icon;
    }
    // The icon cache outlives each test, so every package used here is forgotten to keep the tests
    // independent.
    void TearDown() override {
        for (const char* package : {"P", "Q", "NoIcons"})
            ForgetPackageIcon(package);
    }
};

TEST_F(PackageIconTest, SmallIconIsCachedFromTheFirstLoad) {
    QImage written = WriteIcon("P", "Small.bmp", qRgb(10, 200, 30), 16);
    QImage first, second;
    LoadPackageSmallIcon("P", first);
    // Converted first, because QImage equality also compares format.
    EXPECT_EQ(first.convertToFormat(QImage::Format_RGB32), written);
    fs::remove(folder_.File("Packages/P/Small.bmp"));
    // The lower-case "p" still hits the cache, so the cache key ignores case.
    LoadPackageSmallIcon("p", second); // the file is gone: only the cache can answer
    EXPECT_EQ(second.convertToFormat(QImage::Format_RGB32), written);
    // Forgetting drops the cached entry, and with the file gone the placeholder comes back.
    ForgetPackageIcon("P");
    LoadPackageSmallIcon("P", second);
    EXPECT_EQ(second, PackagePlaceholderIcon()) << "a forgotten icon is read again";
}

TEST_F(PackageIconTest, MissingOrBrokenSmallIconGivesThePlaceholder) {
    // A file that exists but cannot be decoded as an image.
    folder_.WriteFile("Packages/Q/Small.bmp", "not a bitmap");
    // A package with no folder, an unreadable bitmap and a name that leaves the packages folder
    // all give the placeholder.
    for (const char* package : {"NoIcons", "Q", "../P"}) {
        // Filled in beforehand, so the test shows the load replacing it.
        QImage icon(3, 3, QImage::Format_RGB32);
        LoadPackageSmallIcon(package, icon);
        EXPECT_EQ(icon, PackagePlaceholderIcon()) << package;
    }
    QImage placeholder = PackagePlaceholderIcon();
    // The placeholder is a 16x16 image whose corner pixel has a fixed colour.
    EXPECT_EQ(placeholder.size(), QSize(16, 16));
    EXPECT_EQ(placeholder.pixel(0, 0), qRgb(128, 0, 128));
    // A placeholder is not cached: an icon that arrives later is shown.
    QImage written = WriteIcon("NoIcons", "Small.bmp", qRgb(1, 2, 3), 16);
    QImage later;
    LoadPackageSmallIcon("NoIcons", later);
    EXPECT_EQ(later.convertToFormat(QImage::Format_RGB32), written);
}

TEST_F(PackageIconTest, LargeIconIsReadEachTimeAndAMissingOneFails) {
    QImage written = WriteIcon("P", "Large.bmp", qRgb(200, 100, 0), 32);
    QImage large;
    // The large icon is read from disk each time and not cached.
    LoadPackageLargeIcon("P", large);
    EXPECT_EQ(large.convertToFormat(QImage::Format_RGB32), written);
    // A missing large icon throws with the full path, unlike the small icon, which falls back to
    // the placeholder.
    EXPECT_EQ(FailureOf([&] { LoadPackageLargeIcon("NoIcons", large); }),
              "LoadPackageLargeIcon: Cannot open file \"" + folder_.File("Packages/NoIcons/Large.bmp") + "\".");
}

} // namespace
} // namespace zt

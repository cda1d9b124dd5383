// The Windows package the build makes (app/Windows.zpk), installed into an empty program
// folder: the Morandel pack answers, the WMI datasource loads and reads this machine, and the
// package goes again without a trace. Morandel uses QtWidgets, so this runs with the dialogs.
#include "console/core/PackageInstall.h"

#include "TestPaths.h"
#include "common/PluginAbi.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/Datasource.h"
#include "console/core/MetricCatalog.h"
#include "console/core/PackageFuncts.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace zt {
namespace {

class WindowsPackage : public ::testing::Test {
protected:
    WindowsPackage() {
        SetProgramLocks(&locks_);
        fs::create_directories(Outside("home"));
    }
    ~WindowsPackage() override {
        Datasource_UnloadAll();
        SetProgramLocks(nullptr);
    }

    std::string Outside(const std::string& relative) const { return program_.Path() + "/../" + relative; }

    std::vector<std::string> Files(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(program_.File(relative)))
            names.push_back(fs::relative(entry.path(), program_.File(relative)).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ProgramLocks locks_;
    test::FakeNotifier notifier_;
    test::TempProgramFolder program_;
    test::ScopedEnv home_{"HOME", Outside("home")};
    test::ScopedEnv trash_{"XDG_DATA_HOME", Outside("share")};
};

TEST_F(WindowsPackage, InstallsConnectsLocallyAndIsRemovedCompletely) {
    const std::string file = test::kAppDir + "/Windows.zpk";
    ASSERT_TRUE(fs::exists(file)) << "the build makes " << file;

    ASSERT_EQ(Package_Install(file), "Windows");
    EXPECT_TRUE(notifier_.Texts().empty());
    EXPECT_EQ(Files("Packages/Windows"),
              (std::vector<std::string>{"Large.bmp", "Morandel.pag", "Morandel.so", "Small.bmp"}));
    EXPECT_EQ(Files("Datasources/WMI"),
              (std::vector<std::string>{"Assistance", "Assistance/DiskQueueLength.htm", "Assistance/FreeDiskSpace.htm",
                                        "Assistance/PagingFileUsed.htm", "Assistance/ProcessProcessorTime.htm",
                                        "Assistance/ProcessorTime.htm", "Assistance/UsedDiskSpace.htm",
                                        "Assistance/UsedRAM.htm", "Assistance/UsedVirtualMemory.htm", "Metrics.cfg",
                                        "WMI.so"}));
    EXPECT_EQ(TRegStore().GetValue(PackagesKeyPath, "Windows")->Data, "Morandel;3.3.0");
    EXPECT_EQ(TRegStore().GetValue(DatasourcesKeyPath, "WMI")->Data, "WMI.so");

    // The shipped pieces: the pack, a pages file that deciphers, two icons, the catalogue.
    EXPECT_EQ(ListPackageDatasources("Windows"), std::vector<std::string>{"WMI"});
    std::string pages;
    ASSERT_TRUE(DecryptPagesText(program_.ReadFile("Packages/Windows/Morandel.pag"), PagesFileKeyDefault, &pages));
    EXPECT_EQ(pages, "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Windows\"/>\r\n</TEMPLATES>");
    QImage large, small;
    LoadPackageLargeIcon("Windows", large);
    LoadPackageSmallIcon("Windows", small);
    EXPECT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.pixel(0, 0), qRgb(128, 0, 128)) << "the corners are transparent";
    EXPECT_TRUE(program_.ReadFile("Datasources/WMI/Metrics.cfg").starts_with("ENC"));

    Datasource_LoadAll();
    // The assistance the catalogue names reaches the console.
    struct TAssisted {
        const char *object, *metric, *file;
    } assisted[] = {{"Processor", "PercentProcessorTime", "ProcessorTime.htm"},
                    {"Logical Disk", "FreeMegabytes", "FreeDiskSpace.htm"},
                    {"Physical Disk", "AvgDiskQueueLength", "DiskQueueLength.htm"}};
    for (const TAssisted& a : assisted) {
        std::string text;
        Datasource_GetAssistanceFile("WMI", "Windows System Performance", a.object, text, a.metric);
        EXPECT_EQ(text, CrLfLines(program_.ReadFile(std::string("Datasources/WMI/Assistance/") + a.file))) << a.metric;
        EXPECT_FALSE(text.empty());
    }

    TDatasource* wmi = Datasource_Find("WMI");
    ASSERT_NE(wmi, nullptr);
    std::string version;
    Datasource_GetVersion("WMI", version);
    EXPECT_EQ(version, "3.3.0") << "the package requires the version its catalogue states";
    std::string error;
    ASSERT_TRUE(wmi->Connect("This machine", "Server=localhost\r\nUser=\r\nPassword=\r\n", &error)) << error;
    wmi->AddMetric("This machine", "Windows System Performance", "Memory", "FreeRAM");
    ASSERT_TRUE(wmi->RefreshAll("This machine", &error)) << error;
    abi::Value value;
    ASSERT_TRUE(wmi->GetValue("This machine", "Windows System Performance", "Memory", "FreeRAM", "", value, &error))
        << error;
    EXPECT_TRUE(value.IsNumber());
    wmi->Disconnect("This machine");

    EXPECT_TRUE(Package_Remove("Windows"));
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Remove package \"Windows\"?"});
    EXPECT_EQ(Datasource_Find("WMI"), nullptr);
    EXPECT_FALSE(fs::exists(program_.File("Packages/Windows")));
    EXPECT_FALSE(fs::exists(program_.File("Datasources/WMI")));
    EXPECT_TRUE(TRegStore().Values(PackagesKeyPath).empty());
    EXPECT_TRUE(TRegStore().Values(DatasourcesKeyPath).empty());
}

} // namespace
} // namespace zt

// The Windows package the build makes (app/Windows.zpk), installed into an empty program
// folder: the Morandel pack answers, the WMI datasource loads and reads this machine, and the
// package goes again without a trace. Its page set, read from the installed pages file for a
// connection to this machine, gives the seven pages and writes back as Pages.xml; run by the
// real refresh thread, every component shows values of this machine (ZT_PAGE_SHOTS=<folder>
// saves each page as a PNG). Morandel uses QtWidgets, so this runs with the dialogs.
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
#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/RefreshThread.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/ConnectionRig.h"
#include "tests/support/PackageFolderTest.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/GalleryFrames.h"

#include <QDir>
#include <QImage>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace zt {
namespace {

// Pages.xml as the writer writes it: CR LF line ends (the enciphered file has no line end after
// the last line).
std::string PagesXmlText(bool finalLineEnd = false) {
    std::string plain;
    EXPECT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/windows/Pages.xml", plain, nullptr));
    plain = CrLfLines(plain);
    while (!plain.empty() && (plain.back() == '\r' || plain.back() == '\n'))
        plain.pop_back();
    return finalLineEnd ? plain + "\r\n" : plain;
}

class WindowsPackage : public test::PackageFolderTest {};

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
    EXPECT_EQ(pages, PagesXmlText());
    QImage large, small;
    LoadPackageLargeIcon("Windows", large);
    LoadPackageSmallIcon("Windows", small);
    EXPECT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.pixel(0, 0), qRgb(128, 0, 128)) << "the corners are transparent";
    EXPECT_TRUE(program_.ReadFile("Datasources/WMI/Metrics.cfg").starts_with("ENC"));

    Datasource_LoadAll();
    // Every assistance file the catalogue names reaches the console, and every file is named.
    pugi::xml_document catalog;
    ASSERT_TRUE(catalog.load_file((test::kSourceDir + "/packages/windows/datasources/WMI/Metrics.cfg").c_str()));
    std::set<std::string> named;
    for (pugi::xpath_node assistance : catalog.select_nodes("//METRIC/ASSISTANCE")) {
        const pugi::xml_node metric = assistance.parent(), object = metric.parent(), dataset = object.parent();
        const std::string helpFile = assistance.node().attribute("FILE").value();
        named.insert("Assistance/" + helpFile);
        std::string text;
        Datasource_GetAssistanceFile("WMI", dataset.attribute("NAME").value(), object.attribute("NAME").value(), text,
                                     metric.attribute("ID").value());
        EXPECT_FALSE(text.empty()) << helpFile;
        EXPECT_EQ(text, CrLfLines(program_.ReadFile("Datasources/WMI/Assistance/" + helpFile))) << helpFile;
    }
    std::set<std::string> shipped;
    for (const std::string& name : Files("Datasources/WMI"))
        if (name.starts_with("Assistance/"))
            shipped.insert(name);
    EXPECT_EQ(shipped, named);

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

// ---- The page set on a connection to this machine -----------------------------------------

const std::vector<std::string> kPageNames = {"Overview", "Processor", "Memory", "Disks",
                                             "Network", "Processes", "System"};

// The package installed into the rig's program folder and this machine connected through its
// pack, as the console's connect does: the pack's local parameters, named for the WMI datasource
// by the pack's datasource map. The connection is named like the set's root page, so that the
// set writes back under its own name.
class WindowsPages : public ::testing::Test {
protected:
    WindowsPages() {
        EXPECT_EQ(Package_Install(test::kAppDir + "/Windows.zpk"), "Windows");
        rig_.LoadDatasources();
        const std::string parameters = "Computer=localhost\r\nUsername=\r\nPassword=\r\n";
        TDatasourceConnectionInfo map(PackGetConnectionInfo("Windows"));
        EXPECT_EQ(map.SectionName(0), "WMI");
        std::string settings;
        for (const std::string& line : SplitLines(parameters)) {
            const std::string name = line.substr(0, line.find('='));
            std::string mapped;
            map.GetValue(map.SectionName(0), name, mapped);
            EXPECT_FALSE(mapped.empty()) << name;
            settings += mapped + line.substr(name.size()) + "\r\n";
        }
        live_ = &rig_.AddConnection("Overview", "Windows", {"WMI"}, settings);
        live_->Settings = parameters;
        std::string error;
        EXPECT_TRUE(live_->ConnectAll(error)) << error;
        canvas_.resize(1200, 800);
    }
    ~WindowsPages() override {
        if (live_->RefreshThread)
            StopRefreshThread(*live_);
        canvas_.Pages.clear();
    }

    // LoadPageSet on the installed pages file, as the connection procedure reads it.
    void LoadPages() {
        TPageSetReader reader;
        reader.Canvas = &canvas_;
        reader.LiveConnection = live_;
        root_.reset(LoadPageSet(reader, AppFolder() + "Packages/Windows/" + PackageFileName("Windows", "pag")));
        ASSERT_TRUE(root_);
        pages_ = reader.Pages;
    }

    std::vector<TComponentHolder*> Bound() const {
        std::vector<TComponentHolder*> bound;
        for (TVirtualTemplate* page : pages_)
            for (const auto& component : page->Components)
                if (!component->IsDecoration())
                    bound.push_back(component.get());
        return bound;
    }

    test::ConnectionRig rig_;
    TLiveConnection* live_ = nullptr;
    TMonTemplateHolder canvas_;
    std::unique_ptr<QTreeWidgetItem> root_;
    std::vector<TVirtualTemplate*> pages_;
};

TEST_F(WindowsPages, InstalledSetReadsSevenPagesRegistersEveryComponentAndWritesBackAsShipped) {
    ASSERT_NO_FATAL_FAILURE(LoadPages());
    EXPECT_TRUE(rig_.Notifier.Texts().empty()) << rig_.Notifier.Texts().front();

    std::vector<std::string> captions{root_->text(0).toStdString()};
    for (int i = 0; i < root_->childCount(); ++i)
        captions.push_back(root_->child(i)->text(0).toStdString());
    EXPECT_EQ(captions, kPageNames) << "the root page shows under the connection's name";
    ASSERT_EQ(pages_.size(), kPageNames.size());
    for (TComponentHolder* component : Bound()) {
        EXPECT_TRUE(component->GetMetricsRegistered()) << component->ID;
        EXPECT_GT(component->Metrics->Count(), 0) << component->ID;
    }
    EXPECT_EQ(DocumentText(PageSetDocument(root_.get(), canvas_, false)), PagesXmlText(true));
}

// What a machine may lack, by object: a container or a virtual machine may mount no file
// system from a block device, or have no block device at all.
std::string LackedBy(const std::string& object) {
    if (object == "Logical Disk" || object == "Logical Disks")
        return "no block-device file system";
    if (object == "Physical Disk" || object == "Disk Drives")
        return "no block device";
    return "";
}

TEST_F(WindowsPages, EveryComponentShowsValuesOfThisMachineAfterTheInitialRefreshes) {
    ASSERT_NO_FATAL_FAILURE(LoadPages());
    live_->SlowInterval = MakeTimeSpan(1, 0);
    live_->FastInterval = MakeTimeSpan(1, 0);
    canvas_.show();
    pages_.front()->ShowPage();

    // What each component shows, asked as its widget asks while the connection is up: every
    // metric has a value, every instance of an "<All Instances>" metric too.
    std::set<std::string> lacking;
    auto checkValues = [&] {
        for (TComponentHolder* component : Bound()) {
            SCOPED_TRACE(component->ID);
            for (int i = 0; i < component->Metrics->Count(); ++i) {
                TMetric& metric = *component->Metrics->Get(i);
                SCOPED_TRACE(metric.Name);
                const TMetricFetch fetch = component->FetchMetricValue(metric, false, true);
                if (!metric.AllInstances) {
                    EXPECT_TRUE(metric.HasValue);
                    EXPECT_FALSE(fetch.NoData);
                    continue;
                }
                if (fetch.Instances.empty() && !LackedBy(component->AObject).empty()) {
                    lacking.insert(LackedBy(component->AObject) + " (" + component->ID + ")");
                    continue;
                }
                ASSERT_FALSE(fetch.Instances.empty());
                const QVariantList values = fetch.Value.toList();
                int answered = 0;
                for (const QVariant& value : values)
                    answered += value.isValid();
                // Processes start and end between two readings; a new one has no rate yet.
                if (component->AObject == "Process") {
                    EXPECT_GT(answered, 0);
                } else {
                    EXPECT_TRUE(metric.HasValue);
                    EXPECT_EQ(answered, int(fetch.Instances.size()));
                }
            }
        }
    };

    // Three cycles a second apart: every rate has had its two readings. The values are checked
    // in the third cycle's last step, before the thread ends and disconnects.
    const int cycles = 3;
    const std::string repainted = "RepaintPageItems " + live_->Name;
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step == repainted && rig_.Window.Count(repainted) == cycles) {
            checkValues();
            live_->RefreshThread->Terminate();
        }
    };
    live_->StartRefreshThread();
    // A hang guard only: seven pages of this machine under the sanitizers take a while.
    ASSERT_TRUE(rig_.Pump([&] { return live_->RefreshThread->Finished.load(); }, std::chrono::minutes(5)));
    ASSERT_TRUE(StopRefreshThread(*live_));
    rig_.Window.OnStep = nullptr;
    EXPECT_EQ(rig_.Window.Count(repainted), cycles);
    EXPECT_TRUE(rig_.Notifier.Texts().empty()) << "no threshold-fit notice: " << rig_.Notifier.Texts().front();

    if (const char* folder = std::getenv("ZT_PAGE_SHOTS"); folder && *folder) {
        QDir().mkpath(folder);
        for (size_t i = 0; i < pages_.size(); ++i) {
            for (TVirtualTemplate* page : pages_)
                page->HidePage();
            pages_[i]->ShowPage();
            pages_[i]->RepaintPage();
            rig_.Bridge.ProcessEvents();
            for (const auto& component : pages_[i]->Components)
                if (component->Control)
                    component->Control->Repaint();
            rig_.Bridge.ProcessEvents();
            test::WaitForFirstFrames(canvas_, [this] { rig_.Bridge.ProcessEvents(); });
            const QString name = QString("%1-%2.png").arg(i + 1).arg(QString::fromStdString(kPageNames[i]));
            EXPECT_TRUE(canvas_.grab().toImage().save(QDir(folder).filePath(name))) << name.toStdString();
        }
    }
    if (!lacking.empty()) {
        std::string text;
        for (const std::string& item : lacking)
            text += (text.empty() ? "" : "; ") + item;
        GTEST_SKIP() << "Not checked, this machine has " << text;
    }
}

} // namespace
} // namespace zt

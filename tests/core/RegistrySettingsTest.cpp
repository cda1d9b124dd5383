/*
 * Tests the registry-backed settings and the stored connection keys against a registry file in a
 * temporary program folder. Each test gets a new fixture, so it starts from an empty store,
 * default in-memory settings and a fresh log. The fixture captures every settings log line, and
 * the tests check for a value's quoted name or a phrase in that log. The tests drive the public
 * load, change, save and connection routines, then read the file back through a separate TRegStore
 * to see exactly what was written. One offscreen QGuiApplication serves the whole suite, because
 * the SmoothEdges default is taken from the primary screen.
 */
#include "console/core/RegistrySettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include <QGuiApplication>
#include <QScreen>

#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/StoredConnections.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// These are held as std::string so subkey paths can be built with +, as in Connections + "\\Server
// A".
const std::string Product = ProductKeyPath;
const std::string Connections = ConnectionsKeyPath;

// The settings need a screen for their SmoothEdges default: the offscreen one (800 x 800).
class RegistrySettings : public ::testing::Test {
protected:
    // Only one Qt application may exist per process, so an existing instance is reused and app_
    // stays null.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            // This must be set before the QGuiApplication is built, so that Qt picks the offscreen
            // platform plugin and needs no display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // argc and argv are static because Qt keeps references to them for the application's
            // whole lifetime.
            static int argc = 1;
            static char name[] = "RegistrySettingsTest";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    // If the application was created elsewhere, app_ is null and this reset does nothing.
    static void TearDownTestSuite() { app_.reset(); }
    void SetUp() override {
        // The lambda captures this, so TearDown must clear the log sink before the fixture is
        // destroyed.
        SetSettingsLog([this](const std::string& line) { log_.push_back(line); });
        // The settings are global, so each test first resets them to a default-constructed
        // TSettings, discarding whatever the previous test loaded or changed.
        SetSettings(TSettings());
    }
    void TearDown() override { SetSettingsLog(nullptr); }

    // A new store is built on the current registry file at each call, so a read after a load sees
    // what that load wrote.
    TRegStore Store() const { return TRegStore(folder_.RegistryFile()); }
    // The file is read in binary mode, so the text is compared byte for byte, with no newline
    // translation.
    std::string FileText() const {
        std::ifstream in(folder_.RegistryFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // This is a substring match on each captured line; callers pass a quoted value name such as
    // "\"PanelBrightness\"" so that one name does not match inside a longer one.
    bool Logged(const std::string& part) const {
        for (const auto& line : log_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The application is static inline, so one application lives from SetUpTestSuite to
    // TearDownTestSuite across all tests.
    static inline std::unique_ptr<QGuiApplication> app_;
    // This holds the per-test temporary program folder; its Path() and RegistryFile() anchor every
    // expected path below.
    test::TempProgramFolder folder_;
    std::vector<std::string> log_;
};

// A load on an empty store must both fill the in-memory settings and write every default, in a
// fixed order, into the file.
TEST_F(RegistrySettings, ACleanStoreGetsEveryDefault) {
    // Without a primary screen, the SmoothEdges default could not be decided, so the test stops
    // here.
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    LoadSettings();
    TSettings expected;
    expected.BackgroundPicFile = folder_.Path() + "/Backgrounds/Background02.jpg";
    expected.SmoothEdges = false; // the offscreen screen is 800 x 800
    // DefaultSettings must report the same defaults that the load applied.
    EXPECT_TRUE(GetSettings() == expected);
    EXPECT_TRUE(DefaultSettings() == expected);

    const std::string space("\0\0\0\0\0\0\0\x40", 8); // 2.0
    // Vector equality also compares order, so this fixes both the set of values and the order in
    // which the load writes them.
    const std::vector<TRegValue> table = {
        TRegValue::Dw("StartInDesignMode", 0),
        TRegValue::Sz("UpdateCheckUrl", ""),
        TRegValue::Sz("UpdaterCommand", ""),
        TRegValue::Sz("SupportEmail", ""),
        TRegValue::Sz("WebSiteUrl", ""),
        TRegValue::Sz("FaqUrl", ""),
        TRegValue::Sz("FeedbackUrl", ""),
        TRegValue::Dw("ShowConnectionsOnStartup", 1),
        TRegValue::Dw("ExpandConnectionTree", 0),
        TRegValue::Binary("SnapPointsSpace", space),
        TRegValue::Sz("SnapPointsColor", "clSilver"),
        TRegValue::Dw("SmoothEdges", 0),
        TRegValue::Dw("PanelBrightness", 10),
        TRegValue::Dw("ThresholdsOnCharts", 0),
        TRegValue::Dw("ShowBackgroundPic", 1),
        TRegValue::Sz("BackgroundPicFile", folder_.Path() + "/Backgrounds/Background02.jpg"),
        TRegValue::Sz("SMTPServer", ""),
        TRegValue::Sz("FromEmailAddress", ""),
        TRegValue::Dw("SMTPServerPort", 25),
        TRegValue::Dw("PopupMessageSecs", 10),
        TRegValue::Dw("ShowAlarmTotals", 1),
        TRegValue::Dw("HistoryChartTimeSpanValue", 10),
        TRegValue::Sz("HistoryChartTimeSpanType", "MINUTES"),
        TRegValue::Dw("HistoryRecordingValue", 2),
        TRegValue::Sz("HistoryRecordingType", "HOURS"),
        TRegValue::Dw("MaxErrorCount", 200),
        TRegValue::Dw("GettingStarted_Connections", 1),
        TRegValue::Dw("GettingStarted_Alarms", 1),
        TRegValue::Dw("GettingStarted_MetricProperties", 1),
        TRegValue::Dw("GettingStarted_Thresholds", 1),
        TRegValue::Sz("Version", "3.2.1"),
        TRegValue::Sz("DatasourcesPath", folder_.Path() + "/Datasources/"),
    };
    EXPECT_EQ(Store().Values(Product), table);
    // The load also creates the four subkeys, listed here in this order.
    EXPECT_EQ(Store().Subkeys(Product),
              (std::vector<std::string>{"Connections", "Datasources", "Keys", "Packages"}));
    // The extra packages key must exist even though it holds no values.
    EXPECT_TRUE(Store().KeyExists(PackagesExtraKeyPath));
    EXPECT_TRUE(Store().Values(PackagesExtraKeyPath).empty());
    const std::vector<TRegValue> keys = {
        TRegValue::Sz("ConnectionSettingsKey", "KeyPlot"), TRegValue::Sz("PagesFileKey", "9A7C0D4"),
        TRegValue::Sz("CatalogKey", "3B7D02C58F4A"),       TRegValue::Sz("QueryFileKey", "K7TW3RM8"),
        TRegValue::Sz("CipherIV", "Start Block"),          TRegValue::Sz("PackagePassword", "7F41A0E6-5BD2"),
    };
    EXPECT_EQ(Store().Values(KeysKeyPath), keys);
    // A clean start reports nothing: filling in missing values is not logged.
    EXPECT_TRUE(log_.empty());
}

// Stored values win over the defaults, known obsolete names are removed, unknown names are left
// alone, and Version and DatasourcesPath are rewritten to match this program.
TEST_F(RegistrySettings, AStartKeepsValuesRemovesObsoleteOnesAndRewritesTheVersion) {
    {
        // The inner block ends this store before LoadSettings runs, so the load starts from the
        // file as these writes left it.
        TRegStore store = Store();
        store.SetString(Product, "24x7ChartTimeSpanValue", "5");
        store.SetString(Product, "AlarmsDisplayedFrom", "x");
        store.SetString(Product, "SomethingNewer", "kept");
        store.SetDword(Product, "SmoothEdges", 1); // written on a large screen once
        store.SetDword(Product, "PanelBrightness", 55);
        store.SetString(Product, "Version", "3.0.0");
        store.SetString(Product, "DatasourcesPath", "C:\\old\\");
        store.SetString(KeysKeyPath, "PagesFileKey", "Changed");
    }
    LoadSettings();
    const TRegStore store = Store();
    // The obsolete names are gone, while SomethingNewer, which the load does not know, is kept.
    EXPECT_FALSE(store.GetValue(Product, "24x7ChartTimeSpanValue"));
    EXPECT_FALSE(store.GetValue(Product, "AlarmsDisplayedFrom"));
    EXPECT_EQ(store.GetValue(Product, "SomethingNewer")->Data, "kept");
    EXPECT_EQ(store.GetValue(Product, "SmoothEdges")->Dword, 1u);
    EXPECT_EQ(store.GetValue(Product, "Version")->Data, "3.2.1");
    EXPECT_EQ(store.GetValue(Product, "DatasourcesPath")->Data, folder_.Path() + "/Datasources/");
    EXPECT_EQ(store.GetValue(KeysKeyPath, "PagesFileKey")->Data, "Changed");
    // A key that was not edited keeps its default.
    EXPECT_EQ(store.GetValue(KeysKeyPath, "CatalogKey")->Data, "3B7D02C58F4A");
    EXPECT_TRUE(GetSettings().SmoothEdges);
    EXPECT_EQ(GetSettings().PanelBrightness, 55);
    EXPECT_EQ(ReadCipherKeys().PagesFileKey, "Changed");
}

// Each case stores one bad or unusual value, loads, checks the resulting field and checks whether
// the value's quoted name was logged.
TEST_F(RegistrySettings, MistypedOrOutOfRangeValuesFallBackAndAreLogged) {
    struct Case {
        const char* what;
        TRegValue stored;
        std::function<bool(const TSettings&)> check;
        bool logged;
    };
    // The table gives these clamping ranges: MaxErrorCount 1..9999, PanelBrightness 0..100,
    // SMTPServerPort 1..65535, PopupMessageSecs 1..999 and history counts 1..9999. A dword of
    // 0xFFFFFFFF is read as negative and goes to the low end, and a value of the wrong type keeps
    // its default (PanelBrightness as text stays 10). For SnapPointsSpace, a short or zero binary
    // gives the default 2.0, and the tiny positive case gives 0.5. An unknown unit reads as
    // minutes without being logged, and a count of 0x10005 (65541) keeps its low 16 bits, 5, with
    // the unit still HOURS.
    const Case cases[] = {
        {"bool stored as text", TRegValue::Sz("ShowAlarmTotals", "0"),
         [](const TSettings& s) { return s.ShowAlarmTotals; }, true},
        {"any non-zero is true", TRegValue::Dw("ExpandConnectionTree", 7),
         [](const TSettings& s) { return s.ExpandConnectionTree; }, false},
        {"MaxErrorCount 0", TRegValue::Dw("MaxErrorCount", 0),
         [](const TSettings& s) { return s.MaxErrorCount == 1; }, true},
        {"MaxErrorCount huge", TRegValue::Dw("MaxErrorCount", 20000),
         [](const TSettings& s) { return s.MaxErrorCount == 9999; }, true},
        {"MaxErrorCount negative", TRegValue::Dw("MaxErrorCount", 0xFFFFFFFF),
         [](const TSettings& s) { return s.MaxErrorCount == 1; }, true},
        {"PanelBrightness over", TRegValue::Dw("PanelBrightness", 250),
         [](const TSettings& s) { return s.PanelBrightness == 100; }, true},
        {"PanelBrightness negative", TRegValue::Dw("PanelBrightness", 0xFFFFFFFF),
         [](const TSettings& s) { return s.PanelBrightness == 0; }, true},
        {"PanelBrightness as text", TRegValue::Sz("PanelBrightness", "50"),
         [](const TSettings& s) { return s.PanelBrightness == 10; }, true},
        {"SnapPointsSpace short", TRegValue::Binary("SnapPointsSpace", "1234"),
         [](const TSettings& s) { return s.SnapPointsSpace == 2.0; }, true},
        {"SnapPointsSpace zero", TRegValue::Binary("SnapPointsSpace", std::string(8, '\0')),
         [](const TSettings& s) { return s.SnapPointsSpace == 2.0; }, true},
        {"SnapPointsSpace 1e-7", TRegValue::Binary("SnapPointsSpace", std::string("\x48\xaf\xbc\x9a\xf2\xd7\x7a\x3e", 8)),
         [](const TSettings& s) { return s.SnapPointsSpace == 0.5; }, true},
        {"SnapPointsSpace 5.0", TRegValue::Binary("SnapPointsSpace", std::string("\0\0\0\0\0\0\x14\x40", 8)),
         [](const TSettings& s) { return s.SnapPointsSpace == 5.0; }, false},
        {"colour text broken", TRegValue::Sz("SnapPointsColor", "purple"),
         [](const TSettings& s) { return s.SnapPointsColor == clSilver; }, true},
        {"colour in hex", TRegValue::Sz("SnapPointsColor", "$00FF8000"),
         [](const TSettings& s) { return s.SnapPointsColor == 0x00FF8000; }, false},
        {"unit FORTNIGHT reads as minutes", TRegValue::Sz("HistoryRecordingType", "FORTNIGHT"),
         [](const TSettings& s) { return s.HistoryRecording == MakeTimeSpan(2, 1); }, false},
        {"unit in lower case", TRegValue::Sz("HistoryChartTimeSpanType", "days"),
         [](const TSettings& s) { return s.HistoryChartTimeSpan == MakeTimeSpan(10, 3); }, false},
        {"count keeps its low 16 bits", TRegValue::Dw("HistoryRecordingValue", 0x10005),
         [](const TSettings& s) { return s.HistoryRecording == MakeTimeSpan(5, 2); }, false},
        {"port out of range", TRegValue::Dw("SMTPServerPort", 70000),
         [](const TSettings& s) { return s.SMTPServerPort == 65535; }, true},
        // A count is held to the range its dialog gives, as the dialog holds what is typed.
        {"port 0", TRegValue::Dw("SMTPServerPort", 0),
         [](const TSettings& s) { return s.SMTPServerPort == 1; }, true},
        {"no hours of history", TRegValue::Dw("HistoryRecordingValue", 0),
         [](const TSettings& s) { return s.HistoryRecording == MakeTimeSpan(1, 2); }, true},
        {"no minutes of chart", TRegValue::Dw("HistoryChartTimeSpanValue", 0),
         [](const TSettings& s) { return s.HistoryChartTimeSpan == MakeTimeSpan(1, 1); }, true},
        {"history count past its up-down", TRegValue::Dw("HistoryRecordingValue", 10000),
         [](const TSettings& s) { return s.HistoryRecording == MakeTimeSpan(9999, 2); }, true},
        {"pop-up for no seconds", TRegValue::Dw("PopupMessageSecs", 0),
         [](const TSettings& s) { return s.PopupMessageSecs == 1; }, true},
        {"pop-up past its up-down", TRegValue::Dw("PopupMessageSecs", 1000),
         [](const TSettings& s) { return s.PopupMessageSecs == 999; }, true},
        {"pop-up negative", TRegValue::Dw("PopupMessageSecs", 0xFFFFFFFF),
         [](const TSettings& s) { return s.PopupMessageSecs == 1; }, true},
        {"text stored as number", TRegValue::Dw("SMTPServer", 1),
         [](const TSettings& s) { return s.SMTPServer.empty(); }, true},
    };
    // The cases share one store, so each case starts by clearing the log and ends by deleting its
    // value.
    for (const auto& c : cases) {
        log_.clear();
        Store().SetValue(Product, c.stored);
        LoadSettings();
        EXPECT_TRUE(c.check(GetSettings())) << c.what;
        // A case is logged only when a line names the value in quotes; the silent cases, such as a
        // non-zero dword as true, the hex colour, a lower-case unit or an unknown unit, must log
        // nothing.
        EXPECT_EQ(Logged(std::string("\"") + c.stored.Name + "\""), c.logged) << c.what;
        // Removing the value lets the next case's load start that name from its default again.
        Store().DeleteValue(Product, c.stored.Name);
    }
}

// Saving writes each field in its registry type: flags and counts as dwords, the colour as "$"
// plus eight hex digits, and a span as a count plus a unit word.
TEST_F(RegistrySettings, SaveWritesTheSettingsBackInTheirTypes) {
    LoadSettings();
    ChangeSettings([](TSettings& s) {
        s.ShowConnectionsOnStartup = false;
        s.SnapPointsSpace = 0.5;
        s.SnapPointsColor = 0x00123456;
        s.SMTPServer = "mail.example.org";
        s.HistoryRecording = MakeTimeSpan(3, 3);
        s.MaxErrorCount = 50;
        s.GettingStarted_Alarms = false;
        s.UpdateCheckUrl = "not saved";
    });
    SaveSettings();
    const TRegStore store = Store();
    EXPECT_EQ(*store.GetValue(Product, "ShowConnectionsOnStartup"), TRegValue::Dw("ShowConnectionsOnStartup", 0));
    EXPECT_EQ(store.GetValue(Product, "SnapPointsColor")->Data, "$00123456");
    EXPECT_EQ(store.GetValue(Product, "HistoryRecordingValue")->Dword, 3u);
    // MakeTimeSpan(3, 3) is saved as count 3 with the unit DAYS.
    EXPECT_EQ(store.GetValue(Product, "HistoryRecordingType")->Data, "DAYS");
    EXPECT_EQ(store.GetValue(Product, "UpdateCheckUrl")->Data, "");
    const TSettings saved = GetSettings();
    // The in-memory settings are reset before the reload, so the comparison shows a round trip
    // through the file, not leftover state.
    SetSettings(TSettings());
    LoadSettings();
    TSettings expected = saved;
    expected.UpdateCheckUrl = "";
    EXPECT_TRUE(GetSettings() == expected);
}

// What a failed save loses is named in the user's words, each once: every setting that changed,
// as the dialog that changes it calls it (a span kept in two values is one caption), never a
// value's own name; a correction the program made itself is no loss.
TEST_F(RegistrySettings, UnsavedSettingsAreNamedInTheWordsOfTheirDialogs) {
    // After a plain load, nothing counts as unsaved.
    LoadSettings();
    EXPECT_EQ(UnsavedSettings(), std::vector<std::string>{});
    // CorrectSettings changes a field without adding it to the unsaved list, unlike ChangeSettings
    // below.
    CorrectSettings([](TSettings& s) { s.ShowBackgroundPic = !s.ShowBackgroundPic; });
    EXPECT_EQ(UnsavedSettings(), std::vector<std::string>{});
    // The lambda changes 21 fields; the two spans are single fields, so 21 captions are expected.
    ChangeSettings([](TSettings& s) {
        s.ShowConnectionsOnStartup = !s.ShowConnectionsOnStartup;
        s.ExpandConnectionTree = !s.ExpandConnectionTree;
        s.SnapPointsSpace += 1;
        s.SnapPointsColor = 0x00123456;
        s.SmoothEdges = !s.SmoothEdges;
        s.PanelBrightness += 1;
        s.ThresholdsOnCharts = !s.ThresholdsOnCharts;
        s.ShowBackgroundPic = !s.ShowBackgroundPic;
        s.BackgroundPicFile += "x";
        s.SMTPServer += "x";
        s.FromEmailAddress += "x";
        s.SMTPServerPort += 1;
        s.PopupMessageSecs += 1;
        s.ShowAlarmTotals = !s.ShowAlarmTotals;
        s.HistoryChartTimeSpan = MakeTimeSpan(3, tuDays);
        s.HistoryRecording = MakeTimeSpan(3, tuDays);
        s.MaxErrorCount += 1;
        s.GettingStarted_Connections = !s.GettingStarted_Connections;
        s.GettingStarted_Alarms = !s.GettingStarted_Alarms;
        s.GettingStarted_MetricProperties = !s.GettingStarted_MetricProperties;
        s.GettingStarted_Thresholds = !s.GettingStarted_Thresholds;
    });
    const std::vector<std::string> unsaved = UnsavedSettings();
    EXPECT_EQ(unsaved.size(), 21u);
    // Building a set proves that no caption appears twice.
    std::set<std::string> once(unsaved.begin(), unsaved.end());
    EXPECT_EQ(once.size(), unsaved.size());
    // Every caption has the form "Dialog: \"label\"", so each must contain ": ".
    for (const std::string& caption : unsaved)
        EXPECT_NE(caption.find(": "), std::string::npos) << caption << " names no dialog";
    EXPECT_EQ(unsaved.front(), "General Options: \"Show connections dialog on startup\"");
    // The close text is a fixed header, the given reason, a fixed lead-in and one caption per line
    // indented by three spaces, all separated by CRLF.
    EXPECT_EQ(SettingsNotSavedAtCloseText("Full.", {unsaved[0], unsaved[1]}),
              "The settings cannot be saved.\r\n\r\nFull.\r\n\r\nThese settings changed during this run are lost:\r\n"
              "   General Options: \"Show connections dialog on startup\"\r\n"
              "   General Options: \"Expand connection tree once connected\"");
}

// An unparseable file is renamed aside and the defaults are loaded and written over it.
TEST_F(RegistrySettings, ADamagedFileIsSetAsideAndTheDefaultsLoad) {
    // This is a header line followed by a value with an unclosed quote, which the parser must
    // reject.
    folder_.WriteFile("../config/registry.reg", "ZentharionRegistry 1\n[Software]\n\"broken\n");
    LoadSettings();
    // 200 is the default MaxErrorCount, so the bad file contributed nothing.
    EXPECT_EQ(GetSettings().MaxErrorCount, 200);
    EXPECT_EQ(Store().GetValue(Product, "Version")->Data, "3.2.1");
    bool kept = false;
    // The kept copy lives beside the registry file, and its name begins with "registry.reg.bad-".
    for (const auto& entry : fs::directory_iterator(fs::path(folder_.RegistryFile()).parent_path()))
        kept = kept || entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0;
    EXPECT_TRUE(kept);
    EXPECT_TRUE(Logged("could not be read"));
}

// A file cut anywhere (a full disk, a copy broken off), inside a dword's digits or at a line
// end, is never read as whole: each start that meets it keeps it aside as it was, tells the user
// (the box shows KeptDamagedFile) and starts from the defaults; neither that start nor the
// close after it writes a cut file back, and the next start finds nothing more to tell.
TEST_F(RegistrySettings, AFileCutAtAnyByteIsKeptAsideAndNeverWrittenBackCut) {
    // The file is first filled with a connection, a datasource and a package, so that the cuts
    // fall inside many kinds of line, including dword digits.
    LoadSettings();
    ASSERT_TRUE(CreateConnectionKey("Server A", "Windows", {"Computer=srv01"}));
    Store().SetString(DatasourcesKeyPath, "WMI", "libWMI.so");
    Store().SetString(PackagesKeyPath, "Windows", "1.0");
    SaveSettings();
    const std::string whole = FileText();
    auto readFile = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Every proper prefix is tried, from the empty file up to one byte short of the whole.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes: ..." +
                     cut.substr(cut.size() - std::min<size_t>(cut.size(), 30)));
        {
            std::ofstream out(folder_.RegistryFile(), std::ios::binary | std::ios::trunc);
            out << cut;
        }
        const TSettingsLoad start = LoadSettings();
        // Even the empty prefix counts as damaged, so every start here must report a kept copy.
        ASSERT_FALSE(start.KeptDamagedFile.empty());
        // The copy aside must hold exactly the bytes that were cut.
        EXPECT_EQ(readFile(start.KeptDamagedFile), cut);
        // The file this start leaves behind must parse.
        EXPECT_NO_THROW(TRegTree::FromText(FileText()));
        SaveSettings();
        const std::string closed = FileText();
        EXPECT_NO_THROW(TRegTree::FromText(closed));
        // The close writes a complete file, never the cut one.
        EXPECT_NE(closed, cut);
        EXPECT_EQ(readFile(start.KeptDamagedFile), cut);
        // The second start found a whole file, so it has nothing to report.
        EXPECT_EQ(LoadSettings().KeptDamagedFile, "");
        fs::remove(start.KeptDamagedFile);
    }
}

TEST_F(RegistrySettings, AFileThatCannotBeWrittenStillLoads) {
    // The path is kept so the test can point the environment variable back at the fixture's file
    // afterwards.
    const std::string saved = folder_.RegistryFile();
    ::setenv("ZENTHARION_REGISTRY", "/dev/full/registry.reg", 1);
    // The redirected path lies under /dev/full, which is a device and not a directory, so the file
    // can never be created; the load must still produce the defaults and log the write failure.
    LoadSettings();
    EXPECT_EQ(GetSettings().MaxErrorCount, 200);
    EXPECT_EQ(GetSettings().BackgroundPicFile, folder_.Path() + "/Backgrounds/Background02.jpg");
    EXPECT_TRUE(Logged("could not be written"));
    // Unlike the load, saving and creating a connection report the failure by throwing
    // runtime_error.
    EXPECT_THROW(SaveSettings(), std::runtime_error);
    EXPECT_THROW(CreateConnectionKey("C", "W", {}), std::runtime_error);
    ::setenv("ZENTHARION_REGISTRY", saved.c_str(), 1);
}

// Parameter values are stored enciphered under the connection's name, so the plain text never
// appears in the file, while lookups by name ignore case.
TEST_F(RegistrySettings, ConnectionParametersAreStoredEnciphered) {
    ASSERT_TRUE(CreateConnectionKey("Server A", "Windows",
                                    {"Computer=srv01", "Username=admin", "Password=secret"}));
    const std::string key = Connections + "\\Server A";
    const auto values = Store().Values(key);
    // There are eight values: Package, the three parameters and four refresh-interval values with
    // their defaults.
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0], TRegValue::Sz("Package", "Windows"));
    EXPECT_EQ(values[3], TRegValue::Sz("Password", "6Y5LOMdxWLuAVE9lVruA3r"));
    EXPECT_EQ(values[4], TRegValue::Dw("RefreshIntervalSlow_Value", 2));
    EXPECT_EQ(values[5], TRegValue::Sz("RefreshIntervalSlow_Type", "MINUTES"));
    EXPECT_EQ(values[6], TRegValue::Dw("RefreshIntervalFast_Value", 15));
    EXPECT_EQ(values[7], TRegValue::Sz("RefreshIntervalFast_Type", "SECONDS"));
    EXPECT_EQ(FileText().find("srv01"), std::string::npos);
    EXPECT_EQ(FileText().find("admin"), std::string::npos);
    EXPECT_EQ(ReadConnectionSettings("Server A"),
              (std::vector<std::string>{"Computer=srv01", "Username=admin", "Password=secret"}));
    EXPECT_EQ(ReadConnectionSettings("SERVER A").size(), 3u);
    EXPECT_EQ(ReadConnectionPackage("server a"), "Windows");
    // An unknown connection gives an empty package and no parameters rather than an error.
    EXPECT_EQ(ReadConnectionPackage("Nobody"), "");
    EXPECT_TRUE(ReadConnectionSettings("Nobody").empty());

    // Same name in another case: refused, the old key untouched.
    EXPECT_FALSE(CreateConnectionKey("server a", "Other", {"Computer=x"}));
    EXPECT_EQ(Store().Values(key), values);
    EXPECT_EQ(Store().Subkeys(Connections), std::vector<std::string>{"Server A"});
}

// A parameter line is split at its first '='. Lines without '=' or with an empty name are dropped,
// and a name repeated in another case keeps its first value, so "a=second" is lost.
TEST_F(RegistrySettings, ParameterLinesAndReservedNames) {
    ASSERT_TRUE(CreateConnectionKey("C", "Windows", {"Empty=", "A=first", "a=second", "no equals", "=x",
                                                     "Eq=a=b"}));
    // Because the empty text enciphers to empty, "Empty=" is stored as an empty string.
    EXPECT_EQ(EncryptText("", "KeyPlot"), "");
    EXPECT_EQ(Store().GetValue(Connections + "\\C", "Empty")->Data, "");
    EXPECT_EQ(ReadConnectionSettings("C"), (std::vector<std::string>{"Empty=", "A=first", "Eq=a=b"}));

    // Hand-made values: RefreshIntervalX is taken for a fixed value, Refresh is a parameter.
    Store().SetString(Connections + "\\C", "RefreshIntervalX", EncryptText("1", "KeyPlot"));
    Store().SetString(Connections + "\\C", "Refresh", EncryptText("2", "KeyPlot"));
    // A value with an empty name and a dword value are both skipped on reading; only the dword is
    // logged.
    Store().SetString(Connections + "\\C", "", EncryptText("3", "KeyPlot"));
    Store().SetDword(Connections + "\\C", "Number", 4);
    const auto lines = ReadConnectionSettings("C");
    EXPECT_EQ(lines, (std::vector<std::string>{"Empty=", "A=first", "Eq=a=b", "Refresh=2"}));
    EXPECT_TRUE(Logged("\"Number\""));

    // Each reserved name, in any case, throws invalid_argument before anything is written: C keeps
    // its package and D is never created.
    for (const char* reserved : {"Package=x", "package=x", "RefreshIntervalSlow_Value=9", "RefreshIntervalX=1"}) {
        EXPECT_THROW(WriteConnectionSettings("C", {reserved}), std::invalid_argument) << reserved;
        EXPECT_THROW(CreateConnectionKey("D", "Windows", {reserved}), std::invalid_argument) << reserved;
    }
    EXPECT_EQ(ReadConnectionPackage("C"), "Windows");
    EXPECT_FALSE(Store().KeyExists(Connections + "\\D"));

    // Writing replaces the listed parameters and leaves the rest.
    WriteConnectionSettings("C", {"A=changed", "New=n"});
    EXPECT_EQ(ReadConnectionSettings("C"),
              (std::vector<std::string>{"Empty=", "A=changed", "Eq=a=b", "Refresh=2", "New=n"}));
    EXPECT_EQ(ReadConnectionPackage("C"), "Windows");
    // A connection that is missing is created by writing its parameters.
    WriteConnectionSettings("Fresh", {"Computer=x"});
    EXPECT_EQ(ReadConnectionSettings("Fresh"), std::vector<std::string>{"Computer=x"});
}

// The cipher key is taken from the stored ConnectionSettingsKey, so changing it changes how new
// parameters are enciphered.
TEST_F(RegistrySettings, ParametersFollowTheStoredConnectionKey) {
    Store().SetString(KeysKeyPath, "ConnectionSettingsKey", "OtherKey");
    ASSERT_TRUE(CreateConnectionKey("C", "Windows", {"Password=secret"}));
    EXPECT_EQ(Store().GetValue(Connections + "\\C", "Password")->Data, EncryptText("secret", "OtherKey"));
    EXPECT_EQ(ReadConnectionSettings("C"), std::vector<std::string>{"Password=secret"});
    // A stored value that cannot be deciphered makes the whole read throw runtime_error rather
    // than skipping that value.
    Store().SetString(Connections + "\\C", "Broken", "short");
    EXPECT_THROW(ReadConnectionSettings("C"), std::runtime_error);
}

TEST_F(RegistrySettings, ConnectionNamesThatLeaveTheirFolderAreRefused) {
    CreateConnectionKey("Good", "Windows", {});
    // The refused names are empty ones, names with a path separator, names containing "..", names
    // starting with a dot, names with a tab and absolute paths. Each routine throws
    // invalid_argument, and the message starts with that routine's name.
    for (const std::string bad : {"", "a/b", "a\\b", "..", "x..y", ".hidden", "tab\tname", "/abs"}) {
        auto refused = [&](auto&& call, const char* routine) {
            try {
                call();
            } catch (const std::invalid_argument& e) {
                return std::string(e.what()).rfind(routine, 0) == 0;
            }
            return false;
        };
        TPackedTimeSpan slow = 0, fast = 0;
        EXPECT_TRUE(refused([&] { CreateConnectionKey(bad, "W", {}); }, "CreateConnectionKey: ")) << bad;
        EXPECT_TRUE(refused([&] { DeleteConnectionKey(bad); }, "DeleteConnectionKey: ")) << bad;
        EXPECT_TRUE(refused([&] { RenameConnectionKey("Good", bad); }, "RenameConnectionKey: ")) << bad;
        EXPECT_TRUE(refused([&] { RenameConnectionKey(bad, "Other"); }, "RenameConnectionKey: ")) << bad;
        EXPECT_TRUE(refused([&] { ReadRefreshIntervals(bad, slow, fast); }, "ReadRefreshIntervals: ")) << bad;
        EXPECT_TRUE(refused([&] { WriteRefreshIntervals(bad, slow, fast); }, "WriteRefreshIntervals: ")) << bad;
        EXPECT_TRUE(refused([&] { ReadConnectionSettings(bad); }, "ReadConnectionSettings: ")) << bad;
        EXPECT_TRUE(refused([&] { WriteConnectionSettings(bad, {}); }, "WriteConnectionSettings: ")) << bad;
        EXPECT_TRUE(refused([&] { ReadConnectionPackage(bad); }, "ReadConnectionPackage: ")) << bad;
    }
    // The refused calls created, renamed and deleted nothing.
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"Good", "Windows"}}));
}

// A new connection defaults to 2 minutes slow and 15 seconds fast; the unit codes seen here are 0
// seconds, 1 minutes, 2 hours and 3 days.
TEST_F(RegistrySettings, RefreshIntervals) {
    ASSERT_TRUE(CreateConnectionKey("C", "Windows", {}));
    TPackedTimeSpan slow = 0, fast = 0;
    ReadRefreshIntervals("C", slow, fast);
    EXPECT_EQ(slow, MakeTimeSpan(2, 1));
    EXPECT_EQ(fast, MakeTimeSpan(15, 0));

    WriteRefreshIntervals("C", MakeTimeSpan(5, 2), MakeTimeSpan(30, 0));
    ReadRefreshIntervals("C", slow, fast);
    EXPECT_EQ(slow, MakeTimeSpan(5, 2));
    EXPECT_EQ(fast, MakeTimeSpan(30, 0));
    EXPECT_EQ(Store().GetValue(Connections + "\\C", "RefreshIntervalSlow_Type")->Data, "HOURS");

    Store().SetString(Connections + "\\C", "RefreshIntervalFast_Type", "FORTNIGHT");
    ReadRefreshIntervals("C", slow, fast);
    EXPECT_EQ(fast, MakeTimeSpan(30, 1));
    EXPECT_TRUE(log_.empty());

    // Each half of a span falls back on its own: a missing count takes the default count, and a
    // unit stored as a dword takes the default unit. Both are logged.
    Store().DeleteValue(Connections + "\\C", "RefreshIntervalSlow_Value");
    Store().SetDword(Connections + "\\C", "RefreshIntervalFast_Type", 2);
    ReadRefreshIntervals("C", slow, fast);
    EXPECT_EQ(slow, MakeTimeSpan(2, 2)); // default count, stored unit
    EXPECT_EQ(fast, MakeTimeSpan(30, 0)); // stored count, default unit
    EXPECT_TRUE(Logged("RefreshIntervalSlow_Value"));
    EXPECT_TRUE(Logged("RefreshIntervalFast_Type"));

    // A stored count of 0 would run the refresh thread without a pause: held to 1.
    Store().SetDword(Connections + "\\C", "RefreshIntervalSlow_Value", 0);
    Store().SetDword(Connections + "\\C", "RefreshIntervalFast_Value", 10000);
    log_.clear();
    ReadRefreshIntervals("C", slow, fast);
    EXPECT_EQ(slow, MakeTimeSpan(1, 2));
    EXPECT_EQ(fast, MakeTimeSpan(9999, 0));
    EXPECT_TRUE(Logged("RefreshIntervalSlow_Value"));
    EXPECT_TRUE(Logged("RefreshIntervalFast_Value"));

    // A missing connection: nothing read, nothing written.
    slow = fast = 12345;
    ReadRefreshIntervals("Missing", slow, fast);
    EXPECT_EQ(slow, 12345u);
    EXPECT_EQ(fast, 12345u);
    // Writing to a missing connection does not create it.
    WriteRefreshIntervals("Missing", MakeTimeSpan(1, 1), MakeTimeSpan(1, 1));
    EXPECT_FALSE(Store().KeyExists(Connections + "\\Missing"));
}

// ListConnections sorts names without regard to case, so "A", "b" and "c" stay in that order and
// "Zed" sorts after "c".
TEST_F(RegistrySettings, RenameListAndDelete) {
    ASSERT_TRUE(CreateConnectionKey("b", "P2", {"Computer=x"}));
    ASSERT_TRUE(CreateConnectionKey("A", "P1", {}));
    ASSERT_TRUE(CreateConnectionKey("c", "P3", {}));
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"A", "P1"}, {"b", "P2"}, {"c", "P3"}}));

    // Renaming a missing connection fails and creates nothing.
    EXPECT_FALSE(RenameConnectionKey("Missing", "New"));
    EXPECT_FALSE(Store().KeyExists(Connections + "\\New"));
    // "C" collides with the existing "c" because names are compared without regard to case.
    EXPECT_FALSE(RenameConnectionKey("b", "C")); // taken, whatever the case
    EXPECT_EQ(ReadConnectionSettings("b"), std::vector<std::string>{"Computer=x"});
    EXPECT_TRUE(RenameConnectionKey("b", "Zed"));
    EXPECT_EQ(ReadConnectionSettings("Zed"), std::vector<std::string>{"Computer=x"});
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"A", "P1"}, {"c", "P3"}, {"Zed", "P2"}}));

    // Deletion ignores case; the second call fails because the key is already gone.
    EXPECT_TRUE(DeleteConnectionKey("zed"));
    EXPECT_FALSE(DeleteConnectionKey("Zed"));
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"A", "P1"}, {"c", "P3"}}));
}

// The New Connection dialog accepts "=" in a name: the list keeps the name whole beside its
// package, so every routine given a listed name finds that connection.
TEST_F(RegistrySettings, NameHoldingEqualsSignsListsRenamesAndDeletesWhole) {
    ASSERT_TRUE(CreateConnectionKey("Server=B", "Windows", {"Computer=b"}));
    ASSERT_TRUE(CreateConnectionKey("Server", "B=Windows", {}));
    ASSERT_TRUE(CreateConnectionKey("=x=", "Windows", {}));
    const std::vector<TStoredConnection> listed = ListConnections();
    // The '=' in names and packages is kept whole; "=x=" sorts first and "Server" before
    // "Server=B".
    EXPECT_EQ(listed, (std::vector<TStoredConnection>{
                          {"=x=", "Windows"}, {"Server", "B=Windows"}, {"Server=B", "Windows"}}));
    for (const TStoredConnection& connection : listed)
        EXPECT_EQ(ReadConnectionPackage(connection.Name), connection.Package) << connection.Name;

    EXPECT_TRUE(RenameConnectionKey(listed[2].Name, "Server=C=D"));
    EXPECT_EQ(ReadConnectionSettings("Server=C=D"), std::vector<std::string>{"Computer=b"});
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{
                                      {"=x=", "Windows"}, {"Server", "B=Windows"}, {"Server=C=D", "Windows"}}));

    // Every listed name must be accepted back by DeleteConnectionKey, which leaves the list empty.
    for (const TStoredConnection& connection : ListConnections())
        EXPECT_TRUE(DeleteConnectionKey(connection.Name)) << connection.Name;
    EXPECT_TRUE(ListConnections().empty());
}

// One thread reads the settings while the main thread applies 200 changes; every value it sees
// must be at least 1.
TEST_F(RegistrySettings, WorkersReadWhileTheSettingsChange) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            EXPECT_GE(GetSettings().MaxErrorCount, 1);
    });
    for (int i = 1; i <= 200; ++i)
        ChangeSettings([i](TSettings& s) {
            s.MaxErrorCount = i;
            // A string field changes in length with the count, so each change replaces more than
            // one field at once.
            s.SMTPServer = std::string(static_cast<size_t>(i), 'x');
        });
    stop = true;
    reader.join();
    // The last change set the count to 200.
    EXPECT_EQ(GetSettings().MaxErrorCount, 200);
}

// InstallDatasource copies the library into Datasources/<name>/ and stores only its file name
// under the datasource's value.
TEST_F(RegistrySettings, InstalledDatasourceIsCopiedAndListed) {
    folder_.WriteFile("../build/Fake.so", "not really a library");
    folder_.InstallDatasource("WMI", folder_.Path() + "/../build/Fake.so");
    EXPECT_EQ(folder_.ReadFile("Datasources/WMI/Fake.so"), "not really a library");
    EXPECT_EQ(Store().GetValue(DatasourcesKeyPath, "WMI")->Data, "Fake.so");
    // The following load leaves the datasource entry in place, still exactly one value.
    LoadSettings(); // the start keeps it
    EXPECT_EQ(Store().Values(DatasourcesKeyPath).size(), 1u);
}

} // namespace
} // namespace zt

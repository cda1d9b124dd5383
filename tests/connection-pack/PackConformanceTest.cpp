// What every connection pack owes the console, checked on each pack the build makes: the five
// exports and the ABI version, sane answers to input it does not know, and nothing of Qt left
// behind after a call (no window, no library kept loaded).
#include "TestPaths.h"
#include "common/PluginAbi.h"
#include "common/TextUtil.h"
#include "tests/connection-pack/PackTestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>

namespace zt {
namespace {

using test::App;
using test::TPack;

struct TPackCase {
    const char* Name;
    std::string Path;
};

class PackConformance : public ::testing::TestWithParam<TPackCase> {
protected:
    void SetUp() override { App(); }
    const std::string& Path() const { return GetParam().Path; }
};

TEST_P(PackConformance, ExportsEveryOperationOfTheCurrentAbi) {
    TPack pack(Path());
    for (const char* name : {"ShowConnection", "GetConnectionInfoForDatasources", "ConnectionAvailable",
                             "GetRefreshIntervalLimitWarning", "OnConnectionCantRetrieveMetricWarning"})
        EXPECT_NE(pack.Bind<void*>(name), nullptr) << name;
    auto version = pack.Bind<zt_AbiVersion_fn>("ZtAbiVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), ZT_ABI_VERSION);
    // Nothing but the ABI is exported (a weak C++ symbol would pin the library in memory).
    EXPECT_EQ(pack.Bind<void*>("qt_plugin_instance"), nullptr);

    // The datasource map: sections, then name=name lines, nothing else.
    const std::string map = pack.TextOf("GetConnectionInfoForDatasources");
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map.front(), '[');
    for (const std::string& line : SplitLines(map))
        EXPECT_TRUE(line.front() == '[' ? line.back() == ']' : line.find('=') != std::string::npos) << line;
    auto limit = pack.Bind<zt_GetRefreshIntervalLimitWarning_fn>("GetRefreshIntervalLimitWarning");
    ASSERT_NE(limit, nullptr);
    EXPECT_GT(limit(), 0);
}

TEST_P(PackConformance, InputItDoesNotKnowGetsPlainAnswers) {
    TPack pack(Path());
    for (const char* parameters : {(const char*)nullptr, "", "no equals sign", "=\r\n=\r\n", "\x01\x02\xff;=;",
                                   "Computer=\r\nServer=\r\n"})
        EXPECT_FALSE(pack.Available(parameters)) << (parameters ? parameters : "NULL");
    for (int32_t index : {-1, 51, 1000000, INT32_MIN})
        EXPECT_EQ(pack.Warning(index), "") << index;
    // Warnings from 0 up to the first empty one, each a metric key, "=", a text.
    for (int32_t index = 0;; ++index) {
        const std::string line = pack.Warning(index);
        if (line.empty())
            break;
        ASSERT_LT(index, 51);
        const std::string key = line.substr(0, line.find('='));
        EXPECT_EQ(std::count(key.begin(), key.end(), ';'), 2) << line;
    }
}

TEST_P(PackConformance, ADialogCallLeavesNothingBehind) {
    auto parent = std::make_unique<QWidget>();
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    {
        TPack pack(Path());
        // Nonsense stored lines still open the dialog; closing it answers empty.
        test::WhenShown([](QWidget* w) { return qobject_cast<QDialog*>(w) != nullptr; },
                        [](QWidget* w) { w->close(); });
        EXPECT_EQ(pack.ShowConnection(parent.get(), "Connection Properties", "OK", "=;=\r\n\r\nnonsense\x01"), "");
        EXPECT_TRUE(parent->findChildren<QDialog*>().isEmpty()) << "the dialog outlived the call";
        // Off the GUI thread there is no dialog: an empty answer, as after a cancel.
        std::string result = "untouched";
        std::thread worker([&] { result = pack.ShowConnection(nullptr, "New Connection", "Next >", ""); });
        worker.join();
        EXPECT_EQ(result, "");
    }
    QApplication::processEvents();
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
    EXPECT_FALSE(test::PackIsLoadedAt(Path())) << "the pack stayed in memory";
}

INSTANTIATE_TEST_SUITE_P(
    EveryPack, PackConformance,
    ::testing::Values(TPackCase{"Morandel", test::kAppDir + "/Packages/Windows/Morandel.so"},
                      TPackCase{"Vellacor", test::kAppDir + "/Packages/SQL Server/Vellacor.so"}),
    [](const ::testing::TestParamInfo<TPackCase>& paramInfo) { return std::string(paramInfo.param.Name); });

} // namespace
} // namespace zt

// WMI.so through its exports, as the console binds it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "common/PluginAbi.h"
#include "tests/support/TempProgramFolder.h"
#include "TestPaths.h"

namespace {

void AssignTo(void* var, const char* utf8, size_t len) {
    *static_cast<std::string*>(var) = std::string(utf8, len);
}

// A copy of the plug-in in a program folder of its own, loaded and bound by name.
class WmiPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.InstallDatasource("WMI", zt::test::kAppDir + "/Datasources/WMI/WMI.so");
        handle = dlopen(folder.File("Datasources/WMI/WMI.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle)
            dlclose(handle);
    }

    template <class F>
    F Bind(const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }

    std::string LastConnectionError() {
        std::string text = "old text";
        zt_text_out out{&text, AssignTo};
        Bind<zt_GetLastConnectionError_fn>("GetLastConnectionError")(&out);
        return text;
    }

    std::string LastError(const char* connection) {
        std::string text = "old text";
        zt_text_out out{&text, AssignTo};
        Bind<zt_GetLastError_fn>("GetLastError")(&out, connection);
        return text;
    }

    zt::test::TempProgramFolder folder;
    void* handle = nullptr;
};

TEST_F(WmiPluginTest, RefusesWhatItCannotServeAndFindsItsCatalogueBesideItself) {
    ASSERT_EQ(Bind<zt_AbiVersion_fn>("ZtAbiVersion")(), ZT_ABI_VERSION);
    Bind<zt_Initialize_fn>("Initialize")();
    EXPECT_EQ(LastConnectionError(), "");

    auto connect = Bind<zt_Connect_fn>("Connect");
    // Another machine is served too: it gets as far as the catalogue, which is missing here
    // (".invalid" could never be looked up anyway).
    EXPECT_EQ(connect("R", "Server=monitored.invalid\r\nUser=u\r\nPassword=p\r\n"), 0);
    EXPECT_EQ(LastConnectionError(), "Cannot load \"" + folder.File("Datasources/WMI/Metrics.cfg") + "\".");
    // This machine: the catalogue is looked for in the plug-in's own folder.
    EXPECT_EQ(connect("L", "Server=localhost\r\nUser=\r\nPassword=\r\n"), 0);
    EXPECT_EQ(LastConnectionError(), "Cannot load \"" + folder.File("Datasources/WMI/Metrics.cfg") + "\".");

    // Names it does not hold.
    zt_value value{};
    EXPECT_EQ(Bind<zt_GetValue_fn>("GetValue")("L", "Windows System Performance", "Memory", "FreeRAM",
                                               nullptr, &value),
              0);
    EXPECT_EQ(value.type, ZT_EMPTY);
    EXPECT_EQ(Bind<zt_GetAvailableInstances_fn>("GetAvailableInstances")("L", "a", "b", &value), 0);
    EXPECT_EQ(value.type, ZT_EMPTY);
    EXPECT_EQ(Bind<zt_RefreshMetrics_fn>("RefreshMetrics")("L", nullptr), 0);
    EXPECT_EQ(Bind<zt_RefreshAll_fn>("RefreshAll")(nullptr), 0);
    EXPECT_EQ(LastError("L"), "");
    Bind<zt_AddMetric_fn>("AddMetric")("L", "a", "b", "c");
    Bind<zt_Disconnect_fn>("Disconnect")(nullptr);
    Bind<zt_Uninitialize_fn>("Uninitialize")();
    EXPECT_EQ(Bind<zt_RefreshAll_fn>("RefreshAll")("L"), 0);
}

TEST_F(WmiPluginTest, ExportsOnlyTheInterface) {
    // The version script keeps everything else local.
    EXPECT_EQ(dlsym(handle, "_ZN2zt14TWmiDatasource7ConnectERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES8_"),
              nullptr);
    for (const char* name : {"Initialize", "Uninitialize", "Connect", "Disconnect", "AddMetric", "DeleteMetric",
                             "GetAvailableInstances", "RefreshMetrics", "RefreshAll", "GetValue",
                             "GetBoundsValue", "GetLastError", "GetLastConnectionError", "ZtAbiVersion"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

} // namespace

// The datasource export layer: what every plug-in's exports do the same way (guards, kept
// errors, values emptied on every False, the lifetime of the one datasource), run through the
// export bodies with a scripted datasource. The plug-ins themselves go through the conformance
// test (tests/core) and their own plug-in tests.
#include "common/DatasourceExports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

namespace zt::abi {
namespace {

// What the next call of the scripted datasource does.
enum class TOutcome { Answer, Refuse, Throw };

struct TScript {
    TOutcome Outcome = TOutcome::Answer;
    TValue Value;
    std::vector<std::string> Instances;
    std::vector<std::string> RefreshedKeys;
    int Alive = 0;
};
TScript script;

class TScriptedDatasource final : public IDatasource {
public:
    TScriptedDatasource() { ++script.Alive; }
    ~TScriptedDatasource() override { --script.Alive; }

    bool Connect(const std::string&, const std::string&) override { return Answer(); }
    void Disconnect(const std::string&) override { Answer(); }
    void AddMetric(const std::string&, const std::string&, const std::string&, const std::string&) override {
        Answer();
    }
    void DeleteMetric(const std::string&, const std::string&, const std::string&,
                      const std::string&) override {
        Answer();
    }
    bool GetAvailableInstances(const std::string&, const std::string&, const std::string&,
                               std::vector<std::string>& instances) override {
        instances = script.Instances;
        return Answer();
    }
    bool RefreshMetrics(const std::string&, const std::vector<std::string>& keys) override {
        script.RefreshedKeys = keys;
        return Answer();
    }
    bool RefreshAll(const std::string&) override { return Answer(); }
    bool GetValue(const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, TValue& value) override {
        value = script.Value;
        return Answer();
    }
    bool GetBoundsValue(const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, bool, TValue& value) override {
        value = script.Value;
        return Answer();
    }
    std::string GetLastError(const std::string& connection) override { return errors_[connection]; }
    std::string GetLastConnectionError() override { return connectionError_; }
    void KeepError(const std::string& connection, const std::string& text) override {
        errors_[connection] = text;
    }
    void KeepConnectionError(const std::string& text) override { connectionError_ = text; }

private:
    static bool Answer() {
        if (script.Outcome == TOutcome::Throw)
            throw std::runtime_error("The server is gone.");
        return script.Outcome == TOutcome::Answer;
    }
    std::map<std::string, std::string> errors_;
    std::string connectionError_;
};

std::unique_ptr<IDatasource> NewScripted() { return std::make_unique<TScriptedDatasource>(); }
std::unique_ptr<IDatasource> NewFailing() { throw std::runtime_error("No catalogue."); }

std::string LastError(const char* connection) {
    TextSink text("old text");
    exports::GetLastError(text.Out(), connection);
    EXPECT_EQ(text.Assignments(), 1);
    return text.Text();
}

std::string LastConnectionError() {
    TextSink text("old text");
    exports::GetLastConnectionError(text.Out());
    EXPECT_EQ(text.Assignments(), 1);
    return text.Text();
}

class DatasourceExports : public ::testing::Test {
protected:
    void SetUp() override {
        script = {};
        exports::Initialize(NewScripted);
    }
    void TearDown() override {
        exports::Uninitialize();
        EXPECT_EQ(script.Alive, 0);
    }
};

// The three ways a value operation can go, for each of the three value operations: only an
// answer leaves a value, and a value the caller left in the variable never survives the call.
TEST_F(DatasourceExports, LeavesAValueOnlyWithATrueAnswer) {
    using TCall = zt_bool (*)(zt_value*);
    const std::pair<const char*, TCall> calls[] = {
        {"GetValue", [](zt_value* v) { return exports::GetValue("A", "D", "O", "M", nullptr, v); }},
        {"GetBoundsValue",
         [](zt_value* v) { return exports::GetBoundsValue("A", "D", "O", "M", "", 1, v); }},
        {"GetAvailableInstances",
         [](zt_value* v) { return exports::GetAvailableInstances("A", "D", "O", v); }},
    };
    script.Value = std::string("42 MB");
    script.Instances = {"C:", "D:"};
    for (const auto& [name, call] : calls) {
        for (TOutcome outcome : {TOutcome::Answer, TOutcome::Refuse, TOutcome::Throw}) {
            script.Outcome = outcome;
            zt_value value{};
            SetText(&value, "left over");
            const zt_bool ok = call(&value);
            EXPECT_EQ(ok, outcome == TOutcome::Answer ? 1 : 0) << name << int(outcome);
            EXPECT_EQ(value.type == ZT_EMPTY, outcome != TOutcome::Answer) << name << int(outcome);
            zt_value_clear(&value);
        }
        // The caller's variable may be missing: False, nothing written.
        script.Outcome = TOutcome::Answer;
        EXPECT_EQ(call(nullptr), 0) << name;
    }
}

// A failure inside an operation is False plus its text: for GetLastError of that connection,
// for GetLastConnectionError when it was Connect.
TEST_F(DatasourceExports, KeepsTheTextOfAFailureWhereItBelongs) {
    script.Outcome = TOutcome::Throw;
    EXPECT_EQ(exports::RefreshAll("A"), 0);
    EXPECT_EQ(LastError("A"), "The server is gone.");
    EXPECT_EQ(LastError("B"), "");
    exports::AddMetric("B", "D", "O", "M");
    EXPECT_EQ(LastError("B"), "The server is gone.");
    EXPECT_EQ(LastConnectionError(), "");
    EXPECT_EQ(exports::Connect("C", "Server=x"), 0);
    EXPECT_EQ(LastConnectionError(), "The server is gone.");
    EXPECT_EQ(LastError("C"), "");
    exports::Disconnect("A"); // nothing escapes an operation without an answer
    script.Outcome = TOutcome::Answer;
    EXPECT_EQ(exports::Connect(nullptr, nullptr), 1);
}

TEST_F(DatasourceExports, PassesTheMetricKeysOn) {
    Value keys;
    SetTextArray(keys.Out(), {"D;O;M", "D;O;N"});
    EXPECT_EQ(exports::RefreshMetrics("A", &keys.Raw()), 1);
    EXPECT_EQ(script.RefreshedKeys, (std::vector<std::string>{"D;O;M", "D;O;N"}));
    EXPECT_EQ(exports::RefreshMetrics("A", nullptr), 1);
    EXPECT_TRUE(script.RefreshedKeys.empty());
}

// Without a datasource (never made, failed to make, or dropped) every operation answers False
// or nothing; GetLastConnectionError says why Initialize failed until the next Initialize.
TEST_F(DatasourceExports, AnswersNothingWithoutADatasource) {
    exports::Initialize(NewFailing);
    EXPECT_EQ(script.Alive, 0); // the earlier one was dropped first
    EXPECT_EQ(LastConnectionError(), "No catalogue.");
    for (int round = 0; round < 2; ++round) {
        Value value;
        EXPECT_EQ(exports::Connect("A", ""), 0);
        EXPECT_EQ(exports::RefreshAll("A"), 0);
        EXPECT_EQ(exports::RefreshMetrics("A", nullptr), 0);
        EXPECT_EQ(exports::GetValue("A", "D", "O", "M", "", value.Out()), 0);
        EXPECT_EQ(exports::GetBoundsValue("A", "D", "O", "M", "", 0, value.Out()), 0);
        EXPECT_EQ(exports::GetAvailableInstances("A", "D", "O", value.Out()), 0);
        exports::AddMetric("A", "D", "O", "M");
        exports::DeleteMetric("A", "D", "O", "M");
        exports::Disconnect("A");
        EXPECT_EQ(LastError("A"), "");
        exports::Uninitialize();
    }
    EXPECT_EQ(LastConnectionError(), "No catalogue.");
    exports::Initialize(NewScripted);
    EXPECT_EQ(script.Alive, 1);
    EXPECT_EQ(LastConnectionError(), "");
}

struct StoreCase {
    const char* Name;
    TValue From;
    uint32_t Type;
    std::string Text; // as the console reads it
};

TEST(DatasourceValues, StoreValueKeepsEachKind) {
    const StoreCase cases[] = {
        {"empty", std::monostate{}, ZT_EMPTY, ""},
        {"null", TNullValue{}, ZT_NULL, ""},
        {"i32", int32_t(-5), ZT_I32, "-5"},
        {"i64", int64_t(1ll << 40), ZT_I64, "1099511627776"},
        {"u64", uint64_t(18446744073709551615ull), ZT_U64, "18446744073709551615"},
        {"f64", 0.02, ZT_F64, "0.02"},
        {"bool", true, ZT_BOOL, "1"},
        {"text", std::string("N/A"), ZT_TEXT, "N/A"},
        {"empty text", std::string(), ZT_TEXT, ""},
    };
    for (const StoreCase& c : cases) {
        Value value;
        ASSERT_TRUE(StoreValue(c.From, value.Out())) << c.Name;
        EXPECT_EQ(value.Type(), c.Type) << c.Name;
        EXPECT_EQ(value.ToText(), c.Text) << c.Name;
    }
    Value list;
    ASSERT_TRUE(StoreValue(std::vector<std::string>{"3", "", "x"}, list.Out()));
    EXPECT_EQ(list.Type(), uint32_t(ZT_TEXT_ARRAY));
    EXPECT_EQ(list.ToTextArray(), (std::vector<std::string>{"3", "", "x"}));
    EXPECT_FALSE(StoreValue(1.0, nullptr));
}

// The library's folder, ending in "/" like the program's other folders (here: the test
// program's own).
TEST(DatasourceValues, PluginFolderIsTheFolderOfTheBinaryWithASlash) {
    const std::string folder = PluginFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "test_common_DatasourceExportsTest")) << folder;
}

} // namespace
} // namespace zt::abi

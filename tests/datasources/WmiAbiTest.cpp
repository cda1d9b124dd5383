// Values of the WMI datasource as the plug-in hands them to the export layer.
#include <gtest/gtest.h>

#include "datasources/wmi/WmiAbi.h"

namespace zt {
namespace {

// Checks that ToAbiValue turns each TWmiValue kind into the matching abi::TValue alternative. Each
// case pairs a name for the failure message with an input and the expected result; an int that
// fits 32 bits becomes int32_t, a wider one int64_t, and an array becomes strings.
struct ValueCase {
    const char* Name;
    TWmiValue From;
    abi::TValue To;
};

TEST(WmiAbi, ToAbiValueKeepsEachKind) {
    const ValueCase cases[] = {
        {"empty", TWmiValue(), std::monostate{}},
        {"null", TWmiValue::Null(), abi::TNullValue{}},
        {"small int", TWmiValue::Int(-5), int32_t(-5)},
        {"large int", TWmiValue::Int(1ll << 40), int64_t(1ll << 40)},
        {"uint", TWmiValue::UInt(18446744073709551615ull), uint64_t(18446744073709551615ull)},
        {"double", TWmiValue::Double(0.02), 0.02},
        {"bool", TWmiValue::Bool(true), true},
        {"text", TWmiValue::Text("N/A"), std::string("N/A")},
        {"array", TWmiValue::Array({TWmiValue::UInt(3), TWmiValue::Text("x")}),
         std::vector<std::string>{"3", "x"}},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(ToAbiValue(c.From), c.To) << c.Name;
}

} // namespace
} // namespace zt

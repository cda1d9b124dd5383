// Values of the WMI datasource as the plug-in hands them over.
#include <gtest/gtest.h>

#include "datasources/wmi/WmiAbi.h"

using namespace zt;

namespace {

TEST(WmiAbi, StoreValueKeepsEachKind) {
    zt_value v{};
    ASSERT_TRUE(StoreValue(TWmiValue(), &v));
    EXPECT_EQ(v.type, ZT_EMPTY);
    ASSERT_TRUE(StoreValue(TWmiValue::Null(), &v));
    EXPECT_EQ(v.type, ZT_NULL);
    ASSERT_TRUE(StoreValue(TWmiValue::Int(-5), &v));
    EXPECT_EQ(v.type, ZT_I32);
    EXPECT_EQ(v.u.i32, -5);
    ASSERT_TRUE(StoreValue(TWmiValue::Int(1ll << 40), &v));
    EXPECT_EQ(v.type, ZT_I64);
    EXPECT_EQ(v.u.i64, 1ll << 40);
    ASSERT_TRUE(StoreValue(TWmiValue::UInt(18446744073709551615ull), &v));
    EXPECT_EQ(v.type, ZT_U64);
    EXPECT_EQ(v.u.u64, 18446744073709551615ull);
    ASSERT_TRUE(StoreValue(TWmiValue::Double(0.02), &v));
    EXPECT_EQ(v.type, ZT_F64);
    EXPECT_EQ(v.u.f64, 0.02);
    ASSERT_TRUE(StoreValue(TWmiValue::Bool(true), &v));
    EXPECT_EQ(v.type, ZT_BOOL);
    EXPECT_EQ(v.u.b, 1);
    ASSERT_TRUE(StoreValue(TWmiValue::Text("N/A"), &v));
    EXPECT_EQ(v.type, ZT_TEXT);
    EXPECT_STREQ(v.u.text.ptr, "N/A");
    EXPECT_EQ(v.u.text.len, 3u);
    ASSERT_TRUE(StoreValue(TWmiValue::Array({TWmiValue::UInt(3), TWmiValue::Text("x")}), &v));
    EXPECT_EQ(v.type, ZT_TEXT_ARRAY);
    EXPECT_EQ(zt::abi::TextArray(&v), (std::vector<std::string>{"3", "x"}));
    zt_value_clear(&v);
}

} // namespace

/*
 * Tests the text-to-number helpers and the range checks built on them. ParseReal and ParseInteger
 * turn text into optional numbers, refusing anything that is not a finite value. IntegerIn and
 * RealIn pass a number through only if it lies inside a range. The HeldTo forms clamp a value to
 * the nearest bound, and they fall back to a given default when the text does not parse or the
 * value is NaN.
 */
#include "common/BoundedNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zt {

TEST(BoundedNumber, OnlyWholeFiniteNumbersWithAPointAreNumbers) {
    struct Case {
        const char* text;
        std::optional<double> real;
        std::optional<int64_t> integer;
    };
    // Spaces around the number and a single sign are accepted, and only ParseReal takes an
    // exponent. Twenty nines overflow int64, so ParseInteger refuses them while ParseReal gives
    // 1e20. 1e999 overflows a double and is refused.
    const Case cases[] = {
        {"1.5", 1.5, std::nullopt},     {" 2 ", 2, 2},
        {"+3", 3, 3},                   {"-4", -4, -4},
        {"1e3", 1000, std::nullopt},    {"1,5", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt}, {"-inf", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt}, {"1e999", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt}, {"++1", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt}, {"99999999999999999999", 1e20, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseReal(c.text), c.real) << c.text;
        EXPECT_EQ(ParseInteger(c.text), c.integer) << c.text;
    }
}

TEST(BoundedNumber, ARangeRefusesOrHolds) {
    const TIntRange hours{1, 9999};
    EXPECT_EQ(IntegerIn("0", hours), std::nullopt);
    EXPECT_EQ(IntegerIn("1", hours), 1);
    EXPECT_EQ(IntegerIn("9999", hours), 9999);
    EXPECT_EQ(IntegerIn("10000", hours), std::nullopt);
    // Out-of-range integers are clamped to the nearer bound: 0 becomes 1, and 99999 becomes 9999.
    EXPECT_EQ(HeldTo(int64_t(0), hours), 1);
    EXPECT_EQ(HeldTo(int64_t(99999), hours), 9999);
    EXPECT_EQ(IntegerHeldTo("99999", hours, 25), 9999);
    EXPECT_EQ(IntegerHeldTo("x", hours, 25), 25);

    const TRealRange spacing{0.5, 100};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RealIn(nan, spacing), std::nullopt);
    EXPECT_EQ(RealIn(inf, spacing), std::nullopt);
    // 1e-7 lies below the lower bound of 0.5, so it is refused rather than rounded.
    EXPECT_EQ(RealIn(1e-7, spacing), std::nullopt);
    EXPECT_EQ(RealIn(2.5, spacing), 2.5);
    // NaN has no nearer bound, so the default 8 is returned, while -inf clamps to 0.5.
    EXPECT_EQ(HeldTo(nan, spacing, 8), 8);
    EXPECT_EQ(HeldTo(-inf, spacing, 8), 0.5);
    EXPECT_EQ(HeldTo(1e30, spacing, 8), 100);
    // The text is parsed and then clamped. "nan" fails to parse, so the default is returned.
    EXPECT_EQ(RealHeldTo("1e-7", spacing, 8), 0.5);
    EXPECT_EQ(RealHeldTo("nan", spacing, 8), 8);
}

} // namespace zt

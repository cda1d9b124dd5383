/*
 * Checks FormatFloat against a table of format strings, values and exact expected text. An empty
 * format gives the general form: up to 15 significant digits, with E notation for very large or
 * very small values. The patterns cover fixed and optional digits, grouping, exponents, and
 * negative and zero sections. They also cover quoted literals, plus the fallback for values too
 * large or not finite.
 */
#include "console/widgets/FormatFloat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zt {
namespace {

TEST(FormatFloatTest, PatternsAndTheGeneralForm) {
    struct TCase {
        const char* Format;
        double Value;
        const char* Expected;
    };
    // For "0.00" and 2.675 the nearest double lies just below 2.675, so rounding the binary value
    // would give 2.67; the expected "2.68" requires rounding on the decimal digits.
    const TCase cases[] = {
        {"", 12.5, "12.5"},
        {"", double(0.1f), "0.100000001490116"},
        {"", -3, "-3"},
        {"", 0, "0"},
        {"", 1e20, "1E20"},
        {"", 1.5e-7, "1.5E-7"},
        {"", 123456789012345.0, "123456789012345"},
        {"0.00", 3.14159, "3.14"},
        {"0.00", 2.675, "2.68"},         // decimal halves round away from zero
        {"0.0", 0.25, "0.3"},
        {"0.0", -0.25, "-0.3"},
        {"0", -0.4, "0"},                // no minus before an all-zero result
        {"#,##0", 1234567.8, "1,234,568"},
        {"#,##0.0", -999.96, "-1,000.0"},
        {"#.##", 0.5, ".5"},
        {"#", 0, ""},
        {"0.##", 1.5, "1.5"},
        {"0.##", 2, "2"},
        {"00.000", 1.5, "01.500"},
        {"0.0E+00", 12345, "1.2E+04"},
        {"0.00E-0", 0.00123, "1.23E-3"},
        {"0.0E-00", 120, "1.2E02"},
        {"0;(0);zero", -5, "(5)"},
        {"0;(0);zero", 0, "zero"},
        {"0;(0);zero", 5, "5"},
        {"0;", -7, "-7"},                // an empty negative section uses the first
        {"0 'ms'", 12, "12 ms"},
        {"\"x\"0.0", 2, "x2.0"},
        {"0 %", 99.5, "100 %"},
        {"0", 1e19, "1E19"},             // too large for a fixed pattern
        {"0.0", NAN, "NAN"},
        {"0.0", -INFINITY, "-INF"},
    };
    // The failure message quotes the format, so an empty format still shows up as "" beside the
    // value.
    for (const TCase& c : cases)
        EXPECT_EQ(FormatFloat(c.Format, c.Value), c.Expected) << '"' << c.Format << "\" " << c.Value;
}

} // namespace
} // namespace zt

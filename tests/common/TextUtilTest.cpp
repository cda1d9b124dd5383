/*
 * Checks the text helpers against tables of inputs and expected outputs. SplitLines and CrLfLines
 * are held to one shared line-break rule. A second table covers NormalizeLineBreaks, and a last
 * test covers name=value lookup, trimming and case handling.
 */
#include "common/TextUtil.h"

#include <gtest/gtest.h>

namespace zt {

TEST(TextUtil, LinesBreakAtCrLfLfOrCr) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        std::string crLf;
    };
    // A trailing break ends the last line without adding an empty one, so "a\r\nb\r" gives two
    // lines. "a\r\n\r\n" keeps one empty line because its second break closes an empty line.
    const Case cases[] = {
        {"", {}, ""},
        {"a", {"a"}, "a\r\n"},
        {"a\r\n", {"a"}, "a\r\n"},
        {"a\r\n\r\n", {"a", ""}, "a\r\n\r\n"},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd\r\n"},
        {"\r\r\n\n", {"", "", ""}, "\r\n\r\n\r\n"},
        {"\n\r", {"", ""}, "\r\n\r\n"}, // LF CR is two breaks
        {"\r\n", {""}, "\r\n"},
        {"a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
        {"a\r\nb\r", {"a", "b"}, "a\r\nb\r\n"},
        {"a\r\nb\n", {"a", "b"}, "a\r\nb\r\n"},
        {"\na\r\n", {"", "a"}, "\r\na\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
        // Both CrLfLines overloads, string_view and std::string, must give the same text for every
        // case.
        EXPECT_EQ(CrLfLines(std::string_view(c.text)), c.crLf) << testing::PrintToString(c.text);
        EXPECT_EQ(CrLfLines(std::string(c.text)), c.crLf) << testing::PrintToString(c.text);
    }
}

TEST(TextUtil, NormalizeLineBreaksOnlyTouchesBareLineFeeds) {
    struct Case {
        std::string text, normalized;
    };
    // Only an LF without a CR before it gains one; a lone CR is left as it is, as "a\rb" shows.
    const Case cases[] = {
        {"\na\r\nb\n", "\r\na\r\nb\r\n"},
        {"a\rb", "a\rb"},
        {"\n\n", "\r\n\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeLineBreaks(c.text), c.normalized) << testing::PrintToString(c.text);
}

TEST(TextUtil, NamesValuesAndCase) {
    // Names match whole and ignore case ("Comp" finds nothing). The value is everything after the
    // first '=', so "a=b" survives, and a line with no '=' yields "".
    const std::vector<std::string> lines{"Computer=SERVER1", "Username=", "Password=a=b", "plain"};
    EXPECT_EQ(ValueOfName(lines, "computer"), "SERVER1");
    EXPECT_EQ(ValueOfName(lines, "Password"), "a=b");
    EXPECT_EQ(ValueOfName(lines, "plain"), "");
    EXPECT_EQ(ValueOfName(lines, "Comp"), "");
    EXPECT_EQ(LineName("=x"), "");
    EXPECT_EQ(LineValue("=x"), "x");
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x"); // only ASCII blanks and controls
    EXPECT_TRUE(SameText("MiNuTeS", "minutes"));
    EXPECT_FALSE(SameText("minute", "minutes"));
    EXPECT_EQ(UpperCase("caf\xC3\xA9"), "CAF\xC3\xA9");
}

} // namespace zt

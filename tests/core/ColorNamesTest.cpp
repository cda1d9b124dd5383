#include "console/core/ColorNames.h"

#include <gtest/gtest.h>

namespace zt {

TEST(ColorNames, WritesNamesOrDollarHex) {
    struct Case {
        TColor color;
        const char* text;
    };
    const Case cases[] = {
        {clSilver, "clSilver"},          {clBlack, "clBlack"},
        {clMoneyGreen, "clMoneyGreen"},  {clMedGray, "clMedGray"},
        {clNone, "clNone"},              {clDefault, "clDefault"},
        {clBtnFace, "clBtnFace"},        {cl3DDkShadow, "cl3DDkShadow"},
        {clMenuBar, "clMenuBar"},        {0x00BB7777, "$00BB7777"},
        {0x00CCFF, "$0000CCFF"},         {0xFF000019, "$FF000019"}, // system index 25 has no name
        {0x02123456, "$02123456"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        bool ok = false;
        EXPECT_EQ(StringToColor(c.text, &ok), c.color) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST(ColorNames, ReadsOtherSpellings) {
    struct Case {
        const char* text;
        TColor color;
        bool ok;
    };
    const Case cases[] = {
        {"CLSILVER", clSilver, true},
        {"clbtnface", clBtnFace, true},
        {"$00CCFF", 0x00CCFF, true},
        {"$bb7777", 0xBB7777, true},
        {"0xFF00FF", 0xFF00FF, true},
        {"16777215", clWhite, true},
        {"-16777201", clBtnFace, true}, // a system colour written as a signed number
        {" $C0C0C0 ", clSilver, true},
        {"", clBlack, false},
        {"$", clBlack, false},
        {"clPink", clBlack, false},
        {"$1FFFFFFFF", clBlack, false}, // more than 32 bits
        {"12abc", clBlack, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StringToColor(c.text, &ok), c.color) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(ColorNames, ResolvesSystemColoursToPlainOnes) {
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(0xFF0000FE), clBlack); // index past the table
    EXPECT_EQ(ColorToRGB(0x02123456), 0x123456u);
    EXPECT_EQ(ColorToRGB(clNone), 0xFFFFFFu);
}

} // namespace zt

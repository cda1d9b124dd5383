// The LABEL widget: lines one sample-text height apart, in the font colour, aligned, scaled with
// the page canvas.
#include "console/core/RegistrySettings.h"
#include "console/widgets/MonLabel.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

// The first and last columns and rows holding the colour; an empty rectangle without any.
QRect InkOf(const TBitmap32& bitmap, TColor color) {
    QRect ink;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Pixel(x, y) == Color32(color))
                ink = ink.united(QRect(x, y, 1, 1));
    return ink;
}

struct LabelRig {
    explicit LabelRig(const std::string& caption, TAlignment alignment = taLeftJustify, int width = 200) {
        ChangeSettings([](TSettings& s) { s.SmoothEdges = false; });
        background.SetSize(width, 80);
        background.Clear(Color32(clNavy));
        label.resize(width, 80);
        label.SetBackgroundBitmap(&background);
        label.SetTemplateHeight(500);
        label.Model().SetNoPaint(true);
        label.Model().SetTextHeight(20);
        label.Model().SetFontColor(clYellow);
        label.Model().SetAlignment(alignment);
        label.Model().SetCaption(caption);
        label.Paint();
    }
    ~LabelRig() { SetSettings(saved); }

    TSettings saved = GetSettings();
    QWidget parent;
    TBitmap32 background;
    TMonLabel label{&parent};
};

TEST(MonLabel, Defaults) {
    TMonLabel label;
    EXPECT_EQ(label.Model().Caption(), "Label");
    EXPECT_EQ(label.Model().TextHeight(), 12);
    EXPECT_EQ(label.Model().FontColor(), clWhite);
    EXPECT_EQ(label.size(), QSize(50, 15));
    EXPECT_EQ(label.PixelTextHeight(), 24); // no frame: 1000-pixel canvas
}

TEST(MonLabel, SecondLineOneSampleHeightBelow) {
    LabelRig one("X");
    LabelRig two("\r\nX");
    const QRect first = InkOf(one.label.Bitmap(), clYellow);
    const QRect second = InkOf(two.label.Bitmap(), clYellow);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(second.top() - first.top(), one.label.LineHeight());
    EXPECT_EQ(second.left(), first.left());
}

TEST(MonLabel, AlignmentAndColour) {
    TTextWidthObject widths;
    const int w = widths.TextWidth("Label", 20, 0);
    const struct {
        TAlignment Alignment;
        int Left;
    } cases[] = {{taLeftJustify, 0}, {taRightJustify, 200 - w}, {taCenter, RoundPixel(100 - w / 2.0)}};
    for (const auto& c : cases) {
        LabelRig rig("Label", c.Alignment);
        const QRect ink = InkOf(rig.label.Bitmap(), clYellow);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), c.Left) << int(c.Alignment);
        EXPECT_LE(ink.left(), c.Left + 3) << int(c.Alignment);
        EXPECT_LT(ink.right(), c.Left + w) << int(c.Alignment);
        EXPECT_EQ(rig.label.Bitmap().Pixel(199, 79), Color32(clNavy));
    }
}

TEST(MonLabel, TagsAreNotReadInALabel) {
    LabelRig rig("<c:clRed>x");
    EXPECT_TRUE(InkOf(rig.label.Bitmap(), clRed).isEmpty());
    EXPECT_FALSE(InkOf(rig.label.Bitmap(), clYellow).isEmpty());
}

TEST(MonLabel, SettersPaintUnlessNoPaint) {
    QWidget parent;
    TMonLabel label(&parent);
    label.Model().SetNoPaint(true);
    label.Model().SetCaption("A");
    EXPECT_TRUE(label.Bitmap().Empty());
    label.Model().SetNoPaint(false);
    label.Model().SetFontColor(clRed);
    EXPECT_FALSE(InkOf(label.Bitmap(), clRed).isEmpty());
}

} // namespace
} // namespace zt

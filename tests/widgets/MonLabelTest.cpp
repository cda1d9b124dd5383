// The LABEL widget: lines one sample-text height apart, in the font colour, aligned, scaled with
// the page canvas.
#include "console/core/RegistrySettings.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/MonLabel.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // On a canvas 500 pixels high the text height is the font's cell height in pixels.
    explicit LabelRig(const std::string& caption, TAlignment alignment = taLeftJustify, int width = 200,
                      int textHeight = 20, bool smoothEdges = false) {
        ChangeSettings([smoothEdges](TSettings& s) { s.SmoothEdges = smoothEdges; });
        background.SetSize(width, 80);
        background.Clear(Color32(clNavy));
        label.resize(width, 80);
        label.SetBackgroundBitmap(&background);
        label.SetTemplateHeight(500);
        label.Model().SetNoPaint(true);
        label.Model().SetTextHeight(textHeight);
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

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const char* AlignmentName(TAlignment alignment) {
    return alignment == taLeftJustify ? "left" : alignment == taRightJustify ? "right" : "centre";
}

// A line wider than its label, drawn only where it can show, gives the very pixels the whole line
// drew from where its alignment put it: plain and accented text, binary and supersampled sizes,
// lines measured whole and lines measured by their characters' advances.
TEST(MonLabel, ALineWiderThanTheLabelIsDrawnAsTheWholeLineWas) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog, 0123456789. ";
    const struct {
        const char* Name;
        std::string Line;
    } lines[] = {{"a sentence", sentence},
                 {"a paragraph", Repeated(sentence, 4)},
                 {"accents and signs", Repeated("Gr\u00fc\u00dfe, \u0108a va \u2014 \u2713 W\u00e6r AV To ", 6)},
                 {"past the whole measure", Repeated(sentence, LabelWholeMeasureBytes / sentence.size() + 3)},
                 {"ending in a blank", Repeated(sentence, 3) + "  "}};
    const struct {
        int Height;
        bool Smooth;
    } sizes[] = {{20, false}, {20, true}, {9, false}, {17, true}};
    for (const auto& line : lines)
        for (const auto& size : sizes)
            for (const TAlignment alignment : {taLeftJustify, taCenter, taRightJustify}) {
                SCOPED_TRACE(testing::Message() << line.Name << " at " << size.Height << (size.Smooth ? " smooth " : " ")
                                                << AlignmentName(alignment));
                LabelRig rig(line.Line, alignment, 200, size.Height, size.Smooth);
                // The old drawing: the whole line from where its alignment puts it.
                TBitmap32 whole;
                whole.SetSize(200, 80);
                whole.Clear(clBlack32);
                whole.Draw(0, 0, rig.background);
                whole.Font.Height = size.Height;
                const int aaLevel = WidgetTextAALevel(size.Height);
                TTextWidthObject widths;
                const int w = widths.TextWidth(line.Line, size.Height, aaLevel);
                const int x = alignment == taLeftJustify    ? 0
                              : alignment == taRightJustify ? 200 - w
                                                            : RoundPixel(200 / 2.0 - w / 2.0);
                whole.RenderText(x, 0, line.Line, aaLevel, Color32(clYellow));
                ASSERT_FALSE(InkOf(whole, clYellow).isEmpty());
                EXPECT_TRUE(rig.label.Bitmap().Image() == whole.Image());
            }
}

// A caption of one line of 100 KB: what is drawn of it is about what the label's width holds,
// whatever the alignment (the whole line once went into one picture as wide as itself).
TEST(MonLabel, OnlyWhatCanShowOfALongLineIsDrawn) {
    const std::string line = Repeated("The quick brown fox jumps over the lazy dog. ", 100 * 1024 / 45);
    for (const TAlignment alignment : {taLeftJustify, taCenter, taRightJustify}) {
        SCOPED_TRACE(AlignmentName(alignment));
        std::vector<TTextDrawn> drawn;
        RecordTextsDrawn(&drawn);
        LabelRig rig(line, alignment);
        RecordTextsDrawn(nullptr);
        ASSERT_FALSE(drawn.empty());
        for (const TTextDrawn& text : drawn)
            EXPECT_LE(text.Text.size(), 200u) << "a text of " << text.Text.size() << " bytes drawn";
        EXPECT_FALSE(InkOf(rig.label.Bitmap(), clYellow).isEmpty());
    }
}

} // namespace
} // namespace zt

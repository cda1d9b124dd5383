// The TEXT widget: colour tags, lines, fitting with "...", text heights and antialiasing levels,
// and what it paints (colours by region, background kept, nothing painted while NoPaint).
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/MonText.h"
#include "tests/ui/QtTestApp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace zt {
namespace {

// ---- Lines and tags --------------------------------------------------------------------------------

TEST(MonTextLines, SplitAtEveryKindOfBreak) {
    // Line breaks may be CR LF, LF or a lone CR. A trailing break adds no empty line, an empty
    // text gives no lines, and a blank line between two breaks is kept.
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\rthree", {"one", "two", "three"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTextLines(c.Text), c.Lines) << c.Text;
}

TEST(MonTextTags, SegmentsAndTagColours) {
    // A leading tag yields an empty first segment. Each segment carries the colour of the tag that
    // ends it, so "abc" holds the lime tag after it, and the last segment ends with no tag.
    const auto segments = SplitColorTags("<c:clRed>abc<c:clLime>def");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].Text, "");
    EXPECT_EQ(segments[0].TagColor, clRed);
    EXPECT_EQ(segments[1].Text, "abc");
    EXPECT_EQ(segments[1].TagColor, clLime);
    EXPECT_EQ(segments[2].Text, "def");
    EXPECT_FALSE(segments[2].EndsWithTag);

    // Numbers in the colour-text form, and unreadable colours (the colour then stays).
    EXPECT_EQ(SplitColorTags("<c:$000000FF>x")[0].TagColor, clRed);
    EXPECT_EQ(SplitColorTags("<c:255>x")[0].TagColor, clRed);
    EXPECT_FALSE(SplitColorTags("<c:no colour>x")[0].TagColor.has_value());
    EXPECT_FALSE(SplitColorTags("<c>x")[0].TagColor.has_value());
}

// Only a "<" followed later by a ">" opens a tag. A ">" with no "<" before it and a "<" with none
// after stay as text, and an empty "<>" is removed.
TEST(MonTextTags, TagsRemovedAndStrayBracketsKept) {
    const struct {
        std::string Line, Plain;
    } cases[] = {
        {"<c:clRed>12.5 %<c:clWhite>", "12.5 %"},
        {"CPU: <c:clYellow>80<c:$00FFFFFF> %", "CPU: 80 %"},
        {"a < b", "a < b"},              // no ">" after the "<"
        {"x > y <c:clRed>z", "x > y z"}, // a ">" before the first "<"
        {"<c:clRed>open <", "open <"},
        {"<>", ""},
        {"<", "<"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripColorTags(c.Line), c.Plain) << c.Line;
}

TEST(MonTextFit, ShortensWithEllipsis) {
    // Traced at ten pixels a character: in 60 pixels "abcdefghijkl" (120) keeps three characters
    // plus "..." (60). Starting at x = 1 in 100, "abcdef..." ends at 91, while one more character
    // would end at 101. When even "..." (30) cannot fit, the segment is emptied. True means the
    // segment was left untouched.
    const auto tenPerChar = [](const std::string& s) { return int(s.size()) * 10; };
    const struct {
        int X, Limit;
        std::string Segment, Result;
        bool Fitted;
    } cases[] = {
        {0, 100, "abcdefghij", "abcdefghij", true}, // exactly fits
        {1, 100, "abcdefghij", "abcdef...", false}, // one pixel too wide
        {0, 60, "abcdefghijkl", "abc...", false},
        {0, 50, "abcdefgh", "ab...", false},
        {0, 20, "abcdefgh", "", false},  // below four characters: nothing left
        {0, 0, "", "", true},
        {10, 5, "", "", false},          // even an empty segment can stand past the edge
        {0, 20, "abc", "", false},       // too short to shorten
    };
    for (const auto& c : cases) {
        std::string segment = c.Segment;
        EXPECT_EQ(FitWithEllipsis(c.X, c.Limit, segment, tenPerChar), c.Fitted) << c.Segment << " " << c.Limit;
        EXPECT_EQ(segment, c.Result) << c.Segment << " " << c.Limit;
    }
}

TEST(MonTextFit, DropsWholeCharacters) {
    const auto perCodePoint = [](const std::string& s) {
        return int(QString::fromStdString(s).size()) * 10;
    };
    // Cutting counts code points, not bytes. Five e-acute measure 50, and "é..." is four code
    // points, 40, so the cut never splits a two-byte character.
    std::string segment = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // five e-acute
    EXPECT_FALSE(FitWithEllipsis(0, 40, segment, perCodePoint));
    EXPECT_EQ(segment, "\xC3\xA9...");
}

// ---- What a binder writes ---------------------------------------------------------------------------

TEST(MonTextValues, NoDataAndColourTags) {
    // Named colours are written by name and others as "$" with eight hex digits. The "~~@~~"
    // marker becomes silver "[No data]" even when red is given.
    EXPECT_EQ(TMonText::ColorTag(clRed), "<c:clRed>");
    EXPECT_EQ(TMonText::ColorTag(0x123456), "<c:$00123456>");
    EXPECT_EQ(TMonText::ValueSegment("~~@~~", clRed), "<c:clSilver>[No data]");
    EXPECT_EQ(TMonText::ValueSegment("42 %", clLime), "<c:clLime>42 %");
    // Every severity colour's tag must read back as the same colour.
    for (int severity = 1; severity <= 6; ++severity) {
        const std::string tag = TMonText::ColorTag(SeverityColor(severity));
        EXPECT_EQ(SplitColorTags(tag + "v")[0].TagColor, SeverityColor(severity)) << tag;
    }
}

// ---- Heights and antialiasing -----------------------------------------------------------------------

class SmoothEdgesSetting {
public:
    // Changes the global SmoothEdges setting for one scope and restores all saved settings on
    // destruction, so a case does not leak its setting into later tests.
    explicit SmoothEdgesSetting(bool on) : saved_(GetSettings()) {
        ChangeSettings([on](TSettings& s) { s.SmoothEdges = on; });
    }
    ~SmoothEdgesSetting() { SetSettings(saved_); }

private:
    TSettings saved_;
};

TEST(MonTextHeights, PixelsFromCanvasHeightAndAntialiasing) {
    // Pixels is TextHeight × Canvas / 500, rounded half to even. So 13 on 600 gives 15.6 → 16, 5
    // on 250 gives 2.5 → 2, and 7 on 250 gives 3.5 → 4. Level 1 needs SmoothEdges on and at least
    // 16 pixels, and a canvas of 0 is taken as 1000.
    const struct {
        int Canvas, TextHeight, Pixels;
        bool Smooth;
        int Level;
    } cases[] = {
        {500, 12, 12, true, 0},  // below 16 pixels: binary
        {1000, 12, 24, true, 1},
        {1000, 12, 24, false, 0},
        {0, 12, 24, true, 1},    // no frame: 1000 stands in
        {500, 16, 16, true, 1},
        {500, 15, 15, true, 0},
        {600, 13, 16, true, 1},  // 15.6 rounds up
        {250, 5, 2, false, 0},   // 2.5 to the even neighbour
        {250, 7, 4, false, 0},   // 3.5 likewise
    };
    QWidget parent;
    for (const auto& c : cases) {
        // The setting is made before the widget is built and outlives it, since locals are
        // destroyed in reverse order.
        SmoothEdgesSetting smooth(c.Smooth);
        TMonText text(&parent);
        text.SetTemplateHeight(c.Canvas);
        text.Model().SetTextHeight(c.TextHeight);
        EXPECT_EQ(text.TemplateHeight(), c.Canvas > 0 ? c.Canvas : 1000);
        EXPECT_EQ(text.PixelTextHeight(), c.Pixels) << c.Canvas << " " << c.TextHeight;
        EXPECT_EQ(text.AALevel(), c.Level) << c.Canvas << " " << c.TextHeight;
    }
}

// ---- Painting ---------------------------------------------------------------------------------------

int CountColour(const TBitmap32& bitmap, TColor color, QRect area) {
    const TColor32 wanted = Color32(color);
    // Clipping to the bitmap lets callers pass areas that run past its edge, such as the 300-wide
    // rectangle that starts mid-line.
    area = area.intersected(bitmap.BoundsRect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (bitmap.Pixel(x, y) == wanted)
                ++count;
    return count;
}

// Builds a widget over a navy background with a 500-pixel template, so a text height of 24 paints
// at 24 pixels. Smoothing is off so glyph pixels keep their exact colours and can be counted.
// NoPaint stops each setter from painting, leaving one explicit Paint at the end.
struct TextRig {
    TextRig(int width, int height, const std::string& text, TAlignment alignment = taLeftJustify) {
        background.SetSize(width, height);
        background.Clear(Color32(clNavy));
        widget.resize(width, height);
        widget.SetBackgroundBitmap(&background);
        widget.SetTemplateHeight(500);
        widget.Model().SetNoPaint(true);
        widget.Model().SetTextHeight(24); // 24 pixels on a 500-pixel canvas
        widget.Model().SetAlignment(alignment);
        widget.Model().SetText(text);
        widget.Paint();
    }
    QRect Line(int i) { return QRect(0, i * lineHeight(), widget.width(), lineHeight()); }
    int lineHeight() { return widget.LineHeight(); }
    const TBitmap32& Bitmap() { return widget.Bitmap(); }

    // Member order matters: the setting is applied before the widget is built, and the widget is
    // destroyed before its parent.
    SmoothEdgesSetting smooth{false};
    QWidget parent;
    TBitmap32 background;
    TMonText widget{&parent};
};

TEST(MonTextPaint, ColourChangesWithinAndAcrossLines) {
    TextRig rig(300, 100, "<c:clRed>abc<c:clLime>def\r\nghi");
    TTextWidthObject widths;
    const int abc = widths.TextWidth("abc", 24, 0);
    // Red must appear where "abc" lies on the first line, lime must not appear left of its end,
    // and lime must continue after it.
    EXPECT_GT(CountColour(rig.Bitmap(), clRed, rig.Line(0).intersected(QRect(1, 0, abc, 100))), 0);
    EXPECT_EQ(CountColour(rig.Bitmap(), clLime, QRect(0, 0, abc - 2, rig.lineHeight())), 0);
    EXPECT_GT(CountColour(rig.Bitmap(), clLime, QRect(abc + 1, 0, 300, rig.lineHeight())), 0);
    // The second line goes on in lime.
    EXPECT_GT(CountColour(rig.Bitmap(), clLime, rig.Line(1)), 0);
    EXPECT_EQ(CountColour(rig.Bitmap(), clRed, rig.Line(1)), 0);
    EXPECT_EQ(CountColour(rig.Bitmap(), clWhite, QRect(0, 0, 300, 100)), 0);
}

TEST(MonTextPaint, StartColourBeforeTheFirstTag) {
    TextRig rig(200, 40, "Load: <c:clRed>99");
    // SetStartColor colours "Load: " before the first tag. Paint is called again because the rig
    // leaves NoPaint on.
    rig.widget.Model().SetStartColor(clYellow);
    rig.widget.Paint();
    EXPECT_GT(CountColour(rig.Bitmap(), clYellow, rig.Line(0)), 0);
    EXPECT_GT(CountColour(rig.Bitmap(), clRed, rig.Line(0)), 0);
}

TEST(MonTextPaint, TooWideLineCutsTheLabelAndKeepsTheValue) {
    TextRig rig(70, 40, "<c:clRed>abcdefghijklmnop<c:clLime>xyz\r\n<c:clAqua>ok");
    EXPECT_GT(CountColour(rig.Bitmap(), clRed, rig.Line(0)), 0);
    EXPECT_GT(CountColour(rig.Bitmap(), clLime, rig.Line(0)), 0);
    EXPECT_GT(CountColour(rig.Bitmap(), clAqua, rig.Line(1)), 0);
    ASSERT_EQ(rig.widget.LaidOut().size(), 2u);
    EXPECT_EQ(rig.widget.LaidOut()[0].Runs.back().Text, "xyz");
}

// Ten pixels a character: what a line shows in a width, with and without rows to spare.
TEST(MonTextLayout, TheLabelGivesWayBeforeTheValue) {
    // At ten pixels a character, "Available MBytes: " (180) and "1742.0 MB" (90) overflow 200.
    // With no spare row the label is cut to "Availabl..." (110) and the value starts at 110; one
    // spare row moves the whole value to row 1. When even the value overflows and no row is spare,
    // the label is dropped and the value is cut. Two spare rows break the value at a space.
    const auto width = [](const std::string& text) { return int(QString::fromStdString(text).size()) * 10; };
    const struct {
        const char* Line;
        int Width, Spare;
        const char* Runs; // row:x:text of each piece with text
    } cases[] = {
        {"<c:clWhite>Load: <c:clLime>18.10%", 200, 0, "0:0:Load: |0:60:18.10%|"},
        {"<c:clWhite>Available MBytes: <c:clLime>1742.0 MB", 200, 0, "0:0:Availabl...|0:110:1742.0 MB|"},
        {"<c:clWhite>Available MBytes: <c:clLime>1742.0 MB", 200, 1, "0:0:Available MBytes: |1:0:1742.0 MB|"},
        {"<c:clWhite>OS: <c:clLime>Microsoft Windows Server 2019", 200, 0, "0:0:Microsoft Windows...|"},
        {"<c:clWhite>OS: <c:clLime>Microsoft Windows Server 2019", 200, 2,
         "0:0:OS: |1:0:Microsoft Windows|2:0:Server 2019|"},
        {"<c:clWhite>OS: <c:clLime>Microsoft Windows Server 2019", 200, 1, "0:0:OS: |1:0:Microsoft Windows...|"},
    };
    for (const auto& c : cases) {
        std::string runs;
        for (const TTextRun& run : LayoutTextLine(SplitColorTags(c.Line), 0, c.Width, c.Spare, width))
            if (!run.Text.empty())
                runs += std::to_string(run.Row) + ":" + std::to_string(run.X) + ":" + run.Text + "|";
        EXPECT_EQ(runs, c.Runs) << c.Line << " spare " << c.Spare;
    }
}

// Ten pixels a character at height 10, in proportion at other heights.
TEST(ItemTextFit, TheValueKeepsEveryCharacterAndTitlesAreCut) {
    // Each item is given Width + Height, so at the expected height the room after one "0" is
    // exactly Width. With 127 for "18.10 of 100.00%" (16 characters), height 7 gives 112 ≤ 120,
    // while 8 gives 128 > 119. Titles are cut with "…" to that room. The value is never cut and
    // drops as far as height 1 if it must.
    const auto width = [](const std::string& text, int height) {
        return int(QString::fromStdString(text).size()) * height;
    };
    using Lines = std::vector<std::string>;
    const struct {
        Lines Text;
        size_t ValueLines;
        int Width;
        int Height;
        Lines Shown;
    } cases[] = {
        {{"Processor", "18.10 of 100.00%"}, 1, 120, 7, {"Processor", "18.10 of 100.00%"}},
        {{"% Processor Time", "CPU 0", "3.10%"}, 1, 40, 8, {"% Pr\u2026", "CPU 0", "3.10%"}},
        {{"% Processor Time", "CPU 0"}, 0, 60, 10, {"% Pro\u2026", "CPU 0"}},
        {{"18.10%"}, 1, 200, 10, {"18.10%"}},
        {{"a very long value"}, 1, 5, 1, {"a very long value"}},
    };
    for (const auto& c : cases) {
        // Widths are given without the character a caption keeps free (one height wide here).
        const TFittedLines fitted = FitLines(c.Text, c.ValueLines, 10, c.Width + c.Height, width);
        EXPECT_EQ(fitted.FontHeight, c.Height) << c.Text.back();
        EXPECT_EQ(fitted.Lines, c.Shown) << c.Text.back();
    }
}

// A text height far beyond what a user can enter (a damaged file, a canvas of odd size) starts a
// fit at thousands of pixels; each height measured is a text rendered that large, so a fit takes
// a few dozen heights whatever the start and still finds the largest that fits.
TEST(ItemTextFit, AFitFromAHugeHeightMeasuresAFewDozenHeights) {
    int measures = 0;
    const auto width = [&measures](const std::string& text, int height) {
        ++measures;
        return int(std::min<int64_t>(int64_t(text.size()) * height, INT32_MAX));
    };
    // The reference answer steps down one height at a time from the start until the value fits the
    // item width minus one "0", stopping at 1.
    const auto largestByStepping = [](const std::vector<std::string>& lines, int height, int itemWidth) {
        const auto plain = [](const std::string& text, int h) { return int(std::min<int64_t>(int64_t(text.size()) * h, INT32_MAX)); };
        while (height > 1 && plain(lines.back(), height) > itemWidth - plain("0", height))
            --height;
        return height;
    };
    const std::vector<std::string> lines = {"Processor", "18.10 of 100.00%"};
    for (const int start : {10, 2000, 100000}) {
        for (const int itemWidth : {1, 60, 170, 5000}) {
            measures = 0;
            const TFittedLines fitted = FitLines(lines, 1, start, itemWidth, width);
            EXPECT_LE(measures, 200) << start << " in " << itemWidth;
            EXPECT_EQ(fitted.FontHeight, largestByStepping(lines, start, itemWidth)) << start << " in " << itemWidth;
            measures = 0;
            TFitMemo memo; // a kept fit checks every digit at each height tried
            memo.Fit(lines, 1, true, start, itemWidth, width);
            EXPECT_LE(measures, 1000) << "memo " << start << " in " << itemWidth;
        }
    }
}

// Items stand side by side: a caption as wide as its item would touch its neighbour's and the
// two would read as one number, so one character of the width stays free.
TEST(ItemTextFit, ACaptionKeepsACharacterOfItsItemFree) {
    const auto width = [](const std::string& text, int height) {
        return int(QString::fromStdString(text).size()) * height;
    };
    // "24104" is 50 pixels at height 10: in 50 pixels it drops to 8 (40 + 8 <= 50).
    for (const auto& [itemWidth, height] : std::vector<std::pair<int, int>>{{60, 10}, {59, 9}, {50, 8}}) {
        // 59 pixels give 9, since 45 + 9 = 54 fits while height 10 needs 50 + 10 = 60.
        const TFittedLines fitted = FitLines({"Used", "24104"}, 1, 10, itemWidth, width);
        EXPECT_EQ(fitted.FontHeight, height) << itemWidth;
        EXPECT_LE(width(fitted.Lines.back(), height) + height, itemWidth) << itemWidth;
    }
    // At height 10 in 60 the room is 50, so "Processor" becomes "Proc…", five characters.
    EXPECT_EQ(FitLines({"Processor", "1"}, 1, 10, 60, width).Lines.front(), "Proc\u2026")
        << "titles are cut to the same room";
    EXPECT_EQ(CaptionRoom(60, 10, width), 50);
}

// A value that would shrink on one line breaks before its maximum; titles are cut to the width.
TEST(ItemTextFit, ACaptionValueBreaksBeforeItsMaximumWhenThatKeepsTheFontLarger) {
    const auto width = [](const std::string& text, int height) {
        return int(QString::fromStdString(text).size()) * height;
    };
    using Lines = std::vector<std::string>;
    const struct {
        const char* Case;
        Lines Text;
        int Width;
        int Height;
        Lines Shown;
        size_t ValueLines;
    } cases[] = {
        {"fits on one line", {"CPU 0", "18.10 of 100.00%"}, 160, 10, {"CPU 0", "18.10 of 100.00%"}, 1},
        {"narrow", {"% Processor Time", "CPU 0", "18.10 of 100.00%"}, 100, 10,
         {"% Process\u2026", "CPU 0", "18.10", "of 100.00%"}, 2},
        {"narrower: the maximum alone is shorter", {"CPU 0", "18.10 of 100.00%"}, 50, 6,
         {"CPU 0", "18.10 of", "100.00%"}, 2},
        {"no maximum", {"CPU 0", "118.10%"}, 50, 7, {"CPU 0", "118.10%"}, 1},
        {"the value alone", {"1 of 2"}, 40, 10, {"1", "of 2"}, 2},
    };
    for (const auto& c : cases) {
        // In the "narrow" case the room at height 10 is 100, so the 160-pixel value breaks into
        // "18.10" and "of 100.00%" (100), and the title becomes "% Process…". In 56 at height 7
        // the room is 49, and neither "18.10 of" (56) nor "of 100.00%" (70) fits. Height 6 then
        // gives "18.10 of" (48) and "100.00%" (42) in 50.
        const TFittedLines fitted = FitCaption(c.Text, 10, c.Width + c.Height, width);
        EXPECT_EQ(fitted.FontHeight, c.Height) << c.Case;
        EXPECT_EQ(fitted.Lines, c.Shown) << c.Case;
        EXPECT_EQ(fitted.ValueLines, c.ValueLines) << c.Case;
    }
}

// A fit is kept for the texts of its class at its width: a value that changes digit by digit is
// not measured again, and what the memo gives is what fitting anew gives.
TEST(ItemTextFit, AKeptFitServesTheSameClassUntilTheWidthOrTheClassChanges) {
    int measured = 0;
    const auto width = [&measured](const std::string& text, int height) {
        ++measured;
        return int(QString::fromStdString(text).size()) * height;
    };
    using Lines = std::vector<std::string>;
    const struct {
        const char* Case;
        Lines Text;
        int Width;
        bool Measured;
    } steps[] = {
        {"first", {"CPU 0", "18.10 of 100.00%"}, 100, true},
        {"another value of the class", {"CPU 0", "61.25 of 100.00%"}, 100, false},
        {"a longer value", {"CPU 0", "161.25 of 100.00%"}, 100, true},
        {"back to the first class", {"CPU 0", "99.99 of 100.00%"}, 100, false},
        {"another width", {"CPU 0", "99.99 of 100.00%"}, 60, true},
        {"another title", {"CPU 1", "99.99 of 100.00%"}, 60, true},
    };
    TFitMemo memo;
    // Each step is compared with a fresh FitCaption, so a kept fit must match fitting anew; a rise
    // in Measured() marks a step that was fitted again. Changing digits in place reuses the fit,
    // while one more digit, a new width or a new title fits again. Returning to the earlier value
    // shape reuses the earlier fit.
    for (const auto& step : steps) {
        const int before = memo.Measured();
        const TFittedLines kept = memo.Fit(step.Text, 1, true, 10, step.Width, width);
        EXPECT_EQ(memo.Measured() > before, step.Measured) << step.Case;
        const TFittedLines fresh = FitCaption(step.Text, 10, step.Width, width);
        EXPECT_EQ(kept.Lines, fresh.Lines) << step.Case;
        EXPECT_EQ(kept.FontHeight, fresh.FontHeight) << step.Case;
        EXPECT_EQ(kept.ValueLines, fresh.ValueLines) << step.Case;
    }
    // Where digits differ in width nothing is kept: every value is fitted anew.
    const auto proportional = [](const std::string& text, int height) {
        int sum = 0;
        for (char c : text)
            sum += c == '1' ? height / 2 : height;
        return sum;
    };
    // With the fourth argument false, two identical calls each fit anew, so Measured() reaches 2.
    TFitMemo unkept;
    unkept.Fit({"18.10%"}, 1, false, 10, 100, proportional);
    unkept.Fit({"18.10%"}, 1, false, 10, 100, proportional);
    EXPECT_EQ(unkept.Measured(), 2);
}

// Ink must start within three pixels of where the plain text "abc" begins and end before its
// advance does. The right and centre positions are computed from the untagged width, so the tag
// adds no width.
TEST(MonTextPaint, AlignmentMeasuresWithoutTags) {
    TTextWidthObject widths;
    const int w = widths.TextWidth("abc", 24, 0);
    const struct {
        TAlignment Alignment;
        int Left; // where the text's advance starts
    } cases[] = {
        {taLeftJustify, 1},
        {taRightJustify, 200 - w},
        {taCenter, RoundPixel(100 - w / 2.0)},
    };
    for (const auto& c : cases) {
        TextRig rig(200, 40, "<c:clRed>abc", c.Alignment);
        int leftmost = 200, rightmost = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (rig.Bitmap().Pixel(x, y) == Color32(clRed)) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        ASSERT_GE(rightmost, 0);
        EXPECT_GE(leftmost, c.Left) << int(c.Alignment);
        EXPECT_LE(leftmost, c.Left + 3) << int(c.Alignment);
        EXPECT_LT(rightmost, c.Left + w) << int(c.Alignment);
    }
}

TEST(MonTextPaint, SeverityColoursAndNoData) {
    // Each severity colour paints its own value; the no-data marker paints silver and none of the
    // red it was given.
    for (int severity = 1; severity <= 6; ++severity) {
        TextRig rig(200, 40, TMonText::ValueSegment("88.5", SeverityColor(severity)));
        EXPECT_GT(CountColour(rig.Bitmap(), SeverityColor(severity), rig.Line(0)), 0) << severity;
    }
    TextRig noData(200, 40, TMonText::ValueSegment("~~@~~", clRed));
    EXPECT_GT(CountColour(noData.Bitmap(), clSilver, noData.Line(0)), 0);
    EXPECT_EQ(CountColour(noData.Bitmap(), clRed, noData.Line(0)), 0);
}

TEST(MonTextPaint, BackgroundShowsAroundTheText) {
    TextRig rig(120, 60, "<c:clRed>x");
    const int height = rig.lineHeight();
    EXPECT_EQ(CountColour(rig.Bitmap(), clNavy, QRect(0, height, 120, 60 - height)), 120 * (60 - height));
    EXPECT_EQ(rig.Bitmap().Pixel(119, 0), Color32(clNavy));
}

TEST(MonTextPaint, MalformedTagsNeitherHangNorFail) {
    // Each text paints to completion, and the bitmap keeps the full width.
    for (const char* text : {"<", "a<b", "<c:", "x>y<z", "<<<>>>", "<c:clRed", ">", "<c:$GG>abc"}) {
        TextRig rig(100, 30, text);
        EXPECT_EQ(rig.Bitmap().Width(), 100) << text;
    }
}

// ---- State and threads ------------------------------------------------------------------------------

TEST(MonTextModel, SettersPaintUnlessNoPaint) {
    SmoothEdgesSetting smooth(false);
    QWidget parent;
    TMonText text(&parent);
    // With NoPaint on, a setter stores but does not paint. Turning NoPaint off does not paint
    // either; the next setter paints everything stored, the red text included.
    text.Model().SetNoPaint(true);
    text.Model().SetText("<c:clRed>x");
    EXPECT_TRUE(text.Bitmap().Empty());
    text.Model().SetNoPaint(false); // only stores
    EXPECT_TRUE(text.Bitmap().Empty());
    text.Model().SetStartColor(clWhite);
    EXPECT_FALSE(text.Bitmap().Empty());
    EXPECT_GT(CountColour(text.Bitmap(), clRed, QRect(0, 0, 80, 40)), 0);

    TMonText orphan; // without a parent a setter does not paint
    orphan.Model().SetText("x");
    EXPECT_TRUE(orphan.Bitmap().Empty());
}

TEST(MonTextModel, RefreshThreadWritesAndTheGuiThreadPaints) {
    SmoothEdgesSetting smooth(false);
    QWidget parent;
    TMonText text(&parent);
    // Fifty-one SetText calls from another thread paint nothing. The paint runs once events are
    // processed on the GUI thread and shows only the last text, lime "done".
    std::thread binder([&] {
        for (int i = 0; i < 50; ++i)
            text.Model().SetText("<c:clRed>" + std::to_string(i));
        text.Model().SetText("<c:clLime>done");
    });
    binder.join();
    EXPECT_TRUE(text.Bitmap().Empty()); // nothing painted outside the GUI thread
    QCoreApplication::processEvents();
    EXPECT_GT(CountColour(text.Bitmap(), clLime, QRect(0, 0, 80, 40)), 0);
    EXPECT_EQ(CountColour(text.Bitmap(), clRed, QRect(0, 0, 80, 40)), 0);
}

} // namespace
} // namespace zt

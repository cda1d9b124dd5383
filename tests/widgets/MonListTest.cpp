#include "console/widgets/MonList.h"

#include "console/core/RegistrySettings.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>
#include <tuple>

namespace zt {
namespace {

TEST(MonList, LinesSplitAtTheFirstSeparator) {
    struct TCase {
        const char* Line;
        const char* Label;
        const char* Value;
    };
    const TCase cases[] = {
        {"CPU~~@~~12 %", "CPU", "12 %"},
        {"a~~@~~b~~@~~c", "a", "b~~@~~c"},
        {"~~@~~5", "", "5"},
        {"Name~~@~~", "Name", ""},
        {"no separator", "no separator", ""},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        const TListLineParts parts = SplitListLine(c.Line);
        EXPECT_EQ(parts.Label, c.Label) << c.Line;
        EXPECT_EQ(parts.Value, c.Value) << c.Line;
    }
}

TEST(MonList, LongLabelsAreCutToEndInDots) {
    // Every character 10 pixels wide; the label must stay below the room.
    const auto measure = [](const std::string& text) {
        int characters = 0;
        for (char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters * 10;
    };
    struct TCase {
        const char* Label;
        int Room;
        const char* Drawn;
    };
    const TCase cases[] = {
        {"Short", 100, "Short"},
        {"Exactly10c", 100, "Exactl..."},   // as wide as the room is too wide
        {"Processor time", 100, "Proces..."},
        {"Processor time", 35, "..."},
        {"Processor time", 30, ""},         // cannot be cut below 4 characters
        {"abc", 30, ""},
        {"", 0, ""},
        {"Größenänderung", 80, "Größ..."},  // characters, not bytes
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FitListLabel(c.Label, c.Room, measure), c.Drawn) << c.Label << " in " << c.Room;
}

TEST(MonList, ColoursSurviveClearingAndGrowOnly) {
    TMonListModel list;
    list.AddLine("A", "1", clRed);
    list.AddLine("B", "2", clLime);
    list.AddLine("C", "3", clBlue);
    EXPECT_EQ(list.Props().Lines, (std::vector<std::string>{"A~~@~~1", "B~~@~~2", "C~~@~~3"}));
    list.ClearLines();
    EXPECT_TRUE(list.Props().Lines.empty());
    EXPECT_EQ(list.Props().LineColors, (std::vector<TColor>{clRed, clLime, clBlue}));
    list.AddLine("D", "4", clYellow);
    EXPECT_EQ(list.Props().Lines, (std::vector<std::string>{"D~~@~~4"}));
    EXPECT_EQ(list.Props().LineColors, (std::vector<TColor>{clYellow, clLime, clBlue}));
}

class MonListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChangeSettings([](TSettings& s) { s.SmoothEdges = false; });
        frame_.resize(200, 100);
        list_.setGeometry(0, 0, 200, 100);
        list_.Model().SetNoPaint(true);
        list_.Model().SetTextHeight(8); // 16 pixels at the default template height of 1000
    }
    // Columns holding the colour in rows [top, bottom): first and last, -1 when none.
    std::pair<int, int> ColumnsOf(TColor color, int top, int bottom) const {
        int first = -1, last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < list_.Bitmap().Width(); ++x)
                if (list_.Bitmap().Pixel(x, y) == Color32(color)) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }

    QWidget frame_;
    TMonList list_{&frame_};
};

TEST_F(MonListTest, LabelLeftValueRightInTheLineColour) {
    EXPECT_EQ(list_.TemplateHeight(), 1000);
    EXPECT_EQ(list_.LineFontHeight(), 16);
    list_.Model().AddLine("Alpha", "10", clRed);
    list_.Model().AddLine("Beta", "20", clLime);
    list_.Paint();
    const auto [redFirst, redLast] = ColumnsOf(clRed, 0, 16);
    EXPECT_LE(redFirst, 3);    // label from x = 1
    EXPECT_GE(redLast, 190);   // value ends one pixel before the right edge
    EXPECT_LE(redLast, 198);
    EXPECT_EQ(ColumnsOf(clLime, 0, 16).first, -1);
    EXPECT_GE(ColumnsOf(clLime, 16, 32).first, 0);
    EXPECT_EQ(ColumnsOf(clRed, 16, 100).first, -1);

    // Refilled with fewer lines: only the new ones, in their new colours.
    list_.Model().ClearLines();
    list_.Model().AddLine("Gamma", "5", clBlue);
    list_.Paint();
    EXPECT_GE(ColumnsOf(clBlue, 0, 16).first, 0);
    EXPECT_EQ(ColumnsOf(clRed, 0, 100).first, -1);
    EXPECT_EQ(ColumnsOf(clLime, 0, 100).first, -1);
}

// A value wider than the list shows its end, right-aligned by its ink as a short one is, over the
// whole row (the label gives way). Only that end is measured and drawn: its glyphs may stand a
// fraction of a pixel off where the whole value's would, so the picture is compared by its ink.
TEST_F(MonListTest, AValueWiderThanTheListShowsItsEndAsTheWholeValueDraws) {
    std::string value;
    for (int jar = 0; value.size() < 3000; ++jar)
        value += "/opt/app/lib/m\xC3\xB6" "dule-" + std::to_string(jar) + ".jar:";
    for (const bool smooth : {false, true}) {
        ChangeSettings([smooth](TSettings& s) { s.SmoothEdges = smooth; });
        list_.Model().ClearLines();
        list_.Model().AddLine("java", value, clYellow);
        list_.Paint();
        const int aaLevel = smooth ? 1 : 0;
        TBitmap32 whole;
        whole.SetSize(list_.width(), list_.height());
        whole.Clear(clBlack32);
        whole.Font = list_.Bitmap().Font;
        whole.RenderText(whole.Width() - TTextWidthObject().InkWidth(value, whole.Font.Height, aaLevel) - 1, 0, value,
                         aaLevel, Color32(clYellow));
        // First and last inked column and the inked pixels of each picture.
        auto ink = [&](const TBitmap32& bitmap) {
            int first = -1, last = -1, pixels = 0;
            for (int y = 0; y < bitmap.Height(); ++y)
                for (int x = 0; x < bitmap.Width(); ++x)
                    if (bitmap.Pixel(x, y) != clBlack32) {
                        first = first < 0 ? x : std::min(first, x);
                        last = std::max(last, x);
                        ++pixels;
                    }
            return std::tuple{first, last, pixels};
        };
        const auto [first, last, pixels] = ink(list_.Bitmap());
        const auto [wholeFirst, wholeLast, wholePixels] = ink(whole);
        const char* name = smooth ? "smooth edges" : "plain";
        EXPECT_NEAR(first, wholeFirst, 2) << name; // the row is covered from its left edge
        EXPECT_EQ(last, wholeLast) << name;
        EXPECT_NEAR(pixels, wholePixels, wholePixels / 20) << name;
    }
}

TEST_F(MonListTest, CutLabelKeepsClearOfItsValue) {
    list_.setGeometry(0, 0, 120, 100);
    list_.Model().AddLine("A rather long instance name", "12345", clYellow);
    list_.Paint();
    std::vector<bool> inked(120);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 120; ++x)
            inked[size_t(x)] = inked[size_t(x)] || list_.Bitmap().Pixel(x, y) == Color32(clYellow);
    // The label is cut: blank columns lie just before the value, and the label starts at 1.
    const int valueX = 120 - TTextWidthObject().InkWidth("12345", 16, 0) - 1;
    int blank = 0;
    for (int x = valueX - 6; x < valueX; ++x)
        blank += !inked[size_t(x)];
    EXPECT_GT(blank, 0);
    EXPECT_TRUE(inked[3]);
}

TEST_F(MonListTest, PaintNowOnlyWithParentAndPaintingOn) {
    list_.Model().AddLine("Alpha", "10", clRed);
    list_.Model().PaintNow();
    EXPECT_TRUE(list_.Bitmap().Empty()); // NoPaint
    list_.Model().SetNoPaint(false);
    list_.Model().PaintNow();
    EXPECT_GE(ColumnsOf(clRed, 0, 16).first, 0);

    TMonList orphan;
    orphan.Model().AddLine("Alpha", "10", clRed);
    orphan.Model().PaintNow();
    EXPECT_TRUE(orphan.Bitmap().Empty());
}

TEST_F(MonListTest, RefillFromAnotherThreadPaintsInTheGuiThread) {
    list_.Model().SetNoPaint(false);
    std::thread binder([this] {
        for (int round = 0; round < 50; ++round) {
            list_.Model().SetNoPaint(true);
            list_.Model().ClearLines();
            for (int i = 0; i < 5; ++i)
                list_.Model().AddLine("Line", std::to_string(round), i % 2 ? clLime : clRed);
            list_.Model().SetNoPaint(false);
            list_.Model().PaintNow();
        }
    });
    binder.join();
    EXPECT_TRUE(list_.Bitmap().Empty());
    QCoreApplication::processEvents();
    EXPECT_GE(ColumnsOf(clRed, 0, 16).first, 0);
    EXPECT_GE(ColumnsOf(clLime, 16, 32).first, 0);
    EXPECT_GE(ColumnsOf(clRed, 64, 80).first, 0);
}

} // namespace
} // namespace zt

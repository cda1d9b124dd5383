// Cutting texts to fit: every cutter gives what cutting one character at a time and measuring
// again gives, in the widgets' own face and in a face of very unequal characters, and measures
// no more of a long value than its room holds (a value of megabytes stopped the window).
#include "console/widgets/ALChartLayout.h"
#include "console/widgets/MonList.h"
#include "console/widgets/MonText.h"
#include "console/widgets/draw/TextWidth.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zt {
namespace {

using TWidth = std::function<int(const std::string&)>;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Characters(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

void DropLastCharacter(std::string& text) {
    while (!text.empty() && IsContinuation(text.back()))
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The cut as the text widget's paint states it: while x + the width passes limit, a text of
// fewer than four characters empties, one without "..." loses its last character for "...",
// one with it loses the character before it. True when nothing was cut.
bool StepwiseFit(int x, int limit, std::string& segment, const TWidth& width) {
    for (bool cut = false;; cut = true) {
        if (x + width(segment) <= limit)
            return !cut;
        if (Characters(segment) < 4) {
            segment.clear();
            return false;
        }
        if (segment.ends_with("..."))
            segment.erase(segment.size() - 3);
        DropLastCharacter(segment);
        segment += "...";
    }
}

// The word wrap as it was stated: a word joins the row while the row with it fits; the last of
// maxRows rows takes the rest; each row loses its trailing blanks and is cut to fit.
std::vector<std::string> StepwiseWrap(const std::string& text, int width, size_t maxRows, const TWidth& widthOf) {
    std::vector<std::string> rows(1);
    for (size_t from = 0; from < text.size();) {
        const size_t blank = text.find(' ', from);
        const size_t end = blank == std::string::npos ? text.size() : blank + 1;
        const std::string word = text.substr(from, end - from);
        if (!rows.back().empty() && widthOf(rows.back() + word) > width && rows.size() < maxRows)
            rows.push_back(word);
        else
            rows.back() += word;
        from = end;
    }
    for (std::string& row : rows) {
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        StepwiseFit(0, width, row, widthOf);
    }
    return rows;
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Texts at every edge: empty, one to four characters, "..." already there, blanks, two-,
// three- and four-byte characters (the last a surrogate pair in UTF-16), a stray continuation
// byte, and texts longer than the first beginning a long text is measured by.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {
        "",
        "a",
        "ab",
        "abc",
        "abcd",
        "abcde",
        "...",
        "....",
        "a...",
        "abc...",
        "Hello world",
        "  spaced   out  ",
        "Z\xC3\xBCrich Stra\xC3\x9F" "e",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 smile \xF0\x9F\x98\x80\xF0\x9F\x98\x80",
        "x\x80\x80yz w",
        Repeat("word ", 90),
        Repeat("W", 300) + "i",
        Repeat("\xF0\x9F\x98\x80" "ab ", 80),
    };
    return texts;
}

struct TFace {
    const char* Name;
    TWidth Width;
};

// The widgets' face at two heights, and one of very unequal characters.
std::vector<TFace> Faces() {
    static TTextWidthObject measurer;
    const auto face = [](int height) {
        return [height](const std::string& text) { return measurer.TextWidth(text, height, 0); };
    };
    const auto unequal = [](const std::string& text) {
        int width = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (!IsContinuation(text[i]))
                width += text[i] == 'i' ? 1 : text[i] == 'W' ? 13 : text[i] == ' ' ? 2 : (text[i] & 0x80) ? 9 : 5;
        return width;
    };
    return {{"face 12", face(12)}, {"face 16", face(16)}, {"unequal", unequal}};
}

// The limits to try for a text: every one around the narrow end and the text's own width,
// every seventh between them.
std::vector<int> Limits(int whole) {
    std::vector<int> limits;
    for (int limit = -3; limit <= whole + 3; limit += (limit < 40 || limit > whole - 5) ? 1 : 29)
        limits.push_back(limit);
    return limits;
}

TEST(TextFit, TheEllipsisCutIsTheStepwiseCut) {
    for (const TFace& face : Faces())
        for (const std::string& text : Texts())
            for (const int x : {0, 7})
                for (const int limit : Limits(x + face.Width(text))) {
                    std::string expected = text, cut = text;
                    const bool expectedWhole = StepwiseFit(x, limit, expected, face.Width);
                    EXPECT_EQ(FitWithEllipsis(x, limit, cut, face.Width), expectedWhole)
                        << face.Name << ": \"" << text << "\" from " << x << " to " << limit;
                    EXPECT_EQ(cut, expected) << face.Name << ": \"" << text << "\" from " << x << " to " << limit;
                    // The list's label is cut the same way, kept strictly below its room.
                    std::string label = text;
                    StepwiseFit(0, limit - x - 1, label, face.Width);
                    EXPECT_EQ(FitListLabel(text, limit - x, face.Width), label)
                        << face.Name << ": list label \"" << text << "\" in " << limit - x;
                }
}

TEST(TextFit, TheWordWrapIsTheStepwiseWrap) {
    for (const TFace& face : Faces())
        for (const std::string& text : Texts()) {
            if (text.empty())
                continue; // the label is the value then
            for (const int spare : {1, 2, 3, 6})
                for (const int width : {1, 20, 45, 100, 333}) {
                    // A label that leaves the value no room on its line sends it to the rows below.
                    const std::string line = Repeat("L", 40) + ": <c:clRed>" + text;
                    std::vector<std::string> rows;
                    for (const TTextRun& run : LayoutTextLine(SplitColorTags(line), 0, width, spare, face.Width))
                        if (run.Row > 0)
                            rows.push_back(run.Text);
                    if (face.Width(StripColorTags(line)) <= width)
                        continue; // drawn on one row as it is
                    EXPECT_EQ(rows, StepwiseWrap(text, width, size_t(spare), face.Width))
                        << face.Name << ": \"" << text << "\" in " << width << " with " << spare << " rows";
                }
        }
}

// Every cutter of the widgets, given a 20 KB value and a room of 50 characters, measures less than
// 8 KB of text in all: what the room holds, not what the value holds. Cutting a character at a
// time measured the value some twenty thousand times over.
TEST(TextFit, ALongValueIsMeasuredOnlyAsFarAsItsRoom) {
    const std::string words = Repeat("value ", 3400), unbroken = Repeat("v", 20400);
    size_t measured = 0;
    const TWidth counting = [&measured](const std::string& text) {
        measured += text.size();
        return int(Characters(text)) * 6;
    };
    const auto counting2 = [&counting](const std::string& text, int) { return counting(text); };
    const int room = 300;
    const struct {
        const char* Cutter;
        std::function<void(const std::string&)> Cut;
    } cutters[] = {
        {"text widget fit", [&](const std::string& text) { std::string s = text; FitWithEllipsis(0, room, s, counting); }},
        {"text line, one row",
         [&](const std::string& text) { LayoutTextLine(SplitColorTags("Name: <c:clRed>" + text), 1, room, 0, counting); }},
        {"text line, wrapped",
         [&](const std::string& text) { LayoutTextLine(SplitColorTags("Name: <c:clRed>" + text), 1, room, 4, counting); }},
        {"list label", [&](const std::string& text) { FitListLabel(text, room, counting); }},
        {"table cell", [&](const std::string& text) { ElideRight(text, room, counting); }},
        {"legend name", [&](const std::string& text) { TruncateLegendText(text, room, counting); }},
        {"item caption title", [&](const std::string& text) { FitLines({text, "12.5"}, 1, 12, room, counting2); }},
    };
    for (const auto& cutter : cutters)
        for (const std::string* text : {&words, &unbroken}) {
            measured = 0;
            cutter.Cut(*text);
            EXPECT_LT(measured, 8192u) << cutter.Cutter << (text == &words ? ", words" : ", one word");
        }
}

} // namespace
} // namespace zt

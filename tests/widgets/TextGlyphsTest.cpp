// The widgets' text at the cell heights the shipped pages draw it without antialiasing, read
// glyph by glyph as a user reads a table: the glyphs of a word never run together ("Max. dock"
// for "Max. clock", the "e" and "8" of "fe80" one blot) nor stand a space apart ("Nam e"), and
// no glyph carries ink that its own shape, drawn four times larger and scaled down, has not (a
// hook under the "C" of "MAC", a tail on the "O" of "ONLINE"). A glyph is what drawing the
// word's next character adds to its start, so the face's own spacing and kerning stand.
#include "console/widgets/draw/Bitmap32.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace zt {
namespace {

// One byte of coverage a pixel, of a text drawn white on black.
struct TCoverage {
    int Width = 0, Height = 0;
    std::vector<int> Values;
    int At(int x, int y) const {
        return x < 0 || y < 0 || x >= Width || y >= Height ? 0 : Values[size_t(y) * size_t(Width) + size_t(x)];
    }
};

// text drawn at a cell height with its top-left corner at (margin, margin).
TCoverage Drawn(const std::string& text, int cellHeight, bool bold, int margin, int width) {
    TBitmap32 bitmap;
    bitmap.Font = {"Tahoma", cellHeight, bold, clWhite};
    bitmap.SetSize(width, cellHeight + 2 * margin);
    bitmap.Clear(clBlack32);
    bitmap.RenderText(margin, margin, text, 0, clWhite32);
    TCoverage coverage{bitmap.Width(), bitmap.Height(), {}};
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            coverage.Values.push_back(int(bitmap.Pixel(x, y) >> 16 & 0xFF));
    return coverage;
}

// What the character at index adds to the word's start: a glyph's coverage, in place.
TCoverage GlyphOf(const std::string& word, size_t index, int cellHeight, bool bold, int margin, int width) {
    const TCoverage before = Drawn(word.substr(0, index), cellHeight, bold, margin, width);
    TCoverage glyph = Drawn(word.substr(0, index + 1), cellHeight, bold, margin, width);
    for (size_t k = 0; k < glyph.Values.size(); ++k)
        if (before.Values[k] != 0)
            glyph.Values[k] = 0;
    return glyph;
}

// The glyph scaled down by four in each direction: the sum of each block of 4 x 4.
TCoverage ScaledDown(const TCoverage& large) {
    TCoverage small{large.Width / 4, large.Height / 4, {}};
    for (int y = 0; y < small.Height; ++y)
        for (int x = 0; x < small.Width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    sum += large.At(4 * x + dx, 4 * y + dy);
            small.Values.push_back(sum);
        }
    return small;
}

std::string Picture(const TCoverage& coverage, int threshold) {
    std::ostringstream out;
    for (int y = 0; y < coverage.Height; ++y) {
        for (int x = 0; x < coverage.Width; ++x)
            out << (coverage.At(x, y) > threshold ? '#' : '.');
        out << '\n';
    }
    return out.str();
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The columns a glyph's ink spans (first > last when it has none), and the last column of ink
// before it.
struct TGlyphColumns {
    int First = 0, Last = -1, LastBefore = -1;
    bool Touches = false; // a pixel of it shares an edge with the ink before it
};

TGlyphColumns ColumnsOf(const TCoverage& glyph, const TCoverage& before, int inkLevel) {
    TGlyphColumns columns;
    columns.First = glyph.Width;
    for (int y = 0; y < glyph.Height; ++y)
        for (int x = 0; x < glyph.Width; ++x) {
            if (before.At(x, y) > inkLevel)
                columns.LastBefore = std::max(columns.LastBefore, x);
            if (glyph.At(x, y) <= inkLevel)
                continue;
            columns.First = std::min(columns.First, x);
            columns.Last = std::max(columns.Last, x);
            columns.Touches = columns.Touches || before.At(x - 1, y) > inkLevel || before.At(x + 1, y) > inkLevel ||
                              before.At(x, y - 1) > inkLevel || before.At(x, y + 1) > inkLevel;
        }
    return columns;
}

TEST(TextGlyphs, GlyphsOfAWordStandApartAndCarryOnlyTheirOwnInk) {
    const char* texts[] = {"Max. clock", "MAC address", "02:FC:00:8A", "fe80::1",  "ONLINE",
                           "Name",       "Reads/s",     "Mountpoint",  "0123456789.,:%-"};
    // The cell heights of table cells, legends and text lines without antialiasing on the shipped
    // pages' canvases, from the smallest window to the largest (16 with smooth edges off).
    for (const bool bold : {false, true})
        for (int cell = 12; cell <= 16; ++cell) {
            const int margin = cell;
            TBitmap32 measure;
            measure.Font = {"Tahoma", cell, bold, clWhite};
            const int space = measure.TextWidth(" ");
            const bool binary = TextRenderLevel("Tahoma", cell, bold, 0) == 0;
            // Averaged text is read by its ink above half intensity.
            const int inkLevel = binary ? 0 : 127;
            for (const char* text : texts)
                for (const std::string& word : Words(text)) {
                    const std::string where = "\"" + word + "\" of \"" + text + "\" at " + std::to_string(cell) +
                                              (bold ? " bold" : "") + (binary ? "" : " (averaged)");
                    const int width = measure.TextWidth(word) + 2 * margin;
                    const TCoverage whole = Drawn(word, cell, bold, margin, width);
                    for (size_t k = 0; k < word.size(); ++k) {
                        const std::string which = "'" + std::string(1, word[k]) + "' of " + where;
                        const TCoverage glyph = GlyphOf(word, k, cell, bold, margin, width);
                        const TGlyphColumns columns =
                            ColumnsOf(glyph, Drawn(word.substr(0, k), cell, bold, margin, width), inkLevel);
                        ASSERT_LE(columns.First, columns.Last)
                            << which << " leaves no ink of its own\n" << Picture(whole, inkLevel);
                        // Four times larger: the glyph's shape and its gap to the glyph before.
                        const TCoverage largeGlyph = GlyphOf(word, k, 4 * cell, bold, 4 * margin, 4 * width);
                        const TGlyphColumns large = ColumnsOf(
                            largeGlyph, Drawn(word.substr(0, k), 4 * cell, bold, 4 * margin, 4 * width), 0);
                        // The face's hand-made small sizes run the bar of a "t" or an "f" into the
                        // next letter, as its every small size does; no other pair touches.
                        const bool joinedByDesign = k > 0 && (word[k - 1] == 't' || word[k - 1] == 'f');
                        if (binary && k > 0) {
                            EXPECT_TRUE(!columns.Touches || joinedByDesign)
                                << which << " touches the glyph before it\n" << Picture(whole, inkLevel);
                            // A gap is too wide where the larger drawing's is not; the face's small
                            // bitmaps set a colon a space from its neighbours by design.
                            const int gap = columns.First - columns.LastBefore - 1;
                            const double largeGap = (large.First - large.LastBefore - 1) / 4.0;
                            const bool colon = word[k] == ':' || word[k - 1] == ':';
                            EXPECT_FALSE(gap >= space && gap > largeGap + 1 && !colon)
                                << which << " stands a space (" << gap << " of " << space
                                << " pixels) from the glyph before it\n"
                                << Picture(whole, inkLevel);
                        }
                        // The larger glyph scaled down, laid over it where it covers its ink best
                        // (hinting moves a stem by a pixel, and the face's own small bitmaps
                        // widen a stroke by one): ink beyond a pixel of the shape is stray.
                        const TCoverage reference = ScaledDown(largeGlyph);
                        const int shift = (large.First + large.Last) / 8 - (columns.First + columns.Last) / 2;
                        int fewestStray = glyph.Width * glyph.Height;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = shift - 1; dx <= shift + 1; ++dx) {
                                int stray = 0;
                                for (int y = 0; y < glyph.Height; ++y)
                                    for (int x = 0; x < glyph.Width; ++x)
                                        stray += glyph.At(x, y) > inkLevel && reference.At(x + dx - 1, y + dy) == 0 &&
                                                 reference.At(x + dx, y + dy) == 0 &&
                                                 reference.At(x + dx + 1, y + dy) == 0;
                                fewestStray = std::min(fewestStray, stray);
                            }
                        // Hand-made bitmaps depart from the outline by a few pixels ("/", "9", a
                        // bold "-" a row thicker).
                        // A hyphen is a bar whose row the small bitmaps choose for themselves.
                        EXPECT_TRUE(fewestStray <= 3 || word[k] == '-') << which << " has ink its larger drawing has not\n"
                                                  << Picture(glyph, inkLevel) << "larger:\n"
                                                  << Picture(reference, 0);
                    }
                }
        }
}

} // namespace
} // namespace zt

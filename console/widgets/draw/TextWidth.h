#pragma once
// TTextWidthObject: advance width and inked width of a text at a pixel (cell) height, in the
// widgets' face ("Tahoma"). GUI thread only: it owns one scratch bitmap. Widths once measured
// are kept for every object (the same captions are measured again and again at the same few
// heights by every item of every page); the store is emptied when it grows large.
#include "console/widgets/draw/Bitmap32.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zt {

class TTextWidthObject {
public:
    TTextWidthObject();

    // The advance width; with shift > 0 measured at height << shift and scaled back, rounded.
    // A trailing blank counts as wide as a hyphen. 0 for an empty text or a height of 0 or less.
    int TextWidth(std::string text, int height, int shift);
    // The index of the first blank column after the ink, rendered with antialiasing level
    // aaLevel (0 when nothing is inked). A trailing blank counts as a hyphen.
    int InkWidth(std::string text, int height, int aaLevel);

private:
    int MeasureTextWidth(const std::string& text, int height, int shift);
    int MeasureInkWidth(const std::string& text, int height, int aaLevel);

    TBitmap32 bitmap_;
};

// Items stand side by side with no space between them: a caption as wide as its item would
// run into its neighbour's and read as one number ("24104" + "0"). So a caption keeps one
// character (CaptionGapSample) free across its item's width: centred, half of it on each side.
inline constexpr const char* CaptionGapSample = "0";
// The width a caption may take in an item width at a font height.
int CaptionRoom(int width, int fontHeight, const std::function<int(const std::string&, int)>& widthAt);

// What an item shows in a width (its CaptionRoom): the font is lowered step by step until every value line
// (the last valueLines of lines) fits; title lines still too wide at that height are cut at the
// end with an ellipsis. A value is never cut: it is what the user reads the item for.
// widthAt(text, fontHeight) is the drawn width, outline included.
struct TFittedLines {
    int FontHeight = 0;
    std::vector<std::string> Lines;
    size_t ValueLines = 0; // the last ValueLines of Lines show the value
};
TFittedLines FitLines(std::vector<std::string> lines, size_t valueLines, int fontHeight, int width,
                      const std::function<int(const std::string&, int)>& widthAt);
// The largest height from fontHeight down at which fits holds (fits is taken to hold at every
// height below one where it holds); 1 when none above 1 does. Asks fits about
// 1 + log2(fontHeight) heights at most.
int LargestFittingHeight(int fontHeight, const std::function<bool(int)>& fits);
// How many heights every fit of this process has measured so far (each a render of its lines
// at that height): what a page's paint costs in fitting.
uint64_t FitHeightsTried();
// FitLines for a caption whose last line is the value and may end in its maximum
// ("18.10 of 100.00%"): when that line would need a smaller font on its own, the value goes
// onto two lines, "18.10" over "of 100.00%" or, where that allows a larger font, "18.10 of"
// over "100.00%". A narrow item then keeps a font that can be read and cuts its titles rather
// than shrinking the value to a few pixels.
TFittedLines FitCaption(std::vector<std::string> lines, int fontHeight, int width,
                        const std::function<int(const std::string&, int)>& widthAt);
// A widget's fitted lines, kept while its width stays and its texts stay in their length class:
// the titles as they are, the value lines with every digit alike ("61.00 of 100.00%" and
// "12.50 of 100.00%" fit the same where the face's digits are equally wide). A value that
// changes from one refresh to the next then keeps its font and its cut without being measured
// again. A class is kept only when every digit measured alike at each height the fit tried.
class TFitMemo {
public:
    using TWidthAt = std::function<int(const std::string&, int)>;
    // FitLines (caption false) or FitCaption (caption true, valueLines 1) of lines.
    TFittedLines Fit(const std::vector<std::string>& lines, size_t valueLines, bool caption, int fontHeight,
                     int width, const TWidthAt& widthAt);
    // How many fits were measured rather than taken from the memo.
    int Measured() const { return measured_; }

private:
    struct TKept {
        TFittedLines Fitted;
        size_t SplitAt = std::string::npos; // a caption's value split onto two lines here
    };
    using TKey = std::tuple<int, size_t, bool, std::vector<std::string>>;

    std::map<TKey, TKept> kept_;
    int width_ = -1;
    int measured_ = 0;
};
// text with every decimal digit made a "0": texts of one class are equally wide in a face whose
// digits are.
std::string DigitClass(std::string text);

// text cut at the end, with an ellipsis, to fit width (whole characters; the ellipsis alone
// when nothing more fits).
std::string ElideRight(const std::string& text, int width, const std::function<int(const std::string&)>& widthOf);

// ---- Fitting long texts ----------------------------------------------------------------------------
// A value text may be megabytes long while a widget shows a few hundred pixels of it. Every fit
// below measures only about what the room holds, so its cost follows the widget, not the text.
// They take a text's beginning to be never wider than the whole text, and a longer beginning never
// narrower than a shorter one (what advance widths do); beginnings are cut at whole characters and
// never end in a blank (which measures as a hyphen).
using TWidthOf = std::function<int(const std::string&)>;

// text's beginning of at most bytes bytes, cut at a whole character and before any blanks that
// would end it: the beginnings measured below.
std::string_view TextBeginning(std::string_view text, size_t bytes);

// widthOf(text) when it is at most room; else some width above room, learnt from a beginning of
// the text wider than room (ever longer beginnings are measured first).
int BoundedWidth(std::string_view text, int room, const TWidthOf& widthOf);

// The largest n from low to high for which fits(n) holds, low - 1 when it holds for none; fits must
// hold for every n below one where it holds. Steps up from low by doubling strides, then halves the
// last one: about 2 log2(answer - low) asks, however large high is.
size_t LargestFitting(size_t low, size_t high, const std::function<bool(size_t)>& fits);

// A text cut with "..." to fit room: the text itself when widthOf(text) <= room (Whole); else the
// longest beginning that fits with "..." after it ("..." alone included), a text that already ends
// in "..." losing characters before it; empty when that is nothing, or when the text has fewer than
// four characters (UTF-8 code points). The very result of taking one character at a time off the
// end and measuring again, found in logarithmic time.
struct TEllipsisCut {
    std::string Text;
    bool Whole = false;
};
TEllipsisCut CutWithEllipsis(std::string_view text, int room, const TWidthOf& widthOf);

} // namespace zt

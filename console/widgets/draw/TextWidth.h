#pragma once
// TTextWidthObject: advance width and inked width of a text at a pixel (cell) height, in the
// widgets' face ("Tahoma"). GUI thread only: it owns one scratch bitmap. Widths once measured
// are kept for every object (the same captions are measured again and again at the same few
// heights by every item of every page); the store is emptied when it grows large.
#include "console/widgets/draw/Bitmap32.h"

#include <functional>
#include <string>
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
// FitLines for a caption whose last line is the value and may end in its maximum
// ("18.10 of 100.00%"): when that line would need a smaller font on its own, the value goes
// onto two lines, "18.10" over "of 100.00%" or, where that allows a larger font, "18.10 of"
// over "100.00%". A narrow item then keeps a font that can be read and cuts its titles rather
// than shrinking the value to a few pixels.
TFittedLines FitCaption(std::vector<std::string> lines, int fontHeight, int width,
                        const std::function<int(const std::string&, int)>& widthAt);
// text cut at the end, with an ellipsis, to fit width (whole characters; the ellipsis alone
// when nothing more fits).
std::string ElideRight(const std::string& text, int width, const std::function<int(const std::string&)>& widthOf);

} // namespace zt

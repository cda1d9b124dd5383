#pragma once
// TTextWidthObject: advance width and inked width of a text at a pixel (cell) height, in the
// widgets' face ("Tahoma"). GUI thread only: it owns one scratch bitmap.
#include "console/widgets/draw/Bitmap32.h"

#include <string>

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
    TBitmap32 bitmap_;
};

} // namespace zt

#pragma once
// The gradient caption the console's windows put over their boxes (the main window's title
// boxes, the alarms view's grids), and the colours both draw with. GUI thread only.
#include "console/core/ColorNames.h"
#include "console/widgets/draw/Bitmap32.h"

#include <string>

namespace zt {

// The caption colours shared by the title boxes and headers.
inline constexpr TColor CaptionFirstColor = 0xBB5555;
inline constexpr TColor CaptionLastColor = 0x552222;
inline constexpr TColor32 CaptionTextColor = 0xFFFFFF00; // opaque yellow
// The trees' and grids' selection colour, the dividers' and the status bar's separators.
inline constexpr TColor SelectionColor = 0xBB5555;

// Column x of the box shades from the first caption colour to the last; the text in yellow
// at (4, 2), unsmoothed; the bottom row black.
void PaintGradientCaption(TBitmap32& buffer, const std::string& text, const TFont32& font);

} // namespace zt

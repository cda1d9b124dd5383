/*
 * Paints a caption strip: each column gets one step of a gradient between the two caption colours,
 * the buffer takes the given font to draw the text when there is any, and the bottom row is then
 * drawn black over the gradient.
 */
#include "console/widgets/draw/Caption.h"

#include "console/core/Misc.h"

namespace zt {

void PaintGradientCaption(TBitmap32& buffer, const std::string& text, const TFont32& font) {
    const int width = buffer.Width(), height = buffer.Height();
    for (int x = 0; x < width; ++x)
        buffer.VertLineS(x, 0, height - 1,
                         Color32(GradientColor(CaptionFirstColor, CaptionLastColor, width, x + 1)));
    if (!text.empty()) {
        buffer.Font = font;
        buffer.RenderText(4, 2, text, 0, CaptionTextColor);
    }
    buffer.HorzLineS(0, height - 1, width - 1, clBlack32);
}

} // namespace zt

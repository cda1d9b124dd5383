#pragma once
// The few pieces the small controls share: a property setter that repaints on change, colour
// conversion from TColor, the off-screen buffer, key-colour transparency, line gradients and
// the lightness shift of hatching.
#include "console/core/ColorNames.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

namespace zt {

// A property setter of a small control: stores value and asks for a repaint, unless the field
// already holds it, so that setting an unchanged property costs no paint.
template <class T>
void Store(QWidget* widget, T& field, const T& value) {
    if (field == value)
        return;
    field = value;
    widget->update();
}

// Text and frames of a disabled item.
inline constexpr TColor DisabledGrey = 0x656565;

// The colour a TColor stands for (system colours resolved), opaque.
QColor QColorFromTColor(TColor color);

// A cleared off-screen buffer of the control's size (empty sizes give a null image).
QImage NewControlBuffer(QSize size);

// Every pixel that still holds the key colour becomes fully transparent, as a bitmap with a
// transparency key is copied to the screen.
void MakeKeyTransparent(QImage& image, TColor key);

// The index-th of steps colours from first to last (1-based), each of red, green and blue
// stepped in whole numbers (multiply, then divide). One step gives the first colour.
// Throws std::out_of_range "ColorIndex can't be less than 1 or greater than <steps>".
TColor LineGradientColor(TColor first, TColor last, int steps, int index);

// The colour with its lightness moved by delta steps of a 0..240 scale (negative is darker),
// hue and saturation kept.
TColor ShiftLightness(TColor color, int delta);

} // namespace zt

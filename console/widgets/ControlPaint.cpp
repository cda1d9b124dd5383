/*
 * Converts TColor values for Qt painting and builds control buffers; each colour routine resolves
 * its input through ColorToRGB before splitting channels, and none keeps state between calls.
 */
#include "console/widgets/ControlPaint.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zt {

QColor QColorFromTColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

QImage NewControlBuffer(QSize size) {
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Transparent fill, so pixels the control never paints stay see-through.
    image.fill(Qt::transparent);
    return image;
}

void MakeKeyTransparent(QImage& image, TColor key) {
    const QRgb keyPixel = QColorFromTColor(key).rgba();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Only exact full-value matches are cleared; the key from QColorFromTColor is fully
        // opaque.
        std::replace(line, line + image.width(), keyPixel, QRgb(0));
    }
}

TColor LineGradientColor(TColor first, TColor last, int steps, int index) {
    if (index < 1 || index > steps)
        throw std::out_of_range("ColorIndex can't be less than 1 or greater than " +
                                std::to_string(steps));
    if (steps == 1)
        return ColorToRGB(first);
    TColor a = ColorToRGB(first), b = ColorToRGB(last);
    // Example: 0 to 200 over 5 steps, index 3 gives 0 + 2*200/4 = 100.
    auto channel = [&](int from, int to) { return uint8_t(from + (index - 1) * (to - from) / (steps - 1)); };
    return RGBColor(channel(RedOf(a), RedOf(b)), channel(GreenOf(a), GreenOf(b)),
                    channel(BlueOf(a), BlueOf(b)));
}

TColor ShiftLightness(TColor color, int delta) {
    QColor hsl = QColorFromTColor(color).toHsl();
    // Qt lightness runs 0..1, so delta is divided by 240: +24 on 0.5 gives 0.6.
    double lightness = std::clamp(hsl.lightnessF() + delta / 240.0, 0.0, 1.0);
    QColor shifted = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness)).toRgb();
    return RGBColor(uint8_t(shifted.red()), uint8_t(shifted.green()), uint8_t(shifted.blue()));
}

} // namespace zt

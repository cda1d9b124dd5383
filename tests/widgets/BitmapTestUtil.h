#pragma once
// The drawing tests' canvas: a bitmap of a given size cleared to one colour before each test,
// how many of its pixels are exactly a colour, and how two drawings of one picture differ.
#include "console/widgets/draw/Bitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zt::test {

inline int CountPixels(const TBitmap32& bitmap, TColor32 color) {
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            n += bitmap.Pixel(x, y) == color;
    return n;
}

// Two drawings of one picture laid on the same two-coloured ground: the largest difference of
// any channel of any pixel, and how many pixels the reference drew over (neither ground colour).
struct TPictureDifference {
    int Largest = 0;
    int Drawn = 0;
};

inline TPictureDifference ComparePictures(const TBitmap32& drawing, const TBitmap32& reference,
                                          TColor32 ground, TColor32 otherGround) {
    TPictureDifference difference;
    for (int y = 0; y < reference.Height(); ++y)
        for (int x = 0; x < reference.Width(); ++x) {
            const TColor32 a = drawing.Pixel(x, y), b = reference.Pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                difference.Largest = std::max(difference.Largest,
                                              std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
            difference.Drawn += b != ground && b != otherGround;
        }
    return difference;
}

template <class TBitmap, int Width, int Height, TColor32 Background>
class ClearedBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        bitmap.SetSize(Width, Height);
        bitmap.Clear(Background);
    }
    int Count(TColor32 color) const { return CountPixels(bitmap, color); }
    TBitmap bitmap;
};

} // namespace zt::test

#pragma once
// The drawing tests' canvas: a bitmap of a given size cleared to one colour before each test,
// and how many of its pixels are exactly a colour.
#include "console/widgets/draw/Bitmap32.h"

#include <gtest/gtest.h>

namespace zt::test {

inline int CountPixels(const TBitmap32& bitmap, TColor32 color) {
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            n += bitmap.Pixel(x, y) == color;
    return n;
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

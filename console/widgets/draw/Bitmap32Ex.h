#pragma once
// TBitmap32Ex: the widgets' bitmap with antialiased polygons, cubic Bezier paths, ellipses,
// pie slices and a fill of everything outside a rectangle, all in 16.16 fixed point.
//
// Flags of every drawing operation:
//   bit 4 clear (outline): 0 plain polyline, 1 antialiased, 1|2 antialiased with sub-pixel
//   precision. Bit 4 set (fill): 0 plain fill, 1 or 1|2 antialiased fill; 15 a plain fill with
//   an antialiased sub-pixel outline of the closed path over it.
// Paths are flattened into one program-wide buffer: GUI thread only.
#include "console/widgets/draw/Bitmap32.h"

#include <cstddef>

namespace zt {

constexpr int dfAntialiased = 1;
constexpr int dfSubPixel = 2;
constexpr int dfFill = 4;
constexpr int dfOutline = 8;
constexpr int dfFillAndOutline = 15;

class TBitmap32Ex : public TBitmap32 {
public:
    // Font "Tahoma", 24 points, bold, black; origin 0, 0.
    TBitmap32Ex();
    ~TBitmap32Ex() override;

    int OriginX = 0;
    int OriginY = 0;

    void DrawPolygon(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode fillMode, bool closed,
                     int flags);
    void DrawPolyPolygon(const TArrayOfArrayOfFixedPoint& polygons, TColor32 color, TPolyFillMode fillMode,
                         bool closed, int flags);
    // DrawPolygon with the origin subtracted from every point.
    void DrawPolygonAtOrigin(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode fillMode,
                             bool closed, int flags);
    // A start point followed by (control 1, control 2, end) groups; any other length draws nothing.
    void DrawBezierPath(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode fillMode, bool closed,
                        int flags);
    void DrawEllipse(const TFixedRect& rect, TColor32 color, int flags);
    // Angles in radians, counter-clockwise with y up on the screen.
    void DrawPie(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle, double endAngle,
                 TColor32 color, int flags);
    void DrawOutsideRect(const TFixedRect& rect, TColor32 color, int flags);
    void DrawOutsideIntRect(const QRect& rect, TColor32 color, int flags);

private:
    void Ellipse(const TFixedRect& rect, TColor32 color, int flags);
    // An antialiased ellipse on whole pixels within the bitmap, from a coverage mask kept
    // per size and flags: a page's tanks draw the same few ellipses over and over, each liquid
    // surface only moved. False, with nothing drawn, for any other.
    bool DrawKeptEllipse(const TFixedRect& rect, TColor32 color, int flags);
    void Pie(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle, double endAngle,
             TColor32 color, int flags);
    void FillOutsideRect(const TFixedRect& rect, TColor32 color, int flags);
};

// The cell height of a font of the given point size at 96 dots per inch.
int CellHeightForPoints(const std::string& family, int points, bool bold);

// The cubic Bezier path of an ellipse inscribed in rect (13 points).
TArrayOfFixedPoint EllipsePath(const TFixedRect& rect);
// Appends the arc from startAngle to endAngle as cubic segments (the start point first when
// path is empty); arcs whose length is below 100 fixed-point units append nothing.
void ArcToBeziers(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle, double endAngle,
                  TArrayOfFixedPoint& path);
// The pie's path: the arc, then a straight segment back to the centre; empty when the arc is.
TArrayOfFixedPoint PiePath(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle,
                           double endAngle);

// The flatten buffer: 512 points at start, grown by 512 when its count reaches half its length
// less four.
constexpr TFixed FlattenTolerance = 8 * FixedOne;
void SetFlattenClipRect(const TFixedRect& rect); // all zero: no clipping
void ResetFlattenBuffer();
void AppendFlattenPoint(const TFixedPoint& point);
void FlattenBezier(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3);
size_t FlattenBufferCount();
size_t FlattenBufferCapacity();
const TFixedPoint* FlattenBufferPoints();
// Resets the buffer to its first 512 points (for tests that count growth).
void ShrinkFlattenBuffer();

} // namespace zt

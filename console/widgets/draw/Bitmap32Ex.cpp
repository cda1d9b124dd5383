/*
 * Flattens cubic Bezier paths into one program-wide, growing point buffer and draws the result
 * with the base bitmap's polygon and polyline fillers, chosen by the drawing flags. Ellipses and
 * pie slices are first built as Bezier paths. DrawBezierPath then resets the buffer, sets its clip
 * to the bitmap, subdivides each cubic and keeps only the end points of the groups as the polygon.
 * The buffer and its clip are static state, so SetFlattenClipRect and ResetFlattenBuffer come
 * before a run of AppendFlattenPoint and FlattenBezier calls. Antialiased ellipses on whole pixels
 * are drawn from coverage masks cached per thread, and font cell heights are cached under a mutex.
 */
#include "console/widgets/draw/Bitmap32Ex.h"

#include "console/widgets/draw/ProgramFont.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <tuple>

namespace zt {

namespace {

// Both the starting length of the buffer and each growth step, in points.
constexpr size_t FlattenGrowth = 512;

// Count is the number of points filled; Points may be longer, and the slots past Count are unused.
struct TFlattenBuffer {
    std::vector<TFixedPoint> Points = std::vector<TFixedPoint>(FlattenGrowth);
    size_t Count = 0;
    // The rectangle that FlattenBezier tests control points against; all four edges zero turns the
    // test off (see ClipOn).
    TFixedRect Clip;
};

// One buffer for the whole program, created on first use; every flatten function works on it.
TFlattenBuffer& Buffer() {
    static TFlattenBuffer buffer;
    return buffer;
}

enum class TSide { Inside, Right, Below, Left, Above };

// The sides are tested in a fixed order, so a point beyond both the right and the bottom edge
// counts as Right; a point exactly on an edge is Inside.
TSide SideOf(const TFixedPoint& p, const TFixedRect& r) {
    if (p.X > r.Right)
        return TSide::Right;
    if (p.Y > r.Bottom)
        return TSide::Below;
    if (p.X < r.Left)
        return TSide::Left;
    if (p.Y < r.Top)
        return TSide::Above;
    return TSide::Inside;
}

// True when every point lies outside rect on one and the same side.
template <typename It>
bool AllOnOneSide(It first, It last, const TFixedRect& rect) {
    // An empty range answers false.
    if (first == last)
        return false;
    const TSide side = SideOf(*first, rect);
    if (side == TSide::Inside)
        return false;
    for (It it = first; it != last; ++it)
        if (SideOf(*it, rect) != side)
            return false;
    return true;
}

bool ClipOn(const TFixedRect& r) { return r.Left != 0 || r.Top != 0 || r.Right != 0 || r.Bottom != 0; }

// Truncates toward zero, as integer halving does.
TFixed Mid(TFixed a, TFixed b) { return TFixed((int64_t(a) + b) / 2); }
// Example: the Mid of (-3, 5) and (0, 6) is (-1, 5).
TFixedPoint Mid(const TFixedPoint& a, const TFixedPoint& b) { return {Mid(a.X, b.X), Mid(a.Y, b.Y)}; }

// Manhattan length of the control polygon a-b-c-d, in fixed-point units; FlattenBezier compares it
// with FlattenTolerance. Example: (0,0), (3,4), (3,4), (6,0) gives 7 + 0 + 7 = 14.
int64_t ControlLength(const TFixedPoint& a, const TFixedPoint& b, const TFixedPoint& c, const TFixedPoint& d) {
    auto side = [](const TFixedPoint& p, const TFixedPoint& q) {
        // Sums in 64 bits, since the difference of two 16.16 values can exceed the int range.
        return std::llabs(int64_t(q.X) - p.X) + std::llabs(int64_t(q.Y) - p.Y);
    };
    return side(a, b) + side(b, c) + side(c, d);
}

// Appends one cubic group in the order DrawBezierPath reads it: two controls, then the end point.
void AppendGroup(const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3) {
    AppendFlattenPoint(p1);
    AppendFlattenPoint(p2);
    AppendFlattenPoint(p3);
}

// Room for the halves of one more split; false when the buffer cannot grow.
bool MakeRoom() {
    TFlattenBuffer& buffer = Buffer();
    // Example with 512 points: a count of 251 passes (255 < 256), while 252 grows the buffer to
    // 1024.
    if (buffer.Count + 4 < buffer.Points.size() / 2)
        return true;
    // A failed allocation is caught only here; FlattenBezier then appends its segment unsplit
    // instead of recursing.
    try {
        buffer.Points.resize(buffer.Points.size() + FlattenGrowth);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Uses the current rounding mode, which under the default sends halfway cases to the even
// neighbour.
TFixed Rounded(double value) { return TFixed(std::nearbyint(value)); }

} // namespace

void SetFlattenClipRect(const TFixedRect& rect) { Buffer().Clip = rect; }
void ResetFlattenBuffer() { Buffer().Count = 0; }

void AppendFlattenPoint(const TFixedPoint& point) {
    TFlattenBuffer& buffer = Buffer();
    if (buffer.Count == buffer.Points.size())
        buffer.Points.resize(buffer.Points.size() + FlattenGrowth);
    buffer.Points[buffer.Count++] = point;
}

size_t FlattenBufferCount() { return Buffer().Count; }
size_t FlattenBufferCapacity() { return Buffer().Points.size(); }
// Any later growth of the buffer invalidates this pointer.
const TFixedPoint* FlattenBufferPoints() { return Buffer().Points.data(); }

void ShrinkFlattenBuffer() {
    Buffer().Points.assign(FlattenGrowth, TFixedPoint{});
    Buffer().Count = 0;
}

void FlattenBezier(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3) {
    // When both controls sit on their end points, the segment is straight and is appended as it
    // stands; PiePath's closing line enters this way.
    if (p0 == p1 && p2 == p3) {
        AppendGroup(p1, p2, p3);
        return;
    }
    // A cubic lies within the convex hull of its control points. If all four lie past one edge of
    // the clip, the curve does too, so a single unsplit group is enough.
    const TFixedRect clip = Buffer().Clip;
    const TFixedPoint points[] = {p0, p1, p2, p3};
    if (ClipOn(clip) && AllOnOneSide(std::begin(points), std::end(points), clip)) {
        AppendGroup(p1, p2, p3);
        return;
    }
    if (!MakeRoom()) {
        AppendGroup(p1, p2, p3);
        return;
    }
    // Splits at t = 1/2 by repeated midpoints: p0, l1, l2, s is the first half and s, r1, r2, p3
    // the second, and both meet at s on the curve.
    const TFixedPoint l1 = Mid(p0, p1), m = Mid(p1, p2), r2 = Mid(p2, p3);
    const TFixedPoint l2 = Mid(l1, m), r1 = Mid(m, r2);
    const TFixedPoint s = Mid(l2, r1);
    // Each half recurses while its control polygon is longer than FlattenTolerance, otherwise its
    // group is appended. The left half goes first so the points stay in path order.
    if (ControlLength(p0, l1, l2, s) > FlattenTolerance)
        FlattenBezier(p0, l1, l2, s);
    else
        AppendGroup(l1, l2, s);
    if (ControlLength(s, r1, r2, p3) > FlattenTolerance)
        FlattenBezier(s, r1, r2, p3);
    else
        AppendGroup(r1, r2, p3);
}

// Four quarter cubics, clockwise on screen from the left midpoint: over the top, down the right
// side, along the bottom and back, so 1 + 4 × 3 = 13 points.
TArrayOfFixedPoint EllipsePath(const TFixedRect& r) {
    const TFixed cx = Mid(r.Left, r.Right), cy = Mid(r.Top, r.Bottom);
    constexpr double Kappa = 0.26521648984;
    // The control offsets scale with the full width and height, computed in double so the
    // difference of the edges cannot overflow.
    const TFixed c = Rounded((double(r.Right) - r.Left) * Kappa);
    const TFixed d = Rounded((double(r.Bottom) - r.Top) * Kappa);
    return {{r.Left, cy},      {r.Left, cy - d},   {cx - c, r.Top},    {cx, r.Top},      {cx + c, r.Top},
            {r.Right, cy - d}, {r.Right, cy},      {r.Right, cy + d},  {cx + c, r.Bottom}, {cx, r.Bottom},
            {cx - c, r.Bottom}, {r.Left, cy + d},  {r.Left, cy}};
}

namespace {

// y is subtracted because the angles run counter-clockwise with y up, while the bitmap's y grows
// downwards.
TFixedPoint ArcPoint(const TFixedPoint& c, double rx, double ry, double x, double y) {
    return {c.X + Rounded(rx * x), c.Y - Rounded(ry * y)};
}

void AppendArcPiece(const TFixedPoint& c, double rx, double ry, double s, double e, TArrayOfFixedPoint& path) {
    const double theta = e - s;
    // k equals 4/3·tan(θ/4), the usual control length for a circular arc: about 0.552 for a
    // quarter piece. A negative sweep makes k negative, which turns the controls with the
    // direction.
    const double k = 4.0 / 3.0 * (1 - std::cos(theta / 2)) / std::sin(theta / 2);
    // Only the first piece of a path adds its start point; later pieces begin at the previous end.
    if (path.empty())
        path.push_back(ArcPoint(c, rx, ry, std::cos(s), std::sin(s)));
    path.push_back(ArcPoint(c, rx, ry, std::cos(s) - k * std::sin(s), std::sin(s) + k * std::cos(s)));
    path.push_back(ArcPoint(c, rx, ry, std::cos(e) + k * std::sin(e), std::sin(e) - k * std::cos(e)));
    path.push_back(ArcPoint(c, rx, ry, std::cos(e), std::sin(e)));
}

} // namespace

void ArcToBeziers(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle, double endAngle,
                  TArrayOfFixedPoint& path) {
    const double sweep = endAngle - startAngle;
    // Example: a sweep of π/2 with both radii at 30 units gives about 94, below 100, so nothing is
    // appended.
    if (std::abs(sweep) * (double(radiusX) + radiusY) < 100)
        return;
    constexpr double Quarter = std::numbers::pi / 2;
    // Quarter pieces toward the end angle: downwards for the usual larger start angle.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / Quarter - 1e-12)));
    const double step = sweep > 0 ? Quarter : -Quarter;
    double s = startAngle;
    for (int i = 0; i < pieces; ++i) {
        // The last piece ends exactly at endAngle, so the added steps never overshoot it.
        const double e = i == pieces - 1 ? endAngle : s + step;
        AppendArcPiece(center, radiusX, radiusY, s, e, path);
        s = e;
    }
}

TArrayOfFixedPoint PiePath(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle,
                           double endAngle) {
    TArrayOfFixedPoint path;
    ArcToBeziers(center, radiusX, radiusY, startAngle, endAngle, path);
    if (path.empty())
        return path;
    // Copied before insert, which may reallocate and leave a reference to back() dangling.
    const TFixedPoint last = path.back();
    // Adds one more group whose controls equal its ends (last and centre): a straight line to the
    // centre. Closing the polygon then draws the other radius.
    path.insert(path.end(), {last, center, center});
    return path;
}

// Kept per face and size: every picture starts with the same font, and a set of many widgets
// makes a thousand pictures, each of which would load the font's metrics again.
int CellHeightForPoints(const std::string& family, int points, bool bold) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, bool>, int> cells;
    std::lock_guard guard(mutex);
    // The placeholder 0 is inserted first and filled under the same lock, so each key is measured
    // once.
    auto [cell, added] = cells.try_emplace({family, points, bold}, 0);
    if (!added)
        return cell->second;
    RegisterWidgetFaces();
    QFont font(QString::fromStdString(family));
    font.setBold(bold);
    // Points to pixels at 96 dpi: 24 points give 32 pixels, and never less than 1.
    font.setPixelSize(std::max(1, RoundPixel(points * 96.0 / 72.0)));
    const QFontMetricsF metrics(font);
    // The cell height is ascent plus descent, without leading.
    cell->second = RoundPixel(metrics.ascent() + metrics.descent());
    return cell->second;
}

TBitmap32Ex::TBitmap32Ex() {
    Font.Name = "Tahoma";
    Font.Bold = true;
    Font.Color = clBlack;
    Font.Height = CellHeightForPoints(Font.Name, 24, true);
}

TBitmap32Ex::~TBitmap32Ex() = default;

void TBitmap32Ex::DrawPolygon(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode fillMode,
                              bool closed, int flags) {
    DrawPolyPolygon({points}, color, fillMode, closed, flags);
}

void TBitmap32Ex::DrawPolyPolygon(const TArrayOfArrayOfFixedPoint& polygons, TColor32 color,
                                  TPolyFillMode fillMode, bool closed, int flags) {
    // Outlines are picked by the antialias and sub-pixel bits. dfFillAndOutline is matched
    // exactly, so only 15 fills and outlines; other values with dfFill take the antialiased or the
    // plain fill.
    if ((flags & dfFill) == 0) {
        if ((flags & dfAntialiased) == 0)
            PolyPolylineTS(polygons, color, closed);
        else if (flags & dfSubPixel)
            PolyPolylineXSP(polygons, color, closed);
        else
            PolyPolylineXS(polygons, color, closed);
    } else if (flags == dfFillAndOutline) {
        // The plain fill comes first, then the antialiased sub-pixel outline, always closed, is
        // drawn over it.
        PolyPolygonTS(polygons, color, fillMode);
        PolyPolylineXSP(polygons, color, true);
    } else if (flags & dfAntialiased) {
        PolyPolygonXS(polygons, color, fillMode);
    } else {
        PolyPolygonTS(polygons, color, fillMode);
    }
}

void TBitmap32Ex::DrawPolygonAtOrigin(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode fillMode,
                                      bool closed, int flags) {
    // Works on a copy, so the caller's points stay unchanged.
    TArrayOfFixedPoint moved(points);
    for (TFixedPoint& p : moved) {
        p.X -= Fixed(OriginX);
        p.Y -= Fixed(OriginY);
    }
    DrawPolygon(moved, color, fillMode, closed, flags);
}

void TBitmap32Ex::DrawBezierPath(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode fillMode,
                                 bool closed, int flags) {
    // A path is a start point plus whole groups of three (4, 7, 10 … points). The 13 points from
    // EllipsePath pass; 1 or 5 points do not.
    if (points.size() <= 1 || (points.size() - 1) % 3 != 0)
        return;
    const TFixedRect clip{0, 0, Fixed(Width()), Fixed(Height())};
    // Nothing is drawn when every point, controls included, lies beyond one edge of the bitmap.
    if (AllOnOneSide(points.begin(), points.end(), clip))
        return;
    SetFlattenClipRect(clip);
    ResetFlattenBuffer();
    AppendFlattenPoint(points[0]);
    for (size_t i = 0; i + 3 < points.size(); i += 3)
        FlattenBezier(points[i], points[i + 1], points[i + 2], points[i + 3]);
    // The buffer holds the start point, then groups of two controls and an end, so indices 0, 3, 6
    // … pick the start and every end. Example: a start plus two groups is 7 points, and (7 − 1) /
    // 3 + 1 = 3 are kept.
    const size_t count = (FlattenBufferCount() - 1) / 3 + 1;
    TArrayOfFixedPoint polygon(count);
    for (size_t i = 0; i < count; ++i)
        polygon[i] = FlattenBufferPoints()[i * 3];
    DrawPolygon(polygon, color, fillMode, closed, flags);
}

void TBitmap32Ex::Ellipse(const TFixedRect& rect, TColor32 color, int flags) {
    DrawBezierPath(EllipsePath(rect), color, pfAlternate, true, flags);
}

void TBitmap32Ex::DrawEllipse(const TFixedRect& rect, TColor32 color, int flags) {
    if (!DrawKeptEllipse(rect, color, flags))
        Ellipse(rect, color, flags);
}

bool TBitmap32Ex::DrawKeptEllipse(const TFixedRect& rect, TColor32 color, int flags) {
    // Room for the outline's half pixel and its antialiased edge around the rectangle.
    constexpr int Room = 2;
    // Mode 15 has the antialiased bit but still takes the flattening path.
    const bool antialiased = (flags & dfAntialiased) != 0 && flags != dfFillAndOutline;
    // All four edges have their fraction bits zero only when the rectangle lies on whole pixels.
    const bool wholePixels = ((rect.Left | rect.Top | rect.Right | rect.Bottom) & (FixedOne - 1)) == 0;
    if (!antialiased || !wholePixels || rect.Right < rect.Left || rect.Bottom < rect.Top)
        return false;
    const int left = rect.Left / FixedOne, top = rect.Top / FixedOne;
    const int width = (rect.Right - rect.Left) / FixedOne, height = (rect.Bottom - rect.Top) / FixedOne;
    // Within the bitmap no piece of the path is left unflattened for lying beyond an edge, and
    // whole-pixel moves change neither the flattened path nor the rasterizer's coverage: one
    // mask drawn with room around it serves every place, blended within the clip.
    if (left < 0 || top < 0 || rect.Right > Fixed(Width()) || rect.Bottom > Fixed(Height()))
        return false;
    // Example: pixels (10, 20) to (50, 40) give width 40, height 20, and a 45 × 25 box at (8, 18).
    const QRect box(left - Room, top - Room, width + 2 * Room + 1, height + 2 * Room + 1);
    // Keyed by size and flags, not by colour or place: the mask holds coverage only, and the
    // colour is applied when blending. Being per thread, the cache needs no lock.
    thread_local std::map<std::tuple<int, int, int>, std::shared_ptr<const TCoverageMask>> kept;
    // Once it holds 256 sizes, the whole cache is dropped rather than trimmed.
    if (kept.size() >= 256)
        kept.clear();
    // operator[] inserts an empty pointer for a new key, which is filled just below.
    auto& mask = kept[{width, height, flags}];
    if (!mask) {
        // Drawn once in white on a transparent bitmap, so each pixel's alpha is the ellipse's
        // coverage there.
        TBitmap32Ex shape;
        shape.SetSize(box.width(), box.height());
        shape.Clear(0);
        shape.Ellipse({Fixed(Room), Fixed(Room), Fixed(Room + width), Fixed(Room + height)}, clWhite32, flags);
        TCoverageMask coverage;
        coverage.Width = box.width();
        coverage.Height = box.height();
        coverage.Coverage.resize(size_t(box.width()) * size_t(box.height()));
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                coverage.Coverage[size_t(y) * size_t(box.width()) + size_t(x)] = AlphaOf32(shape.Pixel(x, y));
        coverage.FindInk();
        mask = std::make_shared<const TCoverageMask>(std::move(coverage));
    }
    BlendMask(box.left(), box.top(), *mask, color);
    return true;
}

void TBitmap32Ex::Pie(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle,
                      double endAngle, TColor32 color, int flags) {
    // A pie too small for any arc piece has nothing to close and draws nothing.
    DrawBezierPath(PiePath(center, radiusX, radiusY, startAngle, endAngle), color, pfAlternate, true, flags);
}

void TBitmap32Ex::DrawPie(const TFixedPoint& center, TFixed radiusX, TFixed radiusY, double startAngle,
                          double endAngle, TColor32 color, int flags) {
    Pie(center, radiusX, radiusY, startAngle, endAngle, color, flags);
}

void TBitmap32Ex::FillOutsideRect(const TFixedRect& r, TColor32 color, int flags) {
    // The outer square runs one pixel past the bitmap on each side, so its own edges never show,
    // and the alternate fill leaves the inner rectangle as a hole. Example: on a 100 × 50 bitmap
    // it spans −1 to 101 and −1 to 51.
    const TFixed w = Fixed(Width() + 1), h = Fixed(Height() + 1), m = -FixedOne;
    const TArrayOfArrayOfFixedPoint polygons{
        {{m, m}, {w, m}, {w, h}, {m, h}},
        {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}}};
    DrawPolyPolygon(polygons, color, pfAlternate, true, flags);
}

void TBitmap32Ex::DrawOutsideRect(const TFixedRect& rect, TColor32 color, int flags) {
    FillOutsideRect(rect, color, flags);
}

void TBitmap32Ex::DrawOutsideIntRect(const QRect& rect, TColor32 color, int flags) {
    // Right and bottom are x + width and y + height, the edges just past the rectangle: QRect(2,
    // 3, 10, 5) becomes 2 to 12 and 3 to 8.
    FillOutsideRect({Fixed(rect.x()), Fixed(rect.y()), Fixed(rect.x() + rect.width()), Fixed(rect.y() + rect.height())},
                    color, flags);
}

} // namespace zt

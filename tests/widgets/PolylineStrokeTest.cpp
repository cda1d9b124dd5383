// The bevelled stroke outline of a polyline against Qt's own stroker for the same pen.
#include "console/widgets/draw/PolylineStroke.h"
#include "tests/ui/QtTestApp.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zt {
namespace {

// Consecutive repeats carry no edge: Qt's paths drop some of them, so neither side keeps any.
TArrayOfArrayOfFixedPoint WithoutRepeats(const TArrayOfArrayOfFixedPoint& polygons) {
    // Keeps the first point of each run of equal consecutive points, so {A, A, B, A} becomes {A,
    // B, A}. A polygon of one repeated point shrinks to a single point rather than vanishing.
    TArrayOfArrayOfFixedPoint result;
    for (const TArrayOfFixedPoint& polygon : polygons) {
        TArrayOfFixedPoint kept;
        for (const TFixedPoint& point : polygon)
            if (kept.empty() || !(kept.back() == point))
                kept.push_back(point);
        result.push_back(std::move(kept));
    }
    return result;
}

// Strokes the open polyline with flat caps and bevel joins. Each subpath of the stroke is
// converted to fixed point with FixedFromFloat, so the result can be compared point for point with
// BevelStrokeOutline.
TArrayOfArrayOfFixedPoint QtOutline(const QPolygonF& line, double width) {
    QPainterPath path;
    path.addPolygon(line);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::BevelJoin);
    TArrayOfArrayOfFixedPoint outline;
    // The comparison below is exact, so our outline must produce the same subpaths as Qt, in the
    // same order and with the same starting points.
    for (const QPolygonF& polygon : stroker.createStroke(path).toSubpathPolygons()) {
        TArrayOfFixedPoint points;
        for (const QPointF& point : polygon)
            points.push_back({FixedFromFloat(point.x()), FixedFromFloat(point.y())});
        outline.push_back(std::move(points));
    }
    return outline;
}

QPolygonF Walk(std::initializer_list<QPointF> points) { return QPolygonF(QList<QPointF>(points)); }

// A chart's line from its newest reading back: x falls by step, y goes round values.
QPolygonF Readings(int count, double step, const std::vector<double>& values, double right = 90) {
    // Values are taken cyclically by index. Readings(20, 3, {25}) gives x = 90, 87, …, 33, all at
    // y = 25.
    QPolygonF line;
    for (int i = 0; i < count; ++i)
        line.append(QPointF(right - i * step, values[size_t(i) % values.size()]));
    return line;
}

QPolygonF RandomReadings(unsigned seed, int count, double step) {
    // The fixed seed makes every run draw the same line, with y uniform between 5 and 55.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(5, 55);
    QPolygonF line;
    for (int i = 0; i < count; ++i)
        line.append(QPointF(90 - i * step, value(random)));
    return line;
}

TEST(PolylineStroke, OutlineIsQtsStrokeOfTheSamePen) {
    const struct {
        const char* name;
        QPolygonF line;
    } cases[] = {
        {"two points", Walk({{10, 10}, {40, 30}})},
        {"a spike up and down", Walk({{70, 40}, {60, 40}, {58, 5}, {56, 40}, {40, 40}})},
        {"a flat run", Readings(20, 3, {25})},
        {"readings a fraction of a pixel apart going round three bands", Readings(150, 0.003, {52, 26, 9})},
        {"readings a third of a pixel apart", RandomReadings(1, 200, 0.33)},
        {"readings pixels apart", RandomReadings(2, 30, 2.7)},
        {"readings at one time", Walk({{50, 10}, {50, 40}, {50, 20}, {49, 20}})},
        {"a repeated reading", Walk({{60, 10}, {50, 20}, {50, 20}, {40, 12}})},
        {"a right-angle bend each way", Walk({{10, 10}, {30, 10}, {30, 30}, {50, 30}, {50, 10}})},
        {"a walk that ends where it starts", Walk({{10, 10}, {40, 10}, {25, 35}, {10, 10}})},
    };
    // Each case is stroked at four pen widths, so joins are checked both where the width is small
    // and where it exceeds the spacing of the points.
    for (const auto& c : cases)
        for (double width : {1.0, 2.0, 3.0, 6.0}) {
            const TArrayOfArrayOfFixedPoint ours = WithoutRepeats(BevelStrokeOutline(c.line, width));
            // An empty outline would match an empty Qt stroke and pass unnoticed, so the test
            // stops the case here instead.
            ASSERT_FALSE(ours.empty()) << c.name;
            EXPECT_EQ(ours, WithoutRepeats(QtOutline(c.line, width))) << c.name << ", width " << width;
        }
}

TEST(PolylineStroke, FewerThanTwoDistinctPointsHaveNoOutline) {
    // A single point, or only equal points, has no edge to stroke.
    EXPECT_TRUE(BevelStrokeOutline(Walk({{10, 10}}), 3).empty());
    EXPECT_TRUE(BevelStrokeOutline(Walk({{10, 10}, {10, 10}, {10, 10}}), 3).empty());
}

} // namespace
} // namespace zt

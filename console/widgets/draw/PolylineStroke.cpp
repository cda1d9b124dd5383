#include "console/widgets/draw/PolylineStroke.h"

#include <QLineF>

#include <iterator>

namespace zt {

namespace {

// The outline as it is emitted, remembering its last two points: a corner is joined by
// looking at the edge that came last.
class TOutline {
public:
    void MoveTo(const QPointF& point) {
        polygons_.emplace_back();
        LineTo(point);
    }
    void LineTo(const QPointF& point) {
        if (polygons_.empty())
            polygons_.emplace_back();
        back2_ = back1_;
        back1_ = point;
        polygons_.back().push_back({FixedFromFloat(point.x()), FixedFromFloat(point.y())});
    }

    // Goes on from the last point to the start of next around corner, the polyline's own point
    // there: straight across on the outer side of the bend, through the corner on the inner
    // side (where the two offset edges cross or the way across turns back against the last
    // edge), so the winding fill keeps the inside covered.
    void Join(const QPointF& corner, const QLineF& next) {
        if (qFuzzyCompare(back1_.x(), next.x1()) && qFuzzyCompare(back1_.y(), next.y1()))
            return;
        const QLineF last(back2_, back1_);
        const bool crossing = last.intersects(next, nullptr) == QLineF::BoundedIntersection;
        if (crossing || TurnsBack(QLineF(back1_, next.p1()), last))
            LineTo(corner);
        LineTo(next.p1());
    }

    TArrayOfArrayOfFixedPoint Take() { return std::move(polygons_); }

private:
    // Whether the angle from across to last, counter-clockwise on the screen, is more than a
    // right angle: last lies outside the quarter turn that follows across. Within a trillionth
    // of a right angle or a full turn counts as one, as Qt's own comparison of the angles takes
    // it: a flat end's way across is square to its edge, and either answer there would do.
    static bool TurnsBack(const QLineF& across, const QLineF& last) {
        if (across.isNull() || last.isNull())
            return false;
        const double cross = across.dy() * last.dx() - across.dx() * last.dy();
        const double dot = across.dx() * last.dx() + across.dy() * last.dy();
        if (cross >= 0 && dot >= 0)
            return false;
        if (cross < 0 && dot < 0)
            return true;
        // Near the right angle (dot) or the full turn (cross): beyond the fuzz, squared.
        const double near = cross >= 0 ? dot : cross;
        const double fuzzSquared = 1e-22 * (across.dx() * across.dx() + across.dy() * across.dy()) *
                                   (last.dx() * last.dx() + last.dy() * last.dy());
        return near * near > fuzzSquared;
    }

    TArrayOfArrayOfFixedPoint polygons_;
    QPointF back1_, back2_;
};

// One side of the stroke: every edge moved half the width to its right on the screen, the
// edges joined; the first one capped onto what was drawn before when capFirst. Answers
// whether the polyline closed on its start; startEdge is the first moved edge.
template <typename It>
bool StrokeSide(It first, It last, double halfWidth, bool capFirst, TOutline& outline, QLineF& startEdge) {
    const QPointF start = *first;
    QPointF previous = start;
    bool starting = true;
    for (It it = std::next(first); it != last; ++it) {
        QLineF edge(previous, *it);
        if (edge.p1() == edge.p2())
            continue;
        QLineF normal = edge.normalVector();
        normal.setLength(halfWidth);
        edge.translate(normal.dx(), normal.dy());
        if (starting && !capFirst)
            outline.MoveTo(edge.p1());
        else
            outline.Join(previous, edge);
        if (starting)
            startEdge = edge;
        starting = false;
        outline.LineTo(edge.p2());
        previous = *it;
    }
    const bool closed = qFuzzyCompare(start.x(), previous.x()) && qFuzzyCompare(start.y(), previous.y());
    if (closed && !starting)
        outline.Join(previous, startEdge);
    return closed;
}

} // namespace

TArrayOfArrayOfFixedPoint BevelStrokeOutline(const QPolygonF& line, double width) {
    if (line.size() < 2)
        return {};
    const double halfWidth = width / 2;
    TOutline outline;
    QLineF forwardStart, backwardStart;
    const bool forwardClosed = StrokeSide(line.begin(), line.end(), halfWidth, false, outline, forwardStart);
    const bool backwardClosed =
        StrokeSide(line.rbegin(), line.rend(), halfWidth, !forwardClosed, outline, backwardStart);
    if (!backwardClosed && !forwardStart.isNull())
        outline.Join(line.front(), forwardStart);
    return outline.Take();
}

} // namespace zt

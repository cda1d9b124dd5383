#pragma once
// The outline of an open polyline stroked with flat ends and bevelled corners: the points
// QPainterPathStroker gives for that pen, in its order, so their nonzero-winding fill covers
// the same pixels. A chart strokes every reading in its window at every refresh, and Qt's
// stroker takes two arc tangents at each corner only to tell its inner side from its outer.
#include "console/widgets/draw/Bitmap32.h"

#include <QPolygonF>

namespace zt {

// One polygon a subpath (two when the polyline ends where it starts); nothing for fewer than
// two distinct points.
TArrayOfArrayOfFixedPoint BevelStrokeOutline(const QPolygonF& line, double width);

} // namespace zt

/*
 * Draws the rounded panel into an off-screen bitmap and copies that bitmap to the screen.
 * DrawRoundedPanel clears the bitmap to black, lays the plain page background under the panel, and
 * fills the 40-point outline from RoundedPanelPolygon. The fill is the frame's lightened bitmap
 * or, when the frame gives none, ownFill_, which BuildPanelBackground makes here from the plain
 * one; the edge is stroked last. paintEvent redraws only when the widget's size no longer matches
 * the bitmap, so a new background shows only after Paint. Mouse events reach the optional
 * callbacks before the base class handler.
 */
#include "console/widgets/MonPanel.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

TFixedPoint CornerPoint(double x, double y) { return {FixedFromFloat(x), FixedFromFloat(y)}; }

// The points are joined in order and the subpath is closed, so the last point connects back to the
// first.
QPainterPath PathOf(const TArrayOfFixedPoint& points, Qt::FillRule rule) {
    QPainterPath path;
    path.setFillRule(rule);
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF point(FloatFromFixed(points[i].X), FloatFromFixed(points[i].Y));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

TArrayOfFixedPoint RoundedPanelPolygon(int width, int height) {
    const double r = PanelCornerRadius;
    const double left = 1, top = 1, right = width - 2, bottom = height - 2;
    // rise(i) is the circle's height above its centre row at horizontal offset i. With r = 9,
    // rise(0) = 9 gives the top of an arc and rise(9) = 0 gives its side.
    const auto rise = [r](int i) { return std::sqrt(r * r - double(i) * i); };
    TArrayOfFixedPoint points;
    points.reserve(40);
    // Top-left arc from its top point to the left side, then bottom-left down to the bottom edge,
    // bottom-right up to its side, and top-right back to the top. For width 50, right = 48 and the
    // last arc runs from x = 48 to x = 39 at y = 1.
    for (int i = 0; i <= 9; ++i)
        points.push_back(CornerPoint(left + r - i, top + r - rise(i)));
    for (int i = 9; i >= 0; --i)
        points.push_back(CornerPoint(left + r - i, bottom - r + rise(i)));
    for (int i = 0; i <= 9; ++i)
        points.push_back(CornerPoint(right - r + i, bottom - r + rise(i)));
    for (int i = 9; i >= 0; --i)
        points.push_back(CornerPoint(right - r + i, top + r - rise(i)));
    return points;
}

int PanelBackgroundAlpha(int panelBrightness) {
    // Brightness is clamped to 0..100 and scaled to 0..255. For example 40 gives 102, so the
    // background keeps weight 153.
    return 255 - RoundPixel(std::clamp(panelBrightness, 0, 100) / 100.0 * 255);
}

void BuildPanelBackground(const TBitmap32& background, int panelBrightness, TBitmap32& panelBackground) {
    panelBackground.SetSize(background.Width(), background.Height());
    // A zero-size background leaves the fill empty, and DrawRoundedPanel then skips the fill.
    if (panelBackground.Empty())
        return;
    panelBackground.Clear(clBlack32);
    panelBackground.Draw(0, 0, background);
    const unsigned alpha = unsigned(PanelBackgroundAlpha(panelBrightness));
    // Each channel moves toward 255 by the weight 255 - alpha, with integer division. With alpha
    // 153 a channel of 0 becomes (0 + 255 x 102) / 255 = 102, and 255 stays 255.
    const auto mix = [alpha](unsigned channel) { return (channel * alpha + 255 * (255 - alpha)) / 255; };
    QImage& image = panelBackground.Image();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = line[x];
            // Each pixel is read as one 32-bit word with red, green and blue in bits 16, 8 and 0;
            // the result is made fully opaque.
            line[x] = 0xFF000000u | mix(p >> 16 & 0xFF) << 16 | mix(p >> 8 & 0xFF) << 8 | mix(p & 0xFF);
        }
    }
}

void TMonPanel::AttachPageCopy(const TVisualComponent& frame) { SetBackgroundBitmap(&frame.Background()); }

// With both pointers cleared, the next draw leaves the inside black and draws only the edge.
void TMonPanel::DetachPageCopy() {
    SetBackgroundBitmap(nullptr);
    SetPanelFill(nullptr);
}

// Only the pointer is kept, so the caller's bitmap has to stay alive while the panel may draw from
// it; the result is always true.
bool TMonPanel::AttachPanelFill(const TBitmap32& fill) {
    SetPanelFill(&fill);
    return true;
}

TMonPanel::TMonPanel(QWidget* parent) : QWidget(parent) {
    resize(50, 50);
    // paintEvent covers every pixel with the bitmap, so Qt need not erase the widget before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMonPanel::Paint() {
    DrawRoundedPanel();
    update();
}

void TMonPanel::DrawRoundedPanel() {
    bitmap_.SetSize(width(), height());
    if (bitmap_.Empty())
        return;
    bitmap_.Clear(clBlack32);
    const TBitmap32* fill = panelFill_;
    if (background_ != nullptr) {
        // The plain background goes down first: outside the outline it stays visible, and inside
        // it the fill covers it.
        bitmap_.Draw(0, 0, *background_);
        if (fill == nullptr) {
            // ownFill_ is rebuilt on every draw that has no frame fill, so a change of
            // PanelBrightness shows at the next draw.
            BuildPanelBackground(*background_, GetSetting(&TSettings::PanelBrightness), ownFill_);
            fill = &ownFill_;
        }
    }
    const TArrayOfFixedPoint polygon = RoundedPanelPolygon(width(), height());
    QPainter painter(&bitmap_.Image());
    // The image brush tiles from the bitmap's origin, so each fill pixel lands over the background
    // pixel it was made from.
    if (fill != nullptr && !fill->Empty())
        painter.fillPath(PathOf(polygon, Qt::OddEvenFill), QBrush(fill->Image()));
    // The outline grown by a pixel on both sides, its corners cut (miter limit below 1).
    painter.setRenderHint(QPainter::Antialiasing);
    QPen edge(QColor(RedOf(PanelEdgeColor), GreenOf(PanelEdgeColor), BlueOf(PanelEdgeColor)), 2);
    edge.setJoinStyle(Qt::BevelJoin);
    painter.strokePath(PathOf(polygon, Qt::WindingFill), edge);
}

void TMonPanel::paintEvent(QPaintEvent*) {
    // A same-size paint reuses the last drawing; only Paint or a resize brings in new content.
    if (bitmap_.Width() != width() || bitmap_.Height() != height())
        DrawRoundedPanel();
    QPainter(this).drawImage(0, 0, bitmap_.Image());
}

void TMonPanel::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mousePressEvent(event);
}

void TMonPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseReleaseEvent(event);
}

void TMonPanel::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseMoveEvent(event);
}

} // namespace zt

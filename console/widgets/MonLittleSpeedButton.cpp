/*
 * A small push button that paints itself into an off-screen image filled with a key colour, which
 * MakeKeyTransparent then turns transparent, so only its edge, face and glyphs show. Setters store
 * their values through Store; the mouse and enable events set mouseOver_ and mousePressed_, which
 * choose the face colour, the glyph's one-pixel shift and whether the mouse-over glyph is drawn.
 * With two bitmaps the bitmap holds the enabled glyph in its left half and the disabled one in its
 * right. OnClick runs only when a left press is released inside the button.
 */
#include "console/widgets/MonLittleSpeedButton.h"

#include "console/widgets/ControlPaint.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zt {

TMonLittleSpeedButton::TMonLittleSpeedButton(QWidget* parent) : QWidget(parent) { resize(18, 18); }

void TMonLittleSpeedButton::SetBitmap(const QImage& bitmap) {
    bitmap_ = bitmap;
    update();
}
void TMonLittleSpeedButton::SetBitmapMouseOver(const QImage& bitmap) {
    bitmapMouseOver_ = bitmap;
    update();
}
// Any count below 1 stores 1 and above 2 stores 2; only 2 makes BitmapHalf split the bitmap.
void TMonLittleSpeedButton::SetNumBitmaps(int count) { Store(this, numBitmaps_, std::clamp(count, 1, 2)); }
void TMonLittleSpeedButton::SetColor(TColor color) { Store(this, color_, color); }
void TMonLittleSpeedButton::SetEdgeColor(TColor color) { Store(this, edgeColor_, color); }
void TMonLittleSpeedButton::SetOverColor(TColor color) { Store(this, overColor_, color); }
void TMonLittleSpeedButton::SetDown(bool down) { Store(this, down_, down); }
void TMonLittleSpeedButton::SetDownColor(TColor color) { Store(this, downColor_, color); }
void TMonLittleSpeedButton::SetShowBorder(bool show) { Store(this, showBorder_, show); }
void TMonLittleSpeedButton::SetImageList(const std::vector<QImage>* list) { Store(this, imageList_, list); }
void TMonLittleSpeedButton::SetImageIndex(int index) { Store(this, imageIndex_, index); }

// ---- State -------------------------------------------------------------------------------------

TColor TMonLittleSpeedButton::FaceColor() const {
    // clNone leaves the face unfilled, so the key colour stays and the face shows through; hover
    // is checked before the down state and wins over it.
    if (!showBorder_ || !isEnabled())
        return clNone;
    if (mouseOver_)
        return overColor_;
    return down_ ? downColor_ : color_;
}

QImage TMonLittleSpeedButton::BitmapHalf(bool right) const {
    if (numBitmaps_ != 2 || bitmap_.isNull())
        return bitmap_;
    // An odd width gives the right half the extra column: 33 pixels split into 16 and 17.
    const int half = bitmap_.width() / 2;
    return right ? bitmap_.copy(half, 0, bitmap_.width() - half, bitmap_.height())
                 : bitmap_.copy(0, 0, half, bitmap_.height());
}

QImage TMonLittleSpeedButton::Glyph() const {
    // Disabled takes the right half; with one bitmap BitmapHalf returns the whole bitmap.
    if (!isEnabled())
        return BitmapHalf(true);
    if (!bitmap_.isNull())
        return BitmapHalf(false);
    // The image list is used only while no bitmap is set and the index lies inside it; otherwise
    // there is no glyph.
    if (imageList_ && imageIndex_ >= 0 && imageIndex_ < int(imageList_->size()))
        return (*imageList_)[size_t(imageIndex_)];
    return QImage();
}

QPoint TMonLittleSpeedButton::GlyphOrigin() const {
    // Pressed or down moves the glyph one pixel right and down from (3, 3).
    return isEnabled() && (mousePressed_ || down_) ? QPoint(4, 4) : QPoint(3, 3);
}

QImage TMonLittleSpeedButton::OverlayGlyph() const {
    if (!isEnabled() || bitmapMouseOver_.isNull() || !(mousePressed_ || mouseOver_))
        return QImage();
    return bitmapMouseOver_;
}

// Unlike GlyphOrigin, only a press shifts the overlay, not the down state.
QPoint TMonLittleSpeedButton::OverlayOrigin() const { return mousePressed_ ? QPoint(4, 4) : QPoint(3, 3); }

// ---- Painting ----------------------------------------------------------------------------------

void TMonLittleSpeedButton::DrawEdge(QPainter& painter) {
    // Each line stops one pixel short of the corners, so the four corner pixels keep the key
    // colour; a side is drawn only when the button spans at least three pixels that way.
    const int right = width() - 1, bottom = height() - 1;
    painter.setPen(QColorFromTColor(edgeColor_));
    if (right >= 2) {
        painter.drawLine(1, 0, right - 1, 0);
        painter.drawLine(1, bottom, right - 1, bottom);
    }
    if (bottom >= 2) {
        painter.drawLine(0, 1, 0, bottom - 1);
        painter.drawLine(right, 1, right, bottom - 1);
    }
}

const QImage& TMonLittleSpeedButton::PaintBuffer() {
    buffer_ = NewControlBuffer(size());
    // A null buffer is returned as it is and paintEvent then draws nothing.
    if (buffer_.isNull())
        return buffer_;
    // Everything left unpainted keeps the key colour and becomes transparent at the end.
    buffer_.fill(QColorFromTColor(kTransparentKey));
    {
        QPainter painter(&buffer_);
        if (showBorder_) {
            DrawEdge(painter);
            TColor face = FaceColor();
            if (face != clNone)
                painter.fillRect(rect().adjusted(1, 1, -1, -1), QColorFromTColor(face));
        }
        QImage glyph = Glyph();
        if (!glyph.isNull())
            painter.drawImage(GlyphOrigin(), glyph);
        QImage overlay = OverlayGlyph();
        if (!overlay.isNull())
            painter.drawImage(OverlayOrigin(), overlay);
    }
    MakeKeyTransparent(buffer_, kTransparentKey);
    return buffer_;
}

void TMonLittleSpeedButton::paintEvent(QPaintEvent*) {
    const QImage& buffer = PaintBuffer();
    if (!buffer.isNull())
        QPainter(this).drawImage(0, 0, buffer);
}

void TMonLittleSpeedButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops a press in progress, so a later release cannot click.
        if (!isEnabled())
            mousePressed_ = false;
        update();
    }
    QWidget::changeEvent(event);
}

void TMonLittleSpeedButton::enterEvent(QEnterEvent* event) {
    mouseOver_ = true;
    // Hover changes repaint at once rather than waiting for a scheduled update.
    repaint();
    QWidget::enterEvent(event);
}

void TMonLittleSpeedButton::leaveEvent(QEvent* event) {
    mouseOver_ = false;
    repaint();
    QWidget::leaveEvent(event);
}

void TMonLittleSpeedButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mousePressed_ = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void TMonLittleSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && mousePressed_) {
        mousePressed_ = false;
        update();
        // Releasing outside the button clears the press without a click.
        if (rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace zt

/*
 * Repaints by resizing its bitmap to the widget, clearing it, letting OnPaintBuffer draw, covering
 * the result with the set colour when there is one, and copying the image to the screen. Enter and
 * leave events track the mouse and can force an immediate repaint.
 */
#include "console/widgets/draw/MonPaintBox.h"

#include <QPainter>

namespace zt {

TMonPaintBox::TMonPaintBox(QWidget* parent) : QWidget(parent) {}

void TMonPaintBox::SetColor(TColor color) {
    color_ = color;
    update();
}

void TMonPaintBox::paintEvent(QPaintEvent*) {
    buffer_.SetSize(width(), height());
    buffer_.Clear(0);
    if (OnPaintBuffer)
        OnPaintBuffer(buffer_);
    if (color_ != clNone)
        buffer_.FillRectS(0, 0, width(), height(), Color32(color_));
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_.Image());
}

void TMonPaintBox::enterEvent(QEnterEvent* event) {
    SetMouseOver(true);
    QWidget::enterEvent(event);
}

void TMonPaintBox::leaveEvent(QEvent* event) {
    SetMouseOver(false);
    QWidget::leaveEvent(event);
}

void TMonPaintBox::SetMouseOver(bool over) {
    mouseOver_ = over;
    // repaint() paints at once, whereas SetColor's update() only queues a paint.
    if (RepaintOnMouseOver)
        repaint();
}

} // namespace zt

/*
 * Keeps an off-screen image that the owner paints through OnPaintBuffer, and repaints it only when
 * Invalidate or a resize marks it stale, then copies it whole to the widget on each paint event.
 */
#include "console/widgets/PaintBoxPanel.h"

#include <QPainter>

namespace zt {

TPaintBoxPanel::TPaintBoxPanel(QWidget* parent) : QWidget(parent) {
    // The image covers the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBoxPanel::Invalidate() {
    bufferValid_ = false;
    update();
}

const QImage& TPaintBoxPanel::UpdateBuffer() {
    if (bufferValid_ && buffer_.size() == size())
        return buffer_;
    // A zero-sized widget gets a null image and stays invalid, so the next non-empty size paints
    // afresh.
    if (size().isEmpty()) {
        buffer_ = QImage();
        return buffer_;
    }
    buffer_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    buffer_.fill(Qt::black);
    if (OnPaintBuffer)
        OnPaintBuffer(buffer_);
    bufferValid_ = true;
    return buffer_;
}

void TPaintBoxPanel::paintEvent(QPaintEvent*) {
    const QImage& buffer = UpdateBuffer();
    if (!buffer.isNull())
        QPainter(this).drawImage(0, 0, buffer);
}

void TPaintBoxPanel::resizeEvent(QResizeEvent* event) {
    bufferValid_ = false;
    QWidget::resizeEvent(event);
}

} // namespace zt

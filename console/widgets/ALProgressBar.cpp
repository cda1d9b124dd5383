/*
 * Paints a progress bar into an off-screen buffer on every paint: the fill (tiled bitmap, one
 * colour or a cached gradient), optional block separators, background over the unfilled part, an
 * optional border and centred position text. The geometry helpers derive the bar area, its length
 * and the filled length from the border flag, the direction, Min, Max and the block setting, and
 * painting uses them in a fixed order so later layers cover earlier ones. Most setters go through
 * Store with the widget; SetBarBitmap assigns and calls update() itself. The gradient image is
 * rebuilt only when its cache key changes.
 */
#include "console/widgets/ALProgressBar.h"

#include "console/widgets/ControlPaint.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

} // namespace

TALProgressBar::TALProgressBar(QWidget* parent) : QWidget(parent) { resize(200, 20); }

void TALProgressBar::SetPosition(int position) { Store(this, position_, position); }
void TALProgressBar::SetMin(int min) { Store(this, min_, min); }
void TALProgressBar::SetMax(int max) { Store(this, max_, max); }
void TALProgressBar::SetDirection(int direction) {
    // A direction outside dLeft..dTop falls back to dLeft rather than being clamped, while the
    // colour style below is clamped to its range.
    Store(this, direction_, direction >= dLeft && direction <= dTop ? direction : int(dLeft));
}
void TALProgressBar::SetBarColorStyle(int style) {
    Store(this, barColorStyle_, std::clamp(style, int(bcsOneColor), int(bcsThreeColors)));
}
void TALProgressBar::SetBarColor1(TColor color) { Store(this, barColor1_, color); }
void TALProgressBar::SetBarColor2(TColor color) { Store(this, barColor2_, color); }
void TALProgressBar::SetBarColor3(TColor color) { Store(this, barColor3_, color); }
void TALProgressBar::SetBarBitmap(const QImage& bitmap) {
    barBitmap_ = bitmap;
    update();
}
void TALProgressBar::SetBackgroundColor(TColor color) { Store(this, backgroundColor_, color); }
void TALProgressBar::SetBorderColor1(TColor color) { Store(this, borderColor1_, color); }
void TALProgressBar::SetBorderColor2(TColor color) { Store(this, borderColor2_, color); }
void TALProgressBar::SetShowBorder(bool show) { Store(this, showBorder_, show); }
void TALProgressBar::SetShowBlocks(bool show) { Store(this, showBlocks_, show); }
void TALProgressBar::SetShowPosText(bool show) { Store(this, showPosText_, show); }
void TALProgressBar::SetPosTextPrefix(const QString& prefix) { Store(this, posTextPrefix_, prefix); }
void TALProgressBar::SetPosTextSuffix(const QString& suffix) { Store(this, posTextSuffix_, suffix); }
void TALProgressBar::SetPercentage(bool percentage) { Store(this, percentage_, percentage); }
void TALProgressBar::SetFontColor(TColor color) { Store(this, fontColor_, color); }

// ---- Geometry ----------------------------------------------------------------------------------

QRect TALProgressBar::BarArea() const { return showBorder_ ? rect().adjusted(1, 1, -1, -1) : rect(); }

int TALProgressBar::BarLength() const {
    QRect bar = BarArea();
    // Length along the fill direction; a widget too small for its border gives a negative width,
    // clamped here to 0.
    return std::max(0, Horizontal() ? bar.width() : bar.height());
}

int TALProgressBar::BlockSize() const {
    QRect bar = BarArea();
    // Thickness across the bar minus 2: a 200×20 bar with border has an area of 198×18 and blocks
    // of 16. Thin bars give 0 or less, which FilledLength and DrawBlocks treat as no blocks.
    return (Horizontal() ? bar.height() : bar.width()) - 2;
}

int TALProgressBar::FilledLength() const {
    const int length = BarLength();
    // Tested before the division, so Min equal to Max never divides by zero.
    if (position_ <= min_ || min_ == max_)
        return 0;
    // For example Min 0, Max 100, position 50 and length 198 give 99.
    int filled = RoundHalfEven(double(position_ - min_) / (double(max_) - min_) * length);
    const int block = BlockSize();
    if (showBlocks_ && block > 0) {
        // Snaps to the nearest whole block, halves up: 99 with blocks of 16 leaves rest 3 and
        // becomes 96; 105 leaves rest 9 and becomes 112.
        int rest = filled % block;
        filled -= rest;
        if (rest * 2 >= block)
            filled += block;
    }
    // A position past Max (or a reversed range) fills at most the whole bar.
    return std::clamp(filled, 0, length);
}

QString TALProgressBar::PositionText() const {
    int number = position_;
    if (percentage_)
        number = max_ == 0 ? 0 : RoundHalfEven(double(position_) / max_ * 100);
    return posTextPrefix_ + QString::number(number) + posTextSuffix_;
}

// ---- Painting ----------------------------------------------------------------------------------

TColor TALProgressBar::GradientLineColor(int line, int lines) const {
    if (barColorStyle_ == bcsTwoColors)
        return LineGradientColor(barColor1_, barColor2_, lines, line);
    const int firstHalf = lines / 2;
    if (line <= firstHalf)
        return LineGradientColor(barColor1_, barColor2_, firstHalf, line);
    return LineGradientColor(barColor2_, barColor3_, lines - firstHalf, line - firstHalf);
}

const QImage& TALProgressBar::Gradient() {
    // The key holds everything the image depends on (size, direction, style and the three
    // colours), so any of them changing rebuilds it.
    const QString key = QString("%1x%2 %3 %4 %5 %6 %7")
                            .arg(width())
                            .arg(height())
                            .arg(direction_)
                            .arg(barColorStyle_)
                            .arg(ColorToRGB(barColor1_))
                            .arg(ColorToRGB(barColor2_))
                            .arg(ColorToRGB(barColor3_));
    if (key == gradientKey_ && !gradient_.isNull())
        return gradient_;
    gradientKey_ = key;
    // The gradient spans the whole widget, not only the bar area; the border is painted over its
    // edges later.
    gradient_ = NewControlBuffer(size());
    QPainter painter(&gradient_);
    const int lines = Horizontal() ? width() : height();
    for (int line = 1; line <= lines; ++line) {
        painter.setPen(QColorFromTColor(GradientLineColor(line, lines)));
        const int offset = line - 1; // distance from the bar's origin
        switch (direction_) {
        case dRight: painter.drawLine(width() - 1 - offset, 0, width() - 1 - offset, height() - 1); break;
        case dBottom: painter.drawLine(0, height() - 1 - offset, width() - 1, height() - 1 - offset); break;
        case dTop: painter.drawLine(0, offset, width() - 1, offset); break;
        default: painter.drawLine(offset, 0, offset, height() - 1); break;
        }
    }
    return gradient_;
}

void TALProgressBar::DrawBarImage(QPainter& painter) {
    // A bitmap takes precedence over the colour style; the brush tiles it across the widget.
    if (!barBitmap_.isNull())
        painter.fillRect(rect(), QBrush(barBitmap_));
    else if (barColorStyle_ == bcsOneColor)
        painter.fillRect(rect(), QColorFromTColor(barColor1_));
    else
        painter.drawImage(0, 0, Gradient());
}

void TALProgressBar::DrawBlocks(QPainter& painter, const QRect& bar) {
    const int block = BlockSize();
    if (block <= 0)
        return;
    const QColor background = QColorFromTColor(backgroundColor_);
    painter.setPen(background);
    const int length = BarLength();
    // Separators fall every block pixels from the bar's start edge, mirrored for dRight and
    // dBottom, in the background colour; the outline after the loop uses the same pen.
    for (int offset = block; offset < length; offset += block) {
        switch (direction_) {
        case dRight: {
            int x = bar.left() + length - 1 - offset;
            painter.drawLine(x, bar.top(), x, bar.bottom());
            break;
        }
        case dBottom: {
            int y = bar.top() + length - 1 - offset;
            painter.drawLine(bar.left(), y, bar.right(), y);
            break;
        }
        case dTop: painter.drawLine(bar.left(), bar.top() + offset, bar.right(), bar.top() + offset); break;
        default: painter.drawLine(bar.left() + offset, bar.top(), bar.left() + offset, bar.bottom()); break;
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
}

void TALProgressBar::CoverUnfilled(QPainter& painter, const QRect& bar, int filled) {
    // The cover lies on the side away from the origin: with length 198, 96 filled and dRight it
    // starts at the bar's left and is 102 wide.
    const int unfilled = BarLength() - filled;
    if (unfilled <= 0)
        return;
    QRect cover;
    switch (direction_) {
    case dRight: cover = QRect(bar.left(), bar.top(), unfilled, bar.height()); break;
    case dBottom: cover = QRect(bar.left(), bar.top(), bar.width(), unfilled); break;
    case dTop: cover = QRect(bar.left(), bar.top() + filled, bar.width(), unfilled); break;
    default: cover = QRect(bar.left() + filled, bar.top(), unfilled, bar.height()); break;
    }
    painter.fillRect(cover, QColorFromTColor(backgroundColor_));
}

void TALProgressBar::DrawBorder(QPainter& painter) {
    const int right = width() - 1, bottom = height() - 1;
    // Top and left edges take border colour 1, bottom and right take border colour 2.
    painter.setPen(QColorFromTColor(borderColor1_));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(QColorFromTColor(borderColor2_));
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
}

const QImage& TALProgressBar::PaintBuffer() {
    // A new buffer every paint; a null one from NewControlBuffer is returned as is, and paintEvent
    // then draws nothing.
    buffer_ = NewControlBuffer(size());
    if (buffer_.isNull())
        return buffer_;
    QPainter painter(&buffer_);
    const QRect bar = BarArea();
    DrawBarImage(painter);
    if (showBlocks_)
        DrawBlocks(painter, bar);
    // Blocks come before this cover, so separators show only in the filled part; the border and
    // text come after so they stay on top.
    CoverUnfilled(painter, bar, FilledLength());
    if (showBorder_)
        DrawBorder(painter);
    if (showPosText_) {
        painter.setFont(font());
        painter.setPen(QColorFromTColor(fontColor_));
        painter.drawText(rect(), Qt::AlignCenter, PositionText());
    }
    return buffer_;
}

void TALProgressBar::paintEvent(QPaintEvent*) {
    const QImage& buffer = PaintBuffer();
    if (!buffer.isNull())
        QPainter(this).drawImage(0, 0, buffer);
}

void TALProgressBar::changeEvent(QEvent* event) {
    // The position text is drawn with font(), so a font change repaints; the base handler still
    // runs.
    if (event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace zt

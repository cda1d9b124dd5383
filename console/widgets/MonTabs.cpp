/*
 * Draws a strip of trapezoid tabs packed against the widget's right edge, with the last tab
 * rightmost, and turns mouse moves and clicks into hovered and active tab changes. All geometry is
 * worked out again from each tab's text width on every call, so TabShape, TabTextOrigin and TabAt
 * agree without any cached layout. PaintBuffer fills an image black, copies the parent panel's
 * picture beneath it, then draws the inactive tabs and the active one over them; paintEvent blits
 * that image.
 */
#include "console/widgets/MonTabs.h"

#include "console/widgets/ControlPaint.h"
#include "console/widgets/PaintBoxPanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zt {

namespace {

// Every letter of the alphabet in both cases: the line height of a font as text is laid out.
const char* const kTextSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Each tab takes its text width and this much more along the strip.
constexpr int kTabSpacing = 28;

const QColor kInactiveFill(0x11, 0x11, 0x44);
const QColor kActiveFill(0x33, 0x33, 0x66);
const QColor kOutline(0x55, 0x55, 0xBB);

} // namespace

// Mouse tracking delivers moves with no button pressed, which the hover highlight needs.
TMonTabs::TMonTabs(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TMonTabs::SetTabs(const QStringList& tabs) {
    tabs_ = tabs;
    // A hovered index past the new list is cleared so painting never highlights a tab that no
    // longer exists.
    if (hoveredTab_ >= int(tabs_.size()))
        hoveredTab_ = -1;
    update();
}
void TMonTabs::SetActiveTab(int index) { Store(this, activeTab_, index); }
void TMonTabs::SetSelectedColor(TColor color) { Store(this, selectedColor_, color); }
void TMonTabs::SetMouseOverColor(TColor color) { Store(this, mouseOverColor_, color); }
void TMonTabs::SetFontColor(TColor color) { Store(this, fontColor_, color); }

// ---- Geometry ----------------------------------------------------------------------------------

QFont TMonTabs::TextFont() const {
    QFont textFont = font();
    // Text is drawn without antialiasing, and the same font measures the widths, so measured and
    // drawn text agree.
    textFont.setStyleStrategy(QFont::NoAntialias);
    return textFont;
}

int TMonTabs::TabTextWidth(int index) const {
    return QFontMetrics(TextFont()).horizontalAdvance(tabs_.value(index));
}

int TMonTabs::TabRightOffset(int index) const {
    // Tabs with higher indexes sit further right, so the offset sums their widths plus spacing.
    // Text widths 40 and 30 give tab 0 an offset of 30 + 28 = 58, and the last tab 0.
    int offset = 0;
    for (int later = int(tabs_.size()) - 1; later > index; --later)
        offset += TabTextWidth(later) + kTabSpacing;
    return offset;
}

QPolygon TMonTabs::TabShape(int index) const {
    const int W = width(), H = height();
    const int d = TabRightOffset(index), w = TabTextWidth(index);
    // The top runs from W - d - 1 to W - d - w - 35 and the bottom from W - d - 7 to W - d - w -
    // 29. The top is wider, so the slanted sides of neighbouring tabs overlap.
    return QPolygon({QPoint(W - d - 1, 0), QPoint(W - d - 7, H - 1), QPoint(W - d - 7 - (w + 22), H - 1),
                     QPoint(W - d - (w + 22) - 13, 0)});
}

int TMonTabs::TextRow() const {
    const int sampleHeight = QFontMetrics(TextFont()).boundingRect(kTextSample).height();
    // Height 20 and a sample 13 high give 10 - 6.5 = 3.5, which nearbyint rounds to 4.
    return int(std::nearbyint(height() / 2.0 - sampleHeight / 2.0));
}

QPoint TMonTabs::TabTextOrigin(int index) const {
    // The text starts 12 pixels right of the tab's bottom-left corner at W - d - w - 29.
    return QPoint(width() - TabRightOffset(index) - (TabTextWidth(index) + 22) + 5, TextRow());
}

int TMonTabs::TabAt(int x) const {
    // Slots are walked right to left from 3 pixels inside the edge. The strict tests put slot
    // borders on no tab: width 200 and one tab 40 wide give the slot 129..197, so x = 150 gives 0
    // and x = 129 gives -1.
    int right = width() - 3;
    for (int index = int(tabs_.size()) - 1; index >= 0; --index) {
        const int left = right - (TabTextWidth(index) + kTabSpacing);
        if (x > left && x < right)
            return index;
        right = left;
    }
    return -1;
}

// ---- Painting ----------------------------------------------------------------------------------

void TMonTabs::DrawBackground(QPainter& painter) {
    auto* panel = dynamic_cast<TPaintBoxPanel*>(parentWidget());
    if (!panel)
        return;
    const QImage& under = panel->UpdateBuffer();
    if (!under.isNull())
        painter.drawImage(QPoint(0, 0), under, geometry());
}

void TMonTabs::DrawTab(QPainter& painter, int index, bool active) {
    const QPolygon shape = TabShape(index);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(active ? kActiveFill : kInactiveFill);
    painter.drawPolygon(shape);
    // Outlines run through pixel centres.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kOutline, 1));
    painter.drawPolygon(QPolygonF(shape).translated(0.5, 0.5));
    painter.setRenderHint(QPainter::Antialiasing, false);

    TColor textColor = active ? selectedColor_ : fontColor_;
    // The hover colour wins over both the active and the inactive colour.
    if (index == hoveredTab_)
        textColor = mouseOverColor_;
    painter.setPen(QColorFromTColor(textColor));
    const QPoint origin = TabTextOrigin(index);
    painter.drawText(QRect(origin, QSize(width(), height())), Qt::AlignLeft | Qt::AlignTop, tabs_[index]);
}

const QImage& TMonTabs::PaintBuffer() {
    buffer_ = NewControlBuffer(size());
    // A null buffer is returned as it is, and paintEvent then draws nothing.
    if (buffer_.isNull())
        return buffer_;
    buffer_.fill(Qt::black);
    QPainter painter(&buffer_);
    DrawBackground(painter);
    painter.setFont(TextFont());
    // Inactive tabs come first and the active one last, so its slanted sides lie over its
    // neighbours'. An activeTab_ outside the list draws every tab as inactive.
    for (int index = 0; index < int(tabs_.size()); ++index)
        if (index != activeTab_)
            DrawTab(painter, index, false);
    if (activeTab_ >= 0 && activeTab_ < int(tabs_.size()))
        DrawTab(painter, activeTab_, true);
    return buffer_;
}

void TMonTabs::paintEvent(QPaintEvent*) {
    const QImage& buffer = PaintBuffer();
    if (!buffer.isNull())
        QPainter(this).drawImage(0, 0, buffer);
}

void TMonTabs::changeEvent(QEvent* event) {
    // A new font changes the text widths and so every tab's shape; the repaint picks them up.
    if (event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

// ---- Mouse -------------------------------------------------------------------------------------

void TMonTabs::SetHoveredTab(int index) {
    if (index == hoveredTab_)
        return;
    hoveredTab_ = index;
    update();
}

void TMonTabs::mouseMoveEvent(QMouseEvent* event) {
    SetHoveredTab(TabAt(event->position().toPoint().x()));
    QWidget::mouseMoveEvent(event);
}

void TMonTabs::leaveEvent(QEvent* event) {
    // Leaving the widget clears the highlight.
    SetHoveredTab(-1);
    QWidget::leaveEvent(event);
}

void TMonTabs::mousePressEvent(QMouseEvent* event) {
    // The press point decides, as a move there would have.
    SetHoveredTab(TabAt(event->position().toPoint().x()));
    // Only a different tab changes the active index and fires OnChange. A click on the active tab,
    // or outside every tab, changes nothing more.
    if (hoveredTab_ >= 0 && hoveredTab_ != activeTab_) {
        activeTab_ = hoveredTab_;
        update();
        if (OnChange)
            OnChange();
    }
    QWidget::mousePressEvent(event);
}

} // namespace zt

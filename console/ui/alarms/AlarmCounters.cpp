/*
 * Shows the three alarm totals as coloured boxes, each after a raised bevel, inside the panel
 * pbAlarmCountBack. The totals are held by reference and read at each paint and layout, so
 * TotalsChanged must follow every change: it re-sizes the boxes to their new text, then schedules
 * their repaint. Each box draws through its OnPaintBuffer callback into PaintAlarmCounter. The
 * event filter on the boxes tracks hovering and turns a left-button release into OnCounterClick.
 */
#include "console/ui/alarms/AlarmCounters.h"

#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/draw/MonPaintBox.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>

namespace zt {

namespace {

// One height for this widget, the inner panel, every box and every bevel.
constexpr int CounterHeight = 36;
constexpr TColor PausedCounterColor = clGray; // $808080

} // namespace

TAlarmCounters::TAlarmCounters(const std::array<std::uint32_t, 3>& totals, QWidget* parent)
    : QWidget(parent), totals_(totals) {
    setObjectName("pbAlarmCountBack2");
    pbAlarmCountBack = new QWidget(this);
    pbAlarmCountBack->setObjectName("pbAlarmCountBack");
    bevPan1 = NewBevel();
    pbLow = NewBox(1);
    bevPan2 = NewBevel();
    pbMed = NewBox(2);
    bevPan3 = NewBevel();
    pbHigh = NewBox(3);
    AnyConnectionLive = [] { return LiveConnections().Count() > 0; };
    setFixedHeight(CounterHeight);
    pbAlarmCountBack->setFixedHeight(CounterHeight);
    // Boxes get their widths here, before the first show.
    LayoutAlarmCounters();
}

TMonPaintBox* TAlarmCounters::NewBox(int tag) {
    auto* box = new TMonPaintBox(pbAlarmCountBack);
    box->setProperty("tag", tag);
    box->setFixedHeight(CounterHeight);
    box->setCursor(Qt::PointingHandCursor);
    // The box is a child of pbAlarmCountBack, itself a child of this widget, so the captured
    // pointers never outlive the callback's owner.
    box->OnPaintBuffer = [this, box](TBitmap32& buffer) { PaintAlarmCounter(box, buffer); };
    box->installEventFilter(this);
    return box;
}

QFrame* TAlarmCounters::NewBevel() {
    auto* bevel = new QFrame(pbAlarmCountBack);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setFixedSize(BevelWidth, CounterHeight);
    return bevel;
}

// Any tag but 1 or 2 gives pbHigh, e.g. 0 or 7.
TMonPaintBox* TAlarmCounters::Box(int tag) const {
    switch (tag) {
    case 1: return pbLow;
    case 2: return pbMed;
    default: return pbHigh;
    }
}

std::string TAlarmCounters::CounterText(int tag) const {
    // An out-of-range tag reads the high slot, as Box does: tag 0 gives slot 3, totals_[2].
    const int slot = tag >= 1 && tag <= 3 ? tag : 3;
    return std::to_string(totals_[static_cast<size_t>(slot - 1)]);
}

int TAlarmCounters::CounterWidth(int tag) const {
    // A scratch bitmap measures the text in the counter font; a 40-pixel text gives a 55-pixel
    // box.
    TBitmap32 measure;
    measure.Font = CounterFont;
    return measure.TextWidth(CounterText(tag)) + TextMargin;
}

void TAlarmCounters::PaintAlarmCounter(TMonPaintBox* box, TBitmap32& buffer) const {
    const int tag = box->property("tag").toInt();
    // Grey also when no live check is set.
    const bool grey = AlarmCountersPaused || !(AnyConnectionLive && AnyConnectionLive());
    buffer.Clear(Color32(grey ? PausedCounterColor : PriorityColor(tag)));
    buffer.Font = CounterFont;
    buffer.RenderOutlinedText(TextLeft, TextTop, CounterText(tag), 0);
    // The hover frame needs a live connection but not unpaused counters, so a paused box still
    // frames itself.
    if (tag == hoveredTag_ && AnyConnectionLive && AnyConnectionLive()) {
        buffer.FrameRectS(0, 0, buffer.Width(), buffer.Height(), clWhite32);
        buffer.FrameRectS(1, 1, buffer.Width() - 1, buffer.Height() - 1, clBlack32);
    }
}

void TAlarmCounters::PaintAlarmCounters() {
    for (int tag = 1; tag <= 3; ++tag)
        Box(tag)->repaint();
}

void TAlarmCounters::InvalidateAlarmCounters() {
    for (int tag = 1; tag <= 3; ++tag)
        Box(tag)->update();
}

// With box widths 55, 40 and 70: bevels at 0, 60 and 105, boxes at 5, 65 and 110, and a total
// width of 180.
void TAlarmCounters::LayoutAlarmCounters() {
    int left = 0;
    QFrame* bevels[] = {bevPan1, bevPan2, bevPan3};
    for (int tag = 1; tag <= 3; ++tag) {
        bevels[tag - 1]->move(left, 0);
        left += BevelWidth;
        TMonPaintBox* box = Box(tag);
        box->setFixedWidth(CounterWidth(tag));
        box->move(left, 0);
        left += box->width();
    }
    pbAlarmCountBack->move(0, 0);
    pbAlarmCountBack->setFixedWidth(left);
    setFixedWidth(left);

    // pbDivider1 moves only when it and imgTopRight are both set and the window found is not this
    // widget itself.
    QWidget* window = MainWindow ? MainWindow : this->window();
    if (pbDivider1 && imgTopRight && window != this)
        pbDivider1->move(window->width() - imgTopRight->width(), pbDivider1->y());
    PlaceCaptionImage(imgPriorityLow, pbLow);
    PlaceCaptionImage(imgPriorityMed, pbMed);
    PlaceCaptionImage(imgPriorityHigh, pbHigh);
}

// The image is as wide as its box, at the box's left and 2 pixels below the counters.
void TAlarmCounters::PlaceCaptionImage(QWidget* image, const TMonPaintBox* box) const {
    if (!image)
        return;
    // Global coordinates, 2 pixels below the panel's bottom, then mapped into the image's own
    // parent.
    const int top = pbAlarmCountBack->mapToGlobal(QPoint(0, pbAlarmCountBack->height())).y() + 2;
    QPoint place(box->mapToGlobal(QPoint(0, 0)).x(), top);
    if (QWidget* parent = image->parentWidget())
        place = parent->mapFromGlobal(place);
    image->setGeometry(place.x(), place.y(), box->width(), image->height());
}

void TAlarmCounters::ApplyShowAlarmTotals() {
    const bool show = GetSettings().ShowAlarmTotals;
    setVisible(show);
    if (!pbDivider2)
        return;
    pbDivider2->setVisible(show);
    // The divider sits one pixel left of the counters, moved even while hidden.
    pbDivider2->move(x() - 1, pbDivider2->y());
}

void TAlarmCounters::TotalsChanged() {
    // Layout first, so the repaint uses the new widths.
    LayoutAlarmCounters();
    InvalidateAlarmCounters();
}

bool TAlarmCounters::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto* box = qobject_cast<QWidget*>(watched)) {
            const int tag = box->property("tag").toInt();
            // A Leave clears the tag only if it is still the hovered one, so a late Leave from the
            // previous box keeps the newly entered box's tag.
            if (event->type() == QEvent::Enter)
                hoveredTag_ = tag;
            else if (hoveredTag_ == tag)
                hoveredTag_ = 0;
            box->update();
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* box = qobject_cast<QWidget*>(watched);
        // A click counts only for a left-button release still inside the box, and is consumed only
        // when a handler is set; all else goes to the base filter.
        if (box && mouse->button() == Qt::LeftButton && box->rect().contains(mouse->pos()) &&
            OnCounterClick) {
            OnCounterClick(box->property("tag").toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zt

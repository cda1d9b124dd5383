#include "console/widgets/ComponentFrame.h"

#include "console/widgets/ComponentHolder.h"
#include "console/widgets/draw/Bitmap32.h"

#include <QMouseEvent>
#include <QPainter>

namespace zt {

namespace {

constexpr int kHandleSize = 5;
constexpr int kBorderWidth = 5;

TComponentFrameFactory& FrameFactory() {
    static TComponentFrameFactory factory;
    return factory;
}

// A 5 x 5 black square with a white frame.
class THandleStandIn final : public QWidget {
public:
    explicit THandleStandIn(QWidget* parent) : QWidget(parent) { resize(kHandleSize, kHandleSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect().adjusted(1, 1, -1, -1), Qt::black);
    }
};

QColor ToQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

// ---- TComponentFrame -----------------------------------------------------------------------

TComponentFrame::TComponentFrame(TComponentHolder& holder, QWidget* canvas)
    : QWidget(canvas), holder_(holder) {}

TComponentFrame::~TComponentFrame() {
    FreeResizeHandles();
    if (widget_ && widget_->parent() == this)
        ReleaseWidget();
}

void TComponentFrame::HostWidget(QWidget* widget) {
    widget_ = widget;
    if (!widget)
        return;
    widget->setParent(this);
    widget->setGeometry(0, 0, width(), height());
    widget->show();
    for (QWidget* handle : handles_)
        handle->raise();
}

QWidget* TComponentFrame::ReleaseWidget() {
    QWidget* widget = widget_;
    widget_ = nullptr;
    if (widget) {
        widget->hide();
        widget->setParent(nullptr);
    }
    return widget;
}

QPoint TComponentFrame::HandlePosition(int position, int width, int height) {
    const int right = width - kHandleSize;
    const int bottom = height - kHandleSize;
    const int middleX = RoundPixel(width / 2.0 - kHandleSize / 2.0);
    const int middleY = RoundPixel(height / 2.0 - kHandleSize / 2.0);
    switch (position) {
    case 0: return {0, 0};
    case 1: return {middleX, 0};
    case 2: return {right, 0};
    case 3: return {right, middleY};
    case 4: return {right, bottom};
    case 5: return {middleX, bottom};
    case 6: return {0, bottom};
    default: return {0, middleY};
    }
}

QWidget* TComponentFrame::Handle(int position) const {
    return position >= 0 && size_t(position) < handles_.size() ? handles_[size_t(position)] : nullptr;
}

void TComponentFrame::CreateResizeHandles() {
    if (HasResizeHandles())
        return;
    for (int position = 0; position < 8; ++position) {
        auto* handle = new THandleStandIn(this);
        handle->show();
        handle->raise();
        handles_.push_back(handle);
    }
}

void TComponentFrame::PlaceResizeHandles() {
    CreateResizeHandles();
    for (int position = 0; position < 8; ++position)
        handles_[size_t(position)]->move(HandlePosition(position, width(), height()));
}

void TComponentFrame::FreeResizeHandles() {
    for (QWidget* handle : handles_)
        delete handle;
    handles_.clear();
}

void TComponentFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (widget_)
        widget_->setGeometry(0, 0, width(), height());
    if (holder_.Selected())
        PlaceResizeHandles();
}

void TComponentFrame::mousePressEvent(QMouseEvent* event) {
    if (widget_)
        holder_.WidgetMouseDown(widget_, event->button(), event->modifiers(),
                                event->position().toPoint(), event->globalPosition().toPoint());
}

void TComponentFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (widget_)
        holder_.WidgetMouseUp(widget_, event->button());
}

void TComponentFrame::mouseMoveEvent(QMouseEvent* event) {
    if (widget_)
        holder_.WidgetMouseMove(event->globalPosition().toPoint());
}

// ---- TResizeBorder -------------------------------------------------------------------------

TResizeBorder::TResizeBorder(QWidget* canvas, TColor color) : QWidget(canvas), color_(color) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TResizeBorder::SetUpdating(bool updating) {
    updating_ = updating;
    setUpdatesEnabled(!updating);
    if (!updating)
        update();
}

void TResizeBorder::paintEvent(QPaintEvent*) {
    if (updating_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QColor border = ToQColor(color_);
    for (int inset = 0; inset < kBorderWidth; ++inset) {
        // A one-pixel rectangle frame excluding the right and bottom edge of its rectangle.
        const QRect frame(inset, inset, width() - 2 * inset, height() - 2 * inset);
        if (frame.width() <= 0 || frame.height() <= 0)
            break;
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), border);
        painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), border);
        painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), border);
        painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), border);
    }
}

// ---- Factory -------------------------------------------------------------------------------

void SetComponentFrameFactory(TComponentFrameFactory factory) { FrameFactory() = std::move(factory); }

std::unique_ptr<TComponentFrame> MakeComponentFrame(TComponentHolder& holder, QWidget* canvas) {
    if (FrameFactory())
        return FrameFactory()(holder, canvas);
    return std::make_unique<TComponentFrame>(holder, canvas);
}

} // namespace zt

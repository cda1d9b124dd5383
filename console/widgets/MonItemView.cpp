/*
 * Provides the base view of monitor items. Each item draws into its own off-screen bitmap, and
 * paintEvent copies that bitmap to the screen. Paint requests reach RequestPaint: on the widget's
 * thread the item paints at once, while from other threads at most one queued paint is pending at
 * a time. PrepareBackground starts every paint from the page image under the widget and empties
 * the caption rectangles, which the text routines then refill. Helpers measure and fit text
 * against the widget's width, and mouse events are forwarded to optional handlers.
 */
#include "console/widgets/MonItemView.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/TextSample.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

namespace zt {

// Antialiasing level 1 needs both the smooth-edges setting and a font of at least 16 pixels;
// anything else draws at level 0.
int WidgetTextAALevel(int fontHeight) { return GetSetting(&TSettings::SmoothEdges) && fontHeight >= 16 ? 1 : 0; }

int ItemFontHeight(int templateHeight, int textHeight) {
    // TextHeight counts 1/500ths of TemplateHeight. Example: 1000 and 12 give RoundPixel(24.0) =
    // 24.
    return RoundPixel(double(templateHeight) * textHeight / 500.0);
}

TMonItemView::TMonItemView(QWidget* parent) : QWidget(parent) {
    // paintEvent copies the bitmap with Source composition over the whole widget, so Qt need not
    // clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont face = font();
    face.setFamily("Tahoma");
    face.setBold(false);
    setFont(face);
    // The bitmap keeps its own font name and weight; changeEvent copies them again whenever the
    // widget's font changes.
    CopyFontToBitmap();
}

void TMonItemView::AttachPageCopy(const TVisualComponent& frame) {
    // The frame is captured by reference, so DetachPageCopy must run before the frame goes away.
    // An empty page background yields null, which PrepareBackground treats as no page.
    SetPageBackground([&frame] { return frame.Background().Empty() ? nullptr : &frame.Background(); });
}

void TMonItemView::DetachPageCopy() { SetPageBackground({}); }

void TMonItemView::SetPageBackground(std::function<const TBitmap32*()> source) {
    pageBackground_ = std::move(source);
}

void TMonItemView::RequestPaint() {
    if (QThread::currentThread() == thread()) {
        if (CanPaintNow())
            Paint();
        return;
    }
    // Only the first off-thread request posts. The flag is reset before painting, so a request
    // arriving during Paint queues another one.
    if (!paintPosted_.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            paintPosted_ = false;
            if (CanPaintNow())
                Paint();
        }, Qt::QueuedConnection);
}

bool TMonItemView::ItemVisible() const {
    const QWidget* holder = parentWidget();
    // An item shown only in a frame counts as hidden until its holder is on stage.
    if (shownInFrameOnly_ && (holder == nullptr || !TVisualComponent::OnStage(holder)))
        return false;
    // Visibility is judged relative to the holder, so a hidden holder alone does not make the item
    // invisible here.
    return holder != nullptr ? isVisibleTo(holder) : !isHidden();
}

void TMonItemView::PrepareBackground() {
    bitmap_.SetSize(width(), height());
    // Caption rectangles describe only the current paint, so each paint starts them over.
    captionRects_.clear();
    const TBitmap32* page = pageBackground_ ? pageBackground_() : nullptr;
    const QRect under(BackgroundOffset(), size());
    // The fast path is a direct copy of the page region under the widget; when that fails, black
    // is laid down first and the page drawn over it.
    if (page != nullptr && !page->Empty() && bitmap_.CopyFrom(page->Image(), under.topLeft()))
        return;
    bitmap_.Clear(clBlack32);
    if (page != nullptr && !page->Empty()) {
        // Only the rectangle under the widget: everything else of the page stays out (a part
        // beyond the page comes out clear, as a copy of it gives).
        QPainter painter(&bitmap_.Image());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (page->Image().rect().contains(under))
            painter.drawImage(QPoint(0, 0), page->Image(), under);
        else
            painter.drawImage(0, 0, page->Image().copy(under));
    }
}

int TMonItemView::LineHeight(int fontHeight) {
    bitmap_.Font.Height = fontHeight;
    // Also leaves this height set on the bitmap's font as a side effect.
    return bitmap_.TextHeight(TextSample);
}

int TMonItemView::DrawnWidth(const std::string& line, int fontHeight) {
    return textWidth_.TextWidth(line, fontHeight, WidgetTextAALevel(fontHeight)) + 2;
}

TFittedLines TMonItemView::FittedLines(const std::vector<std::string>& lines, size_t valueLines, int fontHeight) {
    // Here every line counts as a value line or a title without the caption mode that
    // FittedCaption asks for with its true flag.
    return fits_.Fit(lines, valueLines, false, fontHeight, width(),
                     [this](const std::string& line, int height) { return DrawnWidth(line, height); });
}

TFittedLines TMonItemView::FittedCaption(const std::vector<std::string>& lines, int fontHeight) {
    return fits_.Fit(lines, 1, true, fontHeight, width(),
                     [this](const std::string& line, int height) { return DrawnWidth(line, height); });
}

void TMonItemView::RenderCentred(const std::string& text, int y, int fontHeight, bool outlined) {
    antialiasLevel_ = WidgetTextAALevel(fontHeight);
    bitmap_.Font.Height = fontHeight;
    const int textWidth = textWidth_.TextWidth(text, fontHeight, antialiasLevel_);
    // Example: width 100 and text 41 wide start at RoundPixel(29.5).
    const int x = RoundPixel(width() / 2.0 - textWidth / 2.0);
    if (outlined) {
        bitmap_.RenderOutlinedText(x, y, text, antialiasLevel_);
        // The outline adds one pixel on every side, so the recorded rectangle grows by one each
        // way.
        captionRects_.emplace_back(x - 1, y - 1, textWidth + 2, fontHeight + 2);
    } else {
        bitmap_.RenderText(x, y, text, antialiasLevel_, clWhite32);
        captionRects_.emplace_back(x, y, textWidth, fontHeight);
    }
}

void TMonItemView::RenderCaption(int x, int y, const std::string& text, int fontHeight) {
    antialiasLevel_ = WidgetTextAALevel(fontHeight);
    bitmap_.Font.Height = fontHeight;
    bitmap_.RenderText(x, y, text, antialiasLevel_, clWhite32);
    // Left-aligned captions record their ink width, matching how GaugeBoundsLayout placed them.
    captionRects_.emplace_back(x, y, textWidth_.InkWidth(text, fontHeight, antialiasLevel_), fontHeight);
}

void TMonItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Before the first paint the bitmap is empty and nothing is drawn.
    if (bitmap_.Empty())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, bitmap_.Image());
}

void TMonItemView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        CopyFontToBitmap();
}

void TMonItemView::CopyFontToBitmap() {
    bitmap_.Font.Name = font().family().toStdString();
    bitmap_.Font.Bold = font().bold();
}

void TMonItemView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // Without a handler, the event keeps only the default handling from QWidget.
    if (!OnMouseDown)
        return;
    const QPoint at = event->position().toPoint();
    OnMouseDown(event->button(), at.x(), at.y());
    event->accept(); // the holder has it through the handler, not again as the parent
}

void TMonItemView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (!OnMouseUp)
        return;
    const QPoint at = event->position().toPoint();
    OnMouseUp(event->button(), at.x(), at.y());
    event->accept(); // the holder has it through the handler, not again as the parent
}

void TMonItemView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!OnMouseMove)
        return;
    const QPoint at = event->position().toPoint();
    OnMouseMove(event->button(), at.x(), at.y());
    event->accept(); // the holder has it through the handler, not again as the parent
}

} // namespace zt

#include "console/widgets/MonText.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/WidgetProperties.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

namespace zt {

namespace {

constexpr char NoDataValue[] = "~~@~~";
constexpr char NoDataText[] = "[No data]";
constexpr char Ellipsis[] = "...";

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CodePointCount(const std::string& text) {
    size_t count = 0;
    for (char c : text)
        if (!IsContinuationByte(c))
            ++count;
    return count;
}

void DropLastCodePoint(std::string& text) {
    while (!text.empty() && IsContinuationByte(text.back()))
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

bool EndsWithEllipsis(const std::string& text) { return text.ends_with(Ellipsis); }

} // namespace

TAlignment AlignmentFromByte(uint8_t value) {
    return value == taLeftJustify ? taLeftJustify : value == taRightJustify ? taRightJustify : taCenter;
}

// ---- Lines and colour tags ---------------------------------------------------------------------

std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::vector<TTaggedSegment> SplitColorTags(const std::string& line) {
    std::vector<TTaggedSegment> segments;
    size_t from = 0;
    for (;;) {
        const size_t open = line.find('<', from);
        const size_t close = open == std::string::npos ? std::string::npos : line.find('>', open + 1);
        if (close == std::string::npos)
            break;
        TTaggedSegment segment;
        segment.Text = line.substr(from, open - from);
        segment.EndsWithTag = true;
        if (close > open + 3) {
            bool ok = false;
            const TColor color = StringToColor(line.substr(open + 3, close - open - 3), &ok);
            if (ok)
                segment.TagColor = color;
        }
        segments.push_back(std::move(segment));
        from = close + 1;
    }
    segments.push_back({line.substr(from), false, std::nullopt});
    return segments;
}

std::string StripColorTags(const std::string& line) {
    std::string plain;
    for (const TTaggedSegment& segment : SplitColorTags(line))
        plain += segment.Text;
    return plain;
}

bool FitWithEllipsis(int x, int limit, std::string& segment,
                     const std::function<int(const std::string&)>& width) {
    bool shortened = false;
    for (;;) {
        if (x + width(segment) <= limit)
            return !shortened;
        shortened = true;
        if (CodePointCount(segment) < 4) {
            segment.clear();
            return false;
        }
        if (EndsWithEllipsis(segment)) {
            segment.erase(segment.size() - 3);
            DropLastCodePoint(segment);
        } else {
            DropLastCodePoint(segment);
        }
        segment += Ellipsis;
    }
}

// ---- View ----------------------------------------------------------------------------------------

void RequestWidgetPaint(QWidget* widget, std::atomic<bool>& posted, const std::function<void()>& paint) {
    if (QThread::currentThread() == widget->thread()) {
        if (widget->parentWidget() != nullptr)
            paint();
        return;
    }
    // From a refresh thread: one queued paint at a time; it reads the state when it runs.
    if (!posted.exchange(true))
        QMetaObject::invokeMethod(widget, [widget, &posted, paint] {
            posted = false;
            if (widget->parentWidget() != nullptr)
                paint();
        }, Qt::QueuedConnection);
}

TTextStateView::TTextStateView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the bitmap covers everything: no erase, no flicker
}

std::function<void()> TTextStateView::PaintRequest() {
    return [this] { RequestWidgetPaint(this, paintPosted_, [this] { Paint(); }); };
}

int TTextStateView::TemplateHeight() const { return canvasHeight_ > 0 ? canvasHeight_ : kFramelessCanvasHeight; }

int TTextStateView::PixelTextHeight() const { return TextHeightToPixels(StateTextHeight(), TemplateHeight()); }

int TTextStateView::AALevel() const { return WidgetTextAALevel(PixelTextHeight()); }

int TTextStateView::LineHeight() {
    bitmap_.Font.Name = "Tahoma";
    bitmap_.Font.Bold = false;
    bitmap_.Font.Height = PixelTextHeight();
    return bitmap_.TextHeight(LineHeightSample);
}

void TTextStateView::Paint() {
    RenderSnapshot();
    update();
}

bool TTextStateView::BeginRender(int textHeight, TColor fontColor) {
    bitmap_.SetSize(width(), height());
    bitmap_.Font.Name = "Tahoma";
    bitmap_.Font.Bold = false;
    bitmap_.Font.Height = TextHeightToPixels(textHeight, TemplateHeight());
    bitmap_.Font.Color = fontColor;
    bitmap_.Clear(clBlack32);
    if (background_ != nullptr)
        bitmap_.Draw(0, 0, *background_);
    return bitmap_.Font.Height > 0;
}

int TTextStateView::AlignedX(TAlignment alignment, int textWidth, int left) const {
    if (alignment == taLeftJustify)
        return left;
    return alignment == taRightJustify ? width() - textWidth : RoundPixel(width() / 2.0 - textWidth / 2.0);
}

void TTextStateView::paintEvent(QPaintEvent*) {
    if (bitmap_.Width() != width() || bitmap_.Height() != height())
        RenderSnapshot();
    QPainter(this).drawImage(0, 0, bitmap_.Image());
}

void TTextStateView::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mousePressEvent(event);
}

void TTextStateView::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseReleaseEvent(event);
}

void TTextStateView::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseMoveEvent(event);
}

TMonText::TMonText(QWidget* parent, std::shared_ptr<TMonTextModel> model)
    : TTextStateView(parent), model_(std::move(model)) {
    resize(80, 40);
    model_->SetPaintRequest(PaintRequest());
}

TMonText::~TMonText() { model_->SetPaintRequest(nullptr); }

std::string TMonText::ColorTag(TColor color) { return "<c:" + ColorToString(color) + ">"; }

std::string TMonText::ValueSegment(const std::string& value, TColor color) {
    if (value == NoDataValue)
        return ColorTag(clSilver) + NoDataText;
    return ColorTag(color) + value;
}

int TMonText::SegmentWidth(const std::string& text, int aaLevel) {
    return widths_.TextWidth(text, bitmap_.Font.Height, aaLevel);
}

void TMonText::Render(const TMonTextState& state) {
    if (!BeginRender(state.TextHeight, clWhite))
        return;
    const int aaLevel = WidgetTextAALevel(bitmap_.Font.Height);
    const int lineHeight = bitmap_.TextHeight(LineHeightSample);
    TColor color = state.StartColor;
    const std::vector<std::string> lines = SplitTextLines(state.Text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = int(i) * lineHeight;
        if (y >= height())
            break;
        const std::string& line = lines[i];
        const int w = state.Alignment == taLeftJustify ? 0 : SegmentWidth(StripColorTags(line), aaLevel);
        DrawLine(AlignedX(state.Alignment, w, 1), y, line, color, aaLevel);
    }
}

void TMonText::DrawLine(int x, int y, const std::string& line, TColor& color, int aaLevel) {
    const auto fontWidth = [this](const std::string& text) { return bitmap_.TextWidth(text); };
    bool stopped = false;
    for (TTaggedSegment& segment : SplitColorTags(line)) {
        if (!stopped) {
            stopped = !FitWithEllipsis(x, width(), segment.Text, fontWidth);
            bitmap_.RenderText(x, y, segment.Text, aaLevel, Color32(color));
        }
        x += SegmentWidth(segment.Text, aaLevel);
        if (segment.TagColor)
            color = *segment.TagColor;
    }
}

} // namespace zt

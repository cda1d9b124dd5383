#include "console/widgets/MonText.h"

#include "console/core/RegistrySettings.h"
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

// ---- State ---------------------------------------------------------------------------------------

template <typename T>
void TMonTextModel::Store(T TMonTextState::*field, const T& value) {
    std::lock_guard lock(mutex_);
    state_.*field = value;
    if (!state_.NoPaint && paintRequest_)
        paintRequest_();
}

void TMonTextModel::SetText(const std::string& text) { Store(&TMonTextState::Text, text); }
void TMonTextModel::SetTextHeight(int height) { Store(&TMonTextState::TextHeight, height); }
void TMonTextModel::SetAlignment(TAlignment alignment) { Store(&TMonTextState::Alignment, alignment); }
void TMonTextModel::SetStartColor(TColor color) { Store(&TMonTextState::StartColor, color); }

void TMonTextModel::SetNoPaint(bool noPaint) {
    std::lock_guard lock(mutex_);
    state_.NoPaint = noPaint;
}

std::string TMonTextModel::Text() const { return Snapshot().Text; }
int TMonTextModel::TextHeight() const { return Snapshot().TextHeight; }
TAlignment TMonTextModel::Alignment() const { return Snapshot().Alignment; }
TColor TMonTextModel::StartColor() const { return Snapshot().StartColor; }
bool TMonTextModel::NoPaint() const { return Snapshot().NoPaint; }

TMonTextState TMonTextModel::Snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void TMonTextModel::SetPaintRequest(std::function<void()> request) {
    std::lock_guard lock(mutex_);
    paintRequest_ = std::move(request);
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

TMonText::TMonText(QWidget* parent, std::shared_ptr<TMonTextModel> model) : QWidget(parent), model_(std::move(model)) {
    resize(80, 40);
    setAttribute(Qt::WA_OpaquePaintEvent); // the bitmap covers everything: no erase, no flicker
    model_->SetPaintRequest([this] { RequestWidgetPaint(this, paintPosted_, [this] { Paint(); }); });
}

TMonText::~TMonText() { model_->SetPaintRequest(nullptr); }

int TMonText::TemplateHeight() const { return canvasHeight_ > 0 ? canvasHeight_ : kFramelessCanvasHeight; }

int TMonText::PixelTextHeight() const { return TextHeightToPixels(model_->TextHeight(), TemplateHeight()); }

int TMonText::AALevel() const { return GetSettings().SmoothEdges && PixelTextHeight() >= 16 ? 1 : 0; }

int TMonText::LineHeight() {
    bitmap_.Font.Name = "Tahoma";
    bitmap_.Font.Bold = false;
    bitmap_.Font.Height = PixelTextHeight();
    return bitmap_.TextHeight(LineHeightSample);
}

std::string TMonText::ColorTag(TColor color) { return "<c:" + ColorToString(color) + ">"; }

std::string TMonText::ValueSegment(const std::string& value, TColor color) {
    if (value == NoDataValue)
        return ColorTag(clSilver) + NoDataText;
    return ColorTag(color) + value;
}

void TMonText::Paint() {
    Render(model_->Snapshot());
    update();
}

int TMonText::SegmentWidth(const std::string& text, int aaLevel) {
    return widths_.TextWidth(text, bitmap_.Font.Height, aaLevel);
}

void TMonText::Render(const TMonTextState& state) {
    bitmap_.SetSize(width(), height());
    bitmap_.Font.Name = "Tahoma";
    bitmap_.Font.Bold = false;
    bitmap_.Font.Height = TextHeightToPixels(state.TextHeight, TemplateHeight());
    bitmap_.Font.Color = clWhite;
    bitmap_.Clear(clBlack32);
    if (background_ != nullptr)
        bitmap_.Draw(0, 0, *background_);
    if (bitmap_.Font.Height <= 0)
        return;
    const int aaLevel = GetSettings().SmoothEdges && bitmap_.Font.Height >= 16 ? 1 : 0;
    const int lineHeight = bitmap_.TextHeight(LineHeightSample);
    TColor color = state.StartColor;
    const std::vector<std::string> lines = SplitTextLines(state.Text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = int(i) * lineHeight;
        if (y >= height())
            break;
        const std::string& line = lines[i];
        int x = 1;
        if (state.Alignment != taLeftJustify) {
            const int w = SegmentWidth(StripColorTags(line), aaLevel);
            x = state.Alignment == taRightJustify ? width() - w : RoundPixel(width() / 2.0 - w / 2.0);
        }
        DrawLine(x, y, line, color, aaLevel);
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

void TMonText::paintEvent(QPaintEvent*) {
    if (bitmap_.Width() != width() || bitmap_.Height() != height())
        Render(model_->Snapshot());
    QPainter(this).drawImage(0, 0, bitmap_.Image());
}

void TMonText::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mousePressEvent(event);
}

void TMonText::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseReleaseEvent(event);
}

void TMonText::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseMoveEvent(event);
}

} // namespace zt

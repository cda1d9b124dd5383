#include "console/widgets/MonText.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/WidgetProperties.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <algorithm>

namespace zt {

namespace {

constexpr char NoDataValue[] = "~~@~~";
constexpr char NoDataShown[] = "[No data]";

} // namespace

TAlignment AlignmentFromByte(uint8_t value) {
    return value == taLeftJustify ? taLeftJustify : value == taRightJustify ? taRightJustify : taCenter;
}

const std::string& TSharedText::Empty() {
    static const std::string empty;
    return empty;
}

// ---- Lines and colour tags ---------------------------------------------------------------------

std::string_view NextTextLine(std::string_view text, size_t& from) {
    const size_t start = std::min(from, text.size());
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    from = end == text.size() ? end : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    return text.substr(start, end - start);
}

size_t CountTextLines(std::string_view text) {
    size_t count = 0;
    for (size_t from = 0; from < text.size(); NextTextLine(text, from))
        ++count;
    return count;
}

std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();)
        lines.emplace_back(NextTextLine(text, from));
    return lines;
}

std::vector<TTaggedSegment> SplitColorTags(std::string_view line) {
    std::vector<TTaggedSegment> segments;
    size_t from = 0;
    for (;;) {
        const size_t open = line.find('<', from);
        const size_t close = open == std::string_view::npos ? std::string_view::npos : line.find('>', open + 1);
        if (close == std::string_view::npos)
            break;
        TTaggedSegment segment;
        segment.Text = line.substr(from, open - from);
        segment.EndsWithTag = true;
        if (close > open + 3) {
            bool ok = false;
            const TColor color = StringToColor(std::string(line.substr(open + 3, close - open - 3)), &ok);
            if (ok)
                segment.TagColor = color;
        }
        segments.push_back(std::move(segment));
        from = close + 1;
    }
    segments.push_back({line.substr(from), false, std::nullopt});
    return segments;
}

std::string StripColorTags(std::string_view line) {
    std::string plain;
    for (const TTaggedSegment& segment : SplitColorTags(line))
        plain += segment.Text;
    return plain;
}

bool FitWithEllipsis(int x, int limit, std::string& segment,
                     const std::function<int(const std::string&)>& width) {
    TEllipsisCut cut = CutWithEllipsis(segment, limit - x, width);
    segment = std::move(cut.Text);
    return cut.Whole;
}

namespace {

// Words of text (split at blanks) gathered into rows no wider than width; a word wider than a
// row gets one of its own. At most maxRows rows: the last one takes the rest, cut with "...".
// A row's words are found by doubling and halving their count, each try measuring no more than
// the row's room: the rows cost what they show, however long the text.
std::vector<std::string> WrapAtBlanks(std::string_view text, int width, size_t maxRows,
                                      const std::function<int(const std::string&)>& widthOf) {
    std::vector<std::string_view> rows;
    size_t from = 0;
    while (from < text.size() && rows.size() + 1 < maxRows) {
        std::vector<size_t> ends; // where the row's words end (after their blank), as far as asked
        auto wordEnd = [&](size_t k) {
            while (ends.size() < k && (ends.empty() ? from : ends.back()) < text.size()) {
                const size_t blank = text.find(' ', ends.empty() ? from : ends.back());
                ends.push_back(blank == std::string_view::npos ? text.size() : blank + 1);
            }
            return k <= ends.size() ? ends[k - 1] : std::string_view::npos;
        };
        // A row takes one word more while the row with it still fits.
        const size_t words = std::max<size_t>(1, LargestFitting(2, text.size(), [&](size_t k) {
            const size_t end = wordEnd(k);
            return end != std::string_view::npos && BoundedWidth(text.substr(from, end - from), width, widthOf) <= width;
        }));
        const size_t end = wordEnd(words);
        rows.push_back(text.substr(from, end - from));
        from = end;
    }
    if (from < text.size() || rows.empty())
        rows.push_back(text.substr(from));
    std::vector<std::string> shown;
    for (std::string_view row : rows) {
        while (!row.empty() && row.back() == ' ')
            row.remove_suffix(1);
        shown.push_back(CutWithEllipsis(row, width, widthOf).Text);
    }
    return shown;
}

// Of a long line's plain text a beginning is put together first; one wider than any widget
// tells that the whole line is too.
constexpr size_t PlainBeginningBytes = 64 * 1024;

// The plain text of a line's segments, at most bytes of it.
std::string PlainText(const std::vector<TTaggedSegment>& segments, size_t bytes) {
    std::string plain;
    for (const TTaggedSegment& segment : segments) {
        if (plain.size() >= bytes)
            break;
        plain.append(segment.Text.substr(0, bytes - plain.size()));
    }
    return plain;
}

// BoundedWidth of the line's plain text (its segments' texts without their tags), putting no
// more of a long line together than that measures.
int PlainTextWidth(const std::vector<TTaggedSegment>& segments, int room, const TWidthOf& widthOf) {
    std::string plain = PlainText(segments, PlainBeginningBytes + 1);
    if (plain.size() > PlainBeginningBytes) {
        // BoundedWidth measures the whole line's beginnings up to here alike.
        if (const int width = BoundedWidth(TextBeginning(plain, PlainBeginningBytes), room, widthOf); width > room)
            return width;
        plain = PlainText(segments, std::string::npos);
    }
    return BoundedWidth(plain, room, widthOf);
}

} // namespace

std::vector<TTextRun> LayoutTextLine(const std::vector<TTaggedSegment>& segments, int x, int width, int spareRows,
                                     const std::function<int(const std::string&)>& widthOf) {
    std::vector<TTextRun> runs;
    size_t value = segments.size();
    for (size_t i = segments.size(); i-- > 0;)
        if (!segments[i].Text.empty()) {
            value = i;
            break;
        }
    // Whether the whole line fits, measuring no more of it than the room holds.
    int total = 0;
    for (const TTaggedSegment& segment : segments)
        if (x + total <= width)
            total += BoundedWidth(segment.Text, width - x - total, widthOf);
    if (value == segments.size() || x + total <= width) {
        for (size_t i = 0; i < segments.size(); ++i) {
            runs.push_back({i, 0, x, std::string(segments[i].Text)});
            x += widthOf(runs.back().Text);
        }
        return runs;
    }
    const std::string_view valueText = segments[value].Text;
    // The label's segments, each cut where the room ends; later ones drop out.
    auto placeLabel = [&](int limit) {
        bool full = false;
        for (size_t i = 0; i < value; ++i) {
            TEllipsisCut cut;
            if (!full) {
                cut = CutWithEllipsis(segments[i].Text, limit - x, widthOf);
                full = !cut.Whole;
            }
            runs.push_back({i, 0, x, std::move(cut.Text)});
            x += widthOf(runs.back().Text);
        }
    };
    if (spareRows > 0) {
        const int left = x;
        placeLabel(width);
        int row = 1;
        for (const std::string& text : WrapAtBlanks(valueText, width - left, size_t(spareRows), widthOf))
            runs.push_back({value, row++, left, text});
        return runs;
    }
    // A value wider than the whole width leaves the label no room either way.
    placeLabel(width - BoundedWidth(valueText, width, widthOf));
    runs.push_back({value, 0, x, CutWithEllipsis(valueText, width - x, widthOf).Text});
    return runs;
}

// ---- View ----------------------------------------------------------------------------------------

void RequestWidgetPaint(QWidget* widget, std::atomic<bool>& posted, const std::function<void()>& paint) {
    if (QThread::currentThread() == widget->thread()) {
        if (TVisualComponent::OnStage(widget))
            paint();
        return;
    }
    // From a refresh thread: one queued paint at a time; it reads the state when it runs.
    if (!posted.exchange(true))
        QMetaObject::invokeMethod(widget, [widget, &posted, paint] {
            posted = false;
            if (TVisualComponent::OnStage(widget))
                paint();
        }, Qt::QueuedConnection);
}

void TTextStateView::AttachPageCopy(const TVisualComponent& frame) {
    SetBackgroundBitmap(&frame.Background());
    SetTemplateHeight(frame.CanvasHeight());
}

void TTextStateView::DetachPageCopy() {
    SetBackgroundBitmap(nullptr);
    SetTemplateHeight(0);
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
    : TTextStateView(parent), TSharedModel(std::move(model)) {
    resize(80, 40);
    model_->SetPaintRequest(PaintRequest());
}

TMonText::~TMonText() { model_->SetPaintRequest(nullptr); }

std::string TMonText::ColorTag(TColor color) { return "<c:" + ColorToString(color) + ">"; }

std::string TMonText::ValueSegment(const std::string& value, TColor color) {
    if (value == NoDataValue)
        return ColorTag(clSilver) + NoDataShown;
    return ColorTag(color) + value;
}

int TMonText::SegmentWidth(const std::string& text, int aaLevel) {
    return widths_.TextWidth(text, bitmap_.Font.Height, aaLevel);
}

void TMonText::Render(const TMonTextState& state) {
    laidOut_.clear(); // pieces of the text the record held until now
    painted_.Record(state, size(), TemplateHeight(), BackgroundBitmap());
    if (!BeginRender(state.TextHeight, clWhite))
        return;
    const int aaLevel = WidgetTextAALevel(bitmap_.Font.Height);
    const int lineHeight = bitmap_.TextHeight(LineHeightSample);
    if (lineHeight <= 0)
        return;
    laidOut_ = LayOut(state, aaLevel, lineHeight);
    TColor color = state.StartColor;
    for (const TTextLineLayout& line : laidOut_)
        DrawLine(line, color, aaLevel, lineHeight);
}

// The lines are pieces of the state's text, which the painted record holds: nothing of a text
// is copied but what a line shows.
std::vector<TTextLineLayout> TMonText::LayOut(const TMonTextState& state, int aaLevel, int lineHeight) {
    const auto fontWidth = [this, aaLevel](const std::string& text) { return SegmentWidth(text, aaLevel); };
    const std::string_view text = state.Text.Get();
    const size_t lineCount = CountTextLines(text);
    const int rows = height() / lineHeight;
    std::vector<TTextLineLayout> layout;
    int row = 0;
    size_t from = 0;
    for (size_t i = 0; i < lineCount; ++i) {
        TTextLineLayout line;
        line.Y = row * lineHeight;
        if (line.Y >= height())
            break;
        line.Segments = SplitColorTags(NextTextLine(text, from));
        // A line wider than the widget starts at its left edge whatever its width.
        const int w = state.Alignment == taLeftJustify ? 0 : PlainTextWidth(line.Segments, width(), fontWidth);
        // Rows no later line needs may take a long value's rest.
        const int spare = std::max(0, rows - row - int(lineCount - i));
        line.Runs = LayoutTextLine(line.Segments, std::max(0, AlignedX(state.Alignment, w, 1)), width(), spare, fontWidth);
        int used = 1;
        for (const TTextRun& run : line.Runs)
            used = std::max(used, run.Row + 1);
        row += used;
        layout.push_back(std::move(line));
    }
    return layout;
}

void TMonText::DrawLine(const TTextLineLayout& line, TColor& color, int aaLevel, int lineHeight) {
    size_t next = 0; // the next segment whose colour tag is still to apply
    auto applyTagsBefore = [&](size_t segment) {
        for (; next < segment; ++next)
            if (line.Segments[next].TagColor)
                color = *line.Segments[next].TagColor;
    };
    for (const TTextRun& run : line.Runs) {
        applyTagsBefore(run.Segment);
        if (!run.Text.empty())
            bitmap_.RenderText(run.X, line.Y + run.Row * lineHeight, run.Text, aaLevel, Color32(color));
    }
    applyTagsBefore(line.Segments.size());
}

} // namespace zt

/*
 * Splits each stored line at the separator, trims a long value to the end that can show, cuts the
 * label to the room the value leaves, and renders both over the page background in the line's
 * colour. The model's AddLine and ClearLines change the lines under its lock without painting;
 * PaintNow then asks the view for one paint. Paint copies the props once and records them for
 * PaintedStateCurrent, prepares the background, then renders line by line from the top. In a
 * frame, the frame's canvas height sets the font height through TemplateHeight.
 */
#include "console/widgets/MonList.h"

#include "console/widgets/ComponentFrame.h"
#include "console/widgets/draw/TextWidth.h"

#include <QEvent>

namespace zt {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What of a value the list draws: a value wider than room shows only its end (the line is
// right-aligned), so the shortest end of whole characters wider than room draws the same
// picture; the whole value otherwise. Ever longer ends are measured, so a long value costs
// what its shown end does.
std::string ShownValueEnd(const std::string& value, int room, const TWidthOf& inkWidth) {
    // Ever longer ends, doubling from 256 bytes: a 1000-byte value tries ends of 256 and 512
    // bytes, then stops because 1024 is not below 1000, and falls back to the whole value if
    // neither end was wider than room.
    for (size_t bytes = 256; bytes < value.size(); bytes *= 2) {
        size_t start = value.size() - bytes;
        // Moving past continuation bytes keeps the end from starting inside a UTF-8 character, so
        // an end can be a few bytes shorter than bytes.
        while (start < value.size() && IsContinuationByte(value[start]))
            ++start;
        std::string end = value.substr(start);
        if (inkWidth(end) > room)
            return end;
    }
    return value;
}

} // namespace

TListLineParts SplitListLine(const std::string& line) {
    const size_t at = line.find(ListLineSeparator);
    if (at == std::string::npos)
        return {line, {}};
    // sizeof counts the array's terminating zero, hence the minus one: the value starts right
    // after the five separator characters.
    return {line.substr(0, at), line.substr(at + sizeof ListLineSeparator - 1)};
}

std::string FitListLabel(std::string label, int available, const std::function<int(const std::string&)>& measure) {
    return CutWithEllipsis(label, available - 1, measure).Text;
}

void TMonListModel::AddLine(const std::string& label, const std::string& value, TColor color) {
    std::lock_guard lock(mutex_);
    props_.Lines.push_back(label + ListLineSeparator + value);
    const size_t index = props_.Lines.size() - 1;
    // Colours only grow, so after ClearLines the vector may already reach this index and is
    // resized only when it does not; the line's colour is set either way.
    if (props_.LineColors.size() < index + 1)
        props_.LineColors.resize(index + 1, clWhite);
    props_.LineColors[index] = color;
}

void TMonListModel::ClearLines() {
    std::lock_guard lock(mutex_);
    // No paint request here: the refilled lines show once PaintNow is called.
    props_.Lines.clear();
}

void TMonListModel::PaintNow() {
    std::lock_guard lock(mutex_);
    PaintLocked();
}

TMonList::TMonList(QWidget* parent, std::shared_ptr<TMonListModel> model)
    : TMonItemView(parent), TSharedModel(std::move(model)) {
    bitmap_.Font.Color = clWhite;
    resize(80, 40);
    // The model holds this request into the view; the destructor clears it so the model never
    // calls a destroyed view.
    model_->SetPaintRequest([this] { RequestPaint(); });
}

TMonList::~TMonList() { model_->SetPaintRequest(nullptr); }

void TMonList::AttachPageCopy(const TVisualComponent& frame) {
    TMonItemView::AttachPageCopy(frame);
    // The lambda keeps a reference to frame, so the frame must outlive the attachment;
    // DetachPageCopy drops the source.
    SetTemplateHeightSource([&frame] { return frame.CanvasHeight(); });
}

void TMonList::DetachPageCopy() {
    TMonItemView::DetachPageCopy();
    SetTemplateHeightSource({});
}

int TMonList::TemplateHeight() const { return templateHeight_ ? templateHeight_() : 1000; }

int TMonList::LineFontHeight() const { return ItemFontHeight(TemplateHeight(), model_->TextHeight()); }

void TMonList::changeEvent(QEvent* event) {
    TMonItemView::changeEvent(event);
    // A font change only schedules a redraw of the bitmap already rendered; it does not render
    // again.
    if (event->type() == QEvent::FontChange)
        update();
}

void TMonList::Paint() {
    const TMonListProps props = model_->Props();
    // Recorded from the same props copy, size, template height and page copy this paint uses, so
    // PaintedStateCurrent compares against exactly what is drawn.
    painted_.Record(props, size(), TemplateHeight(), PageBackground());
    const int fontHeight = LineFontHeight();
    antialiasLevel_ = WidgetTextAALevel(fontHeight);
    PrepareBackground();
    const int lineHeight = LineHeight(fontHeight);
    const auto measure = [this](const std::string& text) { return bitmap_.TextWidth(text, antialiasLevel_); };
    const auto inkWidth = [this, fontHeight](const std::string& text) {
        return textWidth_.InkWidth(text, fontHeight, antialiasLevel_);
    };
    int y = 0;
    for (size_t i = 0; i < props.Lines.size(); ++i) {
        const TListLineParts parts = SplitListLine(props.Lines[i]);
        // Room is the width plus a line height: the value is right-aligned, so a longer value's
        // start falls left of the widget and only its end needs drawing.
        const std::string value = ShownValueEnd(parts.Value, width() + lineHeight, inkWidth);
        const int valueWidth = inkWidth(value);
        // The label gets what the value leaves: a list 80 wide with a value 30 wide leaves 50 for
        // the label and its ellipsis.
        const std::string label = FitListLabel(parts.Label, width() - valueWidth, measure);
        // Lines past the end of LineColors draw white.
        const TColor32 color = Color32(i < props.LineColors.size() ? props.LineColors[i] : clWhite);
        bitmap_.RenderText(1, y, label, antialiasLevel_, color);
        // One pixel from the right edge, as the label starts one pixel from the left; a value
        // wider than the bitmap starts left of 0.
        bitmap_.RenderText(bitmap_.Width() - valueWidth - 1, y, value, antialiasLevel_, color);
        y += lineHeight;
    }
    update();
}

} // namespace zt

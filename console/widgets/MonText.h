#pragma once
// TMonText: the TEXT widget. Lines of value text whose colour changes at "<c:colour>" tags,
// painted over the page background under its frame so that it looks transparent.
//
// The binder writes the state (TMonTextModel) from the refresh thread under the holder's lock,
// usually with NoPaint set; the view paints from it in the GUI thread. A setter that paints
// while NoPaint is off renders at once in the GUI thread, or posts one paint there.
#include "console/core/ColorNames.h"
#include "console/widgets/PageCopyView.h"
#include "console/widgets/PaintedState.h"
#include "console/widgets/draw/Bitmap32Ex.h"
#include "console/widgets/draw/TextWidth.h"
#include "console/widgets/SharedModel.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Values as the property records store them (0 left, 1 right, 2 centre).
enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
TAlignment AlignmentFromByte(uint8_t value); // anything above 2 is centred

// The sample whose rendered height is a line's height.
inline constexpr char LineHeightSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// ---- Lines and colour tags ---------------------------------------------------------------------

// The text split at CR LF, LF or CR; a break at the very end adds no line.
std::vector<std::string> SplitTextLines(const std::string& text);
// The line of text that starts at from, without its break; from moves past the break (to the
// text's end after the last line). The lines SplitTextLines gives, one at a time and uncopied.
std::string_view NextTextLine(std::string_view text, size_t& from);
// How many lines SplitTextLines gives.
size_t CountTextLines(std::string_view text);

// One stretch of a line and the colour tag that ends it. A tag runs from "<" to the next ">";
// the two characters after "<" are skipped and the rest is a colour text. A "<" without a later
// ">" is plain text, as is a ">" outside a tag. Text is a piece of the line split, which must
// outlive the segment: a line may be megabytes long, and what of it shows is a widget's width.
struct TTaggedSegment {
    std::string_view Text;
    bool EndsWithTag = false;
    std::optional<TColor> TagColor; // empty for a colour text that does not read as one
};
std::vector<TTaggedSegment> SplitColorTags(std::string_view line);
std::string StripColorTags(std::string_view line);

// Shortens segment until x + width(segment) <= limit: the last character becomes "...", then
// the character before "..." goes, and a segment of fewer than four characters becomes empty.
// True only when the segment fitted as it was. Characters are UTF-8 code points.
bool FitWithEllipsis(int x, int limit, std::string& segment,
                     const std::function<int(const std::string&)>& width);

// One piece of a laid-out line: segment (its index in the line's segments, which carries the
// colour) drawn at x on row (0 is the line's own row).
struct TTextRun {
    size_t Segment = 0;
    int Row = 0;
    int X = 0;
    std::string Text;
};
// How a line's segments are drawn from x in width. The last segment with text is the value
// (with its unit), the ones before it the label. A line that fits is drawn as it is. Else,
// with spareRows below, the label keeps its row and the value is broken at blanks onto the
// following rows; without them the label is cut with "..." so the value stays whole. The value
// itself is cut only when the label has nothing left to give.
std::vector<TTextRun> LayoutTextLine(const std::vector<TTaggedSegment>& segments, int x, int width, int spareRows,
                                     const std::function<int(const std::string&)>& widthOf);

// One line of the text widget as laid out: its top, its segments (pieces of the text laid out)
// and the pieces drawn.
struct TTextLineLayout {
    int Y = 0;
    std::vector<TTaggedSegment> Segments;
    std::vector<TTextRun> Runs;
};

// ---- State ---------------------------------------------------------------------------------------

// What the text and label models share: a state with TextHeight, Alignment and NoPaint under
// the model's own lock. Setters store and, unless NoPaint is set, ask the view to paint;
// SetNoPaint only stores.
template <typename TState>
class TTextStateModel {
public:
    TTextStateModel() = default;
    TTextStateModel(const TTextStateModel&) = delete;
    TTextStateModel& operator=(const TTextStateModel&) = delete;

    void SetTextHeight(int height) { Store(&TState::TextHeight, height); }
    void SetAlignment(TAlignment alignment) { Store(&TState::Alignment, alignment); }
    void SetNoPaint(bool noPaint) {
        std::lock_guard lock(mutex_);
        state_.NoPaint = noPaint;
    }

    int TextHeight() const { return Snapshot().TextHeight; }
    TAlignment Alignment() const { return Snapshot().Alignment; }
    bool NoPaint() const { return Snapshot().NoPaint; }
    TState Snapshot() const {
        std::lock_guard lock(mutex_);
        return state_;
    }

    // The view's paint request, called under the model's lock. Its owner clears it before it goes.
    void SetPaintRequest(std::function<void()> request) {
        std::lock_guard lock(mutex_);
        paintRequest_ = std::move(request);
    }

protected:
    template <typename T>
    void Store(T TState::*field, const T& value) {
        std::lock_guard lock(mutex_);
        state_.*field = value;
        if (!state_.NoPaint && paintRequest_)
            paintRequest_();
    }

private:
    mutable std::recursive_mutex mutex_;
    TState state_;
    std::function<void()> paintRequest_;
};

// A text that a state, the snapshots taken of it and the record of what was painted share: a
// paint copies the state, and a widget's text may be megabytes long. Texts compare by content.
class TSharedText {
public:
    TSharedText() = default;
    TSharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    TSharedText(const char* text) : TSharedText(std::string(text)) {}
    const std::string& Get() const { return text_ ? *text_ : Empty(); }
    bool operator==(const TSharedText& other) const { return text_ == other.text_ || Get() == other.Get(); }

private:
    static const std::string& Empty();
    std::shared_ptr<const std::string> text_;
};

struct TMonTextState {
    TSharedText Text;
    int TextHeight = 12; // 1/500 of the page canvas height
    TAlignment Alignment = taLeftJustify;
    bool NoPaint = false;
    TColor StartColor = clWhite; // colour before the first tag of a paint
    bool operator==(const TMonTextState&) const = default;
};

class TMonTextModel : public TTextStateModel<TMonTextState> {
public:
    void SetText(std::string text) { Store(&TMonTextState::Text, TSharedText(std::move(text))); }
    void SetStartColor(TColor color) { Store(&TMonTextState::StartColor, color); }
    std::string Text() const { return Snapshot().Text.Get(); }
    TColor StartColor() const { return Snapshot().StartColor; }
};

// ---- View ----------------------------------------------------------------------------------------

// What the text and label views share: the off-screen bitmap over the page background under
// the frame, the Tahoma font sized from the state's text height, the paint on request and the
// mouse hand-on. A subclass renders its own state.
class TTextStateView : public QWidget, public IPageCopyView {
public:
    // What the frame gives: the page background under the widget (not owned; null: none) and
    // the page canvas height (0: the widget has no frame, and 1000 stands in for it).
    void SetBackgroundBitmap(const TBitmap32* bitmap) { background_ = bitmap; }
    void SetTemplateHeight(int canvasHeight) { canvasHeight_ = canvasHeight; }
    int TemplateHeight() const;
    // In a frame: the frame's page copy is the background, and the text follows the height of
    // the frame's canvas.
    void AttachPageCopy(const TVisualComponent& frame) override;
    void DetachPageCopy() override;
    void PageCopyMoved(int canvasHeight) override { SetTemplateHeight(canvasHeight); }
    int PixelTextHeight() const;
    // 1 with SmoothEdges on and a font of 16 pixels or more, else 0.
    int AALevel() const;
    int LineHeight();

    // Renders the state into the bitmap at once and schedules the copy to the screen.
    void Paint();
    const TBitmap32Ex& Bitmap() const { return bitmap_; }

    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    explicit TTextStateView(QWidget* parent);

    // For the model: renders at once in the GUI thread, or posts one paint there.
    std::function<void()> PaintRequest();
    const TBitmap32* BackgroundBitmap() const { return background_; }
    virtual int StateTextHeight() const = 0;
    virtual void RenderSnapshot() = 0;
    // Sizes the bitmap to the widget, sets the font and lays the page background down; false
    // when the font has no height and nothing more is drawn.
    bool BeginRender(int textHeight, TColor fontColor);
    // Where a line textWidth wide starts; left is the start of a left-aligned line.
    int AlignedX(TAlignment alignment, int textWidth, int left) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    TBitmap32Ex bitmap_;
    TTextWidthObject widths_;

private:
    const TBitmap32* background_ = nullptr;
    int canvasHeight_ = 0;
    std::atomic<bool> paintPosted_{false};
};

class TMonText : public TTextStateView, public TSharedModel<TMonTextModel> {
public:
    explicit TMonText(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonText() override;

    // What a binder writes for a value: its colour tag, then the text; the no-data value
    // "~~@~~" shows as "[No data]" in silver.
    static std::string ColorTag(TColor color);
    static std::string ValueSegment(const std::string& value, TColor color);
    // The lines as the last paint laid them out (GUI thread); their segments are pieces of the
    // text that paint drew, which the painted record holds.
    const std::vector<TTextLineLayout>& LaidOut() const { return laidOut_; }
    // Whether Paint would render the very picture it rendered last (the same state, size,
    // canvas height and page copy): the refresh cycle's repaint skips it then.
    bool PaintedStateCurrent() const {
        return painted_.Same(model_->Snapshot(), size(), TemplateHeight(), BackgroundBitmap());
    }

protected:
    int StateTextHeight() const override { return model_->TextHeight(); }
    void RenderSnapshot() override { Render(model_->Snapshot()); }

private:
    void Render(const TMonTextState& state);
    // The lines of the state as Render draws them (GUI thread; the font set by BeginRender).
    std::vector<TTextLineLayout> LayOut(const TMonTextState& state, int aaLevel, int lineHeight);
    void DrawLine(const TTextLineLayout& line, TColor& color, int aaLevel, int lineHeight);
    int SegmentWidth(const std::string& text, int aaLevel);

    std::vector<TTextLineLayout> laidOut_;
    TPaintedState<TMonTextState> painted_;
};

// Shared by the text and label views: the sender's paint request in the GUI thread, or one
// queued paint from another thread.
void RequestWidgetPaint(QWidget* widget, std::atomic<bool>& posted, const std::function<void()>& paint);

} // namespace zt

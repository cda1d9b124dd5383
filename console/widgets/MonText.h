#pragma once
// TMonText: the TEXT widget. Lines of value text whose colour changes at "<c:colour>" tags,
// painted over the page background under its frame so that it looks transparent.
//
// The binder writes the state (TMonTextModel) from the refresh thread under the holder's lock,
// usually with NoPaint set; the view paints from it in the GUI thread. A setter that paints
// while NoPaint is off renders at once in the GUI thread, or posts one paint there.
#include "console/core/ColorNames.h"
#include "console/widgets/draw/Bitmap32Ex.h"
#include "console/widgets/draw/TextWidth.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

// One stretch of a line and the colour tag that ends it. A tag runs from "<" to the next ">";
// the two characters after "<" are skipped and the rest is a colour text. A "<" without a later
// ">" is plain text, as is a ">" outside a tag.
struct TTaggedSegment {
    std::string Text;
    bool EndsWithTag = false;
    std::optional<TColor> TagColor; // empty for a colour text that does not read as one
};
std::vector<TTaggedSegment> SplitColorTags(const std::string& line);
std::string StripColorTags(const std::string& line);

// Shortens segment until x + width(segment) <= limit: the last character becomes "...", then
// the character before "..." goes, and a segment of fewer than four characters becomes empty.
// True only when the segment fitted as it was. Characters are UTF-8 code points.
bool FitWithEllipsis(int x, int limit, std::string& segment,
                     const std::function<int(const std::string&)>& width);

// ---- State ---------------------------------------------------------------------------------------

struct TMonTextState {
    std::string Text;
    int TextHeight = 12; // 1/500 of the page canvas height
    TAlignment Alignment = taLeftJustify;
    bool NoPaint = false;
    TColor StartColor = clWhite; // colour before the first tag of a paint
};

class TMonTextModel {
public:
    TMonTextModel() = default;
    TMonTextModel(const TMonTextModel&) = delete;
    TMonTextModel& operator=(const TMonTextModel&) = delete;

    // Setters store and, unless NoPaint is set, ask the view to paint. SetNoPaint only stores.
    void SetText(const std::string& text);
    void SetTextHeight(int height);
    void SetAlignment(TAlignment alignment);
    void SetStartColor(TColor color);
    void SetNoPaint(bool noPaint);

    std::string Text() const;
    int TextHeight() const;
    TAlignment Alignment() const;
    TColor StartColor() const;
    bool NoPaint() const;
    TMonTextState Snapshot() const;

    // The view's paint request, called under the model's lock. Its owner clears it before it goes.
    void SetPaintRequest(std::function<void()> request);

private:
    template <typename T>
    void Store(T TMonTextState::*field, const T& value);

    mutable std::recursive_mutex mutex_;
    TMonTextState state_;
    std::function<void()> paintRequest_;
};

// ---- View ----------------------------------------------------------------------------------------

class TMonText : public QWidget {
public:
    explicit TMonText(QWidget* parent = nullptr,
                      std::shared_ptr<TMonTextModel> model = std::make_shared<TMonTextModel>());
    ~TMonText() override;

    TMonTextModel& Model() { return *model_; }
    std::shared_ptr<TMonTextModel> SharedModel() { return model_; }

    // What the frame gives: the page background under the widget (not owned; null: none) and
    // the page canvas height (0: the widget has no frame, and 1000 stands in for it).
    void SetBackgroundBitmap(const TBitmap32* bitmap) { background_ = bitmap; }
    void SetTemplateHeight(int canvasHeight) { canvasHeight_ = canvasHeight; }
    int TemplateHeight() const;
    int PixelTextHeight() const;
    // 1 with SmoothEdges on and a font of 16 pixels or more, else 0.
    int AALevel() const;
    int LineHeight();

    // Renders the state into the bitmap at once and schedules the copy to the screen.
    void Paint();
    const TBitmap32Ex& Bitmap() const { return bitmap_; }

    // What a binder writes for a value: its colour tag, then the text; the no-data value
    // "~~@~~" shows as "[No data]" in silver.
    static std::string ColorTag(TColor color);
    static std::string ValueSegment(const std::string& value, TColor color);

    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void RequestPaint();
    void Render(const TMonTextState& state);
    void DrawLine(int x, int y, const std::string& line, TColor& color, int aaLevel);
    int SegmentWidth(const std::string& text, int aaLevel);

    std::shared_ptr<TMonTextModel> model_;
    TBitmap32Ex bitmap_;
    TTextWidthObject widths_;
    const TBitmap32* background_ = nullptr;
    int canvasHeight_ = 0;
    std::atomic<bool> paintPosted_{false};
};

// Shared by the text and label views: the sender's paint request in the GUI thread, or one
// queued paint from another thread.
void RequestWidgetPaint(QWidget* widget, std::atomic<bool>& posted, const std::function<void()>& paint);

} // namespace zt

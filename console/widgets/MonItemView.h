#pragma once
// What the gauge, needle gauge, container and list widgets share: a state model with its own
// lock that binders write from any thread (TMonItemModel), and a view (TMonItemView) that
// renders it into an off-screen bitmap over the component frame's copy of the page, so the
// widget looks transparent, and shows that bitmap.
//
// A write that paints calls the model's paint request unless NoPaint is set; the view then
// renders at once in the GUI thread or posts one render there from another thread.
#include "console/widgets/PageCopyView.h"
#include "console/widgets/PaintedState.h"
#include "console/widgets/draw/Bitmap32Ex.h"
#include "console/widgets/draw/TextWidth.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

// Text antialiasing of widget text: level 1 for fonts of 16 pixels and more while the
// SmoothEdges setting is on, else 0.
int WidgetTextAALevel(int fontHeight);
// TemplateHeight x height / 500, to the nearest integer (halves to even).
int ItemFontHeight(int templateHeight, int textHeight);

template <typename TProps>
class TMonItemModel {
public:
    TMonItemModel() = default;
    TMonItemModel(const TMonItemModel&) = delete;
    TMonItemModel& operator=(const TMonItemModel&) = delete;

    TProps Props() const {
        std::lock_guard lock(mutex_);
        return props_;
    }
    // Stored only: writes do not paint while it is set (binders set it around their changes).
    bool NoPaint() const { return noPaint_; }
    void SetNoPaint(bool noPaint) { noPaint_ = noPaint; }

    // The view's request, called under the model's lock; its owner clears it before it goes.
    void SetPaintRequest(std::function<void()> request) {
        std::lock_guard lock(mutex_);
        paintRequest_ = std::move(request);
    }

protected:
    template <typename T>
    void SetProp(T TProps::*field, const T& value, bool paint) {
        std::lock_guard lock(mutex_);
        props_.*field = value;
        if (paint)
            PaintLocked();
    }
    void PaintLocked() {
        if (!noPaint_ && paintRequest_)
            paintRequest_();
    }

    mutable std::recursive_mutex mutex_;
    TProps props_;

private:
    std::atomic<bool> noPaint_{false};
    std::function<void()> paintRequest_;
};

class TMonItemView : public QWidget, public IPageCopyView {
public:
    explicit TMonItemView(QWidget* parent);

    // The component frame's copy of the page under the widget's parent, the rectangle under
    // the widget being its geometry in the parent. Unset: the widget is in no frame; set but
    // answering null: the frame holds no copy and the bitmap is cleared instead.
    void SetPageBackground(std::function<const TBitmap32*()> source);
    bool InFrame() const { return static_cast<bool>(pageBackground_); }
    // The item of a component's holder: nothing of it shows while that holder sits in no
    // component frame (its page is not on show), so it paints nothing then; the frame repaints
    // every item when it takes the holder in.
    void SetShownInFrameOnly(bool on) { shownInFrameOnly_ = on; }
    // In a frame: the page background is the frame's copy, null while the copy is empty.
    void AttachPageCopy(const TVisualComponent& frame) override;
    void DetachPageCopy() override;

    // Renders into the bitmap and shows it (GUI thread).
    virtual void Paint() = 0;
    // Whether Paint would render the very picture it rendered last (the same state, size and
    // page copy): the refresh cycle's repaint skips such a view.
    virtual bool PaintedStateCurrent() const { return false; }

    const TBitmap32Ex& Bitmap() const { return bitmap_; }
    // Where the last paint put the item's captions, in the widget's coordinates: each text's
    // drawn width, outline included, by its font height.
    const std::vector<QRect>& CaptionRects() const { return captionRects_; }
    int AntialiasLevel() const { return antialiasLevel_; }
    // lines as drawn across the item's width from fontHeight (FitLines): the last valueLines
    // whole, the font lowered for them; titles cut with an ellipsis. Outlines included. Kept
    // while the width and the texts' length class stay (TFitMemo).
    TFittedLines FittedLines(const std::vector<std::string>& lines, size_t valueLines, int fontHeight);
    // A caption whose last line is the value, as drawn across the item's width (FitCaption).
    TFittedLines FittedCaption(const std::vector<std::string>& lines, int fontHeight);
    // How many fits were measured rather than kept from an earlier paint.
    int MeasuredFits() const { return fits_.Measured(); }

    // Called after the default handling with the widget's own coordinates.
    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    // The model's paint request: at once in the GUI thread when CanPaintNow, else one queued
    // render that checks again when it runs.
    void RequestPaint();
    virtual bool CanPaintNow() const = 0;
    // Not hidden (the holder hides items it does not show), and not off stage (above).
    bool ItemVisible() const;
    // Sizes the bitmap to the widget and copies the page under it, or clears it.
    void PrepareBackground();
    // The page copy PrepareBackground draws over (null: none).
    const TBitmap32* PageBackground() const { return pageBackground_ ? pageBackground_() : nullptr; }
    // Where the widget's top-left corner lies in the page copy: its place in its parent.
    virtual QPoint BackgroundOffset() const { return pos(); }
    // The rendered height of TextSample at a font height.
    int LineHeight(int fontHeight);
    // Renders text centred across the item at row y, in white (outlined: black around it).
    void RenderCentred(const std::string& text, int y, int fontHeight, bool outlined);
    // Renders text in white at (x, y) and notes where (CaptionRects, its inked width: such a
    // text is placed by its ink).
    void RenderCaption(int x, int y, const std::string& text, int fontHeight);

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    TBitmap32Ex bitmap_;
    TTextWidthObject textWidth_;
    std::vector<QRect> captionRects_;
    int antialiasLevel_ = 0;

private:
    void CopyFontToBitmap();
    // The drawn width of a line at a font height, outlines included.
    int DrawnWidth(const std::string& line, int fontHeight);

    TFitMemo fits_;
    std::function<const TBitmap32*()> pageBackground_;
    std::atomic<bool> paintPosted_{false};
    bool shownInFrameOnly_ = false;
};

} // namespace zt

#pragma once
// What the spinner and bouncer items share: the published properties that binders write (from
// the refresh thread, under the holder's lock), the changes flagged for the GUI thread, the
// item, caption and frame bitmaps under the frame lock, and the animation thread.
//
// Locks, in order: the animation thread's own lock, then FrameLock, then the state lock (a
// leaf: held only to read or write fields). No setter holds a lock while it runs or stops the
// thread, because stopping waits for a step that takes FrameLock and the state lock.
//
// Threads: any thread may call the setters. Rendering (frames, texts: the drawing layer is GUI
// thread only) happens in the GUI thread; a setter called elsewhere that would render flags the
// work instead and asks the view to run RunDeferred in the GUI thread. The animation thread only
// blends finished bitmaps into the item bitmap and asks the view for a repaint, which is always
// a queued call.
#include "console/core/ColorNames.h"
#include "console/core/Lock.h"
#include "console/widgets/TextSample.h"
#include "console/widgets/TimerThread.h"
#include "console/widgets/draw/Bitmap32Ex.h"
#include "console/widgets/draw/TextWidth.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zt {

// Text height in 1/500 of the template height, as a font cell height in pixels.
int ItemTextFontHeight(int templateHeight, int textHeight);
// Level 1 with SmoothEdges on and a font of at least 16 pixels, else 0.
int ItemAntialiasLevel(bool smoothEdges, int fontHeight);
// Speed limited to max above and min below (in that order).
float LimitSpeed(float value, float minSpeed, float maxSpeed);
// slowest - (speed - min) / (max - min) x 100 to the nearest integer; 120 when max is not above min.
int SpeedInterval(float speed, float minSpeed, float maxSpeed, int slowest);

class TAnimatedItem : public ITimerTarget {
public:
    ~TAnimatedItem() override;
    TAnimatedItem(const TAnimatedItem&) = delete;
    TAnimatedItem& operator=(const TAnimatedItem&) = delete;

    // ---- Published properties (any thread) ---------------------------------------------------
    TColor Color() const;
    // A different colour sets RenderPending.
    void SetColor(TColor color);
    float Speed() const;
    virtual void SetSpeed(float value) = 0;
    float MinSpeed() const;
    float MaxSpeed() const;
    // Store the bound, then write Speed again.
    void SetMinSpeed(float value);
    void SetMaxSpeed(float value);
    std::vector<std::string> Text() const;
    virtual void SetText(std::vector<std::string> lines) = 0;
    int TextHeight() const;
    int TemplateHeight() const;
    virtual void SetTextHeight(int value) = 0;
    virtual void SetTemplateHeight(int value) = 0;
    bool Enabled() const;
    virtual void SetEnabled(bool value) = 0;
    // The item's own visibility: it also runs or stops the animation. Shown, the item renders
    // the pictures its steps blend if they are out of date (see RenderLooks).
    bool Visible() const;
    void SetVisible(bool value);
    // Painting suspended: interval and run-state changes of a visible item wait for ApplyPending.
    bool NoPaint() const;
    void SetNoPaint(bool value);
    // Family and weight of the bitmaps' font (its height follows TextHeight).
    TFont32 Font() const;
    virtual void SetFont(const TFont32& font) = 0;
    std::string InstanceKey() const;
    void SetInstanceKey(const std::string& key);
    // Back to what a new item of the kind's colour publishes, through the setters (a spare that
    // its holder takes back).
    void ResetPublished(TColor freshColor);

    // The holder sits in a component frame (painting goes to the screen only then).
    bool InFrame() const;
    void SetInFrame(bool value);
    // The item's size in pixels; the view sets it and then runs Resize.
    QSize Size() const;
    void SetSize(QSize size);
    // Copies the page under the item into the item bitmap (GUI thread, FrameLock held); without
    // it the item bitmap is cleared to opaque black.
    void SetBackgroundSource(std::function<void(TBitmap32& itemBitmap)> source);

    // ---- GUI thread ---------------------------------------------------------------------------
    virtual void Resize() = 0;
    virtual void Paint() = 0;
    virtual void ApplyPending() = 0;
    // Runs what setters in other threads flagged (texts, resize, paint).
    void RunDeferred();

    // ---- Animation ----------------------------------------------------------------------------
    TTimerThread& TimerThread() { return timer_; }
    // Terminates the animation thread and waits for it (bounded, see TTimerThread::WaitFor).
    void StopTimerThread() { timer_.WaitFor(); }
    int FrameIndex() const;

    // ---- Flagged changes (what ApplyPending will apply) ---------------------------------------
    int PendingInterval() const; // -1: none
    int PendingRun() const;      // -1: none, 0 stop, 1 run
    bool RenderPending() const;

    // ---- The view -----------------------------------------------------------------------------
    // The view's request: called from any thread, it must only queue a call of the view's
    // service step (RunDeferred, visibility, copy to the screen) in the GUI thread.
    void SetViewRequest(std::function<void()> request);
    // A copy of the item bitmap, taken under FrameLock.
    QImage ItemImage() const;
    // The texts the item bitmap shows (TBitmap32::DrawnTexts), taken under FrameLock.
    std::vector<TBitmap32::TDrawnText> DrawnTexts() const;
    TLock& FrameLock() const { return frameLock_; }

    bool CanAnimate() const override;

    // Where the last rendering put the item's caption lines (titles and value), in the item's
    // coordinates: each line's drawn width, outline included, by its line height.
    std::vector<QRect> CaptionRects() const;

    // lines as drawn in width from the item's font height: the last valueLines whole, the font
    // lowered for them; titles cut with an ellipsis (GUI thread: it measures with textWidths_).
    TFittedLines FittedLines(std::vector<std::string> lines, size_t valueLines, int width);

protected:
    TAnimatedItem(TColor color, QSize size, TTimerThread::TStepFailure onFailure,
                  std::shared_ptr<IAnimationClock> clock);

    enum : unsigned { dwRenderText = 1, dwResize = 2, dwPaint = 4, dwRenderLooks = 8 };
    static bool OnGuiThread();
    // Runs work now in the GUI thread, else flags it and asks the view.
    void NowOrFlagged(void (TAnimatedItem::*now)(), unsigned work);
    void RenderTextSoon();
    void ResizeSoon();
    void PaintSoon();
    virtual void RenderTextNow() {}
    // GUI thread: renders the pictures the animation steps blend (spinner frames, bouncer
    // sprites) unless they are current for the item's size and colour. A hidden item leaves
    // them to its showing: a page set's items are made and sized on pages that may never be
    // shown, and a shown page's items are sized several times on the way to the screen.
    virtual void RenderLooks() = 0;
    void RenderLooksSoon();
    void RequestView();
    bool PaintAllowed() const; // NoPaint off, in a frame, visible
    // Asks for the copy to the screen when in a frame and visible.
    void DrawToCanvas();
    int TextFontHeight() const;
    int AntialiasLevel() const;
    int AntialiasLevelAt(int fontHeight) const;
    // The rendered height of TextSample in bitmap's font at fontHeight.
    static int LineHeight(TBitmap32& bitmap, int fontHeight);
    // Item bitmap sized to the item, with the background (FrameLock held).
    void PrepareItemBitmap();
    void SetRunningNow(bool run) { timer_.SetRunning(run); }

    static constexpr float FreshSpeed = 0, FreshMinSpeed = 0, FreshMaxSpeed = 100;
    static constexpr int FreshTextHeight = 12;

    mutable std::recursive_mutex mutex_; // the state lock
    TColor color_;
    float speed_ = FreshSpeed, minSpeed_ = FreshMinSpeed, maxSpeed_ = FreshMaxSpeed;
    std::vector<std::string> text_;
    int textHeight_ = FreshTextHeight, templateHeight_ = 1000;
    bool enabled_ = false, visible_ = false, noPaint_ = false, inFrame_ = false;
    TFont32 font_;
    std::string instanceKey_;
    QSize size_;
    int frameIndex_ = 0;
    // Flagged changes for ApplyPending.
    int pendingInterval_ = -1;
    int pendingRun_ = -1; // -1 none, 0 stop, 1 run
    bool renderPending_ = false;
    // The colour the last Resize chose for the pictures (Color, silver when disabled); none
    // before the first. The pictures are rendered in it whenever they are rendered.
    std::optional<TColor> looksColour_;

    mutable TLock frameLock_; // FrameLock: the bitmaps below
    TBitmap32Ex itemBitmap_;
    TBitmap32 textBitmap_;
    int textX_ = 0, textY_ = 0;
    std::vector<QRect> titleRects_, valueRects_; // CaptionRects
    std::function<void(TBitmap32&)> background_;
    TTextWidthObject textWidths_; // GUI thread

    TTimerThread timer_;

private:
    std::atomic<unsigned> deferred_{0};
    std::mutex requestMutex_;
    std::function<void()> viewRequest_;
};

// The view of one item: copies its item bitmap to the screen and serves its requests in the GUI
// thread. Mouse presses, releases and moves go to the handlers with the item's own coordinates.
class TAnimatedItemView : public QWidget {
public:
    ~TAnimatedItemView() override;

    TAnimatedItem& Item() { return *item_; }
    std::shared_ptr<TAnimatedItem> SharedItem() { return item_; }
    // The queued service step, run at once (tests, holders that lay out in the GUI thread).
    void ServiceNow();
    // GUI thread: the item's own visibility set and the view served at once, the requests the
    // change makes included (none of them is queued as well).
    void ShowNow(bool show);

    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    TAnimatedItemView(std::shared_ptr<TAnimatedItem> item, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PostService();

    std::shared_ptr<TAnimatedItem> item_;
    std::atomic<bool> posted_{false};
};

} // namespace zt

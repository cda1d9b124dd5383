/*
 * Renders and animates the spinner item on top of TAnimatedItem. Frames are pies drawn by
 * RenderFrame and shared through SharedFrame between spinners of equal size, colour and frame
 * number. RenderLooks takes all 24 frames or only the resting one, and RenderText builds the
 * caption bitmap; each of these keeps a key so it redraws only when its inputs change. Setters
 * store their values under mutex_, while the frames, the caption bitmap and its position are
 * guarded by frameLock_. When a visible item has NoPaint set, interval and run-state changes wait
 * as pending values until ApplyPending.
 */
#include "console/widgets/MonSpinner.h"

#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>

namespace zt {

namespace {

// Twenty-four segments of pi / 24 span half a circle; the second pie of each pair in RenderFrame
// fills the opposite half.
constexpr double SegmentAngle = std::numbers::pi / 24;
// Each pie reaches a fifth of a segment into the next, so no seam shows between them.
constexpr double SegmentOverlap = std::numbers::pi / 120;

std::unique_ptr<TBitmap32Ex> RenderFrame(QSize size, TColor colour, int frame) {
    auto bitmap = std::make_unique<TBitmap32Ex>();
    bitmap->SetSize(size.width(), size.height());
    bitmap->DrawMode = dmBlend;
    bitmap->Clear(0);
    // For a 120 x 100 item the centre is (59.5, 49.5), with a horizontal radius of 58.5 and a
    // vertical radius of 49.5.
    const double cx = (size.width() - 1) / 2.0, cy = (size.height() - 1) / 2.0;
    const TFixedPoint centre{FixedFromFloat(cx), FixedFromFloat(cy)};
    const TFixed rx = FixedFromFloat(cx - 1), ry = FixedFromFloat(cy);
    // Each frame turns the whole pattern one segment further, so frame 24 would look like frame 0.
    const double offset = SegmentAngle * frame;
    for (int i = 0; i < TMonSpinner::FrameCount; ++i) {
        const double start = i * SegmentAngle, end = start + SegmentAngle + SegmentOverlap;
        // Segment i takes step i + 1 of FrameCount on the gradient from black to the colour, so
        // the sweep shades from dark to bright around each half.
        const TColor32 c = Color32(GradientColor(clBlack, colour, TMonSpinner::FrameCount, i + 1));
        bitmap->DrawPie(centre, rx, ry, offset + start, offset + end, c, dfFill);
        bitmap->DrawPie(centre, rx, ry, offset + start + std::numbers::pi, offset + end + std::numbers::pi, c,
                        dfFill);
    }
    return bitmap;
}

// Spinners of one size and colour turn through the same frames, and a page's spinners are
// mostly alike: a frame is four dozen antialiased pies, drawn once for all of them. The table
// keeps none alive itself; a frame goes with the last spinner holding it.
std::shared_ptr<const TBitmap32Ex> SharedFrame(QSize size, TColor colour, int frame) {
    using TKey = std::tuple<int, int, TColor, int>;
    static std::mutex mutex;
    static std::map<TKey, std::weak_ptr<const TBitmap32Ex>> drawn;
    // Dead entries are removed only when the table reaches this size. The next threshold is twice
    // the live entries left, but at least 64; for example, 80 live entries move it to 160.
    static size_t pruneAt = 64;
    const TKey key{size.width(), size.height(), colour, frame};
    {
        // A weak entry whose frame has been released counts as missing and is drawn again.
        const std::lock_guard hold(mutex);
        if (const auto found = drawn.find(key); found != drawn.end())
            if (std::shared_ptr<const TBitmap32Ex> bitmap = found->second.lock())
                return bitmap;
    }
    // Drawing happens outside the lock, so other spinners are not held up. Two threads missing the
    // same key may both draw, and the later store replaces the earlier one while each caller keeps
    // its own bitmap.
    std::shared_ptr<const TBitmap32Ex> bitmap = RenderFrame(size, colour, frame);
    const std::lock_guard hold(mutex);
    drawn[key] = bitmap;
    if (drawn.size() >= pruneAt) {
        std::erase_if(drawn, [](const auto& entry) { return entry.second.expired(); });
        pruneAt = std::max<size_t>(64, 2 * drawn.size());
    }
    return bitmap;
}

} // namespace

TMonSpinner::TMonSpinner(std::shared_ptr<IAnimationClock> clock)
    : TAnimatedItem(FreshColor, QSize(120, 100), TTimerThread::sfEndThread, std::move(clock)) {}

// The timer thread is stopped before the spinner's members are destroyed.
TMonSpinner::~TMonSpinner() { StopTimerThread(); }

void TMonSpinner::SetSpeed(float value) {
    int interval;
    bool now;
    {
        std::lock_guard lock(mutex_);
        speed_ = LimitSpeed(value, minSpeed_, maxSpeed_);
        // The speed is clamped to the current minimum and maximum before the interval is derived,
        // so an out-of-range value gives the nearest end interval.
        interval = SpeedInterval(speed_, minSpeed_, maxSpeed_, SlowestInterval);
        pendingInterval_ = interval;
        // The pending interval is always recorded, so ApplyPending sets it again even after it has
        // been applied here.
        now = !visible_ || !noPaint_;
    }
    if (now)
        timer_.SetInterval(interval);
}

void TMonSpinner::CaptionChanged() {
    RenderTextSoon();
    // The caption is always scheduled for rendering; a repaint is scheduled only while painting is
    // allowed.
    if (PaintAllowed())
        PaintSoon();
}

void TMonSpinner::SetText(std::vector<std::string> lines) {
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(lines);
    }
    CaptionChanged();
}

void TMonSpinner::SetTextHeight(int value) {
    {
        std::lock_guard lock(mutex_);
        textHeight_ = value;
    }
    CaptionChanged();
}

void TMonSpinner::SetTemplateHeight(int value) {
    {
        std::lock_guard lock(mutex_);
        templateHeight_ = value;
    }
    CaptionChanged();
}

void TMonSpinner::SetFont(const TFont32& font) {
    {
        std::lock_guard lock(mutex_);
        font_ = font;
    }
    CaptionChanged();
}

void TMonSpinner::SetEnabled(bool value) {
    bool noPaint;
    {
        std::lock_guard lock(mutex_);
        enabled_ = value;
        noPaint = noPaint_;
    }
    RenderTextSoon();
    // Enabling needs all frames in the new colour, while disabling keeps the resting frame already
    // present.
    if (value)
        RenderLooksSoon(); // a disabled spinner holds its resting frame only
    if (!noPaint) {
        SetRunningNow(value);
        return;
    }
    std::lock_guard lock(mutex_);
    // 1 or 0 here; -1 means nothing is pending.
    pendingRun_ = value ? 1 : 0;
}

void TMonSpinner::Resize() {
    // Off the GUI thread the work is only scheduled, and Resize then runs again on the GUI thread.
    if (!OnGuiThread()) {
        ResizeSoon();
        return;
    }
    // The animation stops while the looks are replaced and starts again only for an enabled
    // spinner.
    SetRunningNow(false);
    QSize size;
    bool enabled, noPaint;
    {
        std::lock_guard lock(mutex_);
        size = size_;
        enabled = enabled_;
        noPaint = noPaint_;
        // looksColour_ stays empty until the first Resize, so an earlier RenderLooks draws the
        // caption but no frames.
        looksColour_ = enabled ? color_ : clSilver;
    }
    RenderLooks();
    {
        TLockGuard frame(frameLock_);
        // The caption is centred again for the new size, for example at x = 60 - 20 = 40 for a
        // 40-pixel-wide caption in a 120-pixel item.
        textX_ = RoundPixel(size.width() / 2.0 - textBitmap_.Width() / 2.0);
        textY_ = RoundPixel(size.height() / 2.0 - textBitmap_.Height() / 2.0);
    }
    if (!enabled)
        return;
    if (!noPaint) {
        SetRunningNow(true);
        return;
    }
    std::lock_guard lock(mutex_);
    pendingRun_ = 1;
}

void TMonSpinner::RenderLooks() {
    RenderText();
    TFramesKey wanted;
    {
        std::lock_guard lock(mutex_);
        // A hidden spinner renders nothing now; the work is done once it is visible and rendered
        // again.
        if (!visible_ || !looksColour_)
            return;
        wanted = {size_, *looksColour_, enabled_};
    }
    {
        TLockGuard frame(frameLock_);
        if (framesKey_ == wanted)
            return;
    }
    std::vector<std::shared_ptr<const TBitmap32Ex>> frames;
    // A zero size leaves the frame list empty, and NextFrame then draws nothing.
    if (wanted.Size.width() > 0 && wanted.Size.height() > 0) {
        frames.resize(FrameCount);
        // A disabled spinner fetches only frame 1, leaving the other 23 null, so FramesBuilt
        // reports 1.
        for (int p = 0; p < FrameCount; ++p)
            if (wanted.AllFrames || p == RestingFrame)
                frames[size_t(p)] = SharedFrame(wanted.Size, wanted.Colour, p);
    }
    // The new list replaces the old one under the lock; the old bitmaps are freed here unless
    // other spinners still share them.
    TLockGuard frame(frameLock_);
    frames_ = std::move(frames);
    framesKey_ = wanted;
}

void TMonSpinner::RenderText() {
    if (!OnGuiThread()) {
        RenderTextSoon();
        return;
    }
    const bool smoothEdges = GetSetting(&TSettings::SmoothEdges);
    TCaptionKey wanted;
    {
        std::lock_guard lock(mutex_);
        // A hidden spinner's caption waits for its showing (RenderLooks): the binders and the
        // holder set its texts, heights and font many times over on pages that may never show.
        if (!visible_)
            return;
        // The key holds everything the caption bitmap is drawn from, with the font height already
        // derived from the template and text heights.
        wanted = {text_, font_.Name, font_.Bold, size_, ItemTextFontHeight(templateHeight_, textHeight_), smoothEdges};
    }
    {
        TLockGuard frame(frameLock_);
        if (captionKey_ == wanted)
            return;
    }
    // The last line is the value: the font is lowered until it fits, titles are cut instead.
    const TFittedLines fitted = FittedLines(wanted.Text, 1, wanted.Size.width());
    const std::vector<std::string>& lines = fitted.Lines;
    const int fontHeight = fitted.FontHeight, aa = ItemAntialiasLevel(smoothEdges, fontHeight);
    std::vector<int> widths;
    for (const std::string& line : lines)
        widths.push_back(textWidths_.InkWidth(line, fontHeight, aa));
    // With no lines the widest is 0, so the bitmap is 2 x 2.
    const int widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());

    TLockGuard frame(frameLock_);
    textBitmap_.Font.Name = wanted.FontName;
    textBitmap_.Font.Bold = wanted.Bold;
    const int lineHeight = LineHeight(textBitmap_, fontHeight);
    // Two pixels are added each way for the outline. For example, two lines of height 14 with the
    // widest at 50 give a 52 x 30 bitmap.
    textBitmap_.SetSize(widest + 2, int(lines.size()) * lineHeight + 2);
    textBitmap_.Clear(0);
    textBitmap_.Font.Color = clWhite;
    for (size_t k = 0; k < lines.size(); ++k) {
        const int x = RoundPixel(textBitmap_.Width() / 2.0 - widths[k] / 2.0);
        textBitmap_.RenderOutlinedText(x, int(k) * lineHeight, lines[k], aa);
    }
    const QSize size = wanted.Size;
    textX_ = RoundPixel(size.width() / 2.0 - textBitmap_.Width() / 2.0);
    textY_ = RoundPixel(size.height() / 2.0 - textBitmap_.Height() / 2.0);
    valueRects_.clear();
    // One rectangle per line in item coordinates, over the line's ink with one extra pixel on each
    // side.
    for (size_t k = 0; k < lines.size(); ++k)
        valueRects_.emplace_back(textX_ + RoundPixel(textBitmap_.Width() / 2.0 - widths[k] / 2.0) - 1,
                                 textY_ + int(k) * lineHeight, widths[k] + 2, lineHeight);
    captionKey_ = std::move(wanted);
}

void TMonSpinner::NextFrame() {
    int index;
    {
        std::lock_guard lock(mutex_);
        // The index wraps from 23 to 0.
        frameIndex_ = (frameIndex_ + 1) % FrameCount;
        index = frameIndex_;
    }
    {
        TLockGuard frame(frameLock_);
        try {
            // A null or missing frame draws nothing, so the item bitmap keeps its previous
            // picture.
            if (index < int(frames_.size()) && frames_[size_t(index)]) {
                itemBitmap_.Draw(0, 0, *frames_[size_t(index)]);
                // The caption is blended after the frame, so it stays on top of the sweep.
                itemBitmap_.Draw(textX_, textY_, textBitmap_);
            }
        } catch (...) {
            // A failed composition leaves the last frame on show.
        }
    }
    if (PaintAllowed())
        DrawToCanvas();
}

void TMonSpinner::TimerStep() {
    NextFrame();
    // The canvas is drawn after every step, whether or not PaintAllowed holds.
    DrawToCanvas();
}

void TMonSpinner::Paint() {
    if (!OnGuiThread()) {
        PaintSoon();
        return;
    }
    if (!Visible())
        return;
    TLockGuard frame(frameLock_);
    PrepareItemBitmap();
    if (Enabled())
        return; // the thread's next step draws it
    {
        std::lock_guard lock(mutex_);
        // One below RestingFrame, so the increment in NextFrame lands on it: 0 becomes 1.
        frameIndex_ = RestingFrame - 1;
    }
    NextFrame();
    DrawToCanvas();
}

void TMonSpinner::ApplyPending() {
    int interval, run;
    {
        std::lock_guard lock(mutex_);
        // Each value is taken and reset in one hold of the lock, so a value set meanwhile waits
        // for the next call.
        interval = pendingInterval_;
        pendingInterval_ = -1;
        run = pendingRun_;
        pendingRun_ = -1;
    }
    if (interval >= 0)
        timer_.SetInterval(interval);
    // The run state is applied only when it differs from the timer's state, and then the looks are
    // rebuilt through ResizeSoon.
    if (run >= 0 && (run == 1) != timer_.Running()) {
        SetRunningNow(run == 1);
        if (run == 0)
            SetColor(clSilver);
        {
            std::lock_guard lock(mutex_);
            // The resize queued just below renders anyway, so a separate render request is
            // dropped.
            renderPending_ = false;
        }
        ResizeSoon();
    }
    bool render;
    {
        std::lock_guard lock(mutex_);
        render = renderPending_;
        renderPending_ = false;
    }
    if (render)
        ResizeSoon();
}

int TMonSpinner::FramesBuilt() const {
    TLockGuard guard(frameLock_);
    return int(std::count_if(frames_.begin(), frames_.end(), [](const auto& frame) { return frame != nullptr; }));
}

QImage TMonSpinner::FrameImage(int index) const {
    TLockGuard frame(frameLock_);
    if (index < 0 || index >= int(frames_.size()) || !frames_[size_t(index)])
        return {};
    // The copy keeps the returned image apart from the bitmap that is drawn under the lock.
    return frames_[size_t(index)]->Image().copy();
}

QImage TMonSpinner::TextImage() const {
    TLockGuard frame(frameLock_);
    return textBitmap_.Image().copy();
}

QPoint TMonSpinner::TextPos() const {
    TLockGuard frame(frameLock_);
    return {textX_, textY_};
}

TMonSpinnerView::TMonSpinnerView(QWidget* parent, std::shared_ptr<TMonSpinner> spinner)
    : TAnimatedItemView(spinner ? std::move(spinner) : std::make_shared<TMonSpinner>(), parent) {}

} // namespace zt

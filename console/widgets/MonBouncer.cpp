#include "console/widgets/MonBouncer.h"

#include "console/core/Misc.h"
#include "console/widgets/ControlPaint.h"

namespace zt {

namespace {
constexpr int m = TMonBouncer::Margin;
} // namespace

TMonBouncer::TMonBouncer(std::shared_ptr<IAnimationClock> clock)
    : TAnimatedItem(FreshColor, QSize(120, 80), TTimerThread::sfIgnore, std::move(clock)) {
    leftSprite_.DrawMode = dmBlend;
    rightSprite_.DrawMode = dmBlend;
}

TMonBouncer::~TMonBouncer() { StopTimerThread(); }

void TMonBouncer::SetSpeed(float value) {
    bool atMin, now;
    int interval = -1;
    {
        std::lock_guard lock(mutex_);
        speed_ = LimitSpeed(value, minSpeed_, maxSpeed_);
        atMin = speed_ == minSpeed_;
        now = !visible_ || !noPaint_;
        if (atMin) {
            pendingRun_ = 0;
        } else {
            pendingRun_ = 1;
            interval = SpeedInterval(speed_, minSpeed_, maxSpeed_, SlowestInterval);
            pendingInterval_ = interval;
        }
    }
    if (!now)
        return;
    if (atMin) {
        // A bouncer at its minimum stands still.
        SetRunningNow(false);
        PaintSoon();
    } else {
        timer_.SetInterval(interval);
    }
}

void TMonBouncer::TitlesChanged(bool layoutChanged) {
    if (layoutChanged) {
        // The title height moves the track: sprites and text place follow at the next apply.
        std::lock_guard lock(mutex_);
        renderPending_ = true;
        keepPosition_ = true;
    }
    if (PaintAllowed())
        PaintSoon();
}

void TMonBouncer::SetText(std::vector<std::string> lines) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = lines.size() != text_.size();
        text_ = std::move(lines);
    }
    TitlesChanged(changed);
}

void TMonBouncer::SetTextHeight(int value) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = value != textHeight_;
        textHeight_ = value;
    }
    TitlesChanged(changed);
}

void TMonBouncer::SetTemplateHeight(int value) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = value != templateHeight_;
        templateHeight_ = value;
    }
    TitlesChanged(changed);
}

void TMonBouncer::SetFont(const TFont32& font) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = font.Name != font_.Name || font.Bold != font_.Bold;
        font_ = font;
    }
    TitlesChanged(changed);
}

void TMonBouncer::SetEnabled(bool value) {
    bool noPaint;
    {
        std::lock_guard lock(mutex_);
        enabled_ = value;
        noPaint = noPaint_;
    }
    if (!value)
        SetColor(clSilver);
    if (!noPaint) {
        SetRunningNow(value);
        return;
    }
    std::lock_guard lock(mutex_);
    pendingRun_ = value ? 1 : 0;
}

std::string TMonBouncer::PosText() const {
    std::lock_guard lock(mutex_);
    return posText_;
}

void TMonBouncer::SetPosText(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        posText_ = text;
    }
    if (PaintAllowed()) {
        PaintSoon();
        return;
    }
    std::lock_guard lock(mutex_);
    posTextPending_ = true;
}

void TMonBouncer::ApplyFont() {
    const TFont32 font = Font();
    for (TBitmap32* bitmap : {static_cast<TBitmap32*>(&itemBitmap_), &textBitmap_}) {
        bitmap->Font.Name = font.Name;
        bitmap->Font.Bold = font.Bold;
    }
}

void TMonBouncer::Resize() {
    if (!OnGuiThread()) {
        ResizeSoon();
        return;
    }
    const bool wasRunning = timer_.Running();
    SetRunningNow(false);
    QSize size;
    bool enabled, noPaint, keep;
    size_t lines;
    {
        std::lock_guard lock(mutex_);
        size = size_;
        enabled = enabled_;
        noPaint = noPaint_;
        looksColour_ = enabled ? color_ : clSilver;
        lines = text_.size();
        keep = keepPosition_;
        keepPosition_ = false;
    }
    const int fontHeight = TextFontHeight();
    bool repaint;
    {
        TLockGuard frame(frameLock_);
        if (!keep) {
            direction_ = 1;
            rightX_ = m + 1;
            leftX_ = m - SpriteWidth; // outside on the left
        }
        ApplyFont();
        titleHeight_ = LineHeight(itemBitmap_, fontHeight) * int(lines);
        RenderSprites();
        PlaceText(size.width(), size.height());
        repaint = painted_ && *painted_ != TPaintedLayout{size, titleHeight_};
    }
    // The track and value of the picture lie where the old layout put them: the steps to come
    // would draw the bar and the value where the new one does, beside them.
    if (repaint)
        Paint();
    if (!enabled || !wasRunning)
        return;
    if (!noPaint) {
        SetRunningNow(true);
        return;
    }
    std::lock_guard lock(mutex_);
    pendingRun_ = 1;
}

void TMonBouncer::RenderLooks() {
    TLockGuard frame(frameLock_);
    RenderSprites();
}

void TMonBouncer::RenderSprites() {
    TSpritesKey wanted;
    {
        std::lock_guard lock(mutex_);
        if (!visible_ || !looksColour_)
            return;
        wanted = {std::max(size_.height() - 2 * m - titleHeight_ - 4, 0), *looksColour_};
    }
    if (spritesKey_ == wanted)
        return;
    spritesKey_ = wanted;
    const int spriteHeight = wanted.Height;
    if (spriteHeight == 0) {
        leftSprite_.SetSize(0, 0);
        rightSprite_.SetSize(0, 0);
        return;
    }
    leftSprite_.SetSize(SpriteWidth, spriteHeight);
    rightSprite_.SetSize(SpriteWidth, spriteHeight);
    // The right-moving bar is bright at its right end, the left-moving one at its left.
    for (int i = 0; i < SpriteWidth; ++i) {
        const TColor32 c = Color32(GradientColor(clBlack, wanted.Colour, SpriteWidth, i + 1));
        rightSprite_.VertLineS(i, 0, spriteHeight - 1, c);
        leftSprite_.VertLineS(SpriteWidth - 1 - i, 0, spriteHeight - 1, c);
    }
}

void TMonBouncer::DrawTitles() {
    // Titles longer than the item are cut at the end: centred, they would lose both ends.
    const std::vector<std::string> lines = FittedLines(Text(), 0, itemBitmap_.Width()).Lines;
    const int fontHeight = TextFontHeight(), aa = AntialiasLevel();
    const int lineHeight = LineHeight(itemBitmap_, fontHeight);
    titleRects_.clear();
    for (size_t k = 0; k < lines.size(); ++k) {
        const int width = textWidths_.TextWidth(lines[k], fontHeight, aa);
        const int x = RoundPixel(itemBitmap_.Width() / 2.0 - width / 2.0);
        itemBitmap_.RenderText(x, int(k) * lineHeight, lines[k], aa, clWhite32);
        titleRects_.emplace_back(x, int(k) * lineHeight, width, lineHeight);
    }
}

void TMonBouncer::DrawTrack() {
    const int width = itemBitmap_.Width(), height = itemBitmap_.Height();
    const int y0 = m + titleHeight_ + 2, y1 = height - m - 1;
    if (y1 <= y0)
        return;
    const QRect track(QPoint(m, y0), QPoint(width - m - 2, y1 - 1)); // right and bottom excluded
    itemBitmap_.FillRectS(track.left(), track.top(), track.right() + 1, track.bottom() + 1, clBlack32);
    itemBitmap_.DrawOutsideIntRect(track, Color32(ShiftLightness(Color(), -40)), 0);
}

void TMonBouncer::RenderPosText() {
    // The value keeps every character: its own font is lowered until it fits the item.
    const TFittedLines fitted = FittedLines({PosText()}, 1, itemBitmap_.Width());
    const std::string& text = fitted.Lines.front();
    const int fontHeight = fitted.FontHeight, aa = AntialiasLevelAt(fontHeight);
    const int inkWidth = textWidths_.InkWidth(text, fontHeight, aa);
    const int lineHeight = LineHeight(textBitmap_, fontHeight);
    textBitmap_.SetSize(inkWidth + 2, lineHeight);
    textBitmap_.Clear(clBlack32);
    textBitmap_.RenderOutlinedText(RoundPixel(textBitmap_.Width() / 2.0 - inkWidth / 2.0), 0, text, aa);
    const int width = itemBitmap_.Width(), height = itemBitmap_.Height();
    PlaceText(width, height);
    valueRects_ = {QRect(textX_, textY_, textBitmap_.Width(), textBitmap_.Height())};
    itemBitmap_.FillRectS(m + 1, m + titleHeight_ + 3, width - m - 1, height - m - 1, clBlack32);
}

// One place for the value, whether its text or the layout changed: a Resize that put it a
// pixel off the rendered place left the value smeared over the track it does not clear.
void TMonBouncer::PlaceText(int width, int height) {
    textX_ = RoundPixel(width / 2.0 - textBitmap_.Width() / 2.0);
    textY_ = RoundPixel((height - titleHeight_) / 2.0 - textBitmap_.Height() / 2.0 + titleHeight_ + 0.5);
}

// The turns test "reached or passed", not "reached": a bar kept in place over a narrower item
// would otherwise run on for ever.
void TMonBouncer::MoveBars() {
    const int width = itemBitmap_.Width();
    if (direction_ == 1) {
        ++rightX_;
        --leftX_;
        if (rightX_ + 1 >= width - m) {
            direction_ = 0;
            leftX_ = width - m - 3;
        }
    } else {
        --leftX_;
        ++rightX_;
        if (leftX_ <= m + 1) {
            direction_ = 1;
            rightX_ = m + 3;
        }
    }
}

void TMonBouncer::DrawBars() {
    const int width = itemBitmap_.Width(), height = itemBitmap_.Height();
    const int y = titleHeight_ + m + 3;
    itemBitmap_.SetClipRect(QRect(QPoint(m + 1, y), QPoint(width - m - 2, height - m - 1)));
    if (direction_ == 1) {
        if (leftX_ > -SpriteWidth / 2)
            itemBitmap_.Draw(leftX_, y, leftSprite_);
        itemBitmap_.Draw(rightX_ - SpriteWidth, y, rightSprite_);
    } else {
        if (rightX_ < width + SpriteWidth - SpriteWidth / 2)
            itemBitmap_.Draw(rightX_ - SpriteWidth, y, rightSprite_);
        itemBitmap_.Draw(leftX_, y, leftSprite_);
    }
    itemBitmap_.ResetClipRect();
}

void TMonBouncer::NextFrame() {
    bool enabled, moving;
    {
        std::lock_guard lock(mutex_);
        enabled = enabled_;
        moving = speed_ != minSpeed_;
    }
    {
        TLockGuard frame(frameLock_);
        if (enabled && moving)
            MoveBars();
        try {
            if (moving)
                DrawBars();
            itemBitmap_.Draw(textX_, textY_, textBitmap_);
        } catch (...) {
            itemBitmap_.ResetClipRect();
        }
    }
    if (PaintAllowed())
        DrawToCanvas();
}

void TMonBouncer::TimerStep() {
    NextFrame();
    DrawToCanvas();
}

void TMonBouncer::Paint() {
    if (!OnGuiThread()) {
        PaintSoon();
        return;
    }
    if (!Visible())
        return;
    const bool atRest = !Enabled() || !timer_.Running();
    const int fontHeight = TextFontHeight();
    const size_t lines = Text().size();
    TLockGuard frame(frameLock_);
    ApplyFont();
    PrepareItemBitmap();
    // The track lies under the titles as they are drawn now, the bar sized for it: a font or
    // title change that its Resize has not followed yet must not put them apart.
    titleHeight_ = LineHeight(itemBitmap_, fontHeight) * int(lines);
    RenderSprites();
    DrawTitles();
    DrawTrack();
    RenderPosText();
    painted_ = TPaintedLayout{QSize(itemBitmap_.Width(), itemBitmap_.Height()), titleHeight_};
    if (!atRest)
        return; // the thread's next step draws the bar
    NextFrame();
    DrawToCanvas();
}

void TMonBouncer::ApplyPending() {
    int interval, run;
    bool posText, enabled;
    {
        std::lock_guard lock(mutex_);
        interval = pendingInterval_;
        pendingInterval_ = -1;
        run = pendingRun_;
        pendingRun_ = -1;
        // A hidden bouncer keeps its value text pending: it is rendered when the bouncer is
        // shown (showing applies what is pending), not on pages that may never show.
        posText = posTextPending_ && visible_;
        enabled = enabled_;
    }
    if (interval >= 0)
        timer_.SetInterval(interval);
    bool rendered = false;
    if (posText) {
        if (OnGuiThread()) {
            {
                std::lock_guard lock(mutex_);
                posTextPending_ = false;
            }
            TLockGuard frame(frameLock_);
            RenderPosText();
            rendered = true;
        } else {
            PaintSoon();
        }
    }
    if (run >= 0 && (run == 1) != timer_.Running()) {
        SetRunningNow(run == 1);
        if (run == 0 && !enabled)
            SetColor(clSilver);
        {
            std::lock_guard lock(mutex_);
            renderPending_ = false;
        }
        ResizeSoon();
        PaintSoon();
        rendered = false; // the paint draws it
    }
    // Rendering the value cleared the track. A running thread draws the value at its next
    // step; a bouncer at rest takes none, and its track would stay empty until something else
    // painted it (a value at the minimum speed, refresh after refresh).
    if (rendered && !timer_.Running()) {
        NextFrame();
        DrawToCanvas();
    }
    bool render;
    {
        std::lock_guard lock(mutex_);
        render = renderPending_;
        renderPending_ = false;
        if (render)
            keepPosition_ = true;
    }
    if (render)
        ResizeSoon();
}

int TMonBouncer::Direction() const {
    TLockGuard frame(frameLock_);
    return direction_;
}

int TMonBouncer::RightX() const {
    TLockGuard frame(frameLock_);
    return rightX_;
}

int TMonBouncer::LeftX() const {
    TLockGuard frame(frameLock_);
    return leftX_;
}

int TMonBouncer::TitleHeight() const {
    TLockGuard frame(frameLock_);
    return titleHeight_;
}

QPoint TMonBouncer::TextPos() const {
    TLockGuard frame(frameLock_);
    return {textX_, textY_};
}

QImage TMonBouncer::SpriteImage(bool right) const {
    TLockGuard frame(frameLock_);
    return (right ? rightSprite_ : leftSprite_).Image().copy();
}

TMonBouncerView::TMonBouncerView(QWidget* parent, std::shared_ptr<TMonBouncer> bouncer)
    : TAnimatedItemView(bouncer ? std::move(bouncer) : std::make_shared<TMonBouncer>(), parent) {}

} // namespace zt

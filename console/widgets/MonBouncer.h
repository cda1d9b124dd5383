#pragma once
// TMonBouncer: the item of the bouncer widget, a black track under its title lines in which a
// gradient bar runs from side to side, one pixel per step, with the value text over the track.
// The higher Speed lies above MinSpeed, the shorter the pause between steps (110 ms just above
// the minimum, 10 ms at the maximum); at MinSpeed the bar stands still and is not drawn.
// The track is cleared only when the value text is rendered: the bar's trailing column is
// black, so each step overwrites the last. TMonBouncerView shows it.
#include "console/widgets/AnimatedItem.h"

#include <memory>
#include <optional>

namespace zt {

class TMonBouncer final : public TAnimatedItem {
public:
    static constexpr TColor FreshColor = clBlack;
    static constexpr int SpriteWidth = 50;
    static constexpr int Margin = 1;
    static constexpr int SlowestInterval = 110;

    explicit TMonBouncer(std::shared_ptr<IAnimationClock> clock = nullptr);
    ~TMonBouncer() override;

    // At MinSpeed the run state is flagged stop, and unless the item is visible with NoPaint
    // set the thread stops and the item is painted at once. Above it the run state is flagged
    // run (applied by ApplyPending) and the interval goes to the thread under that condition.
    void SetSpeed(float value) override;
    void SetText(std::vector<std::string> lines) override;
    void SetTextHeight(int value) override;
    void SetTemplateHeight(int value) override;
    void SetFont(const TFont32& font) override;
    // A disabled bouncer turns silver; with NoPaint set the run state is flagged, else applied.
    void SetEnabled(bool value) override;
    std::string PosText() const;
    // Painted when painting is allowed, else flagged for ApplyPending.
    void SetPosText(const std::string& text);

    // GUI thread (from elsewhere the work is flagged and done there).
    // Stops the thread, restarts the bar at the left (unless a pending render keeps its place),
    // renders both sprites (a hidden bouncer's when it is shown, and only when their height or
    // colour changed) and runs the thread again when enabled and it was running.
    void Resize() override;
    // Background, titles, track and value text; at rest also one frame.
    void Paint() override;
    // A value rendered here is also drawn here when the bouncer is at rest: no step of its
    // thread would draw it.
    void ApplyPending() override;

    // One pixel of movement (when enabled and above MinSpeed), the bars clipped to the track
    // and the value text over them; a repaint follows when painting is allowed.
    void NextFrame();

    // Bar positions and layout (tests and painting checks).
    int Direction() const;
    int RightX() const;
    int LeftX() const;
    int TitleHeight() const;
    QPoint TextPos() const;
    QImage SpriteImage(bool right) const;

    void TimerStep() override;

private:
    void TitlesChanged(bool layoutChanged);
    void RenderLooks() override;
    // FrameLock held, GUI thread.
    void RenderSprites();
    void ApplyFont();
    void DrawTitles();
    void DrawTrack();
    void RenderPosText();
    // Where the value's text bitmap goes in an item of that size (FrameLock held).
    void PlaceText(int width, int height);
    void MoveBars();
    void DrawBars();

    std::string posText_;        // state lock
    bool posTextPending_ = false; // state lock
    bool keepPosition_ = false;   // state lock: the next Resize keeps the bar's place
    // FrameLock:
    TBitmap32 leftSprite_, rightSprite_;
    // What the sprites are drawn for: they depend on nothing else.
    struct TSpritesKey {
        int Height;
        TColor Colour;
        friend bool operator==(const TSpritesKey&, const TSpritesKey&) = default;
    };
    std::optional<TSpritesKey> spritesKey_; // none before the first render
    int direction_ = 1, rightX_ = Margin + 1, leftX_ = Margin - SpriteWidth;
    int titleHeight_ = 0;
    // The size and title height the item bitmap's track and value were painted for (FrameLock):
    // a step blended onto a picture of another layout leaves that picture's bar and value
    // under its own, so a Resize that changes them paints the picture again.
    struct TPaintedLayout {
        QSize Size;
        int TitleHeight = 0;
        friend bool operator==(const TPaintedLayout&, const TPaintedLayout&) = default;
    };
    std::optional<TPaintedLayout> painted_;
};

class TMonBouncerView final : public TAnimatedItemView {
public:
    explicit TMonBouncerView(QWidget* parent = nullptr, std::shared_ptr<TMonBouncer> bouncer = nullptr);
    TMonBouncer& Bouncer() { return static_cast<TMonBouncer&>(Item()); }
};

} // namespace zt

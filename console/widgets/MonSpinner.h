#pragma once
// TMonSpinner: the item of the spinner widget, a disc of two gradient sweeps turning behind its
// caption; the higher Speed lies between MinSpeed and MaxSpeed, the shorter the pause between
// two of its 24 frames (120 ms at the minimum, 20 ms at the maximum). The frames are rendered
// once per size or colour change; each animation step only blends one frame and the caption
// into the item bitmap. TMonSpinnerView shows it.
#include "console/widgets/AnimatedItem.h"

#include <memory>
#include <optional>

namespace zt {

class TMonSpinner final : public TAnimatedItem {
public:
    static constexpr TColor FreshColor = clLime;
    static constexpr int FrameCount = 24; // half a turn, after which the picture repeats
    static constexpr int SlowestInterval = 120;
    // The frame a disabled spinner shows at rest (its thread does not run).
    static constexpr int RestingFrame = 1;

    explicit TMonSpinner(std::shared_ptr<IAnimationClock> clock = nullptr);
    ~TMonSpinner() override;

    // The interval goes to the thread at once unless the item is visible with NoPaint set;
    // either way it is flagged for ApplyPending.
    void SetSpeed(float value) override;
    void SetText(std::vector<std::string> lines) override;
    void SetTextHeight(int value) override;
    void SetTemplateHeight(int value) override;
    void SetFont(const TFont32& font) override;
    // Caption again; with NoPaint off the thread runs or stops at once, else the run state is
    // flagged.
    void SetEnabled(bool value) override;

    // GUI thread (from elsewhere the work is flagged and done there).
    // Stops the thread, renders the 24 frames (silver when disabled; a hidden spinner when it
    // is shown, and only when size or colour changed), places the caption and runs the thread
    // again when enabled (flagged with NoPaint set).
    void Resize() override;
    // Item bitmap with its background; a disabled item shows its first frame at rest.
    void Paint() override;
    // The caption bitmap: each line centred and outlined (a hidden spinner's when it is shown,
    // and only when its texts, font, size or heights changed).
    void RenderText();
    // Pending interval, then a pending run state (stopping turns the colour silver) with a
    // resize, then a pending render.
    void ApplyPending() override;

    // The next of the 24 frames and the caption blended into the item bitmap (FrameLock is
    // re-entrant, so Paint may call it holding it); a repaint follows when painting is allowed.
    void NextFrame();

    // What the frames hold (tests and painting checks): how many are rendered, and each one
    // (null when it is not).
    int FramesBuilt() const;
    QImage FrameImage(int index) const;
    QImage TextImage() const;
    QPoint TextPos() const;

    void TimerStep() override;

private:
    void RenderTextNow() override { RenderText(); }
    void RenderLooks() override;
    void CaptionChanged();

    // What the frames are drawn for: they depend on nothing else. A disabled spinner holds its
    // resting frame only: it shows no other, and enabling it changes the colour of them all.
    struct TFramesKey {
        QSize Size;
        TColor Colour;
        bool AllFrames;
        friend bool operator==(const TFramesKey&, const TFramesKey&) = default;
    };

    // What the caption bitmap is drawn from: it depends on nothing else, so it is drawn again
    // only when one of these changed (the holder's repaint asks for it every time).
    struct TCaptionKey {
        std::vector<std::string> Text;
        std::string FontName;
        bool Bold = false;
        QSize Size;
        int FontHeight = 0;
        bool SmoothEdges = false;
        friend bool operator==(const TCaptionKey&, const TCaptionKey&) = default;
    };

    std::vector<std::shared_ptr<const TBitmap32Ex>> frames_; // FrameLock: shared with alike spinners, never drawn on
    std::optional<TFramesKey> framesKey_;               // FrameLock: none before the first render
    std::optional<TCaptionKey> captionKey_;             // FrameLock: none before the first render
};

class TMonSpinnerView final : public TAnimatedItemView {
public:
    explicit TMonSpinnerView(QWidget* parent = nullptr, std::shared_ptr<TMonSpinner> spinner = nullptr);
    TMonSpinner& Spinner() { return static_cast<TMonSpinner&>(Item()); }
};

} // namespace zt

#pragma once
// TMonTemplateHolder: the one page canvas. It fills the visual area, paints the page
// background (a colour or a tiled picture, and in design mode a grid of snap points), owns
// every page of every open page set, and hosts the frames of the page on show. Components
// keep their bounds as fractions of it, so they scale with it.
//
// GUI thread only; the background bitmaps are rebuilt only there and read by the frames'
// paints.
#include "common/BoundedNumber.h"
#include "console/core/ColorNames.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/draw/Bitmap32.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace zt {

class TVirtualTemplate;

// The snap grid's gap as a fraction of the page: the Interface Options' steps, 0.5% to 50%.
// The grid draws (1 / gap + 1) squared dots and each drag snaps by it: a stored spacing far below
// the smallest step (a gap of 1e-9) would draw dots for ever.
inline constexpr TRealRange kSnapPointsGapRange{SnapPointsSpaceRange.Min / 100, SnapPointsSpaceRange.Max / 100};

class TMonTemplateHolder : public QWidget {
public:
    explicit TMonTemplateHolder(QWidget* parent = nullptr);
    // Frees every page, last first, before the frames on it go.
    ~TMonTemplateHolder() override;

    // The pages of every open page set (owned).
    std::vector<std::unique_ptr<TVirtualTemplate>> Pages;
    // Adds a page to Pages and makes this its canvas.
    TVirtualTemplate& AddPage(std::unique_ptr<TVirtualTemplate> page);
    // Takes the page out of Pages and frees it.
    void DeletePage(TVirtualTemplate* page);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const QImage& BackBitmap() const { return backBitmap_; }
    // A copy of the picture is tiled from the top-left corner; a null image clears it.
    void SetBackBitmap(const QImage& picture);
    bool ShowSnapPoints() const { return showSnapPoints_; }
    void SetShowSnapPoints(bool on);
    TColor SnapPointsColor() const { return snapPointsColor_; }
    void SetSnapPointsColor(TColor color);
    double SnapPointsGap() const { return snapPointsGap_; }
    // A gap of 0 or less (or NaN) would never end the grid: it is refused and the gap kept.
    // Any other is held to kSnapPointsGapRange.
    void SetSnapPointsGap(double gap);

    // The canvas-sized page background, and the same blended toward white by the
    // PanelBrightness setting for what lies on panels. Each is made when first asked for after
    // a change (a paint asks for the first): a window being sized or shown for the first time
    // resizes the canvas several times, often while a cover hides it, and only components over
    // panels use the second.
    const QImage& Background() const;
    const TBitmap32& PanelBackground() const;
    // Counts the rebuilds of Background() (brought up to date first): a copy of it taken at the
    // same count and place is still what the canvas shows. The panel background follows it.
    unsigned BackgroundGeneration() const;

    // Repaints the background made anew (after the settings that shape it changed).
    void RefreshBackground();
    // PanelBrightness percent (0..100) as the weight of the pixel against white.
    static int PanelAlpha(int panelBrightness);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BackgroundChanged();
    void BuildBackground() const;
    void TileBackBitmap() const;
    void DrawSnapPoints() const;
    void BuildPanelBackground() const;

    TColor color_ = clBlack;
    bool showSnapPoints_ = false;
    TColor snapPointsColor_ = 0xC0C0C0;
    double snapPointsGap_ = 0.5;
    QImage backBitmap_;
    mutable QImage background_;
    mutable bool backgroundStale_ = true;
    mutable unsigned backgroundGeneration_ = 0;
    mutable TBitmap32 panelBackground_;
    mutable bool panelBackgroundStale_ = true;
};

} // namespace zt

#pragma once
// TMonPanel: the PANEL widget, a rounded box of lightened page background with a light blue
// edge, on which other components are placed. It has no state of its own: its look follows the
// page background under it and the setting PanelBrightness.
#include "console/widgets/PageCopyView.h"
#include "console/widgets/draw/Bitmap32Ex.h"

#include <QWidget>

#include <functional>

namespace zt {

// Corner radius of the panel's shape and the colour of its edge (red 153, green 153, blue 255).
inline constexpr int PanelCornerRadius = 9;
inline constexpr TColor PanelEdgeColor = 0xFF9999;

// The 40-point closed outline: four quarter circles of radius 9 in (1, 1, width - 2, height - 2),
// ten points each, counter-clockwise from the top-left corner.
TArrayOfFixedPoint RoundedPanelPolygon(int width, int height);

// The weight the page background keeps when it is lightened: 255 - Round(brightness / 100 x 255).
int PanelBackgroundAlpha(int panelBrightness);
// The page background blended toward white by PanelBrightness percent (0 keeps it, 100 is white).
void BuildPanelBackground(const TBitmap32& background, int panelBrightness, TBitmap32& panelBackground);

class TMonPanel : public QWidget, public IPageCopyView {
public:
    explicit TMonPanel(QWidget* parent = nullptr);

    // What the frame gives (not owned; null: none): the plain page background under the panel
    // and the lightened one. Without the lightened one the panel lightens the plain one itself
    // by the setting PanelBrightness.
    void SetBackgroundBitmap(const TBitmap32* bitmap) { background_ = bitmap; }
    void SetPanelFill(const TBitmap32* bitmap) { panelFill_ = bitmap; }
    // In a frame: the frame's page copy and, once it holds a picture, its lightened fill.
    void AttachPageCopy(const TVisualComponent& frame) override;
    void DetachPageCopy() override;
    bool AttachPanelFill(const TBitmap32& fill) override;

    // DrawRoundedPanel into the bitmap at once, and the copy to the screen scheduled.
    void Paint();
    void DrawRoundedPanel();
    const TBitmap32Ex& Bitmap() const { return bitmap_; }

    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TBitmap32Ex bitmap_;
    TBitmap32 ownFill_;
    const TBitmap32* background_ = nullptr;
    const TBitmap32* panelFill_ = nullptr;
};

} // namespace zt

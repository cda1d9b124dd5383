#pragma once
// A tiny flat button: a glyph on a face that changes colour under the mouse and when held
// down, with an edge that leaves the corner pixels out. Transparent wherever the key colour
// remains (around the glyph without a border, the corners with one).
#include "console/core/ColorNames.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

namespace zt {

class TMonLittleSpeedButton : public QWidget {
public:
    // Pixels of the buffer still in this colour are transparent on the screen.
    static constexpr TColor kTransparentKey = 0xFFC0C0;

    explicit TMonLittleSpeedButton(QWidget* parent = nullptr);

    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap);
    const QImage& BitmapMouseOver() const { return bitmapMouseOver_; }
    void SetBitmapMouseOver(const QImage& bitmap);
    // 1, or 2 when Bitmap holds the enabled glyph in its left half and the disabled one in
    // its right half; other values are taken to the nearer of the two.
    int NumBitmaps() const { return numBitmaps_; }
    void SetNumBitmaps(int count);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor EdgeColor() const { return edgeColor_; }
    void SetEdgeColor(TColor color);
    TColor OverColor() const { return overColor_; }
    void SetOverColor(TColor color);
    bool Down() const { return down_; }
    void SetDown(bool down);
    TColor DownColor() const { return downColor_; }
    void SetDownColor(TColor color);
    bool ShowBorder() const { return showBorder_; }
    void SetShowBorder(bool show);
    // Glyphs for a button without Bitmap; not owned.
    const std::vector<QImage>* ImageList() const { return imageList_; }
    void SetImageList(const std::vector<QImage>* list);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);

    std::function<void()> OnClick;

    bool MouseOver() const { return mouseOver_; }
    bool MousePressed() const { return mousePressed_; }

    // The face inside the edge for the current state; clNone when none is drawn (no border,
    // or disabled).
    TColor FaceColor() const;
    // The glyph for the current state and where its top-left corner goes (null when none).
    QImage Glyph() const;
    QPoint GlyphOrigin() const;
    // The mouse-over glyph drawn over it now, and where (null when none).
    QImage OverlayGlyph() const;
    QPoint OverlayOrigin() const;

    const QImage& PaintBuffer();

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage BitmapHalf(bool right) const;
    void DrawEdge(QPainter& painter);

    QImage bitmap_;
    QImage bitmapMouseOver_;
    int numBitmaps_ = 1;
    TColor color_ = 0x5A0000;
    TColor edgeColor_ = 0xFF9999;
    TColor overColor_ = clBlack;
    bool down_ = false;
    TColor downColor_ = 0x300000;
    bool showBorder_ = true;
    const std::vector<QImage>* imageList_ = nullptr;
    int imageIndex_ = -1;

    bool mouseOver_ = false;
    bool mousePressed_ = false;
    QImage buffer_;
};

} // namespace zt

#pragma once
// A progress bar with one-, two- or three-colour gradients (or a tiled picture), optional
// blocks, a sunken border and the position as text.
#include "console/core/ColorNames.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zt {

class TALProgressBar : public QWidget {
public:
    // Where the bar grows from.
    enum TDirection : int { dLeft = 0, dRight = 1, dBottom = 2, dTop = 3 };
    enum TBarColorStyle : int { bcsOneColor = 0, bcsTwoColors = 1, bcsThreeColors = 2 };

    explicit TALProgressBar(QWidget* parent = nullptr);

    int Position() const { return position_; }
    void SetPosition(int position);
    int Min() const { return min_; }
    void SetMin(int min);
    int Max() const { return max_; }
    void SetMax(int max);
    int Direction() const { return direction_; }
    void SetDirection(int direction);
    int BarColorStyle() const { return barColorStyle_; }
    void SetBarColorStyle(int style);
    TColor BarColor1() const { return barColor1_; }
    void SetBarColor1(TColor color);
    TColor BarColor2() const { return barColor2_; }
    void SetBarColor2(TColor color);
    TColor BarColor3() const { return barColor3_; }
    void SetBarColor3(TColor color);
    const QImage& BarBitmap() const { return barBitmap_; }
    void SetBarBitmap(const QImage& bitmap);
    TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor color);
    TColor BorderColor1() const { return borderColor1_; }
    void SetBorderColor1(TColor color);
    TColor BorderColor2() const { return borderColor2_; }
    void SetBorderColor2(TColor color);
    bool ShowBorder() const { return showBorder_; }
    void SetShowBorder(bool show);
    bool ShowBlocks() const { return showBlocks_; }
    void SetShowBlocks(bool show);
    bool ShowPosText() const { return showPosText_; }
    void SetShowPosText(bool show);
    const QString& PosTextPrefix() const { return posTextPrefix_; }
    void SetPosTextPrefix(const QString& prefix);
    const QString& PosTextSuffix() const { return posTextSuffix_; }
    void SetPosTextSuffix(const QString& suffix);
    bool Percentage() const { return percentage_; }
    void SetPercentage(bool percentage);
    // Colour of the position text.
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // Geometry of the current state: the bar area (inside the border), its length along the
    // direction, and how much of it is filled (whole blocks with ShowBlocks).
    QRect BarArea() const;
    int BarLength() const;
    int BlockSize() const;
    int FilledLength() const;
    // Prefix, the position or its percentage of Max, suffix.
    QString PositionText() const;

    // Paints the control into its off-screen buffer and answers it.
    const QImage& PaintBuffer();

    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool Horizontal() const { return direction_ == dLeft || direction_ == dRight; }
    void DrawBarImage(QPainter& painter);
    const QImage& Gradient();
    TColor GradientLineColor(int line, int lines) const;
    void DrawBlocks(QPainter& painter, const QRect& bar);
    void CoverUnfilled(QPainter& painter, const QRect& bar, int filled);
    void DrawBorder(QPainter& painter);

    int position_ = 0;
    int min_ = 0;
    int max_ = 100;
    int direction_ = dLeft;
    int barColorStyle_ = bcsThreeColors;
    TColor barColor1_ = 0x008000;
    TColor barColor2_ = 0x00FFFF;
    TColor barColor3_ = 0x0000FF;
    QImage barBitmap_;
    TColor backgroundColor_ = clBtnFace;
    TColor borderColor1_ = clBtnShadow;
    TColor borderColor2_ = clBtnHighlight;
    bool showBorder_ = true;
    bool showBlocks_ = false;
    bool showPosText_ = true;
    QString posTextPrefix_;
    QString posTextSuffix_;
    bool percentage_ = false;
    TColor fontColor_ = clWindowText;

    QImage buffer_;
    // The gradient is rebuilt only when size, direction, style or colours change.
    QImage gradient_;
    QString gradientKey_;
};

} // namespace zt

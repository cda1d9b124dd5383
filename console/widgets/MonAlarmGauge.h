#pragma once
// TMonAlarmGuage (the class keeps the name pages and forms know it by): the threshold band bar of
// the metric properties dialog: the bands side by side, scaled to their end values, open ends
// hatched.
#include "console/core/ColorNames.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

namespace zt {

class TMonAlarmGuage : public QWidget {
public:
    // Pixels of the buffer still in this colour are transparent on the screen.
    static constexpr TColor kTransparentKey = 0x040404;
    // The end stored for an open (automatic) upper end.
    static constexpr double kOpenEnd = -1234567.125;

    explicit TMonAlarmGuage(QWidget* parent = nullptr);

    float Min() const { return min_; }
    void SetMin(float min);
    // The first band has no lower end.
    bool UndefinedMin() const { return undefinedMin_; }
    void SetUndefinedMin(bool undefined);
    // Kept for the dialog; the bar does not draw them.
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor color);
    TColor StartColor() const { return startColor_; }
    void SetStartColor(TColor color);
    bool Undefined() const { return undefined_; }
    void SetUndefined(bool undefined);
    int UndefinedWidth() const { return undefinedWidth_; }
    void SetUndefinedWidth(int width);

    // Appends the band line "<end>=<colour name>"; an open-ended band stores kOpenEnd.
    void AddBand(TColor color, bool openEnded, double endValue);
    void Clear();
    const std::vector<std::string>& Bands() const { return bands_; }

    // The scale of two or more bands; low == high for fewer.
    struct TScale {
        double Low = 0;
        double High = 0;
    };
    TScale Scale() const;

    // One band's place on the bar: columns Left to Left + Width - 1 of rows 1 to height - 2.
    struct TBandSpan {
        int Left = 0;
        int Width = 0;
        TColor Color = clBlack;
        bool Hatched = false;
    };
    std::vector<TBandSpan> BandSpans() const;

    const QImage& PaintBuffer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TBand {
        double End = 0;
        bool Open = false;
        TColor Color = clBlack;
    };
    std::vector<TBand> ParsedBands() const;
    bool TwoBandCase(const std::vector<TBand>& bands) const;

    float min_ = 0;
    bool undefinedMin_ = false;
    TColor backColor_ = clBtnFace;
    TColor startColor_ = 0x008000;
    bool undefined_ = false;
    int undefinedWidth_ = 20;
    std::vector<std::string> bands_;
    QImage buffer_;
};

} // namespace zt

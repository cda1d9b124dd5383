#pragma once
// The items of the gauge widget and of the needle gauge ("Speedometer") widget. TMonGauge is
// a horizontal bar filled up to its value between Min and Max, the title lines above it and
// the two bounds below it; TMonGauge2 is a half-circle dial with eleven ticks and a needle,
// its title lines on top and its value text under the dial. One item shows one value; the
// holder tiles them, the binders write their models.
#include "console/core/ColorNames.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/SharedModel.h"

#include <QPoint>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace zt {

using TTextLines = std::vector<std::string>;

// ---- Bar gauge -------------------------------------------------------------------------------

struct TMonGaugeProps {
    double Min = 0, Max = 100;
    double Position = 20;
    TColor Color = clLime;
    int TextHeight = 12;       // in 1/500 of TemplateHeight
    int MinMaxTextHeight = 10; // in 1/500 of TemplateHeight
    int TemplateHeight = 1000;
    bool Enabled = false;      // a disabled gauge is drawn grey
    TTextLines Text;           // title lines
    std::string PosText;       // the value text in the bar
    std::string MinMaxDecFormat; // FormatFloat pattern of the bound captions
    bool Vertical = false;     // stored; the drawing does not depend on it
    std::string InstanceKey;   // the instance the item shows (binders match items by it)
    bool operator==(const TMonGaugeProps&) const = default;
};

// The bar, the outline and the text rows of a bar gauge (margin 1).
struct TGaugeBarLayout {
    static constexpr int Margin = 1;
    int TitleHeight = 0;     // T: the title lines' height
    bool HasBar = false;     // false with Min = Max or a value at Min
    int BarLeft = 0, BarEnd = 0; // columns of the bar, both included
    int BarTop = 0;          // the bar's rows are BarTop + 1 .. BarBottom
    int BarBottom = 0;
    int OutlineLeft = 0, OutlineTop = 0, OutlineRight = 0, OutlineBottom = 0; // right, bottom excluded
    int MinMaxY = 0;         // row of the bound captions
    int PosTextY = 0;        // row of the value text
};
TGaugeBarLayout GaugeBarLayout(double position, double min, double max, int width, int height, int lineCount,
                               int textLineHeight, int minMaxLineHeight);

// Where the two bound captions go under a bar gauge of width pixels: each half a character
// (CaptionGapSample) in from its edge, so the bounds of gauges side by side never read as one
// number; the font is lowered until both fit with a character between them.
// inkWidth(text, fontHeight) is the drawn width.
struct TGaugeBoundsLayout {
    int FontHeight = 0;
    int MinX = 0, MaxX = 0;
};
TGaugeBoundsLayout GaugeBoundsLayout(const std::string& minText, const std::string& maxText, int width,
                                     int fontHeight, const std::function<int(const std::string&, int)>& inkWidth);

// Fill top, fill bottom and outline of a bar gauge.
struct TGaugeColors {
    TColor Top, Bottom, Outline;
};
TGaugeColors GaugeColors(TColor color, bool enabled);

class TMonGaugeModel : public TMonItemModel<TMonGaugeProps> {
public:
    // Writers that paint do so at once unless NoPaint is set.
    void SetMin(double value) { SetProp(&TMonGaugeProps::Min, value, true); }
    void SetMax(double value) { SetProp(&TMonGaugeProps::Max, value, true); }
    // Limited to Min when below it, then to Max when above it.
    void SetPosition(double value);
    double Position() const { return Props().Position; }
    void SetColor(TColor color) { SetProp(&TMonGaugeProps::Color, color, false); }
    void SetTextHeight(int height) { SetProp(&TMonGaugeProps::TextHeight, height, true); }
    void SetMinMaxTextHeight(int height) { SetProp(&TMonGaugeProps::MinMaxTextHeight, height, true); }
    void SetTemplateHeight(int height) { SetProp(&TMonGaugeProps::TemplateHeight, height, false); }
    void SetEnabled(bool enabled) { SetProp(&TMonGaugeProps::Enabled, enabled, true); }
    void SetText(const TTextLines& lines) { SetProp(&TMonGaugeProps::Text, lines, true); }
    void SetPosText(const std::string& text) { SetProp(&TMonGaugeProps::PosText, text, true); }
    void SetMinMaxDecFormat(const std::string& format) { SetProp(&TMonGaugeProps::MinMaxDecFormat, format, true); }
    void SetVertical(bool vertical) { SetProp(&TMonGaugeProps::Vertical, vertical, true); }
    void SetInstanceKey(const std::string& key) { SetProp(&TMonGaugeProps::InstanceKey, key, false); }
    std::string InstanceKey() const { return Props().InstanceKey; }
};

class TMonGauge : public TMonItemView, public TSharedModel<TMonGaugeModel> {
public:
    explicit TMonGauge(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonGauge() override;

    // Renders the model (nothing while the item is hidden) and shows it.
    void Paint() override;
    bool PaintedStateCurrent() const override {
        return painted_.Same(model_->Props(), size(), 0, PageBackground());
    }
    // The cell height of the bound captions (minMax) or of the title and value text.
    int FontHeight(bool minMax) const;
    const TGaugeBarLayout& Layout() const { return layout_; }
    // Where the bound captions were drawn in the last paint.
    const TGaugeBoundsLayout& Bounds() const { return bounds_; }

protected:
    bool CanPaintNow() const override;

private:
    void DrawTexts(const TMonGaugeProps& props);

    TPaintedState<TMonGaugeProps> painted_;
    TGaugeBarLayout layout_;
    TGaugeBoundsLayout bounds_;
    std::tuple<std::string, std::string, int, int> boundsKey_; // what bounds_ was laid out for
};

// ---- Needle gauge ----------------------------------------------------------------------------

struct TMonGauge2Props {
    double Min = 0, Max = 100;
    double Position = 0;
    TColor Color = clLime;
    int TextHeight = 12;
    int TemplateHeight = 1000;
    bool Enabled = false;
    TTextLines Text;
    std::string PosText;
    std::string InstanceKey;
    bool operator==(const TMonGauge2Props&) const = default;
};

// The dial of a needle gauge: half an ellipse over the value text's row.
struct TNeedleDial {
    int L = 0;            // line height plus 4
    double Rx = 0, Ry = 0;
    double Cx = 0, Cy = 0;
    bool Room = false;    // false: no ticks and no needle
};
TNeedleDial NeedleDial(int width, int height, int lineCount, int lineHeight);

// The point of the dial's ellipse at an angle (degrees, -180 left, -90 up, 0 right), each
// offset from the centre taken to the nearest integer; Dx and Dy are the whole-pixel steps
// from the centre. Empty for a degenerate dial.
struct TDialPoint {
    double X = 0, Y = 0;
    int Dx = 0, Dy = 0;
};
std::optional<TDialPoint> DialPoint(const TNeedleDial& dial, double angle);

// -180 at Min, 0 at Max; -180 also for a value outside the bounds or bounds not rising.
double NeedleAngle(double position, double min, double max);
// The needle's triangle (two base corners beside the centre, then the tip), in whole pixels.
// Empty for a degenerate dial.
std::optional<std::array<QPoint, 3>> NeedlePolygon(const TNeedleDial& dial, double angle, int width, int height);

class TMonGauge2Model : public TMonItemModel<TMonGauge2Props> {
public:
    void SetMin(double value) { SetProp(&TMonGauge2Props::Min, value, true); }
    void SetMax(double value) { SetProp(&TMonGauge2Props::Max, value, true); }
    void SetPosition(double value);
    double Position() const { return Props().Position; }
    void SetColor(TColor color) { SetProp(&TMonGauge2Props::Color, color, false); }
    void SetTextHeight(int height) { SetProp(&TMonGauge2Props::TextHeight, height, true); }
    void SetTemplateHeight(int height) { SetProp(&TMonGauge2Props::TemplateHeight, height, false); }
    void SetEnabled(bool enabled) { SetProp(&TMonGauge2Props::Enabled, enabled, true); }
    void SetText(const TTextLines& lines) { SetProp(&TMonGauge2Props::Text, lines, true); }
    void SetPosText(const std::string& text) { SetProp(&TMonGauge2Props::PosText, text, true); }
    void SetInstanceKey(const std::string& key) { SetProp(&TMonGauge2Props::InstanceKey, key, false); }
    std::string InstanceKey() const { return Props().InstanceKey; }
};

class TMonGauge2 : public TMonItemView, public TSharedModel<TMonGauge2Model> {
public:
    explicit TMonGauge2(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonGauge2() override;

    void Paint() override;
    bool PaintedStateCurrent() const override {
        return painted_.Same(model_->Props(), size(), 0, PageBackground());
    }
    // value x b / a.
    static double Scale(double a, double b, double value) { return value * b / a; }
    // The dial of the last paint.
    const TNeedleDial& Dial() const { return dial_; }
    // The row the value's text starts on (below the needle's base).
    int ValueTop() const { return height() - dial_.L + 3; }

protected:
    bool CanPaintNow() const override;

private:
    void DrawTicks();
    void DrawNeedle(const TMonGauge2Props& props);
    void DrawTexts(const TMonGauge2Props& props, int fontHeight, int lineHeight);

    TPaintedState<TMonGauge2Props> painted_;
    TArrayOfFixedPoint needle_;
    TNeedleDial dial_;
};

} // namespace zt

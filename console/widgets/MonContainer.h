#pragma once
// The item of the container widget: a tank drawn as a cylinder whose liquid level shows a
// value between Min and Max, its caption lines centred on it. The holder tiles the items;
// the container binder writes their models.
#include "console/core/ColorNames.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/SharedModel.h"

#include <string>
#include <vector>

namespace zt {

struct TMonContainerProps {
    double Min = 0, Max = 100;
    double Position = 50;
    std::vector<std::string> Text; // caption lines
    int TextHeight = 10;            // in 1/500 of TemplateHeight
    int TemplateHeight = 100;
    bool Enabled = false;           // a disabled tank is grey
    TColor Color = clGreen;
    std::string InstanceKey;        // the instance the item shows (binders match items by it)
    bool operator==(const TMonContainerProps&) const = default;
};

// The tank's geometry (margin 1, caps 22 pixels high). Rectangles are (left, top, right,
// bottom) as the ellipse routine takes them.
struct TContainerLayout {
    static constexpr int Margin = 1;
    static constexpr int CapHeight = 22;
    bool Drawn = false;      // false: bounds inverted or value outside them; the old picture stays
    bool HasLiquid = false;  // false at Position 0 and with Min = Max
    int Usable = 0;          // pixels between the caps
    int Level = 0;           // liquid height in pixels
    int LiquidTop = 0;       // top of the liquid's ellipse
};
TContainerLayout ContainerLayout(double position, double min, double max, int height);

struct TContainerColors {
    TColor Dark, Light;
};
TContainerColors ContainerColors(TColor color, bool enabled);

// Row of the first caption line: the block of lines centred vertically.
int ContainerTextTop(int height, int lineCount, int lineHeight);

class TMonContainerModel : public TMonItemModel<TMonContainerProps> {
public:
    void SetMin(double value) { SetProp(&TMonContainerProps::Min, value, true); }
    void SetMax(double value) { SetProp(&TMonContainerProps::Max, value, true); }
    // Above Max it becomes Max, else below Min it becomes Min.
    void SetPosition(double value);
    double Position() const { return Props().Position; }
    void SetText(const std::vector<std::string>& lines) { SetProp(&TMonContainerProps::Text, lines, true); }
    void SetTextHeight(int height) { SetProp(&TMonContainerProps::TextHeight, height, true); }
    void SetTemplateHeight(int height) { SetProp(&TMonContainerProps::TemplateHeight, height, false); }
    void SetEnabled(bool enabled) { SetProp(&TMonContainerProps::Enabled, enabled, true); }
    void SetColor(TColor color) { SetProp(&TMonContainerProps::Color, color, false); }
    void SetInstanceKey(const std::string& key) { SetProp(&TMonContainerProps::InstanceKey, key, false); }
    std::string InstanceKey() const { return Props().InstanceKey; }
};

class TMonContainer : public TMonItemView, public TSharedModel<TMonContainerModel> {
public:
    explicit TMonContainer(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonContainer() override;

    // Renders the tank; a hidden item, inverted bounds or a value outside them keep the
    // previous picture.
    void Paint() override;
    bool PaintedStateCurrent() const override {
        return painted_.Same(model_->Props(), size(), 0, PageBackground());
    }
    // TemplateHeight x TextHeight / 500, to the nearest integer.
    int TextFontHeight() const;
    // The caption as drawn in the item's width (FittedCaption): the value whole, on two lines
    // when that keeps the font larger, the font lowered for it, the titles cut.
    TFittedLines FittedText(const TMonContainerProps& props);

protected:
    bool CanPaintNow() const override;

private:
    void DrawTank(const TMonContainerProps& props, const TContainerLayout& layout);
    void DrawText(const TMonContainerProps& props);

    TPaintedState<TMonContainerProps> painted_;
};

} // namespace zt

/*
 * Computes a tank's geometry and colours from the model's bounds and position, and paints the tank
 * and its caption into the item's bitmap. The model clamps each new position under its mutex and
 * asks for a paint. The view registers that paint request in its constructor and clears it in its
 * destructor. Paint snapshots the props, records them as painted, computes the layout, and only
 * when the tank is drawable prepares the background, draws the tank and then the caption lines,
 * and schedules a screen update.
 */
#include "console/widgets/MonContainer.h"

#include "console/widgets/ControlPaint.h"

#include <cmath>

namespace zt {

namespace {

// Turns integer pixel edges into the fixed-point rectangle the ellipse routine takes, in (left,
// top, right, bottom) order.
TFixedRect FixedRect(int left, int top, int right, int bottom) {
    return {Fixed(left), Fixed(top), Fixed(right), Fixed(bottom)};
}

} // namespace

TContainerLayout ContainerLayout(double position, double min, double max, int height) {
    constexpr int m = TContainerLayout::Margin, C = TContainerLayout::CapHeight;
    TContainerLayout layout;
    // The liquid needs a position inside ordered bounds; otherwise nothing of the tank is drawn.
    layout.Drawn = min <= max && position >= min && position <= max;
    // The rows between the caps, one margin each side plus the bottom row. For example, height 100
    // gives 100 - 1 - 1 - 22 - 1 = 75.
    layout.Usable = height - m - 1 - C - m;
    // Excluding Min = Max keeps the division below from being 0/0.
    layout.HasLiquid = layout.Drawn && position != 0 && min != max;
    if (layout.HasLiquid)
        layout.Level = RoundPixel((position - min) / (max - min) * layout.Usable);
    // With no liquid, Level stays 0, so LiquidTop is the top of the bottom cap (76 at height 100).
    layout.LiquidTop = height - m - 1 - C - layout.Level;
    return layout;
}

TContainerColors ContainerColors(TColor color, bool enabled) {
    // A disabled tank ignores its colour. The liquid uses grey, and its surface outline is a
    // lighter grey.
    if (!enabled)
        return {DisabledGrey, ShiftLightness(DisabledGrey, 40)};
    return {ShiftLightness(color, -40), ColorToRGB(color)};
}

int ContainerTextTop(int height, int lineCount, int lineHeight) {
    // Example: height 100, two lines of 14 give 50 - (28 + 2) / 2 = 35.
    return height / 2 - (lineCount * lineHeight + 2) / 2;
}

void TMonContainerModel::SetPosition(double value) {
    // The clamp and the paint both run under the model's lock. With Min above Max, any value above
    // Max becomes Max.
    std::lock_guard lock(mutex_);
    if (value > props_.Max)
        value = props_.Max;
    else if (value < props_.Min)
        value = props_.Min;
    props_.Position = value;
    PaintLocked();
}

TMonContainer::TMonContainer(QWidget* parent, std::shared_ptr<TMonContainerModel> model)
    : TMonItemView(parent), TSharedModel(std::move(model)) {
    resize(100, 100);
    // The model calls back into this view whenever a painting setter runs; the destructor removes
    // the callback again.
    model_->SetPaintRequest([this] { RequestPaint(); });
}

TMonContainer::~TMonContainer() { model_->SetPaintRequest(nullptr); }

bool TMonContainer::CanPaintNow() const { return ItemVisible(); }

int TMonContainer::TextFontHeight() const {
    const TMonContainerProps props = model_->Props();
    return ItemFontHeight(props.TemplateHeight, props.TextHeight);
}

void TMonContainer::Paint() {
    if (!ItemVisible())
        return;
    const TMonContainerProps props = model_->Props();
    // The state is recorded before the Drawn check, so a kept old picture still counts as current
    // for these props.
    painted_.Record(props, size(), 0, PageBackground());
    const TContainerLayout layout = ContainerLayout(props.Position, props.Min, props.Max, height());
    // Returning before PrepareBackground leaves the bitmap and the screen as they were.
    if (!layout.Drawn)
        return;
    PrepareBackground();
    const TBitmap32::TPaintSession session(bitmap_);
    DrawTank(props, layout);
    if (!props.Text.empty())
        DrawText(props);
    update();
}

void TMonContainer::DrawTank(const TMonContainerProps& props, const TContainerLayout& layout) {
    constexpr int m = TContainerLayout::Margin, C = TContainerLayout::CapHeight;
    constexpr int aaFill = dfAntialiased | dfSubPixel | dfFill, aaOutline = dfAntialiased | dfSubPixel;
    const int w = width(), h = height();
    const TContainerColors colors = ContainerColors(props.Color, props.Enabled);
    const TColor32 dark = Color32(colors.Dark), light = Color32(colors.Light);

    // The bottom cap is the bottom C+1 rows inside the margin: a filled ellipse with a white
    // outline drawn over it.
    const TFixedRect bottom = FixedRect(m, h - m - 1 - C, w - m - 1, h - m - 1);
    bitmap_.DrawEllipse(bottom, dark, aaFill);
    bitmap_.DrawEllipse(bottom, clWhite32, aaOutline);
    if (layout.HasLiquid) {
        const int top = layout.LiquidTop;
        // The body runs from the middle of the surface ellipse to the middle of the bottom cap, so
        // both ellipses round off its ends.
        bitmap_.FillRectS(m, top + C / 2, w - m - 1, h - m - 1 - C / 2, dark);
        const TFixedRect surface = FixedRect(m, top, w - m - 1, top + C);
        bitmap_.DrawEllipse(surface, dark, aaFill);
        bitmap_.DrawEllipse(surface, light, aaOutline);
    }
    // The top cap is only outlined, so the empty part of the tank shows the background.
    bitmap_.DrawEllipse(FixedRect(m, m, w - m - 1, m + C), clWhite32, aaOutline);
    // Side lines join the middles of the two caps, inset 0.2 pixel so the antialiased line stays
    // inside the outline's column.
    const double sideTop = m + C / 2.0 + 1, sideBottom = h - m - 1 - C / 2.0;
    bitmap_.LinesFS({{m + 0.2, sideTop, m + 0.2, sideBottom}, {w - m - 1 - 0.2, sideTop, w - m - 1 - 0.2, sideBottom}},
                    clWhite32);
}

TFittedLines TMonContainer::FittedText(const TMonContainerProps& props) {
    // The last line is the value ("18.10 of 100.00%"); a narrow tank shows it on two lines.
    return FittedCaption(props.Text, ItemFontHeight(props.TemplateHeight, props.TextHeight));
}

void TMonContainer::DrawText(const TMonContainerProps& props) {
    const TFittedLines fitted = FittedText(props);
    const int lineHeight = LineHeight(fitted.FontHeight);
    // The caption block is centred on the whole tank height, not on the liquid.
    int y = ContainerTextTop(height(), int(fitted.Lines.size()), lineHeight);
    for (const std::string& line : fitted.Lines) {
        RenderCentred(line, y, fitted.FontHeight, true);
        y += lineHeight;
    }
}

} // namespace zt

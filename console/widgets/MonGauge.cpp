/*
 * Lays out and paints two kinds of gauge item: a gradient bar with its bound captions, and a
 * half-ellipse dial with ticks and a needle. Free functions turn props and sizes into pixel
 * geometry. They are pure, apart from the ink-width callback. Each view's Paint snapshots its
 * model's props and records them as painted. It then prepares the background, draws inside one
 * bitmap paint session, and keeps the computed layout in members that the text drawing and the
 * accessors read afterwards. The models limit every new position to the bounds under their lock
 * before painting.
 */
#include "console/widgets/MonGauge.h"

#include "console/core/Misc.h"
#include "console/widgets/ControlPaint.h"
#include "console/widgets/FormatFloat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zt {

namespace {

// The needle's colour while the needle gauge is disabled.
constexpr TColor32 DisabledNeedle = 0xFF7F7F7F;

// Min is applied first, then Max. With Min above Max, every value therefore ends at Max.
double LimitedPosition(double value, double min, double max) {
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    return value;
}

} // namespace

// ---- Bar gauge -------------------------------------------------------------------------------

TGaugeBarLayout GaugeBarLayout(double position, double min, double max, int width, int height, int lineCount,
                               int textLineHeight, int minMaxLineHeight) {
    constexpr int m = TGaugeBarLayout::Margin;
    TGaugeBarLayout layout;
    // The title lines take the top rows; the bar and its outline start below them.
    layout.TitleHeight = textLineHeight * lineCount;
    layout.BarLeft = m + 1;
    layout.BarEnd = m;
    layout.BarTop = m + layout.TitleHeight;
    // The bar stops the bound captions' line height plus two rows above the bottom, leaving room
    // for the outline and the captions.
    layout.BarBottom = height - m - minMaxLineHeight - 2;
    // With Min = Max this is infinite or NaN, which the isfinite test catches; BarEnd then stays
    // at the margin and HasBar stays false.
    const double fraction = (position - min) / (max - min);
    if (min != max && std::isfinite(fraction)) {
        // Example: width 100, position 20 in 0..100 gives RoundPixel(0.2 * 97) + 1, about 20. The
        // clamp keeps a value outside the bounds from running past either end.
        layout.BarEnd = RoundPixel(std::clamp(fraction, 0.0, 1.0) * (width - 2 * m - 1)) + m;
        // At Min the bar ends where it starts: nothing is filled.
        layout.HasBar = layout.BarEnd >= layout.BarLeft;
    }
    layout.OutlineLeft = m;
    layout.OutlineTop = m + layout.TitleHeight;
    layout.OutlineRight = width - m;
    layout.OutlineBottom = height - m - minMaxLineHeight;
    layout.MinMaxY = height - m - minMaxLineHeight;
    const int barArea = height - layout.TitleHeight - minMaxLineHeight;
    // The value row is centred between the titles and the bound captions. Example: height 40, a
    // title line of 14 and captions of 12 give RoundPixel(14 / 2 + 14 - 7) = 14.
    layout.PosTextY = RoundPixel(barArea / 2.0 + layout.TitleHeight - textLineHeight / 2.0);
    return layout;
}

TGaugeBoundsLayout GaugeBoundsLayout(const std::string& minText, const std::string& maxText, int width,
                                     int fontHeight, const std::function<int(const std::string&, int)>& inkWidth) {
    constexpr int m = TGaugeBarLayout::Margin;
    // Each caption sits half a gap sample in from its edge, but never closer than the margin plus
    // one pixel.
    auto inset = [&](int height) { return std::max(m + 1, (inkWidth(CaptionGapSample, height) + 1) / 2); };
    auto fits = [&](int height) {
        return inkWidth(minText, height) + inkWidth(CaptionGapSample, height) + inkWidth(maxText, height) +
                   2 * inset(height) <=
               width;
    };
    // The font drops one step at a time. At height 1 the loop stops whether or not both captions
    // fit.
    while (fontHeight > 1 && !fits(fontHeight))
        --fontHeight;
    TGaugeBoundsLayout layout;
    layout.FontHeight = fontHeight;
    layout.MinX = inset(fontHeight);
    // Example: width 100, inset 3 and a max caption 30 wide put it at column 67, so it ends
    // exactly at the inset.
    layout.MaxX = width - inset(fontHeight) - inkWidth(maxText, fontHeight);
    return layout;
}

TGaugeColors GaugeColors(TColor color, bool enabled) {
    if (!enabled)
        return {DisabledGrey, ShiftLightness(DisabledGrey, -50), ShiftLightness(DisabledGrey, 50)};
    // The gradient runs from Top on the first bar row to Bottom on the last. Enabled bars darken
    // the colour by 20 and then 70; the outline lightens it by 30.
    return {ShiftLightness(color, -20), ShiftLightness(color, -70), ShiftLightness(color, 30)};
}

void TMonGaugeModel::SetPosition(double value) {
    // Runs under the model's lock, like every setter; the paint request is issued while the lock
    // is still held.
    std::lock_guard lock(mutex_);
    props_.Position = LimitedPosition(value, props_.Min, props_.Max);
    PaintLocked();
}

TMonGauge::TMonGauge(QWidget* parent, std::shared_ptr<TMonGaugeModel> model)
    : TMonItemView(parent), TSharedModel(std::move(model)) {
    resize(100, 40);
    model_->SetPaintRequest([this] { RequestPaint(); });
}

TMonGauge::~TMonGauge() { model_->SetPaintRequest(nullptr); }

bool TMonGauge::CanPaintNow() const { return ItemVisible(); }

int TMonGauge::FontHeight(bool minMax) const {
    const TMonGaugeProps props = model_->Props();
    return ItemFontHeight(props.TemplateHeight, minMax ? props.MinMaxTextHeight : props.TextHeight);
}

void TMonGauge::Paint() {
    if (!ItemVisible())
        return;
    const TMonGaugeProps props = model_->Props();
    // Recorded before drawing, so PaintedStateCurrent compares later model states against exactly
    // these props and this size.
    painted_.Record(props, size(), 0, PageBackground());
    PrepareBackground();
    const TBitmap32::TPaintSession session(bitmap_);
    const TGaugeColors colors = GaugeColors(props.Color, props.Enabled);
    // LineHeight also sets the bitmap font's height; every later text routine sets its own height
    // again before drawing.
    const int minMaxLine = LineHeight(ItemFontHeight(props.TemplateHeight, props.MinMaxTextHeight));
    const int textLine = LineHeight(ItemFontHeight(props.TemplateHeight, props.TextHeight));
    layout_ = GaugeBarLayout(props.Position, props.Min, props.Max, width(), height(), int(props.Text.size()),
                             textLine, minMaxLine);
    if (layout_.HasBar) {
        // Row BarTop + k takes gradient step k of steps, so the first filled row is step 1 and the
        // last row (BarBottom) is the full Bottom colour.
        const int steps = layout_.BarBottom - layout_.BarTop;
        for (int y = layout_.BarTop + 1; y <= layout_.BarBottom; ++y)
            bitmap_.HorzLineS(layout_.BarLeft, y, layout_.BarEnd,
                              Color32(GradientColor(colors.Top, colors.Bottom, steps, y - layout_.BarTop)));
    }
    // The frame is drawn after the fill, so it stays visible over the bar's edge columns.
    bitmap_.FrameRectS(layout_.OutlineLeft, layout_.OutlineTop, layout_.OutlineRight, layout_.OutlineBottom,
                       Color32(colors.Outline));
    // DrawTexts reads layout_, so it must run after GaugeBarLayout in this paint.
    DrawTexts(props);
    update();
}

void TMonGauge::DrawTexts(const TMonGaugeProps& props) {
    const std::string minText = FormatFloat(props.MinMaxDecFormat, props.Min);
    const std::string maxText = FormatFloat(props.MinMaxDecFormat, props.Max);
    // The bounds rarely change: their layout is kept while they, the width and the font do.
    const int boundsFont = ItemFontHeight(props.TemplateHeight, props.MinMaxTextHeight);
    // The key holds everything GaugeBoundsLayout depends on apart from the measuring routine, so a
    // repaint with the same bounds skips the font search.
    auto boundsKey = std::make_tuple(minText, maxText, width(), boundsFont);
    if (boundsKey != boundsKey_) {
        bounds_ = GaugeBoundsLayout(minText, maxText, width(), boundsFont, [this](const std::string& text, int height) {
            return textWidth_.InkWidth(text, height, WidgetTextAALevel(height));
        });
        boundsKey_ = std::move(boundsKey);
    }
    RenderCaption(bounds_.MinX, layout_.MinMaxY, minText, bounds_.FontHeight);
    RenderCaption(bounds_.MaxX, layout_.MinMaxY, maxText, bounds_.FontHeight);

    const int textHeight = ItemFontHeight(props.TemplateHeight, props.TextHeight);
    const int textLine = LineHeight(textHeight);
    // Titles are cut to the item; the value keeps every character in a lower font if need be.
    const std::vector<std::string> titles = FittedLines(props.Text, 0, textHeight).Lines;
    for (size_t k = 0; k < titles.size(); ++k)
        RenderCentred(titles[k], int(k) * textLine, textHeight, false);
    // PosText counts as a value line: FittedLines may lower its font instead of cutting it, and
    // the returned height is used to draw it.
    const TFittedLines value = FittedLines({props.PosText}, 1, textHeight);
    RenderCentred(value.Lines.front(), layout_.PosTextY, value.FontHeight, true);
}

// ---- Needle gauge ----------------------------------------------------------------------------

namespace {

// Half the needle's base: it scales with the dial, within bounds that keep it visible and slim.
double NeedleHalfBase(int width, int height, int L) { return std::clamp(std::min(height - L, width) / 25.0, 1.75, 4.0); }

} // namespace

TNeedleDial NeedleDial(int width, int height, int lineCount, int lineHeight) {
    TNeedleDial dial;
    // L is the height of one text row in the dial's layout; both the title rows and the value row
    // use it.
    dial.L = lineHeight + 4;
    // A needle lying flat (at Min or Max) reaches half its base below the centre: the centre
    // stays that far above the value's row, which the needle would otherwise cover.
    const int valueTop = height - dial.L + 3;
    // Example: 100 x 40 with line height 14 gives L 18 and valueTop 25. That yields min(22, 25 -
    // 2) = 22, so Cy is 22.
    dial.Cy = std::min(height - dial.L, valueTop - int(std::ceil(NeedleHalfBase(width, height, dial.L))));
    dial.Rx = (width - 4) / 2.0;
    // The vertical radius loses one L for each title line. With one title in the example above, Ry
    // = 22 - 1 - 18 = 3.
    dial.Ry = dial.Cy - 1 - lineCount * dial.L;
    dial.Cx = width / 2.0 - 0.5;
    // Room needs at least 4 rows between the titles and the centre. The example gives 22 - 18 = 4,
    // so it just passes.
    dial.Room = dial.Cy - lineCount * dial.L >= 4;
    return dial;
}

std::optional<TDialPoint> DialPoint(const TNeedleDial& dial, double angle) {
    if (dial.Rx == 0 || dial.Ry == 0)
        return std::nullopt;
    const double radians = angle * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    // This is the ellipse's radius along the angle. At -90 degrees the cosine is about 0, so d is
    // Ry and the point lands Ry above the centre.
    const double d = 1 / std::sqrt(c * c / (dial.Rx * dial.Rx) + s * s / (dial.Ry * dial.Ry));
    if (!std::isfinite(d))
        return std::nullopt;
    TDialPoint point;
    point.X = dial.Cx + RoundPixel(c * d);
    point.Y = dial.Cy + RoundPixel(s * d);
    // Dx and Dy are measured between rounded pixels, so the ticks and the needle step along
    // whole-pixel directions even though Cx has a half.
    point.Dx = RoundPixel(point.X) - RoundPixel(dial.Cx);
    point.Dy = RoundPixel(point.Y) - RoundPixel(dial.Cy);
    return point;
}

double NeedleAngle(double position, double min, double max) {
    const bool inside = max > min && position >= min && position <= max;
    const double fraction = inside ? (position - min) / (max - min) : 0;
    // Example: 25 in 0..100 gives 0.25 * 180 - 180 = -135, pointing up and to the left.
    return fraction * 180 - 180;
}

std::optional<std::array<QPoint, 3>> NeedlePolygon(const TNeedleDial& dial, double angle, int width, int height) {
    const std::optional<TDialPoint> point = DialPoint(dial, angle);
    if (!point)
        return std::nullopt;
    // The tip stops at 0.89 of the way to the ellipse, inside the ticks that start at 0.9.
    const double tipX = dial.Cx + 0.89 * point->Dx, tipY = dial.Cy + 0.89 * point->Dy;
    const double length = std::hypot(tipX - dial.Cx, tipY - dial.Cy);
    // A zero step (Dx = Dy = 0) has no direction to build a base across.
    if (length == 0)
        return std::nullopt;
    const double unit = NeedleHalfBase(width, height, dial.L);
    const double k = unit / length;
    // The two base corners lie on the perpendicular (-Dy, Dx) on either side of the centre. Since
    // length is 0.89 of the step, each lies unit / 0.89 pixels from it.
    return std::array<QPoint, 3>{QPoint(RoundPixel(dial.Cx - k * point->Dy), RoundPixel(dial.Cy + k * point->Dx)),
                                 QPoint(RoundPixel(dial.Cx + k * point->Dy), RoundPixel(dial.Cy - k * point->Dx)),
                                 QPoint(RoundPixel(tipX), RoundPixel(tipY))};
}

void TMonGauge2Model::SetPosition(double value) {
    std::lock_guard lock(mutex_);
    props_.Position = LimitedPosition(value, props_.Min, props_.Max);
    PaintLocked();
}

TMonGauge2::TMonGauge2(QWidget* parent, std::shared_ptr<TMonGauge2Model> model)
    : TMonItemView(parent), TSharedModel(std::move(model)) {
    resize(100, 40);
    model_->SetPaintRequest([this] { RequestPaint(); });
}

TMonGauge2::~TMonGauge2() { model_->SetPaintRequest(nullptr); }

bool TMonGauge2::CanPaintNow() const { return ItemVisible(); }

void TMonGauge2::Paint() {
    if (!ItemVisible())
        return;
    const TMonGauge2Props props = model_->Props();
    painted_.Record(props, size(), 0, PageBackground());
    PrepareBackground();
    const TBitmap32::TPaintSession session(bitmap_);
    const int fontHeight = ItemFontHeight(props.TemplateHeight, props.TextHeight);
    const int lineHeight = LineHeight(fontHeight);
    dial_ = NeedleDial(width(), height(), int(props.Text.size()), lineHeight);
    if (dial_.Room) {
        DrawTicks();
        DrawNeedle(props);
    }
    DrawTexts(props, fontHeight, lineHeight);
    update();
}

void TMonGauge2::DrawTicks() {
    std::vector<TLineF> ticks;
    // There are eleven ticks, 18 degrees apart from -180 to 0, each running from 0.9 of the pixel
    // step out to the ellipse point.
    for (int i = 0; i <= 10; ++i) {
        const std::optional<TDialPoint> point = DialPoint(dial_, 18.0 * i - 180);
        // The loop stops at the first angle without a point and draws the ticks collected so far.
        if (!point)
            break;
        ticks.push_back({dial_.Cx + 0.9 * point->Dx, dial_.Cy + 0.9 * point->Dy, point->X, point->Y});
    }
    bitmap_.LinesFS(ticks, clWhite32);
}

void TMonGauge2::DrawNeedle(const TMonGauge2Props& props) {
    const double angle = NeedleAngle(props.Position, props.Min, props.Max);
    const std::optional<std::array<QPoint, 3>> corners = NeedlePolygon(dial_, angle, width(), height());
    // Cleared first, so a failed polygon leaves no needle from an earlier paint.
    needle_.clear();
    if (!corners)
        return;
    for (const QPoint& corner : *corners)
        needle_.push_back(FixedPoint(corner.x(), corner.y()));
    bitmap_.PolygonXS(needle_, props.Enabled ? Color32(props.Color) : DisabledNeedle, pfAlternate);
}

void TMonGauge2::DrawTexts(const TMonGauge2Props& props, int fontHeight, int lineHeight) {
    const TFittedLines value = FittedLines({props.PosText}, 1, fontHeight);
    // ValueTop reads dial_, so it depends on NeedleDial having run in this paint. The value and
    // titles are drawn even when the dial has no room.
    RenderCentred(value.Lines.front(), ValueTop(), value.FontHeight, false);
    const std::vector<std::string> titles = FittedLines(props.Text, 0, fontHeight).Lines;
    for (size_t k = 0; k < titles.size(); ++k)
        RenderCentred(titles[k], int(k) * lineHeight, fontHeight, false);
}

} // namespace zt

/*
 * Draws a time-series chart into an off-screen bitmap and shows it in a widget. The shared model
 * holds the data and properties. Paint takes a snapshot, Render lays the chart out and draws it
 * step by step into bitmap_, and paintEvent copies the bitmap to the screen. Paint requests from
 * other threads are queued to the widget's thread. The legend keeps its own state between paints
 * (scroll position, hovered row, arrow hover); mouse events over it repaint only the legend or
 * change the selected series.
 */
#include "console/widgets/ALChart.h"

#include "console/widgets/ComponentFrame.h"
#include "console/widgets/draw/PolylineStroke.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

constexpr TColor32 DimmedGrey = 0xFF7F7F7F;
// A swatch big enough to tell the series' colour at a glance.
constexpr int LegendSwatchWidth = 10, LegendSwatchHeight = 8, LegendNameOffset = 13;

// Maps the on/off flag to the antialias level the text calls take, 1 or 0.
int AALevel(bool antialiased) { return antialiased ? 1 : 0; }

} // namespace

// The model calls RequestPaint through the callback set here, and is given the width at once and
// again on every resize.
TALChart::TALChart(QWidget* parent, std::shared_ptr<TALChartModel> model) : QWidget(parent), TSharedModel(std::move(model)) {
    resize(TALChartModel::NewViewWidth, 200);
    model_->SetViewWidth(width());
    setMouseTracking(true);
    model_->SetPaintRequest([this] { RequestPaint(); });
}

// The callback captures this, so it is cleared before the widget goes; the model is left with a
// view width of 0.
TALChart::~TALChart() {
    model_->SetPaintRequest(nullptr);
    model_->SetViewWidth(0);
}

void TALChart::RequestPaint() {
    // On the widget's own thread the paint runs at once.
    if (QThread::currentThread() == thread()) {
        Paint();
        return;
    }
    // From a refresh thread: one queued paint at a time; it reads the model when it runs.
    if (!paintPosted_.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            paintPosted_ = false;
            Paint();
        }, Qt::QueuedConnection);
}

bool TALChart::CanPaint() const {
    // A chart 9 pixels or less in either direction is not drawn, e.g. a 9 × 200 chart.
    return model_->PaintEnabled() && TVisualComponent::OnStage(this) && width() > 9 && height() > 9;
}

void TALChart::Paint() {
    if (!CanPaint())
        return;
    // Render works on a snapshot, so the model may change while drawing; update() then schedules
    // paintEvent to put the bitmap on screen.
    Render(model_->Snapshot());
    update();
}

void TALChart::AttachPageCopy(const TVisualComponent& frame) { SetBackgroundBitmap(&frame.Background()); }

void TALChart::DetachPageCopy() { SetBackgroundBitmap(nullptr); }

// The bitmap is not owned: it must stay alive until DetachPageCopy sets it back to null.
void TALChart::SetBackgroundBitmap(const TBitmap32* bitmap) {
    background_ = bitmap;
    Paint();
}

QSize TALChart::TextSize(const std::string& text, int height, bool antialiased) const {
    // Zero height or empty text measures 0 × 0 without touching the font.
    if (height <= 0 || text.empty())
        return {0, 0};
    const TALChartFont font = model_->Props().Font;
    // Measuring uses measure_, not bitmap_, so sizes can be taken in this const method and in the
    // middle of drawing without changing the font being drawn with.
    measure_.Font.Name = font.Name;
    measure_.Font.Bold = font.Bold;
    measure_.Font.Height = height;
    return measure_.TextExtent(text, AALevel(antialiased));
}

void TALChart::RenderText(int x, int y, const std::string& text, int height, bool antialiased, TColor32 color) {
    // Only the height is set per call; name and bold were set at the start of Render or
    // PaintLegendOnly.
    bitmap_.Font.Height = height;
    bitmap_.RenderText(x, y, text, AALevel(antialiased), color);
}

void TALChart::Render(const TALChartSnapshot& chart) {
    // The size follows any resize; the paint session spans all the drawing below.
    bitmap_.SetSize(width(), height());
    const TBitmap32::TPaintSession session(bitmap_);
    bitmap_.Font.Name = chart.Props.Font.Name;
    bitmap_.Font.Bold = chart.Props.Font.Bold;
    // A page copy that covers the chart is all its background; a smaller one lies over BackColor.
    const bool covered = background_ != nullptr && background_->DrawMode == dmOpaque &&
                         bitmap_.CopyFrom(background_->Image(), {0, 0});
    // If the copy is missing, not opaque or not copied whole, BackColor fills first and any copy
    // is drawn over it.
    if (!covered) {
        bitmap_.Clear(Color32(chart.Props.BackColor));
        if (background_ != nullptr)
            bitmap_.Draw(0, 0, *background_);
    }
    // Layout comes first because every draw step reads layout_. The steps below run in drawing
    // order, later ones painting over earlier ones, so the message ends up on top.
    layout_ = LayoutChart(chart, width(), height(),
                          [this](const std::string& t, int h, bool aa) { return TextSize(t, h, aa); });
    DrawTitles(chart);
    DrawValueTicks(chart);
    LayOutLegend(chart);
    DrawLegend(chart);
    DrawTimeTicks(chart);
    DrawThresholds(chart);
    DrawAxes(chart);
    DrawSeries(chart);
    DrawMessage(chart);
    // rendered_ tells paintEvent and PaintLegendOnly that bitmap_ holds a whole chart.
    rendered_ = true;
}

void TALChart::DrawTitles(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    if (!p.Title.empty())
        RenderText(layout_.TitleX, layout_.TitleTop, p.Title, p.TitleFontHeight, p.AntialiasedTitleText,
                   Color32(p.Font.Color));
    const int plotHeight = layout_.PlotBottom - layout_.PlotTop;
    // With no plot height the strip would have no width, so the axis title is skipped.
    if (p.YAxisTitle.empty() || plotHeight <= 0)
        return;
    // Drawn level into a strip as wide as the plot is high, then turned to read upwards.
    const QSize size = TextSize(p.YAxisTitle, p.AxesFontHeight, p.AntialiasedAxesText);
    TBitmap32 strip;
    // The strip's width is the plot height, so centring the text across it centres it along the
    // axis after the turn: e.g. a plot 200 high and a title 80 wide put the text at x 60.
    strip.SetSize(plotHeight, size.height());
    strip.Clear(0);
    strip.Font = bitmap_.Font;
    strip.Font.Height = p.AxesFontHeight;
    strip.RenderText((plotHeight - size.width()) / 2, 0, p.YAxisTitle, AALevel(p.AntialiasedAxesText),
                     Color32(p.AxesColor));
    TBitmap32 turned;
    // Turning by −90° makes the strip's left end the bottom, so the text reads upwards. The
    // transparent clear and dmBlend let only the letters cover the chart.
    turned.Image() = strip.Image().transformed(QTransform().rotate(-90));
    turned.DrawMode = dmBlend;
    bitmap_.Draw(layout_.YTitleLeft, layout_.PlotTop, turned);
}

void TALChart::DrawValueTicks(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    const TColor32 axes = Color32(p.AxesColor);
    for (const TALValueTick& tick : layout_.ValueTicks) {
        // Each tick is a 2-pixel mark left of the axis. Its label is right-aligned 5 pixels left
        // of the axis and centred on the tick's Y.
        bitmap_.HorzLineS(layout_.PlotLeft - 2, tick.Y, layout_.PlotLeft - 1, axes);
        RenderText(layout_.PlotLeft - 5 - tick.LabelWidth, tick.Y - p.AxesFontHeight / 2 - 1, tick.Label,
                   p.AxesFontHeight, p.AntialiasedAxesText, axes);
    }
}

void TALChart::DrawTimeTicks(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    // LastTime −1 means no reading yet; a TimeSpan of zero, below zero or NaN fails !(> 0).
    if (chart.LastTime == -1 || layout_.PlotEmpty() || !(p.TimeSpan > 0))
        return;
    // The widest label is taken as the wider of two times of day, 23:59:59 and 12:59:59, given as
    // fractions of a day.
    const int widest = std::max(TextSize(ShortTimeText(23.0 / 24 + 59.0 / 1440 + 59.0 / 86400), p.AxesFontHeight,
                                         p.AntialiasedAxesText).width(),
                                TextSize(ShortTimeText(12.0 / 24 + 59.0 / 1440 + 59.0 / 86400), p.AxesFontHeight,
                                         p.AntialiasedAxesText).width());
    // Each label needs its width plus 8 pixels: e.g. a 300-pixel value area and 42-pixel labels
    // give 300 / 50 = 6 labels.
    const int labelsFit = (layout_.ValueRight - layout_.ValueLeft) / (widest + 8);
    bitmap_.SetStipple({Color32(p.GuideLinesColor), Color32(p.BackColor)});
    bitmap_.StippleStep = 0.5;
    const TColor32 axes = Color32(p.AxesColor);
    for (TDateTime tick : CalcTimeTicks(p.TimeSpan, chart.LastTime, labelsFit)) {
        const int x = RoundPixel(layout_.TimeToX(tick, chart.LastTime, p.TimeSpan));
        bitmap_.VertLineS(x, layout_.PlotBottom + 1, layout_.TimeTickBottom, axes);
        // Each tick also gets a stippled guide line through the value area, using the stipple set
        // just above.
        bitmap_.VertLineTSP(x, layout_.ValueTop, layout_.ValueBottom);
        const std::string text = ShortTimeText(tick);
        const int textWidth = TextSize(text, p.AxesFontHeight, p.AntialiasedAxesText).width();
        // A label centred on a tick at the plot's end would run past the chart's edge and be cut
        // there ("00:2" for "00:25"): the tick stays, its label is left out.
        const int labelLeft = x - textWidth / 2;
        // The check uses the bitmap's own width, so both ends of the chart are covered.
        if (labelLeft < 0 || labelLeft + textWidth > bitmap_.Width())
            continue;
        RenderText(labelLeft, layout_.TimeLabelTop, text, p.AxesFontHeight, p.AntialiasedAxesText, axes);
    }
}

void TALChart::DrawThresholds(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    if (!p.ThresholdsVisible || (p.ThresholdsVisibleOnSelect && chart.SelectedSeries == -1))
        return;
    // Bands go in reverse order, so the first band in the list is painted last and lies on top.
    for (auto band = chart.Thresholds.rbegin(); band != chart.Thresholds.rend(); ++band) {
        // Inverted bands are skipped. Values are clamped to the axis range before becoming Y, so a
        // band beyond the axis shrinks to the plot's edge.
        if (band->EndValue < band->StartValue)
            continue;
        const int bottom = RoundPixel(layout_.ClampedValueToY(band->StartValue, p.YAxisMin, p.YAxisMax));
        const int top = RoundPixel(layout_.ClampedValueToY(band->EndValue, p.YAxisMin, p.YAxisMax));
        bitmap_.FillRectS(layout_.ValueLeft, top, layout_.ValueRight, bottom, Color32(band->Color));
    }
}

void TALChart::DrawAxes(const TALChartSnapshot& chart) {
    const TColor32 axes = Color32(chart.Props.AxesColor);
    bitmap_.VertLineS(layout_.PlotLeft, layout_.PlotTop, layout_.PlotBottom, axes);
    bitmap_.HorzLineS(layout_.PlotLeft, layout_.PlotBottom, layout_.PlotRight, axes);
}

void TALChart::DrawSeries(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    if (chart.Series.empty() || layout_.PlotEmpty() || !(p.TimeSpan > 0))
        return;
    bitmap_.SetStipple({Color32(p.GuideLinesColor), Color32(p.BackColor)});
    bitmap_.StippleStep = 0.5;
    for (const TALValueTick& tick : layout_.ValueTicks)
        bitmap_.HorzLineTSP(layout_.ValueLeft, tick.Y, layout_.ValueRight);
    // QRect from two points is inclusive: the clip runs from ValueLeft to ValueRight + 2 and stops
    // one pixel above PlotBottom. A thick line may reach just past the right end but never covers
    // the X axis, and the segment reaching left of the window is cut at ValueLeft.
    bitmap_.SetClipRect(QRect(QPoint(layout_.ValueLeft, layout_.PlotTop),
                              QPoint(layout_.ValueRight + 3 - 1, layout_.PlotBottom - 1)));
    const int selected = chart.SelectedSeries;
    // With ThresholdsVisibleOnSelect and a selection, only the selected series is drawn. Otherwise
    // the others go first and the selected one last, on top, in LegendSeriesSelectedColor.
    if (!(p.ThresholdsVisibleOnSelect && selected >= 0))
        for (int i = 0; i < int(chart.Series.size()); ++i)
            if (i != selected)
                DrawOneSeries(chart, i, Color32(TALChartModel::SeriesColor(i)));
    if (selected >= 0 && selected < int(chart.Series.size()))
        DrawOneSeries(chart, selected, Color32(p.LegendSeriesSelectedColor));
    bitmap_.ResetClipRect();
}

void TALChart::DrawOneSeries(const TALChartSnapshot& chart, int index, TColor32 color) {
    const TALChartProps& p = chart.Props;
    const auto& values = chart.Series[size_t(index)].Values;
    QPolygonF line;
    // Walks from the newest reading back and stops after the first point left of ValueLeft, so the
    // line reaches the left edge (cut by the clip) without visiting older readings.
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        const double x = layout_.TimeToX(it->Time, chart.LastTime, p.TimeSpan);
        line.append(QPointF(x, layout_.ValueToY(it->Value, p.YAxisMin, p.YAxisMax)));
        if (x < layout_.ValueLeft)
            break;
    }
    // One point in the window cannot make a line, so it becomes a dot; a single point left of the
    // window draws nothing.
    if (line.size() == 1 && line[0].x() >= layout_.ValueLeft)
        DrawReadingDot(line[0], p.LineWidth, color);
    if (line.size() < 2)
        return;
    // The polyline becomes a filled outline of the line width with bevelled joins, filled by the
    // winding rule so overlapping segments leave no holes.
    bitmap_.PolyPolygonXS(BevelStrokeOutline(line, p.LineWidth), color, pfWinding);
}

// A series' only reading: a dot big enough to be seen beside the axis at the window's right
// end (a line through one point has no length), kept whole inside the plot.
void TALChart::DrawReadingDot(QPointF centre, int lineWidth, TColor32 color) {
    // The diameter is taken as at least 1, so the radius is at least half a pixel.
    const double radius = std::max(SingleReadingDotDiameter(lineWidth), 1) / 2.0;
    // The dot is pulled left so its right edge stays within ValueRight + 2, the clip's edge.
    centre.setX(std::min(centre.x(), layout_.ValueRight + 2 - radius));
    // lowest is never above PlotTop + radius, so std::clamp always gets an ordered range, even
    // when the plot is shorter than the dot.
    const double lowest = std::max(layout_.PlotTop + radius, layout_.PlotBottom - radius);
    centre.setY(std::clamp(centre.y(), layout_.PlotTop + radius, lowest));
    // Sixteen corners approximate the circle.
    constexpr int corners = 16;
    TArrayOfFixedPoint disc;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * 3.14159265358979323846 * i / corners;
        disc.push_back({FixedFromFloat(centre.x() + radius * std::cos(angle)),
                        FixedFromFloat(centre.y() + radius * std::sin(angle))});
    }
    bitmap_.PolygonXS(disc, color, pfWinding);
}

void TALChart::DrawMessage(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    if (p.MessageOnTop.empty())
        return;
    const QSize size = TextSize(p.MessageOnTop, p.TitleFontHeight, p.AntialiasedTitleText);
    // Centred on the widget, in white, at the title's height.
    RenderText(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2, p.MessageOnTop, p.TitleFontHeight,
               p.AntialiasedTitleText, clWhite32);
}

void TALChart::ClampFirstVisibleItem(int seriesCount) {
    // Keeps the scroll between 0 and the last position that still fills the legend: e.g. 12 series
    // with 5 visible rows give 0 to 7.
    firstVisibleItem_ = std::clamp(firstVisibleItem_, 0, std::max(0, seriesCount - legend_.VisibleItemCount));
}

void TALChart::LayOutLegend(const TALChartSnapshot& chart) {
    const TALChartProps& p = chart.Props;
    // Measured on a string with capitals and descenders, so a row is tall enough for any letter.
    const int itemHeight = TextSize("ABCQjyq", p.LegendFontHeight, p.AntialiasedLegendText).height();
    legend_ = LayoutLegend(layout_, p.LegendVisible, int(chart.Series.size()), itemHeight);
    // When every item fits, the scroll goes back to the top.
    if (!legend_.Overflow)
        firstVisibleItem_ = 0;
    ClampFirstVisibleItem(int(chart.Series.size()));
}

void TALChart::DrawLegend(const TALChartSnapshot& chart) {
    if (!legend_.Visible)
        return;
    const TALChartProps& p = chart.Props;
    const TALLegendLayout& l = legend_;
    bitmap_.FillRectS(l.Left, l.Top, l.Right, l.Bottom, Color32(p.LegendBackColor));
    bitmap_.FrameRectS(l.Left, l.Top, l.Right + 1, l.Bottom + 1, Color32(p.LegendBorderColor));
    if (l.Overflow)
        DrawLegendArrows(p);
    const bool dimOthers = p.ThresholdsVisibleOnSelect && chart.SelectedSeries >= 0;
    const int count = int(chart.Series.size());
    const std::vector<std::string> names = LegendTexts(chart);
    // Rows start at firstVisibleItem_ and stop at the visible row count or the last series,
    // whichever comes first.
    for (int row = 0; row < l.VisibleItemCount && firstVisibleItem_ + row < count; ++row) {
        const int index = firstVisibleItem_ + row;
        const int top = l.ItemsTop + row * l.ItemHeight;
        if (hoverY_ >= top && hoverY_ < top + l.ItemHeight)
            bitmap_.FillRectS(l.Left + 1, top, l.Right, top + l.ItemHeight + 1, Color32(p.LegendMouseOverBackColor));
        const bool selected = index == chart.SelectedSeries;
        const bool dimmed = dimOthers && !selected;
        const TALChartSeriesData& series = chart.Series[size_t(index)];
        const int nameLeft = l.ItemsLeft + LegendNameOffset;
        // The room the name was cut to: the name is drawn within it.
        bitmap_.SetClipRect(QRect(nameLeft, top, l.ItemsRight - nameLeft, l.ItemHeight));
        RenderText(nameLeft, top, names[size_t(index)], p.LegendFontHeight, p.AntialiasedLegendText,
                   dimmed ? DimmedGrey : Color32(series.Color));
        bitmap_.ResetClipRect();
        const TColor32 swatch = dimmed     ? DimmedGrey
                                : selected ? Color32(p.LegendSeriesSelectedColor)
                                           : Color32(TALChartModel::SeriesColor(index));
        // The swatch is 8 high, but at most ItemHeight − 2 and never thinner than the line width:
        // e.g. ItemHeight 9 gives 7, or the line width if that is larger.
        const int swatchHeight = std::max(p.LineWidth, std::min(LegendSwatchHeight, l.ItemHeight - 2));
        const int swatchTop = top + (l.ItemHeight - swatchHeight) / 2;
        bitmap_.FillRectS(l.ItemsLeft, swatchTop, l.ItemsLeft + LegendSwatchWidth, swatchTop + swatchHeight, swatch);
    }
}

std::vector<std::string> TALChart::LegendTexts(const TALChartSnapshot& chart) const {
    std::vector<std::string> names;
    for (const TALChartSeriesData& series : chart.Series)
        names.push_back(series.Name);
    const TALChartProps& props = chart.Props;
    // Names are shortened to the width right of the swatch, measured in the legend font.
    return TruncateLegendTexts(names, legend_.ItemsRight - legend_.ItemsLeft - LegendNameOffset,
                               [&](const std::string& text) {
                                   return TextSize(text, props.LegendFontHeight, props.AntialiasedLegendText).width();
                               });
}

// Takes its own snapshot but uses legend_ from the last layout.
std::vector<std::string> TALChart::LegendTexts() const { return LegendTexts(model_->Snapshot()); }

void TALChart::DrawLegendArrows(const TALChartProps& p) {
    const TALLegendLayout& l = legend_;
    const TColor32 border = Color32(p.LegendBorderColor), hover = Color32(p.LegendMouseOverBackColor);
    // The arrow zones are the 10-pixel bands at the legend's top and bottom, each set off from the
    // items by a border line.
    if (upArrowHover_)
        bitmap_.FillRectS(l.Left + 1, l.Top + 1, l.Right, l.Top + 10, hover);
    if (downArrowHover_)
        bitmap_.FillRectS(l.Left + 1, l.Bottom - 9, l.Right, l.Bottom, hover);
    bitmap_.HorzLineS(l.Left, l.Top + 10, l.Right, border);
    bitmap_.HorzLineS(l.Left, l.Bottom - 10, l.Right, border);
    const TColor32 arrow = Color32(p.LegendTextColor);
    const int centre = (l.Left + l.Right) / 2;
    // Rows widening by one pixel on each side draw triangles 1, 3 and 5 pixels wide, pointing up
    // at the top and down at the bottom.
    for (int row = 0; row < 3; ++row) {
        bitmap_.HorzLineS(centre - row, l.Top + 4 + row, centre + row, arrow);
        bitmap_.HorzLineS(centre - row, l.Bottom - 4 - row, centre + row, arrow);
    }
}

void TALChart::PaintLegendOnly() {
    if (!CanPaint())
        return;
    // A legend-only repaint needs a whole bitmap of the current size underneath; otherwise it
    // falls back to a full Paint.
    if (!rendered_ || bitmap_.Width() != width() || bitmap_.Height() != height()) {
        Paint();
        return;
    }
    const TALChartSnapshot chart = model_->Snapshot();
    bitmap_.Font.Name = chart.Props.Font.Name;
    bitmap_.Font.Bold = chart.Props.Font.Bold;
    // The layout is redone from the fresh snapshot because the legend's place depends on it; the
    // rest of the bitmap stays, and the legend is drawn over its old area.
    layout_ = LayoutChart(chart, width(), height(),
                          [this](const std::string& t, int h, bool aa) { return TextSize(t, h, aa); });
    LayOutLegend(chart);
    DrawLegend(chart);
    update();
}

void TALChart::paintEvent(QPaintEvent*) {
    // A bitmap of another size, or none yet, is redrawn first. If CanPaint refuses, nothing is
    // shown.
    if (!rendered_ || bitmap_.Width() != width() || bitmap_.Height() != height())
        Paint();
    if (!rendered_)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, bitmap_.Image());
}

void TALChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_->SetViewWidth(width());
    // The resize handler runs after the model has the new width.
    if (const auto handler = model_->OnResize())
        handler();
    Paint();
}

void TALChart::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    bool repaintLegend = false;
    if (legend_.InItems(x, y)) {
        hoverY_ = y;
        repaintLegend = true;
    } else if (hoverY_ != -1) {
        hoverY_ = -1;
        repaintLegend = true;
    }
    // Arrow hover matters only when the legend scrolls. Only a change in hover state, or movement
    // within or out of the items, repaints the legend.
    if (legend_.Visible && legend_.Overflow) {
        const bool up = legend_.InUpZone(x, y), down = legend_.InDownZone(x, y);
        repaintLegend |= up != upArrowHover_ || down != downArrowHover_;
        upArrowHover_ = up;
        downArrowHover_ = down;
    }
    if (repaintLegend)
        PaintLegendOnly();
    if (OnMouseMove)
        OnMouseMove(event->button(), x, y);
}

void TALChart::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    const int count = model_->SeriesCount();
    if (legend_.InItems(x, y)) {
        // Row from Y: e.g. ItemsTop 40, ItemHeight 15, y 72 and first item 3 give 32 / 15 = 2,
        // plus 3 = 5. A row past the last series does nothing.
        const int index = (y - legend_.ItemsTop) / legend_.ItemHeight + firstVisibleItem_;
        if (index >= count)
            return;
        // Clicking the selected series clears the selection.
        model_->SetSelectedSeries(model_->SelectedSeries() == index ? -1 : index);
        if (const auto handler = model_->OnLegendClick())
            handler();
        // A full Paint, because the selection also changes how series and thresholds are drawn.
        Paint();
    } else if (legend_.InUpZone(x, y)) {
        if (firstVisibleItem_ > 0)
            --firstVisibleItem_;
        PaintLegendOnly();
    } else if (legend_.InDownZone(x, y)) {
        // This is the same upper bound that ClampFirstVisibleItem keeps.
        if (firstVisibleItem_ < count - legend_.VisibleItemCount)
            ++firstVisibleItem_;
        PaintLegendOnly();
    } else if (OnMouseDown) {
        OnMouseDown(event->button(), x, y);
    }
}

void TALChart::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}

void TALChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // With the legend hidden, there is no hover state to clear.
    if (!model_->Props().LegendVisible)
        return;
    hoverY_ = -1;
    upArrowHover_ = downArrowHover_ = false;
    PaintLegendOnly();
}

} // namespace zt

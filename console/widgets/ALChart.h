#pragma once
// TALChart: the time-series line chart of the CHART widget. It paints its model
// (TALChartModel) into its own off-screen bitmap in the GUI thread: title, rotated value-axis
// title, value and time ticks with labels and dotted guide lines, threshold bands, one thick
// antialiased line per series over a sliding time window, a legend with selection, hover
// highlight and scrolling, and a message across the middle.
//
// Binders write the model (from any thread, under their holder's lock); every change that
// paints renders at once in the GUI thread, or is posted there from another thread.
#include "console/widgets/ALChartLayout.h"
#include "console/widgets/ALChartModel.h"
#include "console/widgets/PageCopyView.h"
#include "console/widgets/draw/Bitmap32Ex.h"
#include "console/widgets/SharedModel.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

namespace zt {

class TALChart : public QWidget, public IPageCopyView, public TSharedModel<TALChartModel> {
public:
    explicit TALChart(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TALChart() override;

    // Renders into the bitmap at once (nothing while painting is off, without a parent, or
    // at 9 pixels or less either way) and schedules the copy to the screen.
    void Paint();
    // Drawn under everything instead of BackColor; not owned; nullptr clears it.
    void SetBackgroundBitmap(const TBitmap32* bitmap);
    // In a frame: the frame's page copy is the background bitmap.
    void AttachPageCopy(const TVisualComponent& frame) override;
    void DetachPageCopy() override;
    QSize TextSize(const std::string& text, int height, bool antialiased) const;

    const TBitmap32Ex& Bitmap() const { return bitmap_; }
    const TALChartLayout& Layout() const { return layout_; }
    const TALLegendLayout& LegendLayout() const { return legend_; }
    // The legend's entries as drawn: the series' names cut to the legend's width, each telling
    // its series from the others where a cut can.
    std::vector<std::string> LegendTexts() const;
    int HoverY() const { return hoverY_; }
    int FirstVisibleItem() const { return firstVisibleItem_; }
    bool UpArrowHover() const { return upArrowHover_; }
    bool DownArrowHover() const { return downArrowHover_; }

    // Presses that the legend does not take, releases and moves: button, x, y.
    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void RequestPaint();
    bool CanPaint() const;
    void PaintLegendOnly();
    void Render(const TALChartSnapshot& chart);
    void RenderText(int x, int y, const std::string& text, int height, bool antialiased, TColor32 color);
    void DrawTitles(const TALChartSnapshot& chart);
    void DrawValueTicks(const TALChartSnapshot& chart);
    void DrawTimeTicks(const TALChartSnapshot& chart);
    void DrawThresholds(const TALChartSnapshot& chart);
    void DrawAxes(const TALChartSnapshot& chart);
    void DrawSeries(const TALChartSnapshot& chart);
    void DrawOneSeries(const TALChartSnapshot& chart, int index, TColor32 color);
    void DrawReadingDot(QPointF centre, int lineWidth, TColor32 color);
    void DrawMessage(const TALChartSnapshot& chart);
    void LayOutLegend(const TALChartSnapshot& chart);
    void DrawLegend(const TALChartSnapshot& chart);
    std::vector<std::string> LegendTexts(const TALChartSnapshot& chart) const;
    void DrawLegendArrows(const TALChartProps& props);
    void ClampFirstVisibleItem(int seriesCount);

    TBitmap32Ex bitmap_;
    mutable TBitmap32 measure_;
    const TBitmap32* background_ = nullptr;
    TALChartLayout layout_;
    TALLegendLayout legend_;
    bool rendered_ = false;
    std::atomic<bool> paintPosted_{false};
    int hoverY_ = -1;
    int firstVisibleItem_ = 0;
    bool upArrowHover_ = false, downArrowHover_ = false;
};

} // namespace zt

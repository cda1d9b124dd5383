/*
 * Drives the table component: TGridFuncts reads and writes the TMonStringGridModel behind a
 * holder's TGridComponentWidget, and the widget makes the TMonStringGrid view over that model only
 * when first needed. Column 0 holds instance names and row 0 titles; each distinct metric name
 * gets one column from 1 on. BuildColumns lays out columns and titles, ShowValue writes a metric's
 * values into cells found or added through InstanceRows and SetCell, and DropEmptyRows removes
 * rows left without values. Model edits take the grid's lock; settings stored on the widget reach
 * the view when it is made, or at once if it exists.
 */
#include "console/widgets/GridFuncts.h"

#include "console/widgets/BinderRules.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/MonText.h"

#include <QGuiApplication>

#include <algorithm>
#include <stdexcept>

namespace zt {

namespace {

// Column-0 colour of the instance name cells SetCell adds.
const TColor kInstanceColor = 0xFFFFFF;

// Metric names and suffixes of the distinct columns, in metric order.
void CollectColumns(const TMetrics& metrics, std::vector<std::string>& names,
                    std::vector<std::string>& suffixes, std::vector<const TMetric*>* firsts = nullptr) {
    // Both lists are rebuilt each call; a repeated name is skipped, so metrics sharing a name
    // share one column and the first one's suffix.
    names.clear();
    suffixes.clear();
    for (int i = 0; i < metrics.Count(); ++i) {
        const TMetric& metric = *metrics.Get(i);
        if (std::find(names.begin(), names.end(), metric.Name) != names.end())
            continue;
        names.push_back(metric.Name);
        suffixes.push_back(metric.Suffix);
        // firsts, when given, receives the first metric of each name, index-aligned with names.
        if (firsts)
            firsts->push_back(&metric);
    }
}

void FillRow(TMonStringGridModel& grid, int row, const std::string& text, TColor color) {
    // Covers every model column, column 0 included.
    for (int c = 0; c < grid.ModelColCount(); ++c) {
        grid.SetCellText(c, row, text);
        grid.SetCellColor(c, row, color);
    }
}

// The column of the metric's name (the name listed when missing).
int ColumnOf(TMonStringGridModel& grid, const TMetric& metric) {
    auto& names = grid.ColumnNames();
    auto at = std::find(names.begin(), names.end(), metric.Name);
    // A metric added after BuildColumns gets its column at its first value, keeping names and
    // suffixes aligned.
    if (at == names.end()) {
        names.push_back(metric.Name);
        grid.ColumnSuffixes().push_back(metric.Suffix);
        at = names.end() - 1;
    }
    // Column 0 holds instance names, so names[k] sits in column k+1; the column count grows to
    // fit.
    const int column = 1 + int(at - names.begin());
    if (grid.ModelColCount() <= column)
        grid.SetModelColCount(column + 1);
    return column;
}

// A text value's cell: "N/A" as it is, else the text with the suffix.
std::string TextCell(const QVariant& value, const std::string& suffix) {
    const std::string text = value.toString().toStdString();
    return text == NotAvailableText ? text : text + suffix;
}

} // namespace

TMonStringGridModel& TGridFuncts::GridOf(const TComponentHolder& holder) {
    TGridComponentWidget* widget = TableOf(holder);
    // Throws std::logic_error when the holder's control is no table widget.
    if (!widget)
        throw std::logic_error("TGridFuncts: the component has no table");
    return widget->Model();
}

TGridComponentWidget* TGridFuncts::TableOf(const TComponentHolder& holder) {
    // Null when the holder has no control or its control is another kind.
    return dynamic_cast<TGridComponentWidget*>(holder.Control.get());
}

void TGridFuncts::InitComponent(TComponentHolder& holder) {
    holder.Properties.GridProperties.TextHeight = 12;
    // Unlike GridOf, a non-table control here makes the reference dynamic_cast throw
    // std::bad_cast.
    auto& widget = dynamic_cast<TGridComponentWidget&>(*holder.Control);
    // Width 0 marks the column as unset; BuildColumns sets kDefaultColWidth only while it is still
    // 0.
    widget.Model().SetColWidth(0, 0);
    widget.ShowLargeTextHints();
}

void TGridFuncts::ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) {
    BuildColumns(holder, false);
    // With skipRefresh the columns are rebuilt without asking for values.
    if (!skipRefresh)
        holder.RefreshValues(-1, true, initializing, true);
}

void TGridFuncts::BuildColumns(TComponentHolder& holder, bool bind) {
    TMonStringGridModel& grid = GridOf(holder);
    const TGridProperties& props = holder.Properties.GridProperties;
    {
        TLockGuard hold(grid.Lock());
        if (grid.ColWidth(0) == 0)
            grid.SetColWidth(0, kDefaultColWidth);
        CollectColumns(*holder.Metrics, grid.ColumnNames(), grid.ColumnSuffixes());
        const int columns = int(grid.ColumnNames().size()) + 1;
        // Row 0 must exist for titles; a grid that already has rows keeps them here.
        if (grid.ModelRowCount() == 0)
            grid.SetModelRowCount(1);
        grid.SetModelColCount(columns);
        if (bind) {
            // Binding cuts the table to exactly two rows, dropping instance rows, and marks row 1
            // as initializing in every column.
            grid.SetModelRowCount(2);
            FillRow(grid, 1, InitializingText, clSilver);
        }
        // Custom titles: all title cells are cleared, then filled line by line from ColTitles;
        // extra lines are ignored and missing ones leave cells blank.
        if (props.CustomColTitles) {
            for (int c = 0; c < columns; ++c)
                grid.SetCellText(c, 0, "");
            const std::vector<std::string> titles = SplitTextLines(props.ColTitles);
            for (int c = 0; c < std::min(columns, int(titles.size())); ++c)
                grid.SetCellText(c, 0, titles[size_t(c)]);
        } else {
            std::vector<const TMetric*> firsts;
            // Collected again only to get each column's first metric for its display name.
            CollectColumns(*holder.Metrics, grid.ColumnNames(), grid.ColumnSuffixes(), &firsts);
            for (size_t k = 0; k < firsts.size(); ++k)
                grid.SetCellText(int(k) + 1, 0, TBinderRules::StripParenthesis(firsts[k]->DisplayName));
            // Written after the metric titles, so column 0's title is the instance name.
            grid.SetCellText(0, 0, holder.InstanceName);
        }
        grid.SetTextHeight(props.TextHeight);
        grid.SetAutosizeColumns(props.AutosizeColumns);
    }
    grid.LayoutColumns();
}

void TGridFuncts::ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                            const std::vector<std::string>& instances, bool fresh, bool /*initializing*/) {
    TMonStringGridModel& grid = GridOf(holder);
    TMetric& metric = *holder.Metrics->Get(metricIndex);
    const bool noData = TBinderRules::IsNoData(value);
    const bool texts = TBinderRules::ShowsText(holder, metric);
    std::vector<QVariant> handed;
    std::vector<int> bands;
    grid.CellsChanged = true;
    {
        TLockGuard hold(grid.Lock());
        const int column = ColumnOf(grid, metric);
        if (!metric.AllInstances) {
            bands.assign(1, -1);
            handed.push_back(value);
            std::string text = InitializingText;
            TColor color = clSilver;
            const TColor graded = noData ? clSilver : TBinderRules::ValueColor(holder, metric, value, bands[0]);
            // While the metric is initializing, the cell shows InitializingText in clSilver
            // whatever the value.
            if (!TBinderRules::IsInitializing(metric, false)) {
                color = graded;
                text = noData  ? std::string(NoDataCaption)
                       : texts ? TextCell(value, metric.Suffix)
                               : TBinderRules::ValueText(holder, metric, value);
            }
            // Clears initializing placeholders left in this column, such as BuildColumns' bind
            // row, before the single cell is written.
            for (int r = 0; r < grid.ModelRowCount(); ++r)
                if (grid.GetCellText(column, r) == InitializingText)
                    grid.SetCellText(column, r, "");
            TInstanceRows rows = InstanceRows(grid);
            SetCell(holder, grid, rows, column, color, text, metric.Instance);
        } else {
            // All-instance metrics rewrite the whole column from row 1; instances missing from
            // this value keep empty cells, which DropEmptyRows can remove.
            for (int r = 1; r < grid.ModelRowCount(); ++r)
                grid.SetCellText(column, r, "");
            // The list holds one entry per instance, index-aligned with instances; entries beyond
            // the shorter of the two are ignored.
            const QVariantList values = noData ? QVariantList() : value.toList();
            handed.assign(values.begin(), values.end());
            bands.assign(handed.size(), -1);
            TInstanceRows rows = InstanceRows(grid);
            for (size_t i = 0; i < handed.size() && i < instances.size(); ++i) {
                // Each instance's own metric supplies Max and Min for the thresholds; an instance
                // without one shows as initializing.
                const TMetric* sub = metric.Instances ? metric.Instances->Find(metric.Name, instances[i]) : nullptr;
                if (!sub || TBinderRules::IsInitializing(*sub, false)) {
                    SetCell(holder, grid, rows, column, clSilver, InitializingText, instances[i]);
                    continue;
                }
                double number = 0;
                TColor color = SeverityColor(1);
                std::string text;
                // Text metrics keep severity-1 colour; a value that will not convert to a number
                // is shown as text in clSilver.
                if (texts || !TBinderRules::AsNumber(handed[i], number)) {
                    text = TextCell(handed[i], metric.Suffix);
                    color = texts ? SeverityColor(1) : clSilver;
                } else {
                    color = ThresholdColor(metric.Thresholds, bands[i], number, sub->Max, sub->Min);
                    text = TBinderRules::ValueText(holder, metric, handed[i]);
                }
                SetCell(holder, grid, rows, column, color, text, instances[i]);
            }
        }
    }
    // Runs after the lock is released and only for freshly read data; information objects never
    // record history.
    if (fresh && !noData)
        TBinderRules::HandOver(holder, metric, !holder.IsInformationObject && metric.RecordHistory,
                               handed, instances, bands);
}

TGridFuncts::TInstanceRows TGridFuncts::InstanceRows(const TMonStringGridModel& grid) {
    TLockGuard hold(grid.Lock());
    TInstanceRows rows;
    // Row 0 holds the titles: an instance never lives there.
    for (int r = 1; r < grid.ModelRowCount(); ++r)
        rows.emplace(grid.GetCellText(0, r), r); // the first row naming it stays
    return rows;
}

void TGridFuncts::SetCell(TComponentHolder& holder, TMonStringGridModel& grid, TInstanceRows& rows, int column,
                          TColor color, const std::string& text, const std::string& instance) {
    TLockGuard hold(grid.Lock());
    // A known instance's row is overwritten in place and no layout is flagged.
    if (const auto found = rows.find(instance); found != rows.end()) {
        grid.SetCellText(column, found->second, text);
        grid.SetCellColor(column, found->second, color);
        return;
    }
    const std::string first = grid.ModelRowCount() >= 2 ? grid.GetCellText(0, 1) : std::string();
    const bool placeholder = grid.ModelRowCount() >= 2 && (first == InitializingText || first == NoDataCaption);
    // When row 1 still names a placeholder, no row is added and that text's map entry for row 1 is
    // dropped.
    if (placeholder) {
        if (const auto named = rows.find(first); named != rows.end() && named->second == 1)
            rows.erase(named);
    } else {
        grid.AddModelRow();
    }
    // The instance goes into the last row, and the layout is flagged because the row set changed.
    const int last = grid.ModelRowCount() - 1;
    rows.emplace(instance, last);
    grid.SetCellText(0, last, instance);
    grid.SetCellColor(0, last, kInstanceColor);
    grid.SetCellText(column, last, text);
    grid.SetCellColor(column, last, color);
    holder.SetLayoutPending(true);
}

void TGridFuncts::DropEmptyRows(TComponentHolder& holder) {
    TMonStringGridModel& grid = GridOf(holder);
    TLockGuard hold(grid.Lock());
    // Bottom-up, so deleting a row does not shift rows still to be checked; row 0 is never
    // deleted.
    for (int r = grid.ModelRowCount() - 1; r >= 1; --r) {
        bool empty = true;
        // Column 0 is ignored: a row holding only its instance name counts as empty.
        for (int c = 1; c < grid.ModelColCount() && empty; ++c)
            empty = grid.GetCellText(c, r).empty();
        if (empty) {
            grid.DeleteModelRow(r);
            holder.SetLayoutPending(true);
        }
    }
    // An empty table always keeps a NoDataCaption row, which SetCell later reuses for the first
    // instance.
    if (grid.ModelRowCount() <= 1) {
        grid.SetModelRowCount(2);
        FillRow(grid, 1, NoDataCaption, clSilver);
        holder.SetLayoutPending(true);
    }
}

// ---- Widget ----------------------------------------------------------------------------------

TGridComponentWidget::TGridComponentWidget()
    : TComponentWidget(ckTable, nullptr), model_(TMonStringGrid::NewModel()) {}

QWidget* TGridComponentWidget::MakeView() {
    auto* grid = new TMonStringGrid(nullptr, model_);
    // Applies the settings stored while no view existed; one flag drives all three hint settings.
    grid->EnhTextSize = grid->ShowHint = grid->HintShowLargeText = largeTextHints_;
    grid->EnableSorting = sortingEnabled_;
    RouteMouseTo(*grid);
    return grid;
}

// Makes the view at the first call through View().
TMonStringGrid& TGridComponentWidget::Grid() const { return *static_cast<TMonStringGrid*>(View()); }

TMonStringGrid* TGridComponentWidget::MadeGrid() const {
    // Never makes the view; also null when the view went with its parent.
    return ViewMade() ? static_cast<TMonStringGrid*>(View()) : nullptr;
}

// A view gone with its parent leaves the sizes as last stored.
int TGridComponentWidget::Width() const {
    if (!ViewMade())
        return kUnplacedTableWidth;
    const TMonStringGrid* grid = MadeGrid();
    return grid ? grid->width() : 0;
}

// Sizes are converted against the current width, so a table never made uses kUnplacedTableWidth.
std::string TGridComponentWidget::ColSizesStr() const { return model_->ColSizesStr(Width()); }

void TGridComponentWidget::SetColSizesStr(const std::string& text) { model_->SetColSizesStr(text, Width()); }

void TGridComponentWidget::ShowLargeTextHints() {
    // Stored so a view made later also gets the hints.
    largeTextHints_ = true;
    if (TMonStringGrid* grid = MadeGrid())
        grid->EnhTextSize = grid->ShowHint = grid->HintShowLargeText = true;
}

// The table takes its text heights from the page canvas once it knows it sits in a frame.
void TGridComponentWidget::MarkFramed(const TMonStringGrid& grid) {
    QWidget* frame = grid.parentWidget();
    // Only a TComponentFrame parent gets the property.
    if (dynamic_cast<TComponentFrame*>(frame))
        frame->setProperty(kComponentFrameProperty, true);
}

void TGridComponentWidget::Repaint() {
    // Does nothing for a view never made: the model alone holds the state.
    if (TMonStringGrid* grid = MadeGrid()) {
        MarkFramed(*grid);
        grid->UpdateFromModel();
    }
}

void TGridComponentWidget::RepaintChanged() {
    if (TMonStringGrid* grid = MadeGrid()) {
        MarkFramed(*grid);
        grid->UpdateChangedFromModel();
    }
}

void TGridComponentWidget::UpdateLayout() {
    if (TMonStringGrid* grid = MadeGrid()) {
        MarkFramed(*grid);
        grid->HandleResize();
        grid->UpdateFromModel();
    }
}

void TGridComponentWidget::SetDesignMode(bool designMode) {
    // Stored so a view made later starts with the same sorting.
    sortingEnabled_ = !designMode;
    if (TMonStringGrid* grid = MadeGrid())
        grid->EnableSorting = sortingEnabled_;
}

bool TGridComponentWidget::HeaderClicked() const {
    const TMonStringGrid* grid = MadeGrid();
    return grid && grid->HeaderClicked();
}

// The table's cells lie on its viewport, which reports presses through the grid's handlers.
void TGridComponentWidget::SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) {
    down_ = std::move(down);
    up_ = std::move(up);
    move_ = std::move(move);
    if (TMonStringGrid* grid = MadeGrid())
        RouteMouseTo(*grid);
}

void TGridComponentWidget::RouteMouseTo(TMonStringGrid& grid) {
    // The lambdas capture the grid by reference and the handler by copy, so changed handlers reach
    // the grid only through another RouteMouseTo.
    auto route = [&grid](const TMouseHandler& handler) {
        // Modifiers are read at event time, and the screen point is mapped from the viewport
        // because x and y are viewport coordinates.
        return [&grid, handler](Qt::MouseButton button, int x, int y) {
            if (handler)
                handler(&grid, button, QGuiApplication::keyboardModifiers(), QPoint(x, y),
                        grid.viewport()->mapToGlobal(QPoint(x, y)));
        };
    };
    grid.OnMouseDown = route(down_);
    grid.OnMouseUp = route(up_);
    grid.OnMouseMove = route(move_);
}

} // namespace zt

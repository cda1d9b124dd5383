#pragma once
// TGridFuncts: the table's value binder. Row 0 holds the column titles and column 0 the
// instance names; each distinct metric name has one column, each instance one row. Every
// change of the cell model is made under the table's own lock, taken after the holder's.
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentWidget.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace zt {

class TGridComponentWidget;
class TMonStringGrid;
class TMonStringGridModel;

class TGridFuncts final : public TComponentBinder {
public:
    void InitComponent(TComponentHolder& holder) override;
    // Columns and the placeholder row.
    void BindMetrics(TComponentHolder& holder) override { BuildColumns(holder, true); }
    // Columns and titles again (the table's apply step).
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override;
    void ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                   const std::vector<std::string>& instances, bool fresh, bool initializing) override;
    void FinishRefresh(TComponentHolder& holder, bool /*anyData*/) override { DropEmptyRows(holder); }

    static void BuildColumns(TComponentHolder& holder, bool bind);
    // The row of each instance (the first row naming it), read once for a whole column of
    // instances rather than searched for each of them.
    using TInstanceRows = std::unordered_map<std::string, int>;
    static TInstanceRows InstanceRows(const TMonStringGridModel& grid);
    // Writes text and colour into the instance's row of the column (rows: InstanceRows, kept up
    // to date); a new instance takes the placeholder row, or else a new row.
    static void SetCell(TComponentHolder& holder, TMonStringGridModel& grid, TInstanceRows& rows, int column,
                        TColor color, const std::string& text, const std::string& instance);
    // Rows whose value cells are all empty go; an empty table shows one "[No data]" row.
    static void DropEmptyRows(TComponentHolder& holder);

    // The table model of a table holder; std::logic_error for any other widget.
    static TMonStringGridModel& GridOf(const TComponentHolder& holder);
    // The table widget of a table holder, else none.
    static TGridComponentWidget* TableOf(const TComponentHolder& holder);
};

// The TABLE widget as its holder drives it. Its view (a scroll area) is made at the first
// use of Grid() or View(), normally when its page first shows; until then the model holds all
// the table has, and repaints have nothing to paint.
class TGridComponentWidget final : public TComponentWidget {
public:
    TGridComponentWidget();
    TMonStringGrid& Grid() const;
    TMonStringGridModel& Model() const { return *model_; }
    // The column sizes as the pages file holds them (see TMonStringGrid::ColSizesStr).
    std::string ColSizesStr() const;
    void SetColSizesStr(const std::string& text);
    // A cell too narrow for its text shows the whole text as a hint.
    void ShowLargeTextHints();
    void Repaint() override;
    void RepaintChanged() override;
    void UpdateLayout() override;
    void SetDesignMode(bool designMode) override;
    bool HeaderClicked() const override;
    void SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) override;

protected:
    QWidget* MakeView() override;

private:
    // The view if it was made: a table never shown has nothing on screen to bring up to date.
    TMonStringGrid* MadeGrid() const;
    static void MarkFramed(const TMonStringGrid& grid);
    void RouteMouseTo(TMonStringGrid& grid);
    // The table's width before it was first placed: what a new top-level widget has.
    int Width() const;

    std::shared_ptr<TMonStringGridModel> model_;
    bool largeTextHints_ = false;
    bool sortingEnabled_ = false;
};

// The width of a table made and never placed in a frame (Qt gives a new window 640 x 480):
// its column sizes are read and written against it.
inline constexpr int kUnplacedTableWidth = 640;

} // namespace zt

#pragma once
// TGridFuncts: the table's value binder. Row 0 holds the column titles and column 0 the
// instance names; each distinct metric name has one column, each instance one row. Every
// change of the cell model is made under the table's own lock, taken after the holder's.
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentWidget.h"

#include <string>
#include <unordered_map>

namespace zt {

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
};

// The TABLE widget as its holder drives it.
class TGridComponentWidget final : public TComponentWidget {
public:
    TGridComponentWidget();
    TMonStringGrid& Grid() const;
    TMonStringGridModel& Model() const;
    void Repaint() override;
    void RepaintChanged() override;
    void UpdateLayout() override;
    void SetDesignMode(bool designMode) override;
    bool HeaderClicked() const override;
    void SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) override;

private:
    void MarkFramed();
};

} // namespace zt

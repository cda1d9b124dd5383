#pragma once
// The table widget's state: the cell model (texts and text colours by column and row; row 0
// the titles, column 0 the instance names), the column metric names and suffixes, the text
// height, the autosize switch and the column widths. The table binder writes it from the
// refresh thread under Lock() (taken after its holder's lock); the view (TMonStringGrid)
// copies it into its visible grid in the GUI thread. Lock() is never held while waiting for
// the GUI thread: requests to the view are posted.
//
// Also here: the table's rules that need no widget (sort style detection, row sorting, the
// column sizes text), so they can be checked on their own.
#include "console/core/ColorNames.h"
#include "console/core/Lock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zt {

enum TSortStyle { ssAlphaNoCase, ssNumeric };
enum TSortDirection { sdAscending, sdDescending };

// The visible grid's cells: Texts[column][row] and Colors[column][row], every column of
// RowCount() rows.
struct TMonGridCells {
    std::vector<std::vector<std::string>> Texts;
    std::vector<std::vector<TColor>> Colors;

    int ColCount() const { return int(Texts.size()); }
    int RowCount() const { return Texts.empty() ? 0 : int(Texts[0].size()); }
    const std::string& Text(int column, int row) const { return Texts.at(column).at(row); }
};

// The grid's column width before anyone sizes it, made for a font cell of kDefaultColFontHeight.
constexpr int kDefaultColWidth = 64;
constexpr int kDefaultColFontHeight = 13;
// The unsized column width for a font cell height: the default, grown or shrunk with the font
// (the font follows the page's height, so a fixed width would let texts run together).
int DefaultColWidthFor(int fontHeight);
// The column count of a new table, before its first copy of the model.
constexpr int kInitialGridColumns = 128;

// ssNumeric when every data cell (rows from 1) of the column, cut before the first occurrence
// of suffix (a cell without it counts as empty) when the suffix is not empty, is empty or
// starts with "-" or a digit followed only by digits and decimal separators; else ssAlphaNoCase.
// Fewer than two rows give fallback unchanged.
TSortStyle DetectSortStyle(const TMonGridCells& cells, int column, const std::string& suffix,
                           TSortStyle fallback);
// Orders the rows below the title row by the column: as numbers (suffix cut off as above; what
// does not read as a number counts as 0) or as text without regard to case. Stable.
void SortGridRows(TMonGridCells& cells, int column, TSortDirection direction, TSortStyle style,
                  const std::string& suffix);

// The class library's general float format: up to 15 significant digits, "." as the decimal
// separator, scientific ("5E-6") below 0.00001 or from 1E15 on.
std::string FloatToText(double value);
// Each width divided by tableWidth, followed by ";".
std::string ColSizesText(const std::vector<int>& widths, int tableWidth);
// A column is at most this many table widths wide.
inline constexpr double MaxColSizeFraction = 10;
// Sets widths[c] to the c-th entry times tableWidth, rounded, for as many entries as there are
// columns; further columns keep their widths. Blank text: nothing. Throws std::invalid_argument
// (widths untouched) on an entry that is not a number from 0 to MaxColSizeFraction, or a last
// entry within the columns without its ";".
void ApplyColSizesText(const std::string& text, int tableWidth, std::vector<int>& widths);

class TMonStringGridModel {
public:
    // What the view must do in the GUI thread after a change made here.
    enum TViewRequest : unsigned {
        vrTextHeight = 1,    // repaint, resize handling, text top again
        vrLayoutColumns = 2, // lay the columns out
        vrGeometry = 4,      // column widths changed: scroll ranges and repaint
    };

    TMonStringGridModel();
    TMonStringGridModel(const TMonStringGridModel&) = delete;
    TMonStringGridModel& operator=(const TMonStringGridModel&) = delete;

    // Guards the cell model, the two lists and the column widths. Re-entrant.
    TLock& Lock() const { return lock_; }

    // Cell model operations. The caller holds Lock() (each also takes it, so a single call is
    // safe without). Indexes from 0; std::out_of_range outside the model. Every change also
    // sets CellsChanged, so a change that lands after the view's copy is never sorted over.
    void SetCellText(int column, int row, const std::string& text);
    std::string GetCellText(int column, int row) const;
    void SetCellColor(int column, int row, TColor color);
    TColor GetCellColor(int column, int row) const;
    int ModelColCount() const;
    int ModelRowCount() const; // rows of column 0
    void AddModelRow();
    void SetModelColCount(int count); // needs at least one column and one row
    void SetModelRowCount(int count);
    void DeleteModelRow(int row);

    // Metric name and suffix of column k + 1 at position k. Caller holds Lock().
    std::vector<std::string>& ColumnNames() { return columnNames_; }
    std::vector<std::string>& ColumnSuffixes() { return columnSuffixes_; }
    // The suffix of grid column c (none for column 0 or past the list).
    std::string SuffixOfColumn(int column) const;

    bool AutosizeColumns() const { return autosize_; }
    void SetAutosizeColumns(bool on) { autosize_ = on; }
    // In 1/500 of the page canvas height. Setting it asks the view to apply it.
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int height);
    // Asks the view to lay the columns out (at once in the GUI thread, else posted).
    void LayoutColumns();

    // The binder changed the model since the view last copied it.
    std::atomic<bool> CellsChanged{false};
    // The binder gave an instance a row since the last layout.
    std::atomic<bool> RowsAdded{false};

    // Widths of the grid's columns (the grid's column count, not the model's).
    int GridColCount() const;
    int ColWidth(int column) const; // std::out_of_range past the grid
    void SetColWidth(int column, int width);
    std::vector<int> ColWidths() const;
    void SetColWidths(const std::vector<int>& widths); // as many as the grid has
    // New columns take the default width, removed ones forget theirs.
    void SetGridColCount(int count);
    // GUI thread. The widths as fractions of a table tableWidth wide, each followed by ";"; a
    // table without width answers the last text written or taken from the user's sizing.
    std::string ColSizesStr(int tableWidth) const;
    // GUI thread. Stores the text and sets the widths it gives a table tableWidth wide;
    // std::invalid_argument on an entry that is not a number (nothing changed).
    void SetColSizesStr(const std::string& text, int tableWidth);
    // The text last stored, applied again as the table's width changes.
    const std::string& StoredColSizes() const { return storedColSizes_; }
    // The text stored holds more than spaces.
    bool HasColSizes() const;
    // The user sized a column: the text the widths give is kept as it is.
    void KeepColSizes(std::string text) { storedColSizes_ = std::move(text); }

    // The cell model as a grid copy, under Lock().
    TMonGridCells Cells() const;
    // Whether cells holds the model's texts and colours as they are now.
    bool SameCells(const TMonGridCells& cells) const;
    // Writes cells back within the dimensions both share, without marking the model changed.
    void WriteBack(const TMonGridCells& cells);

    // The view's handler; called with Lock() held, so it must not block. Cleared by its owner
    // before it goes.
    void SetViewRequestHandler(std::function<void(unsigned)> handler);

private:
    void Request(unsigned what);
    void MarkChanged() { CellsChanged = true; }

    mutable TLock lock_;
    std::vector<std::vector<std::string>> cellTexts_;
    std::vector<std::vector<TColor>> cellColors_;
    std::vector<std::string> columnNames_, columnSuffixes_;
    std::vector<int> colWidths_;
    std::string storedColSizes_;
    std::atomic<bool> autosize_{false};
    std::atomic<int> textHeight_{8};
    std::function<void(unsigned)> viewRequest_;
};

} // namespace zt

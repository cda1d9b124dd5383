#pragma once
// TMonStringGrid: the TABLE widget. One row per instance, one column per distinct metric; row
// 0 holds the titles (a gradient bar with a sort arrow), column 0 the instance names. Text
// scales with the page canvas, cell text may be antialiased, column widths are kept as
// fractions of the table's width, and a click on a title sorts by that column, as numbers when
// every cell of it reads as one, else as text without regard to case.
//
// The binder writes the state model (TMonStringGridModel) from any thread; this view keeps a
// copy of it (the visible grid), made in the GUI thread by UpdateFromModel and by the resize
// handling, and paints from that copy. Rows are the default row height; there are no
// horizontal grid lines, and the columns are separated by one grey line each.
#include "console/widgets/MonStringGridModel.h"
#include "console/widgets/draw/Bitmap32.h"
#include "console/widgets/draw/TextWidth.h"
#include "console/widgets/SharedModel.h"

#include <QAbstractScrollArea>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace zt {

// A cell rectangle: right and bottom excluded.
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// One line of the sort arrow: X1 to X2 with X2 excluded, on row Y.
struct TArrowLine {
    int X1 = 0, X2 = 0, Y = 0;
    friend bool operator==(const TArrowLine&, const TArrowLine&) = default;
};

// The three lines of the arrow after a title x pixels wide (5, 3 and 1 pixels), pointing down
// for a descending sort.
std::array<TArrowLine, 3> SortArrowLines(const TGridRect& rect, int x, bool descending);
// Draws them in white.
void DrawSortArrow(TBitmap32& canvas, const TGridRect& rect, int x, bool descending);

// The Qt property a component frame sets on itself, so that a table inside it takes its text
// heights from the page canvas (the frame's parent).
inline constexpr char kComponentFrameProperty[] = "ztComponentFrame";
// The text whose height sets the row height and the text's top inside a row.
inline constexpr char kGridSampleText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A table's text, titles and cells alike, is drawn in one weight from twice its size averaged
// down, whatever size the page gives it: drawn binary where the face had bitmaps for the size
// and averaged elsewhere, in bold or not by the path, a header changed its look from one window
// size to the next and two tables side by side looked unlike.
inline constexpr int kTableTextLevel = 1;
// The smallest cell height a table's text is drawn at: below it the ".", ":" and "/" of a value
// fuse into the digits beside them or fade to a dim pixel ("4.50 MB" read "4 50 MB"). A smaller
// page keeps this size, and the table scrolls.
inline constexpr int kSmallestTableCell = 13;
// The cell height a table draws its text at for the page's pixel text height.
constexpr int TableFontHeight(int pixelTextHeight) {
    return pixelTextHeight > 0 && pixelTextHeight < kSmallestTableCell ? kSmallestTableCell : pixelTextHeight;
}

class TMonStringGrid : public QAbstractScrollArea, public TSharedModel<TMonStringGridModel> {
public:
    explicit TMonStringGrid(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonStringGrid() override;

    // ---- Published properties (GUI thread) ----
    int TextHeight() const { return model_->TextHeight(); }
    void SetTextHeight(int height) { model_->SetTextHeight(height); }
    // The page canvas height inside a component frame, else 1000.
    int TemplateHeight() const;
    bool NoPaint = false;      // stored only
    bool EnableSorting = false; // decides HeaderClicked only
    // Column widths as fractions of the table's width, each followed by ";". A table without
    // width answers the last text written or taken from the user's sizing.
    std::string ColSizesStr() const;
    // Stores and applies the text; std::invalid_argument on an entry that is not a number.
    void SetColSizesStr(const std::string& text);
    // Stored for the binder's set-up; the large-text hint shows a cell's whole text when it
    // is wider than the cell and both ShowHint and HintShowLargeText are on.
    bool EnhTextSize = false, ShowHint = false, HintShowLargeText = false;

    // The last mouse press lay in the title row while EnableSorting was on.
    bool HeaderClicked() const { return headerClicked_; }

    // ---- Operations (GUI thread) ----
    // Round(TemplateHeight x TextHeight / 500), halves to even; the text is drawn at
    // TableFontHeight of it (FontHeight).
    int PixelTextHeight() const;
    void ApplyFontHeight();
    void LayoutColumns();
    void ApplyColSizes();
    // Columns nobody sized follow the font: DefaultColWidthFor the current font height.
    void ScaleDefaultWidths();
    // Under the model's lock: the visible grid := the model.
    void CopyModelToGrid();
    // The table's repaint: font height, copy (CellsChanged cleared with it), a waiting title
    // click replayed.
    void UpdateFromModel();
    // The refresh cycle's update: UpdateFromModel only when the model's cells or the font
    // height differ from what the grid shows, or a sort waits.
    void UpdateChangedFromModel();
    // Sorts again by the current sort column in the current direction; nothing before the
    // first sort.
    void Resort();
    void TitleClick(int row, int column);
    // What a change of size runs; the holder's layout step calls it too.
    void HandleResize();

    // ---- State of the visible grid (GUI thread) ----
    const TMonGridCells& Grid() const;
    int ColCount() const { return Grid().ColCount(); }
    int RowCount() const { return Grid().RowCount(); }
    int FixedRows() const { return RowCount() > 1 ? 1 : 0; }
    int DefaultRowHeight() const { return rowHeight_; }
    int FontHeight() const { return fontHeight_; }
    int TextTop() const { return textTop_; }
    int SortColumn() const { return sortColumn_; }
    TSortDirection SortDirection() const { return sortDirection_; }
    TSortStyle SortStyle() const { return sortStyle_; }
    int PendingSortColumn() const { return pendingSortColumn_; }
    // SmoothEdges on and the font at least 16 pixels high: the layout of the antialiased path
    // (inked widths, the title bar one row taller). The text is averaged on either path.
    bool Antialiased() const;
    // The text a cell shows in rect: whole, or cut at the end with "…" where the column is too
    // narrow for it (titles in the title font, data in the cell font).
    std::string ShownCell(int column, int row, const TGridRect& rect, bool antialiased);
    bool HorzScrollBarShown() const;
    int LeftCol() const;
    int TopRow() const;
    void SetLeftCol(int column);
    void SetTopRow(int row);
    // In viewport coordinates; empty when the cell is scrolled away.
    TGridRect CellRect(int column, int row) const;
    // The cell under a viewport point, {-1, -1} for none.
    std::pair<int, int> CellAt(int x, int y) const;

    // Paints the visible grid into Canvas() (the viewport's size).
    void Render();
    const TBitmap32& Canvas() const { return canvas_; }

    // The component's mouse events: button, x, y in viewport coordinates.
    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnModelRequest(unsigned what);
    void HandleRequests(unsigned what);
    void SortBy(int column, bool toggle);
    void ColumnSized();
    void UpdateScrollBars();
    int ColLeft(int column, const std::vector<int>& widths) const;
    int SizingColumnAt(int x, int y) const;
    int AutosizeWidth(int column, bool antialiased);
    int FitToContents(int column);
    void DrawTitleCell(int column, const TGridRect& rect, bool antialiased);
    void DrawDataCell(int column, int row, const TGridRect& rect, bool antialiased, bool inModel, TColor modelColor);
    std::string GridText(int column, int row) const;
    void SetCanvasFont();
    int ComputeTextTop(TBitmap32& bitmap) const;

    // A new table shows the blank grid, shared by every table, until its first copy of the
    // model (most tables of a page set are read and never shown): grid_ is its own from then.
    TMonGridCells grid_;
    bool ownGrid_ = false;
    TBitmap32 canvas_, cell_;
    TTextWidthObject measurer_;
    int fontHeight_ = 13;
    int defaultWidth_ = kDefaultColWidth; // the width unsized columns have now
    int rowHeight_ = 24;
    int textTop_ = -1;
    bool darkScrollBars_ = false; // their style sheet given (at the first polish)
    int sortColumn_ = -1;
    TSortDirection sortDirection_ = sdDescending; // so that the first sort is ascending
    TSortStyle sortStyle_ = ssAlphaNoCase;
    int pendingSortColumn_ = -1;
    bool pendingToggles_ = true;
    bool headerClicked_ = false;
    bool lastHorzScrollBar_ = false;
    int lastWidth_ = 0, lastHeight_ = 0;
    std::pair<int, int> pressCell_{-1, -1};
    int sizingColumn_ = -1;
    bool updatingScrollBars_ = false;
    std::atomic<unsigned> postedRequests_{0};
};

} // namespace zt

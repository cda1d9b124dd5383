/*
 * A table widget that draws its own copy of a shared model's cells onto the canvas_ bitmap. The
 * model is changed on another thread and asks for updates through the view-request handler;
 * OnModelRequest handles them at once on the GUI thread or gathers them into one queued call.
 * UpdateFromModel and UpdateChangedFromModel copy the cells under the model's lock, recompute the
 * font and row height, and run any sort that waited for a change to be copied. Column widths live
 * in the model and come from autosizing, stored size strings, default scaling or dragging a column
 * line. Scroll bar values count whole columns and rows, and each paint renders the visible cells
 * again.
 */
#include "console/widgets/MonStringGrid.h"

#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/draw/TextWidth.h"
#include "console/widgets/SkinToolTip.h"
#include "console/widgets/WidgetProperties.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QToolTip>
#include <QVariant>

#include <algorithm>

namespace zt {

namespace {

// The vertical bar's width, margin and handle corners are those of the window's skin, which
// does not reach the page canvas.
constexpr char kDarkScrollBarStyle[] =
    "QScrollBar { background: black; border: 1px solid #404040; }"
    " QScrollBar:vertical { width: 12px; margin: 0px; }"
    " QScrollBar::handle { background: #5A5A5A; min-width: 12px; min-height: 12px; }"
    " QScrollBar::handle:vertical { border-radius: 3px; }"
    " QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }"
    " QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

// Title gradients run from the start colour at the top to the end colour at the bottom, with a
// grey pair used while the grid is disabled.
constexpr TColor TitleStartEnabled = 0x884444, TitleEndEnabled = 0x551111;
constexpr TColor TitleStartDisabled = 0x666666, TitleEndDisabled = 0x333333;
constexpr TColor EvenRowColor = 0x2F2F2F;
constexpr TColor GridLineColor = 0x808080;
constexpr int TextLeft = 3;          // our own cell drawing
constexpr int PlainTextLeft = 2;     // the plain (not antialiased) data cells
constexpr int TitleAllowance = 22;   // room for the sort arrow after a title
// Added to the widest measured data cell when columns are fitted.
constexpr int CellAllowance = 8;
constexpr int TableAllowance = 28;   // a column never gets wider than the table less this
constexpr int SizingReach = 2;       // pixels either side of a column line that start sizing

// What a table shows before its first copy of the model: one blank row of kInitialGridColumns.
const TMonGridCells& BlankGrid() {
    // Colours hold 0 and texts hold one empty string in each column.
    static const TMonGridCells blank{
        std::vector<std::vector<std::string>>(size_t(kInitialGridColumns), std::vector<std::string>(1)),
        std::vector<std::vector<TColor>>(size_t(kInitialGridColumns), std::vector<TColor>(1, 0))};
    return blank;
}

} // namespace

// The arrow starts 8 pixels after the title's width x and has three rows of widths 5, 3 and 1.
// Descending puts the wide row at the middle row m and the point at m + 2, so it points down;
// ascending turns it over. For a cell from top 0 to bottom 18, m = 9.
std::array<TArrowLine, 3> SortArrowLines(const TGridRect& rect, int x, bool descending) {
    const int c = rect.Left + x;
    const int m = rect.Top + (rect.Bottom - rect.Top) / 2;
    const int wideRow = descending ? m : m + 2;
    const int pointRow = descending ? m + 2 : m;
    return {{{c + 8, c + 13, wideRow}, {c + 9, c + 12, m + 1}, {c + 10, c + 11, pointRow}}};
}

void DrawSortArrow(TBitmap32& canvas, const TGridRect& rect, int x, bool descending) {
    // HorzLineS includes its end pixel, hence X2 - 1.
    for (const TArrowLine& line : SortArrowLines(rect, x, descending))
        canvas.HorzLineS(line.X1, line.Y, line.X2 - 1, clWhite32);
}

// ---- Construction and model requests ----------------------------------------------------------

TMonStringGrid::TMonStringGrid(QWidget* parent, std::shared_ptr<TMonStringGridModel> model)
    : QAbstractScrollArea(parent), TSharedModel(std::move(model)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The destructor clears this handler, so the model does not call into a destroyed grid.
    model_->SetViewRequestHandler([this](unsigned what) { OnModelRequest(what); });
}

TMonStringGrid::~TMonStringGrid() { model_->SetViewRequestHandler(nullptr); }

// Until the first copy, or the first sort, the grid reads the shared blank grid.
const TMonGridCells& TMonStringGrid::Grid() const { return ownGrid_ ? grid_ : BlankGrid(); }

bool TMonStringGrid::event(QEvent* event) {
    // The desktop's light scroll bars would be the only bright thing on a black page. Their
    // style sheet is parsed per bar: given at the first polish (before the grid is first laid
    // out on show, its bars polished after it), a table on a page never shown costs none.
    if (event->type() == QEvent::Polish && !darkScrollBars_) {
        // The flag limits this to the first polish of each grid.
        darkScrollBars_ = true;
        for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
            bar->setStyleSheet(kDarkScrollBarStyle);
    }
    return QAbstractScrollArea::event(event);
}

void TMonStringGrid::OnModelRequest(unsigned what) {
    if (QThread::currentThread() == thread()) {
        HandleRequests(what);
        return;
    }
    // From the refresh thread (with the model's lock held): one queued call gathers them all.
    if (postedRequests_.fetch_or(what) == 0)
        QMetaObject::invokeMethod(this, [this] { HandleRequests(postedRequests_.exchange(0)); },
                                  Qt::QueuedConnection);
}

void TMonStringGrid::HandleRequests(unsigned what) {
    // A text height change redoes the copy and the font through HandleResize, so the row height
    // and text offset are recomputed.
    if ((what & TMonStringGridModel::vrTextHeight) && TVisualComponent::OnStage(this)) {
        viewport()->update();
        HandleResize();
        textTop_ = -1;
    }
    if (what & TMonStringGridModel::vrLayoutColumns)
        LayoutColumns();
    if (what & TMonStringGridModel::vrGeometry) {
        UpdateScrollBars();
        viewport()->update();
    }
}

// ---- Properties -------------------------------------------------------------------------------

int TMonStringGrid::TemplateHeight() const {
    // Inside a component frame on stage, the template is the height of the frame's parent;
    // otherwise it is the fixed frameless height.
    const QWidget* frame = parentWidget();
    if (frame && frame->property(kComponentFrameProperty).toBool() && frame->parentWidget() &&
        TVisualComponent::OnStage(this))
        return frame->parentWidget()->height();
    return kFramelessCanvasHeight;
}

int TMonStringGrid::PixelTextHeight() const { return TextHeightToPixels(TextHeight(), TemplateHeight()); }

// Antialiased drawing needs a font height of at least 16 and the SmoothEdges setting.
bool TMonStringGrid::Antialiased() const { return fontHeight_ >= 16 && GetSetting(&TSettings::SmoothEdges); }

std::string TMonStringGrid::ColSizesStr() const { return model_->ColSizesStr(width()); }

void TMonStringGrid::SetColSizesStr(const std::string& text) { model_->SetColSizesStr(text, width()); }

// Widths are saved as text built from the current widths and the table's width.
void TMonStringGrid::ColumnSized() { model_->KeepColSizes(ColSizesStr()); }

// ---- Layout -----------------------------------------------------------------------------------

void TMonStringGrid::SetCanvasFont() { canvas_.Font = {"Tahoma", fontHeight_, false, clWhite}; }

int TMonStringGrid::ComputeTextTop(TBitmap32& bitmap) const {
    const int sampleHeight = bitmap.Font.Height > 0 ? bitmap.TextHeight(kGridSampleText, kTableTextLevel) : 0;
    // The sample text is centred in the row; for example, a row of 19 and a sample of 14 give 9 -
    // 7 = 2.
    return rowHeight_ / 2 - sampleHeight / 2;
}

void TMonStringGrid::ApplyFontHeight() {
    if (!TVisualComponent::OnStage(this))
        return;
    fontHeight_ = TableFontHeight(PixelTextHeight());
    SetCanvasFont();
    // The row is the sample text's height plus 5 pixels, or 5 when there is no font.
    rowHeight_ = (fontHeight_ > 0 ? canvas_.TextHeight(kGridSampleText, kTableTextLevel) : 0) + 5;
    // Default widths are scaled only when neither autosizing nor stored sizes decide them.
    if (!model_->AutosizeColumns() && !model_->HasColSizes())
        ScaleDefaultWidths();
    UpdateScrollBars();
    viewport()->update();
}

void TMonStringGrid::CopyModelToGrid() {
    {
        TLockGuard guard(model_->Lock());
        grid_ = model_->Cells();
        ownGrid_ = true;
        // The copy and the column count reported back happen in one hold of the lock, so they
        // match.
        model_->SetGridColCount(grid_.ColCount());
    }
    UpdateScrollBars();
    viewport()->update();
}

void TMonStringGrid::UpdateFromModel() {
    ApplyFontHeight();
    {
        // Copy and clear together: a change that waits for the lock marks the model again.
        TLockGuard guard(model_->Lock());
        CopyModelToGrid();
        model_->CellsChanged = false;
    }
    // A sort that SortBy put off while the cells were changing runs now, on the fresh copy.
    if (pendingSortColumn_ != -1)
        SortBy(pendingSortColumn_, pendingToggles_);
}

// The binder rewrites every cell at each refresh; cells that read as the grid already shows
// them leave the grid alone (a waiting sort still runs, through the full update).
void TMonStringGrid::UpdateChangedFromModel() {
    // The short path is taken only when no sort waits and the font height would not change (off
    // stage the font is not applied at all); otherwise the full update runs.
    if (pendingSortColumn_ == -1 && (!TVisualComponent::OnStage(this) || fontHeight_ == TableFontHeight(PixelTextHeight()))) {
        TLockGuard guard(model_->Lock());
        // The comparison runs under the same lock the binder writes under, so no write can slip
        // between it and the flag clear.
        if (model_->SameCells(Grid())) {
            // Every write marks the model under this lock: the grid's copy is current.
            model_->CellsChanged = false;
            return;
        }
    }
    UpdateFromModel();
}

void TMonStringGrid::HandleResize() {
    // textTop_ is reset so the next antialiased cell recomputes it.
    textTop_ = -1;
    if (TVisualComponent::OnStage(this)) {
        CopyModelToGrid();
        ApplyFontHeight();
    }
    UpdateScrollBars();
    const bool horzScrollBar = HorzScrollBarShown();
    // Columns are laid out again only when the horizontal bar's visibility or the size changed and
    // the grid is on stage.
    if ((horzScrollBar != lastHorzScrollBar_ || width() != lastWidth_ || height() != lastHeight_) &&
        TVisualComponent::OnStage(this))
        LayoutColumns();
    lastHorzScrollBar_ = horzScrollBar;
    lastWidth_ = width();
    lastHeight_ = height();
}

void TMonStringGrid::LayoutColumns() {
    if (!TVisualComponent::OnStage(this))
        return;
    // Without autosizing, stored sizes win; without them, default widths follow the font.
    if (!model_->AutosizeColumns()) {
        if (!model_->HasColSizes())
            ScaleDefaultWidths();
        else
            ApplyColSizes();
        return;
    }
    const bool antialiased = Antialiased();
    std::vector<int> widths = model_->ColWidths();
    for (size_t column = 0; column < widths.size(); ++column) {
        // Each column is fitted and capped at the table width less 28: a 300-pixel table allows at
        // most 272, and a table narrower than 28 allows 0.
        int fitted = AutosizeWidth(int(column), antialiased);
        if (fitted > width() - TableAllowance)
            fitted = std::max(0, width() - TableAllowance);
        widths[column] = fitted;
    }
    model_->SetColWidths(widths);
}

int TMonStringGrid::AutosizeWidth(int column, bool antialiased) {
    const std::string title = GridText(column, 0);
    if (!antialiased) {
        // Plain drawing fits to the canvas-measured contents, title row included, and never goes
        // narrower than the title plus 22.
        const int fitted = FitToContents(column);
        SetCanvasFont();
        const int titleWidth = canvas_.TextWidth(title, kTableTextLevel);
        // For example, contents of 60 with a title of 50 give 72.
        return fitted < titleWidth + TitleAllowance ? titleWidth + TitleAllowance : fitted;
    }
    // A column never grows past the table's width: a longer text is measured only that far.
    const int room = std::max(0, width() - TableAllowance);
    const auto advance = [this](const std::string& text) { return measurer_.TextWidth(text, fontHeight_, 1); };
    int widest = 0, widestRow = -1;
    // Data rows only; ties keep the earlier row, and with no data rows widestRow stays -1 and
    // GridText gives an empty string.
    for (int row = 1; row < RowCount(); ++row) {
        const int cellWidth = BoundedWidth(GridText(column, row), room, advance);
        if (cellWidth > widest) {
            widest = cellWidth;
            widestRow = row;
        }
    }
    // The title wins when its advance plus 22 exceeds the widest cell plus 8; it is then sized by
    // its ink width. Otherwise the widest row is measured again by ink.
    if (measurer_.TextWidth(title, fontHeight_, 1) + TitleAllowance > widest + CellAllowance)
        return measurer_.InkWidth(title, fontHeight_, 1) + TitleAllowance;
    return BoundedWidth(GridText(column, widestRow), room, [this](const std::string& text) {
               return measurer_.InkWidth(text, fontHeight_, 1);
           }) + CellAllowance;
}

int TMonStringGrid::FitToContents(int column) {
    int widest = 0;
    for (int row = 0; row < RowCount(); ++row) {
        SetCanvasFont();
        widest = std::max(widest, BoundedWidth(GridText(column, row), std::max(0, width() - TableAllowance),
                                               [this](const std::string& text) {
                                                   return canvas_.TextWidth(text, kTableTextLevel);
                                               }));
    }
    // Row 0, the title, is included in this loop.
    return widest + CellAllowance;
}

void TMonStringGrid::ApplyColSizes() {
    if (!model_->HasColSizes())
        return;
    std::vector<int> widths = model_->ColWidths();
    // The stored text is applied over the current widths against the table's width.
    ApplyColSizesText(model_->StoredColSizes(), width(), widths);
    model_->SetColWidths(widths);
}

void TMonStringGrid::ScaleDefaultWidths() {
    const int scaled = DefaultColWidthFor(fontHeight_);
    std::vector<int> widths = model_->ColWidths();
    for (int& width : widths)
        if (width == defaultWidth_ || width == kDefaultColWidth) // widths set on purpose stay
            width = scaled;
    // Remembering the last scaled width lets the next scaling recognise the widths it set itself
    // and rescale them too.
    defaultWidth_ = scaled;
    model_->SetColWidths(widths);
}

// ---- Sorting ----------------------------------------------------------------------------------

void TMonStringGrid::TitleClick(int row, int column) {
    // Only the title row sorts, and each click flips the direction.
    if (row == 0)
        SortBy(column, true);
}

void TMonStringGrid::Resort() {
    // A re-sort keeps the direction; before any sort it does nothing.
    if (sortColumn_ >= 0)
        SortBy(sortColumn_, false);
}

void TMonStringGrid::SortBy(int column, bool toggle) {
    // The whole sort holds the model's lock, so the copy back never overwrites a change the
    // binder made after the grid's last copy: such a change waits for the next repaint.
    TLockGuard guard(model_->Lock());
    // While the model holds cells not yet copied, sorting the old copy and writing it back would
    // lose them, so the sort waits for UpdateFromModel.
    if (model_->CellsChanged) {
        if (toggle || pendingSortColumn_ == -1) { // a waiting click outranks a re-sort
            pendingSortColumn_ = column;
            pendingToggles_ = toggle;
        }
        return;
    }
    pendingSortColumn_ = -1;
    // An out-of-range column clears the waiting sort and sorts nothing.
    if (column < 0 || column >= ColCount())
        return;
    if (toggle)
        sortDirection_ = sortDirection_ == sdDescending ? sdAscending : sdDescending;
    sortColumn_ = column;
    // A grid never copied sorts a copy of the blank grid.
    if (!ownGrid_) {
        grid_ = BlankGrid();
        ownGrid_ = true;
    }
    const std::string suffix = model_->SuffixOfColumn(column);
    sortStyle_ = DetectSortStyle(grid_, column, suffix, sortStyle_);
    SortGridRows(grid_, column, sortDirection_, sortStyle_, suffix);
    // The write-back happens under the same lock as the check above, so no change arrives in
    // between.
    model_->WriteBack(grid_);
    viewport()->update();
}

// ---- Geometry ---------------------------------------------------------------------------------

int TMonStringGrid::LeftCol() const { return horizontalScrollBar()->value(); }
// The bar counts only scrollable rows: a value of 0 puts TopRow at the first row after the fixed
// ones.
int TMonStringGrid::TopRow() const { return FixedRows() + verticalScrollBar()->value(); }
void TMonStringGrid::SetLeftCol(int column) { horizontalScrollBar()->setValue(column); }
void TMonStringGrid::SetTopRow(int row) { verticalScrollBar()->setValue(row - FixedRows()); }

bool TMonStringGrid::HorzScrollBarShown() const {
    return horizontalScrollBar()->maximum() > horizontalScrollBar()->minimum();
}

void TMonStringGrid::UpdateScrollBars() {
    // setRange can show or hide a bar, which resizes the viewport and calls back here through
    // viewportEvent; the flag stops that nested call.
    if (updatingScrollBars_)
        return;
    updatingScrollBars_ = true;
    const std::vector<int> widths = model_->ColWidths();
    const int columns = std::min(ColCount(), int(widths.size()));
    int maxLeft = 0, tail = 0;
    // Widths are summed from the last column until they pass the viewport. For widths 100, 100 and
    // 100 in a 250-pixel viewport, the sums are 101, 202 and then 303 at column 0, so maxLeft = 1
    // and columns 1 and 2 fit from there. When all columns fit, maxLeft stays 0.
    for (int column = columns - 1; column >= 0; --column) {
        tail += widths[size_t(column)] + 1;
        if (tail > viewport()->width()) {
            maxLeft = std::min(column + 1, columns - 1);
            break;
        }
    }
    horizontalScrollBar()->setRange(0, maxLeft);
    const int scrollable = RowCount() - FixedRows();
    // For example, a 200-pixel viewport with rows of 20 and one fixed row shows (200 - 20) / 20 =
    // 9 data rows, which is also the page step.
    const int visible = rowHeight_ > 0 ? std::max(1, (viewport()->height() - FixedRows() * rowHeight_) / rowHeight_) : 1;
    verticalScrollBar()->setRange(0, std::max(0, scrollable - visible));
    verticalScrollBar()->setPageStep(visible);
    updatingScrollBars_ = false;
}

int TMonStringGrid::ColLeft(int column, const std::vector<int>& widths) const {
    int left = 0;
    // Columns left of LeftCol are scrolled off and take no room; each visible one takes its width
    // plus one line pixel.
    for (int c = LeftCol(); c < column && c < int(widths.size()); ++c)
        left += widths[size_t(c)] + 1;
    return left;
}

TGridRect TMonStringGrid::CellRect(int column, int row) const {
    const std::vector<int> widths = model_->ColWidths();
    // Columns scrolled off or out of range get an empty rectangle, which Render skips.
    if (column < LeftCol() || column >= std::min(ColCount(), int(widths.size())) || row < 0 || row >= RowCount())
        return {};
    int top = 0;
    if (row >= FixedRows()) {
        if (row < TopRow())
            return {};
        // For one fixed row, TopRow 5, row 7 and a row height of 20, the top is (1 + 7 - 5) x 20 =
        // 60.
        top = (FixedRows() + row - TopRow()) * rowHeight_;
    } else {
        top = row * rowHeight_;
    }
    const int left = ColLeft(column, widths);
    // Right is the line pixel just after the column's own width.
    return {left, top, left + widths[size_t(column)], top + rowHeight_};
}

std::pair<int, int> TMonStringGrid::CellAt(int x, int y) const {
    if (x < 0 || y < 0 || rowHeight_ <= 0)
        return {-1, -1};
    const int fixedHeight = FixedRows() * rowHeight_;
    // The fixed band maps straight to rows; below it, rows count from TopRow.
    const int row = y < fixedHeight ? y / rowHeight_ : TopRow() + (y - fixedHeight) / rowHeight_;
    if (row >= RowCount())
        return {-1, -1};
    const std::vector<int> widths = model_->ColWidths();
    int left = 0;
    for (int column = LeftCol(); column < std::min(ColCount(), int(widths.size())); ++column) {
        const int next = left + widths[size_t(column)] + 1; // a column owns the line on its right
        if (x < next)
            return {column, row};
        left = next;
    }
    return {-1, -1};
}

int TMonStringGrid::SizingColumnAt(int x, int y) const {
    // Only the fixed title band starts column sizing.
    if (y < 0 || y >= FixedRows() * rowHeight_)
        return -1;
    const std::vector<int> widths = model_->ColWidths();
    int left = 0;
    for (int column = LeftCol(); column < std::min(ColCount(), int(widths.size())); ++column) {
        const int line = left + widths[size_t(column)];
        // For a line at x = 100, presses at x = 98 to 102 grab it.
        if (std::abs(x - line) <= SizingReach)
            return column;
        // The lines only move right, so once one lies beyond reach, none further on can match.
        if (line > x + SizingReach)
            return -1;
        left = line + 1;
    }
    return -1;
}

std::string TMonStringGrid::GridText(int column, int row) const {
    if (column < 0 || row < 0 || column >= ColCount() || row >= RowCount())
        return {};
    return Grid().Texts[size_t(column)][size_t(row)];
}

// ---- Drawing ----------------------------------------------------------------------------------

void TMonStringGrid::Render() {
    // The canvas follows the viewport's size and starts black on every paint.
    canvas_.SetSize(viewport()->width(), viewport()->height());
    canvas_.Clear(Color32(clBlack));
    if (canvas_.Empty() || RowCount() == 0 || ColCount() == 0)
        return;
    const bool antialiased = Antialiased();
    const std::vector<int> widths = model_->ColWidths();
    std::vector<int> columns;
    // Columns are taken while their left edge still starts inside the canvas.
    for (int column = LeftCol(), left = 0; column < std::min(ColCount(), int(widths.size())) && left < canvas_.Width();
         left += widths[size_t(column)] + 1, ++column)
        columns.push_back(column);
    // The title row is always drawn first, then data rows from TopRow (at least row 1) while they
    // start inside the canvas.
    std::vector<int> rows{0};
    for (int row = std::max(1, TopRow()), top = rowHeight_; row < RowCount() && top < canvas_.Height();
         ++row, top += rowHeight_)
        rows.push_back(row);

    // The model's colours of the visible data cells, read in one hold of its lock.
    std::vector<std::pair<bool, TColor>> modelColors;
    {
        TLockGuard guard(model_->Lock());
        const int modelRows = model_->ModelRowCount(), modelColumns = model_->ModelColCount();
        for (int row : rows)
            for (int column : columns) {
                const bool inModel = row < modelRows && column < modelColumns;
                modelColors.emplace_back(inModel, inModel ? model_->GetCellColor(column, row) : 0);
            }
    }

    size_t index = 0;
    for (int row : rows)
        for (int column : columns) {
            const TGridRect rect = CellRect(column, row);
            // The index advances even for skipped cells, so it stays in step with the cells.
            const auto [inModel, color] = modelColors[index++];
            if (rect.IsEmpty())
                continue;
            if (row == 0)
                DrawTitleCell(column, rect, antialiased);
            else
                DrawDataCell(column, row, rect, antialiased, inModel, color);
        }
    // Column lines run from the top to the bottom of the last drawn row.
    const int bottom = int(rows.size()) * rowHeight_;
    for (int column : columns) {
        const TGridRect rect = CellRect(column, 0);
        canvas_.VertLineS(rect.Right, 0, bottom - 1, Color32(GridLineColor));
    }
}

std::string TMonStringGrid::ShownCell(int column, int row, const TGridRect& rect, bool antialiased) {
    // The text starts TextLeft (plain data: PlainTextLeft) into the cell, and its ink ends two
    // background columns before the grid line at Right, as on the left: measured by its advance,
    // a text's last glyph (the "s" of "B/s", averaged) ran into the line. A text cut without a
    // cue reads as another value ("Level 3 C", "SIMP"): it ends in "…".
    const int left = antialiased || row == 0 ? TextLeft : PlainTextLeft;
    // For example, an 80-pixel antialiased cell leaves 80 - 2 - 3 = 75 pixels for text.
    const int room = rect.Right - rect.Left - 2 - left;
    return ElideRight(GridText(column, row), room,
                      [&](const std::string& text) { return measurer_.InkWidth(text, fontHeight_, kTableTextLevel); });
}

void TMonStringGrid::DrawTitleCell(int column, const TGridRect& rect, bool antialiased) {
    const std::string title = ShownCell(column, 0, rect, antialiased);
    const TColor start = isEnabled() ? TitleStartEnabled : TitleStartDisabled;
    const TColor end = isEnabled() ? TitleEndEnabled : TitleEndDisabled;
    int titleWidth = 0;
    if (antialiased) {
        // The cell bitmap leaves out the line column on the right and is one row taller than the
        // rectangle.
        const int width = rect.Right - rect.Left - 1, height = rect.Bottom - rect.Top + 1;
        cell_.Font = {"Tahoma", fontHeight_, false, clWhite};
        if (textTop_ == -1)
            textTop_ = ComputeTextTop(cell_);
        if (width > 0) {
            cell_.SetSize(width, height);
            // One gradient step per pixel row, taking steps 1 to height of height + 1.
            for (int y = 0; y < height; ++y)
                cell_.FillRectS(0, y, width, y + 1, Color32(GradientColor(start, end, height + 1, y + 1)));
            cell_.RenderText(TextLeft, textTop_, title, 1, clWhite32);
            canvas_.Draw(rect.Left, rect.Top, cell_);
        }
        // The title's width places the sort arrow after its text.
        titleWidth = measurer_.InkWidth(title, fontHeight_, 1);
    } else {
        const int steps = rect.Bottom - rect.Top + 1;
        if (rect.Right - 2 >= rect.Left)
            for (int i = 0; i < steps; ++i)
                canvas_.HorzLineS(rect.Left, rect.Top + i, rect.Right - 2,
                                  Color32(GradientColor(start, end, steps, i + 1)));
        SetCanvasFont();
        // Plain drawing recomputes the text offset every time, from the canvas font.
        textTop_ = ComputeTextTop(canvas_);
        // The title is clipped to its cell so that long text does not run into the next column.
        canvas_.SetClipRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top));
        canvas_.RenderText(rect.Left + TextLeft, rect.Top + textTop_, title, kTableTextLevel, clWhite32);
        canvas_.ResetClipRect();
        titleWidth = canvas_.TextWidth(title, kTableTextLevel);
    }
    if (column == sortColumn_)
        DrawSortArrow(canvas_, rect, titleWidth, sortDirection_ == sdDescending);
}

void TMonStringGrid::DrawDataCell(int column, int row, const TGridRect& rect, bool antialiased, bool inModel,
                                  TColor modelColor) {
    // Even rows are grey and odd rows black; row 0 is the title, so the first data row is black.
    const TColor32 back = row % 2 == 0 ? Color32(EvenRowColor) : clBlack32;
    if (antialiased) {
        cell_.Font = {"Tahoma", fontHeight_, false, clWhite};
        if (textTop_ == -1)
            textTop_ = ComputeTextTop(cell_);
        cell_.SetSize(rect.Right - rect.Left, rect.Bottom - rect.Top + 1);
        cell_.Clear(back);
        // Cells beyond the model's size are drawn as background only; the model colour is made
        // opaque.
        if (inModel)
            cell_.RenderText(TextLeft, textTop_, ShownCell(column, row, rect, true), 1,
                             Color32(modelColor) | 0xFF000000u);
        canvas_.Draw(rect.Left, rect.Top, cell_);
        return;
    }
    // The plain path takes its colour from the grid's own copy, not from the model colours read in
    // Render.
    canvas_.FillRectS(rect.Left, rect.Top, rect.Right, rect.Bottom, back);
    const std::string text = ShownCell(column, row, rect, false);
    SetCanvasFont();
    // The text is centred by the sample height: (rowHeight - sample) / 2.
    const int sampleHeight = fontHeight_ > 0 ? canvas_.TextHeight(kGridSampleText, kTableTextLevel) : 0;
    canvas_.SetClipRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top));
    canvas_.RenderText(rect.Left + PlainTextLeft, rect.Top + (rowHeight_ - sampleHeight) / 2, text, kTableTextLevel,
                       Color32(Grid().Colors[size_t(column)][size_t(row)]));
    canvas_.ResetClipRect();
}

// ---- Events -----------------------------------------------------------------------------------

void TMonStringGrid::paintEvent(QPaintEvent*) {
    // Each paint renders every visible cell again, straight from the current scroll positions.
    Render();
    QPainter painter(viewport());
    painter.drawImage(0, 0, canvas_.Image());
}

void TMonStringGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    HandleResize();
}

bool TMonStringGrid::viewportEvent(QEvent* event) {
    // The scroll ranges follow every viewport resize.
    if (event->type() == QEvent::Resize)
        UpdateScrollBars();
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto [column, row] = CellAt(help->pos().x(), help->pos().y());
        const TGridRect rect = CellRect(column, row);
        SetCanvasFont();
        const std::string text = GridText(column, row);
        const int room = rect.Right - rect.Left - TextLeft;
        const auto widthOf = [this](const std::string& t) { return canvas_.TextWidth(t, kTableTextLevel); };
        // A tip appears only when hints are on, the pointer is over a cell, and the cell's full
        // text is wider than its room.
        if (ShowHint && HintShowLargeText && column >= 0 && BoundedWidth(text, room, widthOf) > room) {
            if (viewport()->styleSheet().isEmpty()) // given at the first tip: a page's tables show none
                viewport()->setStyleSheet(kToolTipStyleSheet);
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport());
        } else
            QToolTip::hideText();
        // The tooltip event is consumed whether or not a tip shows.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Scrolling moves no pixels; the next paint redraws from the new bar values.
void TMonStringGrid::scrollContentsBy(int, int) { viewport()->update(); }

void TMonStringGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && TVisualComponent::OnStage(this))
        viewport()->update(); // the title colours follow it
}

void TMonStringGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Set for any button in the first row's band, when sorting is enabled and the table has rows.
    headerClicked_ = EnableSorting && RowCount() > 0 && at.y() >= 0 && at.y() < rowHeight_;
    if (event->button() == Qt::LeftButton) {
        sizingColumn_ = SizingColumnAt(at.x(), at.y());
        // A press on a column line starts sizing and clears the press cell, so the release does
        // not also sort.
        pressCell_ = sizingColumn_ >= 0 ? std::pair{-1, -1} : CellAt(at.x(), at.y());
    }
    if (OnMouseDown)
        OnMouseDown(event->button(), at.x(), at.y());
}

void TMonStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (sizingColumn_ >= 0) {
            sizingColumn_ = -1;
            // When the drag ends, the model keeps the new widths as its stored sizes.
            ColumnSized();
        } else if (pressCell_.first >= 0 && CellAt(at.x(), at.y()) == pressCell_) {
            TitleClick(pressCell_.second, pressCell_.first);
        }
        pressCell_ = {-1, -1};
    }
    if (OnMouseUp)
        OnMouseUp(event->button(), at.x(), at.y());
}

void TMonStringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (sizingColumn_ >= 0) {
        const int left = ColLeft(sizingColumn_, model_->ColWidths());
        // The dragged column's width becomes the distance from its left edge to the pointer, never
        // below 0.
        model_->SetColWidth(sizingColumn_, std::max(0, at.x() - left));
    } else {
        viewport()->setCursor(SizingColumnAt(at.x(), at.y()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    if (OnMouseMove)
        OnMouseMove(event->buttons() & Qt::LeftButton ? Qt::LeftButton : Qt::NoButton, at.x(), at.y());
}

void TMonStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        return; // swallowed: a double click does nothing, not even a second press
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

} // namespace zt

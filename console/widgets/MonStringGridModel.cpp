/*
 * Keeps the table widget's cells, column widths and column-sizes text behind a re-entrant lock,
 * and supplies free functions that pick a column's sort style, sort the grid's data rows, format
 * floats and convert widths to and from a text of fractions. Each cell change sets CellsChanged so
 * the view knows to copy again through Cells(). A copy can be written back through WriteBack,
 * which leaves that flag alone. Width and text-height changes instead call the view's request
 * handler with a TViewRequest bit while the lock is still held.
 */
#include "console/widgets/MonStringGridModel.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>

namespace zt {

namespace {

// True for the empty string as well as for a string of spaces only; tabs and other whitespace do
// not count as blank.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

constexpr char DecimalSeparator = '.'; // the console's own number format

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The cell's text before the first occurrence of the suffix; empty when it does not occur.
std::string WithoutSuffix(const std::string& text, const std::string& suffix) {
    // An empty suffix cuts nothing, so the whole text is kept.
    if (suffix.empty())
        return text;
    const size_t at = text.find(suffix);
    return at == std::string::npos ? std::string() : text.substr(0, at);
}

// An empty cell counts as numeric, so blank cells don't force a column into text sorting. Only the
// first character may be '-', and separators may repeat, so "-" and "1.2.3" both pass.
bool LooksNumeric(const std::string& text) {
    if (text.empty())
        return true;
    if (text[0] != '-' && !IsDigit(text[0]))
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return IsDigit(c) || c == DecimalSeparator; });
}

// Gives the number at the start of the cut text, or 0 when none can be read. With suffix " ms",
// "12.5 ms" gives 12.5, while "n/a" has no suffix, is cut to empty and gives 0.
double SortNumber(const std::string& text, const std::string& suffix) {
    const std::string number = WithoutSuffix(text, suffix);
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// Returns an empty view for a text of spaces only; otherwise it returns the span between the first
// and last non-space, so "  0.5 " gives "0.5".
std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The whole trimmed entry must read as a double, with one leading '+' skipped by hand. An empty
// entry or one with text left after the number, such as "0.5x", throws std::invalid_argument.
double TextToFloat(std::string_view entry) {
    const std::string_view text = Trimmed(entry);
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        throw std::invalid_argument("'" + std::string(entry) + "' is not a valid floating point value");
    return value;
}

// In the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 gives 2 and
// 3.5 gives 4.
int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

} // namespace

// Row 0 holds titles and is skipped. One non-numeric data cell is enough to make the whole column
// sort as text.
TSortStyle DetectSortStyle(const TMonGridCells& cells, int column, const std::string& suffix,
                           TSortStyle fallback) {
    if (cells.RowCount() < 2)
        return fallback;
    for (int row = 1; row < cells.RowCount(); ++row)
        if (!LooksNumeric(WithoutSuffix(cells.Text(column, row), suffix)))
            return ssAlphaNoCase;
    return ssNumeric;
}

void SortGridRows(TMonGridCells& cells, int column, TSortDirection direction, TSortStyle style,
                  const std::string& suffix) {
    const int rows = cells.RowCount();
    // Fewer than two data rows need no sorting, and a column outside the grid leaves the cells as
    // they are.
    if (rows < 3 || column < 0 || column >= cells.ColCount())
        return;
    // order holds the data row indexes 1..rows-1. After sorting, order[i] is the row that moves to
    // row i + 1.
    std::vector<int> order(size_t(rows - 1));
    std::iota(order.begin(), order.end(), 1);
    const auto& key = cells.Texts[size_t(column)];
    auto compare = [&](int a, int b) -> int {
        if (style == ssNumeric) {
            const double x = SortNumber(key[size_t(a)], suffix), y = SortNumber(key[size_t(b)], suffix);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        return QString::compare(QString::fromStdString(key[size_t(a)]), QString::fromStdString(key[size_t(b)]),
                                Qt::CaseInsensitive);
    };
    // Descending flips the test instead of reversing the result, so equal keys keep their current
    // order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(a, b);
        return direction == sdAscending ? c < 0 : c > 0;
    });
    // Each column is rebuilt from a copy so that reads from the old order are never overwritten
    // part-way. Index 0 is copied along, which keeps the title row in place. Every column uses the
    // same order, so a row's cells stay together.
    for (size_t c = 0; c < cells.Texts.size(); ++c) {
        std::vector<std::string> texts(cells.Texts[c]);
        std::vector<TColor> colors(cells.Colors[c]);
        for (size_t i = 0; i < order.size(); ++i) {
            texts[i + 1] = cells.Texts[c][size_t(order[i])];
            colors[i + 1] = cells.Colors[c][size_t(order[i])];
        }
        cells.Texts[c] = std::move(texts);
        cells.Colors[c] = std::move(colors);
    }
}

std::string FloatToText(double value) {
    // Zero is returned early because it would fail the magnitude test below and come out as "0E0".
    if (value == 0)
        return "0";
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char buffer[64];
    const double magnitude = std::fabs(value);
    std::snprintf(buffer, sizeof buffer, "%.14E", value);
    // The exponent of the normalised form sets the precision: 15 significant digits leave 14 -
    // exponent digits after the point. For 0.5, "5.00000000000000E-01" gives exponent -1, "%.15f"
    // gives "0.500000000000000", and trimming leaves "0.5".
    const int exponent = std::atoi(std::strchr(buffer, 'E') + 1);
    if (magnitude >= 0.00001 && exponent < 15) {
        std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, 14 - exponent), value);
        std::string text(buffer);
        if (text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.')
                text.pop_back();
        }
        return text;
    }
    // The mantissa loses trailing zeros and a bare point, and the exponent has no padding. 1E15
    // gives "1.00000000000000", then "1", then "1E15"; 0.000005 gives "5E-6".
    std::string mantissa(buffer, std::strchr(buffer, 'E'));
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.')
        mantissa.pop_back();
    return mantissa + "E" + std::to_string(exponent);
}

int DefaultColWidthFor(int fontHeight) {
    if (fontHeight <= 0)
        return kDefaultColWidth;
    // The width scales with the font height: 26 gives 64 * 26 / 13 = 128, and 20 gives 98.46,
    // which rounds to 98.
    return RoundHalfEven(double(kDefaultColWidth) * fontHeight / kDefaultColFontHeight);
}

// Widths {100, 50} in a table 400 wide give "0.25;0.125;". ColSizesStr calls this only with a
// positive width.
std::string ColSizesText(const std::vector<int>& widths, int tableWidth) {
    std::string text;
    for (int width : widths)
        text += FloatToText(double(width) / tableWidth) + ";";
    return text;
}

void ApplyColSizesText(const std::string& text, int tableWidth, std::vector<int>& widths) {
    // Every entry is checked, those past the columns too: the text is kept and applied again
    // when the table gains columns.
    std::vector<int> applied = widths;
    size_t at = 0;
    // The loop runs while non-space text remains at or after the read position, so trailing spaces
    // end it. With three columns and width 400, "0.25;0.5;" sets columns 0 and 1 to 100 and 200
    // and leaves column 2 as it was.
    for (size_t column = 0; text.find_first_not_of(' ', at) != std::string::npos; ++column) {
        const size_t end = text.find(';', at);
        if (end == std::string::npos && column >= widths.size())
            break; // an unended tail the columns never reach
        // An unended entry within the columns becomes an empty view, which TextToFloat rejects.
        const std::string_view entry =
            end == std::string::npos ? std::string_view() : std::string_view(text).substr(at, end - at);
        const double fraction = TextToFloat(entry);
        // from_chars also reads "inf" and "nan", so the finite test is needed as well as the range
        // test.
        if (!std::isfinite(fraction) || fraction < 0 || fraction > MaxColSizeFraction)
            throw std::invalid_argument("'" + std::string(entry) + "' is not a column width");
        if (column < applied.size())
            applied[column] = RoundHalfEven(tableWidth * fraction);
        // This is reached only when a ';' was found, because an unended entry has already broken
        // out or thrown above.
        at = end + 1;
    }
    // Widths are replaced only after every entry has passed, so a throw part-way leaves the
    // caller's widths unchanged.
    widths = std::move(applied);
}

// ---- TMonStringGridModel --------------------------------------------------------------------

TMonStringGridModel::TMonStringGridModel()
    : cellTexts_(1, std::vector<std::string>(1)), cellColors_(1, std::vector<TColor>(1, 0)),
      colWidths_(kInitialGridColumns, kDefaultColWidth) {}

bool TMonStringGridModel::SameCells(const TMonGridCells& cells) const {
    TLockGuard guard(lock_);
    return cellTexts_ == cells.Texts && cellColors_ == cells.Colors;
}

void TMonStringGridModel::SetCellText(int column, int row, const std::string& text) {
    TLockGuard guard(lock_);
    // vector::at throws std::out_of_range before anything is written or marked.
    cellTexts_.at(size_t(column)).at(size_t(row)) = text;
    MarkChanged();
}

std::string TMonStringGridModel::GetCellText(int column, int row) const {
    TLockGuard guard(lock_);
    return cellTexts_.at(size_t(column)).at(size_t(row));
}

void TMonStringGridModel::SetCellColor(int column, int row, TColor color) {
    TLockGuard guard(lock_);
    cellColors_.at(size_t(column)).at(size_t(row)) = color;
    MarkChanged();
}

TColor TMonStringGridModel::GetCellColor(int column, int row) const {
    TLockGuard guard(lock_);
    return cellColors_.at(size_t(column)).at(size_t(row));
}

int TMonStringGridModel::ModelColCount() const {
    TLockGuard guard(lock_);
    return int(cellTexts_.size());
}

int TMonStringGridModel::ModelRowCount() const {
    TLockGuard guard(lock_);
    return cellTexts_.empty() ? 0 : int(cellTexts_[0].size());
}

// Every column gets one empty cell of colour 0, so all columns keep the same row count.
void TMonStringGridModel::AddModelRow() {
    TLockGuard guard(lock_);
    for (size_t c = 0; c < cellTexts_.size(); ++c) {
        cellTexts_[c].emplace_back();
        cellColors_[c].push_back(0);
    }
    MarkChanged();
}

// cellTexts_.at(0) throws when there are no columns. Column 0's row count sizes each new column.
// Shrinking drops columns from the right.
void TMonStringGridModel::SetModelColCount(int count) {
    TLockGuard guard(lock_);
    if (count < 0)
        throw std::out_of_range("SetModelColCount: negative count");
    const size_t rows = cellTexts_.at(0).size();
    if (rows == 0)
        throw std::out_of_range("SetModelColCount: the model has no rows");
    cellTexts_.resize(size_t(count), std::vector<std::string>(rows));
    cellColors_.resize(size_t(count), std::vector<TColor>(rows, 0));
    MarkChanged();
}

void TMonStringGridModel::SetModelRowCount(int count) {
    TLockGuard guard(lock_);
    if (count < 0)
        throw std::out_of_range("SetModelRowCount: negative count");
    // A model without columns stays without columns. Otherwise new rows are empty with colour 0,
    // and removed rows go from the bottom.
    for (size_t c = 0; c < cellTexts_.size(); ++c) {
        cellTexts_[c].resize(size_t(count));
        cellColors_[c].resize(size_t(count), 0);
    }
    MarkChanged();
}

void TMonStringGridModel::DeleteModelRow(int row) {
    TLockGuard guard(lock_);
    // at(0) throws when there are no columns. The row is erased from every column so the rows stay
    // aligned.
    const size_t rows = cellTexts_.at(0).size();
    if (row < 0 || size_t(row) >= rows)
        throw std::out_of_range("DeleteModelRow: row " + std::to_string(row) + " outside the model");
    for (size_t c = 0; c < cellTexts_.size(); ++c) {
        cellTexts_[c].erase(cellTexts_[c].begin() + row);
        cellColors_[c].erase(cellColors_[c].begin() + row);
    }
    MarkChanged();
}

std::string TMonStringGridModel::SuffixOfColumn(int column) const {
    TLockGuard guard(lock_);
    // Grid column 1 takes columnSuffixes_[0]; column 0 holds instance names and has no suffix.
    if (column < 1 || size_t(column) > columnSuffixes_.size())
        return {};
    return columnSuffixes_[size_t(column) - 1];
}

void TMonStringGridModel::SetTextHeight(int height) {
    TLockGuard guard(lock_);
    textHeight_ = height;
    Request(vrTextHeight);
}

void TMonStringGridModel::LayoutColumns() {
    TLockGuard guard(lock_);
    Request(vrLayoutColumns);
}

int TMonStringGridModel::GridColCount() const {
    TLockGuard guard(lock_);
    return int(colWidths_.size());
}

int TMonStringGridModel::ColWidth(int column) const {
    TLockGuard guard(lock_);
    return colWidths_.at(size_t(column));
}

void TMonStringGridModel::SetColWidth(int column, int width) {
    TLockGuard guard(lock_);
    int& slot = colWidths_.at(size_t(column));
    // An unchanged width sends no request, so the view does not redo its scroll ranges for
    // nothing.
    if (slot == width)
        return;
    slot = width;
    Request(vrGeometry);
}

std::vector<int> TMonStringGridModel::ColWidths() const {
    TLockGuard guard(lock_);
    return colWidths_;
}

void TMonStringGridModel::SetColWidths(const std::vector<int>& widths) {
    TLockGuard guard(lock_);
    if (widths == colWidths_)
        return;
    colWidths_ = widths;
    Request(vrGeometry);
}

std::string TMonStringGridModel::ColSizesStr(int tableWidth) const {
    // With no width to divide by, the last stored text is returned instead.
    if (tableWidth <= 0)
        return storedColSizes_;
    return ColSizesText(ColWidths(), tableWidth);
}

void TMonStringGridModel::SetColSizesStr(const std::string& text, int tableWidth) {
    std::vector<int> widths = ColWidths();
    // The throw comes before storedColSizes_ is written. A blank text is stored, but HasColSizes
    // is then false and the widths are left alone.
    ApplyColSizesText(text, tableWidth, widths); // a text that cannot be applied is not kept
    storedColSizes_ = text;
    if (HasColSizes())
        SetColWidths(widths); // what the table's layout would work out again
}

bool TMonStringGridModel::HasColSizes() const { return !IsBlank(storedColSizes_); }

void TMonStringGridModel::SetGridColCount(int count) {
    TLockGuard guard(lock_);
    // A negative count, or the count already in place, does nothing and sends no request.
    if (count < 0 || size_t(count) == colWidths_.size())
        return;
    colWidths_.resize(size_t(count), kDefaultColWidth);
    Request(vrGeometry);
}

TMonGridCells TMonStringGridModel::Cells() const {
    TLockGuard guard(lock_);
    return {cellTexts_, cellColors_};
}

void TMonStringGridModel::WriteBack(const TMonGridCells& cells) {
    TLockGuard guard(lock_);
    // Only the shared part is written, so rows and columns the model gained or lost since Cells()
    // are left alone. CellsChanged stays as it was.
    const size_t columns = std::min(cellTexts_.size(), cells.Texts.size());
    for (size_t c = 0; c < columns; ++c) {
        const size_t rows = std::min(cellTexts_[c].size(), cells.Texts[c].size());
        for (size_t r = 0; r < rows; ++r) {
            cellTexts_[c][r] = cells.Texts[c][r];
            cellColors_[c][r] = cells.Colors[c][r];
        }
    }
}

void TMonStringGridModel::SetViewRequestHandler(std::function<void(unsigned)> handler) {
    TLockGuard guard(lock_);
    viewRequest_ = std::move(handler);
}

void TMonStringGridModel::Request(unsigned what) {
    // Locked methods call this, so the handler runs with the lock held. Without a handler,
    // requests are dropped.
    if (viewRequest_)
        viewRequest_(what);
}

} // namespace zt

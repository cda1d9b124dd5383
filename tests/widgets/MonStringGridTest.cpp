// The table widget: its cell model, sorting rules, column sizes, layout, rendered cells, mouse
// handling, and a model fed from another thread while the view copies and paints it.
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/MonStringGrid.h"
#include "tests/widgets/BitmapTestUtil.h"
#include "tests/widgets/ControlTestUtil.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

namespace zt {
namespace {

using test::PixelColor;

TMonGridCells MakeCells(const std::vector<std::vector<std::string>>& columns) {
    TMonGridCells cells;
    for (size_t c = 0; c < columns.size(); ++c) {
        cells.Texts.push_back(columns[c]);
        std::vector<TColor> colors;
        for (size_t r = 0; r < columns[c].size(); ++r)
            colors.push_back(TColor(c * 100 + r));
        cells.Colors.push_back(colors);
    }
    return cells;
}

std::vector<std::string> Column(const TMonGridCells& cells, int column) { return cells.Texts[size_t(column)]; }

// ---- Cell model -------------------------------------------------------------------------------

TEST(MonStringGridModel, ShapeOperationsKeepEveryColumnAlike) {
    TMonStringGridModel model;
    EXPECT_EQ(model.ModelColCount(), 1);
    EXPECT_EQ(model.ModelRowCount(), 1);
    EXPECT_FALSE(model.CellsChanged);
    model.SetModelColCount(3);
    model.AddModelRow();
    EXPECT_EQ(model.ModelColCount(), 3);
    EXPECT_EQ(model.ModelRowCount(), 2);
    EXPECT_TRUE(model.CellsChanged);
    EXPECT_EQ(model.GetCellText(2, 1), "");
    EXPECT_EQ(model.GetCellColor(2, 1), 0u);

    model.SetModelRowCount(4);
    for (int row = 0; row < 4; ++row) {
        model.SetCellText(1, row, "r" + std::to_string(row));
        model.SetCellColor(1, row, TColor(row));
    }
    model.DeleteModelRow(1);
    EXPECT_EQ(model.ModelRowCount(), 3);
    EXPECT_EQ(model.GetCellText(1, 1), "r2");
    EXPECT_EQ(model.GetCellColor(1, 2), 3u);
    EXPECT_EQ(model.GetCellText(2, 2), ""); // other columns moved up as well
}

TEST(MonStringGridModel, IndexesOutsideTheModelThrow) {
    TMonStringGridModel model;
    model.SetModelColCount(2);
    EXPECT_THROW(model.SetCellText(2, 0, "x"), std::out_of_range);
    EXPECT_THROW(model.GetCellText(0, 1), std::out_of_range);
    EXPECT_THROW(model.SetCellColor(-1, 0, 0), std::out_of_range);
    EXPECT_THROW(model.DeleteModelRow(1), std::out_of_range); // never drops another row instead
    model.SetModelRowCount(0);
    EXPECT_THROW(model.SetModelColCount(3), std::out_of_range);
    EXPECT_THROW(model.DeleteModelRow(0), std::out_of_range);
    EXPECT_EQ(model.ModelRowCount(), 0);
}

TEST(MonStringGridModel, WriteBackStaysWithinBothShapesAndLeavesTheChangeFlag) {
    TMonStringGridModel model;
    model.SetModelColCount(2);
    model.SetModelRowCount(2);
    model.CellsChanged = false;
    model.WriteBack(MakeCells({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}}));
    EXPECT_FALSE(model.CellsChanged);
    EXPECT_EQ(model.ModelColCount(), 2);
    EXPECT_EQ(model.ModelRowCount(), 2);
    EXPECT_EQ(model.GetCellText(1, 1), "e");
    EXPECT_EQ(model.GetCellColor(1, 1), 101u);
}

TEST(MonStringGridModel, SuffixesBelongToColumnsFromOne) {
    TMonStringGridModel model;
    model.ColumnSuffixes() = {" %", " MB"};
    EXPECT_EQ(model.SuffixOfColumn(0), "");
    EXPECT_EQ(model.SuffixOfColumn(1), " %");
    EXPECT_EQ(model.SuffixOfColumn(2), " MB");
    EXPECT_EQ(model.SuffixOfColumn(3), ""); // past the list: none rather than a failure
}

// ---- Sorting rules ----------------------------------------------------------------------------

TEST(MonStringGridSort, StyleDetection) {
    struct Case {
        std::vector<std::string> cells; // data rows
        std::string suffix;
        TSortStyle style;
    };
    const Case cases[] = {
        {{"12 %", "-3.5 %", "7 %"}, " %", ssNumeric},
        {{"12 %", "n/a %", "7 %"}, " %", ssAlphaNoCase},
        {{"12 %", "n/a", "7 %"}, " %", ssNumeric},
        {{"12 %", "12%", "7 %"}, " %", ssNumeric}, // without its suffix a cell counts as empty
        {{"12", "", "-"}, "", ssNumeric},
        {{"1.5.2", "3"}, "", ssNumeric},
        {{"12 %"}, "", ssAlphaNoCase}, // the suffix is only cut when the column has one
        {{"+3"}, "", ssAlphaNoCase},
        {{"3a"}, "", ssAlphaNoCase},
        {{" 3"}, "", ssAlphaNoCase},
    };
    for (const Case& c : cases) {
        std::vector<std::string> column{"Title"};
        column.insert(column.end(), c.cells.begin(), c.cells.end());
        const TMonGridCells cells = MakeCells({std::vector<std::string>(column.size()), column});
        EXPECT_EQ(DetectSortStyle(cells, 1, c.suffix, ssAlphaNoCase), c.style) << c.cells[0] << " " << c.suffix;
    }
    EXPECT_EQ(DetectSortStyle(MakeCells({{"Title"}}), 0, "", ssNumeric), ssNumeric); // no data rows
}

TEST(MonStringGridSort, RowsMoveWholeAndTheTitleRowStays) {
    struct Case {
        std::vector<std::string> cells;
        TSortDirection direction;
        TSortStyle style;
        std::string suffix;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {{"10", "9", "100"}, sdAscending, ssNumeric, "", {"9", "10", "100"}},
        {{"10", "9", "100"}, sdAscending, ssAlphaNoCase, "", {"10", "100", "9"}},
        {{"10", "9", "100"}, sdDescending, ssNumeric, "", {"100", "10", "9"}},
        {{"b", "A", "c", "a"}, sdAscending, ssAlphaNoCase, "", {"A", "a", "b", "c"}}, // stable
        {{"b", "A", "c"}, sdDescending, ssAlphaNoCase, "", {"c", "b", "A"}},
        {{"12 %", "-3.5 %", "7 %"}, sdAscending, ssNumeric, " %", {"-3.5 %", "7 %", "12 %"}},
        {{"5 %", "x", "-1 %"}, sdAscending, ssNumeric, " %", {"-1 %", "x", "5 %"}}, // no number: 0
    };
    for (const Case& c : cases) {
        std::vector<std::string> values{"Value"}, names{"Instance"};
        values.insert(values.end(), c.cells.begin(), c.cells.end());
        for (const std::string& cell : c.cells)
            names.push_back("n" + cell);
        TMonGridCells cells = MakeCells({names, values});
        SortGridRows(cells, 1, c.direction, c.style, c.suffix);
        std::vector<std::string> expected{"Value"}, expectedNames{"Instance"};
        expected.insert(expected.end(), c.sorted.begin(), c.sorted.end());
        for (const std::string& cell : c.sorted)
            expectedNames.push_back("n" + cell);
        EXPECT_EQ(Column(cells, 1), expected);
        EXPECT_EQ(Column(cells, 0), expectedNames);
        EXPECT_EQ(cells.Colors[1][0], 100u);
    }
    TMonGridCells colored = MakeCells({{"T", "b", "a"}});
    SortGridRows(colored, 0, sdAscending, ssAlphaNoCase, "");
    EXPECT_EQ(colored.Colors[0], (std::vector<TColor>{0, 2, 1})); // colours travel with their rows
}

// ---- Column sizes text ------------------------------------------------------------------------

TEST(MonStringGridSizes, FloatTextIsTheGeneralFormat) {
    const std::pair<double, const char*> cases[] = {
        {64.0 / 300, "0.213333333333333"}, {0.4, "0.4"}, {0, "0"}, {1, "1"}, {1.5, "1.5"},
        {0.00005, "0.00005"}, {0.000005, "5E-6"}, {1e15, "1E15"}, {123456789012345, "123456789012345"},
        {-0.25, "-0.25"}, {2.0 / 3, "0.666666666666667"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToText(value), text) << value;
}

TEST(MonStringGridSizes, TextOfWidthsAndWidthsOfText) {
    EXPECT_EQ(ColSizesText({64, 120}, 300), "0.213333333333333;0.4;");
    struct Case {
        std::string text;
        int tableWidth;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"0.5;0.25;", 200, {100, 50, 64}},
        {"0.5;0.25;0.1;0.1;", 200, {100, 50, 20}}, // entries past the columns are ignored
        {"   ", 200, {64, 64, 64}},
        {"", 200, {64, 64, 64}},
        {"0.5;  ", 5, {2, 64, 64}}, // halves to even; the blank rest ends the entries
        {" 0.25 ;", 100, {25, 64, 64}},
        {"0.213333333333333;0.4;", 300, {64, 120, 64}},
    };
    for (const Case& c : cases) {
        std::vector<int> widths{64, 64, 64};
        ApplyColSizesText(c.text, c.tableWidth, widths);
        EXPECT_EQ(widths, c.widths) << c.text;
    }
    for (const char* bad : {"0.5;abc;", "0.5", "0,5;", "0.5;0.25", "0.5;;"}) {
        std::vector<int> widths{64, 64, 64};
        EXPECT_THROW(ApplyColSizesText(bad, 200, widths), std::invalid_argument) << bad;
    }
}

TEST(MonStringGridDrawing, SortArrowLines) {
    const TGridRect rect{10, 0, 100, 21}; // m = 10
    const std::array<TArrowLine, 3> down{{{48, 53, 10}, {49, 52, 11}, {50, 51, 12}}};
    const std::array<TArrowLine, 3> up{{{48, 53, 12}, {49, 52, 11}, {50, 51, 10}}};
    EXPECT_EQ(SortArrowLines(rect, 30, true), down);
    EXPECT_EQ(SortArrowLines(rect, 30, false), up);

    TBitmap32 canvas;
    canvas.SetSize(60, 20);
    canvas.Clear(clBlack32);
    DrawSortArrow(canvas, rect, 30, true);
    EXPECT_EQ(test::CountPixels(canvas, clWhite32), 9);
    EXPECT_EQ(canvas.Pixel(52, 10), clWhite32);
    EXPECT_EQ(canvas.Pixel(53, 10), clBlack32); // right ends excluded
    EXPECT_EQ(canvas.Pixel(50, 12), clWhite32);
}

// ---- The view ---------------------------------------------------------------------------------

class MonStringGridView : public ::testing::Test {
protected:
    MonStringGridView() {
        saved_ = GetSettings();
        page_.resize(800, 500);
        frame_ = new QWidget(&page_);
        frame_->setProperty(kComponentFrameProperty, true);
        frame_->resize(400, 300);
        grid_ = new TMonStringGrid(frame_);
        grid_->resize(300, 200);
        page_.show();
        QApplication::processEvents();
    }
    ~MonStringGridView() override { SetSettings(saved_); }

    void SetSmoothEdges(bool on) {
        ChangeSettings([on](TSettings& s) { s.SmoothEdges = on; });
    }

    // Model of columns given top to bottom, then copied into the grid.
    void Fill(const std::vector<std::vector<std::string>>& columns) {
        TMonStringGridModel& model = grid_->Model();
        TLockGuard guard(model.Lock());
        model.SetModelRowCount(int(columns[0].size()));
        model.SetModelColCount(int(columns.size()));
        for (size_t c = 0; c < columns.size(); ++c)
            for (size_t r = 0; r < columns[c].size(); ++r) {
                model.SetCellText(int(c), int(r), columns[c][r]);
                model.SetCellColor(int(c), int(r), clWhite);
            }
    }

    void Show(const std::vector<std::vector<std::string>>& columns) {
        Fill(columns);
        grid_->UpdateFromModel();
    }

    std::vector<std::string> ModelColumn(int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < grid_->Model().ModelRowCount(); ++row)
            texts.push_back(grid_->Model().GetCellText(column, row));
        return texts;
    }

    QImage Rendered() {
        grid_->Render();
        return grid_->Canvas().Image();
    }

    void Click(QPoint at) {
        test::SendMouse(*grid_->viewport(), QEvent::MouseButtonPress, at);
        test::SendMouse(*grid_->viewport(), QEvent::MouseButtonRelease, at);
    }

    QPoint CellCentre(int column, int row) {
        const TGridRect r = grid_->CellRect(column, row);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    TSettings saved_;
    QWidget page_;
    QWidget* frame_;
    TMonStringGrid* grid_;
};

TEST_F(MonStringGridView, TextHeightFollowsThePageCanvas) {
    struct Case {
        int canvasHeight;
        bool inFrame;
        int textHeight;
        int pixels;
    };
    const Case cases[] = {{500, true, 12, 12}, {1000, true, 12, 24}, {500, false, 12, 24}, {300, true, 5, 3},
                          {700, true, 5, 7}, {500, true, 8, 8}};
    for (const Case& c : cases) {
        page_.resize(800, c.canvasHeight);
        frame_->setProperty(kComponentFrameProperty, c.inFrame);
        grid_->SetTextHeight(c.textHeight);
        EXPECT_EQ(grid_->PixelTextHeight(), c.pixels);
        // Below the smallest readable cell the table keeps that cell and scrolls.
        const int drawn = std::max(c.pixels, kSmallestTableCell);
        EXPECT_EQ(grid_->FontHeight(), drawn);
        TBitmap32 measure;
        measure.Font = {"Tahoma", drawn, false, clWhite};
        EXPECT_EQ(grid_->DefaultRowHeight(), measure.TextHeight(kGridSampleText, kTableTextLevel) + 5);
    }
}

TEST_F(MonStringGridView, AntialiasingNeedsSmoothEdgesAndSixteenPixels) {
    page_.resize(800, 1000);
    grid_->SetTextHeight(12); // 24 pixels
    SetSmoothEdges(true);
    EXPECT_TRUE(grid_->Antialiased());
    SetSmoothEdges(false);
    EXPECT_FALSE(grid_->Antialiased());
    SetSmoothEdges(true);
    grid_->SetTextHeight(7); // 14 pixels
    EXPECT_FALSE(grid_->Antialiased());
    grid_->SetTextHeight(8); // 16 pixels
    EXPECT_TRUE(grid_->Antialiased());
}

TEST_F(MonStringGridView, ColumnSizesTextRoundTrip) {
    Show({{"Instance", "a"}, {"Value", "1"}});
    grid_->Model().SetColWidth(0, 64);
    grid_->Model().SetColWidth(1, 120);
    EXPECT_EQ(grid_->ColSizesStr(), "0.213333333333333;0.4;");

    grid_->resize(200, 200);
    Show({{"I", "a"}, {"V", "1"}, {"W", "2"}});
    grid_->Model().SetColWidths({64, 64, 77});
    grid_->SetColSizesStr("0.5;0.25;");
    EXPECT_EQ(grid_->Model().ColWidths(), (std::vector<int>{100, 50, 77}));

    EXPECT_THROW(grid_->SetColSizesStr("0.5;x;"), std::invalid_argument);
    grid_->Model().SetColWidths({10, 10, 10});
    grid_->ApplyColSizes(); // the refused text was not kept
    EXPECT_EQ(grid_->Model().ColWidths(), (std::vector<int>{100, 50, 10}));

    grid_->resize(0, 200);
    EXPECT_EQ(grid_->ColSizesStr(), "0.5;0.25;"); // no width: what was stored
}

TEST_F(MonStringGridView, UserSizingStoresTheSizes) {
    Show({{"Instance", "a", "b"}, {"Value", "1", "2"}});
    grid_->Model().SetColWidths({64, 64});
    const int lineX = grid_->CellRect(0, 0).Right;
    QWidget& view = *grid_->viewport();
    test::SendMouse(view, QEvent::MouseButtonPress, {lineX, 3});
    test::SendMouse(view, QEvent::MouseMove, {lineX + 36, 3});
    test::SendMouse(view, QEvent::MouseButtonRelease, {lineX + 36, 3});
    EXPECT_EQ(grid_->Model().ColWidth(0), 100);
    EXPECT_EQ(grid_->SortColumn(), -1); // sizing is not a click
    grid_->Model().SetColWidth(0, 30);
    grid_->ApplyColSizes();
    EXPECT_EQ(grid_->Model().ColWidth(0), 100);
}

TEST_F(MonStringGridView, TitleClicksSortAscendingThenDescendingAndWriteTheModelBack) {
    grid_->Model().ColumnSuffixes() = {" %"};
    Show({{"Instance", "a", "b", "c", "d"}, {"Load", "12 %", "-3.5 %", "7 %", "100 %"}});
    Click(CellCentre(1, 0));
    EXPECT_EQ(grid_->SortStyle(), ssNumeric);
    EXPECT_EQ(grid_->SortDirection(), sdAscending);
    EXPECT_EQ(Column(grid_->Grid(), 1), (std::vector<std::string>{"Load", "-3.5 %", "7 %", "12 %", "100 %"}));
    EXPECT_EQ(ModelColumn(0), (std::vector<std::string>{"Instance", "b", "c", "a", "d"}));
    EXPECT_FALSE(grid_->Model().CellsChanged);

    Click(CellCentre(1, 0));
    EXPECT_EQ(grid_->SortDirection(), sdDescending);
    EXPECT_EQ(ModelColumn(1), (std::vector<std::string>{"Load", "100 %", "12 %", "7 %", "-3.5 %"}));

    grid_->Model().SetCellText(1, 2, "n/a %");
    grid_->UpdateFromModel();
    Click(CellCentre(1, 0));
    EXPECT_EQ(grid_->SortStyle(), ssAlphaNoCase);
    EXPECT_EQ(ModelColumn(1), (std::vector<std::string>{"Load", "-3.5 %", "100 %", "7 %", "n/a %"}));

    Click(CellCentre(0, 2)); // data cells do not sort
    EXPECT_EQ(grid_->SortDirection(), sdAscending);
}

TEST_F(MonStringGridView, AClickWhileTheModelChangesWaitsForTheNextRepaint) {
    Show({{"Instance", "b", "a"}, {"Value", "1", "2"}});
    grid_->Model().SetCellText(0, 1, "c"); // the binder's change, not yet copied
    EXPECT_TRUE(grid_->Model().CellsChanged);
    Click(CellCentre(0, 0));
    EXPECT_EQ(grid_->PendingSortColumn(), 0);
    EXPECT_EQ(Column(grid_->Grid(), 0), (std::vector<std::string>{"Instance", "b", "a"}));
    EXPECT_EQ(ModelColumn(0), (std::vector<std::string>{"Instance", "c", "a"}));

    grid_->UpdateFromModel();
    EXPECT_EQ(grid_->PendingSortColumn(), -1);
    EXPECT_EQ(grid_->SortDirection(), sdAscending);
    EXPECT_EQ(ModelColumn(0), (std::vector<std::string>{"Instance", "a", "c"}));
    EXPECT_EQ(ModelColumn(1), (std::vector<std::string>{"Value", "2", "1"}));
}

TEST_F(MonStringGridView, ResortKeepsTheDirection) {
    Show({{"Instance", "b", "a"}});
    grid_->Resort(); // nothing sorted yet: the rows keep their order
    EXPECT_EQ(ModelColumn(0), (std::vector<std::string>{"Instance", "b", "a"}));
    grid_->TitleClick(0, 0);
    grid_->TitleClick(0, 0);
    EXPECT_EQ(grid_->SortDirection(), sdDescending);
    {
        TLockGuard guard(grid_->Model().Lock());
        grid_->Model().AddModelRow();
        grid_->Model().SetCellText(0, 3, "c");
    }
    grid_->Resort(); // waits: the model changed
    grid_->UpdateFromModel();
    EXPECT_EQ(grid_->SortDirection(), sdDescending);
    EXPECT_EQ(ModelColumn(0), (std::vector<std::string>{"Instance", "c", "b", "a"}));
    grid_->Resort();
    EXPECT_EQ(grid_->SortDirection(), sdDescending);
}

TEST_F(MonStringGridView, DoubleClicksDoNothing) {
    Show({{"Instance", "b", "a"}});
    QWidget& view = *grid_->viewport();
    const QPoint at = CellCentre(0, 0);
    test::SendMouse(view, QEvent::MouseButtonPress, at);
    test::SendMouse(view, QEvent::MouseButtonRelease, at);
    test::SendMouse(view, QEvent::MouseButtonDblClick, at);
    test::SendMouse(view, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(grid_->SortDirection(), sdAscending); // sorted once, by the first click
}

TEST_F(MonStringGridView, HeaderClickedMarksPressesOnTheTitlesWhileSortingIsOn) {
    Show({{"Instance", "a", "b"}});
    std::vector<std::pair<bool, int>> presses;
    grid_->OnMouseDown = [&](Qt::MouseButton, int, int y) { presses.emplace_back(grid_->HeaderClicked(), y); };
    const QPoint title = CellCentre(0, 0), cell = CellCentre(0, 1);
    test::SendMouse(*grid_->viewport(), QEvent::MouseButtonPress, title);
    grid_->EnableSorting = true;
    test::SendMouse(*grid_->viewport(), QEvent::MouseButtonPress, title);
    test::SendMouse(*grid_->viewport(), QEvent::MouseButtonPress, cell);
    const std::vector<std::pair<bool, int>> expected{{false, title.y()}, {true, title.y()}, {false, cell.y()}};
    EXPECT_EQ(presses, expected);
}

TEST_F(MonStringGridView, AutosizeFitsTitlesAndCells) {
    page_.resize(800, 1000);
    grid_->resize(300, 200);
    SetSmoothEdges(true);
    grid_->SetTextHeight(10); // 20 pixels: antialiased
    grid_->Model().SetAutosizeColumns(true);
    const std::string longCell = "a much longer cell text here";
    Show({{"Instance name", "x", "y"}, {"V", "1", longCell}, {"W", std::string(80, 'W'), "1"}});
    ASSERT_TRUE(grid_->Antialiased());
    grid_->LayoutColumns();
    TTextWidthObject measure;
    const int h = grid_->FontHeight();
    EXPECT_EQ(grid_->Model().ColWidth(0), measure.InkWidth("Instance name", h, 1) + 22);
    EXPECT_EQ(grid_->Model().ColWidth(1), measure.InkWidth(longCell, h, 1) + 8);
    EXPECT_EQ(grid_->Model().ColWidth(2), 300 - 28);

    SetSmoothEdges(false);
    grid_->LayoutColumns();
    TBitmap32 title; // titles are drawn in the cells' weight, averaged, on either path
    title.Font = {"Tahoma", h, false, clWhite};
    EXPECT_GE(grid_->Model().ColWidth(0), title.TextWidth("Instance name", kTableTextLevel) + 22);
    EXPECT_GT(grid_->Model().ColWidth(1), title.TextWidth("V", kTableTextLevel) + 22);
    EXPECT_EQ(grid_->Model().ColWidth(2), 300 - 28);

    grid_->Model().SetAutosizeColumns(false);
    grid_->SetColSizesStr("0.1;0.2;0.3;");
    grid_->LayoutColumns();
    EXPECT_EQ(grid_->Model().ColWidths(), (std::vector<int>{30, 60, 90}));

    grid_->Model().SetAutosizeColumns(true);
    grid_->resize(20, 200); // narrower than the allowance: columns shrink to nothing, never below
    grid_->LayoutColumns();
    EXPECT_EQ(grid_->Model().ColWidth(2), 0);
}

TEST_F(MonStringGridView, LayoutRunsAgainOnlyWhenTheSizeChanged) {
    grid_->Model().SetAutosizeColumns(true);
    Show({{"Instance", "a"}, {"Value", "1"}});
    grid_->HandleResize();
    grid_->LayoutColumns();
    const int fitted = grid_->Model().ColWidth(0);
    grid_->Model().SetColWidth(0, 5);
    grid_->HandleResize(); // same size, same scroll bar: the widths stay
    EXPECT_EQ(grid_->Model().ColWidth(0), 5);
    grid_->resize(310, 200);
    EXPECT_EQ(grid_->Model().ColWidth(0), fitted);
}

// Rendered rows: backgrounds, title gradient, grid lines and the sort arrow, with and without
// antialiasing.
TEST_F(MonStringGridView, RowsTitlesAndLines) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        page_.resize(800, 1000);
        SetSmoothEdges(smooth);
        grid_->SetTextHeight(10); // 20 pixels
        Show({{"I", "a", "b", "c"}, {"V", "1", "2", "3"}});
        grid_->Model().SetColWidths({60, 70});
        ASSERT_EQ(grid_->Antialiased(), smooth);
        const QImage image = Rendered();
        EXPECT_EQ(image.size(), grid_->viewport()->size());
        for (int row = 1; row < 4; ++row) {
            const TGridRect r = grid_->CellRect(1, row);
            const TColor expected = row % 2 == 0 ? 0x2F2F2F : 0;
            EXPECT_EQ(PixelColor(image, r.Right - 2, r.Top + 1), expected) << row;
            EXPECT_EQ(PixelColor(image, r.Right - 2, r.Bottom - 1), expected) << row;
            EXPECT_EQ(PixelColor(image, r.Right, r.Top + 1), 0x808080u) << row; // the column line
        }
        const TGridRect title = grid_->CellRect(1, 0);
        const int rows = title.Bottom - title.Top;
        const int steps = smooth ? rows + 2 : rows + 1;
        EXPECT_EQ(PixelColor(image, title.Right - 3, title.Top), GradientColor(0x884444, 0x551111, steps, 1));
        EXPECT_EQ(PixelColor(image, title.Right - 3, title.Bottom - 1),
                  GradientColor(0x884444, 0x551111, steps, rows));
        const TGridRect last = grid_->CellRect(1, 3);
        EXPECT_EQ(PixelColor(image, last.Left + 1, last.Bottom + 2), 0u); // below the rows: the table's black
        EXPECT_EQ(PixelColor(image, last.Right + 3, last.Top + 1), 0u);   // right of the columns

        grid_->setEnabled(false);
        EXPECT_EQ(PixelColor(Rendered(), title.Right - 3, title.Top), GradientColor(0x666666, 0x333333, steps, 1));
        grid_->setEnabled(true);
    }
}

TEST_F(MonStringGridView, SortArrowFollowsTheSortColumn) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        page_.resize(800, 1000);
        SetSmoothEdges(smooth);
        grid_->SetTextHeight(10);
        Show({{"Instance", "a", "b"}, {"V", "1", "2"}});
        grid_->Model().SetColWidths({120, 70});
        grid_->TitleClick(0, 0);
        const TGridRect title = grid_->CellRect(0, 0);
        TTextWidthObject measure;
        TBitmap32 plain;
        plain.Font = {"Tahoma", grid_->FontHeight(), false, clWhite};
        const int x = smooth ? measure.InkWidth("Instance", grid_->FontHeight(), 1)
                             : plain.TextWidth("Instance", kTableTextLevel);
        for (int click = 0; click < 2; ++click) {
            const bool descending = grid_->SortDirection() == sdDescending;
            const QImage image = Rendered();
            for (const TArrowLine& line : SortArrowLines(title, x, descending))
                for (int px = line.X1; px < line.X2; ++px)
                    EXPECT_EQ(PixelColor(image, px, line.Y), clWhite) << px << "," << line.Y;
            const TArrowLine wide = SortArrowLines(title, x, !descending)[0];
            EXPECT_NE(PixelColor(image, wide.X1, wide.Y), clWhite); // the point of this arrow
            EXPECT_NE(PixelColor(image, wide.X2, descending ? wide.Y - 2 : wide.Y + 2), clWhite);
            grid_->TitleClick(0, 0);
        }
        grid_->TitleClick(0, 1); // the arrow moves to the other column
        const QImage image = Rendered();
        EXPECT_NE(PixelColor(image, title.Left + x + 10, SortArrowLines(title, x, true)[2].Y), clWhite);
    }
}

// Cell text takes its colour: the severity colours the binder gives values, silver for the
// no-data and initializing texts.
TEST_F(MonStringGridView, CellTextTakesItsColour) {
    std::vector<std::pair<std::string, TColor>> cells;
    for (int severity = 0; severity <= 6; ++severity)
        cells.emplace_back("88 %", SeverityColor(severity));
    cells.emplace_back("[No data]", clSilver);
    cells.emplace_back("Initializing...", clSilver);
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        page_.resize(800, 1000);
        grid_->resize(300, 400);
        SetSmoothEdges(smooth);
        grid_->SetTextHeight(12); // 24 pixels
        std::vector<std::string> names{"Instance"}, values{"Value"};
        for (size_t i = 0; i < cells.size(); ++i) {
            names.push_back("i" + std::to_string(i));
            values.push_back(cells[i].first);
        }
        Fill({names, values});
        for (size_t i = 0; i < cells.size(); ++i)
            grid_->Model().SetCellColor(1, int(i + 1), cells[i].second);
        grid_->UpdateFromModel();
        grid_->Model().SetColWidths({60, 200});
        const QImage image = Rendered();
        // Plain text is binary where the face shapes its glyphs for the size; elsewhere it is
        // averaged from twice the size, its edges blended into the row.
        const bool binary = !smooth && TextRenderLevel("Tahoma", grid_->FontHeight(), false, 0) == 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            const TGridRect r = grid_->CellRect(1, int(i + 1));
            ASSERT_FALSE(r.IsEmpty());
            ASSERT_LE(r.Bottom, image.height());
            int matching = 0, foreign = 0;
            const TColor back = (i + 1) % 2 == 0 ? 0x2F2F2F : 0;
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = r.Left; x < r.Right; ++x) {
                    const TColor pixel = PixelColor(image, x, y);
                    matching += pixel == cells[i].second;
                    foreign += binary && pixel != cells[i].second && pixel != back;
                }
            EXPECT_GT(matching, 10) << i;
            EXPECT_EQ(foreign, 0) << i; // plain text: only the text's colour on the row's colour
        }
    }
}

// ---- How table text reads, by its ink ---------------------------------------------------------

// The cell heights of the shipped pages' tables at every window size from 700x450 to 1600x1000
// (their text heights 8 to 12 on canvases 370 to 920 pixels high).
constexpr int kShippedTableCellLow = 6, kShippedTableCellHigh = 22;

// One cell's coverage by white text, 0 to 1 a pixel, over the cell's own background.
struct TCellInk {
    int Width = 0, Height = 0;
    std::vector<double> Values;
    double At(int x, int y) const {
        return x < 0 || y < 0 || x >= Width || y >= Height ? 0 : Values[size_t(y) * size_t(Width) + size_t(x)];
    }
    double Peak() const { return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end()); }
};

// The ink of a cell of the rendered grid against the same cell rendered empty.
TCellInk InkOf(const QImage& image, const QImage& empty, const TGridRect& rect) {
    TCellInk ink{rect.Right - rect.Left, rect.Bottom - rect.Top, {}};
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
            const int ground = int(PixelColor(empty, x, y) & 0xFF), drawn = int(PixelColor(image, x, y) & 0xFF);
            ink.Values.push_back(ground >= 255 ? 0 : std::max(0, drawn - ground) / double(255 - ground));
        }
    return ink;
}

// The columns where more holds ink that less has not: a glyph added to a text's start.
struct TInkColumns {
    int First = INT_MAX, Last = -1;
    double Peak = 0;
};
constexpr double kInked = 0.02; // above the rounding of a blend over the ground
TInkColumns AddedInk(const TCellInk& more, const TCellInk& less) {
    TInkColumns columns;
    for (int y = 0; y < more.Height; ++y)
        for (int x = 0; x < more.Width; ++x)
            if (more.At(x, y) - less.At(x, y) > kInked) {
                columns.First = std::min(columns.First, x);
                columns.Last = std::max(columns.Last, x);
                columns.Peak = std::max(columns.Peak, more.At(x, y));
            }
    return columns;
}
// Whether a pixel that more inks at least half over less lies beside, or on, a pixel that less
// inks at least half on the same row: no background between the two glyphs where they meet (an
// averaged edge of a quarter tone on each is the usual meeting of a slash with its neighbour).
bool MeetsOnARow(const TCellInk& more, const TCellInk& less) {
    constexpr double Half = 0.5;
    for (int y = 0; y < more.Height; ++y)
        for (int x = 0; x < more.Width; ++x)
            if (more.At(x, y) - less.At(x, y) >= Half &&
                (less.At(x - 1, y) >= Half || less.At(x, y) >= Half || less.At(x + 1, y) >= Half))
                return true;
    return false;
}
int LastInkedColumn(const TCellInk& ink) {
    int last = -1;
    for (int y = 0; y < ink.Height; ++y)
        for (int x = 0; x < ink.Width; ++x)
            if (ink.At(x, y) > kInked)
                last = std::max(last, x);
    return last;
}

// A page canvas on which the table's pixel text height is cell (text height 10 on 50 x cell).
void SetPixelTextHeight(QWidget& page, TMonStringGrid& grid, int cell) {
    page.resize(800, 50 * cell);
    grid.SetTextHeight(10);
}

// The ".", ":" and "/" of values as the shipped tables show them: at every size, each keeps a
// column of background on either side (it never fuses into the digit beside it: "4.50" read
// "450", "fd00::2" read "fd00 2") and reaches at least half the text's peak intensity (never a
// dim pixel lost among the digits). Each word is shown a character more on each row, so what a
// character adds is told from what it stands beside.
TEST_F(MonStringGridView, PunctuationStandsApartAndInkedAtEveryShippedSize) {
    const std::vector<std::string> words = {"4.50 MB", "0.75", "23.00 MB", "fd00::2", "3C:52:8A", "Reads/s", "1/2"};
    grid_->resize(400, 420);
    for (const bool smooth : {false, true})
        for (int cell = kShippedTableCellLow; cell <= kShippedTableCellHigh; ++cell) {
            SetSmoothEdges(smooth);
            SetPixelTextHeight(page_, *grid_, cell);
            for (const std::string& word : words) {
                std::vector<std::string> rows{"Value"}, blank{"Value"};
                for (size_t n = 1; n <= word.size(); ++n) {
                    rows.push_back(word.substr(0, n));
                    blank.push_back("");
                }
                Show({blank});
                grid_->Model().SetColWidths({360});
                const QImage empty = Rendered();
                Show({rows});
                const QImage image = Rendered();
                auto prefix = [&](size_t n) { // the ink of the word's first n characters
                    const TGridRect rect = grid_->CellRect(0, int(n));
                    return n == 0 ? TCellInk{rect.Right - rect.Left, rect.Bottom - rect.Top,
                                             std::vector<double>(size_t((rect.Right - rect.Left) * (rect.Bottom - rect.Top)))}
                                  : InkOf(image, empty, rect);
                };
                const double peak = prefix(word.size()).Peak();
                for (size_t k = 0; k < word.size(); ++k) {
                    if (word[k] != '.' && word[k] != ':' && word[k] != '/')
                        continue;
                    const std::string where = std::string("'") + word[k] + "' of \"" + word + "\" at " +
                                              std::to_string(grid_->FontHeight()) + " px for " + std::to_string(cell) +
                                              (smooth ? " with smooth edges" : "");
                    ASSERT_FALSE(grid_->CellRect(0, int(word.size())).IsEmpty()) << where;
                    const TCellInk before = prefix(k), with = prefix(k + 1);
                    const TInkColumns glyph = AddedInk(with, before);
                    ASSERT_LE(glyph.First, glyph.Last) << where << " leaves no ink";
                    EXPECT_GE(glyph.Peak, peak / 2) << where << " is a dim pixel";
                    // A slash leans over its neighbours by the face's design: its ink keeps
                    // background beside it on every row instead.
                    if (word[k] == '/') {
                        EXPECT_FALSE(MeetsOnARow(with, before)) << where << " touches the glyph before it";
                        if (k + 1 < word.size())
                            EXPECT_FALSE(MeetsOnARow(prefix(k + 2), with)) << where << " touches the glyph after it";
                        continue;
                    }
                    EXPECT_GE(glyph.First - LastInkedColumn(before) - 1, 1) << where << " touches the glyph before it";
                    if (k + 1 < word.size()) {
                        const TInkColumns next = AddedInk(prefix(k + 2), with);
                        EXPECT_GE(next.First - glyph.Last - 1, 1) << where << " touches the glyph after it";
                    }
                }
            }
        }
}

// A value in a column about as wide as it keeps two columns of background before the column's
// line, as it has after the line on its left. Measured by its advance, a value whose last glyph
// inks a column past the advance ("AMD EPYC" of the Processor page's table, the addresses of the
// Network page's ending in "f" or "F") ran that glyph into the line where the column was just
// wide enough, at several of the shipped sizes.
TEST_F(MonStringGridView, CellTextKeepsItsPaddingBeforeTheColumnLine) {
    grid_->resize(400, 200);
    const char* values[] = {"72315586.21 B/s", "AMD EPYC",          "AMD EPYC 7763",
                            "fd00::2",         "3C:52:82:4D:5E:6F", "fe80::1c2b:3aff:fe4d:5e6f"};
    for (const bool smooth : {false, true})
        for (int cell = kShippedTableCellLow; cell <= kShippedTableCellHigh; ++cell) {
            SetSmoothEdges(smooth);
            SetPixelTextHeight(page_, *grid_, cell);
            for (const std::string value : values) {
                TBitmap32 measure;
                measure.Font = {"Tahoma", grid_->FontHeight(), false, clWhite};
                const int advance = measure.TextWidth(value, kTableTextLevel);
                for (int width = advance - 4; width <= advance + 8; ++width) {
                    Show({{"Name", value}});
                    grid_->Model().SetColWidths({width});
                    const QImage image = Rendered();
                    const TGridRect rect = grid_->CellRect(0, 1);
                    const TColor ground = PixelColor(image, rect.Left, rect.Top);
                    for (int x = rect.Right - 2; x < rect.Right; ++x)
                        for (int y = rect.Top; y < rect.Bottom; ++y)
                            ASSERT_EQ(PixelColor(image, x, y), ground)
                                << "\"" << value << "\" shown as \"" << grid_->ShownCell(0, 1, rect, grid_->Antialiased())
                                << "\" in " << width << " px at " << grid_->FontHeight() << " px"
                                << (smooth ? " with smooth edges" : "") << ": ink at column " << x - rect.Left;
                }
            }
        }
}

// Ink of a text: the share of its pixels drawn between ground and full (none where it is drawn
// binary) and its weight, the coverage over its ink box's width times the cell height.
struct TTextLook {
    double Between = 0, Weight = 0;
};
TTextLook LookOf(const TCellInk& ink, int cellHeight) {
    int inked = 0, between = 0, first = INT_MAX, last = -1;
    double sum = 0;
    for (int y = 0; y < ink.Height; ++y)
        for (int x = 0; x < ink.Width; ++x) {
            const double v = ink.At(x, y);
            if (v <= kInked)
                continue;
            ++inked;
            between += v < 0.9;
            sum += v;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    if (inked == 0)
        return {};
    return {double(between) / inked, sum / double((last - first + 1) * cellHeight)};
}

// Text of one role reads alike at every size the shipped pages give it, with smooth edges on or
// off: the title and the cells of a table are averaged everywhere, each in one weight (a header
// was bold and binary at one window width, regular and averaged at the next).
TEST_F(MonStringGridView, TextOfOneRoleLooksTheSameAtEveryShippedSize) {
    grid_->resize(400, 200);
    struct TRole {
        const char* Name;
        int Row;
        std::vector<double> Weights;
    };
    TRole roles[] = {{"title", 0, {}}, {"cell", 1, {}}};
    for (const bool smooth : {false, true})
        for (int cell = kShippedTableCellLow; cell <= kShippedTableCellHigh; ++cell) {
            SetSmoothEdges(smooth);
            SetPixelTextHeight(page_, *grid_, cell);
            Show({{"", ""}});
            grid_->Model().SetColWidths({360});
            const QImage empty = Rendered();
            Show({{"Mountpoint", "Free Space"}});
            const QImage image = Rendered();
            for (TRole& role : roles) {
                const TTextLook look = LookOf(InkOf(image, empty, grid_->CellRect(0, role.Row)), grid_->FontHeight());
                EXPECT_GT(look.Between, 0.15) << role.Name << " at " << grid_->FontHeight() << " px for " << cell
                                              << (smooth ? " with smooth edges" : "") << " is not averaged";
                role.Weights.push_back(look.Weight);
            }
        }
    for (const TRole& role : roles) {
        const auto [lightest, heaviest] = std::minmax_element(role.Weights.begin(), role.Weights.end());
        EXPECT_LT(*heaviest / *lightest, 1.3) << role.Name << ": weights from " << *lightest << " to " << *heaviest;
    }
}

TEST_F(MonStringGridView, OneRowHasNoFixedRowAndStillDrawsTheTitle) {
    Show({{"Instance"}, {"Value"}});
    EXPECT_EQ(grid_->FixedRows(), 0);
    const TGridRect title = grid_->CellRect(0, 0);
    EXPECT_EQ(title.Top, 0);
    const QImage image = Rendered();
    EXPECT_EQ(PixelColor(image, title.Right - 3, 0), GradientColor(0x884444, 0x551111, title.Bottom + 1, 1));
    Show({{"Instance", "a"}, {"Value", "1"}});
    EXPECT_EQ(grid_->FixedRows(), 1);
}

// A page set's tables are made and filled on pages not shown; shown later, one lays out and
// draws its dark scroll bars as one shown throughout.
TEST_F(MonStringGridView, AGridFilledWhileHiddenShowsTheSameDarkScrollBarsOnceShown) {
    auto* late = new TMonStringGrid();
    std::vector<std::string> names{"Instance"};
    for (int i = 0; i < 30; ++i)
        names.push_back("n" + std::to_string(i));
    const std::vector<std::vector<std::string>> columns{names, std::vector<std::string>(31, "v"),
                                                        std::vector<std::string>(31, "w"),
                                                        std::vector<std::string>(31, "x")};
    for (TMonStringGrid* grid : {grid_, late}) {
        grid->resize(150, 100);
        TMonStringGridModel& model = grid->Model();
        {
            TLockGuard guard(model.Lock());
            model.SetModelRowCount(int(names.size()));
            model.SetModelColCount(int(columns.size()));
            for (size_t c = 0; c < columns.size(); ++c)
                for (size_t r = 0; r < columns[c].size(); ++r)
                    model.SetCellText(int(c), int(r), columns[c][r]);
        }
        grid->UpdateFromModel();
    }
    late->setParent(frame_);
    late->move(0, 150);
    late->show();
    QApplication::processEvents();
    ASSERT_TRUE(grid_->HorzScrollBarShown());
    ASSERT_TRUE(late->HorzScrollBarShown());
    EXPECT_EQ(late->viewport()->size(), grid_->viewport()->size());
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        QScrollBar* shownBar = horizontal ? grid_->horizontalScrollBar() : grid_->verticalScrollBar();
        QScrollBar* lateBar = horizontal ? late->horizontalScrollBar() : late->verticalScrollBar();
        EXPECT_EQ(lateBar->geometry(), shownBar->geometry());
        const QImage image = shownBar->grab().toImage();
        EXPECT_EQ(lateBar->grab().toImage(), image);
        // The far end of the track, past the handle at the start: black, not the desktop's.
        const QPoint end = horizontal ? QPoint(image.width() - 3, image.height() / 2)
                                      : QPoint(image.width() / 2, image.height() - 3);
        EXPECT_EQ(QColor(image.pixel(end)), QColor(Qt::black));
    }
}

TEST_F(MonStringGridView, ScrollingKeepsTheTitleRow) {
    grid_->resize(150, 100);
    std::vector<std::string> names{"Instance"};
    for (int i = 0; i < 30; ++i)
        names.push_back("n" + std::to_string(i));
    Show({names, std::vector<std::string>(31, "v"), std::vector<std::string>(31, "w"), std::vector<std::string>(31, "x")});
    EXPECT_TRUE(grid_->HorzScrollBarShown());
    grid_->SetTopRow(5);
    grid_->SetLeftCol(1);
    EXPECT_EQ(grid_->CellRect(1, 0).Top, 0);
    EXPECT_EQ(grid_->CellRect(1, 0).Left, 0);
    EXPECT_EQ(grid_->CellRect(1, 5).Top, grid_->DefaultRowHeight());
    EXPECT_TRUE(grid_->CellRect(1, 4).IsEmpty());
    EXPECT_TRUE(grid_->CellRect(0, 5).IsEmpty());
    EXPECT_EQ(grid_->CellAt(3, grid_->DefaultRowHeight() + 1), (std::pair<int, int>{1, 5}));
}

// The binder's thread changes the model (under its lock, as the binder does) while the GUI
// thread copies it, paints, sorts and resizes. Nothing may tear; afterwards the view's copy is
// the model.
TEST_F(MonStringGridView, ModelFedFromAnotherThreadWhileTheViewPaints) {
    grid_->Model().SetAutosizeColumns(true);
    Show({{"Instance", "i0"}, {"Value", "0"}});
    std::atomic<bool> done{false};
    std::thread binder([&] {
        TMonStringGridModel& model = grid_->Model();
        for (int cycle = 0; cycle < 300; ++cycle) {
            model.CellsChanged = true;
            TLockGuard guard(model.Lock());
            const int rows = 2 + cycle % 7;
            model.SetModelColCount(2 + cycle % 3);
            model.SetModelRowCount(rows);
            for (int c = 0; c < model.ModelColCount(); ++c)
                for (int r = 1; r < rows; ++r) {
                    model.SetCellText(c, r, std::to_string((cycle * 31 + r * 7 + c) % 97));
                    model.SetCellColor(c, r, SeverityColor(r % 7));
                }
            if (cycle % 5 == 0) {
                model.AddModelRow();
                model.DeleteModelRow(1);
                model.RowsAdded = true;
            }
            if (cycle % 11 == 0) {
                model.SetTextHeight(8 + cycle % 5);
                model.LayoutColumns();
                model.SetColWidth(0, 64);
            }
        }
        done = true;
    });
    for (int i = 0; !done || i < 20; ++i) {
        grid_->UpdateFromModel();
        grid_->Render();
        if (i % 3 == 0)
            grid_->TitleClick(0, i % 2);
        if (grid_->Model().RowsAdded.exchange(false))
            grid_->Resort();
        else if (i % 4 == 0)
            grid_->resize(300 + i % 20, 200);
        QApplication::processEvents();
    }
    binder.join();
    QApplication::processEvents();
    grid_->UpdateFromModel();
    EXPECT_EQ(grid_->Grid().Texts, grid_->Model().Cells().Texts);
    EXPECT_EQ(grid_->Model().GridColCount(), grid_->Model().ModelColCount());
}

} // namespace
} // namespace zt

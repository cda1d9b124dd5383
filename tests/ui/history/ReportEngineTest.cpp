/*
 * Tests the report engine: the default page geometry, how Prepare spreads detail rows over pages
 * around the header, title, column header and footer bands, word wrapping and the row growth it
 * causes, rendering a page to an image, per-page footer text, and printing page ranges to PDF.
 * FixedReport builds reports whose bands have only heights, and TextReport builds reports with
 * real text. RowsPerPage and InkIn read the result back, one from the placed bands and the other
 * from rendered pixels. A report must be prepared before its pages are read; TextReport calls
 * Prepare itself.
 */
#include "console/ui/history/ReportEngine.h"

#include "tests/ui/QtTestApp.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zt {
namespace {

// Report units, fixed on every page; together they take 74 of each page's height.
constexpr double kHeader = 30, kColumnHeader = 20, kFooter = 24;

QFont Arial(double points, bool bold = false) {
    QFont font("Arial");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A band with a height and no texts, so wrapping cannot make it grow.
TReportBand FixedBand(double height) {
    TReportBand band;
    band.Height = height;
    return band;
}

// Header, column header and footer of fixed heights; rows of rowHeight without text.
TReport FixedReport(int rows, double rowHeight, double titleHeight) {
    TReport report;
    report.PageHeader = FixedBand(kHeader);
    report.Title = FixedBand(titleHeight);
    report.ColumnHeader = FixedBand(kColumnHeader);
    report.PageFooter = FixedBand(kFooter);
    report.Details.assign(size_t(rows), FixedBand(rowHeight));
    return report;
}

// A placed band is a row when its pointer falls inside Details, which assumes Prepare points into
// the report's own vector and that Details is not resized afterwards.
bool IsRow(const TReport& report, const TPlacedBand& placed) {
    return placed.Band >= report.Details.data() &&
           placed.Band < report.Details.data() + report.Details.size();
}

// One count per page in page order, so an empty report that still has its one page gives {0}.
std::vector<int> RowsPerPage(const TReport& report) {
    std::vector<int> counts;
    for (int i = 0; i < report.PageCount(); ++i) {
        int rows = 0;
        for (const TPlacedBand& placed : report.Page(i).Bands)
            rows += IsRow(report, placed) ? 1 : 0;
        counts.push_back(rows);
    }
    return counts;
}

// Report units are 96 per inch, so A4's 210 mm is 210 / 25.4 × 96 ≈ 793.7 units wide, with 10 mm
// margins on each side.
TEST(ReportEngine, A4WithTenMillimetreMarginsInReportUnits) {
    TReport report;
    EXPECT_NEAR(report.PaperRect().width(), 210 / 25.4 * 96, 1e-9);
    EXPECT_NEAR(report.PaperRect().height(), 297 / 25.4 * 96, 1e-9);
    EXPECT_NEAR(report.ContentRect().left(), MmToReport(10), 1e-9);
    EXPECT_NEAR(report.ContentRect().width(), MmToReport(190), 1e-9);
    EXPECT_NEAR(report.ContentRect().height(), MmToReport(277), 1e-9);
}

// Free height per page: 277 mm (1046.9 units) less header, column header and footer = 972.9.
struct BreakCase {
    int Rows;
    double RowHeight;
    double TitleHeight;
    std::vector<int> Expected;
};

// For example, 972.9 / 20 = 48.6 gives 48 rows a page; a 100-unit title leaves 872.9 / 20 = 43.6,
// so 43 rows, then 7; rows of 50 give 972.9 / 50 = 19.5, so 19.
TEST(ReportEngine, BreaksRowsOverPages) {
    const BreakCase cases[] = {
        {0, 20, 0, {0}},            // an empty report still has its page
        {48, 20, 0, {48}},          // exactly full
        {49, 20, 0, {48, 1}},
        {100, 20, 0, {48, 48, 4}},
        {50, 20, 100, {43, 7}},     // the title takes room on the first page only
        {20, 50, 0, {19, 1}},
        {3, 2000, 0, {1, 1, 1}},    // taller than a page: one per page
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " rows of " << c.RowHeight);
        TReport report = FixedReport(c.Rows, c.RowHeight, c.TitleHeight);
        report.Prepare();
        EXPECT_EQ(RowsPerPage(report), c.Expected);
    }
}

TEST(ReportEngine, EveryPageHasHeaderAndColumnHeaderAtTopAndFooterAtBottom) {
    // 130 rows with a 100-unit title fill 43 + 48 + 39 rows, so exactly three pages.
    TReport report = FixedReport(130, 20, 100);
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 3);
    const double top = report.ContentRect().top();
    for (int i = 0; i < report.PageCount(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<TPlacedBand>& bands = report.Page(i).Bands;
        ASSERT_GE(bands.size(), 3u);
        EXPECT_EQ(bands.front().Band, &report.PageHeader);
        EXPECT_DOUBLE_EQ(bands.front().Top, top);
        const size_t column = i == 0 ? 2 : 1; // the title band only on the first page
        if (i == 0) {
            EXPECT_EQ(bands[1].Band, &report.Title);
        }
        EXPECT_EQ(bands[column].Band, &report.ColumnHeader);
        EXPECT_EQ(bands.back().Band, &report.PageFooter);
        EXPECT_DOUBLE_EQ(bands.back().Top + bands.back().Height, report.ContentRect().bottom());
        // Bands follow each other without overlap, rows above the footer.
        for (size_t b = 1; b + 1 < bands.size(); ++b)
            EXPECT_DOUBLE_EQ(bands[b].Top, bands[b - 1].Top + bands[b - 1].Height);
        // The footer sits at the bottom of the content, so a gap may lie between the last row and
        // the footer, but never an overlap.
        EXPECT_LE(bands[bands.size() - 2].Top + bands[bands.size() - 2].Height, bands.back().Top);
    }
}

// A 5000-unit row exceeds the 972.9 units free on a page, so it still gets a page of its own, and
// its placed height is cut so it ends at the footer's top.
TEST(ReportEngine, TallRowIsCutAtTheFooter) {
    TReport report = FixedReport(1, 5000, 0);
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 1);
    // With a zero-height title, index 2 is the row, after the header and the column header.
    const TPlacedBand& row = report.Page(0).Bands[2];
    EXPECT_DOUBLE_EQ(row.Top + row.Height, report.Page(0).Bands.back().Top);
}

TEST(ReportEngine, WrappedLinesFitTheirWidthAndKeepEveryWord) {
    const QFont font = Arial(8);
    const QString text = "Metric 'Processor/% Processor Time (_Total)' was greater than 90% for 5 "
                         "minutes on the server in the basement";
    // 3780 dots per metre is about 96 dots per inch, matching report units, so widths measured
    // here compare directly with the case widths.
    QImage measure(1, 1, QImage::Format_ARGB32_Premultiplied);
    measure.setDotsPerMeterX(3780);
    measure.setDotsPerMeterY(3780);
    const QFontMetricsF metrics(font, &measure);
    struct Case {
        double Width;
        bool Wrap;
        int MinLines;
    };
    for (const Case& c : {Case{133, true, 3}, Case{373, true, 2}, Case{2000, true, 1},
                          Case{133, false, 1}}) {
        SCOPED_TRACE(c.Width);
        const QStringList lines = WrapText(text, font, c.Width, c.Wrap);
        EXPECT_GE(lines.size(), c.MinLines);
        if (!c.Wrap) {
            EXPECT_EQ(lines.size(), 1);
        } else {
            for (const QString& line : lines) {
                // Half a unit of slack allows for rounding in the measured advance.
                EXPECT_LE(metrics.horizontalAdvance(line), c.Width + 0.5) << line.toStdString();
            }
        }
        // Joining the lines with spaces and collapsing the whitespace must give back the text, so
        // no word is lost or split.
        EXPECT_EQ(lines.join(' ').simplified(), text);
    }
    // Both line-break styles start a new line, and empty text still yields one empty line.
    EXPECT_EQ(WrapText("one\r\ntwo\nthree", font, 500, true),
              QStringList({"one", "two", "three"}));
    EXPECT_EQ(WrapText("", font, 500, true), QStringList({""}));
}

// The row's height becomes the line count of its tallest text times the line height, plus 2; the
// short text stays on one line.
TEST(ReportEngine, WrappedTextMakesItsRowTaller) {
    TReport report = FixedReport(0, 0, 0);
    TReportBand row;
    row.Font = Arial(8);
    row.Height = 16;
    row.WordWrap = true;
    row.Texts = {MakeReportText(4, 60, "short"),
                 MakeReportText(70, 60, "several words that cannot share a single line")};
    report.Details = {row};
    report.Prepare();
    const TPlacedBand& placed = report.Page(0).Bands[2];
    ASSERT_EQ(placed.Lines.size(), 2u);
    EXPECT_EQ(placed.Lines[0].size(), 1);
    const qsizetype lines = placed.Lines[1].size();
    EXPECT_GE(lines, 3);
    EXPECT_NEAR(placed.Height, double(lines) * ReportLineHeight(row.Font) + 2, 1e-9);
}

// ---- Rendering -----------------------------------------------------------------------------

// A report with text at both header ends, the page number in the footer and a row whose
// unwrapped text runs far past the right margin.
TReport TextReport(int rows) {
    TReport report;
    // Header and footer texts span the whole content width, so their alignment puts them at the
    // two ends.
    const double width = report.ContentRect().width();
    report.PageHeader.Font = Arial(10);
    report.PageHeader.Height = 28;
    report.PageHeader.LineBelow = true;
    TReportText title = MakeReportText(0, width, "Alarms  -  All connections");
    title.Font = Arial(11, true);
    report.PageHeader.Texts = {title, MakeReportText(0, width, "01/02/2024 10:00:00", Qt::AlignRight)};
    report.ColumnHeader.Font = Arial(8, true);
    report.ColumnHeader.Height = 20;
    report.ColumnHeader.Texts = {MakeReportText(4, 133, "Date & Time")};
    for (int i = 0; i < rows; ++i) {
        TReportBand row;
        row.Font = Arial(8);
        row.Height = 16;
        row.Texts = {MakeReportText(4, 133, "row"),
                     MakeReportText(340, 373, QString(400, 'W'))};
        report.Details.push_back(row);
    }
    report.PageFooter.Font = Arial(10);
    report.PageFooter.Height = 24;
    report.PageFooter.LineAbove = true;
    report.PageFooter.Texts = {MakeReportText(0, width, "Page: ", Qt::AlignRight)};
    // Prepare leaves the page text as "Page: "; this callback builds it from the page and
    // page-count arguments it receives.
    report.PageFooter.BeforePrint = [](TReportBand& band, int page, int pages) {
        band.Texts[0].Text = QString("Page: %1 of %2").arg(page).arg(pages);
    };
    report.Prepare();
    return report;
}

bool IsInk(QRgb pixel) {
    // Only darker grays count, so faint anti-aliased edges are not taken for ink.
    return qGray(pixel) < 160;
}

int InkIn(const QImage& image, const QRect& area) {
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += IsInk(image.pixel(x, y)) ? 1 : 0;
    return ink;
}

QRect DeviceRect(const QRectF& report, double dpi) {
    // Scales report units to device pixels by dpi / ReportDpi, and toAlignedRect grows the result
    // outward to whole pixels.
    const double f = dpi / ReportDpi;
    return QRectF(report.left() * f, report.top() * f, report.width() * f, report.height() * f)
        .toAlignedRect();
}

TEST(ReportEngine, RenderedPageKeepsInsideItsMarginsAndShowsItsHeader) {
    const TReport report = TextReport(10);
    for (double dpi : {96.0, 150.0}) {
        SCOPED_TRACE(dpi);
        const QImage page = report.RenderImage(0, dpi);
        const QRect content = DeviceRect(report.ContentRect(), dpi);
        const double f = dpi / ReportDpi;
        ASSERT_EQ(page.size(), QSize(int(std::lround(report.PaperRect().width() * f)),
                                     int(std::lround(report.PaperRect().height() * f))));
        // Nothing outside the margins, not even the over-long row text.
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                // One pixel of slack around the content allows for rounding and anti-aliasing at
                // its edges.
                if (!content.adjusted(-1, -1, 1, 1).contains(x, y)) {
                    ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
                }
            }
        }
        // Title at the left of the header, date and time at its right.
        const int headerHeight = int(28 * dpi / ReportDpi) - 2;
        const QRect header(content.left(), content.top(), content.width(), headerHeight);
        const QRect left(header.left(), header.top(), header.width() / 3, header.height());
        const QRect right(header.right() - header.width() / 4, header.top(), header.width() / 4,
                          header.height());
        EXPECT_GT(InkIn(page, left), 20);
        EXPECT_GT(InkIn(page, right), 20);
        // The page number at the right of the footer.
        const int footerHeight = int(24 * dpi / ReportDpi);
        // Same right quarter as the date, starting 3 pixels into the footer to skip the rule drawn
        // above it.
        const QRect footer(right.left(), content.bottom() - footerHeight + 3, right.width(),
                           footerHeight - 3);
        EXPECT_GT(InkIn(page, footer), 20);
    }
}

TEST(ReportEngine, FooterTextIsFilledInPerPage) {
    const TReport report = TextReport(120);
    ASSERT_GE(report.PageCount(), 2);
    // A copy, since the report is const and calling the callback changes the band's text.
    TReportBand footer = report.PageFooter;
    footer.BeforePrint(footer, 2, report.PageCount());
    EXPECT_EQ(footer.Texts[0].Text, QString("Page: 2 of %1").arg(report.PageCount()));
}

// ---- PDF -----------------------------------------------------------------------------------

int PdfPageCount(const QByteArray& pdf) {
    // Page objects, not the page tree's "/Type /Pages".
    static const QRegularExpression page(R"(/Type\s*/Page(?![a-zA-Z]))");
    int count = 0;
    // fromLatin1 maps each byte to one character, so binary streams in the PDF cannot fail to
    // decode.
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++count;
    return count;
}

QByteArray ReadFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReportEngine, WritesPdfPages) {
    const TReport report = TextReport(150);
    // Header, column header and footer take 72 units, leaving about 974.9; 974.9 / 16 gives 60
    // rows a page, so 150 rows fill 60, 60 and 30.
    const int pages = report.PageCount();
    ASSERT_EQ(pages, 3);
    struct Case {
        int First, Last, Expected;
    };
    // Pages are numbered from 1. Last -1 prints through the end, a Last past the page count prints
    // up to the last page, and the range 0..1 prints one page.
    const Case cases[] = {{1, -1, 3}, {2, 3, 2}, {3, 99, 1}, {0, 1, 1}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.First << ".." << c.Last);
        const QString name = dir.filePath(QString("report%1.pdf").arg(n++));
        {
            QPdfWriter writer(name);
            ASSERT_TRUE(report.Print(writer, c.First, c.Last));
        }
        const QByteArray pdf = ReadFile(name);
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_EQ(PdfPageCount(pdf), c.Expected);
    }
}

TEST(ReportEngine, PrintingAnEmptyRangeDrawsNothing) {
    const TReport report = TextReport(150);
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath("none.pdf"));
    // A first page after the last one, or a first page past the page count, prints nothing and
    // returns false.
    EXPECT_FALSE(report.Print(writer, 3, 2));
    EXPECT_FALSE(report.Print(writer, 4, 9));
}

} // namespace
} // namespace zt

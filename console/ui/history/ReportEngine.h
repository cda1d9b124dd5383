#pragma once
// The report page engine: a report is a page header, an optional title band, a column
// header, detail rows and a page footer, laid out once on pages of a given paper size and
// margins and then rendered with QPainter onto any device (the print preview, a printer, a
// PDF file, an image). Layout works in report units (1/96 inch from the paper's top-left
// corner) with text measured at 96 dpi; the wrapped lines are kept, so every device shows
// the same lines on the same pages whatever its resolution.
//
// Order on a page: page header; on the first page the title band; the column header; as many
// detail rows as fit above the page footer, which sits at the bottom margin. A row taller
// than a page's free space goes on a page of its own and is cut at the footer.
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPagedPaintDevice;
class QPainter;

namespace zt {

inline constexpr double ReportDpi = 96.0;

// Millimetres in report units.
double MmToReport(double mm);

struct TReportText {
    double Left = 0; // from the left margin
    double Width = 0;
    QString Text;
    Qt::Alignment Align = Qt::AlignLeft;
    double Top = 0;              // below the band's top edge
    std::optional<QFont> Font;   // the band's when not set
};

TReportText MakeReportText(double left, double width, const QString& text,
                           Qt::Alignment align = Qt::AlignLeft);

struct TReportBand {
    QFont Font;             // of every text that names none
    double Height = 0;      // the least height; word-wrapped text may make a band taller
    bool WordWrap = false;
    bool LineAbove = false; // a horizontal line across the page at the band's top
    bool LineBelow = false; // ... and at its bottom
    std::vector<TReportText> Texts;
    // Drawing of its own inside the band (a chart), in device units.
    std::function<void(QPainter& painter, const QRectF& deviceRect)> Paint;
    // Runs on a copy of the band before it is drawn on a page (1-based page, page count):
    // a page footer fills in its page number here.
    std::function<void(TReportBand& band, int page, int pageCount)> BeforePrint;
};

// Where a band sits on a page and the lines each of its texts was broken into.
struct TPlacedBand {
    const TReportBand* Band = nullptr;
    double Top = 0; // report units from the paper's top edge
    double Height = 0;
    std::vector<QStringList> Lines; // one list per text of the band
};

struct TReportPage {
    std::vector<TPlacedBand> Bands;
};

class TReport {
public:
    QPageSize PageSize{QPageSize::A4};
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QMarginsF Margins{10, 10, 10, 10}; // millimetres

    TReportBand PageHeader;
    TReportBand Title; // printed once, on the first page; none when its height is 0
    TReportBand ColumnHeader;
    std::vector<TReportBand> Details;
    TReportBand PageFooter;

    // Lays the bands out on pages; call again after any change.
    void Prepare();
    int PageCount() const { return static_cast<int>(pages_.size()); }
    const TReportPage& Page(int index) const { return pages_.at(static_cast<size_t>(index)); }

    // The paper and the area inside the margins, in report units.
    QRectF PaperRect() const;
    QRectF ContentRect() const;

    // Draws one page (0-based) with the painter, whose device has the paper's size with its
    // origin at the paper's top-left corner; the device's resolution sets the scale.
    void RenderPage(QPainter& painter, int index) const;
    // The page on a white image of that resolution.
    QImage RenderImage(int index, double dpi) const;
    // Sets the device to the paper (no margins of its own; a printer prints the full page),
    // then draws pages first..last (1-based, clamped to the pages), one device page each.
    // False when nothing could be drawn (no pages, or the device refused the painter).
    bool Print(QPagedPaintDevice& device, int first = 1, int last = -1) const;

private:
    TPlacedBand Place(const TReportBand& band, double top) const;
    double MeasureHeight(const TReportBand& band, std::vector<QStringList>& lines) const;

    std::vector<TReportPage> pages_;
};

// Arial at the size in points.
QFont ReportFont(double points, bool bold = false);
// The page header of the program's reports: the title in bold Arial 11 at the left, the time
// the report was made at the right, a line below both.
TReportBand TitledPageHeader(double width, const std::string& title, const std::string& dateTime);
// The page footer: a line and, at the right, "Page: <page> of <total>", the total read when
// each page is drawn.
TReportBand PageNumberFooter(double width, const int& totalPages);

// The lines text breaks into within width report units in font (measured at 96 dpi).
QStringList WrapText(const QString& text, const QFont& font, double width, bool wordWrap);
// Line spacing of the font at 96 dpi, in report units.
double ReportLineHeight(const QFont& font);

} // namespace zt

/*
 * Lays report bands out on pages and draws them with QPainter. Text is always measured against one
 * 96 dpi image, so the same lines and pages come out on any device. Prepare measures and wraps
 * each band, places the bands page by page and keeps the wrapped lines. RenderPage then only
 * scales those positions to the painter's device. It re-measures a band only when BeforePrint
 * changed its copy. RenderImage and Print are wrappers that set up a device and call RenderPage
 * for each page, so Prepare must run before either of them.
 */
#include "console/ui/history/ReportEngine.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

constexpr double kTextPad = 1; // between a band's edge and its text, report units
constexpr double kMmPerInch = 25.4;

// Every measurement is taken against this 96 dpi image, whatever the device drawn on later.
const QImage& MeasureDevice() {
    // The image is built once, on first use. 96 / 25.4 * 1000 is about 3779.5 dots per metre,
    // rounded to 3780, which Qt reads back as 96 dpi.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = int(std::lround(ReportDpi / kMmPerInch * 1000));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

struct TDeviceScale {
    double X, Y;
    // Turns report units into device units. At 300 dpi X and Y are 3.125, so a 10-unit rect
    // becomes 31.25 device units.
    QRectF Map(const QRectF& r) const {
        return {r.left() * X, r.top() * Y, r.width() * X, r.height() * Y};
    }
};

TDeviceScale ScaleOf(const QPaintDevice& device) {
    return {device.logicalDpiX() / ReportDpi, device.logicalDpiY() / ReportDpi};
}

void WrapParagraph(const QString& paragraph, const QFont& font, double width, bool wordWrap,
                   QStringList& lines) {
    // An empty paragraph still adds one empty line, so blank lines in the text keep their height.
    if (!wordWrap || paragraph.isEmpty()) {
        lines << paragraph;
        return;
    }
    QTextLayout layout(paragraph, font, const_cast<QImage*>(&MeasureDevice()));
    QTextOption option;
    // Also breaks inside a word too long for the width, so no line runs past its text's width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one unit wide, so a text of width 0 still wraps and every line takes at least
        // one character.
        line.setLineWidth(std::max(width, 1.0));
        QString text = paragraph.mid(line.textStart(), line.textLength());
        // Trailing spaces at a break are dropped, so right- and centre-aligned lines do not shift
        // left by the space's width.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        lines << text;
    }
    layout.endLayout();
}

const QFont& FontOf(const TReportBand& band, const TReportText& text) {
    return text.Font ? *text.Font : band.Font;
}

void DrawLines(QPainter& painter, const TReportText& text, const QStringList& lines,
               const QFont& font, double left, double top, const QRectF& clip) {
    const TDeviceScale scale = ScaleOf(*painter.device());
    // Metrics come from the painter's device, because here positions are in device units; line
    // spacing still comes from the 96 dpi measure, so lines sit where Prepare counted them.
    const QFontMetricsF metrics(font, painter.device());
    const double lineHeight = ReportLineHeight(font);
    painter.save();
    painter.setClipRect(scale.Map(clip), Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double x = (left + text.Left) * scale.X;
        const double right = (left + text.Left + text.Width) * scale.X;
        const double advance = metrics.horizontalAdvance(lines[i]);
        double startX = x;
        // Right and centre alignment use the line's width on the device. The line's left edge is
        // placed relative to the text's Left and Width, scaled.
        if (text.Align & Qt::AlignRight)
            startX = right - advance;
        else if (text.Align & Qt::AlignHCenter)
            startX = (x + right - advance) / 2;
        const double lineTop = top + text.Top + kTextPad + double(i) * lineHeight;
        // Baseline is the scaled line top plus the device ascent, so the glyphs hang below the
        // line top at any resolution.
        const double baseline = lineTop * scale.Y + metrics.ascent();
        painter.drawText(QPointF(startX, baseline), lines[i]);
    }
    painter.restore();
}

} // namespace

TReportText MakeReportText(double left, double width, const QString& text, Qt::Alignment align) {
    TReportText made;
    made.Left = left;
    made.Width = width;
    made.Text = text;
    made.Align = align;
    return made;
}

double MmToReport(double mm) {
    return mm / kMmPerInch * ReportDpi;
}

double ReportLineHeight(const QFont& font) {
    // The cast only satisfies QFontMetricsF's paint-device pointer; the shared image is only
    // measured here, never drawn on.
    return QFontMetricsF(font, const_cast<QImage*>(&MeasureDevice())).lineSpacing();
}

QStringList WrapText(const QString& text, const QFont& font, double width, bool wordWrap) {
    QStringList lines;
    QString plain = text;
    // CRLF is turned into LF first, so Windows line endings split on '\n' without leaving a stray
    // '\r' in the lines.
    plain.replace("\r\n", "\n");
    for (const QString& paragraph : plain.split('\n'))
        WrapParagraph(paragraph, font, width, wordWrap, lines);
    return lines;
}

QRectF TReport::PaperRect() const {
    const QSizeF mm = PageSize.size(QPageSize::Millimeter);
    // Landscape swaps the sides. A4 is 210 x 297 mm, about 793.7 x 1122.5 report units upright,
    // and the reverse in landscape.
    const QSizeF size = Orientation == QPageLayout::Portrait ? mm : mm.transposed();
    return {0, 0, MmToReport(size.width()), MmToReport(size.height())};
}

QRectF TReport::ContentRect() const {
    return PaperRect().adjusted(MmToReport(Margins.left()), MmToReport(Margins.top()),
                                -MmToReport(Margins.right()), -MmToReport(Margins.bottom()));
}

double TReport::MeasureHeight(const TReportBand& band, std::vector<QStringList>& lines) const {
    double textHeight = 0;
    lines.clear();
    for (const TReportText& text : band.Texts) {
        const QFont& font = FontOf(band, text);
        lines.push_back(WrapText(text.Text, font, text.Width, band.WordWrap));
        const double height = double(lines.back().size()) * ReportLineHeight(font);
        // Each text needs its Top, its lines and a pad above and below. Two lines of spacing 16 at
        // Top 0 need 34, so a band of Height 28 grows to 34.
        textHeight = std::max(textHeight, text.Top + height + 2 * kTextPad);
    }
    return std::max(band.Height, textHeight);
}

TPlacedBand TReport::Place(const TReportBand& band, double top) const {
    TPlacedBand placed;
    placed.Band = &band;
    placed.Top = top;
    placed.Height = MeasureHeight(band, placed.Lines);
    return placed;
}

void TReport::Prepare() {
    pages_.clear();
    const QRectF content = ContentRect();
    // The footer is measured once, before BeforePrint fills its page number, and sits at the same
    // height on every page.
    const TPlacedBand footer = Place(PageFooter, 0);
    const double footerTop = content.bottom() - footer.Height;
    double y = 0;

    const auto put = [&](TPlacedBand placed) {
        // A band that measures 0 high, such as an empty title band, is left out and takes no
        // space.
        if (placed.Height <= 0)
            return;
        pages_.back().Bands.push_back(std::move(placed));
        y += pages_.back().Bands.back().Height;
    };
    // Only the first page gets the title band; every page gets the page header and column header,
    // stacked from the content top.
    const auto startPage = [&] {
        const bool first = pages_.empty();
        pages_.emplace_back();
        y = content.top();
        put(Place(PageHeader, y));
        if (first)
            put(Place(Title, y));
        put(Place(ColumnHeader, y));
    };
    const auto endPage = [&] {
        TPlacedBand placed = footer;
        placed.Top = footerTop;
        if (placed.Height > 0)
            pages_.back().Bands.push_back(std::move(placed));
    };

    startPage();
    bool pageHasRows = false;
    for (const TReportBand& row : Details) {
        TPlacedBand placed = Place(row, y);
        // A row goes to a new page when it would cross the footer, unless the page has no row yet.
        // With footerTop 1050 and y 1040, a 20-high row moves to the next page.
        if (y + placed.Height > footerTop && pageHasRows) {
            endPage();
            startPage();
            placed.Top = y;
        }
        // Taller than a whole page: it stands alone and is cut at the footer.
        placed.Height = std::max(0.0, std::min(placed.Height, footerTop - y));
        pages_.back().Bands.push_back(std::move(placed));
        y += pages_.back().Bands.back().Height;
        pageHasRows = true;
    }
    endPage();
}

void TReport::RenderPage(QPainter& painter, int index) const {
    const TReportPage& page = Page(index);
    const TDeviceScale scale = ScaleOf(*painter.device());
    const QRectF content = ContentRect();
    for (const TPlacedBand& placed : page.Bands) {
        const TReportBand* band = placed.Band;
        TReportBand filled;
        // The copy is made so BeforePrint can rewrite the footer's text per page without changing
        // the report. Its lines are wrapped again, but the band keeps its placed top and height.
        std::vector<QStringList> lines = placed.Lines;
        if (band->BeforePrint) {
            filled = *band;
            filled.BeforePrint(filled, index + 1, PageCount());
            MeasureHeight(filled, lines);
            band = &filled;
        }
        const QRectF bandRect(content.left(), placed.Top, content.width(), placed.Height);
        if (band->Paint) {
            painter.save();
            painter.setClipRect(scale.Map(bandRect), Qt::IntersectClip);
            band->Paint(painter, scale.Map(bandRect));
            painter.restore();
        }
        for (size_t i = 0; i < band->Texts.size() && i < lines.size(); ++i) {
            const TReportText& text = band->Texts[i];
            // Each text is clipped to its own cell within the margins, so overflowing text does
            // not spill into a neighbour or past the content area.
            const QRectF cell(content.left() + text.Left, placed.Top, text.Width, placed.Height);
            DrawLines(painter, text, lines[i], FontOf(*band, text), content.left(), placed.Top,
                      cell.intersected(content));
        }
        const auto rule = [&](double y) {
            painter.save();
            // The pen is scale.Y wide, one report unit, drawn half a unit inside the band so the
            // rule stays within its band.
            painter.setPen(QPen(Qt::black, scale.Y));
            painter.drawLine(QPointF(content.left() * scale.X, y * scale.Y),
                             QPointF(content.right() * scale.X, y * scale.Y));
            painter.restore();
        };
        if (band->LineAbove)
            rule(placed.Top + 0.5);
        if (band->LineBelow)
            rule(placed.Top + placed.Height - 0.5);
    }
}

QImage TReport::RenderImage(int index, double dpi) const {
    const QRectF paper = PaperRect();
    const double factor = dpi / ReportDpi;
    // At 96 dpi an upright A4 page gives a 794 x 1123 image.
    QImage image(int(std::lround(paper.width() * factor)), int(std::lround(paper.height() * factor)),
                 QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = int(std::lround(dpi / kMmPerInch * 1000));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPage(painter, index);
    return image;
}

bool TReport::Print(QPagedPaintDevice& device, int first, int last) const {
    // A negative or too large last means the last page. With no pages, last becomes 0 and first 1,
    // so it returns false before touching the device.
    if (last < 0 || last > PageCount())
        last = PageCount();
    first = std::max(first, 1);
    if (first > last)
        return false;
    // Full-page mode and zero margins put the device origin at the paper's corner; the report
    // draws its own margins from ContentRect.
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true);
    device.setPageLayout(QPageLayout(PageSize, Orientation, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        RenderPage(painter, page - 1);
    }
    return painter.end();
}

QFont ReportFont(double points, bool bold) {
    QFont font("Arial");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

TReportBand TitledPageHeader(double width, const std::string& title, const std::string& dateTime) {
    TReportBand band;
    band.Font = ReportFont(10);
    band.Height = 28;
    band.LineBelow = true;
    TReportText titleText = MakeReportText(0, width, QString::fromStdString(title));
    titleText.Font = ReportFont(11, true);
    band.Texts = {titleText,
                  MakeReportText(0, width, QString::fromStdString(dateTime), Qt::AlignRight)};
    return band;
}

TReportBand PageNumberFooter(double width, const int& totalPages) {
    TReportBand band;
    band.Font = ReportFont(10);
    band.Height = 24;
    band.LineAbove = true;
    TReportText pageText = MakeReportText(0, width, "Page: ", Qt::AlignRight);
    pageText.Top = 4;
    band.Texts = {pageText};
    // totalPages is captured by reference and read each time a page is drawn, so the int must
    // outlive the band. The value it holds after Prepare is the one shown.
    band.BeforePrint = [&totalPages](TReportBand& copy, int page, int) {
        copy.Texts[0].Text = QString("Page: %1 of %2").arg(page).arg(totalPages);
    };
    return band;
}

} // namespace zt

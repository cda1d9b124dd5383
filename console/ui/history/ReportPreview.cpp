/*
 * Shows a laid-out report in a print preview window and sends it to a printer or a PDF file. The
 * QPrintPreviewWidget draws through its own printer by calling the report's Print. The Print
 * command uses a second printer, or a PDF, chosen by Output. The print and save dialogs run
 * through replaceable function members, so callers can swap them out. Free functions pick the
 * output a report can use, warn when there is none, and size the preview to the main window.
 */
#include "console/ui/history/ReportPreview.h"

#include "common/TextFile.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/history/ReportEngine.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QGraphicsView>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <string>

namespace zt {

namespace {

const QColor kSilver(192, 192, 192);

// The folders a PDF report is offered in, the user's documents first.
QStringList PdfFolders() {
    return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath(),
            QDir::tempPath()};
}

// The first of them that takes files ("" when none does).
QString PdfFolder() {
    // A folder counts only if it is named and writable by this process, checked with access(W_OK);
    // Documents wins over home, and home over temp.
    for (const QString& folder : PdfFolders())
        if (!folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            return folder;
    return {};
}

} // namespace

bool ExecPrintDialog(QPrinter& printer, int pageCount, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The page bounds are at least 1..1, so the dialog still opens for a report with no pages.
    dialog.setMinMax(1, std::max(pageCount, 1));
    return dialog.exec() == QDialog::Accepted;
}

TfrmReportPreview::TfrmReportPreview(const TReport& report, QWidget* parent)
    : QDialog(parent), report_(report) {
    setWindowTitle("Report Preview");
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    RunPrintDialog = [this](QPrinter& printer, int pageCount) {
        return ExecPrintDialog(printer, pageCount, this);
    };
    RunSavePdfDialog = [this](const std::string& proposed) {
        QString file = QFileDialog::getSaveFileName(this, "Save Report as PDF", QString::fromStdString(proposed),
                                                    "PDF files (*.pdf)");
        // The extension is added when missing, so the file is still a .pdf whatever name the user
        // types; a cancelled dialog returns an empty name.
        if (!file.isEmpty() && !file.endsWith(".pdf", Qt::CaseInsensitive))
            file += ".pdf";
        return file.toStdString();
    };
    BuildControls();
}

QAction* TfrmReportPreview::AddCommand(const QString& hint, const std::function<void()>& run) {
    QAction* action = tbrPreview->addAction(hint);
    action->setToolTip(hint);
    connect(action, &QAction::triggered, this, run);
    return action;
}

void TfrmReportPreview::BuildControls() {
    tbrPreview = new QToolBar(this);
    tbrPreview->setObjectName("tbrPreview");
    tbrPreview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    grpZoom = new QActionGroup(this);
    actZoomToFit = AddCommand("Zoom to fit", [this] { qrpPreview->fitInView(); });
    act100Percent = AddCommand("100%", [this] { qrpPreview->setZoomFactor(1.0); });
    actZoomToWidth = AddCommand("Zoom to width", [this] { qrpPreview->fitToWidth(); });
    // The three zoom actions share an exclusive group, so only one stays checked at a time.
    for (QAction* zoom : {actZoomToFit, act100Percent, actZoomToWidth}) {
        zoom->setCheckable(true);
        grpZoom->addAction(zoom);
    }
    actZoomToFit->setChecked(true);
    tbrPreview->addSeparator();
    actFirstPage = AddCommand("First page", [this] { GoToPage(1); });
    actPreviousPage = AddCommand("Previous page", [this] { GoToPage(CurrentPage() - 1); });
    actNextPage = AddCommand("Next page", [this] { GoToPage(CurrentPage() + 1); });
    actLastPage = AddCommand("Last page", [this] { GoToPage(PageCount()); });
    actFirstPage->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    actPreviousPage->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    actNextPage->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    actLastPage->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    for (QAction* move : {actFirstPage, actPreviousPage, actNextPage, actLastPage})
        move->setIconText(QString());
    tbrPreview->addSeparator();
    actPrint = AddCommand("Print", [this] { Print(); });
    actClose = AddCommand("Close", [this] { close(); });

    // The preview draws on its own printer, apart from printer_ used by Print, so previewing does
    // not change the user's print settings.
    qrpPreview = new QPrintPreviewWidget(&previewPrinter_, this);
    if (auto* view = qrpPreview->findChild<QGraphicsView*>())
        view->setBackgroundBrush(kSilver);
    connect(qrpPreview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { report_.Print(*printer); });
    connect(qrpPreview, &QPrintPreviewWidget::previewChanged, this, [this] { UpdateStatus(); });

    sbrStatus = new QStatusBar(this);
    sbrStatus->setSizeGripEnabled(true);
    lblStatus = new QLabel(this);
    sbrStatus->addWidget(lblStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbrPreview);
    layout->addWidget(qrpPreview, 1);
    layout->addWidget(sbrStatus);
}

void TfrmReportPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The setup below runs on the first show only, so reopening the window keeps the user's zoom
    // and page.
    if (shown_)
        return;
    shown_ = true;
    if (qrpPreview->pageCount() == 0)
        qrpPreview->updatePreview();
    actZoomToFit->setChecked(true);
    qrpPreview->fitInView();
    UpdateStatus();
    if (OnShown)
        OnShown();
}

int TfrmReportPreview::CurrentPage() const {
    return qrpPreview->currentPage();
}

int TfrmReportPreview::PageCount() const {
    return qrpPreview->pageCount();
}

void TfrmReportPreview::GoToPage(int page) {
    // Requests are kept in range: page 0 goes to 1, and page 5 of a 3-page report goes to 3.
    qrpPreview->setCurrentPage(std::clamp(page, 1, std::max(PageCount(), 1)));
    UpdateStatus();
}

void TfrmReportPreview::UpdateStatus() {
    lblStatus->setText(QString("Page %1 of %2").arg(CurrentPage()).arg(PageCount()));
}

bool TfrmReportPreview::PrintToPdf(const std::string& fileName) {
    const auto refuse = [&fileName](const std::string& reason) {
        Notifier().ShowBox(TBoxKind::Warning, "The report could not be saved to \"" + fileName + "\"" +
                                                  (reason.empty() ? "." : ": " + reason + "."));
        return false;
    };
    // Drawn in memory, then saved as every file of the program is: a new file made beside the
    // chosen one and renamed over it, under the same rules (a fifo, a folder or a link the user
    // did not make in its place refused). No name is opened twice, so none can be swapped for
    // a link between the opening that makes it and one that writes it.
    QBuffer pdfBytes;
    pdfBytes.open(QIODevice::WriteOnly);
    {
        // The writer is scoped so its destructor finishes the PDF into the buffer before the bytes
        // are read below.
        QPdfWriter pdf(&pdfBytes);
        pdf.setTitle(windowTitle());
        if (!report_.Print(pdf))
            return refuse({});
    }
    const QByteArray& bytes = pdfBytes.data();
    if (std::string error; !WriteFileAtomic(fileName, std::string_view(bytes.constData(), size_t(bytes.size())), &error))
        return refuse(error);
    return true;
}

void TfrmReportPreview::Print() {
    if (Output == TReportOutput::PdfFile) {
        const QString folder = PdfFolder();
        // The name is only proposed to the save dialog. With no writable folder it is the bare
        // "Report.pdf".
        const std::string proposed = (folder.isEmpty() ? QString("Report.pdf") : folder + "/Report.pdf").toStdString();
        const std::string file = RunSavePdfDialog ? RunSavePdfDialog(proposed) : std::string();
        if (!file.empty())
            PrintToPdf(file);
        return;
    }
    const int pageCount = report_.PageCount();
    if (!RunPrintDialog || !RunPrintDialog(printer_, pageCount))
        return;
    int first = 1;
    int last = pageCount;
    switch (printer_.printRange()) {
    case QPrinter::Selection:
    case QPrinter::CurrentPage:
        // A selection prints the page on view, kept within 1..pageCount.
        first = last = std::clamp(CurrentPage(), 1, pageCount);
        break;
    case QPrinter::PageRange:
        // A range beyond the report prints what lies inside it.
        first = std::max(printer_.fromPage(), 1);
        // toPage 0 means no upper bound. A range of 2 to 9 on a 5-page report prints pages 2 to 5.
        last = printer_.toPage() == 0 ? pageCount : std::min(printer_.toPage(), pageCount);
        break;
    case QPrinter::AllPages:
        break;
    }
    if (!report_.Print(printer_, first, last))
        Notifier().ShowBox(TBoxKind::Warning, "The report could not be printed.");
}

bool PrinterInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

TReportOutput AvailableReportOutput() {
    if (PrinterInstalled())
        return TReportOutput::Printer;
    // A printer is preferred; PDF is offered only when no printer is installed and some folder is
    // writable.
    return PdfFolder().isEmpty() ? TReportOutput::None : TReportOutput::PdfFile;
}

TReportOutput ReportOutputReady(const std::function<TReportOutput()>& availableOutput) {
    const TReportOutput output = availableOutput();
    if (output != TReportOutput::None)
        return output;
    // The warning speaks of printers even when PDF is also out, because None means neither could
    // be used.
    Notifier().ShowBox(TBoxKind::Warning,
                       "There are currently no printers installed on your system.\r\n\r\n"
                       "The report will not be printed.");
    return output;
}

void ShowNoReportRows(const char* what) {
    Notifier().ShowBox(TBoxKind::Information, std::string("The parameters you specified did not return any ") +
                                                  what + ".\r\n\r\nThe report will not be generated.");
}

void PlaceReportPreview(TfrmReportPreview& preview, QWidget* mainWindow) {
    if (!mainWindow)
        return;
    // A 1280 x 800 main window at (100, 50) gives a 1250 x 770 preview at (115, 65).
    preview.resize(mainWindow->width() - 30, mainWindow->height() - 30);
    preview.move(mainWindow->pos() + QPoint(15, 15));
}

} // namespace zt


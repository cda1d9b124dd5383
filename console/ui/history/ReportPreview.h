#pragma once
// "Report Preview": the pages of one prepared report with zoom and page commands, a page
// status and printing through the print dialog. Created for one report and freed after it.
#include <QDialog>
#include <QPrinter>

#include <functional>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QPrintPreviewWidget;
class QStatusBar;
class QToolBar;

namespace zt {

class TReport;

// Where a report can go on this machine: a printer queue; else a PDF file (Qt's PDF output
// needs no queue) when a folder to save it in takes files; else nowhere.
enum class TReportOutput { None, PdfFile, Printer };
TReportOutput AvailableReportOutput();

class TfrmReportPreview : public QDialog {
public:
    // The report must be prepared and outlive the window.
    explicit TfrmReportPreview(const TReport& report, QWidget* parent = nullptr);

    QToolBar* tbrPreview;
    QActionGroup* grpZoom;
    QAction* actZoomToFit;
    QAction* act100Percent;
    QAction* actZoomToWidth;
    QAction* actFirstPage;
    QAction* actPreviousPage;
    QAction* actNextPage;
    QAction* actLastPage;
    QAction* actPrint;
    QAction* actClose;
    QPrintPreviewWidget* qrpPreview;
    QStatusBar* sbrStatus;
    QLabel* lblStatus;

    // Runs once the window is shown: the report dialogs free their wait windows.
    std::function<void()> OnShown;
    // Asks for printer, copies and pages; true on OK. Defaults to the print dialog.
    std::function<bool(QPrinter& printer, int pageCount)> RunPrintDialog;
    // Where Print sends the report: the print dialog's printer, or (with no printer queue) a
    // PDF file.
    TReportOutput Output = TReportOutput::Printer;
    // Asks for the PDF file to write, proposing one; "" when cancelled. Defaults to a save
    // dialog.
    std::function<std::string(const std::string& proposed)> RunSavePdfDialog;

    int CurrentPage() const; // 1-based
    int PageCount() const;
    // The printer the report goes to (the print dialog's choice).
    QPrinter& Printer() { return printer_; }

    void GoToPage(int page); // clamped to the pages
    void Print();
    // Writes every page to a PDF file; a box names the file and the reason when it cannot.
    bool PrintToPdf(const std::string& fileName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QAction* AddCommand(const QString& hint, const std::function<void()>& run);
    void UpdateStatus();

    const TReport& report_;
    QPrinter printer_{QPrinter::HighResolution};
    QPrinter previewPrinter_{QPrinter::HighResolution};
    bool shown_ = false;
};

// Whether the system has a printer.
bool PrinterInstalled();

// The steps every report shares around its own dialog and report form.
// Without a printer or a file to write: the warning, and None.
TReportOutput ReportOutputReady(const std::function<TReportOutput()>& availableOutput);
// "The parameters you specified did not return any <what>." and that no report is made.
void ShowNoReportRows(const char* what);
// The preview sized to the main window less 30 pixels and placed 15 pixels in.
void PlaceReportPreview(TfrmReportPreview& preview, QWidget* mainWindow);

// One report from its command: the output test, the dialog (which fills the report form
// given as its Report on OK), the no-rows message, then the report laid out once and previewed.
// TReportForm has RowCount, Prepare and Report; TDialog has Report and FreePleaseWait, which
// drops the wait window it shows while the report is made.
template <class TReportForm, class TDialog>
void ExecuteReport(QWidget* mainWindow, TDialog& dialog, const char* noRowsWhat,
                   const std::function<TReportOutput()>& availableOutput) {
    const TReportOutput output = ReportOutputReady(availableOutput);
    if (output == TReportOutput::None)
        return;
    TReportForm report;
    TfrmReportPreview preview(report.Report(), mainWindow);
    preview.Output = output;
    dialog.Report = &report;
    const int result = dialog.exec();
    dialog.Report = nullptr;
    if (result != QDialog::Accepted)
        return;
    if (report.RowCount() == 0) {
        dialog.FreePleaseWait();
        ShowNoReportRows(noRowsWhat);
        return;
    }
    PlaceReportPreview(preview, mainWindow);
    report.Prepare();
    preview.OnShown = [&dialog] { dialog.FreePleaseWait(); };
    preview.exec();
}

// The print dialog offering copies, a page range and the selection (the page shown).
bool ExecPrintDialog(QPrinter& printer, int pageCount, QWidget* parent);

} // namespace zt

#pragma once
// "Report Preview": the pages of one prepared report with zoom and page commands, a page
// status and printing through the print dialog. Created for one report and freed after it.
#include <QDialog>
#include <QPrinter>

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QPrintPreviewWidget;
class QStatusBar;
class QToolBar;

namespace zt {

class TReport;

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

    int CurrentPage() const; // 1-based
    int PageCount() const;
    // The printer the report goes to (the print dialog's choice).
    QPrinter& Printer() { return printer_; }

    void GoToPage(int page); // clamped to the pages
    void Print();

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

// The print dialog offering copies, a page range and the selection (the page shown).
bool ExecPrintDialog(QPrinter& printer, int pageCount, QWidget* parent);

} // namespace zt

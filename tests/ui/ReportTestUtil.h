#pragma once
// Driving a report's preview as a user without a printer queue does, and reading what its
// PDF file shows.
#include "console/ui/history/ReportPreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QSize>
#include <QTimer>

#include <functional>
#include <string>

namespace zt::test {

// The text a PDF file shows, as pdftotext reads it, each run of white space made one space.
inline std::string PdfText(const std::string& file) {
    QProcess reader;
    reader.start("pdftotext", {QString::fromStdString(file), "-"});
    if (!reader.waitForFinished(60000))
        return "<pdftotext did not finish>";
    return QString::fromUtf8(reader.readAllStandardOutput()).simplified().toStdString();
}

inline std::string OneSpaced(const std::string& text) {
    return QString::fromStdString(text).simplified().toStdString();
}

// Once a report command's preview is the modal window (polled for every 10 ms): stops polling
// and acts on it.
inline void OncePreviewShown(QTimer& poll, std::function<void(TfrmReportPreview&)> act) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
        auto* preview = dynamic_cast<TfrmReportPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        act(*preview);
    });
    poll.start(10);
}

// What the preview showed and was offered.
struct TPreviewPdfRun {
    int Pages = -1;
    std::string Proposed; // the file the save dialog proposed
};

// Once a report command's preview is the modal window: reads its page count, chooses Print,
// answers the offered save dialog with file, and closes the preview.
inline void PrintPreviewToPdfOnceShown(QTimer& poll, const std::string& file, TPreviewPdfRun& run) {
    OncePreviewShown(poll, [file, &run](TfrmReportPreview& preview) {
        run.Pages = preview.PageCount();
        preview.RunPrintDialog = [](QPrinter&, int) { return false; }; // no queue to offer
        preview.RunSavePdfDialog = [file, &run](const std::string& proposed) {
            run.Proposed = proposed;
            return file;
        };
        preview.actPrint->trigger();
        preview.actClose->trigger();
    });
}

// Whether dialog was on show once run's event loop ran (it is rejected then).
inline bool ShownWhileRunning(QDialog& dialog, const std::function<void()>& run) {
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.reject();
    });
    run();
    return shown;
}

// What the preview was when it came up.
struct TPreviewShown {
    int Pages = -1;
    QSize Size;
    bool WaitFreed = false; // waitFreed() then
};

// Runs a report command (execute, given a main window of 900 x 700) with the dialog's OK
// pressed at once; reads the preview once shown and closes it.
inline TPreviewShown RunToPreview(QAbstractButton& ok, const std::function<bool()>& waitFreed,
                                  const std::function<void(QWidget* mainWindow)>& execute) {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 900, 700);
    QTimer::singleShot(0, &ok, [&ok] { ok.click(); });
    QTimer poll;
    TPreviewShown shown;
    OncePreviewShown(poll, [&](TfrmReportPreview& preview) {
        shown.Pages = preview.PageCount();
        shown.Size = preview.size();
        shown.WaitFreed = waitFreed();
        preview.actClose->trigger();
    });
    execute(&mainWindow);
    return shown;
}

// Runs a report command (execute) and prints its preview to file once shown.
inline TPreviewPdfRun RunReportToPdf(const std::string& file, const std::function<void()>& execute) {
    QTimer poll;
    TPreviewPdfRun run;
    PrintPreviewToPdfOnceShown(poll, file, run);
    execute();
    return run;
}

} // namespace zt::test

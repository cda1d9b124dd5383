#pragma once
// Driving a report's preview as a user without a printer queue does, and reading what its
// PDF file shows.
#include "console/ui/history/ReportPreview.h"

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

// What the preview showed and was offered.
struct TPreviewPdfRun {
    int Pages = -1;
    std::string Proposed; // the file the save dialog proposed
};

// Once a report command's preview is the modal window: reads its page count, chooses Print,
// answers the offered save dialog with file, and closes the preview.
inline void PrintPreviewToPdfOnceShown(QTimer& poll, const std::string& file, TPreviewPdfRun& run) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, file, &run] {
        auto* preview = dynamic_cast<TfrmReportPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        run.Pages = preview->PageCount();
        preview->RunPrintDialog = [](QPrinter&, int) { return false; }; // no queue to offer
        preview->RunSavePdfDialog = [file, &run](const std::string& proposed) {
            run.Proposed = proposed;
            return file;
        };
        preview->actPrint->trigger();
        preview->actClose->trigger();
    });
    poll.start(10);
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

// Once a report command's preview is the modal window: reads it and closes it.
inline void ReadPreviewOnceShown(QTimer& poll, std::function<bool()> waitFreed, TPreviewShown& shown) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, waitFreed, &shown] {
        auto* preview = dynamic_cast<TfrmReportPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        shown.Pages = preview->PageCount();
        shown.Size = preview->size();
        shown.WaitFreed = waitFreed();
        preview->actClose->trigger();
    });
    poll.start(10);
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

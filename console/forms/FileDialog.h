#pragma once
// File dialogs made when they are shown and freed when they close. A QFileDialog kept hidden
// keeps its file system model: a gatherer thread and a watcher on its folder that re-read and
// re-filter the folder at every change made in it, and a name completer whose list can stay
// on screen after the dialog has gone.
#include <QFileDialog>
#include <QString>

namespace zt {

struct TFileDialogSetup {
    QString Name;   // the dialog's object name
    QString Title;
    QString Filter; // one name filter, "Text (*.ext)"
    bool Save = false;
    QString DefaultSuffix;
    QFileDialog::Options Options = {};
};

// Runs the dialog modally. It starts in folder (when not empty) with selectFile chosen (when
// not empty); folder then takes the folder the dialog was left in, so the next run starts
// there. open points at the dialog while it runs and is null otherwise. Answers the chosen
// file, empty when the dialog was cancelled.
QString ExecFileDialog(QWidget* parent, const TFileDialogSetup& setup, QFileDialog*& open,
                       QString& folder, const QString& selectFile = {});

} // namespace zt

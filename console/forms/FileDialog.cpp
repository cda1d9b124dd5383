/*
 * Runs a freshly built QFileDialog modally and frees it afterwards, carrying the last folder
 * between calls through the caller's folder string.
 */
#include "console/forms/FileDialog.h"

#include <QPointer>

namespace zt {

QString ExecFileDialog(QWidget* parent, const TFileDialogSetup& setup, QFileDialog*& open,
                       QString& folder, const QString& selectFile) {
    // Guarded: the parent may take the dialog with it while it runs.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, setup.Title, QString(), setup.Filter);
    dialog->setObjectName(setup.Name);
    dialog->setOptions(setup.Options);
    dialog->setAcceptMode(setup.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(setup.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!setup.DefaultSuffix.isEmpty())
        dialog->setDefaultSuffix(setup.DefaultSuffix);
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    if (!selectFile.isEmpty())
        dialog->selectFile(selectFile);
    // The caller's pointer is set only for the span of exec(), so code running meanwhile can reach
    // the open dialog.
    open = dialog;
    const bool accepted = dialog->exec() == QDialog::Accepted;
    open = nullptr;
    // The QPointer became null because the parent destroyed the dialog during exec(); folder stays
    // as it was.
    if (!dialog)
        return {};
    // Kept even when cancelled, so the next run reopens where the user browsed to.
    folder = dialog->directory().absolutePath();
    const QStringList chosen = dialog->selectedFiles();
    // Freed here rather than left hidden, dropping its file system model and watcher.
    delete dialog;
    return accepted && !chosen.isEmpty() ? chosen.constFirst() : QString();
}

} // namespace zt

/*
 * Builds the Page Options dialog and the command that runs it for one page. The dialog holds no
 * page of its own: EditPageOptions copies a page's two options into the check boxes, runs the
 * dialog modally, and writes them back only when it is accepted. OK and Cancel are wired here to
 * accept and reject.
 */
#include "console/ui/options/PageOptions.h"

#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/widgets/VirtualTemplate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

namespace {

// A wrapping note indented 18 pixels from the layout's left edge.
QLabel* NoteLabel(const char* text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setContentsMargins(18, 0, 0, 0);
    return note;
}

} // namespace

TfrmPageOptions::TfrmPageOptions(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle("Page Options");
    SetDialogBorder(this);
    chbRefreshOnStartup = new QCheckBox("Refresh information metrics on this page on connection", this);
    chbPageSelectable = new QCheckBox("Page is selectable", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chbRefreshOnStartup);
    layout->addWidget(NoteLabel("Note: If this option is unchecked, the information (non-performance) metrics "
                                "on this page will be refreshed when the user opens this page or refreshes "
                                "this page.",
                                this));
    layout->addWidget(chbPageSelectable);
    layout->addWidget(NoteLabel("Note: If this option is unchecked, this page will not be selectable and "
                                "children nodes will automatically appear when it is clicked on. Remember that "
                                "you must be in design mode to reselect and edit this page again.",
                                this));
    layout->addStretch(1);
    // btnOK and btnCancel are connected only after OkCancelRow has been built with them.
    layout->addWidget(OkCancelRow(this, btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FixClientSize(this, 301, 213);
}

void TfrmPageOptions::FormShow() {
    CenterOnScreen(this);
}

// The check boxes are set from the page before every run, so the one dialog shows each page's own
// values. On Cancel or close the page is left untouched and false is returned.
bool EditPageOptions(TfrmPageOptions& dialog, TVirtualTemplate& page, bool designMode) {
    if (!designMode) {
        Notifier().ShowBox(TBoxKind::Information, "You must be in design mode to enter the page options.");
        return false;
    }
    dialog.chbRefreshOnStartup->setChecked(page.RefreshOnConnect);
    dialog.chbPageSelectable->setChecked(page.Selectable());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    page.RefreshOnConnect = dialog.chbRefreshOnStartup->isChecked();
    page.SetSelectable(dialog.chbPageSelectable->isChecked());
    return true;
}

} // namespace zt

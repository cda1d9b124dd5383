/*
 * Builds the read-only warning dialog: a memo with a permanent vertical scroll bar above one OK
 * answer, at a fixed client size, centered and with focus on OK when shown.
 */
#include "console/ui/connections/ConnectionWarning.h"

#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace zt {

TfrmConnectionWarning::TfrmConnectionWarning(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle("Connection Warning");
    SetDialogBorder(this);
    memWarning = new QPlainTextEdit(this);
    memWarning->setReadOnly(true);
    memWarning->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnOK = LayOutWithOneAnswer(memWarning, "OK", "btnOK", true);

    FixClientSize(this, 289, 245);
}

void TfrmConnectionWarning::FormShow() {
    CenterOnScreen(this);
    btnOK->setFocus();
}

} // namespace zt

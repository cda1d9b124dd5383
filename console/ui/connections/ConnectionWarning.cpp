#include "console/ui/connections/ConnectionWarning.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

TfrmConnectionWarning::TfrmConnectionWarning(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Connection Warning");
    SetDialogBorder(this);
    memWarning = new QPlainTextEdit(this);
    memWarning->setReadOnly(true);
    memWarning->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* buttons = new TButtonRow(this);
    btnOK = buttons->AddDefault("OK", "btnOK");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memWarning, 1);
    layout->addWidget(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    FixClientSize(this, 289, 245);
}

void TfrmConnectionWarning::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(this);
    btnOK->setFocus();
}

} // namespace zt

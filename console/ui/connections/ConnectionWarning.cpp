#include "console/ui/connections/ConnectionWarning.h"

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
    btnOK = new QPushButton("OK", this);
    btnOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memWarning, 1);
    layout->addWidget(btnOK, 0, Qt::AlignRight);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    FixClientSize(this, 289, 245);
}

void TfrmConnectionWarning::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(this);
    btnOK->setFocus();
}

} // namespace zt

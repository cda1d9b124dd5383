#include "console/forms/FormDialog.h"

#include "console/forms/ButtonRow.h"

#include <QPushButton>

namespace zt {

TFormDialog::TFormDialog(QWidget* parent) : QDialog(parent) {}

void TFormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

TOkCancelDialog::TOkCancelDialog(QWidget* parent) : TFormDialog(parent) {}

TButtonRow* TOkCancelDialog::MakeOkCancelRow() {
    TButtonRow* row = OkCancelRow(this, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

} // namespace zt

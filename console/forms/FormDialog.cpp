/*
 * The base dialogs. TFormDialog turns each program-requested show into a FormShow call.
 * TOkCancelDialog wires the standard OK/Cancel row so that OK goes through the virtual btnOKClick
 * and Cancel rejects.
 */
#include "console/forms/FormDialog.h"

#include "console/forms/ButtonRow.h"

#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zt {

TFormDialog::TFormDialog(QWidget* parent) : QDialog(parent) {}

void TFormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore, and must not refill the
    // fields.
    if (!event->spontaneous())
        FormShow();
}

QPushButton* TFormDialog::LayOutWithOneAnswer(QWidget* body, const QString& caption, const char* objectName,
                                              bool accepts) {
    auto* row = new TButtonRow(this);
    QPushButton* answer = row->AddDefault(caption, objectName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(body, 1);
    layout->addWidget(row);
    // The layout is set on the dialog itself, so this is meant to be called once, from a
    // constructor.
    connect(answer, &QPushButton::clicked, this, accepts ? &QDialog::accept : &QDialog::reject);
    return answer;
}

TOkCancelDialog::TOkCancelDialog(QWidget* parent) : TFormDialog(parent) {}

TButtonRow* TOkCancelDialog::MakeOkCancelRow() {
    TButtonRow* row = OkCancelRow(this, btnOK, btnCancel);
    // Through a lambda, so the override of the virtual btnOKClick in a derived dialog runs.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

} // namespace zt

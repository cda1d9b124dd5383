/*
 * Builds the dialog button rows. Every button is made by Make, parented to the row and added under
 * a role fixed by the method used. The role keeps the button in its caption order at the row's end
 * (ActionRole) or its start (ResetRole).
 */
#include "console/forms/ButtonRow.h"

#include <QPushButton>

namespace zt {

TButtonRow::TButtonRow(QWidget* parent) : QDialogButtonBox(Qt::Horizontal, parent) {}

QPushButton* TButtonRow::AddDefault(const QString& caption, const char* objectName) {
    QPushButton* button = Make(caption, objectName, ActionRole);
    button->setDefault(true);
    return button;
}

QPushButton* TButtonRow::Add(const QString& caption, const char* objectName) {
    QPushButton* button = Make(caption, objectName, ActionRole);
    // Without this, a focused QPushButton in a dialog would become the default and take Enter from
    // the real default.
    button->setAutoDefault(false);
    return button;
}

QPushButton* TButtonRow::AddAtStart(const QString& caption, const char* objectName) {
    QPushButton* button = Make(caption, objectName, ResetRole);
    button->setAutoDefault(false);
    return button;
}

QPushButton* TButtonRow::Make(const QString& caption, const char* objectName, ButtonRole role) {
    // Parented to the row, so it is freed with the row and so with the dialog.
    auto* button = new QPushButton(caption, this);
    if (objectName != nullptr)
        button->setObjectName(objectName);
    addButton(button, role);
    return button;
}

TButtonRow* OkCancelRow(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel) {
    auto* row = new TButtonRow(dialog);
    ok = row->AddDefault("OK", "btnOK");
    cancel = row->Add("Cancel", "btnCancel");
    return row;
}

} // namespace zt

#pragma once
// The row of push buttons along a dialog's foot, one kind for every dialog: a QDialogButtonBox
// that keeps the captions, object names and order each dialog gives its buttons.
//
// Order: the dialogs' answers stand as designed ("OK", "Cancel", "Help") on every desktop, so
// the row does not let the platform order them by role (GNOME puts Cancel before OK, KDE puts
// Help first). The buttons at the row's end all take ActionRole, which every Linux layout keeps
// in the order added after the gap; those at its start take ResetRole, before the gap in each.
// What a button does is the dialog's: it connects the button's clicked signal itself.
#include <QDialogButtonBox>

class QPushButton;

namespace zt {

class TButtonRow : public QDialogButtonBox {
public:
    explicit TButtonRow(QWidget* parent);

    // The dialog's default button, at the row's end: Enter presses it wherever the focus is.
    QPushButton* AddDefault(const QString& caption, const char* objectName = nullptr);
    // Another button at the row's end. Enter does not press it even when it has the focus: the
    // default button answers Enter, Space presses the focused button.
    QPushButton* Add(const QString& caption, const char* objectName = nullptr);
    // A command at the row's start, apart from the dialog's answers (as "Edit..." or "Remove").
    QPushButton* AddAtStart(const QString& caption, const char* objectName = nullptr);

private:
    QPushButton* Make(const QString& caption, const char* objectName, ButtonRole role);
};

// The usual row: "OK" (the default, btnOK) then "Cancel" (btnCancel).
TButtonRow* OkCancelRow(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel);

} // namespace zt

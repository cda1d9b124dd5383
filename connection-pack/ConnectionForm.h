#pragma once
// The connection dialog: a local machine, or a remote one with computer, user name and password.
// It lives only during one ShowConnection call (the console unloads the pack right after it).
#include "connection-pack/PackDialog.h"

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace zt {

class TfrmConnection : public TPackConnectionForm {
public:
    explicit TfrmConnection(QWidget* parent);

    QRadioButton* rbnLocal;
    QRadioButton* rbnRemote;
    QLabel* lblComputer;
    QLineEdit* edtComputer;
    QLabel* lblUsername;
    QLineEdit* edtUsername;

    // Enables the three remote labels and edits exactly when "Remote machine" is checked.
    void UpdateRemoteFields();

protected:
    void showEvent(QShowEvent* event) override;
};

// Runs the dialog modally over parent (the caller's QWidget, may be null) and answers the new
// parameter lines, or an empty text when the user cancels. Needs the GUI thread of a QApplication.
std::string ShowConnectionDialog(QWidget* parent, const std::string& caption,
                                 const std::string& nextCaption, const std::string& existing);

} // namespace zt

#pragma once
// The SQL Server pack's connection dialog: the server, and either Windows authentication or a
// SQL Server login with its password. It lives only during one ShowConnection call (the console
// unloads the pack right after it).
#include "connection-pack/PackDialog.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zt {

class TfrmSqlConnection : public TPackConnectionForm {
public:
    explicit TfrmSqlConnection(QWidget* parent);

    QLabel* lblServer;
    QLineEdit* edtServer;
    QCheckBox* chkWindowsAuthentication;
    QLabel* lblLogin;
    QLineEdit* edtLogin;

    // Enables the login and password exactly when Windows authentication is off.
    void UpdateLoginFields();

protected:
    void showEvent(QShowEvent* event) override;
};

inline constexpr char kNoServerWarning[] =
    "You must enter a server name: host, host\\instance, host,port or host:port.";
inline constexpr char kNoLoginWarning[] =
    "You must enter a login name, or choose Windows authentication.";

// Runs the dialog modally over parent (the caller's QWidget, may be null) and answers the new
// parameter lines, or an empty text when the user cancels. Needs the GUI thread of a QApplication.
std::string ShowSqlConnectionDialog(QWidget* parent, const std::string& caption,
                                    const std::string& nextCaption, const std::string& existing);

} // namespace zt

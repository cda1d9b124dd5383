/*
 * Builds the SQL Server connection dialog, a server plus either Windows authentication or a login
 * and password, and runs it with the shared pack helpers. ShowSqlConnectionDialog fills the form
 * from the stored lines through SqlConnectionSettingsOf, and RunModal reads it back as
 * TSqlConnectionSettings on each accept. MissingSetting decides whether the answer is kept: a
 * problem shows a warning and the dialog again, otherwise SqlConnectionLines gives the answer.
 * UpdateLoginFields keeps the login fields in step with the checkbox on each click and each show.
 */
#include "connection-pack/sqlserver/SqlConnectionForm.h"

#include "common/TextUtil.h"
#include "connection-pack/PackDialog.h"
#include "connection-pack/sqlserver/SqlConnectionParameters.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

TfrmSqlConnection::TfrmSqlConnection(QWidget* parent) : TPackConnectionForm(parent) {
    lblServer = NewLabel("Server:", this, "lblServer");
    edtServer = NewEdit(this, "edtServer");
    edtServer->setToolTip("host, host\\instance, host,port or host:port");
    chkWindowsAuthentication = new QCheckBox("Windows authentication", this);
    chkWindowsAuthentication->setObjectName("chkWindowsAuthentication");
    lblLogin = NewLabel("Login:", this, "lblLogin");
    edtLogin = NewEdit(this, "edtLogin");
    QHBoxLayout* buttons = AddPasswordAndButtons();

    auto* fields = new QGridLayout;
    fields->addWidget(lblServer, 0, 0);
    fields->addWidget(edtServer, 0, 1);
    // The checkbox sits in the field column with no label beside it.
    fields->addWidget(chkWindowsAuthentication, 1, 1);
    fields->addWidget(lblLogin, 2, 0);
    fields->addWidget(edtLogin, 2, 1);
    fields->addWidget(lblPassword, 3, 0);
    fields->addWidget(edtPassword, 3, 1);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(8, 8, 8, 8);
    form->addLayout(fields);
    form->addLayout(buttons);
    form->setSizeConstraint(QLayout::SetFixedSize); // a dialog border: not resizable

    // Direct connections only: a queued one would register argument types with Qt, which must
    // not outlive this library.
    connect(chkWindowsAuthentication, &QCheckBox::clicked, this, [this] { UpdateLoginFields(); });
}

void TfrmSqlConnection::UpdateLoginFields() {
    const bool login = !chkWindowsAuthentication->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblLogin), static_cast<QWidget*>(edtLogin),
                       static_cast<QWidget*>(lblPassword), static_cast<QWidget*>(edtPassword)})
        w->setEnabled(login);
}

// setChecked in FillFromExisting emits no clicked signal, so the login fields are synced here.
// Focus goes to the server when it is empty, otherwise to Next so Enter accepts.
void TfrmSqlConnection::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdateLoginFields();
    (edtServer->text().isEmpty() ? static_cast<QWidget*>(edtServer) : btnNext)->setFocus();
}

namespace {

void FillFromExisting(TfrmSqlConnection& form, const std::string& existing) {
    // Absent lines give empty texts and Windows authentication off, so every control is set and
    // nothing needs clearing first.
    const TSqlConnectionSettings settings = SqlConnectionSettingsOf(existing);
    form.edtServer->setText(FromUtf8(settings.Server));
    form.chkWindowsAuthentication->setChecked(settings.WindowsAuthentication);
    form.edtLogin->setText(FromUtf8(settings.Login));
    form.edtPassword->setText(FromUtf8(settings.Password));
}

TSqlConnectionSettings SettingsOf(const TfrmSqlConnection& form) {
    TSqlConnectionSettings settings;
    settings.Server = ToUtf8(form.edtServer->text());
    settings.WindowsAuthentication = form.chkWindowsAuthentication->isChecked();
    settings.Login = ToUtf8(form.edtLogin->text());
    settings.Password = ToUtf8(form.edtPassword->text());
    return settings;
}

// What is missing for a connection, or nullptr.
const char* MissingSetting(const TSqlConnectionSettings& settings) {
    // The parsed address is dropped; the parse only decides whether the name is usable. A blank
    // server and host:abc both fail here.
    TSqlServerAddress address;
    if (!ParseSqlServerName(settings.Server, address))
        return kNoServerWarning;
    // A login is needed only without Windows authentication, and an empty password is allowed.
    if (!settings.WindowsAuthentication && Trim(settings.Login).empty())
        return kNoLoginWarning;
    return nullptr;
}

// Shows the form until it is cancelled or holds an acceptable server; the answer as lines.
std::string RunModal(const QPointer<TfrmSqlConnection>& form) {
    return RunUntilAccepted<TfrmSqlConnection>(form, [](TfrmSqlConnection& shown, const char*& problem) {
        const TSqlConnectionSettings settings = SettingsOf(shown);
        problem = MissingSetting(settings);
        // An empty answer with a problem set makes RunUntilAccepted warn and show the form again.
        return problem ? std::string() : SqlConnectionLines(settings);
    });
}

} // namespace

std::string ShowSqlConnectionDialog(QWidget* parent, const std::string& caption,
                                    const std::string& nextCaption, const std::string& existing) {
    return ShowPackForm<TfrmSqlConnection>(
        parent, caption, nextCaption, [&](TfrmSqlConnection& form) { FillFromExisting(form, existing); }, RunModal);
}

} // namespace zt

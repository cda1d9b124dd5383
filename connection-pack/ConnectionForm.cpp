/*
 * Builds the connection dialog, a choice of the local or a remote machine with the remote
 * computer, username and password fields, and runs it through the shared pack helpers.
 * ShowConnectionDialog passes ShowPackForm a fill step, which clears the three edits and then
 * loads the stored parameter lines, and RunModal, which keeps the dialog up through
 * RunUntilAccepted. UpdateRemoteFields keeps the remote fields enabled only for the remote choice,
 * on each radio click and on each show. An accepted local choice answers LocalParameters; a remote
 * one needs a non-blank computer and answers RemoteParameters.
 */
#include "connection-pack/ConnectionForm.h"

#include "connection-pack/ConnectionParameters.h"
#include "connection-pack/PackDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zt {

namespace {

// Shown by RunModal when the remote choice is accepted with a blank computer; the same form then
// comes back with its input kept.
const char* const kNoComputerWarning =
    "You must enter a computer name. The username and password fields are optional.";

} // namespace

TfrmConnection::TfrmConnection(QWidget* parent) : TPackConnectionForm(parent) {
    rbnLocal = new QRadioButton("Local machine", this);
    rbnLocal->setObjectName("rbnLocal");
    rbnLocal->setChecked(true);
    rbnRemote = new QRadioButton("Remote machine", this);
    rbnRemote->setObjectName("rbnRemote");

    lblComputer = NewLabel("Computer:", this, "lblComputer");
    edtComputer = NewEdit(this, "edtComputer");
    lblUsername = NewLabel("Username:", this, "lblUsername");
    edtUsername = NewEdit(this, "edtUsername");
    // lblPassword and edtPassword stay null until this call, so it must come before the grid below
    // places them.
    QHBoxLayout* buttons = AddPasswordAndButtons();

    auto* fields = new QGridLayout;
    // The left margin indents the field grid under the radio buttons.
    fields->setContentsMargins(18, 0, 0, 0);
    fields->addWidget(lblComputer, 0, 0);
    fields->addWidget(edtComputer, 0, 1);
    fields->addWidget(lblUsername, 1, 0);
    fields->addWidget(edtUsername, 1, 1);
    fields->addWidget(lblPassword, 2, 0);
    fields->addWidget(edtPassword, 2, 1);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(8, 8, 8, 8);
    form->addWidget(rbnLocal);
    form->addWidget(rbnRemote);
    form->addLayout(fields);
    form->addLayout(buttons);
    form->setSizeConstraint(QLayout::SetFixedSize); // a dialog border: not resizable
    setMinimumSize(221, 161);

    // Direct connections only: a queued one would register argument types with Qt, which must
    // not outlive this library.
    connect(rbnLocal, &QRadioButton::clicked, this, [this] { UpdateRemoteFields(); });
    connect(rbnRemote, &QRadioButton::clicked, this, [this] { UpdateRemoteFields(); });
}

void TfrmConnection::UpdateRemoteFields() {
    bool remote = rbnRemote->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblComputer), static_cast<QWidget*>(edtComputer),
                       static_cast<QWidget*>(lblUsername), static_cast<QWidget*>(edtUsername),
                       static_cast<QWidget*>(lblPassword), static_cast<QWidget*>(edtPassword)})
        w->setEnabled(remote);
}

// setChecked in FillFromExisting emits no clicked signal, so the enabled state is brought in line
// here; focus on Next lets Enter accept at once.
void TfrmConnection::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdateRemoteFields();
    btnNext->setFocus();
}

namespace {

void FillFromExisting(TfrmConnection& form, const std::string& existing) {
    // Empty text leaves the constructor's local choice and the edits the fill step already
    // cleared.
    if (SplitLines(existing).empty())
        return; // a new connection: the local machine, as designed
    // Only the exact lower-case name means the local machine (a missing line is not it).
    if (ParameterValue(existing, "Computer") != kLocalComputer) {
        // For example Computer=LOCALHOST checks the remote choice and shows LOCALHOST as the
        // computer.
        form.rbnRemote->setChecked(true);
        form.edtComputer->setText(FromUtf8(ParameterValue(existing, "Computer")));
        form.edtUsername->setText(FromUtf8(ParameterValue(existing, "Username")));
        form.edtPassword->setText(FromUtf8(ParameterValue(existing, "Password")));
    } else {
        form.rbnLocal->setChecked(true);
        form.edtComputer->clear();
        form.edtUsername->clear();
        form.edtPassword->clear();
    }
}

// Shows the form until it is cancelled or holds an acceptable machine; the answer as lines.
std::string RunModal(const QPointer<TfrmConnection>& form) {
    return RunUntilAccepted<TfrmConnection>(form, [](TfrmConnection& shown, const char*& problem) {
        if (shown.rbnLocal->isChecked())
            return LocalParameters();
        // Names of blanks only are refused, but the untrimmed text is passed on: RemoteParameters
        // drops a leading double backslash and trims, so \\srv is stored as Computer=srv.
        if (!Trim(ToUtf8(shown.edtComputer->text())).empty())
            return RemoteParameters(ToUtf8(shown.edtComputer->text()), ToUtf8(shown.edtUsername->text()),
                                    ToUtf8(shown.edtPassword->text()));
        problem = kNoComputerWarning;
        return std::string();
    });
}

} // namespace

std::string ShowConnectionDialog(QWidget* parent, const std::string& caption,
                                 const std::string& nextCaption, const std::string& existing) {
    return ShowPackForm<TfrmConnection>(
        parent, caption, nextCaption,
        [&](TfrmConnection& form) {
            form.edtComputer->clear();
            form.edtUsername->clear();
            form.edtPassword->clear();
            FillFromExisting(form, existing);
        },
        RunModal);
}

} // namespace zt

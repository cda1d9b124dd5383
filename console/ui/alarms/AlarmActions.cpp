/*
 * Edits an alarm's list of actions (run an executable, send an e-mail, show a popup) and provides
 * the two property pages for the first two kinds. Row i of lvActions shows action i of Actions,
 * and every add, removal or drop changes both at the same index. Adding an action first appends
 * it, then opens its page through ExecPage; on Cancel the new last entry is dropped from both
 * again. Properties reuses the same pages for the selected row. EditExe and EditEmail copy values
 * into a page's controls before it runs and back only when it is accepted.
 */
#include "console/ui/alarms/AlarmActions.h"

#include "common/TextUtil.h"
#include "console/core/RegistrySettings.h"
#include "console/core/SendEmailThread.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace zt {

namespace {

// This text is only a warning: the e-mail action is still added after it.
const char kSmtpNotConfigured[] =
    "Your email SMTP server settings in the general options have\r\n"
    "not been properly configured yet.\r\n\r\n"
    "Zentharion will not send alarm action emails unless you specify\r\n"
    "a valid SMTP server, port number and email address.";

// Focus goes back to the field after the box so the user can correct it right away.
void Warn(QWidget* focus, const char* text) {
    Notifier().ShowBox(TBoxKind::Warning, text);
    if (focus)
        focus->setFocus();
}

// The sender refuses what ParseAddressList refuses (control characters, entries without a
// usable address), so the dialog refuses it too instead of storing an e-mail that can never go.
bool UsableRecipients(const std::string& text) {
    // Text without '@' is refused before parsing; an exception from ParseAddressList counts as a
    // refusal, like an empty result.
    if (text.find('@') == std::string::npos)
        return false;
    try {
        return !ParseAddressList(text).empty();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// PopupMessage and any kind not listed fall through to the information icon.
QIcon ActionIcon(TAlarmActionKind kind) {
    QStyle* style = QApplication::style();
    switch (kind) {
    case TAlarmActionKind::RunExe:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case TAlarmActionKind::SendEmail:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case TAlarmActionKind::PopupMessage:
        break;
    }
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
}

// The default way to run a page: modal, and the caller compares the result with QDialog::Accepted.
int ExecModal(QDialog& page) { return page.exec(); }

// ---- Run Executable --------------------------------------------------------------------------

TfrmAlarmActionRunExe::TfrmAlarmActionRunExe(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Run Executable");
    SetDialogBorder(this);
    edtExeToRun = new QLineEdit(this);
    btnBrowse = new QPushButton("...", this);
    btnBrowse->setAutoDefault(false);
    btnBrowse->setFixedWidth(28);
    auto* buttons = MakeOkCancelRow();

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edtExeToRun, 1);
    pathRow->addWidget(btnBrowse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Executable file to run:", this));
    layout->addLayout(pathRow);
    layout->addStretch(1);
    layout->addWidget(buttons);
    FixClientSize(this, 330, 90);

    // Programs here carry no extension, so all files are offered first.
    ChooseFile = [this] {
        const QString all = "All Files (*)";
        // Passing this as the selected filter makes the file dialog open on all files, not the
        // *.exe filter.
        QString selected = all;
        return QFileDialog::getOpenFileName(this, "Run Executable", edtExeToRun->text(),
                                            "Executable Files (*.exe);;" + all, &selected);
    };
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // A null ChooseFile or a cancelled file dialog gives an empty path, which leaves the field
        // unchanged.
        const QString path = ChooseFile ? ChooseFile() : QString();
        if (!path.isEmpty())
            edtExeToRun->setText(path);
    });
}

void TfrmAlarmActionRunExe::FormShow() {
    CenterOnScreen(this);
    edtExeToRun->setFocus();
}

void TfrmAlarmActionRunExe::btnOKClick() {
    // A path of only spaces is refused; Warn returns void, so this return ends the method without
    // accept.
    if (Trim(edtExeToRun->text().toStdString()).empty())
        return Warn(edtExeToRun, "A valid executable file was not specified.");
    accept();
}

// ---- Send Email ------------------------------------------------------------------------------

TfrmAlarmActionSendEmail::TfrmAlarmActionSendEmail(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Send Email");
    SetDialogBorder(this);
    edtRecipients = new QLineEdit(this);
    auto* note = new QLabel("Note: Use \";\" to delimit multiple addresses.", this);
    QFont small = note->font();
    // The note is drawn at 85% of the label's normal point size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    note->setAlignment(Qt::AlignRight);
    memMessage = new QPlainTextEdit(this);
    memMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* buttons = MakeOkCancelRow();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Recipient email address(es):", this));
    layout->addWidget(edtRecipients);
    layout->addWidget(note);
    layout->addWidget(new QLabel("Additional message:", this));
    layout->addWidget(memMessage, 1);
    layout->addWidget(buttons);
    FixClientSize(this, 330, 230);

}

void TfrmAlarmActionSendEmail::FormShow() {
    CenterOnScreen(this);
    edtRecipients->setFocus();
}

void TfrmAlarmActionSendEmail::btnOKClick() {
    if (!UsableRecipients(edtRecipients->text().toStdString()))
        return Warn(edtRecipients, "A valid email address was not specified.");
    accept();
}

// ---- Alarm Actions ---------------------------------------------------------------------------

TfrmAlarmActions::TfrmAlarmActions(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Alarm Actions");
    setMinimumSize(217, 187);
    resize(300, 220);
    lvActions = new QListWidget(this);
    btnAdd = new QPushButton("Add", this);
    mnuAdd = new QMenu(this);
    actAddRunExe = mnuAdd->addAction("Run Executable Action");
    actAddSendEmail = mnuAdd->addAction("Send Email Action");
    actAddPopup = mnuAdd->addAction("Popup Message Action");
    btnRemove = new QPushButton("Remove", this);
    btnProperties = new QPushButton("Properties...", this);
    // With autoDefault off, Enter goes to the dialog's default button and not to whichever command
    // button has focus.
    for (QPushButton* button : {btnAdd, btnRemove, btnProperties})
        button->setAutoDefault(false);
    auto* buttons = MakeOkCancelRow();
    frmRunExe = new TfrmAlarmActionRunExe(this);
    frmSendEmail = new TfrmAlarmActionSendEmail(this);

    auto* commands = new QHBoxLayout;
    commands->addWidget(btnAdd);
    commands->addWidget(btnRemove);
    commands->addWidget(btnProperties);
    commands->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvActions, 1);
    layout->addLayout(commands);
    layout->addWidget(buttons);

    connect(btnAdd, &QPushButton::clicked, this,
            [this] { mnuAdd->popup(btnAdd->mapToGlobal(QPoint(0, btnAdd->height()))); });
    connect(actAddRunExe, &QAction::triggered, this, [this] { AddRunExeAction(); });
    connect(actAddSendEmail, &QAction::triggered, this, [this] { AddSendEmailAction(); });
    connect(actAddPopup, &QAction::triggered, this, [this] { AddPopupAction(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveAction(); });
    connect(btnProperties, &QPushButton::clicked, this, [this] { ShowProperties(); });
    // The list starts empty, so Remove and Properties start disabled.
    UpdateButtons();
}

void TfrmAlarmActions::FormShow() {
    CenterOnScreen(this);
    // The list is rebuilt from Actions on each showing, because the caller sets Actions before the
    // page is shown.
    FillList();
}

void TfrmAlarmActions::FillList() {
    lvActions->clear();
    for (int i = 0; i < Actions.Count(); ++i) {
        const TAlarmActionKind kind = Actions.Get(i)->Kind;
        lvActions->addItem(
            new QListWidgetItem(ActionIcon(kind), QString::fromStdString(TAlarmActions::KindName(kind))));
    }
    UpdateButtons();
}

void TfrmAlarmActions::UpdateButtons() {
    const bool any = lvActions->count() > 0;
    btnRemove->setEnabled(any);
    btnProperties->setEnabled(any);
}

void TfrmAlarmActions::AppendItem(TAlarmActionKind kind) {
    Actions.Add(kind);
    // The new item becomes current, so Remove and Properties act on it.
    auto* item = new QListWidgetItem(ActionIcon(kind),
                                     QString::fromStdString(TAlarmActions::KindName(kind)));
    lvActions->addItem(item);
    lvActions->setCurrentItem(item);
    UpdateButtons();
}

void TfrmAlarmActions::DropLast() {
    // Drops the last entry from both Actions and the list; it is used only right after AppendItem,
    // when the new action is last.
    Actions.Delete(Actions.Count() - 1);
    delete lvActions->takeItem(lvActions->count() - 1);
    UpdateButtons();
}

bool TfrmAlarmActions::EditExe(TExeAlarmAction& action) {
    frmRunExe->edtExeToRun->setText(QString::fromStdString(action.ExeToRun));
    // On Cancel the action keeps its old values.
    if (ExecPage(*frmRunExe) != QDialog::Accepted)
        return false;
    action.ExeToRun = frmRunExe->edtExeToRun->text().toStdString();
    return true;
}

bool TfrmAlarmActions::EditEmail(TEmailAlarmAction& action) {
    frmSendEmail->edtRecipients->setText(QString::fromStdString(action.EmailAddresses));
    frmSendEmail->memMessage->setPlainText(QString::fromStdString(action.Message));
    if (ExecPage(*frmSendEmail) != QDialog::Accepted)
        return false;
    action.EmailAddresses = frmSendEmail->edtRecipients->text().toStdString();
    action.Message = frmSendEmail->memMessage->toPlainText().toStdString();
    return true;
}

void TfrmAlarmActions::AddRunExeAction() {
    AppendItem(TAlarmActionKind::RunExe);
    // The new action is the last one, and the cast matches the kind just passed to Add.
    auto& action = static_cast<TExeAlarmAction&>(*Actions.Get(Actions.Count() - 1));
    if (!EditExe(action))
        DropLast();
}

void TfrmAlarmActions::AddSendEmailAction() {
    // Missing SMTP settings give only a warning; the action is added anyway.
    const TSettings settings = GetSettings();
    if (Trim(settings.SMTPServer).empty() || Trim(settings.FromEmailAddress).empty())
        Notifier().ShowBox(TBoxKind::Warning, kSmtpNotConfigured);
    AppendItem(TAlarmActionKind::SendEmail);
    auto& action = static_cast<TEmailAlarmAction&>(*Actions.Get(Actions.Count() - 1));
    if (!EditEmail(action))
        DropLast();
}

// Popup actions have no properties, so no page opens and nothing can be cancelled.
void TfrmAlarmActions::AddPopupAction() { AppendItem(TAlarmActionKind::PopupMessage); }

void TfrmAlarmActions::RemoveAction() {
    const int row = lvActions->currentRow();
    // currentRow can still point at a row after it has been deselected, so both the index and the
    // selection are checked.
    if (row < 0 || !lvActions->currentItem()->isSelected()) {
        Notifier().ShowBox(TBoxKind::Error, "An alarm action has not been selected.");
        return;
    }
    // The same row index is removed from Actions and from the list.
    Actions.Delete(row);
    delete lvActions->takeItem(row);
    UpdateButtons();
}

void TfrmAlarmActions::ShowProperties() {
    const int row = lvActions->currentRow();
    if (row < 0 || !lvActions->currentItem()->isSelected()) {
        Notifier().ShowBox(TBoxKind::Error, "An alarm action has not been selected.");
        return;
    }
    TAlarmAction& action = *Actions.Get(row);
    switch (action.Kind) {
    case TAlarmActionKind::RunExe:
        // The result is ignored: on Cancel the action keeps its old values, and on OK it was
        // already updated.
        EditExe(static_cast<TExeAlarmAction&>(action));
        break;
    case TAlarmActionKind::SendEmail:
        EditEmail(static_cast<TEmailAlarmAction&>(action));
        break;
    case TAlarmActionKind::PopupMessage:
        Notifier().ShowBox(TBoxKind::Information,
                           "There are no properties for a popup message alarm action.");
        break;
    }
}

} // namespace zt

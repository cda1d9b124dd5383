#pragma once
// "Alarm Actions": the editor of one alarm's action list, and the dialogs that edit a single
// program or e-mail action. The list edits a working copy; the wizard copies it back on OK.
#include "console/alarms/Alarms.h"
#include "console/forms/FormDialog.h"

#include <QIcon>

#include <functional>

class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace zt {

// How the alarm dialogs run their modal pages; tests put a script in its place.
using TExecPage = std::function<int(QDialog& page)>;
int ExecModal(QDialog& page);

// The picture of an action kind (program, e-mail, pop-up), in the action list and the alarms
// grid alike.
QIcon ActionIcon(TAlarmActionKind kind);

// "Run Executable": the program an action starts (a path only; it is started without a shell).
class TfrmAlarmActionRunExe : public TOkCancelDialog {
public:
    explicit TfrmAlarmActionRunExe(QWidget* parent = nullptr);

    QLineEdit* edtExeToRun;
    QPushButton* btnBrowse;

    // The "..." button's file choice; empty: the user cancelled. Tests replace it.
    std::function<QString()> ChooseFile;

protected:
    void FormShow() override;

private:
    void btnOKClick() override;
};

// "Send Email": recipients and the additional message of an e-mail action.
class TfrmAlarmActionSendEmail : public TOkCancelDialog {
public:
    explicit TfrmAlarmActionSendEmail(QWidget* parent = nullptr);

    QLineEdit* edtRecipients;
    QPlainTextEdit* memMessage;

protected:
    void FormShow() override;

private:
    void btnOKClick() override;
};

// "Alarm Actions": the working list of actions with Add (menu), Remove and Properties...
class TfrmAlarmActions : public TOkCancelDialog {
public:
    explicit TfrmAlarmActions(QWidget* parent = nullptr);

    TAlarmActions Actions; // the working list
    TExecPage ExecPage = ExecModal;

    QListWidget* lvActions;
    QPushButton* btnAdd;
    QMenu* mnuAdd;
    QAction* actAddRunExe;
    QAction* actAddSendEmail;
    QAction* actAddPopup;
    QPushButton* btnRemove;
    QPushButton* btnProperties;
    TfrmAlarmActionRunExe* frmRunExe;
    TfrmAlarmActionSendEmail* frmSendEmail;

    // The commands, as the buttons and the menu run them.
    void AddRunExeAction();
    void AddSendEmailAction();
    void AddPopupAction();
    void RemoveAction();
    void ShowProperties();

protected:
    void FormShow() override;

private:
    void FillList();
    void AppendItem(TAlarmActionKind kind);
    void DropLast();
    bool EditExe(TExeAlarmAction& action);
    bool EditEmail(TEmailAlarmAction& action);
    void UpdateButtons();
};

} // namespace zt

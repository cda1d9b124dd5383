#pragma once
// The bug-report dialog: shows the report of an unexpected error, asks the user what they
// were doing, and hands both to the desktop's mail program for development support.
#include "console/forms/FormDialog.h"

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zt {

// The mail body: the version line, the description (when there is one), the report.
// Line breaks are CR LF, also inside the description and the report.
std::string BugReportMailBody(const std::string& version, const std::string& description,
                              const std::string& report);

class TfrmUnexpectedError : public TFormDialog {
public:
    explicit TfrmUnexpectedError(QWidget* parent = nullptr);

    // The report shown in memError, with secrets masked.
    void SetBugReport(const std::string& report);
    // The mail btnEmail sends: to the setting SupportEmail, subject "Zentharion Bug Report".
    std::string MailBody() const;

    QLabel* lblTitle;
    QLabel* lblDetails;
    QPlainTextEdit* memDescription;
    QLabel* lblReport;
    QPlainTextEdit* memError;
    QLabel* lblEmail;
    QPushButton* btnEmail;
    QPushButton* btnClose;

private:
    void BuildControls();
    void FormShow() override;
    void btnEmailClick();
    void btnCloseClick();
};

} // namespace zt

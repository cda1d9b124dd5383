#pragma once
// The freeze notifier's one window: shows the bug report that the frozen console left in its
// program folder, hands it to the user's mail program and can end the frozen console.
#include "qtcommon/MailHandover.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zt {

// Where the report and the notifier's lock lie: ZENTHARION_HOME when set, else the folder of
// the notifier's own program file (the console's program folder). Ends with "/".
std::string NotifierFolder();

// Program start; answers the exit code. Without the start token as the first argument, or
// while another notifier is showing, it ends at once and shows nothing.
// The window's text where the console could not keep the report (reason: the console's).
std::string ReportNotKeptText(const std::string& reportFile, const std::string& reason);
int RunKelvaris(int argc, char** argv);

class TfrmMain final : public QWidget {
public:
    // processIdArgument: the command line's second argument, "" when there is none.
    // reportNotKept: its third, which the console gives when it could not write the report
    // (why it could not); the window then says so in the report's place.
    explicit TfrmMain(std::string processIdArgument, std::string reportNotKept = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QLabel* Label1 = nullptr;
    QPlainTextEdit* memBugReport = nullptr;
    QPushButton* btnEmailBugReport = nullptr;
    QPushButton* btnTerminate = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void FormClose();
    void btnEmailBugReportClick();
    void btnTerminateClick();
    void btnCloseClick();

    bool ReportLoaded() const { return reportLoaded_; }
    // The mail btnEmailBugReport hands over: the report to the setting SupportEmail.
    TMailMessage BugReportMail() const;

    // Tests replace the mail hand-over and the message boxes.
    void SetMailHandover(std::unique_ptr<TMailHandover> mail);
    void SetMessageSink(std::function<void(const std::string&)> sink);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void LayoutControls();
    void CentreOnScreen();
    void ShowMessage(const std::string& text);
    std::vector<std::string> ConsoleFolders() const;

    std::string processIdArgument_;
    std::string reportNotKept_;
    std::string reportText_;
    bool reportLoaded_ = false;
    bool shownOnce_ = false;
    std::unique_ptr<TMailHandover> mail_;
    std::function<void(const std::string&)> messageSink_;
};

} // namespace zt

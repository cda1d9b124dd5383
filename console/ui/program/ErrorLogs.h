#pragma once
// "Error Logs": shows the general or the data-retrieval error log, clears it, and sets the
// number of lines each log keeps. While it is open, new entries of the log shown arrive
// through AddNewError (from any thread) and appear within about a second.
#include "console/core/DateTime.h"
#include "console/core/ports/IErrorLogViewPort.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace zt {

class TUpDown;

// One entry as the window shows it: the time line and the message line.
std::string ErrorEntryText(const std::string& timeText, const std::string& connection,
                           const std::string& message);

class TfrmErrorLogs final : public QDialog, public IErrorLogViewPort {
public:
    // Registers itself as the error log view; it must outlive every log writer (the refresh
    // threads), as the program's long-lived dialogs do.
    explicit TfrmErrorLogs(QWidget* parent = nullptr);
    ~TfrmErrorLogs() override;

    // Which log is shown (false general, true data retrieval); set before showing.
    void SetShowDataRetrievalLog(bool dataRetrieval) { ShowDataRetrievalLog = dataRetrieval; }

    // IErrorLogViewPort (any thread)
    bool IsShowingLog(bool dataRetrieval) const override;
    void AddNewError(const std::string& connection, const std::string& message,
                     double time) override;

    // Closes the window unless "Max errors:" holds no count in 1..9999 (then it says so).
    void reject() override;

    std::atomic<bool> ShowDataRetrievalLog{false};

    QPushButton* sbGeneralErrors;
    QPushButton* sbDataRetrievalErrors;
    QLineEdit* edtMaxErrors;
    TUpDown* udMaxErrors;
    QPlainTextEdit* memErrors;
    QPushButton* btnClearLog;
    QPushButton* btnClose;
    QTimer* tmrNewErrorsCheck;

    // The timer's step, also for tests that do not want to wait for it.
    void tmrNewErrorsCheckTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TNewError {
        std::string TimeText, Connection, Message;
    };

    void BuildControls();
    void FormShow();
    bool FormClose();
    void btnClearLogClick();
    void ShowLog(bool dataRetrieval);
    void AddEntry(const std::string& timeText, const std::string& connection,
                  const std::string& message);

    std::atomic<bool> open_{false};
    // Entries waiting for the timer; exists only while the window is open.
    mutable std::mutex newErrorsLock_;
    std::unique_ptr<std::vector<TNewError>> NewErrors;
};

} // namespace zt

/*
 * Runs the Error Logs dialog, which shows one of the two stored logs and follows it live. Each
 * showing, switch or clear rereads the whole log through ErrorLogsOrNull, splits its stored lines
 * into the text box, creates the NewErrors queue and starts a one-second timer. Log writers on
 * other threads ask IsShowingLog and push entries through AddNewError under newErrorsLock_. The
 * timer swaps the queue out and appends its entries on the GUI thread. Hiding stops the timer and
 * drops the queue, so entries that arrive while the window is closed are discarded.
 */
#include "console/ui/program/ErrorLogs.h"

#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>

namespace zt {

namespace {

constexpr int kCheckIntervalMs = 1000;
const char kNoErrors[] = "<No errors>";

QPushButton* ToggleButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setAutoDefault(false);
    return button;
}

// A stored line "<day number>;<connection>;<message>"; the message may hold ";" itself.
void SplitLogLine(const std::string& line, double& time, std::string& connection,
                  std::string& message) {
    // Example: "45000.5;Local;a;b" gives time 45000.5, connection "Local" and message "a;b". A
    // line with no ";" is tried whole as the time, and the connection and message stay empty. With
    // one ";" only the message is empty.
    const size_t first = line.find(';');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(';', first + 1);
    const std::string timeText = line.substr(0, first);
    time = 0;
    // An unparsable time stays 0: from_chars leaves the value untouched when it fails.
    std::from_chars(timeText.data(), timeText.data() + timeText.size(), time);
    connection = first == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
    message = second == std::string::npos ? "" : line.substr(second + 1);
}

} // namespace

std::string ErrorEntryText(const std::string& timeText, const std::string& connection,
                           const std::string& message) {
    return timeText + " - Connection \"" + connection + "\":\n" + message;
}

TfrmErrorLogs::TfrmErrorLogs(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Error Logs");
    SetDialogBorder(this);
    BuildControls();
    resize(577, 469);
    setMinimumSize(229, 135);
    SetErrorLogViewPort(this);
}

// Unregisters only while it is still the registered view, so a view registered later keeps its
// place.
TfrmErrorLogs::~TfrmErrorLogs() {
    if (ErrorLogViewOrNull() == this)
        SetErrorLogViewPort(nullptr);
}

void TfrmErrorLogs::BuildControls() {
    sbGeneralErrors = ToggleButton("General Errors", this);
    sbDataRetrievalErrors = ToggleButton("Data Retrieval Errors", this);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(sbGeneralErrors);
    group->addButton(sbDataRetrievalErrors);

    edtMaxErrors = new QLineEdit(this);
    InstallDigitKeyFilter(edtMaxErrors, 4);
    edtMaxErrors->setFixedWidth(49);
    udMaxErrors = new TUpDown(edtMaxErrors, int(MaxErrorCountRange.Min), int(MaxErrorCountRange.Max), this);

    memErrors = new QPlainTextEdit(this);
    memErrors->setReadOnly(true);
    memErrors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* bottom = new TButtonRow(this);
    btnClearLog = bottom->AddAtStart("Clear Log", "btnClearLog");
    btnClose = bottom->AddDefault("Close", "btnClose");

    tmrNewErrorsCheck = new QTimer(this);
    tmrNewErrorsCheck->setInterval(kCheckIntervalMs);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(sbGeneralErrors);
    top->addWidget(sbDataRetrievalErrors);
    top->addStretch(1);
    top->addWidget(new QLabel("Max errors:", this));
    top->addSpacing(4);
    top->addWidget(edtMaxErrors);
    top->addWidget(udMaxErrors);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(memErrors, 1);
    layout->addWidget(bottom);

    connect(sbGeneralErrors, &QPushButton::clicked, this, [this] { ShowLog(false); });
    connect(sbDataRetrievalErrors, &QPushButton::clicked, this, [this] { ShowLog(true); });
    connect(btnClearLog, &QPushButton::clicked, this, [this] { btnClearLogClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(tmrNewErrorsCheck, &QTimer::timeout, this, [this] { tmrNewErrorsCheckTimer(); });
}

bool TfrmErrorLogs::IsShowingLog(bool dataRetrieval) const {
    return open_ && ShowDataRetrievalLog == dataRetrieval;
}

void TfrmErrorLogs::AddNewError(const std::string& connection, const std::string& message,
                                double time) {
    // The time is formatted before the lock is taken, to keep the writer's hold short. While the
    // window is closed, NewErrors is null and the entry is dropped.
    const std::string timeText = DateTimeDisplayText(time);
    std::lock_guard hold(newErrorsLock_);
    if (NewErrors)
        NewErrors->push_back({timeText, connection, message});
}

void TfrmErrorLogs::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(this);
    FormShow();
}

// Also redisplays after a switch or a clear.
void TfrmErrorLogs::FormShow() {
    edtMaxErrors->setText(QString::number(GetSettings().MaxErrorCount));
    // Every call resets the box and replaces the queue, so entries queued but not yet shown are
    // discarded before the log is reread.
    memErrors->clear();
    {
        std::lock_guard hold(newErrorsLock_);
        NewErrors = std::make_unique<std::vector<TNewError>>();
    }
    // open_ turns true only after the queue exists, so a writer that sees IsShowingLog true has a
    // queue to put its entry in.
    open_ = true;
    const bool dataRetrieval = ShowDataRetrievalLog;
    (dataRetrieval ? sbDataRetrievalErrors : sbGeneralErrors)->setChecked(true);

    std::vector<std::string> lines;
    if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->CopyTo(dataRetrieval, lines);
    if (lines.empty()) {
        // The placeholder is shown disabled, and the timer step uses that state to know it must
        // clear the box before appending.
        memErrors->setPlainText(kNoErrors);
        memErrors->setEnabled(false);
    } else {
        memErrors->setEnabled(true);
        QStringList entries;
        for (const std::string& line : lines) {
            double time = 0;
            std::string connection, message;
            SplitLogLine(line, time, connection, message);
            entries << QString::fromStdString(
                ErrorEntryText(DateTimeDisplayText(time), connection, message));
        }
        memErrors->setPlainText(entries.join("\n\n"));
    }
    // Scrolls to the end so the newest entries are in view.
    memErrors->verticalScrollBar()->setValue(memErrors->verticalScrollBar()->maximum());
    btnClose->setFocus();
    tmrNewErrorsCheck->start();
}

void TfrmErrorLogs::AddEntry(const std::string& timeText, const std::string& connection,
                             const std::string& message) {
    // A blank line between entries, matching the "\n\n" join of a full reload.
    if (!memErrors->document()->isEmpty())
        memErrors->appendPlainText("");
    memErrors->appendPlainText(QString::fromStdString(ErrorEntryText(timeText, connection, message)));
}

void TfrmErrorLogs::tmrNewErrorsCheckTimer() {
    // Swapping under the lock and appending outside it keeps writers from waiting on widget
    // updates.
    std::vector<TNewError> waiting;
    {
        std::lock_guard hold(newErrorsLock_);
        if (NewErrors)
            waiting.swap(*NewErrors);
    }
    if (waiting.empty())
        return;
    if (!memErrors->isEnabled()) { // it shows "<No errors>"
        memErrors->setEnabled(true);
        memErrors->clear();
    }
    for (const TNewError& entry : waiting)
        AddEntry(entry.TimeText, entry.Connection, entry.Message);
}

void TfrmErrorLogs::ShowLog(bool dataRetrieval) {
    ShowDataRetrievalLog = dataRetrieval;
    FormShow();
}

void TfrmErrorLogs::btnClearLogClick() {
    const bool dataRetrieval = ShowDataRetrievalLog;
    const std::string question = std::string("Clear ") +
                                 (dataRetrieval ? "data retrieval" : "general") + " error log?";
    if (Notifier().ShowBox(TBoxKind::Confirmation, question) != TBoxAnswer::Yes)
        return;
    if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->Clear(dataRetrieval);
    FormShow();
}

bool TfrmErrorLogs::FormClose() {
    // Text that is not a number counts as 0, which then fails the range check. The number is
    // written back so the user sees the value that was judged.
    const int64_t count = ParseInteger(edtMaxErrors->text().toStdString()).value_or(0);
    edtMaxErrors->setText(QString::number(count));
    if (!MaxErrorCountRange.Holds(count)) {
        Notifier().ShowBox(TBoxKind::Error, "The maximum error count must be between 1 and 9999.");
        return false;
    }
    ChangeSettings([count](TSettings& s) { s.MaxErrorCount = int(count); });
    return true;
}

// However the window goes, new entries stop being collected.
void TfrmErrorLogs::hideEvent(QHideEvent* event) {
    // The queue is dropped under the lock, and AddNewError checks NewErrors itself. So a writer
    // racing this hide finds null and drops its entry.
    tmrNewErrorsCheck->stop();
    open_ = false;
    {
        std::lock_guard hold(newErrorsLock_);
        NewErrors.reset();
    }
    QDialog::hideEvent(event);
}

// Close, the close box and Escape all come here.
void TfrmErrorLogs::reject() {
    // When FormClose refuses, the window stays open with the error box shown.
    if (FormClose())
        QDialog::reject();
}

} // namespace zt

/*
 * Checks the error log window: how it shows the general and the data-retrieval log held in a
 * TErrorLogs, and how entries queued from any thread reach the text only when the new-errors timer
 * drains them. It also checks how closing validates the maximum error count. SetUp loads the
 * settings and installs the fixture's logs as the process-wide error logs; TearDown removes them.
 * This lets global log writers reach this window. Most tests call the timer slot directly rather
 * than waiting, so they control exactly when the queue is drained.
 */
#include "console/ui/program/ErrorLogs.h"

#include "console/core/LiveConnection.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/MiscFuncts.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <thread>

#include <gtest/gtest.h>

namespace zt {
namespace {

constexpr TDateTime kTime = 45000.5; // 15 March 2023, noon

// Builds the expected text with the same formatting functions the window uses, so the tests do not
// depend on the date format.
std::string Entry(const std::string& connection, const std::string& message, TDateTime time = kTime) {
    return ErrorEntryText(DateTimeDisplayText(time), connection, message);
}

class ErrorLogWindow : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
    TErrorLogs logs_;
    // Constructing the window registers it as the error log view, as the first test checks.
    TfrmErrorLogs window_;

    void SetUp() override {
        LoadSettings();
        SetErrorLogs(&logs_);
    }
    void TearDown() override {
        window_.hide();
        SetErrorLogs(nullptr);
    }

    // The memo's whole text, for comparisons.
    std::string Shown() const { return window_.memErrors->toPlainText().toStdString(); }
};

TEST_F(ErrorLogWindow, ShowsItsCaptionsAndRegistersAsTheView) {
    EXPECT_EQ(ErrorLogViewOrNull(), &window_);
    EXPECT_EQ(window_.windowTitle(), "Error Logs");
    EXPECT_EQ(window_.sbGeneralErrors->text(), "General Errors");
    EXPECT_EQ(window_.sbDataRetrievalErrors->text(), "Data Retrieval Errors");
    EXPECT_EQ(window_.btnClearLog->text(), "Clear Log");
    EXPECT_EQ(window_.btnClose->text(), "Close");
    EXPECT_TRUE(window_.btnClose->isDefault());
    EXPECT_TRUE(window_.memErrors->isReadOnly());
    EXPECT_EQ(window_.minimumSize(), QSize(229, 135));
    // A hidden window shows no log.
    EXPECT_FALSE(window_.IsShowingLog(false));
    // This is changed before showing, because showing reads MaxErrorCount into the edit box.
    ChangeSettings([](TSettings& s) { s.MaxErrorCount = 321; });
    window_.show();
    EXPECT_EQ(window_.edtMaxErrors->text(), "321");
    EXPECT_TRUE(window_.sbGeneralErrors->isChecked());
    // After showing, the new-errors timer is running.
    EXPECT_TRUE(window_.tmrNewErrorsCheck->isActive());
    EXPECT_TRUE(window_.IsShowingLog(false));
    EXPECT_FALSE(window_.IsShowingLog(true));
}

TEST_F(ErrorLogWindow, EmptyLogShowsNoErrorsDisabled) {
    window_.show();
    // An empty log shows this placeholder, and the memo is disabled.
    EXPECT_EQ(Shown(), "<No errors>");
    EXPECT_FALSE(window_.memErrors->isEnabled());
}

TEST_F(ErrorLogWindow, ShowsEachEntryOnTwoLinesOldestFirst) {
    logs_.Add("Server A", "Query failed; retrying", false, kTime);
    logs_.Add("Server B", "Timed out", false, kTime + 1);
    // The true flag puts this entry in the data-retrieval log, so the general view leaves it out.
    logs_.Add("Server C", "Not this log", true, kTime);
    window_.show();
    EXPECT_TRUE(window_.memErrors->isEnabled());
    // Entries are listed oldest first and separated by one blank line.
    EXPECT_EQ(Shown(), Entry("Server A", "Query failed; retrying") + "\n\n" +
                           Entry("Server B", "Timed out", kTime + 1));
    // Pins the entry format: the time, then " - Connection \"name\":", a newline and the message.
    EXPECT_EQ(Entry("A", "m"), DateTimeDisplayText(kTime) + " - Connection \"A\":\nm");

    // Switching the radio button reloads the memo with the other log.
    window_.sbDataRetrievalErrors->click();
    EXPECT_TRUE(window_.ShowDataRetrievalLog);
    EXPECT_TRUE(window_.IsShowingLog(true));
    EXPECT_EQ(Shown(), Entry("Server C", "Not this log"));
}

TEST_F(ErrorLogWindow, FirstNewEntryReplacesNoErrorsAndLaterOnesFollow) {
    window_.show();
    window_.AddNewError("Server A", "first", kTime);
    // AddNewError only queues the entry. The memo changes only when the timer slot drains the
    // queue.
    EXPECT_EQ(Shown(), "<No errors>"); // not before the timer
    // The first drained entry replaces the placeholder and enables the memo.
    window_.tmrNewErrorsCheckTimer();
    EXPECT_TRUE(window_.memErrors->isEnabled());
    EXPECT_EQ(Shown(), Entry("Server A", "first"));
    window_.AddNewError("Server B", "second", kTime);
    window_.AddNewError("Server B", "third", kTime);
    window_.tmrNewErrorsCheckTimer();
    EXPECT_EQ(Shown(), Entry("Server A", "first") + "\n\n" + Entry("Server B", "second") +
                           "\n\n" + Entry("Server B", "third"));
}

TEST_F(ErrorLogWindow, TimerShowsNewEntriesOnItsOwn) {
    window_.show();
    window_.AddNewError("Server A", "late", kTime);
    QEventLoop loop;
    // Runs a real event loop for 2.5 seconds, so the window's own timer drains the queue rather
    // than a direct call.
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(Shown(), Entry("Server A", "late"));
}

TEST_F(ErrorLogWindow, LogWritersReachOnlyTheLogShown) {
    TLiveConnection live("Server A");
    TMiscFuncts funcs(&live);
    window_.show(); // general log
    // A TMiscFuncts on a live connection logs to the process-wide logs. The data-retrieval error
    // goes to the log that is not shown, so it must not appear.
    funcs.LogDataRetrievalError("data read failed");
    funcs.LogGeneralError("general trouble");
    window_.tmrNewErrorsCheckTimer();
    const std::string shown = Shown();
    EXPECT_NE(shown.find("general trouble"), std::string::npos);
    EXPECT_EQ(shown.find("data read failed"), std::string::npos);
}

TEST_F(ErrorLogWindow, EntriesArrivingWhileClosedAreDropped) {
    // An entry added while the window is hidden is dropped, not kept for later.
    window_.AddNewError("Server A", "before", kTime);
    window_.show();
    window_.tmrNewErrorsCheckTimer();
    EXPECT_EQ(Shown(), "<No errors>");
    // Closing stops the window from showing any log, so later entries are dropped too.
    window_.btnClose->click();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(window_.IsShowingLog(false));
    window_.AddNewError("Server A", "after", kTime);
    window_.tmrNewErrorsCheckTimer();
    EXPECT_EQ(Shown(), "<No errors>");
}

TEST_F(ErrorLogWindow, TakesEntriesFromManyThreadsAtOnce) {
    window_.show();
    constexpr int kThreads = 6, kEach = 200;
    std::vector<std::thread> writers;
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // Every writer spins until go is set, so all of them start together and contend for
            // the queue.
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i)
                window_.AddNewError("Server " + std::to_string(t), "error " + std::to_string(i), kTime);
            ++finished;
        });
    go = true;
    // Drains over and over while the writers are still adding, so reading the queue overlaps with
    // appending to it.
    while (finished < kThreads) // the GUI thread drains while the writers add
        window_.tmrNewErrorsCheckTimer();
    for (auto& writer : writers)
        writer.join();
    // A last drain after the joins collects whatever was still queued.
    window_.tmrNewErrorsCheckTimer();
    const QStringList lines = window_.memErrors->toPlainText().split('\n');
    // Each entry takes three lines (header, message and blank separator), minus the one separator
    // after the last entry: 6 × 200 × 3 − 1 = 3599.
    EXPECT_EQ(lines.size(), kThreads * kEach * 3 - 1);
    for (int t = 0; t < kThreads; ++t) {
        int last = -1; // each writer's entries keep their order
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith(QString(" - Connection \"Server %1\":").arg(t))) {
                // The message line reads "error N". mid(6) skips "error " and leaves N.
                const int number = lines[i + 1].mid(6).toInt();
                // Each writer's numbers must run from 0 to 199 with no gaps, so within one thread
                // no entry is lost or reordered.
                EXPECT_EQ(number, last + 1);
                last = number;
            }
        EXPECT_EQ(last, kEach - 1);
    }
}

TEST_F(ErrorLogWindow, ClosingNeedsACountFromOneTo9999) {
    window_.show();
    // Both zero and an empty field are refused.
    for (const char* text : {"0", ""}) {
        notifier_.Clear();
        window_.edtMaxErrors->setText(text);
        window_.btnClose->click();
        EXPECT_TRUE(window_.isVisible()) << text;
        // Either way the field ends up showing "0", including after an empty entry.
        EXPECT_EQ(window_.edtMaxErrors->text(), "0");
        ASSERT_EQ(notifier_.Boxes().size(), 1u);
        EXPECT_EQ(notifier_.Boxes()[0].Text, "The maximum error count must be between 1 and 9999.");
        EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
    }
    // Closing the window also validates the count and refuses.
    window_.close(); // the close box asks the same
    EXPECT_TRUE(window_.isVisible());
    // The field takes digits only and at most four of them; TypeChar returns false when a key is
    // rejected.
    EXPECT_FALSE(test::TypeChar(window_.edtMaxErrors, 'a'));
    window_.edtMaxErrors->setText("9999");
    EXPECT_FALSE(test::TypeChar(window_.edtMaxErrors, '1'));
    window_.edtMaxErrors->setText("50");
    window_.btnClose->click();
    EXPECT_FALSE(window_.isVisible());
    // A valid close writes the count into the settings.
    EXPECT_EQ(GetSettings().MaxErrorCount, 50);
}

TEST_F(ErrorLogWindow, ClearLogAsksAndEmptiesOnlyTheLogShown) {
    logs_.Add("Server A", "general", false, kTime);
    logs_.Add("Server A", "data", true, kTime);
    // Starts on the data-retrieval log, so Clear Log must leave the general one alone.
    window_.SetShowDataRetrievalLog(true);
    window_.show();

    // Answering No leaves the log shown unchanged.
    notifier_.AnswerNext(TBoxAnswer::No);
    window_.btnClearLog->click();
    EXPECT_EQ(notifier_.Boxes().back().Text, "Clear data retrieval error log?");
    EXPECT_EQ(notifier_.Boxes().back().Kind, TBoxKind::Confirmation);
    EXPECT_EQ(Shown(), Entry("Server A", "data"));

    notifier_.AnswerNext(TBoxAnswer::Yes);
    window_.btnClearLog->click();
    EXPECT_EQ(Shown(), "<No errors>");
    std::vector<std::string> lines;
    // Only the data-retrieval log was emptied; the general log still holds its single entry.
    logs_.CopyTo(true, lines);
    EXPECT_TRUE(lines.empty());
    logs_.CopyTo(false, lines);
    EXPECT_EQ(lines.size(), 1u);

    window_.sbGeneralErrors->click();
    window_.btnClearLog->click();
    // The confirmation text names whichever log is shown.
    EXPECT_EQ(notifier_.Boxes().back().Text, "Clear general error log?");
}

} // namespace
} // namespace zt

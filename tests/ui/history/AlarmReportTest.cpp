/*
 * Tests the alarm report from several sides: picking alarm-log entries by connection, priority and
 * an inclusive time range, building the report title, laying out report pages, the dialog that
 * gathers the criteria, the print preview, and the whole run from dialog to preview or PDF. A
 * shared fixture installs program locks and fills an alarm log with six entries an hour apart on
 * one day, then deletes one. The dialog fixture adds two live connections and points the dialog at
 * that log and at a report object. Modal windows are driven by zero-delay timers or by helpers
 * that run a callback while the dialog's loop is active. Printing is checked by steering the print
 * callback to PDF output and counting the page objects in the file.
 */
#include "console/ui/history/AlarmReport.h"
#include "console/ui/history/ReportWait.h"
#include "console/ui/history/ReportPreview.h"
#include "console/ui/history/ReportRange.h"

#include "console/alarms/AlarmLog.h"
#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"
#include "tests/ui/ReportTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace zt {
namespace {

// 1 March 2024 and hours on it.
TDateTime At(int hour, int minute = 0) {
    // The 60'000LL keeps the arithmetic 64-bit; At(10, 30) gives 630 minutes, which is 37,800,000
    // ms into the day.
    return EncodeDayNumber(45352, (hour * 60 + minute) * 60'000LL);
}

class AlarmLogFixture : public ::testing::Test {
protected:
    // Registered globally in SetUp and unregistered in TearDown, so no later test sees a pointer
    // to a destroyed fixture.
    ProgramLocks locks_;
    TAlarmLog log_;
    // The log is given these alarms' addresses, and their Priority fields decide each entry's
    // priority in selection.
    TAlarm high_, medium_, low_;

    void SetUp() override {
        SetProgramLocks(&locks_);
        high_.Priority = TAlarmPriority::High;
        medium_.Priority = TAlarmPriority::Medium;
        low_.Priority = TAlarmPriority::Low;
        // "server a" differs from "Server A" only in case, to show that names match exactly;
        // "Gone" has no alarm and still counts as high priority in the selection cases.
        log_.Add("Server A", "a1", &high_, nullptr, At(8));
        log_.Add("Server B", "b1", &low_, nullptr, At(9));
        log_.Add("server a", "lower-case name", &low_, nullptr, At(10));
        log_.Add("Server A", "deleted", &medium_, nullptr, At(11));
        log_.Add("Server A", "a2", &medium_, nullptr, At(12));
        log_.Add("Gone", "Connection was lost.", nullptr, nullptr, At(13));
        // Removes the fourth entry added, the 11:00 "deleted" one, leaving five; every expectation
        // below leaves it out.
        log_.Delete(3);
    }
    void TearDown() override { SetProgramLocks(nullptr); }

    // Reduces a selection to its messages, so the cases compare order as well as membership.
    std::vector<std::string> Messages(const TAlarmReportCriteria& criteria) const {
        std::vector<std::string> messages;
        for (const TAlarmReportEntry& entry : SelectAlarmLogEntries(log_, criteria))
            messages.push_back(entry.Message);
        return messages;
    }
};

// ---- Selection -----------------------------------------------------------------------------

using AlarmReportSelection = AlarmLogFixture;

TEST_F(AlarmReportSelection, ChoosesByConnectionPriorityAndInclusiveTimeRange) {
    using P = TAlarmPriority;
    struct Case {
        const char* Name;
        TAlarmReportCriteria Criteria;
        std::vector<std::string> Expected;
    };
    // Criteria fields are connection, priority, from and to, and an empty field sets no limit.
    // Both bounds include their stamp, so At(12) to At(12) keeps a2, while bounds the wrong way
    // round keep nothing.
    const Case cases[] = {
        {"everything, oldest first, deleted left out", {},
         {"a1", "b1", "lower-case name", "a2", "Connection was lost."}},
        {"exact connection name", {"Server A", {}, {}, {}}, {"a1", "a2"}},
        {"a connection no longer live", {"Gone", {}, {}, {}}, {"Connection was lost."}},
        {"unknown connection", {"Server C", {}, {}, {}}, {}},
        {"low priority", {{}, P::Low, {}, {}}, {"b1", "lower-case name"}},
        {"high priority, connection alarms too", {{}, P::High, {}, {}}, {"a1", "Connection was lost."}},
        {"medium priority of a deleted entry's kind", {{}, P::Medium, {}, {}}, {"a2"}},
        {"from a stamp, inclusive", {{}, {}, At(9), {}}, {"b1", "lower-case name", "a2",
                                                          "Connection was lost."}},
        {"to a stamp, inclusive", {{}, {}, {}, At(9)}, {"a1", "b1"}},
        {"both bounds on one stamp", {{}, {}, At(12), At(12)}, {"a2"}},
        {"a minute after a stamp", {{}, {}, At(12, 1), {}}, {"Connection was lost."}},
        {"bounds the wrong way round", {{}, {}, At(12), At(9)}, {}},
        {"all three together", {"Server A", P::Medium, At(8), At(13)}, {"a2"}},
    };
    for (const Case& c : cases) {
        // Names the failing case in gtest's output.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Messages(c.Criteria), c.Expected);
    }
}

TEST_F(AlarmReportSelection, KeepsTimeConnectionAndPriorityOfEachEntry) {
    const std::vector<TAlarmReportEntry> entries = SelectAlarmLogEntries(log_, {"Server B", {}, {}, {}});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Time, At(9));
    EXPECT_EQ(entries[0].ConnectionName, "Server B");
    EXPECT_EQ(entries[0].Priority, TAlarmPriority::Low);
}

TEST(AlarmReportTitle, NamesConnectionAndPriority) {
    // The title uses double spaces around the dash and before the parenthesis, quotes the
    // connection after "Connection: ", and turns a priority such as "Low priority" into "Low
    // priority alarms".
    EXPECT_EQ(AlarmReportTitle({}, {}), "Alarms  -  All connections  (All priorities)");
    EXPECT_EQ(AlarmReportTitle("Server A", {}), "Alarms  -  \"Connection: Server A\"  (All priorities)");
    EXPECT_EQ(AlarmReportTitle({}, "Low priority"), "Alarms  -  All connections  (Low priority alarms)");
}

// ---- The report ----------------------------------------------------------------------------

TEST(AlarmReportLayout, RowsTakeTheirColumnsAndEveryPageItsHeaders) {
    TfrmReportAlarms report;
    report.Title = AlarmReportTitle({}, {});
    report.DateTimeText = "01/03/2024 14:00:00";
    // i / 1440.0 of a day is i minutes, so the 200 rows run from 08:00 one minute apart.
    for (int i = 0; i < 200; ++i)
        report.AddRow({At(8) + i / 1440.0, "Server A", "Message " + std::to_string(i), TAlarmPriority::Medium});
    ASSERT_EQ(report.RowCount(), 200);
    EXPECT_EQ(report.PriorityTexts[0], "Medium");
    EXPECT_EQ(report.TimeTexts[0], DateTimeDisplayText(At(8)));
    // Page and total counts are read only after Prepare has built the layout.
    report.Prepare();
    const TReport& layout = report.Report();
    EXPECT_GT(layout.PageCount(), 2);
    EXPECT_EQ(report.TotalPages, layout.PageCount());

    const std::vector<TReportText>& columns = layout.ColumnHeader.Texts;
    ASSERT_EQ(columns.size(), 4u);
    // Each header's left edge is also checked against the first detail row, so headers and data
    // line up.
    const std::pair<const char*, double> expected[] = {
        {"Date & Time", 4}, {"Connection", 140}, {"Priority", 276}, {"Description", 340}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(columns[i].Text, expected[i].first);
        EXPECT_EQ(columns[i].Left, expected[i].second);
        EXPECT_EQ(layout.Details[0].Texts[i].Left, expected[i].second);
    }
    EXPECT_EQ(layout.Details[7].Texts[3].Text, "Message 7");
    EXPECT_EQ(layout.Details[7].Texts[2].Text, "Medium");
    EXPECT_EQ(layout.PageHeader.Texts[0].Text, "Alarms  -  All connections  (All priorities)");
    EXPECT_EQ(layout.PageHeader.Texts[1].Text, "01/03/2024 14:00:00");

    // Each page starts with the page header and the column header and ends with the footer, so
    // bands beyond those three are detail rows; a sum of 200 means none were lost or doubled
    // across page breaks.
    int rows = 0;
    for (int i = 0; i < layout.PageCount(); ++i) {
        const std::vector<TPlacedBand>& bands = layout.Page(i).Bands;
        EXPECT_EQ(bands[0].Band, &layout.PageHeader);
        EXPECT_EQ(bands[1].Band, &layout.ColumnHeader);
        EXPECT_EQ(bands.back().Band, &layout.PageFooter);
        rows += int(bands.size()) - 3;
    }
    EXPECT_EQ(rows, 200);

    // Works on a copy so the text set by BeforePrint for page 2 does not change the layout's own
    // footer.
    TReportBand footer = layout.PageFooter;
    footer.BeforePrint(footer, 2, layout.PageCount());
    EXPECT_EQ(footer.Texts[0].Text.toStdString(),
              "Page: 2 of " + std::to_string(report.TotalPages));
}

// ---- The dialog ----------------------------------------------------------------------------

class AlarmReportDialog : public AlarmLogFixture {
protected:
    // A temporary program folder for the settings, and a notifier that records boxes instead of
    // showing them.
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
    TfrmReportGenerateAlarms dialog_;
    TfrmReportAlarms report_;

    void SetUp() override {
        AlarmLogFixture::SetUp();
        LoadSettings();
        // Added B first, so the connection list must follow LiveConnections() order rather than
        // sorting by name.
        for (const char* name : {"Server B", "Server A"})
            LiveConnections().Add(std::make_unique<TLiveConnection>(name));
        // The dialog reads its entries from log_ and fills report_ on OK.
        dialog_.AlarmLog = &log_;
        dialog_.Report = &report_;
    }
    void TearDown() override {
        LiveConnections().Clear();
        AlarmLogFixture::TearDown();
    }

    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }
};

TEST_F(AlarmReportDialog, OffersLiveConnectionsAndPriorities) {
    dialog_.show();
    EXPECT_EQ(dialog_.windowTitle(), "Generate Alarms Report");
    EXPECT_EQ(Items(dialog_.cbxConnection), QStringList({"<All connections>", "Server B", "Server A"}));
    EXPECT_EQ(Items(dialog_.cbxPriority),
              QStringList({"<All priorities>", "Low priority", "Medium priority", "High priority"}));
    EXPECT_EQ(dialog_.cbxConnection->currentIndex(), 0);
    EXPECT_EQ(dialog_.grpFrom->title(), " From ");
    EXPECT_EQ(dialog_.grpFrom->rbOpen->text(), "Start");
    EXPECT_EQ(dialog_.grpTo->rbOpen->text(), "Now");
    // "&&" is Qt's escape for a literal ampersand in a button's text.
    EXPECT_EQ(dialog_.grpTo->rbDateTime->text(), "Date && time:");
    EXPECT_TRUE(dialog_.grpFrom->rbOpen->isChecked());
    EXPECT_EQ(dialog_.grpFrom->dtpDate->date(), QDate::currentDate());
    dialog_.hide();

    // A later show refills the lists and keeps the pickers.
    dialog_.cbxPriority->setCurrentIndex(2);
    dialog_.grpFrom->dtpDate->setDate(QDate(2020, 5, 6));
    LiveConnections().Add(std::make_unique<TLiveConnection>("Server C"));
    dialog_.show();
    // "<All connections>" plus three live connections gives 4 items.
    EXPECT_EQ(dialog_.cbxConnection->count(), 4);
    EXPECT_EQ(dialog_.cbxPriority->currentIndex(), 0);
    EXPECT_EQ(dialog_.grpFrom->dtpDate->date(), QDate(2020, 5, 6));
}

// The From group starts on its open radio, with pickers disabled and no bound; choosing the date
// radio makes the bound the pickers' date plus time, so 1 March 2024 12:00 equals At(12).
TEST_F(AlarmReportDialog, PickersFollowTheirDateRadio) {
    TReportRangeGroup& from = *dialog_.grpFrom;
    EXPECT_FALSE(from.dtpDate->isEnabled());
    EXPECT_FALSE(from.Bound());
    from.rbDateTime->setChecked(true);
    EXPECT_TRUE(from.dtpDate->isEnabled());
    EXPECT_TRUE(from.dtpTime->isEnabled());
    from.dtpDate->setDate(QDate(2024, 3, 1));
    from.dtpTime->setTime(QTime(12, 0, 0));
    ASSERT_TRUE(from.Bound());
    EXPECT_EQ(*from.Bound(), At(12));
    from.rbOpen->setChecked(true);
    EXPECT_FALSE(from.dtpTime->isEnabled());
    EXPECT_FALSE(from.Bound());
}

// Types into a picker as a user does: with its first section chosen (as a click or Tab into it
// does), the digits of every section; each full section hands on to the next.
void TypeInto(QDateTimeEdit* picker, const char* digits) {
    // Focus first so the key clicks reach the picker.
    picker->setFocus();
    picker->setSelectedSection(picker->sectionAt(0));
    QTest::keyClicks(picker, digits);
}

// SetToNow takes the clock, milliseconds and all, but the bound drops them: it is a whole second,
// the one the time picker shows.
TEST_F(AlarmReportDialog, ARangeGroupsBoundIsTheWholeSecondItShows) {
    TReportRangeGroup& from = *dialog_.grpFrom;
    from.SetToNow();
    from.rbDateTime->setChecked(true);
    ASSERT_TRUE(from.Bound());
    int64_t day = 0, ms = 0;
    DecodeDayNumber(*from.Bound(), day, ms);
    EXPECT_EQ(ms % 1000, 0);
    EXPECT_EQ(ms / 1000, from.dtpTime->time().msecsSinceStartOfDay() / 1000);
}

// The pickers show whole seconds, so those are the bounds: an entry logged within the "From"
// second or within the "To" second is reported, whatever the clock's milliseconds were when the
// pickers were first set.
TEST_F(AlarmReportDialog, TypedBoundsTakeInTheWholeOfTheirSeconds) {
    // at(second, ms) is 10:00:00 on the fixture's day plus the offset, so at(-1, 900) is
    // 09:59:59.900 and at(5, 700) is 10:00:05.700.
    auto at = [](int second, int ms) { return EncodeDayNumber(45352, 10 * 3'600'000LL + second * 1000LL + ms); };
    log_.Add("Server A", "just before", &low_, nullptr, at(-1, 900));
    log_.Add("Server A", "within the From second", &low_, nullptr, at(0, 400));
    log_.Add("Server A", "within the To second", &low_, nullptr, at(5, 700));
    log_.Add("Server A", "just after", &low_, nullptr, at(6, 0));
    // The first show sets the pickers to the clock; wait for milliseconds a typed bound lacks.
    while (QTime::currentTime().msec() < 500 || QTime::currentTime().msec() > 900)
        QThread::yieldCurrentThread();
    test::ExecWith(dialog_, [this] {
        for (TReportRangeGroup* group : {dialog_.grpFrom, dialog_.grpTo}) {
            // Clicks the radio near its left edge, halfway down, as a user would; this enables the
            // pickers before typing.
            QTest::mouseClick(group->rbDateTime, Qt::LeftButton, {}, QPoint(5, group->rbDateTime->height() / 2));
            // The digits follow the picker's section order; the checks below confirm they gave 1
            // March 2024.
            TypeInto(group->dtpDate, "01032024");
        }
        TypeInto(dialog_.grpFrom->dtpTime, "100000");
        TypeInto(dialog_.grpTo->dtpTime, "100005");
        EXPECT_EQ(dialog_.grpFrom->dtpDate->date(), QDate(2024, 3, 1));
        EXPECT_EQ(dialog_.grpFrom->dtpTime->time().toString("HH:mm:ss"), "10:00:00");
        EXPECT_EQ(dialog_.grpTo->dtpTime->time().toString("HH:mm:ss"), "10:00:05");
        dialog_.btnOK->click();
    });
    // With all connections and priorities, the 10:00:00 "lower-case name" entry sits exactly on
    // the From bound and is kept, while the entries a moment outside the range are not.
    EXPECT_EQ(report_.Descriptions,
              std::vector<std::string>({"lower-case name", "within the From second", "within the To second"}));
}

// Index 0 of either list sets no limit; other connection indexes give the item's name, and
// priority indexes 1 to 3 give Low, Medium and High.
TEST_F(AlarmReportDialog, CriteriaFollowTheLists) {
    dialog_.show();
    struct Case {
        int Connection, Priority;
        std::optional<std::string> Name;
        std::optional<TAlarmPriority> Expected;
    };
    const Case cases[] = {{0, 0, {}, {}},
                          {2, 1, "Server A", TAlarmPriority::Low},
                          {1, 2, "Server B", TAlarmPriority::Medium},
                          {0, 3, {}, TAlarmPriority::High}};
    for (const Case& c : cases) {
        dialog_.cbxConnection->setCurrentIndex(c.Connection);
        dialog_.cbxPriority->setCurrentIndex(c.Priority);
        const TAlarmReportCriteria criteria = dialog_.Criteria();
        EXPECT_EQ(criteria.Connection, c.Name);
        EXPECT_EQ(criteria.Priority, c.Expected);
    }
}

TEST_F(AlarmReportDialog, OkFillsTheReportAndShowsTheWaitWindow) {
    // ExecWith returns the dialog's result code.
    const int result = test::ExecWith(dialog_, [this] {
        dialog_.cbxConnection->setCurrentIndex(2); // Server A
        dialog_.cbxPriority->setCurrentIndex(2);   // Medium
        dialog_.grpTo->rbDateTime->setChecked(true);
        dialog_.grpTo->dtpDate->setDate(QDate(2024, 3, 1));
        dialog_.grpTo->dtpTime->setTime(QTime(12, 0));
        dialog_.btnOK->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Server A, medium priority, up to 12:00 leaves only a2, since the medium 11:00 entry was
    // deleted.
    EXPECT_EQ(report_.Descriptions, std::vector<std::string>({"a2"}));
    EXPECT_EQ(report_.ConnectionNames, std::vector<std::string>({"Server A"}));
    EXPECT_EQ(report_.PriorityTexts, std::vector<std::string>({"Medium"}));
    EXPECT_EQ(report_.TimeTexts, std::vector<std::string>({DateTimeDisplayText(At(12))}));
    EXPECT_EQ(report_.Title, "Alarms  -  \"Connection: Server A\"  (Medium priority alarms)");
    EXPECT_FALSE(report_.DateTimeText.empty());
    // The wait window is still up after OK; the report run is what takes it down later.
    ASSERT_NE(dialog_.PleaseWait(), nullptr);
    EXPECT_TRUE(dialog_.PleaseWait()->isVisible());
    EXPECT_EQ(dialog_.PleaseWait()->lblMessage->text(), "Generating alarms report...");
    EXPECT_EQ(dialog_.PleaseWait()->windowTitle(), "Please Wait");

    // The next OK starts from empty lists; the radios keep their choice between shows.
    test::ExecWith(dialog_, [this] {
        EXPECT_TRUE(dialog_.grpTo->rbDateTime->isChecked());
        dialog_.grpTo->rbOpen->setChecked(true);
        dialog_.btnOK->click();
    });
    // All five remaining entries, not five plus the earlier one, so the report's lists were
    // emptied first.
    EXPECT_EQ(report_.RowCount(), 5);
    EXPECT_EQ(report_.Title, "Alarms  -  All connections  (All priorities)");
    // Showing the dialog again frees the wait window left from the last report.
    test::ExecWith(dialog_, [this] {
        EXPECT_EQ(dialog_.PleaseWait(), nullptr);
        dialog_.reject();
    });
}

// ---- The preview ---------------------------------------------------------------------------

class AlarmReportPreview : public ::testing::Test {
protected:
    test::FakeNotifier notifier_;
    TfrmReportAlarms report_;

    // 130 rows give three pages, which the movement and print tests below rely on.
    void SetUp() override {
        report_.Title = AlarmReportTitle({}, {});
        for (int i = 0; i < 130; ++i)
            report_.AddRow({At(8), "Server A", "Message", TAlarmPriority::Low});
        report_.Prepare();
        ASSERT_EQ(report_.TotalPages, 3);
    }
};

// OnShown fires once, on the first show only. Previous on page 1 stays on 1 and Next on the last
// page stays on 3.
TEST_F(AlarmReportPreview, ShowsThePagesAndMovesWithinThem) {
    TfrmReportPreview preview(report_.Report());
    int shown = 0;
    preview.OnShown = [&] { ++shown; };
    preview.show();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(preview.windowTitle(), "Report Preview");
    EXPECT_EQ(preview.PageCount(), 3);
    EXPECT_TRUE(preview.actZoomToFit->isChecked());
    EXPECT_EQ(preview.lblStatus->text(), "Page 1 of 3");

    struct Step {
        QAction* Command;
        int Page;
    };
    const Step steps[] = {{preview.actPreviousPage, 1}, {preview.actNextPage, 2},
                          {preview.actLastPage, 3},     {preview.actNextPage, 3},
                          {preview.actPreviousPage, 2}, {preview.actFirstPage, 1}};
    for (const Step& step : steps) {
        step.Command->trigger();
        EXPECT_EQ(preview.CurrentPage(), step.Page) << step.Command->toolTip().toStdString();
        EXPECT_EQ(preview.lblStatus->text(), QString("Page %1 of 3").arg(step.Page));
    }
    preview.act100Percent->trigger();
    EXPECT_DOUBLE_EQ(preview.qrpPreview->zoomFactor(), 1.0);
    preview.actZoomToWidth->trigger();
    EXPECT_EQ(preview.qrpPreview->zoomMode(), QPrintPreviewWidget::FitToWidth);
    preview.hide();
    preview.show();
    EXPECT_EQ(shown, 1);
}

// Counts page objects by "/Type /Page" followed by a newline, space, slash or '>', so "/Type
// /Pages" is not counted; returns -1 for a missing file or one not starting with "%PDF".
int PdfPages(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = file.readAll();
    if (!pdf.startsWith("%PDF"))
        return -1;
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

// Moving to page 2 before printing makes Selection print that one page; the range 2 to 9 yields 2
// pages of the 3.
TEST_F(AlarmReportPreview, PrintsAllPagesTheShownPageOrARange) {
    struct Case {
        QPrinter::PrintRange Range;
        int From, To;
        int Expected;
    };
    const Case cases[] = {{QPrinter::AllPages, 0, 0, 3},
                          {QPrinter::Selection, 0, 0, 1},
                          {QPrinter::PageRange, 2, 9, 2}};
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        TfrmReportPreview preview(report_.Report());
        preview.show();
        preview.actNextPage->trigger();
        const QString name = dir.filePath(QString("print%1.pdf").arg(n++));
        // Replaces the real print dialog: it sends output to a PDF file, sets the range and
        // accepts by returning true. The references to c and name hold because the callback runs
        // within this loop pass.
        preview.RunPrintDialog = [&](QPrinter& printer, int pageCount) {
            EXPECT_EQ(pageCount, 3);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(name);
            printer.setPrintRange(c.Range);
            printer.setFromTo(c.From, c.To);
            return true;
        };
        preview.actPrint->trigger();
        EXPECT_EQ(PdfPages(name), c.Expected);
    }
    // A successful print shows no message.
    EXPECT_TRUE(notifier_.Texts().empty());
}

TEST_F(AlarmReportPreview, CancelledPrintDialogPrintsNothing) {
    TfrmReportPreview preview(report_.Report());
    QTemporaryDir dir;
    const QString name = dir.filePath("cancel.pdf");
    // Returning false stands for a cancelled dialog, so no file may be written.
    preview.RunPrintDialog = [&](QPrinter& printer, int) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(name);
        return false;
    };
    preview.actPrint->trigger();
    EXPECT_FALSE(QFile::exists(name));
}

// ---- The whole run -------------------------------------------------------------------------

using AlarmReportRun = AlarmReportDialog;

TEST_F(AlarmReportRun, WithoutPrinterOrFileWarnsAndShowsNoDialog) {
    // With output None the user sees the no-printer warning and the dialog never appears.
    EXPECT_FALSE(test::ShownWhileRunning(dialog_, [&] { ExecuteAlarmReport(nullptr, dialog_, [] { return TReportOutput::None; }); }));
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>({
                                     "There are currently no printers installed on your system."
                                     "\r\n\r\nThe report will not be printed."}));
    QApplication::processEvents(); // the pending close runs on nothing shown
}

TEST_F(AlarmReportRun, EmptyResultIsReportedAndFreesTheWaitWindow) {
    // The timer presses OK once the dialog's loop runs; Server B's only entry is low priority, so
    // High selects nothing.
    QTimer::singleShot(0, &dialog_, [&] {
        dialog_.cbxConnection->setCurrentIndex(1); // Server B
        dialog_.cbxPriority->setCurrentIndex(3);   // High: none
        dialog_.btnOK->click();
    });
    ExecuteAlarmReport(nullptr, dialog_, [] { return TReportOutput::Printer; });
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>({
                                     "The parameters you specified did not return any alarms."
                                     "\r\n\r\nThe report will not be generated."}));
    EXPECT_EQ(dialog_.PleaseWait(), nullptr);
}

TEST_F(AlarmReportRun, ShowsThePreviewSizedToTheMainWindow) {
    // Presses OK, waits until the wait window is freed, and records the preview that
    // ExecuteAlarmReport shows over the main window.
    const test::TPreviewShown shown =
        test::RunToPreview(*dialog_.btnOK, [&] { return dialog_.PleaseWait() == nullptr; },
                           [&](QWidget* mainWindow) { ExecuteAlarmReport(mainWindow, dialog_, [] { return TReportOutput::Printer; }); });
    // All five log entries fit on one page.
    EXPECT_EQ(shown.Pages, 1);
    EXPECT_EQ(shown.Size, QSize(870, 670));
    EXPECT_TRUE(shown.WaitFreed);
    EXPECT_TRUE(notifier_.Texts().empty());
}

// With no printer queue the alarm report's preview opens with its pages, and Print offers a
// PDF file that shows the report.
TEST_F(AlarmReportRun, WithoutAPrinterQueuePrintWritesAPdfOfTheReport) {
    QTemporaryDir folder;
    const std::string file = folder.filePath("Alarms.pdf").toStdString();
    QTimer::singleShot(0, &dialog_, [&] { dialog_.btnOK->click(); });
    // With PdfFile output the run opens the preview, and the helper prints it to this file.
    const test::TPreviewPdfRun run = test::RunReportToPdf(file, [&] {
        ExecuteAlarmReport(nullptr, dialog_, [] { return TReportOutput::PdfFile; });
    });
    EXPECT_EQ(run.Pages, 1);
    EXPECT_TRUE(notifier_.Texts().empty());
    const std::string text = test::PdfText(file);
    // The title is compared after test::OneSpaced, since the title holds double spaces.
    const std::string title = test::OneSpaced(AlarmReportTitle({}, {}));
    EXPECT_NE(text.find(title), std::string::npos) << title << "\nin: " << text;
    EXPECT_NE(text.find("Server A"), std::string::npos) << text;
}

} // namespace
} // namespace zt

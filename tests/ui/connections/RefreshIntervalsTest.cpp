/*
 * Exercises the refresh-interval list dialog and its row editor against live connections whose
 * intervals are also stored in registry settings under a temporary program folder. The fixture
 * creates two Windows connections with stored slow and fast intervals and refresh threads that are
 * never started. Tests then press the list's Edit button while a zero-delay timer fills in the
 * modal editor and confirms it. They check that list edits change nothing until the list's OK,
 * which then writes every row to the connection, the registry and the thread's flag and asks for
 * one repaint. The editor opened with FromList false applies at once, a parameterised suite covers
 * the under-ten-seconds warning, and a plain test covers cell parsing.
 */
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/connections/RefreshIntervals.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zt {
namespace {

// The exact text the limit check must show; the CRLF breaks are part of the compared string.
const char kWarning[] =
    "Setting the refresh interval to a value of less than 10 seconds\r\nfor any Windows package "
    "connection could possibly cause\r\nperformance degradation on the system being monitored.";

// Members are built in declaration order, so the folder and notifier exist before the dialogs, and
// editor_ is built before list_, which is handed the editor at construction.
class RefreshIntervalDialogs : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
    // Both dialogs bump this one counter through their callbacks, so a test can tell whether
    // applying asked for a repaint and how many times.
    int repaints_ = 0;
    TfrmEditRefreshInterval editor_{[this] { ++repaints_; }};
    TfrmRefreshIntervals list_{editor_, [this] { ++repaints_; }};
    // Non-owning pointers kept for inspection; ownership passes to LiveConnections() in AddLive,
    // and they stay usable until TearDown clears that list.
    std::vector<TLiveConnection*> lives_;

    // Server A starts at 2 minutes / 1 second and Server B at 1 hour / 30 seconds; later tests
    // compare against these as the untouched values.
    void SetUp() override {
        LoadSettings();
        AddLive("Server A", MakeTimeSpan(2, tuMinutes), MakeTimeSpan(1, tuSeconds));
        AddLive("Server B", MakeTimeSpan(1, tuHours), MakeTimeSpan(30, tuSeconds));
    }
    void TearDown() override {
        // Each thread, built from its connection, is released while that connection is still held
        // by LiveConnections().
        for (TLiveConnection* live : lives_)
            live->RefreshThread.reset(); // never started: nothing to stop
        LiveConnections().Clear();
    }

    // Writes the key and the stored intervals first, then builds the live object with the same
    // values, so registry, object and list agree before a test starts.
    TLiveConnection& AddLive(const std::string& name, TPackedTimeSpan slow, TPackedTimeSpan fast) {
        Require(CreateConnectionKey(name, "Windows", {"Computer=Server"}));
        WriteRefreshIntervals(name, slow, fast);
        auto live = std::make_unique<TLiveConnection>(name);
        live->PackageName = "Windows";
        // With this limit of 10, the limit tests expect a warning only for counts typed in seconds
        // that are below 10.
        live->RefreshIntervalLimitWarning = 10;
        live->SlowInterval = slow;
        live->FastInterval = fast;
        live->RefreshThread = std::make_unique<TRefreshThread>(*live); // never started
        lives_.push_back(live.get());
        LiveConnections().Add(std::move(live));
        return *lives_.back();
    }

    // Throws instead of using ASSERT, because gtest's ASSERT macros return from the enclosing
    // function and AddLive returns a reference.
    static void Require(bool condition) {
        if (!condition)
            throw std::runtime_error("set-up failed");
    }

    // Both values start at 0 before the read, so a test comparing against real spans fails if
    // nothing was read.
    static std::pair<TPackedTimeSpan, TPackedTimeSpan> Stored(const std::string& name) {
        TPackedTimeSpan slow = 0, fast = 0;
        ReadRefreshIntervals(name, slow, fast);
        return {slow, fast};
    }

    // The index must name an existing top-level row, since the item is dereferenced without a
    // check.
    QStringList Row(int index) const {
        const QTreeWidgetItem* row = list_.lvConnections->topLevelItem(index);
        return {row->text(0), row->text(1), row->text(2)};
    }

    // Edits the selected row of the list through the editor.
    void EditRow(int index, const QString& slow, const QString& slowUnit, const QString& fast,
                 const QString& fastUnit) {
        list_.lvConnections->setCurrentItem(list_.lvConnections->topLevelItem(index));
        // The editor is modal, so the Edit click below blocks in its event loop; this zero-delay
        // timer runs inside that loop, fills the four fields and presses OK, which lets the click
        // return. Capturing by reference is sound because the lambda runs before EditRow returns.
        QTimer::singleShot(0, &editor_, [&] {
            editor_.edtSlowRate->setText(slow);
            editor_.cbxSlowRateType->setCurrentText(slowUnit);
            editor_.edtFastRate->setText(fast);
            editor_.cbxFastRateType->setCurrentText(fastUnit);
            editor_.btnOK->click();
        });
        list_.btnEdit->click();
    }
};

TEST_F(RefreshIntervalDialogs, ListShowsEveryLiveConnectionWithItsIntervals) {
    list_.show();
    EXPECT_EQ(list_.windowTitle(), "Refresh Intervals");
    const QTreeWidgetItem* header = list_.lvConnections->headerItem();
    EXPECT_EQ(header->text(0), "Connection");
    EXPECT_EQ(header->text(1), "Slow");
    EXPECT_EQ(header->text(2), "Fast");
    EXPECT_EQ(list_.lvConnections->columnWidth(0), 157);
    EXPECT_EQ(list_.btnEdit->text(), "Edit...");
    EXPECT_EQ(list_.btnOK->text(), "OK");
    EXPECT_TRUE(list_.btnOK->isDefault());
    EXPECT_EQ(list_.btnCancel->text(), "Cancel");
    // The list keeps at least 245x139 but grows to whatever its layout's size hint needs.
    EXPECT_EQ(list_.minimumSize(), QSize(245, 139).expandedTo(list_.minimumSizeHint()));

    ASSERT_EQ(list_.lvConnections->topLevelItemCount(), 2);
    EXPECT_EQ(Row(0), (QStringList{"Server A", "2 minutes", "1 second"}));
    EXPECT_EQ(Row(1), (QStringList{"Server B", "1 hour", "30 seconds"}));
    // Showing the list selects the first row, which is what enables Edit.
    EXPECT_EQ(list_.lvConnections->currentItem(), list_.lvConnections->topLevelItem(0));
    EXPECT_TRUE(list_.btnEdit->isEnabled());
    list_.lvConnections->clearSelection();
    EXPECT_FALSE(list_.btnEdit->isEnabled());
    list_.reject();
}

// The editor splits a cell such as "1 second" into a count and a plural unit ("seconds"), and
// Cancel leaves the row's text as it was.
TEST_F(RefreshIntervalDialogs, EditorReadsTheRowsCells) {
    list_.show();
    list_.lvConnections->setCurrentItem(list_.lvConnections->topLevelItem(0));
    QStringList seen;
    QTimer::singleShot(0, &editor_, [&] {
        seen << editor_.windowTitle() << editor_.edtSlowRate->text()
             << editor_.cbxSlowRateType->currentText() << editor_.edtFastRate->text()
             << editor_.cbxFastRateType->currentText();
        editor_.btnCancel->click();
    });
    list_.btnEdit->click();
    EXPECT_EQ(seen, (QStringList{"Edit Refresh Interval", "2", "minutes", "1", "seconds"}));
    EXPECT_EQ(Row(0), (QStringList{"Server A", "2 minutes", "1 second"}));
    list_.reject();
}

// One row of the limit table: the slow and fast counts and units typed into the editor, and
// whether a warning box is expected.
struct LimitCase {
    const char *Slow, *SlowUnit, *Fast, *FastUnit;
    bool Warns;
};

// Lets gtest print each case as "2 minutes / 5 seconds" in its output.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.Slow << ' ' << c.SlowUnit << " / " << c.Fast << ' ' << c.FastUnit;
}

class RefreshIntervalLimit : public RefreshIntervalDialogs,
                             public ::testing::WithParamInterface<LimitCase> {};

// The warning does not block the edit: after the list's OK the registry holds exactly the typed
// counts.
TEST_P(RefreshIntervalLimit, WarnsBelowThePacksLimitAndKeepsTheValue) {
    const LimitCase& c = GetParam();
    list_.show();
    EditRow(0, c.Slow, c.SlowUnit, c.Fast, c.FastUnit);
    if (c.Warns) {
        ASSERT_EQ(notifier_.Boxes().size(), 1u);
        EXPECT_EQ(notifier_.Boxes()[0].Text, kWarning);
        EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Warning);
    } else {
        EXPECT_TRUE(notifier_.Boxes().empty());
    }
    list_.btnOK->click();
    const auto [slow, fast] = Stored("Server A");
    EXPECT_EQ(TimeSpanCount(slow), std::stoi(c.Slow));
    EXPECT_EQ(TimeSpanCount(fast), std::stoi(c.Fast));
}

// Trace of the cases: 5 seconds warns, 10 seconds is at the limit and does not, 1 minute does not,
// a slow 9 seconds warns even with a fast 1 hour, and 9 minutes does not because the unit is
// minutes.
INSTANTIATE_TEST_SUITE_P(Cases, RefreshIntervalLimit,
                         ::testing::Values(LimitCase{"2", "minutes", "5", "seconds", true},
                                           LimitCase{"2", "minutes", "10", "seconds", false},
                                           LimitCase{"2", "minutes", "1", "minutes", false},
                                           LimitCase{"9", "seconds", "1", "hours", true},
                                           LimitCase{"5", "minutes", "9", "minutes", false}));

TEST_F(RefreshIntervalDialogs, ListOkAppliesEveryRowToConnectionRegistryAndThread) {
    list_.show();
    EditRow(0, "5", "minutes", "1", "seconds");
    EXPECT_EQ(Row(0), (QStringList{"Server A", "5 minutes", "1 second"}));
    EditRow(1, "1", "hours", "45", "seconds");
    EXPECT_EQ(Row(1), (QStringList{"Server B", "1 hour", "45 seconds"}));
    // Nothing changes before the list's OK.
    EXPECT_EQ(lives_[0]->SlowInterval, MakeTimeSpan(2, tuMinutes));
    EXPECT_FALSE(lives_[0]->RefreshThread->IntervalChanged);
    EXPECT_EQ(repaints_, 0);

    // Applying happens here for every row at once; the checks below cover the object, the registry
    // and the thread's flag for both rows.
    list_.btnOK->click();
    EXPECT_EQ(lives_[0]->SlowInterval, MakeTimeSpan(5, tuMinutes));
    EXPECT_EQ(lives_[0]->FastInterval, MakeTimeSpan(1, tuSeconds));
    EXPECT_EQ(lives_[1]->FastInterval, MakeTimeSpan(45, tuSeconds));
    EXPECT_EQ(Stored("Server A"), std::make_pair(MakeTimeSpan(5, tuMinutes), MakeTimeSpan(1, tuSeconds)));
    EXPECT_EQ(Stored("Server B"), std::make_pair(MakeTimeSpan(1, tuHours), MakeTimeSpan(45, tuSeconds)));
    EXPECT_TRUE(lives_[0]->RefreshThread->IntervalChanged);
    EXPECT_TRUE(lives_[1]->RefreshThread->IntervalChanged);
    // One repaint for the whole apply, not one per edited row.
    EXPECT_EQ(repaints_, 1);
}

TEST_F(RefreshIntervalDialogs, ListCancelDropsEveryEdit) {
    list_.show();
    EditRow(0, "7", "hours", "3", "minutes");
    // Cancel drops the edit, and showing again rebuilds the rows from the connections, so row 0 is
    // back to its stored text.
    list_.btnCancel->click();
    EXPECT_EQ(lives_[0]->SlowInterval, MakeTimeSpan(2, tuMinutes));
    EXPECT_EQ(Stored("Server A"), std::make_pair(MakeTimeSpan(2, tuMinutes), MakeTimeSpan(1, tuSeconds)));
    EXPECT_FALSE(lives_[0]->RefreshThread->IntervalChanged);
    list_.show();
    EXPECT_EQ(Row(0), (QStringList{"Server A", "2 minutes", "1 second"}));
    list_.reject();
}

TEST_F(RefreshIntervalDialogs, StatusBarEditAppliesAtOnce) {
    // With FromList false the editor reads and writes Connection directly; ExecWith runs it
    // modally while the lambda works the fields.
    editor_.FromList = false;
    editor_.Connection = lives_[1];
    QStringList seen;
    test::ExecWith(editor_, [&] {
        seen << editor_.edtSlowRate->text() << editor_.cbxSlowRateType->currentText()
             << editor_.edtFastRate->text() << editor_.cbxFastRateType->currentText();
        editor_.edtSlowRate->setText("20");
        editor_.cbxSlowRateType->setCurrentText("minutes");
        editor_.btnOK->click();
    });
    EXPECT_EQ(seen, (QStringList{"1", "hours", "30", "seconds"}));
    EXPECT_EQ(lives_[1]->SlowInterval, MakeTimeSpan(20, tuMinutes));
    EXPECT_EQ(Stored("Server B"), std::make_pair(MakeTimeSpan(20, tuMinutes), MakeTimeSpan(30, tuSeconds)));
    EXPECT_TRUE(lives_[1]->RefreshThread->IntervalChanged);
    EXPECT_EQ(repaints_, 1);
    // No warning, since 20 minutes and 30 seconds are both at least 10 seconds.
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(RefreshIntervalDialogs, StatusBarCancelChangesNothing) {
    editor_.FromList = false;
    editor_.Connection = lives_[0];
    test::ExecWith(editor_, [&] {
        editor_.edtSlowRate->setText("3");
        editor_.btnCancel->click();
    });
    EXPECT_EQ(lives_[0]->SlowInterval, MakeTimeSpan(2, tuMinutes));
    EXPECT_FALSE(lives_[0]->RefreshThread->IntervalChanged);
    EXPECT_EQ(repaints_, 0);
}

TEST_F(RefreshIntervalDialogs, CountsOutsideTheUpDownsRangeTakeItsNearestEnd) {
    editor_.FromList = false;
    editor_.Connection = lives_[0];
    test::ExecWith(editor_, [&] {
        editor_.edtSlowRate->setText("");
        editor_.cbxSlowRateType->setCurrentText("minutes");
        editor_.edtFastRate->setText("0");
        editor_.cbxFastRateType->setCurrentText("minutes");
        editor_.btnOK->click();
    });
    // An empty slow count and a fast count of 0 both end up as 1, the lowest count the editor
    // keeps.
    EXPECT_EQ(lives_[0]->SlowInterval, MakeTimeSpan(1, tuMinutes));
    EXPECT_EQ(lives_[0]->FastInterval, MakeTimeSpan(1, tuMinutes));
    // The rate field refuses letters, and with 9999 in it a further digit is refused too.
    EXPECT_FALSE(test::TypeChar(editor_.edtSlowRate, 'x'));
    editor_.edtSlowRate->setText("9999");
    EXPECT_FALSE(test::TypeChar(editor_.edtSlowRate, '1'));
}

// A count with no unit, as in "3 ", parses as minutes; a missing or non-numeric count fails.
TEST(IntervalCell, ReadsCountAndUnitInEitherNumber) {
    struct Case {
        const char* Text;
        bool Ok;
        TPackedTimeSpan Span;
    };
    for (const Case& c : {Case{"1 second", true, MakeTimeSpan(1, tuSeconds)},
                          Case{"15 seconds", true, MakeTimeSpan(15, tuSeconds)},
                          Case{"1 minute", true, MakeTimeSpan(1, tuMinutes)},
                          Case{"2 hours", true, MakeTimeSpan(2, tuHours)},
                          Case{"3 ", true, MakeTimeSpan(3, tuMinutes)},
                          Case{" seconds", false, 0}, Case{"x minutes", false, 0}}) {
        // The span is checked only when parsing succeeds.
        TPackedTimeSpan span = 0;
        EXPECT_EQ(ParseIntervalCell(c.Text, span), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(span, c.Span) << c.Text;
        }
    }
}

} // namespace
} // namespace zt

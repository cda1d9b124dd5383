/*
 * Edits the slow and fast refresh intervals in one of two modes, chosen by FromList, which the
 * caller sets along with Row or Connection before showing. FormShow fills the count edits and unit
 * lists either from the text cells of a list row or from the connection's packed spans. On OK the
 * counts are held to the range and may draw a warning. The values then either become new cell
 * text, which ParseIntervalCell later turns back into spans, or go straight to the connection
 * through ApplyRefreshIntervals.
 */
#include "console/ui/connections/EditRefreshInterval.h"

#include "console/core/LiveConnection.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace zt {

namespace {

// This must match the text of the unit list's first item, since WarnBelowLimit compares
// currentText against it; only counts in seconds are checked against the limit.
const char kSeconds[] = "seconds";

QComboBox* UnitList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->addItems({"seconds", "minutes", "hours"});
    return list;
}

// The up-down's range holds for typed text too: an empty or zero count would make the
// refresh thread run without pause, and a larger one would not fit the packed span.
int CountOf(const QLineEdit* edit) {
    return int(IntegerHeldTo(edit->text().toStdString(), RefreshIntervalCountRange,
                             RefreshIntervalCountRange.Min));
}

// "15 seconds"; "1 second" for a count of exactly 1.
QString CellText(int count, const QString& unit) {
    // The count's text, not the number, is compared with "1", and chop drops the plural "s": 1
    // with "minutes" gives "1 minute", while 10 stays "10 minutes".
    const QString countText = QString::number(count);
    QString unitText = unit;
    if (countText == "1")
        unitText.chop(1);
    return countText + " " + unitText;
}

} // namespace

// The fields are set before the registry write, so the connection runs on the new spans even when
// storing throws; the exception is shown in a box, not passed on.
void ApplyRefreshIntervals(TLiveConnection& live, TPackedTimeSpan slow, TPackedTimeSpan fast) {
    live.SlowInterval = slow;
    live.FastInterval = fast;
    try {
        WriteRefreshIntervals(live.Name, slow, fast);
    } catch (const std::exception& e) {
        Notifier().ShowBox(TBoxKind::Error, e.what());
    }
    // The refresh thread is told even after a failed store; a connection without a thread just
    // keeps the new fields.
    if (live.RefreshThread)
        live.RefreshThread->NoteIntervalChanged();
}

bool ParseIntervalCell(const std::string& text, TPackedTimeSpan& span) {
    // For "15 seconds" the blank is at 2, giving "15" and "seconds"; with no blank, substr(0,
    // npos) takes the whole text and the unit text is empty.
    const size_t blank = text.find(' ');
    const std::string countText = text.substr(0, blank);
    const std::string unitText = blank == std::string::npos ? "" : text.substr(blank + 1);
    const std::optional<int64_t> count = IntegerIn(countText, RefreshIntervalCountRange);
    // On failure span is left as the caller set it.
    if (!count)
        return false;
    // The count is cast to 16 bits only after IntegerIn has accepted it against
    // RefreshIntervalCountRange.
    span = MakeTimeSpan(uint16_t(*count), TimeUnitFromName(unitText));
    return true;
}

TfrmEditRefreshInterval::TfrmEditRefreshInterval(std::function<void()> onIntervalsChanged,
                                                 QWidget* parent)
    : TOkCancelDialog(parent), onIntervalsChanged_(std::move(onIntervalsChanged)) {
    setWindowTitle("Edit Refresh Interval");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 249, 105);
}

void TfrmEditRefreshInterval::BuildControls() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    // One row an interval: its caption, the count with its up-down, the unit.
    const auto addInterval = [&](int row, const char* caption, QLineEdit*& count, TUpDown*& upDown,
                                 QComboBox*& unit) {
        count = new QLineEdit(this);
        // The up-down is tied to the same edit and steps only within RefreshIntervalCountRange, so
        // typed and stepped counts share one range.
        InstallDigitKeyFilter(count, 4);
        upDown = new TUpDown(count, int(RefreshIntervalCountRange.Min),
                             int(RefreshIntervalCountRange.Max), this);
        unit = UnitList(this);
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(count, row, 1);
        grid->addWidget(upDown, row, 2);
        grid->addWidget(unit, row, 3);
    };
    // The lambda's reference parameters fill the member pointers, so each row's widgets exist
    // before the grid places them; row 0 is slow, row 1 fast.
    addInterval(0, "Slow refresh interval:", edtSlowRate, udSlowRate, cbxSlowRateType);
    addInterval(1, "Fast refresh interval:", edtFastRate, udFastRate, cbxFastRateType);
    auto* buttons = MakeOkCancelRow();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    // The stretch keeps the grid at the top and the buttons at the bottom when the dialog grows.
    layout->addStretch(1);
    layout->addWidget(buttons);

}

void TfrmEditRefreshInterval::FormShow() {
    CenterOnScreen(this);
    // When the pointer its mode needs is null, the edits keep whatever they last showed.
    if (FromList && Row) {
        ShowCell(ricSlow, edtSlowRate, cbxSlowRateType);
        ShowCell(ricFast, edtFastRate, cbxFastRateType);
    } else if (!FromList && Connection) {
        ShowSpan(Connection->SlowInterval, edtSlowRate, cbxSlowRateType);
        ShowSpan(Connection->FastInterval, edtFastRate, cbxFastRateType);
    }
}

void TfrmEditRefreshInterval::ShowCell(int column, QLineEdit* edit, QComboBox* unit) {
    // With no blank, left(-1) yields the whole text and the unit becomes "s", which findText
    // cannot match, so setCurrentIndex(-1) leaves no unit selected.
    const QString text = Row->text(column);
    const qsizetype blank = text.indexOf(' ');
    edit->setText(text.left(blank));
    QString unitText = blank < 0 ? QString() : text.mid(blank + 1);
    // A singular cell unit such as "second" gets its "s" back, so it matches the list's plural
    // item.
    if (!unitText.endsWith('s'))
        unitText += 's';
    unit->setCurrentIndex(unit->findText(unitText));
}

void TfrmEditRefreshInterval::ShowSpan(TPackedTimeSpan span, QLineEdit* edit, QComboBox* unit) {
    edit->setText(QString::number(TimeSpanCount(span)));
    // MatchFixedString matches without regard to case, so the unit name need not use the list's
    // capitals.
    unit->setCurrentIndex(unit->findText(QString::fromStdString(TimeUnitName(TimeSpanUnit(span))),
                                         Qt::MatchFixedString));
}

void TfrmEditRefreshInterval::WarnBelowLimit(int slowCount, int fastCount) const {
    if (!Connection)
        return;
    // With a limit of 10, a slow count of 5 seconds warns, but 5 minutes does not; the warning
    // never stops the values from being applied.
    const int limit = Connection->RefreshIntervalLimitWarning;
    const bool slowBelow = cbxSlowRateType->currentText() == kSeconds && slowCount < limit;
    const bool fastBelow = cbxFastRateType->currentText() == kSeconds && fastCount < limit;
    if (slowBelow || fastBelow)
        Notifier().ShowBox(TBoxKind::Warning,
                           "Setting the refresh interval to a value of less than " +
                               std::to_string(limit) + " seconds\r\nfor any " +
                               Connection->PackageName +
                               " package connection could possibly cause\r\nperformance "
                               "degradation on the system being monitored.");
}

void TfrmEditRefreshInterval::btnOKClick() {
    // The counts are read once, already held to the range, so the warning and the stored values
    // use the same numbers.
    const int slowCount = CountOf(edtSlowRate);
    const int fastCount = CountOf(edtFastRate);
    WarnBelowLimit(slowCount, fastCount);
    // In list mode only the row's text changes; the connection is untouched until the list's OK
    // parses the cells again.
    if (FromList && Row) {
        Row->setText(ricSlow, CellText(slowCount, cbxSlowRateType->currentText()));
        Row->setText(ricFast, CellText(fastCount, cbxFastRateType->currentText()));
    } else if (!FromList && Connection) {
        const auto unitOf = [](const QComboBox* list) {
            return TimeUnitFromName(list->currentText().toStdString());
        };
        ApplyRefreshIntervals(*Connection, MakeTimeSpan(uint16_t(slowCount), unitOf(cbxSlowRateType)),
                              MakeTimeSpan(uint16_t(fastCount), unitOf(cbxFastRateType)));
        // The callback runs only after a direct edit; in list mode the list dialog calls its own
        // after applying.
        if (onIntervalsChanged_)
            onIntervalsChanged_();
    }
    // The dialog accepts in both modes, even when the pointer a mode needs is null and nothing was
    // changed.
    accept();
}

} // namespace zt

/*
 * Puts one end of a report's time range together from its widgets and reads the bound back. The
 * constructor lays the two radios and two pickers out in a grid and connects both radios' toggled
 * signals to UpdatePickers, so the pickers follow the choice. Bound joins the picked day with the
 * picked time of day, cut to whole seconds.
 */
#include "console/ui/history/ReportRange.h"

#include "console/core/Misc.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QRadioButton>
#include <QTimeEdit>

namespace zt {

namespace {

// Day numbers given to EncodeDayNumber are counted in days from this date.
const QDate kDayZero(1899, 12, 30);

} // namespace

TReportRangeGroup::TReportRangeGroup(const QString& title, const QString& openText, QWidget* parent)
    : QGroupBox(title, parent) {
    rbOpen = new QRadioButton(openText, this);
    rbOpen->setChecked(true);
    rbDateTime = new QRadioButton("Date && time:", this);
    dtpDate = new QDateEdit(this);
    dtpDate->setDisplayFormat("dd/MM/yyyy");
    dtpDate->setCalendarPopup(true);
    dtpTime = new QTimeEdit(this);
    dtpTime->setDisplayFormat("HH:mm:ss");

    auto* grid = new QGridLayout(this);
    grid->addWidget(rbOpen, 0, 0);
    grid->addWidget(rbDateTime, 1, 0);
    grid->addWidget(dtpDate, 1, 1);
    grid->addWidget(dtpTime, 1, 2);
    // Both radios are connected because each toggle fires on the radio that gains the check and on
    // the one that loses it, and either may come first.
    connect(rbOpen, &QRadioButton::toggled, this, [this] { UpdatePickers(); });
    connect(rbDateTime, &QRadioButton::toggled, this, [this] { UpdatePickers(); });
    // Sets the starting state: rbOpen is checked, so both pickers start disabled.
    UpdatePickers();
}

void TReportRangeGroup::UpdatePickers() {
    dtpDate->setEnabled(rbDateTime->isChecked());
    dtpTime->setEnabled(rbDateTime->isChecked());
}

std::optional<TDateTime> TReportRangeGroup::Bound() const {
    if (!rbDateTime->isChecked())
        return std::nullopt;
    // The date goes in as a day count from kDayZero with no milliseconds, and the time goes in as
    // a zero day with milliseconds, so CombineDateTime joins two values that do not overlap.
    const TDateTime date = EncodeDayNumber(kDayZero.daysTo(dtpDate->date()), 0);
    // Drops any milliseconds the picker holds but does not show. For example, 12:34:56.789 is
    // 45296789 ms, and 45296789 / 1000 * 1000 gives 45296000.
    const int shownMs = dtpTime->time().msecsSinceStartOfDay() / 1000 * 1000;
    const TDateTime time = EncodeDayNumber(0, shownMs);
    return CombineDateTime(date, time);
}

void TReportRangeGroup::SetToNow() {
    const QDateTime now = QDateTime::currentDateTime();
    dtpDate->setDate(now.date());
    const QTime time = now.time();
    // Seconds are passed without milliseconds, so a later Bound gives back exactly the time the
    // picker shows.
    dtpTime->setTime(QTime(time.hour(), time.minute(), time.second()));
}

} // namespace zt

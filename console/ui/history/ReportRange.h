#pragma once
// One end of a report's time range: a group with an open-end radio ("Start" or "Now") and a
// "Date & time:" radio whose date and time pickers give the bound. The pickers are enabled
// only while the date radio is chosen.
#include "console/core/DateTime.h"

#include <QGroupBox>

#include <optional>

class QDateEdit;
class QRadioButton;
class QTimeEdit;

namespace zt {

class TReportRangeGroup : public QGroupBox {
public:
    TReportRangeGroup(const QString& title, const QString& openText, QWidget* parent = nullptr);

    QRadioButton* rbOpen;
    QRadioButton* rbDateTime;
    QDateEdit* dtpDate;
    QTimeEdit* dtpTime;

    // The date of the date picker with the time of the time picker, to the second as the
    // pickers show it (a picker keeps milliseconds it was given but does not show); none while
    // the open-end radio is chosen.
    std::optional<TDateTime> Bound() const;
    // Today's date and the current time, to the second.
    void SetToNow();

private:
    void UpdatePickers();
};

} // namespace zt

#pragma once
// "Edit Refresh Interval": the slow and fast refresh intervals of one live connection, either
// for a row of the "Refresh Intervals" list (the row's cells change; the list's OK applies
// them) or directly for the connection of the page on show (applied on OK). The pack's
// lowest advised interval only draws a warning.
#include "console/core/Misc.h"
#include "console/forms/FormDialog.h"

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace zt {

class TLiveConnection;
class TUpDown;

// Column of the list rows: connection, slow and fast interval texts.
enum TRefreshIntervalColumn { ricConnection = 0, ricSlow = 1, ricFast = 2 };

// The connection takes both intervals, stores them in its registry key and has its refresh
// thread re-read the interval in force. A failure to store is shown in an error box.
void ApplyRefreshIntervals(TLiveConnection& live, TPackedTimeSpan slow, TPackedTimeSpan fast);
// A cell text "15 seconds" or "1 second" as a packed span: the count before the first blank,
// the unit after it (singular or plural); false when the count is no number.
bool ParseIntervalCell(const std::string& text, TPackedTimeSpan& span);

class TfrmEditRefreshInterval : public TOkCancelDialog {
public:
    bool HasOnIntervalsChanged() const { return bool(onIntervalsChanged_); }
    // onIntervalsChanged: the status bar repaints (after an edit applied directly).
    explicit TfrmEditRefreshInterval(std::function<void()> onIntervalsChanged = {},
                                     QWidget* parent = nullptr);

    bool FromList = false;              // opened from the list: edits Row
    TLiveConnection* Connection = nullptr; // the connection edited (the row's, or the page's)
    QTreeWidgetItem* Row = nullptr;     // the list's selected row while FromList

    QLineEdit* edtSlowRate;
    TUpDown* udSlowRate;
    QComboBox* cbxSlowRateType;
    QLineEdit* edtFastRate;
    TUpDown* udFastRate;
    QComboBox* cbxFastRateType;

private:
    void BuildControls();
    void FormShow() override;
    void ShowCell(int column, QLineEdit* edit, QComboBox* unit);
    void ShowSpan(TPackedTimeSpan span, QLineEdit* edit, QComboBox* unit);
    void btnOKClick() override;
    void WarnBelowLimit(int slowCount, int fastCount) const;

    std::function<void()> onIntervalsChanged_;
};

} // namespace zt

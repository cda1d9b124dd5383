#pragma once
// "General Options": start-up, tree expansion, alarm totals, the history recording window and
// the e-mail and pop-up alarm actions. Loads the settings when shown; OK stores them, saves
// all settings and applies the alarm totals; Cancel changes nothing.
#include "console/forms/FormDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zt {

class TUpDown;

class TfrmGeneralOptions : public TOkCancelDialog {
public:
    bool HasApplyShowAlarmTotals() const { return bool(applyShowAlarmTotals_); }
    // applyShowAlarmTotals: the alarms view shows or hides its totals after OK.
    explicit TfrmGeneralOptions(std::function<void()> applyShowAlarmTotals = {},
                                QWidget* parent = nullptr);

    QCheckBox* cbxShowConnectionsOnStartup;
    QCheckBox* cbxShowAlarmTotals;
    QCheckBox* cbxExpandTree;
    QLineEdit* edtHistoryRecordingValue;
    TUpDown* udHistoryRecordingValue;
    QComboBox* cbxHistoryRecordingType;
    QLineEdit* edtSMTPServer;
    QLineEdit* edtSMTPServerPort;
    QLineEdit* edtFromEmailAddress;
    QLineEdit* edtPopupSecs;
    TUpDown* udPopupSecs;

private:
    void BuildControls();
    void FormShow() override;
    void btnOKClick() override;

    std::function<void()> applyShowAlarmTotals_;
};

} // namespace zt

#pragma once
// The add/edit alarm wizard: the alarm shown as a short HTML text whose links open the pages
// that edit one part each (connections, metric, condition, time, priority, actions). The
// wizard edits its own working alarm; Execute copies the caller's alarm in and, on OK, the
// result back. The pages edit the values handed to them and hand them back only on OK.
#include "console/alarms/Alarms.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormDialog.h"
#include "console/ui/alarms/AlarmActions.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace zt {

class TLiveConnection;
struct TInstancesRequest;
class TUpDown;
class TfrmAddAlarmSelectMetric;

// The alarm as the wizard shows it: list mode (one labelled link per part) or description mode
// (one sentence). Outside texts (names, catalogue texts) are escaped.
std::string BuildAlarmDescription(const TAlarm& alarm, bool descriptionMode, bool timeChosen,
                                  bool priorityChosen);

// Lets through only what a number is typed with: digits, "-", "." and backspace.
void InstallNumberKeyFilter(QLineEdit* edit);

// "Select Connection(s)".
class TfrmAddAlarmSelectConnections : public QDialog {
public:
    explicit TfrmAddAlarmSelectConnections(QWidget* parent = nullptr);

    TMetricValueAlarmConnections Connections; // the working copy

    QRadioButton* rbIndividual;
    QLabel* lblConnectionType;
    QComboBox* cbxConnectionType;
    QListWidget* clbConnections; // checkable items
    QRadioButton* rbAllOfType;
    QComboBox* cbxAllOfType;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void FillConnections();
    void UpdateEnabled();
    void ItemChanged(const std::string& name, bool ticked);
    void btnOKClick();

    std::vector<std::string> tickOrder_; // ticked names, in the order they were ticked
    bool filling_ = false;
};

// "Set Condition".
class TfrmAddAlarmSetCondition : public TOkCancelDialog {
public:
    explicit TfrmAddAlarmSetCondition(QWidget* parent = nullptr);

    TAlarmConditionType Condition = TAlarmConditionType::NotSet;
    float Value = 0;
    std::string Suffix;

    QComboBox* cbxCondition;
    QLineEdit* edtValue;
    QLabel* lblSuffix;

protected:
    void FormShow() override;

private:
    void btnOKClick() override;
};

// "Set Time".
class TfrmAddAlarmSetTime : public TOkCancelDialog {
public:
    explicit TfrmAddAlarmSetTime(QWidget* parent = nullptr);

    TPackedTimeSpan Time = MakeTimeSpan(1, tuMinutes);
    bool TimeBased = false;
    bool TriggerOnce = true;

    QRadioButton* rbImmediately;
    QRadioButton* rbAfterTime;
    QLineEdit* edtTime;
    TUpDown* udTime;
    QComboBox* cbxTimeUnit;
    QCheckBox* chkTriggerOnce;

protected:
    void FormShow() override;

private:
    void UpdateEnabled();
    void btnOKClick() override;
};

// "Priority".
class TfrmAddAlarmSetPriority : public TOkCancelDialog {
public:
    explicit TfrmAddAlarmSetPriority(QWidget* parent = nullptr);

    TAlarmPriority Priority = TAlarmPriority::High;
    bool PriorityChosen = false;

    QListWidget* lbPriority; // "Low", "Medium", "High"

protected:
    void FormShow() override;

private:
    void btnOKClick() override;
};

// The description panel: an HTML panel that serves its one picture, the spacer "Shim".
class TAlarmDescriptionPanel : public THtmlPanel {
public:
    explicit TAlarmDescriptionPanel(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QImage shim_;
};

class TfrmAddAlarm : public TOkCancelDialog {
public:
    explicit TfrmAddAlarm(QWidget* parent = nullptr);

    // The wizard's entry: copies alarm into the working alarm, runs modally with that caption
    // and, on OK, copies the working alarm back (alarm keeps its owner). Adding clears the
    // time-chosen and priority-chosen flags, editing sets them. True on OK; on Cancel alarm is
    // untouched.
    bool Execute(TAlarm& alarm, bool adding, const std::string& caption);

    // GUI thread: forwards a refresh thread's instance answer to the metric page (the main
    // window's request-dialog port calls this for the tag "AddAlarmSelectMetric").
    void ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                               const std::vector<std::string>& instances);

    TAlarm Alarm; // the working alarm, without owner
    bool Adding = true;
    bool TimeChosen = false;
    bool PriorityChosen = false;
    TExecPage ExecPage = ExecModal; // how the pages run

    TAlarmDescriptionPanel* htmlDescription;
    QCheckBox* chkEditAsDescription;

    TfrmAddAlarmSelectConnections* frmSelectConnections;
    TfrmAddAlarmSelectMetric* frmSelectMetric;
    TfrmAddAlarmSetCondition* frmSetCondition;
    TfrmAddAlarmSetTime* frmSetTime;
    TfrmAddAlarmSetPriority* frmSetPriority;
    TfrmAlarmActions* frmAlarmActions;

    // A link of the description ("Connections", "Metric", "Condition", "Time", "Priority",
    // "Actions"), as a click runs it.
    void FollowLink(const std::string& target);
    void RebuildDescription();

protected:
    void FormShow() override;

private:
    void EditConnections();
    void EditMetric();
    void EditCondition();
    void EditTime();
    void EditPriority();
    void EditActions();
    void LookUpSuffix();
    void btnOKClick() override;
};

} // namespace zt

// The alarms feature of the main window: the alarms view's commands reach the wizard, the
// history viewer, the alarms hint and the alarm report; the window's "Alarms Report..." runs
// the same report.
#include "console/ui/main/MainAlarms.h"

#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/core/LiveConnection.h"
#include "console/forms/FormPosition.h"
#include "console/ui/history/AlarmReport.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/history/History.h"
#include "console/ui/main/Main.h"

#include <QAction>

namespace zt {

void RegisterAlarmForms(TFormRegistry& forms, TfrmMain* main) {
    forms.Add<TfrmAddAlarm>([main] { return std::make_unique<TfrmAddAlarm>(main); });
    forms.Add<TfrmReportGenerateAlarms>([main] {
        auto dialog = std::make_unique<TfrmReportGenerateAlarms>(main);
        if (TfrmScreenAlarms* view = main->AlarmsView())
            dialog->AlarmLog = &view->AlarmLog();
        return dialog;
    });
}

void TfrmMain::InstallAlarms() {
    connect(Action("actAlarmReport"), &QAction::triggered, this, [this] { actAlarmReportExecute(); });
    ActionRules["actAlarmReport"] = [] { return LiveConnections().Count() > 0; };
}

// The view's side of the window: its commands reach the parts only the window knows.
void TfrmMain::BindAlarmsViewHooks(TfrmScreenAlarms& view) {
    TFormRegistry* forms = setup_.Forms;
    view.AlarmsTabShown = [this] { return !visualTab_; };
    view.RunAlarmWizard = [forms](TAlarm& working, const TAlarmWizardRequest& request) {
        return forms->Get<TfrmAddAlarm>().Execute(working, request.Adding, request.Caption);
    };
    view.ViewHistory = [forms](TMetric* metric, TDateTime targetTime) {
        auto& history = forms->Get<TfrmHistory>();
        history.TargetTime = targetTime;
        history.Metric = metric;
        history.StartHistoryView();
    };
    view.ShowAlarmsReport = [this] { actAlarmReportExecute(); };
    view.ShowGettingStartedHint = [forms] {
        auto& hint = forms->Get<TfrmGettingStarted>();
        hint.HintKind = ghAlarms;
        hint.resize(300, 280);
        CenterOnScreen(&hint);
        hint.show();
    };
    view.UpdateActions(); // the commands, and the view's own note whether its tab is shown
}

void TfrmMain::UnbindAlarmsViewHooks(TfrmScreenAlarms& view) {
    view.AlarmsTabShown = nullptr;
    view.RunAlarmWizard = nullptr;
    view.ViewHistory = nullptr;
    view.ShowAlarmsReport = nullptr;
    view.ShowGettingStartedHint = nullptr;
}

void TfrmMain::actAlarmReportExecute() {
    if (!setup_.Forms)
        return;
    auto& dialog = setup_.Forms->Get<TfrmReportGenerateAlarms>();
    if (!dialog.AlarmLog)
        if (TfrmScreenAlarms* view = AlarmsView())
            dialog.AlarmLog = &view->AlarmLog();
    ExecuteAlarmReport(this, dialog);
    PaintStatusBar(true);
}

} // namespace zt

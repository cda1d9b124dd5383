#pragma once
// The alarms as the main window reaches them: the add/edit alarm wizard and the alarm report's
// dialog as long-lived forms, made at their first use.
namespace zt {

class TFormRegistry;
class TfrmMain;

void RegisterAlarmForms(TFormRegistry& forms, TfrmMain* main);

} // namespace zt

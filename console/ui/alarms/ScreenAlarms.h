#pragma once
// The alarms view: the program's alarm list and alarm log (through the alarm engine it owns),
// shown in two grids, with the commands that add, edit, delete, enable and disable alarms and
// that filter, inspect and delete log entries. The main window re-parents panAlarmsBack into
// its page area and wires the callbacks below to its own parts.
//
// Threads: GUI thread only. Every read and change of the list or the log holds AlarmListLock,
// released while a message box or the wizard is open. Refresh threads log entries; the log's
// OnLogged then posts this view an event, so the grid is only touched here. One event serves
// every entry logged until it is handled (a cycle may log hundreds), it adds only the new rows,
// and nothing is posted while the "Alarms" tab is hidden: showing the tab rebuilds the grid.
#include "console/alarms/AlarmEngine.h"

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QSplitter;
class QTableWidget;

namespace zt {

class TMonPaintBox;

// How the wizard is to run on the working alarm.
struct TAlarmWizardRequest {
    bool Adding = true;
    bool FromWidget = false; // atMetricValueFromWidget: connections and metric preset from a widget
    std::string Caption;     // "Add Metric Value Alarm", "Edit Lost Connection Alarm"...
};
// Runs the wizard modally on working; true when it closed with OK (working then holds the
// result).
using TAlarmWizard = std::function<bool(TAlarm& working, const TAlarmWizardRequest& request)>;

// What the main window knows of a widget a new alarm is added for: the connections it shows and
// its metric.
struct TWidgetAlarmPreset {
    TMetricValueAlarmConnections Connections;
    TMetricRecord Metric;
};

enum class TLogFilter : int { All = 0, Low = 1, Medium = 2, High = 3 };

class TfrmScreenAlarms : public QWidget {
    Q_OBJECT
public:
    // Posted when an alarm has been logged: the log grid adds the entries logged since.
    static constexpr int AlarmLoggedEvent = QEvent::User + 4;

    // Alarms grid columns.
    enum { colAlarmType, colConnections, colMetric, colCondition, colTime, colPriority,
           colActions, colStatus, AlarmColumnCount };
    // Log grid columns.
    enum { colDateTime, colLogPriority, colConnection, colDescription, colIndex, LogColumnCount };

    // Creates the alarm engine (list and log) and loads the alarms file when it exists (by
    // default "Alarms.dat" in the program folder); a file that cannot be read is reported in
    // an error box and set aside by the load.
    explicit TfrmScreenAlarms(QWidget* parent = nullptr, const std::string& alarmsFile = {});
    // Stops the log's notices, then frees the engine (refresh threads must have ended).
    ~TfrmScreenAlarms() override;

    TAlarmEngine& Engine() { return *engine_; }
    TAlarms& Alarms() { return engine_->Alarms; }
    TAlarmLog& AlarmLog() { return engine_->AlarmLog; }

    // ---- Controls ------------------------------------------------------------------------
    QWidget* panAlarmsBack;
    TMonPaintBox* pbAlarmsCaption; // "Alarms Settings"
    TMonPaintBox* pbLogCaption;    // the log title
    QSplitter* splAlarms;
    QTableWidget* asgAlarmsSettings;
    QTableWidget* asgAlarmLog;
    QMenu* pmAlarms;
    QMenu* pmAlarmLog;
    QMenu* mnuViewPriority;

    QAction* actAddMetricValueAlarm;
    QAction* actAddLostConnectionAlarm;
    QAction* actAddRestoredConnectionAlarm;
    QAction* actEditAlarm;
    QAction* actDeleteAlarm;
    QAction* actAlarmEnabled;
    QAction* actViewPriorityAll;
    QAction* actViewPriorityLow;
    QAction* actViewPriorityMed;
    QAction* actViewPriorityHigh;
    QAction* actViewHistory;
    QAction* actDeleteEntry;
    QAction* actDeleteAllEntries;
    QAction* actAlarmsReport;
    QActionGroup* agViewPriority;

    // ---- The main window's side ----------------------------------------------------------
    // The window sets every hook below when it takes the view in; a view on its own (a test's)
    // falls back as each says.
    // The "Alarms" tab is the one shown (unset: the view counts as shown).
    std::function<bool()> AlarmsTabShown;
    TAlarmWizard RunAlarmWizard; // unset: every wizard run counts as Cancel
    // The history window at the entry's time for its metric (TfrmHistory::StartHistoryView).
    std::function<void(TMetric* metric, TDateTime targetTime)> ViewHistory;
    std::function<void()> ShowAlarmsReport;
    // Shows the "Getting Started" window with the alarms hint (300 x 280, centred, not modal).
    std::function<void()> ShowGettingStartedHint;
    // The counters must be laid out and repainted (a log entry was deleted or the log cleared);
    // by default the engine's OnTotalsChanged.
    std::function<void()> OnCountersChanged;

    // Images of the commands (index as the command table gives).
    void SetImages(const std::vector<QImage>& images);
    // The alarms grid's "Action(s)" cells' pictures, each action kind's at its grid index
    // (idx:3 program, idx:4 e-mail, idx:5 pop-up).
    const std::vector<QImage>& GridImages() const;

    // ---- Interfaces ----------------------------------------------------------------------
    // The "Alarms" tab was chosen.
    void RefreshAlarmsView(bool showHint);
    // row -1 fills every row; any other row only that alarm's.
    void FillAlarmsGrid(int row);
    void RebuildAlarmLog();
    // A kind from the add commands, or atMetricValueFromWidget for a widget's alarm with its
    // preset (stored as a metric-value alarm).
    void AddAlarmOfType(TAlarmType kind, const TWidgetAlarmPreset* preset = nullptr);
    void EditAlarm();
    void DeleteAlarm();
    void ToggleAlarmEnabled();
    void SetLogFilter(TLogFilter filter);
    TLogFilter LogFilter() const { return filter_; }
    void DeleteEntry();
    void DeleteAllEntries();
    void ViewHistoryOfEntry();
    // Metric-value alarms: the metrics it may watch link again at their next value.
    static void ResetMetricAlarmLinks(const TAlarm& alarm);
    // Enables the commands by their rules (the main window calls it when its tab changes).
    void UpdateActions();
    // A connection renamed in the Connections dialog: its alarms take the new name and the list
    // is saved as after every change of it (a failure said in a box naming the file, the save
    // owed until the next change or close); the grid is refilled when it shows the change.
    void RenameConnection(const std::string& oldName, const std::string& newName);
    // The program closing: a list whose last save failed (a full disk) is saved once more, as
    // every change of it is. The failure text, or "" (also when nothing was owed).
    std::string SaveOwedAlarms();
    // The box of that failure: the reason and what is lost.
    static std::string AlarmsNotSavedAtCloseText(const std::string& error);
    // The Reshow command: the hint shows again at the next RefreshAlarmsView.
    void ClearHintShown() { hintShown_ = false; }
    bool HintShown() const { return hintShown_; }

    QString LogTitle() const { return logTitle_; }
    // The alarm of the selected row; -1 when there are no alarms.
    int SelectedAlarm() const;

    // Cell texts (AlarmListLock held by the caller).
    static std::string AlarmTypeText(const TAlarm& alarm);
    static std::string ConnectionsCellText(const TAlarm& alarm);
    static std::string MetricCellText(const TAlarm& alarm);
    static std::string ConditionCellText(const TAlarm& alarm);
    static std::string TimeCellText(const TAlarm& alarm);
    static std::string ActionsCellText(const TAlarm& alarm);
    static std::string AlarmStatusText(const TAlarm& alarm);

protected:
    bool event(QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateControls();
    void SetUpGrid(QTableWidget* grid);
    void LoadAlarms(const std::string& fileName);
    void FillAlarmRow(int index);
    void FindMetricSuffix(TAlarm& alarm) const;
    void AlarmLogged();
    // Adds the rows of the entries logged since the grid last looked at the log, at the top
    // (AlarmListLock held).
    void AddNewLogRows();
    void WriteLogRow(int row, int index, const TAlarmLogEntry& entry);
    void SelectRow(QTableWidget* grid, int row);
    bool NoLogEntryShown() const;
    int SelectedLogIndex() const;
    void SetAlarmSelectionColour(int index);
    void UpdateEnabledCheck();
    // Saves the list; the failure text, or "" (AlarmListLock held).
    std::string SaveAlarms();
    void ShowSaveFailure(const std::string& error);
    void CountersChanged();
    bool TabShown() const;

    std::unique_ptr<TAlarmEngine> engine_;
    std::string alarmsFile_;
    bool saveOwed_ = false; // the last save of the list failed: its changes are on no disk
    // Read by the threads that log (under AlarmListLock) to decide whether to post a rebuild.
    std::atomic<TLogFilter> filter_{TLogFilter::All};
    // The "Alarms" tab is on show (threads that log post nothing otherwise), and an event is on
    // its way that will take in every entry logged until it arrives.
    std::atomic<bool> tabShown_{true};
    std::atomic<bool> logEventPosted_{false};
    int logSlotsShown_ = 0; // the log's slots the grid has taken in
    QString logTitle_ = "Alarms Log";
    bool hintShown_ = false;
    mutable std::vector<QImage> gridImages_; // made at first use
};

} // namespace zt

#pragma once
// The alarm report: the entries of the alarm log chosen by connection, priority and time
// range, printed as a table with a title, the time it was made and page numbers. The
// "Generate Alarms Report" dialog chooses and collects the entries; the report lays them out
// on A4 pages; ExecuteAlarmReport runs the whole report up to the preview.
#include "console/alarms/Alarms.h"
#include "console/forms/FormDialog.h"
#include "console/ui/history/ReportEngine.h"
#include "console/ui/history/ReportPreview.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace zt {

class TAlarmLog;
class TfrmPleaseWait2;
class TReportRangeGroup;

inline constexpr char AllConnectionsEntry[] = "<All connections>";
inline constexpr char AllPrioritiesEntry[] = "<All priorities>";

struct TAlarmReportCriteria {
    std::optional<std::string> Connection; // exact name; none: every connection
    std::optional<TAlarmPriority> Priority; // none: every priority
    std::optional<TDateTime> From;          // inclusive bounds, each of its whole second; none: open
    std::optional<TDateTime> To;
};

struct TAlarmReportEntry {
    TDateTime Time = 0;
    std::string ConnectionName;
    std::string Message;
    TAlarmPriority Priority = TAlarmPriority::High;
};

// The log's entries that meet the criteria, oldest first, empty slots skipped; read while
// holding AlarmListLock.
std::vector<TAlarmReportEntry> SelectAlarmLogEntries(const TAlarmLog& log,
                                                     const TAlarmReportCriteria& criteria);
// "Alarms  -  All connections  (All priorities)", or with "\"Connection: <name>\"" and
// "  (<priority entry> alarms)".
std::string AlarmReportTitle(const std::optional<std::string>& connection,
                             const std::optional<std::string>& priorityEntry);

// The report: four lists, index for index one row each, the title texts and the page total.
class TfrmReportAlarms {
public:
    TfrmReportAlarms() = default;
    TfrmReportAlarms(const TfrmReportAlarms&) = delete;
    TfrmReportAlarms& operator=(const TfrmReportAlarms&) = delete;

    std::vector<std::string> TimeTexts;
    std::vector<std::string> ConnectionNames;
    std::vector<std::string> Descriptions;
    std::vector<std::string> PriorityTexts;
    int TotalPages = 0;
    std::string Title;        // over the report
    std::string DateTimeText; // the date and time line under the title

    void Clear();
    void AddRow(const TAlarmReportEntry& entry);
    int RowCount() const { return static_cast<int>(TimeTexts.size()); }
    // Lays the rows out on pages; TotalPages takes the page count, which every footer shows.
    void Prepare();
    const TReport& Report() const { return report_; }

private:
    void BuildBands();

    TReport report_;
};

class TfrmReportGenerateAlarms : public TOkCancelDialog {
public:
    explicit TfrmReportGenerateAlarms(QWidget* parent = nullptr);
    ~TfrmReportGenerateAlarms() override;

    TAlarmLog* AlarmLog = nullptr;      // the program's log
    TfrmReportAlarms* Report = nullptr; // filled on OK

    QComboBox* cbxConnection;
    QComboBox* cbxPriority;
    TReportRangeGroup* grpFrom;
    TReportRangeGroup* grpTo;

    // What the controls choose.
    TAlarmReportCriteria Criteria() const;
    // The wait window shown while the report is built, if any.
    TfrmPleaseWait2* PleaseWait() const { return pleaseWait_.get(); }
    void FreePleaseWait();

private:
    void BuildControls();
    void FormShow() override;
    void btnOKClick() override;

    bool firstShow_ = true;
    std::unique_ptr<TfrmPleaseWait2> pleaseWait_;
};

// One alarm report from the main window's or the alarms view's command: the output test (a
// printer, else a PDF file), the dialog, then the preview sized to the main window less 30
// pixels and placed 15 pixels in. The dialog must have its AlarmLog.
void ExecuteAlarmReport(QWidget* mainWindow, TfrmReportGenerateAlarms& dialog,
                        const std::function<TReportOutput()>& availableOutput = AvailableReportOutput);

} // namespace zt

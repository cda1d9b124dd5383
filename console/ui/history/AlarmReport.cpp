/*
 * Picks entries from the alarm log by connection, priority and time range and lays them out as a
 * four-column report. The dialog's FormShow fills the connection list from the live connections.
 * It sets both range groups to now, but only on the first showing. On OK, btnOKClick builds the
 * criteria, clears the report and fills it through SelectAlarmLogEntries. It then sets the title
 * and the creation time, shows a please-wait window and accepts. The report keeps four lists of
 * equal length, one entry per row in each. Prepare turns them into bands and stores the page
 * count; ExecuteAlarmReport hands the rest of the run to the shared ExecuteReport.
 */
#include "console/ui/history/AlarmReport.h"

#include "console/alarms/AlarmLog.h"
#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/history/ReportWait.h"
#include "console/ui/history/ReportPreview.h"
#include "console/ui/history/ReportRange.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

namespace {

// The priority list's entries after "<All priorities>", in their order.
const TAlarmPriority kListedPriorities[] = {TAlarmPriority::Low, TAlarmPriority::Medium,
                                            TAlarmPriority::High};

// Columns in report units from the left margin: left edge and width.
struct TColumn {
    // Both values are in report units measured from the left margin.
    double Left, Width;
};
// Each column ends 3 units before the next one starts: time covers 4–137, connection 140–273,
// priority 276–337 and description 340–713.
constexpr TColumn kTimeColumn{4, 133};
constexpr TColumn kConnectionColumn{140, 133};
constexpr TColumn kPriorityColumn{276, 61};
constexpr TColumn kDescriptionColumn{340, 373};

TReportText Cell(TColumn column, const std::string& text) {
    return MakeReportText(column.Left, column.Width, QString::fromStdString(text));
}

// A time to the second, as the log, the report and the range's pickers show it.
TDateTime ShownSecond(TDateTime time) {
    // Splits the time into a day number and milliseconds within that day. Removing ms % 1000 drops
    // the part below a second, so 43,205,750 ms becomes 43,205,000.
    int64_t day = 0, ms = 0;
    DecodeDayNumber(time, day, ms);
    return EncodeDayNumber(day, ms - ms % 1000);
}

bool Meets(const TAlarmLogEntry& entry, const TAlarmReportCriteria& criteria) {
    // An empty Priority lets every priority through; otherwise only an exact match passes.
    if (criteria.Priority && entry.Priority != *criteria.Priority)
        return false;
    // The bounds are whole seconds and take in all of their second: an entry shown at the
    // "To" time is reported, whatever its milliseconds.
    const TDateTime shown = ShownSecond(entry.Time);
    // Both bounds compare against the time truncated to its second, so both are inclusive.
    if (criteria.From && shown < *criteria.From)
        return false;
    if (criteria.To && shown > *criteria.To)
        return false;
    // The connection name must match exactly, and case counts.
    return !criteria.Connection || entry.ConnectionName == *criteria.Connection;
}

} // namespace

std::vector<TAlarmReportEntry> SelectAlarmLogEntries(const TAlarmLog& log,
                                                     const TAlarmReportCriteria& criteria) {
    std::vector<TAlarmReportEntry> kept;
    // The hold keeps the log's lock for the whole scan, as the header requires.
    TAlarmListHold hold;
    for (int i = 0; i < log.Count(); ++i) {
        const TAlarmLogEntry* entry = log.Get(i);
        // Get can return null for an empty slot; such slots are skipped.
        if (entry && Meets(*entry, criteria))
            kept.push_back({entry->Time, entry->ConnectionName, entry->Message, entry->Priority});
    }
    return kept;
}

std::string AlarmReportTitle(const std::optional<std::string>& connection,
                             const std::optional<std::string>& priorityEntry) {
    // With connection "Plant" and priority entry "High priority", the title reads: Alarms  -
    // "Connection: Plant"  (High priority alarms).
    std::string title = "Alarms  -  ";
    title += connection ? "\"Connection: " + *connection + "\"" : "All connections";
    title += priorityEntry ? "  (" + *priorityEntry + " alarms)" : "  (All priorities)";
    return title;
}

// ---- The report ----------------------------------------------------------------------------

void TfrmReportAlarms::Clear() {
    // The title and date text stay as they are; btnOKClick overwrites both on every run.
    TimeTexts.clear();
    ConnectionNames.clear();
    Descriptions.clear();
    PriorityTexts.clear();
    TotalPages = 0;
}

// Pushes one value onto each of the four lists, so index i is the same row in every list.
void TfrmReportAlarms::AddRow(const TAlarmReportEntry& entry) {
    TimeTexts.push_back(DateTimeDisplayText(entry.Time));
    ConnectionNames.push_back(entry.ConnectionName);
    Descriptions.push_back(entry.Message);
    PriorityTexts.push_back(PriorityName(entry.Priority));
}

void TfrmReportAlarms::BuildBands() {
    const double width = report_.ContentRect().width();

    report_.PageHeader = TitledPageHeader(width, Title, DateTimeText);

    // The band is reset before it is filled, so nothing from an earlier build remains.
    report_.ColumnHeader = {};
    report_.ColumnHeader.Font = ReportFont(8, true);
    report_.ColumnHeader.Height = 20;
    report_.ColumnHeader.Texts = {Cell(kTimeColumn, "Date & Time"),
                                  Cell(kConnectionColumn, "Connection"),
                                  Cell(kPriorityColumn, "Priority"),
                                  Cell(kDescriptionColumn, "Description")};

    // Detail bands are rebuilt from the lists on every call, one band per row.
    report_.Details.clear();
    report_.Details.reserve(TimeTexts.size());
    for (size_t row = 0; row < TimeTexts.size(); ++row) {
        TReportBand band;
        band.Font = ReportFont(8);
        band.Height = 16;
        band.WordWrap = true;
        band.Texts = {Cell(kTimeColumn, TimeTexts[row]), Cell(kConnectionColumn, ConnectionNames[row]),
                      Cell(kPriorityColumn, PriorityTexts[row]),
                      Cell(kDescriptionColumn, Descriptions[row])};
        report_.Details.push_back(std::move(band));
    }

    // The footer takes TotalPages as it stands when the bands are built.
    report_.PageFooter = PageNumberFooter(width, TotalPages);
}

// The order matters: bands first, then the engine lays out the pages, and only then is the page
// count read.
void TfrmReportAlarms::Prepare() {
    BuildBands();
    report_.Prepare();
    TotalPages = report_.PageCount();
}

// ---- The dialog ----------------------------------------------------------------------------

TfrmReportGenerateAlarms::TfrmReportGenerateAlarms(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Generate Alarms Report");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 301, 229);
}

TfrmReportGenerateAlarms::~TfrmReportGenerateAlarms() = default;

void TfrmReportGenerateAlarms::BuildControls() {
    cbxConnection = new QComboBox(this);
    cbxPriority = new QComboBox(this);
    // After index 0, the order of these entries matches kListedPriorities, which Criteria relies
    // on.
    cbxPriority->addItems({AllPrioritiesEntry, "Low priority", "Medium priority", "High priority"});
    grpFrom = new TReportRangeGroup(" From ", "Start", this);
    grpTo = new TReportRangeGroup(" To ", "Now", this);
    auto* buttons = MakeOkCancelRow();

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel("Connection:", this), 0, 0);
    lists->addWidget(cbxConnection, 0, 1);
    lists->addWidget(new QLabel("Alarm priority:", this), 1, 0);
    lists->addWidget(cbxPriority, 1, 1);
    lists->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(grpFrom);
    layout->addWidget(grpTo);
    layout->addWidget(buttons);

}

void TfrmReportGenerateAlarms::FormShow() {
    CenterOnScreen(this);
    cbxConnection->clear();
    // Index 0 is always the "all connections" entry, so Criteria reads any index above 0 as a
    // named connection.
    cbxConnection->addItem(AllConnectionsEntry);
    LiveConnections().ForEach(
        [this](TLiveConnection& live) { cbxConnection->addItem(QString::fromStdString(live.Name)); });
    cbxConnection->setCurrentIndex(0);
    cbxPriority->setCurrentIndex(0);
    // The range is set only on the first showing, so later showings keep the range the user chose
    // last time.
    if (firstShow_) {
        firstShow_ = false;
        grpFrom->SetToNow();
        grpTo->SetToNow();
    }
    // A please-wait window left over from the last run is freed here unless FreePleaseWait already
    // did it.
    FreePleaseWait();
}

TAlarmReportCriteria TfrmReportGenerateAlarms::Criteria() const {
    TAlarmReportCriteria criteria;
    if (cbxConnection->currentIndex() > 0)
        criteria.Connection = cbxConnection->currentText().toStdString();
    if (const int index = cbxPriority->currentIndex(); index > 0)
        criteria.Priority = kListedPriorities[index - 1];
    criteria.From = grpFrom->Bound();
    criteria.To = grpTo->Bound();
    return criteria;
}

void TfrmReportGenerateAlarms::FreePleaseWait() {
    pleaseWait_.reset();
}

void TfrmReportGenerateAlarms::btnOKClick() {
    // Without a Report, OK still shows the wait window and accepts.
    if (Report) {
        Report->Clear();
        const TAlarmReportCriteria criteria = Criteria();
        // Without an AlarmLog the report has no rows, but it still gets a title.
        if (AlarmLog)
            for (const TAlarmReportEntry& entry : SelectAlarmLogEntries(*AlarmLog, criteria))
                Report->AddRow(entry);
        std::optional<std::string> priorityEntry;
        if (criteria.Priority)
            priorityEntry = cbxPriority->currentText().toStdString();
        Report->Title = AlarmReportTitle(criteria.Connection, priorityEntry);
        Report->DateTimeText = DateTimeDisplayText(Now());
    }
    // The wait window is created once and reused by later runs.
    if (!pleaseWait_)
        pleaseWait_ = std::make_unique<TfrmPleaseWait2>();
    pleaseWait_->ShowMessage("Generating alarms report...");
    accept();
}

// ---- Running a report ----------------------------------------------------------------------

void ExecuteAlarmReport(QWidget* mainWindow, TfrmReportGenerateAlarms& dialog,
                        const std::function<TReportOutput()>& availableOutput) {
    // Passes "alarms" and the output test on to the shared report runner.
    ExecuteReport<TfrmReportAlarms>(mainWindow, dialog, "alarms", availableOutput);
}

} // namespace zt

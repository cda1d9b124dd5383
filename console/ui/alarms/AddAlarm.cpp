/*
 * Runs the add/edit alarm wizard. The main page shows the alarm as HTML, either as labelled blocks
 * or as one sentence, and each link in it opens a sub-page for connections, metric, condition,
 * time, priority or actions. Execute edits a detached copy in Alarm. Each Edit method copies the
 * relevant fields into its page, runs it, and copies them back only on OK. RebuildDescription then
 * redraws the HTML. TimeChosen and PriorityChosen record whether those settings were picked,
 * because a new alarm already holds default values for them. The final OK checks the copy before
 * Execute writes it back to the caller's alarm.
 */
#include "console/ui/alarms/AddAlarm.h"

#include "console/forms/ButtonRow.h"
#include "console/ui/alarms/AddAlarmSelectMetric.h"
#include "console/core/MetricCatalog.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/FormPosition.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>

namespace zt {

namespace {

// ---- Description -----------------------------------------------------------------------------

std::string Lower(std::string text) {
    // Each byte is cast to unsigned char before tolower, because passing a negative char value to
    // tolower is undefined behaviour.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// In sentence mode, placeholders and words are lowered so they read mid-sentence. For example,
// "&lt;Set time&gt;" becomes "&lt;set time&gt;", and the lt/gt entities survive because they are
// already lowercase.
std::string CaseFor(bool descriptionMode, const std::string& text) {
    return descriptionMode ? Lower(text) : text;
}

// Each name is HTML-escaped and the names are joined with ", ". An empty list gives an empty
// string.
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + HtmlEscapeAll(name);
    return out;
}

// Only these two kinds have a metric, condition and time. Connection-event alarms show and check
// just connections, priority and actions.
bool IsMetricValueAlarm(const TAlarm& alarm) {
    return alarm.Kind == atMetricValue || alarm.Kind == atMetricValueFromWidget;
}

// An individual selection without names has nothing to click on either.
bool NoConnections(const TMetricValueAlarmConnections& connections) {
    // An empty ConnectionType means no type has been chosen in either mode.
    return connections.ConnectionType.empty() ||
           (connections.Individual && connections.Connections.empty());
}

// Gives the placeholder, the escaped list of chosen names, or an all-of-type phrase. For a type X,
// the list mode shows "All active X connections".
std::string ConnectionsPart(const TAlarm& alarm, bool descriptionMode) {
    const TMetricValueAlarmConnections& connections = alarm.Connections;
    if (NoConnections(connections))
        return CaseFor(descriptionMode, "&lt;Select connection(s)&gt;");
    if (connections.Individual)
        return Joined(connections.Connections);
    const std::string type = HtmlEscapeAll(connections.ConnectionType);
    if (!descriptionMode)
        return "All active " + type + " connections";
    // In sentence mode the phrase is plural for metric alarms ("For all active X connections,
    // when…") and singular for connection events ("When any active X connection is lost…").
    return IsMetricValueAlarm(alarm) ? "all active " + type + " connections"
                                     : "any active " + type + " connection";
}

// Gives "Object/Metric" with " (Instance)" added, unless the instance is empty or equals
// NotAvailableInstance. An empty metric name gives the placeholder.
std::string MetricPart(const TMetricRecord& metric, bool descriptionMode) {
    if (metric.Metric.empty())
        return CaseFor(descriptionMode, "&lt;Select metric&gt;");
    std::string text = HtmlEscapeAll(metric.Object) + "/" + HtmlEscapeAll(metric.Metric);
    if (!metric.Instance.empty() && metric.Instance != NotAvailableInstance)
        text += " (" + HtmlEscapeAll(metric.Instance) + ")";
    return text;
}

// Each phrase ends in a space so the value text follows directly. NotSet gives an empty string,
// but ConditionPart returns its placeholder before ever calling this for NotSet.
std::string ConditionPhrase(TAlarmConditionType condition) {
    switch (condition) {
    case TAlarmConditionType::GreaterThan: return "Greater than ";
    case TAlarmConditionType::LessThan: return "Less than ";
    case TAlarmConditionType::EqualTo: return "Equal to ";
    case TAlarmConditionType::GreaterThanOrEqualTo: return "Greater than or equal to ";
    case TAlarmConditionType::LessThanOrEqualTo: return "Less than or equal to ";
    case TAlarmConditionType::NotSet: break;
    }
    return {};
}

// Only the words change case: a value like 1E+20 and a suffix like MB stay as they are.
std::string ConditionPart(const TAlarm& alarm, bool descriptionMode) {
    if (alarm.Condition == TAlarmConditionType::NotSet)
        return CaseFor(descriptionMode, "&lt;Set condition&gt;");
    return CaseFor(descriptionMode, ConditionPhrase(alarm.Condition)) +
           AlarmValueText(alarm.Value) + HtmlEscapeAll(alarm.MetricRecord.Suffix);
}

// Without timeChosen the placeholder shows even though the alarm holds a Time. " (only trigger
// once)" is added to both timed and immediate text.
std::string TimePart(const TAlarm& alarm, bool descriptionMode, bool timeChosen) {
    if (!timeChosen)
        return CaseFor(descriptionMode, "&lt;Set time&gt;");
    const std::string once = alarm.TriggerOnce ? " (only trigger once)" : "";
    if (alarm.TimeBased)
        return TimeSpanText(alarm.Time) + once;
    // In sentence mode a non-timed alarm reads "… then immediately trigger a …". A timed one reads
    // "… for <span> then trigger a …" (see SentenceDescription).
    return (descriptionMode ? "immediately" : "Trigger immediately") + once;
}

// In sentence mode this gives, for example, "high priority", so the ending reads "trigger a high
// priority alarm".
std::string PriorityPart(const TAlarm& alarm, bool descriptionMode, bool priorityChosen) {
    if (!priorityChosen)
        return CaseFor(descriptionMode, "&lt;Set priority&gt;");
    return CaseFor(descriptionMode, PriorityName(alarm.Priority) + " priority");
}

// Action names are never lowered, in either mode. With no actions the placeholder shows.
std::string ActionsPart(const TAlarmActions& actions) {
    if (actions.Count() == 0)
        return "&lt;Set actions&gt;";
    std::vector<std::string> names;
    for (int i = 0; i < actions.Count(); ++i)
        names.push_back(TAlarmActions::KindName(actions.Get(i)->Kind));
    return Joined(names);
}

// The target is inserted unescaped, so only the fixed names that FollowLink compares against are
// passed here.
std::string Link(const std::string& target, const std::string& text) {
    return "<a href=\"" + target + "\">" + text + "</a>";
}

// An 8-pixel-high image named "Shim" that TAlarmDescriptionPanel::loadResource serves. It draws a
// vertical gap between blocks in the panel's base colour.
const char kSpacer[] = "<img src=\"Shim\" height=\"8\"><BR>";

// Each block is a spacer, the label, then the link indented by two non-breaking spaces on its own
// line.
std::string ListBlock(const std::string& label, const std::string& target, const std::string& part) {
    return std::string(kSpacer) + label + ":<BR>&nbsp;&nbsp;" + Link(target, part) + "<BR>";
}

// This block ends without a line break because it is always last, in both modes.
std::string ActionsBlock(const TAlarm& alarm) {
    return "Actions:<BR>&nbsp;&nbsp;" + Link("Actions", ActionsPart(alarm.Actions));
}

// The connections block comes first with no spacer above it. Metric, condition and time blocks
// appear only for metric alarms; priority and actions always follow.
std::string ListDescription(const TAlarm& alarm, bool timeChosen, bool priorityChosen) {
    std::string html = "Connection(s):<BR>&nbsp;&nbsp;" +
                       Link("Connections", ConnectionsPart(alarm, false)) + "<BR>";
    if (IsMetricValueAlarm(alarm)) {
        html += ListBlock("Metric", "Metric", MetricPart(alarm.MetricRecord, false));
        html += ListBlock("Condition", "Condition", ConditionPart(alarm, false));
        html += ListBlock("Time", "Time", TimePart(alarm, false, timeChosen));
    }
    html += ListBlock("Priority", "Priority", PriorityPart(alarm, false, priorityChosen));
    return html + kSpacer + ActionsBlock(alarm);
}

// The singular wording is used only when exactly one individual connection is chosen. A connection
// event with two names reads "When one of connections A, B is restored then trigger a …".
std::string SentenceDescription(const TAlarm& alarm, bool timeChosen, bool priorityChosen) {
    const TMetricValueAlarmConnections& connections = alarm.Connections;
    const bool one = connections.Individual && connections.Connections.size() == 1;
    const std::string linkedConnections = Link("Connections", ConnectionsPart(alarm, true));
    const std::string ending = "trigger a " + Link("Priority", PriorityPart(alarm, true, priorityChosen)) +
                               " alarm.<BR><BR>" + ActionsBlock(alarm);
    if (!IsMetricValueAlarm(alarm)) {
        const std::string start = one                      ? "When connection "
                                  : connections.Individual ? "When one of connections "
                                                           : "When ";
        // Every kind other than atRestoredConnection reads as "lost".
        const std::string event = alarm.Kind == atRestoredConnection ? " restored" : " lost";
        return start + linkedConnections + " is" + event + " then " + ending;
    }
    // For example: "For all active X connections, when the value of metric O/M is greater than 5
    // then immediately trigger a medium priority alarm."
    const std::string start = one                      ? "For connection"
                              : connections.Individual ? "For connections"
                                                       : "For";
    std::string html = start + " " + linkedConnections + ", when the value of metric " +
                       Link("Metric", MetricPart(alarm.MetricRecord, true)) + " is " +
                       Link("Condition", ConditionPart(alarm, true)) + " ";
    const std::string time = Link("Time", TimePart(alarm, true, timeChosen));
    html += alarm.TimeBased ? "for " + time + " then " : "then " + time + " ";
    return html + ending;
}

// ---- Page helpers ----------------------------------------------------------------------------

void Warn(QWidget* focus, const char* text) {
    // Shows the warning and gives focus back to the control at fault (a null focus skips this).
    // Callers write "return Warn(…)" so the page stays open.
    Notifier().ShowBox(TBoxKind::Warning, text);
    if (focus)
        focus->setFocus();
}

// OK runs okClick, which decides whether to accept. Cancel rejects directly. Both connections use
// the page as context, so they end when the page is destroyed.
void ConnectOkCancel(QDialog* page, QPushButton* ok, QPushButton* cancel,
                     const std::function<void()>& okClick) {
    QObject::connect(ok, &QPushButton::clicked, page, okClick);
    QObject::connect(cancel, &QPushButton::clicked, page, &QDialog::reject);
}

// Leaves no current item (index -1), so the caller decides which entry to select.
void FillPackages(QComboBox* box, const std::vector<std::string>& packages) {
    box->clear();
    for (const std::string& package : packages)
        box->addItem(QString::fromStdString(package));
    box->setCurrentIndex(-1);
}

// Swallows printable key presses other than a single digit, '-' or '.'. It is parented to the
// edit, so it is freed with the edit.
class TNumberKeyFilter : public QObject {
public:
    explicit TNumberKeyFilter(QLineEdit* edit) : QObject(edit), edit_(edit) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_ || event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys whose text is empty or not printable are passed through, so editing and navigation
        // keys still work.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false; // keys that type nothing (arrows, backspace, Delete)
        const QChar c = text.at(0);
        // Returning true consumes the key. Any text longer than one character is blocked, even if
        // it is all digits.
        return !(text.size() == 1 && (c == '-' || c == '.' || (c >= '0' && c <= '9')));
    }

private:
    QLineEdit* edit_;
};

// Entries of the priority list: "Low", "Medium", "High".
int PriorityRow(TAlarmPriority priority) {
    switch (priority) {
    case TAlarmPriority::Low: return 0;
    case TAlarmPriority::Medium: return 1;
    case TAlarmPriority::High: break;
    }
    return 2;
}

// Row 0 is Low, row 1 is Medium, and any other row is High.
TAlarmPriority PriorityOfRow(int row) {
    return row == 0 ? TAlarmPriority::Low : row == 1 ? TAlarmPriority::Medium : TAlarmPriority::High;
}

} // namespace

// The two flags let the time and priority placeholders show even when the alarm already holds
// values for them.
std::string BuildAlarmDescription(const TAlarm& alarm, bool descriptionMode, bool timeChosen,
                                  bool priorityChosen) {
    return descriptionMode ? SentenceDescription(alarm, timeChosen, priorityChosen)
                           : ListDescription(alarm, timeChosen, priorityChosen);
}

void InstallNumberKeyFilter(QLineEdit* edit) { edit->installEventFilter(new TNumberKeyFilter(edit)); }

// ---- Select Connection(s) --------------------------------------------------------------------

TfrmAddAlarmSelectConnections::TfrmAddAlarmSelectConnections(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select Connection(s)");
    setMinimumSize(221, 219);
    resize(260, 300);
    rbIndividual = new QRadioButton("Select individual connections:", this);
    rbIndividual->setChecked(true);
    lblConnectionType = new QLabel("Connection type:", this);
    cbxConnectionType = new QComboBox(this);
    clbConnections = new QListWidget(this);
    rbAllOfType = new QRadioButton("Select all active connections of type:", this);
    cbxAllOfType = new QComboBox(this);
    auto* buttons = OkCancelRow(this, btnOK, btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbIndividual);
    auto* typeRow = new QHBoxLayout;
    typeRow->addSpacing(16);
    typeRow->addWidget(lblConnectionType);
    typeRow->addWidget(cbxConnectionType, 1);
    layout->addLayout(typeRow);
    auto* listRow = new QHBoxLayout;
    listRow->addSpacing(16);
    listRow->addWidget(clbConnections, 1);
    layout->addLayout(listRow, 1);
    layout->addWidget(rbAllOfType);
    auto* allRow = new QHBoxLayout;
    allRow->addSpacing(16);
    allRow->addWidget(cbxAllOfType, 1);
    layout->addLayout(allRow);
    layout->addWidget(buttons);

    // Because the buttons are exclusive, toggling one always toggles the other, so one connection
    // covers both.
    connect(rbIndividual, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    // activated fires only on a user choice, not on setCurrentIndex, so FormShow calls
    // FillConnections itself.
    connect(cbxConnectionType, &QComboBox::activated, this, [this] { FillConnections(); });
    // setCheckState during filling also emits itemChanged; ItemChanged ignores those calls while
    // filling_ is set.
    connect(clbConnections, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        ItemChanged(item->text().toStdString(), item->checkState() == Qt::Checked);
    });
    ConnectOkCancel(this, btnOK, btnCancel, [this] { btnOKClick(); });
}

// Runs FormShow on every show, so packages and connections are reloaded each time the page opens.
void TfrmAddAlarmSelectConnections::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(this);
    FormShow();
}

// Fills both type lists and selects the stored type in the list of the stored mode. If that type
// is no longer installed, it falls back to the first entry and warns. It then re-ticks the stored
// connection names.
void TfrmAddAlarmSelectConnections::FormShow() {
    const std::vector<std::string> packages = ListInstalledPackages();
    FillPackages(cbxConnectionType, packages);
    FillPackages(cbxAllOfType, packages);
    QComboBox* modeList = Connections.Individual ? cbxConnectionType : cbxAllOfType;
    (Connections.Individual ? rbIndividual : rbAllOfType)->setChecked(true);
    const std::string& type = Connections.ConnectionType;
    modeList->setCurrentIndex(modeList->findText(QString::fromStdString(type), Qt::MatchExactly));
    // For example, if the stored type is not in the list, findText returns -1. The first package
    // is then selected and the warning names the missing type.
    if (!type.empty() && modeList->currentIndex() < 0) {
        if (modeList->count() > 0)
            modeList->setCurrentIndex(0);
        Notifier().ShowBox(TBoxKind::Warning, "The original connection type selected (" + type +
                                                  ") is no longer installed.");
    }
    // The list not used by the stored mode, or any list still unselected, starts on its first
    // entry.
    for (QComboBox* list : {cbxConnectionType, cbxAllOfType})
        if (list->currentIndex() < 0 && list->count() > 0)
            list->setCurrentIndex(0);
    FillConnections();
    filling_ = true;
    // Ticks are applied in the stored order, so tickOrder_ starts in that order. Names that are
    // not listed, or that appear a second time, are skipped.
    for (const std::string& name : Connections.Connections) {
        const auto found = clbConnections->findItems(QString::fromStdString(name), Qt::MatchExactly);
        if (found.isEmpty() || found.first()->checkState() == Qt::Checked)
            continue;
        found.first()->setCheckState(Qt::Checked);
        tickOrder_.push_back(name);
    }
    filling_ = false;
    UpdateEnabled();
}

// Lists only connections whose package is the type chosen in cbxConnectionType. Clearing
// tickOrder_ means changing the type discards all ticks.
void TfrmAddAlarmSelectConnections::FillConnections() {
    filling_ = true;
    clbConnections->clear();
    tickOrder_.clear();
    const std::string package = cbxConnectionType->currentIndex() < 0
                                    ? std::string()
                                    : cbxConnectionType->currentText().toStdString();
    for (const TStoredConnection& connection : ListConnections()) {
        if (connection.Package != package)
            continue;
        auto* item = new QListWidgetItem(QString::fromStdString(connection.Name), clbConnections);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    filling_ = false;
}

// Keeps tickOrder_ in the order the user ticked. For example, tick A, tick B, untick A, tick A
// gives [B, A]. That order becomes Connections.Connections and the order shown in the description.
void TfrmAddAlarmSelectConnections::ItemChanged(const std::string& name, bool ticked) {
    if (filling_)
        return;
    tickOrder_.erase(std::remove(tickOrder_.begin(), tickOrder_.end(), name), tickOrder_.end());
    if (ticked)
        tickOrder_.push_back(name);
}

void TfrmAddAlarmSelectConnections::UpdateEnabled() {
    const bool individual = rbIndividual->isChecked();
    lblConnectionType->setEnabled(individual);
    cbxConnectionType->setEnabled(individual);
    clbConnections->setEnabled(individual);
    cbxAllOfType->setEnabled(!individual);
}

// The type is taken from the list of the chosen mode. tickOrder_ is stored even in all-of-type
// mode, where it is not required to be non-empty.
void TfrmAddAlarmSelectConnections::btnOKClick() {
    const bool individual = rbIndividual->isChecked();
    QComboBox* typeList = individual ? cbxConnectionType : cbxAllOfType;
    if (typeList->currentIndex() < 0 || typeList->currentText().isEmpty())
        return Warn(typeList, "You have not selected a connection type.");
    if (individual && tickOrder_.empty())
        return Warn(clbConnections, "You have not selected any connections.");
    Connections.Individual = individual;
    Connections.ConnectionType = typeList->currentText().toStdString();
    Connections.Connections = tickOrder_;
    accept();
}

// ---- Set Condition ---------------------------------------------------------------------------

TfrmAddAlarmSetCondition::TfrmAddAlarmSetCondition(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Set Condition");
    SetDialogBorder(this);
    cbxCondition = new QComboBox(this);
    // The list index is the condition's enum value minus one (see FormShow and btnOKClick), so
    // this order must follow TAlarmConditionType.
    cbxCondition->addItems({"Greater than", "Less than", "Equal to", "Greater than or equal to",
                            "Less than or equal to"});
    edtValue = new QLineEdit(this);
    InstallNumberKeyFilter(edtValue);
    lblSuffix = new QLabel(this);
    auto* buttons = MakeOkCancelRow();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Condition:", this), 0, 0);
    grid->addWidget(cbxCondition, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Value:", this), 1, 0);
    grid->addWidget(edtValue, 1, 1);
    grid->addWidget(lblSuffix, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
    FixClientSize(this, 260, 100);
}

void TfrmAddAlarmSetCondition::FormShow() {
    CenterOnScreen(this);
    cbxCondition->setCurrentIndex(static_cast<int>(Condition) - 1);
    edtValue->setText(QString::fromStdString(AlarmValueText(Value)));
    lblSuffix->setText(QString::fromStdString(Suffix));
    cbxCondition->setFocus();
}

void TfrmAddAlarmSetCondition::btnOKClick() {
    if (cbxCondition->currentIndex() < 0)
        return Warn(cbxCondition, "A condition has not been set.");
    // An empty box is refused before parsing. Value changes only when AlarmValueFromText succeeds.
    float value = 0;
    const std::string text = edtValue->text().toStdString();
    if (text.empty() || !AlarmValueFromText(text, value))
        return Warn(edtValue, "The value entered is not valid.");
    Condition = static_cast<TAlarmConditionType>(cbxCondition->currentIndex() + 1);
    Value = value;
    accept();
}

// ---- Set Time --------------------------------------------------------------------------------

TfrmAddAlarmSetTime::TfrmAddAlarmSetTime(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Set Time");
    SetDialogBorder(this);
    rbImmediately = new QRadioButton("Trigger alarm immediately", this);
    rbAfterTime = new QRadioButton("Trigger alarm after condition has been true for:", this);
    edtTime = new QLineEdit(this);
    InstallDigitKeyFilter(edtTime, 5);
    udTime = new TUpDown(edtTime, 0, 100, this);
    cbxTimeUnit = new QComboBox(this);
    cbxTimeUnit->addItems({"Seconds", "Minutes", "Hours", "Days"});
    chkTriggerOnce = new QCheckBox("Only trigger alarm once per metric", this);
    auto* buttons = MakeOkCancelRow();

    auto* timeRow = new QHBoxLayout;
    timeRow->addSpacing(16);
    timeRow->addWidget(edtTime);
    timeRow->addWidget(udTime);
    timeRow->addWidget(cbxTimeUnit);
    timeRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbImmediately);
    layout->addWidget(rbAfterTime);
    layout->addLayout(timeRow);
    layout->addWidget(chkTriggerOnce);
    layout->addStretch(1);
    layout->addWidget(buttons);
    FixClientSize(this, 280, 150);

    connect(rbAfterTime, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
}

void TfrmAddAlarmSetTime::FormShow() {
    CenterOnScreen(this);
    edtTime->setText(QString::number(TimeSpanCount(Time)));
    // The unit is clamped to tuDays so that a larger unit selects no entry past Days.
    cbxTimeUnit->setCurrentIndex(std::min<int>(TimeSpanUnit(Time), tuDays));
    (TimeBased ? rbAfterTime : rbImmediately)->setChecked(true);
    chkTriggerOnce->setChecked(TriggerOnce);
    UpdateEnabled();
}

void TfrmAddAlarmSetTime::UpdateEnabled() {
    const bool timed = rbAfterTime->isChecked();
    edtTime->setEnabled(timed);
    udTime->setEnabled(timed);
    cbxTimeUnit->setEnabled(timed);
}

// The count is kept in 16 bits, so a larger one is refused rather than cut; a zero written
// as "00" is refused like "0".
void TfrmAddAlarmSetTime::btnOKClick() {
    // The count is checked even when "immediately" is chosen, so an empty or zero box blocks OK in
    // that mode too.
    const QString text = edtTime->text();
    if (text.isEmpty())
        return Warn(edtTime, "The time value is not valid.");
    const std::optional<int> count = NumberFromText(text);
    if (text == "0" || (count && *count == 0))
        return Warn(edtTime, "The time value cannot be '0'.");
    if (!count || *count < 0 || *count > 0xFFFF)
        return Warn(edtTime, "The time value is not valid.");
    // The unit comes from the entry's text, not its index.
    Time = MakeTimeSpan(static_cast<uint16_t>(*count),
                        TimeUnitFromName(cbxTimeUnit->currentText().toStdString()));
    TimeBased = rbAfterTime->isChecked();
    TriggerOnce = chkTriggerOnce->isChecked();
    accept();
}

// ---- Priority --------------------------------------------------------------------------------

TfrmAddAlarmSetPriority::TfrmAddAlarmSetPriority(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Priority");
    SetDialogBorder(this);
    lbPriority = new QListWidget(this);
    lbPriority->addItems({"Low", "Medium", "High"});
    auto* buttons = MakeOkCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbPriority, 1);
    layout->addWidget(buttons);
    FixClientSize(this, 200, 120);
}

// Clearing the current row first leaves nothing selected for an unchosen priority, so OK then
// warns until a row is picked.
void TfrmAddAlarmSetPriority::FormShow() {
    CenterOnScreen(this);
    lbPriority->clearSelection();
    lbPriority->setCurrentRow(-1);
    if (PriorityChosen)
        lbPriority->setCurrentRow(PriorityRow(Priority));
    lbPriority->setFocus();
}

void TfrmAddAlarmSetPriority::btnOKClick() {
    const int row = lbPriority->currentRow();
    // A row can be current without being selected, so both conditions are required.
    if (row < 0 || !lbPriority->item(row)->isSelected())
        return Warn(lbPriority, "A valid priority have not been selected.");
    Priority = PriorityOfRow(row);
    PriorityChosen = true;
    accept();
}

// ---- The wizard ------------------------------------------------------------------------------

TAlarmDescriptionPanel::TAlarmDescriptionPanel(QWidget* parent)
    : THtmlPanel(parent), shim_(1, 1, QImage::Format_RGB32) {
    shim_.fill(palette().color(QPalette::Base));
}

// The spacer is the panel's own picture; anything else is refused as the base panel does.
QVariant TAlarmDescriptionPanel::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource && name.toString() == "Shim")
        return QVariant(shim_);
    return THtmlPanel::loadResource(type, name);
}

// The sub-pages are created once as children and reused on every Execute. Each keeps its last
// values until an Edit method overwrites them.
TfrmAddAlarm::TfrmAddAlarm(QWidget* parent) : TOkCancelDialog(parent) {
    resize(297, 286);
    setMinimumSize(289, 123);
    htmlDescription = new TAlarmDescriptionPanel(this);
    htmlDescription->setFrameShape(QFrame::Panel);
    htmlDescription->setFrameShadow(QFrame::Sunken);
    htmlDescription->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                             Qt::LinksAccessibleByKeyboard);
    htmlDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    chkEditAsDescription = new QCheckBox("Edit as description", this);
    auto* buttons = MakeOkCancelRow();
    frmSelectConnections = new TfrmAddAlarmSelectConnections(this);
    frmSelectMetric = new TfrmAddAlarmSelectMetric(this);
    frmSetCondition = new TfrmAddAlarmSetCondition(this);
    frmSetTime = new TfrmAddAlarmSetTime(this);
    frmSetPriority = new TfrmAddAlarmSetPriority(this);
    frmAlarmActions = new TfrmAlarmActions(this);

    // The check box has a row of its own: beside the buttons the OK button cut its caption.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(htmlDescription, 1);
    layout->addWidget(chkEditAsDescription);
    layout->addWidget(buttons);

    htmlDescription->OnLinkClicked = [this](const std::string& target) { FollowLink(target); };
    connect(chkEditAsDescription, &QCheckBox::toggled, this, [this] { RebuildDescription(); });
}

// Edits a copy with Owner cleared, so cancelling leaves the caller's alarm untouched. Adding hides
// the default time and priority behind placeholders; editing treats both as chosen. On OK, Assign
// copies the result back and the caller's Owner is put back afterwards.
bool TfrmAddAlarm::Execute(TAlarm& alarm, bool adding, const std::string& caption) {
    Alarm.Assign(alarm);
    Alarm.Owner = nullptr;
    Adding = adding;
    TimeChosen = PriorityChosen = !adding;
    setWindowTitle(QString::fromStdString(caption));
    if (ExecPage(*this) != QDialog::Accepted)
        return false;
    TAlarms* owner = alarm.Owner;
    alarm.Assign(Alarm);
    alarm.Owner = owner;
    return true;
}

// Passes the answer on to the metric page, which is the page that asked for instances.
void TfrmAddAlarm::ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                                         const std::vector<std::string>& instances) {
    frmSelectMetric->ReceiveAlarmInstances(live, request, instances);
}

void TfrmAddAlarm::FormShow() {
    CenterOnScreen(this);
    RebuildDescription();
}

// setHtml resets the scroll bar, so the old position is saved and restored to keep the view steady
// while editing.
void TfrmAddAlarm::RebuildDescription() {
    const int scroll = htmlDescription->verticalScrollBar()->value();
    htmlDescription->setHtml(QString::fromStdString(BuildAlarmDescription(
        Alarm, chkEditAsDescription->isChecked(), TimeChosen, PriorityChosen)));
    htmlDescription->verticalScrollBar()->setValue(scroll);
}

// An unknown target opens nothing. The description is rebuilt after every link, even when the page
// was cancelled.
void TfrmAddAlarm::FollowLink(const std::string& target) {
    if (target == "Connections")
        EditConnections();
    else if (target == "Metric")
        EditMetric();
    else if (target == "Condition")
        EditCondition();
    else if (target == "Time")
        EditTime();
    else if (target == "Priority")
        EditPriority();
    else if (target == "Actions")
        EditActions();
    RebuildDescription();
}

// Only an accepted page replaces Alarm.Connections.
void TfrmAddAlarm::EditConnections() {
    frmSelectConnections->Connections = Alarm.Connections;
    if (ExecPage(*frmSelectConnections) == QDialog::Accepted)
        Alarm.Connections = frmSelectConnections->Connections;
}

// The metric page lists metrics by package, so a connection type must be chosen first. The old
// suffix belongs to the previous metric, so it is cleared and looked up again.
void TfrmAddAlarm::EditMetric() {
    if (Alarm.Connections.ConnectionType.empty()) {
        Notifier().ShowBox(TBoxKind::Information,
                           "You must select a connection before selecting a metric.");
        return;
    }
    TfrmAddAlarmSelectMetric& page = *frmSelectMetric;
    page.PackageName = Alarm.Connections.ConnectionType;
    page.Connections = Alarm.Connections;
    page.Datasource = Alarm.MetricRecord.Datasource;
    page.PresetDataset = Alarm.MetricRecord.Dataset;
    page.PresetObject = Alarm.MetricRecord.Object;
    page.PresetMetric = Alarm.MetricRecord.Metric;
    page.PresetInstance = Alarm.MetricRecord.Instance;
    if (ExecPage(page) != QDialog::Accepted)
        return;
    TMetricRecord& metric = Alarm.MetricRecord;
    metric.Datasource = page.Datasource;
    metric.Dataset = page.Dataset();
    metric.Object = page.Object();
    metric.Metric = page.Metric();
    metric.Instance = page.Instance();
    metric.Suffix.clear();
    LookUpSuffix();
}

// The suffix by the metric's display name, from the first datasource of the package that has
// the object when the alarm does not know its datasource.
void TfrmAddAlarm::LookUpSuffix() {
    TMetricRecord& metric = Alarm.MetricRecord;
    if (metric.Metric.empty())
        return;
    // The datasource found here is stored in the record, so later lookups skip the search.
    if (metric.Datasource.empty())
        Datasource_FindForObject(metric.Dataset, metric.Object, Alarm.Connections.ConnectionType,
                                 metric.Datasource);
    TMetricInfo info;
    // If no datasource is known or the lookup fails, Suffix stays as it was.
    if (!metric.Datasource.empty() &&
        Datasource_GetMetricInfo(metric.Datasource, metric.Dataset, metric.Object, metric.Metric,
                                 true, info))
        metric.Suffix = info.Suffix;
}

// An alarm whose suffix is still empty gets it looked up here, so the condition page can show it.
// The page displays the suffix but never changes it.
void TfrmAddAlarm::EditCondition() {
    if (Alarm.MetricRecord.Suffix.empty())
        LookUpSuffix();
    frmSetCondition->Condition = Alarm.Condition;
    frmSetCondition->Value = Alarm.Value;
    frmSetCondition->Suffix = Alarm.MetricRecord.Suffix;
    if (ExecPage(*frmSetCondition) != QDialog::Accepted)
        return;
    Alarm.Condition = frmSetCondition->Condition;
    Alarm.Value = frmSetCondition->Value;
}

// Accepting sets TimeChosen even when the values are unchanged, which ends the time placeholder.
void TfrmAddAlarm::EditTime() {
    frmSetTime->Time = Alarm.Time;
    frmSetTime->TimeBased = Alarm.TimeBased;
    frmSetTime->TriggerOnce = Alarm.TriggerOnce;
    if (ExecPage(*frmSetTime) != QDialog::Accepted)
        return;
    Alarm.Time = frmSetTime->Time;
    Alarm.TimeBased = frmSetTime->TimeBased;
    Alarm.TriggerOnce = frmSetTime->TriggerOnce;
    TimeChosen = true;
}

// The page preselects a row only if a priority was already chosen.
void TfrmAddAlarm::EditPriority() {
    frmSetPriority->Priority = Alarm.Priority;
    frmSetPriority->PriorityChosen = PriorityChosen;
    if (ExecPage(*frmSetPriority) != QDialog::Accepted)
        return;
    Alarm.Priority = frmSetPriority->Priority;
    PriorityChosen = true;
}

void TfrmAddAlarm::EditActions() {
    frmAlarmActions->Actions.Assign(Alarm.Actions);
    if (ExecPage(*frmAlarmActions) == QDialog::Accepted)
        Alarm.Actions.Assign(frmAlarmActions->Actions);
}

// Checks run in order and only the first problem is shown. Connection-event alarms skip the
// metric, condition and time checks. Individual mode needs names, and all-of-type mode needs a
// type.
void TfrmAddAlarm::btnOKClick() {
    const bool metricValue = IsMetricValueAlarm(Alarm);
    const TMetricValueAlarmConnections& connections = Alarm.Connections;
    const char* problem = nullptr;
    if ((connections.Individual && connections.Connections.empty()) ||
        (!connections.Individual && connections.ConnectionType.empty()))
        problem = "You have not selected any connections.";
    else if (metricValue && Alarm.MetricRecord.Metric.empty())
        problem = "You have not selected a metric.";
    else if (metricValue && Alarm.Condition == TAlarmConditionType::NotSet)
        problem = "You have not selected a condition.";
    else if (metricValue && !TimeChosen)
        problem = "You have not selected a time.";
    else if (!PriorityChosen)
        problem = "You have not selected a priority.";
    if (problem)
        return Warn(htmlDescription, problem);
    accept();
}

} // namespace zt

/*
 * Loads and saves the alarm list as XML through pugixml, and holds the name tables, value texts
 * and containers that alarms are built from. Load reads the file's bytes, decodes them, parses
 * them, clears the list, and has a TAlarmReader fill each new alarm; a reader fault throws
 * TLoadFault. Load catches that fault, sets the file aside and rethrows it as a runtime_error
 * naming the alarm. WriteAlarm writes the same elements and attributes the reader requires, so a
 * saved file loads back. TAlarm and the metrics keep mirrored pointers, which the TAlarm
 * destructor removes.
 */
#include "console/alarms/Alarms.h"

#include "common/TextFile.h"
#include "console/core/Metrics.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zt {

namespace {

// Indexed by TAlarmType value; index 1 has no name, so AlarmKindFromName never yields it and
// AlarmKindName(1) gives empty text.
const char* const kKindNames[] = {"MetricValue", "", "LostConnection", "RestoredConnection"};
// In TAlarmConditionType order, NotSet first, since ConditionName and ConditionFromName index by
// the enum value.
const char* const kConditionNames[] = {"NotSet",   "GreaterThan",          "LessThan",
                                       "EqualTo",  "GreaterThanOrEqualTo", "LessThanOrEqualTo"};
// In TAlarmPriority value order; PriorityFromName casts the index straight to the enum.
const char* const kPriorityNames[] = {"High", "Medium", "Low"};
const char* const kActionKindNames[] = {"Run Executable", "Send Email", "Popup Message"};

// Written as "True"/"False"; BoolFromText reads these back in any case.
std::string BoolText(bool value) { return value ? "True" : "False"; }

std::string Lower(std::string text) {
    // Going through unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "true"/"false" in any case, or a number (0 false, anything else true).
bool BoolFromText(const std::string& text, bool& value) {
    const std::string lower = Lower(text);
    if (lower == "true" || lower == "false") {
        value = lower == "true";
        return true;
    }
    double number = 0;
    // Number form: "1" and "2.5" are true, "0" and "0.0" are false; " 1" and "yes" fail, because
    // from_chars skips no blanks and the whole text must be used.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    value = number != 0;
    return true;
}

bool IntFromText(const std::string& text, int& value) {
    // from_chars takes no leading '+' or blanks, so "+5" and " 5" are rejected.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Lines broken by CR LF, CR or LF; a final break ends the last line rather than adding one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // For example, "a\r\nb\rc\n" gives "a", "b", "c", and "a\n\n" gives "a" and one empty line.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A leftover without a final break is kept only if it is not empty.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A fault in the file: stops the load.
class TLoadFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one alarm's elements and attributes; every fault names the alarm by its place.
class TAlarmReader {
public:
    // number is the alarm's place among the element children, from 1, and is used only in fault
    // messages.
    TAlarmReader(const pugi::xml_node& node, int number) : node_(node), number_(number) {}

    void Read(TAlarm& alarm) const {
        // An unknown TYPE reads as a metric-value alarm, and an unknown PRIORITY as High.
        alarm.Kind = AlarmKindFromName(node_.attribute("TYPE").value());
        alarm.Priority = PriorityFromName(node_.attribute("PRIORITY").value());
        // ENABLED may be left out, which keeps the alarm's current value; if present it must be a
        // valid Boolean.
        if (node_.attribute("ENABLED"))
            alarm.Enabled = Bool(node_, "ENABLED");
        const bool metricValue = alarm.Kind == atMetricValue;
        if (metricValue) {
            // TIME-BASED is required for metric-value alarms; TRIGGER-ONCE is optional.
            alarm.TimeBased = Bool(node_, "TIME-BASED");
            if (node_.attribute("TRIGGER-ONCE"))
                alarm.TriggerOnce = Bool(node_, "TRIGGER-ONCE");
        }
        // CONNECTION and its CONNECTIONS child are required for every kind; empty text gives no
        // names.
        const pugi::xml_node connection = Child(node_, "CONNECTION");
        alarm.Connections.ConnectionType = connection.attribute("TYPE").value();
        alarm.Connections.Individual = Bool(connection, "INDIVIDUAL");
        alarm.Connections.Connections = SplitLines(Child(connection, "CONNECTIONS").child_value());
        if (metricValue)
            ReadMetricValueParts(alarm);
        // ACTIONS must be present even when the alarm has no actions.
        ReadActions(alarm.Actions, Child(node_, "ACTIONS"));
    }

private:
    void ReadMetricValueParts(TAlarm& alarm) const {
        const pugi::xml_node metric = Child(node_, "METRIC");
        // Missing METRIC attributes read as empty text, since pugixml gives "" for an absent
        // attribute.
        alarm.MetricRecord.Dataset = metric.attribute("DATASET").value();
        alarm.MetricRecord.Object = metric.attribute("OBJECT").value();
        alarm.MetricRecord.Metric = metric.attribute("METRIC").value();
        alarm.MetricRecord.Instance = metric.attribute("INSTANCE").value();
        const pugi::xml_node condition = Child(node_, "CONDITION");
        // An unknown condition name reads as NotSet, which ConditionHolds never treats as true.
        alarm.Condition = ConditionFromName(condition.attribute("TYPE").value());
        const std::string value = Required(condition, "VALUE");
        // Rejects NaN, trailing text and values out of float range.
        if (!AlarmValueFromText(value, alarm.Value))
            Fail("CONDITION VALUE \"" + value + "\" is not a valid number");
        const pugi::xml_node time = Child(node_, "TIME");
        const std::string count = Required(time, "VALUE");
        int number = 0;
        if (!IntFromText(count, number))
            Fail("TIME VALUE \"" + count + "\" is not a valid integer");
        alarm.Time = MakeTimeSpan(static_cast<std::uint16_t>(number),
                                  TimeUnitFromName(time.attribute("TYPE").value()));
    }

    static void ReadActions(TAlarmActions& actions, const pugi::xml_node& list) {
        // Non-element nodes, such as comments and text, are skipped.
        for (const pugi::xml_node& node : list.children()) {
            if (node.type() != pugi::node_element)
                continue;
            const std::string name = node.name();
            // Any element name other than the two known ones becomes a pop-up action.
            const TAlarmActionKind kind = name == "ACTION-EXE"     ? TAlarmActionKind::RunExe
                                          : name == "ACTION-EMAIL" ? TAlarmActionKind::SendEmail
                                                                   : TAlarmActionKind::PopupMessage;
            TAlarmAction* action = actions.Get(actions.Add(kind));
            // An action written without an ID keeps its fresh one.
            if (const pugi::xml_attribute id = node.attribute("ID"))
                action->ID = id.value();
            if (auto* exe = dynamic_cast<TExeAlarmAction*>(action)) {
                exe->ExeToRun = node.attribute("EXE-TO-RUN").value();
            } else if (auto* email = dynamic_cast<TEmailAlarmAction*>(action)) {
                email->EmailAddresses = node.attribute("EMAIL-ADDRESSES").value();
                email->Message = node.attribute("MESSAGE").value();
            }
        }
    }

    pugi::xml_node Child(const pugi::xml_node& parent, const char* name) const {
        const pugi::xml_node child = parent.child(name);
        // Fails naming the element; e.g. "alarm 3: element METRIC is missing."
        if (!child)
            Fail(std::string("element ") + name + " is missing");
        return child;
    }

    std::string Required(const pugi::xml_node& node, const char* name) const {
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute)
            Fail(std::string(node.name()) + " attribute " + name + " is missing");
        return attribute.value();
    }

    bool Bool(const pugi::xml_node& node, const char* name) const {
        const std::string text = Required(node, name);
        bool value = false;
        if (!BoolFromText(text, value))
            Fail(std::string(node.name()) + " attribute " + name + " \"" + text +
                 "\" is not a valid Boolean");
        return value;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw TLoadFault("alarm " + std::to_string(number_) + ": " + what + ".");
    }

    pugi::xml_node node_;
    int number_;
};

void WriteAlarm(pugi::xml_node& root, const TAlarm& alarm) {
    pugi::xml_node node = root.append_child("ALARM");
    // A widget alarm is saved as MetricValue, so it loads back as atMetricValue.
    const bool metricValue = alarm.Kind == atMetricValue || alarm.Kind == atMetricValueFromWidget;
    node.append_attribute("TYPE") = AlarmKindName(metricValue ? atMetricValue : alarm.Kind).c_str();
    node.append_attribute("PRIORITY") = PriorityName(alarm.Priority).c_str();
    // ENABLED is always written, though the reader accepts its absence.
    node.append_attribute("ENABLED") = BoolText(alarm.Enabled).c_str();
    if (metricValue) {
        node.append_attribute("TIME-BASED") = BoolText(alarm.TimeBased).c_str();
        node.append_attribute("TRIGGER-ONCE") = BoolText(alarm.TriggerOnce).c_str();
    }

    pugi::xml_node connection = node.append_child("CONNECTION");
    connection.append_attribute("TYPE") = alarm.Connections.ConnectionType.c_str();
    connection.append_attribute("INDIVIDUAL") = BoolText(alarm.Connections.Individual).c_str();
    std::string names;
    // Each name is ended by CR LF, which SplitLines reads back without adding an empty last name.
    for (const auto& name : alarm.Connections.Connections)
        names += name + "\r\n";
    pugi::xml_node list = connection.append_child("CONNECTIONS");
    // An empty list leaves the element without text, which reads back as no names.
    if (!names.empty())
        list.text() = names.c_str();

    if (metricValue) {
        pugi::xml_node metric = node.append_child("METRIC");
        metric.append_attribute("DATASET") = alarm.MetricRecord.Dataset.c_str();
        metric.append_attribute("OBJECT") = alarm.MetricRecord.Object.c_str();
        metric.append_attribute("METRIC") = alarm.MetricRecord.Metric.c_str();
        metric.append_attribute("INSTANCE") = alarm.MetricRecord.Instance.c_str();
        pugi::xml_node condition = node.append_child("CONDITION");
        condition.append_attribute("TYPE") = ConditionName(alarm.Condition).c_str();
        condition.append_attribute("VALUE") = AlarmValueText(alarm.Value).c_str();
        pugi::xml_node time = node.append_child("TIME");
        time.append_attribute("VALUE") = std::to_string(TimeSpanCount(alarm.Time)).c_str();
        time.append_attribute("TYPE") = TimeUnitName(TimeSpanUnit(alarm.Time)).c_str();
    }

    pugi::xml_node actions = node.append_child("ACTIONS");
    for (int i = 0; i < alarm.Actions.Count(); ++i) {
        const TAlarmAction* action = alarm.Actions.Get(i);
        pugi::xml_node element;
        if (const auto* exe = dynamic_cast<const TExeAlarmAction*>(action)) {
            element = actions.append_child("ACTION-EXE");
            element.append_attribute("EXE-TO-RUN") = exe->ExeToRun.c_str();
        } else if (const auto* email = dynamic_cast<const TEmailAlarmAction*>(action)) {
            element = actions.append_child("ACTION-EMAIL");
            element.append_attribute("EMAIL-ADDRESSES") = email->EmailAddresses.c_str();
            element.append_attribute("MESSAGE") = email->Message.c_str();
        } else {
            element = actions.append_child("ACTION-POPUP");
        }
        // The ID is written for every action kind, so a reload keeps action IDs.
        element.append_attribute("ID") = action->ID.c_str();
    }
}

// The sentence of a load failure that says where the file went.
std::string KeptText(const std::string& aside) {
    // An empty aside name means the file could not be moved away.
    return aside.empty() ? " It could not be set aside." : " It was kept as \"" + aside + "\".";
}

// Reads the alarms file into bytes; false when there is none. A file that is there but cannot
// be read leaves the reason in error. Only a regular file is opened: a fifo would block the
// start until something wrote to it, and a folder or a device holds no alarms.
bool ReadAlarmsFile(const std::string& file, std::string& bytes, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code statError;
    // The non-throwing overload is used, and not_found is checked before statError, so a missing
    // file means "no alarms" rather than an error.
    const fs::file_status status = fs::status(file, statError);
    if (status.type() == fs::file_type::not_found)
        return false;
    if (statError)
        error = statError.message();
    else if (!fs::is_regular_file(status))
        error = "it is not a regular file";
    else
        ReadFileBytes(file, bytes, &error);
    return true;
}

} // namespace

// ---- Name tables ---------------------------------------------------------------------------

std::string AlarmKindName(int kind) { return kind >= 0 && kind <= 3 ? kKindNames[kind] : ""; }

TAlarmType AlarmKindFromName(const std::string& name) {
    // Index 1 is skipped because it has no name to match.
    for (int kind : {0, 2, 3})
        if (name == kKindNames[kind])
            return static_cast<TAlarmType>(kind);
    // Unknown names fall back to a metric-value alarm.
    return atMetricValue;
}

std::string ConditionName(TAlarmConditionType condition) {
    const auto index = static_cast<size_t>(condition);
    return index < std::size(kConditionNames) ? kConditionNames[index] : "";
}

TAlarmConditionType ConditionFromName(const std::string& name) {
    for (size_t i = 0; i < std::size(kConditionNames); ++i)
        if (name == kConditionNames[i])
            return static_cast<TAlarmConditionType>(i);
    return TAlarmConditionType::NotSet;
}

std::string PriorityName(TAlarmPriority priority) {
    const auto index = static_cast<size_t>(priority);
    // An out-of-range priority is named "High", so a saved file always holds a name
    // PriorityFromName reads back.
    return index < std::size(kPriorityNames) ? kPriorityNames[index] : kPriorityNames[0];
}

TAlarmPriority PriorityFromName(const std::string& name) {
    for (size_t i = 0; i < std::size(kPriorityNames); ++i)
        if (name == kPriorityNames[i])
            return static_cast<TAlarmPriority>(i);
    return TAlarmPriority::High;
}

// Low 1, Medium 2, and High or any other value 3; AlarmLog subtracts 1 to index NewAlarmCounts.
int PrioritySlot(TAlarmPriority priority) {
    switch (priority) {
    case TAlarmPriority::Low: return 1;
    case TAlarmPriority::Medium: return 2;
    default: return 3;
    }
}

std::string AlarmValueText(float value) {
    char text[48];
    // 15 significant digits of the float widened to double: 0.1f gives "0.100000001490116", which
    // AlarmValueFromText reads back as the same float.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                         std::chars_format::general, 15);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

bool AlarmValueFromText(const std::string& text, float& value) {
    float number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // "1e39" overflows a float and is rejected, as are NaN, empty text and trailing characters.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || std::isnan(number))
        return false;
    value = number;
    return true;
}

// ---- Parts of an alarm ---------------------------------------------------------------------

bool TMetricValueAlarmConnections::Covers(const std::string& connectionName,
                                          const std::string& packageName) const {
    // A package-wide alarm matches by package name equal to ConnectionType; an individual one
    // needs the exact, case-sensitive connection name in its list.
    if (!Individual)
        return packageName == ConnectionType;
    return std::find(Connections.begin(), Connections.end(), connectionName) != Connections.end();
}

// Each new action gets a fresh ID; the loader replaces it when the file has one.
TAlarmAction::TAlarmAction(TAlarmActionKind kind) : Kind(kind), ID(NewUniqueId()) {}

int TAlarmActions::Add(TAlarmActionKind kind) {
    std::unique_ptr<TAlarmAction> action;
    switch (kind) {
    case TAlarmActionKind::RunExe: action = std::make_unique<TExeAlarmAction>(); break;
    case TAlarmActionKind::SendEmail: action = std::make_unique<TEmailAlarmAction>(); break;
    // Any kind other than RunExe and SendEmail makes a pop-up action.
    default: action = std::make_unique<TPopupMessageAlarmAction>(); break;
    }
    items_.push_back(std::move(action));
    return Count() - 1;
}

void TAlarmActions::Delete(int index) { items_.erase(items_.begin() + index); }

void TAlarmActions::Clear() { items_.clear(); }

void TAlarmActions::Assign(const TAlarmActions& source) {
    // The guard matters, because Clear would otherwise destroy the source's actions before they
    // are copied.
    if (&source == this)
        return;
    Clear();
    for (const auto& from : source.items_) {
        // Copies kind and texts only; each copy keeps the fresh ID its constructor gave it.
        TAlarmAction* to = Get(Add(from->Kind));
        if (auto* exe = dynamic_cast<TExeAlarmAction*>(to))
            exe->ExeToRun = static_cast<const TExeAlarmAction&>(*from).ExeToRun;
        else if (auto* email = dynamic_cast<TEmailAlarmAction*>(to)) {
            const auto& mail = static_cast<const TEmailAlarmAction&>(*from);
            email->EmailAddresses = mail.EmailAddresses;
            email->Message = mail.Message;
        }
    }
}

std::string TAlarmActions::KindName(TAlarmActionKind kind) {
    const auto index = static_cast<size_t>(kind);
    return index < std::size(kActionKindNames) ? kActionKindNames[index] : "";
}

TAlarmActionKind TAlarmActions::KindFromName(const std::string& name) {
    for (size_t i = 0; i < std::size(kActionKindNames); ++i)
        if (name == kActionKindNames[i])
            return static_cast<TAlarmActionKind>(i);
    return TAlarmActionKind::RunExe;
}

int TAlarmActions::ImageIndex(TAlarmActionKind kind, bool inGrid) {
    // Enum values run RunExe 0, SendEmail 1, PopupMessage 2, so e.g. SendEmail in the grid gives
    // image 4.
    return static_cast<int>(kind) + (inGrid ? 3 : 0);
}

TMetricAndTimerStatusEntry* TMetricAndTimerStatusList::Add(int key, bool fired, bool active,
                                                           std::int64_t since) {
    // Removing first keeps keys unique, so Find always returns the entry just added.
    Remove(key);
    auto entry = std::make_unique<TMetricAndTimerStatusEntry>();
    entry->Key = key;
    entry->Fired = fired;
    entry->ConditionActive = active;
    entry->Since = since;
    items_.push_back(std::move(entry));
    // The entry lives on the heap, so the pointer stays valid as the vector grows, until the key
    // is removed.
    return items_.back().get();
}

TMetricAndTimerStatusEntry* TMetricAndTimerStatusList::Find(int key) {
    for (auto& entry : items_)
        if (entry->Key == key)
            return entry.get();
    return nullptr;
}

void TMetricAndTimerStatusList::Remove(int key) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [key](const auto& entry) { return entry->Key == key; }),
                 items_.end());
}

TMetricAndTimerStatusEntry* TMetricAndTimerStatusList::Get(int index) {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

// ---- TAlarm --------------------------------------------------------------------------------

TAlarm::TAlarm(TAlarms* owner) : Owner(owner) { Connections.Individual = true; }

// Removes this alarm from every linked metric, so no metric keeps a pointer to a destroyed alarm.
TAlarm::~TAlarm() { UnlinkMetrics(); }

void TAlarm::Assign(const TAlarm& source) {
    if (&source == this)
        return;
    // LinkedMetrics and StatusList are not copied, so the target keeps its own metric links and
    // firing state.
    Kind = source.Kind;
    Owner = source.Owner;
    Connections = source.Connections;
    MetricRecord = source.MetricRecord;
    Condition = source.Condition;
    Value = source.Value;
    Time = source.Time;
    TimeBased = source.TimeBased;
    TriggerOnce = source.TriggerOnce;
    Priority = source.Priority;
    Actions.Assign(source.Actions);
}

void TAlarm::UnlinkMetrics() {
    for (TMetric* metric : LinkedMetrics)
        metric->Alarms.erase(std::remove(metric->Alarms.begin(), metric->Alarms.end(), this),
                             metric->Alarms.end());
    LinkedMetrics.clear();
}

// ---- TAlarms -------------------------------------------------------------------------------

int TAlarms::Add() {
    // Each alarm is created with this list as its Owner.
    items_.push_back(std::make_unique<TAlarm>(this));
    return Count() - 1;
}

void TAlarms::Delete(int index) { items_.erase(items_.begin() + index); }

void TAlarms::Clear() {
    // Destroys one alarm per step from the back, and each unlinks itself from its metrics as it
    // goes.
    while (!items_.empty())
        items_.pop_back();
}

std::string TAlarms::DefaultFileName() { return AppFolder() + "Alarms.dat"; }

void TAlarms::Save(const std::string& fileName) const {
    // An empty name means the default file in AppFolder.
    const std::string file = fileName.empty() ? DefaultFileName() : fileName;
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("ALARMS");
    for (const auto& alarm : items_)
        WriteAlarm(root, *alarm);
    std::ostringstream text;
    // Written without an XML declaration, indented by two spaces, as UTF-8.
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_utf8);
    std::string error;
    // The file is replaced whole or not at all; a failure throws with WriteFileAtomic's reason.
    if (!WriteFileAtomic(file, text.str(), &error))
        throw std::runtime_error("The alarms cannot be saved to \"" + file + "\": " + error + ".");
}

void TAlarms::Load(const std::string& fileName) {
    const std::string file = fileName.empty() ? DefaultFileName() : fileName;
    std::string bytes, error;
    // With no file present, the current list stays as it is.
    if (!ReadAlarmsFile(file, bytes, error))
        return;
    // An unreadable file is set aside and reported; the list is not touched.
    if (!error.empty())
        throw std::runtime_error("The alarms file \"" + file + "\" cannot be read: " + error + "." +
                                 KeptText(SetAsideAsBad(file)));
    try {
        // The bytes are decoded to text first, then parsed as UTF-8.
        const std::string text = DecodeWindowsText(bytes);
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        // A parse failure throws before Clear, so the current alarms survive an unparsable file.
        if (!parsed)
            throw TLoadFault(std::string(parsed.description()) + " at offset " +
                             std::to_string(parsed.offset) + ".");
        // Cleared only after a good parse; a fault in alarm N still leaves alarms 1 to N in the
        // list.
        Clear();
        int number = 0;
        for (const pugi::xml_node& node : document.document_element().children()) {
            if (node.type() != pugi::node_element)
                continue;
            TAlarm* alarm = Get(Add());
            TAlarmReader(node, ++number).Read(*alarm);
        }
    } catch (const TLoadFault& fault) {
        // The fault text already ends with a full stop, so the KeptText sentence follows directly.
        throw std::runtime_error("The alarms file \"" + file + "\" is damaged: " + fault.what() +
                                 KeptText(SetAsideAsBad(file)));
    }
}

bool TAlarms::RenameConnection(const std::string& oldName, const std::string& newName) {
    const bool changed = RenameConnectionEntries(oldName, newName);
    // Saves even when nothing changed; Save throws if the file cannot be written.
    Save();
    return changed;
}

bool TAlarms::RenameConnectionEntries(const std::string& oldName, const std::string& newName) {
    bool changed = false;
    for (const auto& alarm : items_) {
        // Package-wide alarms list no connections, so they have nothing to rename.
        if (!alarm->Connections.Individual)
            continue;
        auto& names = alarm->Connections.Connections;
        // Only the first matching name in each alarm is replaced.
        auto found = std::find(names.begin(), names.end(), oldName);
        if (found != names.end()) {
            *found = newName;
            changed = true;
        }
    }
    return changed;
}

} // namespace zt

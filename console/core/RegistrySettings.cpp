/*
 * Keeps the console's settings both in memory and in a registry-like store, and manages the
 * per-connection keys in that store. Two in-memory copies share one mutex: the settings in force,
 * which the program runs on, and the settings kept, which mirror what the store last held;
 * UnsavedSettings compares the two. LoadSettings fills in missing defaults, reads the values back
 * through TSettingsReader (which falls back to defaults and holds counts to their ranges), and
 * sets both copies. SaveSettings writes the copy in force and records it as kept. The connection
 * routines check the name through ConnectionKey before they touch the store, then work inside a
 * TRegStore update callback or on a snapshot; connection parameters are stored enciphered with
 * keys taken from the tree.
 */
#include "console/core/RegistrySettings.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "common/FileNameCheck.h"
#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "common/Twofish.h"


namespace zt {

namespace {

// Guards both static copies of the settings; std::mutex is not recursive, so code that already
// holds it must not call a routine that locks it again.
std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

// The settings the program runs on; every access in this file happens under SettingsLock.
TSettings& SettingsInForce() {
    static TSettings settings;
    return settings;
}

// The settings as last read from the store or written to it: what the store keeps of them.
TSettings& SettingsKept() {
    static TSettings settings;
    return settings;
}

// Called only after a successful load or save, so the kept copy trails the copy in force until the
// next save.
void NoteSettingsKept(const TSettings& settings) {
    std::lock_guard guard(SettingsLock());
    SettingsKept() = settings;
}

// Deleted from the product key by EnsureDefaults on each run, whatever their type.
const char* const ObsoleteValues[] = {"24x7ChartTimeSpanValue", "24x7ChartTimeSpanType",
                                      "AlarmsDisplayedFrom", "RefreshesInMemory"};

// Stores the IEEE bits lowest byte first, whatever the host's byte order; for example 1.0 has bits
// 0x3FF0000000000000 and becomes 00 00 00 00 00 00 F0 3F.
std::string DoubleBytes(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i) & 0xFF);
    return bytes;
}

// The inverse of DoubleBytes; it reads bytes[0..7], so the caller must ensure at least eight bytes
// (Double checks for exactly eight).
double BytesDouble(const std::string& bytes) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The values of the table that hold settings, in the order they are written.
std::vector<TRegValue> SettingValues(const TSettings& s) {
    // Booleans are stored as DWORD 1 or 0, and ints are cast to uint32_t, so -1 is stored as
    // 0xFFFFFFFF and Int reads it back as -1. UnsavedSettings pairs two of these lists index by
    // index, so the order must not depend on the values.
    auto boolean = [](const char* name, bool on) { return TRegValue::Dw(name, on ? 1 : 0); };
    auto integer = [](const char* name, int n) { return TRegValue::Dw(name, static_cast<uint32_t>(n)); };
    return {
        boolean("ShowConnectionsOnStartup", s.ShowConnectionsOnStartup),
        boolean("ExpandConnectionTree", s.ExpandConnectionTree),
        TRegValue::Binary("SnapPointsSpace", DoubleBytes(s.SnapPointsSpace)),
        TRegValue::Sz("SnapPointsColor", ColorToString(s.SnapPointsColor)),
        boolean("SmoothEdges", s.SmoothEdges),
        integer("PanelBrightness", s.PanelBrightness),
        boolean("ThresholdsOnCharts", s.ThresholdsOnCharts),
        boolean("ShowBackgroundPic", s.ShowBackgroundPic),
        TRegValue::Sz("BackgroundPicFile", s.BackgroundPicFile),
        TRegValue::Sz("SMTPServer", s.SMTPServer),
        TRegValue::Sz("FromEmailAddress", s.FromEmailAddress),
        integer("SMTPServerPort", s.SMTPServerPort),
        integer("PopupMessageSecs", s.PopupMessageSecs),
        boolean("ShowAlarmTotals", s.ShowAlarmTotals),
        TRegValue::Dw("HistoryChartTimeSpanValue", TimeSpanCount(s.HistoryChartTimeSpan)),
        TRegValue::Sz("HistoryChartTimeSpanType", TimeUnitName(TimeSpanUnit(s.HistoryChartTimeSpan))),
        TRegValue::Dw("HistoryRecordingValue", TimeSpanCount(s.HistoryRecording)),
        TRegValue::Sz("HistoryRecordingType", TimeUnitName(TimeSpanUnit(s.HistoryRecording))),
        integer("MaxErrorCount", s.MaxErrorCount),
        boolean("GettingStarted_Connections", s.GettingStarted_Connections),
        boolean("GettingStarted_Alarms", s.GettingStarted_Alarms),
        boolean("GettingStarted_MetricProperties", s.GettingStarted_MetricProperties),
        boolean("GettingStarted_Thresholds", s.GettingStarted_Thresholds),
    };
}

// Values written with their defaults but never saved from the settings in force.
std::vector<TRegValue> FixedValues(const TSettings& defaults) {
    // These are only added when absent, so a value edited in the store survives; SettingsFrom
    // reads them back, but SaveSettings never writes them.
    return {
        TRegValue::Dw("StartInDesignMode", 0),
        TRegValue::Sz("UpdateCheckUrl", defaults.UpdateCheckUrl),
        TRegValue::Sz("UpdaterCommand", defaults.UpdaterCommand),
        TRegValue::Sz("SupportEmail", defaults.SupportEmail),
        TRegValue::Sz("WebSiteUrl", defaults.WebSiteUrl),
        TRegValue::Sz("FaqUrl", defaults.FaqUrl),
        TRegValue::Sz("FeedbackUrl", defaults.FeedbackUrl),
    };
}

// A value already present is left untouched, even if its type is wrong; the reader then logs it
// and uses the default.
void SetIfAbsent(TRegTree& tree, const std::string& key, const TRegValue& value) {
    if (!tree.FindValue(key, value.Name))
        tree.SetValue(key, value);
}

// Adds whatever is missing without overwriting: the product key and its values, the other keys,
// and the key settings. It then drops obsolete values and overwrites Version and DatasourcesPath
// on every run.
void EnsureDefaults(TRegTree& tree) {
    TSettings defaults;
    defaults.BackgroundPicFile = AppFolder() + "Backgrounds/Background02.jpg";
    // Fixed at the first start: a later start on another screen keeps it.
    if (!tree.FindValue(ProductKeyPath, "SmoothEdges"))
        defaults.SmoothEdges = IsLargeScreen();
    // The key is created before the SetIfAbsent calls that write into it.
    tree.CreateKey(ProductKeyPath);
    for (const auto& value : FixedValues(defaults))
        SetIfAbsent(tree, ProductKeyPath, value);
    for (const auto& value : SettingValues(defaults))
        SetIfAbsent(tree, ProductKeyPath, value);
    for (const char* key : {DatasourcesKeyPath, ConnectionsKeyPath, PackagesKeyPath, PackagesExtraKeyPath})
        tree.CreateKey(key);
    for (const auto& key : KeySettings)
        SetIfAbsent(tree, KeysKeyPath, TRegValue::Sz(key.Name, key.Default));
    for (const char* name : ObsoleteValues)
        tree.DeleteValue(ProductKeyPath, name);
    // Unlike the values above, these two are rewritten on every call, so they always match the
    // running program and its folder.
    tree.SetValue(ProductKeyPath, TRegValue::Sz("Version", ProductVersion));
    tree.SetValue(ProductKeyPath, TRegValue::Sz("DatasourcesPath", AppFolder() + "Datasources/"));
}

// Reads values of the product key, falling back to defaults with a log line.
class TSettingsReader {
public:
    // Holds a reference to the tree, so the tree must outlive the reader.
    TSettingsReader(const TRegTree& tree, std::string key) : tree_(tree), key_(std::move(key)) {}

    // A missing value returns null without a log line; a value of the wrong type is logged and
    // also returns null. Either way the caller leaves its target, and so the default, unchanged.
    const TRegValue* Typed(const char* name, TRegType type) const {
        const TRegValue* value = tree_.FindValue(key_, name);
        if (value && value->Type != type) {
            LogSettingsProblem(std::string("Setting \"") + name +
                               "\" has the wrong type; its default is used.");
            return nullptr;
        }
        return value;
    }
    // Any nonzero DWORD reads as true.
    void Bool(const char* name, bool& target) const {
        if (const TRegValue* value = Typed(name, TRegType::DWORD))
            target = value->Dword != 0;
    }
    // A count listed in SettingRanges is held to its range (logged when it was outside).
    void Int(const char* name, int& target) const {
        // The DWORD is reinterpreted as signed before range checking, so 0xFFFFFFFF is treated as
        // -1.
        if (const TRegValue* value = Typed(name, TRegType::DWORD))
            target = Counted(name, static_cast<int32_t>(value->Dword));
    }
    void Text(const char* name, std::string& target) const {
        if (const TRegValue* value = Typed(name, TRegType::SZ))
            target = value->Data;
    }
    void Double(const char* name, double& target) const {
        const TRegValue* value = Typed(name, TRegType::BINARY);
        if (!value)
            return;
        // A value that is not exactly eight bytes becomes NaN, so it fails the check below; zero
        // and negative numbers are rejected as well. The range check is left to SettingsFrom.
        const double read = value->Data.size() == 8 ? BytesDouble(value->Data) : NAN;
        if (!std::isfinite(read) || read <= 0) {
            LogSettingsProblem(std::string("Setting \"") + name + "\" is not a valid number; its default is used.");
            return;
        }
        target = read;
    }
    void Color(const char* name, TColor& target) const {
        const TRegValue* value = Typed(name, TRegType::SZ);
        if (!value)
            return;
        bool ok = false;
        // StringToColor reports failure through ok; the colour it returns is used only when ok is
        // true.
        const TColor color = StringToColor(value->Data, &ok);
        if (!ok) {
            LogSettingsProblem(std::string("Setting \"") + name + "\" is not a colour; its default is used.");
            return;
        }
        target = color;
    }
    // The count's low 16 bits, held to its range; an unknown unit name reads as minutes.
    void Span(const char* countName, const char* unitName, TPackedTimeSpan& target) const {
        // Starts from the target's own count and unit, so a half that is missing or wrongly typed
        // keeps the value the target already had.
        uint16_t count = TimeSpanCount(target);
        uint8_t unit = TimeSpanUnit(target);
        // Only the low 16 bits count: 0x00010005 reads as 5, and that result is then held to the
        // range.
        if (const TRegValue* value = Typed(countName, TRegType::DWORD))
            count = static_cast<uint16_t>(Counted(countName, int32_t(value->Dword & 0xFFFF)));
        if (const TRegValue* value = Typed(unitName, TRegType::SZ))
            unit = TimeUnitFromName(value->Data);
        target = MakeTimeSpan(count, unit);
    }

private:
    // The stored number held to the setting's range; every count in the table fits 16 bits.
    static int Counted(const char* name, int32_t stored) {
        // Looks the setting up by exact, case-sensitive name; a name not listed in SettingRanges
        // is returned unchanged and never logged.
        for (const TSettingRange& setting : SettingRanges) {
            if (std::strcmp(setting.Name, name) != 0)
                continue;
            const int held = int(HeldTo(int64_t(stored), setting.Range));
            if (held != stored)
                LogSettingsProblem(std::string("Setting \"") + name + "\" is out of range (" +
                                   std::to_string(stored) + "); " + std::to_string(held) + " is used.");
            return held;
        }
        return stored;
    }

    // Reference into the caller's tree; the reader neither copies nor owns it.
    const TRegTree& tree_;
    std::string key_;
};

// Starts from DefaultSettings, so each value that is missing, wrongly typed or invalid keeps its
// default.
TSettings SettingsFrom(const TRegTree& tree) {
    TSettings s = DefaultSettings();
    const TSettingsReader read(tree, ProductKeyPath);
    read.Bool("ShowConnectionsOnStartup", s.ShowConnectionsOnStartup);
    read.Bool("ExpandConnectionTree", s.ExpandConnectionTree);
    read.Double("SnapPointsSpace", s.SnapPointsSpace);
    // Double has already rejected non-finite and non-positive values; this step only holds a
    // positive number to the range and logs the value it used instead.
    if (!SnapPointsSpaceRange.Holds(s.SnapPointsSpace)) {
        const double held = HeldTo(s.SnapPointsSpace, SnapPointsSpaceRange, SnapPointsSpaceRange.Max);
        char text[64];
        std::snprintf(text, sizeof text, "(%g); %g is used.", s.SnapPointsSpace, held);
        LogSettingsProblem(std::string("Setting \"SnapPointsSpace\" is out of range ") + text);
        s.SnapPointsSpace = held;
    }
    read.Color("SnapPointsColor", s.SnapPointsColor);
    read.Bool("SmoothEdges", s.SmoothEdges);
    read.Int("PanelBrightness", s.PanelBrightness);
    read.Bool("ThresholdsOnCharts", s.ThresholdsOnCharts);
    read.Bool("ShowBackgroundPic", s.ShowBackgroundPic);
    read.Text("BackgroundPicFile", s.BackgroundPicFile);
    read.Text("SMTPServer", s.SMTPServer);
    read.Text("FromEmailAddress", s.FromEmailAddress);
    read.Int("SMTPServerPort", s.SMTPServerPort);
    read.Int("PopupMessageSecs", s.PopupMessageSecs);
    read.Bool("ShowAlarmTotals", s.ShowAlarmTotals);
    read.Span("HistoryChartTimeSpanValue", "HistoryChartTimeSpanType", s.HistoryChartTimeSpan);
    read.Span("HistoryRecordingValue", "HistoryRecordingType", s.HistoryRecording);
    read.Int("MaxErrorCount", s.MaxErrorCount);
    read.Bool("GettingStarted_Connections", s.GettingStarted_Connections);
    read.Bool("GettingStarted_Alarms", s.GettingStarted_Alarms);
    read.Bool("GettingStarted_MetricProperties", s.GettingStarted_MetricProperties);
    read.Bool("GettingStarted_Thresholds", s.GettingStarted_Thresholds);
    // The fixed values are read too, so edits made in the store take effect, although SaveSettings
    // never writes them back.
    read.Text("UpdateCheckUrl", s.UpdateCheckUrl);
    read.Text("UpdaterCommand", s.UpdaterCommand);
    read.Text("SupportEmail", s.SupportEmail);
    read.Text("WebSiteUrl", s.WebSiteUrl);
    read.Text("FaqUrl", s.FaqUrl);
    read.Text("FeedbackUrl", s.FeedbackUrl);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Connections

std::string ConnectionKey(const char* routine, const std::string& name) {
    // Rejects any name that fails IsSafeFileName before the store is touched, prefixing the
    // message with the calling routine's name; otherwise the key is the connections path, a
    // backslash, and the name.
    std::string why;
    if (!IsSafeFileName(name, &why))
        throw std::invalid_argument(std::string(routine) + ": The connection name \"" + name +
                                    "\" cannot be used. " + why);
    return std::string(ConnectionsKeyPath) + "\\" + name;
}

bool IsFixedValueName(const std::string& name) {
    // Matches the package value by SameRegName, and any name whose first 15 characters are
    // "RefreshInterval"; ReadConnectionSettings skips these names as not being parameters.
    return SameRegName(name, ConnectionPackageName) || name.compare(0, 15, "RefreshInterval") == 0;
}

// One parameter: the text before the first '=' in a line, and the text after it.
struct TParameter {
    std::string Name, Setting;
};

// The lines' parameters, each name once with the setting of its first line. Lines without
// "=" or with an empty name carry no parameter.
std::vector<TParameter> ParseParameters(const char* routine, const std::vector<std::string>& lines) {
    // Splits each line at its first '=', so "Host=a=b" gives the name "Host" and the setting
    // "a=b", while "Host=" gives an empty setting. Reserved names throw, even on a line that would
    // later be dropped as a duplicate.
    std::vector<TParameter> parameters;
    for (const auto& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        TParameter p{line.substr(0, eq), line.substr(eq + 1)};
        if (SameRegName(p.Name, ConnectionPackageName) || SameRegName(p.Name.substr(0, 15), "RefreshInterval"))
            throw std::invalid_argument(std::string(routine) + ": The parameter name \"" + p.Name +
                                        "\" is reserved.");
        // Duplicates are compared with SameRegName, and the first line wins, so the lines "Port=1"
        // and "port=2" keep only Port=1.
        bool seen = false;
        for (const auto& earlier : parameters)
            seen = seen || SameRegName(earlier.Name, p.Name);
        if (!seen)
            parameters.push_back(std::move(p));
    }
    return parameters;
}

void WriteParameters(TRegTree& tree, const std::string& key, const std::vector<TParameter>& parameters) {
    // The cipher keys come from the same tree being updated, so the parameters are enciphered with
    // the keys the store holds at that moment.
    const TCipherKeys keys = CipherKeysFrom(tree);
    // Each setting is stored as enciphered SZ text under its own name; values whose names are not
    // in the list are left in place.
    for (const auto& p : parameters)
        tree.SetValue(key, TRegValue::Sz(p.Name, EncryptText(p.Setting, keys.ConnectionSettingsKey,
                                                             keys.CipherIV)));
}

// Each span is stored as a DWORD count and a unit-name string, the two halves that Span reads
// back.
void WriteIntervals(TRegTree& tree, const std::string& key, TPackedTimeSpan slow, TPackedTimeSpan fast) {
    tree.SetValue(key, TRegValue::Dw(RefreshIntervalSlowValueName, TimeSpanCount(slow)));
    tree.SetValue(key, TRegValue::Sz(RefreshIntervalSlowTypeName, TimeUnitName(TimeSpanUnit(slow))));
    tree.SetValue(key, TRegValue::Dw(RefreshIntervalFastValueName, TimeSpanCount(fast)));
    tree.SetValue(key, TRegValue::Sz(RefreshIntervalFastTypeName, TimeUnitName(TimeSpanUnit(fast))));
}

} // namespace

// Returns a copy taken under the lock, so later changes do not affect it.
TSettings GetSettings() {
    std::lock_guard guard(SettingsLock());
    return SettingsInForce();
}

// Reads one field through a member pointer under the lock; only the bool and int forms are
// instantiated below.
template <typename T>
T GetSetting(T TSettings::*field) {
    std::lock_guard guard(SettingsLock());
    return SettingsInForce().*field;
}
template bool GetSetting(bool TSettings::*);
template int GetSetting(int TSettings::*);

// Changes only the copy in force, so the change appears in UnsavedSettings until SaveSettings
// records it.
void SetSettings(const TSettings& settings) {
    std::lock_guard guard(SettingsLock());
    SettingsInForce() = settings;
}

// The callback runs while the lock is held, so it must not call GetSettings, SetSettings or any
// other routine that takes SettingsLock.
void ChangeSettings(const std::function<void(TSettings&)>& change) {
    std::lock_guard guard(SettingsLock());
    change(SettingsInForce());
}

// SmoothEdges follows the current screen, whereas EnsureDefaults fixes it in the store only at the
// first start.
TSettings DefaultSettings() {
    TSettings s;
    s.SmoothEdges = IsLargeScreen();
    s.BackgroundPicFile = AppFolder() + "Backgrounds/Background02.jpg";
    return s;
}

void EnsureDefaultSettings() {
    TRegStore().Update(EnsureDefaults);
}

// FileExisted is tested before the update, so it describes the file as found rather than after
// defaults are written.
TSettingsLoad LoadSettings() {
    TSettingsLoad load;
    TRegStore store;
    load.FileExisted = ::access(store.FilePath().c_str(), F_OK) == 0;
    TRegTree tree;
    try {
        // The update returns its own copy of the filled-in tree, which is read below after the
        // update has finished.
        tree = store.Update([](TRegTree& current) {
            EnsureDefaults(current);
            return current;
        });
    } catch (const std::runtime_error& e) {
        // A settings file that cannot be written must not stop the program: run on what can
        // be read, with the defaults filled in.
        load.WriteError = e.what();
        LogSettingsProblem(std::string("The settings could not be written (") + e.what() +
                           "); the stored values and defaults are used.");
        // Only this local copy gets the defaults; the store is not changed. Exceptions other than
        // std::runtime_error are not caught here and propagate to the caller.
        tree = store.Snapshot();
        EnsureDefaults(tree);
    }
    load.KeptDamagedFile = store.KeptDamagedFile();
    const TSettings read = SettingsFrom(tree); // read outside the store's lock: it logs
    // Both copies are set to the same values, so UnsavedSettings starts out empty.
    SetSettings(read);
    NoteSettingsKept(read);
    return load;
}

// Lines are separated with CRLF, as in the other message texts here.
std::string DamagedSettingsText(const std::string& file, const std::string& kept) {
    return "The settings file \"" + file + "\" is damaged and could not be read.\r\n\r\n"
           "It was kept as \"" + kept + "\"; the default settings and no connections are used.";
}

std::string UnwritableSettingsText(const std::string& reason) {
    return reason + "\r\n\r\nThe program runs on the stored settings, but changes to settings and "
                    "connections cannot be kept.";
}

void SaveSettings() {
    // Takes a copy first, so the values written are exactly the ones later recorded as kept.
    const TSettings current = GetSettings();
    TRegStore().Update([&](TRegTree& tree) {
        EnsureDefaults(tree);
        for (const auto& value : SettingValues(current))
            tree.SetValue(ProductKeyPath, value);
    });
    // Skipped when the update throws, so a failed save leaves the kept copy unchanged and
    // UnsavedSettings still reports the changes.
    NoteSettingsKept(current);
}

std::string SettingCaption(const std::string& valueName) {
    // The caption of the control that changes each value, and where it stands; a span kept in
    // two values (a count and a unit) is one control.
    static const std::pair<const char*, const char*> captions[] = {
        {"ShowConnectionsOnStartup", "General Options: \"Show connections dialog on startup\""},
        {"ExpandConnectionTree", "General Options: \"Expand connection tree once connected\""},
        {"SnapPointsSpace", "Interface Options: Snap Points \"Spacing\""},
        {"SnapPointsColor", "Interface Options: Snap Points \"Color\""},
        {"SmoothEdges", "Interface Options: \"Smooth edges on text (antialiasing) when enough space available\""},
        {"PanelBrightness", "Interface Options: \"Panel background brightness\""},
        {"ThresholdsOnCharts",
         "Interface Options: \"Show metric threshold colors on charts when legend item is selected\""},
        {"ShowBackgroundPic", "Interface Options: \"Display graphic file\""},
        {"BackgroundPicFile", "Interface Options: the graphic file of \"Background Bitmap\""},
        {"SMTPServer", "General Options: \"SMTP server\""},
        {"FromEmailAddress", "General Options: \"From email address\""},
        {"SMTPServerPort", "General Options: the SMTP server's \"Port\""},
        {"PopupMessageSecs", "General Options: \"Show popup message for\""},
        {"ShowAlarmTotals", "General Options: \"Show alarm totals\""},
        {"HistoryChartTimeSpanValue", "History: \"Chart Time Span\""},
        {"HistoryChartTimeSpanType", "History: \"Chart Time Span\""},
        {"HistoryRecordingValue", "General Options: \"Record history for\""},
        {"HistoryRecordingType", "General Options: \"Record history for\""},
        {"MaxErrorCount", "Error Logs: \"Max errors\""},
        {"GettingStarted_Connections", "Getting Started, \"The Connections Window\": \"Never show this again\""},
        {"GettingStarted_Alarms", "Getting Started, \"The Alarms Screen\": \"Never show this again\""},
        {"GettingStarted_MetricProperties", "Getting Started, \"Metric Properties\": \"Never show this again\""},
        {"GettingStarted_Thresholds",
         "Getting Started, \"Metric Properties - Thresholds\": \"Never show this again\""},
    };
    // An unknown name returns itself as its caption.
    for (const auto& [name, caption] : captions)
        if (valueName == name)
            return caption;
    return valueName;
}

std::vector<std::string> UnsavedSettings() {
    // Both copies are taken under a single lock so that they match each other; the comparison then
    // runs without holding it.
    TSettings inForce, kept;
    {
        std::lock_guard guard(SettingsLock());
        inForce = SettingsInForce();
        kept = SettingsKept();
    }
    const std::vector<TRegValue> now = SettingValues(inForce), stored = SettingValues(kept);
    std::vector<std::string> unsaved;
    // Index i refers to the same value in both lists because SettingValues fixes their order. The
    // two halves of a span share a caption, so if only HistoryRecordingType changes, one caption
    // is reported.
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == stored[i])
            continue;
        std::string caption = SettingCaption(now[i].Name);
        if (std::find(unsaved.begin(), unsaved.end(), caption) == unsaved.end())
            unsaved.push_back(std::move(caption));
    }
    return unsaved;
}

// Applying the change to both copies keeps it out of UnsavedSettings; the store itself is not
// written.
void CorrectSettings(const std::function<void(TSettings&)>& change) {
    std::lock_guard guard(SettingsLock());
    change(SettingsInForce());
    change(SettingsKept());
}

std::string SettingsNotSavedAtCloseText(const std::string& reason,
                                        const std::vector<std::string>& unsaved) {
    std::string text = "The settings cannot be saved.\r\n\r\n" + reason + "\r\n\r\n";
    // With nothing unsaved, the message still gives the reason but says nothing is lost.
    if (unsaved.empty())
        return text + "No setting changed during this run is lost.";
    text += "These settings changed during this run are lost:";
    for (const std::string& caption : unsaved)
        text += "\r\n   " + caption;
    return text;
}

bool CreateConnectionKey(const std::string& name, const std::string& package,
                         const std::vector<std::string>& parameters) {
    // The name check and parameter parsing both run before the store is updated, so bad input
    // throws and nothing is written.
    const std::string key = ConnectionKey("CreateConnectionKey", name);
    const auto parsed = ParseParameters("CreateConnectionKey", parameters);
    return TRegStore().Update([&](TRegTree& tree) {
        // An existing key is left as it is and the call returns false; a new key gets the package,
        // the enciphered parameters and the default intervals.
        if (tree.KeyExists(key))
            return false;
        tree.CreateKey(key);
        tree.SetValue(key, TRegValue::Sz(ConnectionPackageName, package));
        WriteParameters(tree, key, parsed);
        WriteIntervals(tree, key, DefaultSlowRefresh, DefaultFastRefresh);
        return true;
    });
}

bool DeleteConnectionKey(const std::string& name) {
    const std::string key = ConnectionKey("DeleteConnectionKey", name);
    // Returns what DeleteTree reports for the key and its subtree.
    return TRegStore().Update([&](TRegTree& tree) { return tree.DeleteTree(key); });
}

bool RenameConnectionKey(const std::string& oldName, const std::string& newName) {
    // Both names are checked before the update, so an invalid new name leaves the old key
    // untouched.
    const std::string from = ConnectionKey("RenameConnectionKey", oldName);
    const std::string to = ConnectionKey("RenameConnectionKey", newName);
    return TRegStore().Update([&](TRegTree& tree) { return tree.RenameKey(from, to); });
}

void ReadRefreshIntervals(const std::string& name, TPackedTimeSpan& slow, TPackedTimeSpan& fast) {
    const std::string key = ConnectionKey("ReadRefreshIntervals", name);
    const TRegTree tree = TRegStore().Snapshot();
    // Without the key, slow and fast keep whatever the caller passed in; with it, they start from
    // the defaults and each stored half overrides its own part.
    if (!tree.KeyExists(key))
        return;
    const TSettingsReader read(tree, key);
    slow = DefaultSlowRefresh;
    fast = DefaultFastRefresh;
    // Only logs missing values; Span itself is silent about them and keeps the default half.
    for (const char* value : {RefreshIntervalSlowValueName, RefreshIntervalSlowTypeName,
                              RefreshIntervalFastValueName, RefreshIntervalFastTypeName})
        if (!tree.FindValue(key, value))
            LogSettingsProblem("Connection \"" + name + "\" has no value \"" + value +
                               "\"; the default interval is used.");
    read.Span(RefreshIntervalSlowValueName, RefreshIntervalSlowTypeName, slow);
    read.Span(RefreshIntervalFastValueName, RefreshIntervalFastTypeName, fast);
}

void WriteRefreshIntervals(const std::string& name, TPackedTimeSpan slow, TPackedTimeSpan fast) {
    const std::string key = ConnectionKey("WriteRefreshIntervals", name);
    TRegStore().Update([&](TRegTree& tree) {
        // Writes only into an existing key; unlike WriteConnectionSettings, it never creates one.
        if (tree.KeyExists(key))
            WriteIntervals(tree, key, slow, fast);
    });
}

std::vector<TStoredConnection> ListConnections() {
    const TRegTree tree = TRegStore().Snapshot();
    std::vector<TStoredConnection> connections;
    // Subkey names are not checked with ConnectionKey here; a missing or non-text package is
    // listed as an empty string.
    for (const auto& name : tree.Subkeys(ConnectionsKeyPath)) {
        const std::string key = std::string(ConnectionsKeyPath) + "\\" + name;
        const TRegValue* package = tree.FindValue(key, ConnectionPackageName);
        connections.push_back({name, package && package->Type == TRegType::SZ ? package->Data : ""});
    }
    return connections;
}

std::vector<std::string> ReadConnectionSettings(const std::string& name) {
    const std::string key = ConnectionKey("ReadConnectionSettings", name);
    const TRegTree tree = TRegStore().Snapshot();
    const TCipherKeys keys = CipherKeysFrom(tree);
    std::vector<std::string> lines;
    // Values come back as "Name=setting" lines, the form ParseParameters accepts, in the order
    // tree.Values gives them.
    for (const auto& value : tree.Values(key)) {
        if (value.Name.empty() || IsFixedValueName(value.Name))
            continue;
        if (value.Type != TRegType::SZ) {
            LogSettingsProblem("Connection \"" + name + "\": parameter \"" + value.Name +
                               "\" is not a text and is left out.");
            continue;
        }
        std::string setting;
        try {
            setting = DecryptText(value.Data, keys.ConnectionSettingsKey, keys.CipherIV);
        } catch (const EInputError&) {
            throw std::runtime_error("ReadConnectionSettings: Parameter \"" + value.Name +
                                     "\" of connection \"" + name + "\" cannot be deciphered.");
        }
        lines.push_back(value.Name + "=" + setting);
    }
    return lines;
}

void WriteConnectionSettings(const std::string& name, const std::vector<std::string>& parameters) {
    const std::string key = ConnectionKey("WriteConnectionSettings", name);
    const auto parsed = ParseParameters("WriteConnectionSettings", parameters);
    // Creates the key if it is missing, but without a package or intervals; parameters that are no
    // longer listed keep their stored values.
    TRegStore().Update([&](TRegTree& tree) {
        tree.CreateKey(key);
        WriteParameters(tree, key, parsed);
    });
}

std::string ReadConnectionPackage(const std::string& name) {
    const std::string key = ConnectionKey("ReadConnectionPackage", name);
    const auto package = TRegStore().GetValue(key, ConnectionPackageName);
    // Empty when the value is missing or is not text.
    return package && package->Type == TRegType::SZ ? package->Data : "";
}

} // namespace zt

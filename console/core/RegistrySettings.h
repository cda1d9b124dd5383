#pragma once
// The console's settings in the store's product key: defaults, load and save of the
// process-wide settings, and the per-connection subkeys (package, enciphered parameters,
// refresh intervals).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/BoundedNumber.h"
#include "common/RegKeys.h"
#include "console/core/ColorNames.h"
#include "console/core/Misc.h"

namespace zt {

inline constexpr char ProductVersion[] = "3.2.1";

// Value names of a connection subkey besides its parameters.
inline constexpr char ConnectionPackageName[] = "Package";
inline constexpr char RefreshIntervalSlowValueName[] = "RefreshIntervalSlow_Value";
inline constexpr char RefreshIntervalSlowTypeName[] = "RefreshIntervalSlow_Type";
inline constexpr char RefreshIntervalFastValueName[] = "RefreshIntervalFast_Value";
inline constexpr char RefreshIntervalFastTypeName[] = "RefreshIntervalFast_Type";

// A new connection's refresh intervals.
inline constexpr TPackedTimeSpan DefaultSlowRefresh = MakeTimeSpan(2, tuMinutes);
inline constexpr TPackedTimeSpan DefaultFastRefresh = MakeTimeSpan(15, tuSeconds);

// The range of every stored count, written once: the settings reader holds a stored value to
// it (SettingRanges), and the dialog that edits the setting holds what was typed to it on OK
// and gives its up-down the same ends.
inline constexpr TIntRange PanelBrightnessRange{0, 100};
inline constexpr TIntRange SMTPServerPortRange{1, 65535};
inline constexpr TIntRange PopupMessageSecsRange{1, 999};
inline constexpr TIntRange HistoryChartTimeSpanCountRange{1, 9999};
inline constexpr TIntRange HistoryRecordingCountRange{1, 9999};
inline constexpr TIntRange MaxErrorCountRange{1, 9999};
inline constexpr TIntRange RefreshIntervalCountRange{1, 9999};
// The snap grid's spacing in percent of the page: the ends of Interface Options' steps.
inline constexpr TRealRange SnapPointsSpaceRange{0.5, 50.0};

struct TSettingRange {
    const char* Name; // the stored value's name
    TIntRange Range;
};
// Every stored count with its range; a count not listed here is not a count.
inline constexpr TSettingRange SettingRanges[] = {
    {"PanelBrightness", PanelBrightnessRange},
    {"SMTPServerPort", SMTPServerPortRange},
    {"PopupMessageSecs", PopupMessageSecsRange},
    {"HistoryChartTimeSpanValue", HistoryChartTimeSpanCountRange},
    {"HistoryRecordingValue", HistoryRecordingCountRange},
    {"MaxErrorCount", MaxErrorCountRange},
    {RefreshIntervalSlowValueName, RefreshIntervalCountRange},
    {RefreshIntervalFastValueName, RefreshIntervalCountRange},
};

// The process-wide settings, one field per value of the product key.
struct TSettings {
    bool ShowConnectionsOnStartup = true;
    bool ExpandConnectionTree = false;
    double SnapPointsSpace = 2.0;        // percent of the page
    TColor SnapPointsColor = clSilver;
    bool SmoothEdges = false;            // default: IsLargeScreen at the first start
    int PanelBrightness = 10;            // 0..100
    bool ThresholdsOnCharts = false;
    bool ShowBackgroundPic = true;
    std::string BackgroundPicFile;       // default: AppFolder + "Backgrounds/Background02.jpg"
    std::string SMTPServer;
    std::string FromEmailAddress;
    int SMTPServerPort = 25;
    int PopupMessageSecs = 10;
    bool ShowAlarmTotals = true;
    TPackedTimeSpan HistoryChartTimeSpan = MakeTimeSpan(10, tuMinutes);
    TPackedTimeSpan HistoryRecording = MakeTimeSpan(2, tuHours);
    int MaxErrorCount = 200;                           // 1..9999
    bool GettingStarted_Connections = true;
    bool GettingStarted_Alarms = true;
    bool GettingStarted_MetricProperties = true;
    bool GettingStarted_Thresholds = true;
    // Set by whoever installs the program; read, never written back.
    std::string UpdateCheckUrl; // empty: no automatic update checks
    std::string UpdaterCommand;
    std::string SupportEmail;
    // The maker's pages (empty: the command is disabled).
    std::string WebSiteUrl;
    std::string FaqUrl;
    std::string FeedbackUrl;

    bool operator==(const TSettings&) const = default;
};

// A copy of the settings in force; safe from any thread.
TSettings GetSettings();
// One setting in force, without copying the others (painting reads SmoothEdges for every text).
template <typename T>
T GetSetting(T TSettings::*field);
// Replaces them (options dialogs, the error log window); they reach the store at SaveSettings.
void SetSettings(const TSettings& settings);
void ChangeSettings(const std::function<void(TSettings&)>& change);

// The table's defaults (SmoothEdges asks IsLargeScreen, paths follow AppFolder).
TSettings DefaultSettings();

// Writes every missing value and subkey with its default (Keys included), removes the
// obsolete values and always writes Version and DatasourcesPath. Existing values stay.
void EnsureDefaultSettings();
// What the start-up must tell the user about the settings file.
struct TSettingsLoad {
    bool FileExisted = false;     // there was a settings file before this load
    std::string KeptDamagedFile;  // a damaged file was set aside here ("" when none)
    std::string WriteError;       // the file cannot be written: the reason ("" when it can)
};

// EnsureDefaultSettings, then reads the settings. A value of the wrong type gives its default,
// a count outside its range (SettingRanges) is held to the range; both are logged through
// LogSettingsProblem. A settings file that cannot be parsed is set aside and the defaults
// are used; one that cannot be written is read as it is (logged). Answers what happened.
TSettingsLoad LoadSettings();
// The start-up boxes' texts for a damaged file set aside and for one that cannot be written.
std::string DamagedSettingsText(const std::string& file, const std::string& kept);
std::string UnwritableSettingsText(const std::string& reason);
// EnsureDefaultSettings, then writes the settings in force back. Throws std::runtime_error
// when the file cannot be written.
void SaveSettings();
// The settings in force that differ from those last loaded or saved (what a save that fails
// now loses), each once, in the words of the dialog that changes it (SettingCaption).
std::vector<std::string> UnsavedSettings();
// A setting value's name in the user's words: the dialog and the caption of the control that
// changes it ("General Options: "Show alarm totals""); the name itself for any other.
std::string SettingCaption(const std::string& valueName);
// A change the program makes to the settings in force on its own (a background picture that
// cannot be read is switched off): kept as though stored, so that a failed save at close
// never names it as the user's loss. It is saved with the others all the same.
void CorrectSettings(const std::function<void(TSettings&)>& change);
// The box of a save that failed as the program closes: the reason and what is lost.
std::string SettingsNotSavedAtCloseText(const std::string& reason,
                                        const std::vector<std::string>& unsaved);

// Connection subkeys. Every routine refuses a connection name that could not be a single
// file name (std::invalid_argument naming the routine and the reason). Parameters travel as
// lines "name=setting"; the settings are stored enciphered with Keys\ConnectionSettingsKey.
// A parameter may not be named "Package" nor begin with "RefreshInterval" (refused with
// std::invalid_argument).

// False, with nothing written, when the connection exists (names ignore case).
bool CreateConnectionKey(const std::string& name, const std::string& package,
                         const std::vector<std::string>& parameters);
// True when there was such a connection.
bool DeleteConnectionKey(const std::string& name);
// Moves the subkey with its values; false, with nothing changed, when the old connection
// does not exist or the new name is taken.
bool RenameConnectionKey(const std::string& oldName, const std::string& newName);
// Packed spans of the connection; both stay as they are when it does not exist. A missing or
// mistyped value gives the default interval (logged); a count outside RefreshIntervalCountRange
// is held to it (logged); an unknown unit name reads as minutes.
void ReadRefreshIntervals(const std::string& name, TPackedTimeSpan& slow, TPackedTimeSpan& fast);
// Nothing is written when the connection does not exist.
void WriteRefreshIntervals(const std::string& name, TPackedTimeSpan slow, TPackedTimeSpan fast);
// One stored connection. Kept as two fields: a name may itself hold "=" (the New Connection
// dialog accepts it), so no joined "name=package" text could be taken apart again.
struct TStoredConnection {
    std::string Name;
    std::string Package; // empty when the subkey has no text Package value
    bool operator==(const TStoredConnection&) const = default;
};
// Every connection with its package, sorted by name ignoring case.
std::vector<TStoredConnection> ListConnections();
// "parameter=setting" per stored parameter, in stored order, deciphered. Values named
// "Package", empty or beginning with "RefreshInterval" (case-sensitive) are not parameters.
std::vector<std::string> ReadConnectionSettings(const std::string& name);
// Writes each line's parameter (creating the subkey when missing); other values stay.
void WriteConnectionSettings(const std::string& name, const std::vector<std::string>& parameters);
// The connection's package; empty when it or its Package value is missing.
std::string ReadConnectionPackage(const std::string& name);

} // namespace zt

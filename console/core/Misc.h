#pragma once
// Small stateless routines the whole console uses: the name tables that turn enumerations
// into the words of files and settings and back, severity and priority colours, unique ids,
// time spans, dates for display, text and file helpers, and the parser of a connection
// pack's datasource map.
#include "common/Folders.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/ColorNames.h"
#include "console/core/DateTime.h"
#include "console/core/Lock.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zt {

// ---- Name tables -------------------------------------------------------------------------

enum TComponentKind : uint8_t {
    ckNone = 0,
    ckChart = 1,
    ckText = 2,
    ckTable = 3,
    ckContainer = 4,
    ckSpinner = 5,
    ckBouncer = 6,
    ckGauge = 7,
    ckSpeedometer = 8, // the needle gauge
    ckList = 9,
    ckPanel = 10,
    ckLabel = 11,
};

// "CHART".."LABEL", "<NONE>" for 0, "" for anything else.
std::string ComponentKindName(int kind);
// Case-insensitive; "GRID" is a table, "NEEDLEGAUGE" a speedometer; unknown names give ckNone.
TComponentKind ComponentKindFromName(const std::string& name);

enum TTimeUnit : uint8_t { tuSeconds = 0, tuMinutes = 1, tuHours = 2, tuDays = 3 };

// "SECONDS", "MINUTES", "HOURS", "DAYS"; "" for anything else.
std::string TimeUnitName(int unit);
// Case-insensitive, singular forms too; anything else reads as minutes.
TTimeUnit TimeUnitFromName(const std::string& name);

// 0 "Left", 1 "Right", 2 "Center"; "" for anything else.
std::string AlignmentName(int alignment);
// "LEFT" 0, "RIGHT" 1, anything else 2 (centre); case-insensitive.
int AlignmentFromName(const std::string& name);

// Chart series style: 1 "Area", anything else "Line".
std::string ChartStyleName(int style);
// "AREA" (any case) 1, anything else 0.
int ChartStyleFromName(const std::string& name);

// A catalogue object is informational unless its TYPE is "PERFORMANCE" (any case).
bool IsInformationObjectType(const std::string& typeText);
// "<Total>", "_Total" and "_Total/_Total", compared exactly.
bool IsTotalInstance(const std::string& instance);

// Index 1 to 6; index 0 is empty.
extern const char* const SeverityNames[7];

// ---- Colours -------------------------------------------------------------------------------

TColor SeverityColor(int severity);
// SeverityColor of the digit the text starts with ("3 - Medium"); a text that does not start
// with a digit gets the colour of an unknown severity.
TColor SeverityColorFromText(const std::string& text);
// Tags 1 to 3 of the alarm counters: 1 yellow, 2 orange, anything else red.
TColor PriorityColor(int priority);
// The index-th of steps colours from start to end (1-based). Throws std::out_of_range
// "ColorIndex can't be less than 1 or greater than <steps>" outside 1..steps.
TColor GradientColor(TColor startColor, TColor endColor, int steps, int index);
// The Windows MulDiv: a * b / c in 64 bits, rounded half away from zero; -1 when c is 0
// or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// ---- Ids, time spans, dates ----------------------------------------------------------------

// Decimal digits from a new UUID's first three fields, a 32-bit millisecond tick and a
// random number below 999999, run together.
std::string NewUniqueId();

// A count (bits 0-15) and a TTimeUnit (bits 16-23) in one 32-bit word, as settings, alarms
// and chart properties keep refresh intervals and spans.
using TPackedTimeSpan = uint32_t;
constexpr TPackedTimeSpan MakeTimeSpan(uint16_t count, uint8_t unit) {
    return TPackedTimeSpan(count) | TPackedTimeSpan(unit) << 16;
}
constexpr uint16_t TimeSpanCount(TPackedTimeSpan span) { return uint16_t(span & 0xFFFF); }
constexpr uint8_t TimeSpanUnit(TPackedTimeSpan span) { return uint8_t(span >> 16 & 0xFF); }

// The span in days; 0 for an unknown unit.
double TimeSpanToDays(TPackedTimeSpan span);
// "1 minute", "10 minutes", "2 hours".
std::string TimeSpanText(TPackedTimeSpan span);
// Seconds, minutes, hours and days in milliseconds; an unknown unit counts as minutes.
int64_t IntervalToMilliseconds(uint16_t count, int unit);

// Serialises DateTimeDisplayText: worker threads format dates too.
TLock& DateFormatLock();
// Short date and long time of the system locale; the time is left out at exactly midnight.
std::string DateTimeDisplayText(TDateTime dateTime);
// The calendar date of date with the time of day (to the millisecond) of time.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// ---- Text helpers --------------------------------------------------------------------------

std::string CapitalizeFirst(const std::string& text);
// toAngle: "[" -> "<" and "]" -> ">"; otherwise the other way round. The text is converted in
// place: an instance name read from a file may be megabytes long.
std::string ConvertInstanceBrackets(std::string text, bool toAngle);
std::string DoubleAmpersands(const std::string& text);
std::string RemoveAmpersand(const std::string& text);
std::string ZeroPad5(int64_t number);
// The text before the first "(", trimmed.
std::string PageNameFromCaption(const std::string& caption);
// The text after the last ".", trimmed; empty without a ".".
std::string ExtractExtensionText(const std::string& text);
std::string JoinWithCommas(const std::vector<std::string>& list);
// "<" and ">" as entities; "&" stays as it is (texts that hold entities already pass here).
std::string HtmlEscape(const std::string& text);
// Outside text made safe for any place in HTML, attribute values included: "&", "<", ">", """
// and "'" as entities.
std::string HtmlEscapeAll(const std::string& text);
// "/" and "\" become "_".
std::string SafeFileName(const std::string& text);
std::string RepeatChar(char c, int count);
// Every name=value line replaced by its name.
void KeepNamesOnly(std::vector<std::string>& list);

// A line with an attached object counts as a duplicate only when both are equal.
template <class TObject>
void RemoveDuplicateEntries(std::vector<std::pair<std::string, TObject>>& list) {
    std::vector<std::pair<std::string, TObject>> kept;
    for (auto& entry : list) {
        bool seen = false;
        for (const auto& other : kept)
            if (other == entry) {
                seen = true;
                break;
            }
        if (!seen)
            kept.push_back(std::move(entry));
    }
    list = std::move(kept);
}

template <class T>
void RemoveDuplicatePointers(std::vector<T*>& list) {
    std::vector<T*> kept;
    for (T* item : list)
        if (std::find(kept.begin(), kept.end(), item) == kept.end())
            kept.push_back(item);
    list = std::move(kept);
}

// The caption suffix of a metric's instance: empty without an instance, else " (" + caption
// + ")" with the object's total text for a total instance, "All Instances" for
// "<All Instances>", and prefix + instance + suffix otherwise; empty as well when that caption is
// empty (a total instance of an object without a total text).
std::string InstanceCaption(const std::string& instance, const std::string& totalInstanceText,
                            const std::string& prefix, const std::string& suffix);

// ---- Files and folders ---------------------------------------------------------------------

// The program folder, always ending in "/": $ZENTHARION_HOME when set, else the folder of the
// executable.
std::string AppFolder();

// Writes text as CR LF lines (through a temp file renamed over the old one). A failure shows
// "Cannot save "<file>"." and returns normally.
void SaveTextToFile(const std::string& text, const std::string& fileName);
// The file's lines, each ended by CR LF, decoded to UTF-8. A failure shows
// "Cannot load "<file>"." and gives "".
std::string LoadTextFromFile(const std::string& fileName);

// Moves a file that failed to load out of the way of the next save, whatever stands there (a
// fifo or a folder as well): "<file>.bad", or "<file>.bad-2", "-3"... when that is taken.
// Answers where it went ("" when it could not).
std::string SetAsideAsBad(const std::string& fileName);

// The bare name of the first entry (file or folder, hidden too) that matches a path mask
// such as "/x/Datasources/WMI/*.so"; the wildcard ignores case and names are taken in
// sorted order. Empty when none matches.
std::string FirstFileMatching(const std::string& mask);
// Moves the files (not folders) that match a path mask to the desktop trash. True when every
// one was moved (also when none matched).
bool DeleteToRecycleBin(const std::string& mask);

// True when the primary screen has at least 1280 x 1024 pixels; false without a
// QGuiApplication.
bool IsLargeScreen();

// ---- Datasource map of a connection pack ---------------------------------------------------

// "[WMI]" CR LF "Computer=Server" ...: bracketed datasource sections, each followed by lines
// that map a connection parameter to the name the datasource expects.
class TDatasourceConnectionInfo {
public:
    explicit TDatasourceConnectionInfo(const std::string& text);

    int SectionCount() const;
    // The index-th (0-based) section name, without its brackets; "" out of range.
    std::string SectionName(int index) const;
    // The value of name in section (both exact); value is emptied first and stays empty
    // when the section or name is missing.
    void GetValue(const std::string& section, const std::string& name, std::string& value) const;

private:
    std::vector<std::string> lines_;
};

// ---- Constants -----------------------------------------------------------------------------

// Single-precision stand-ins for an open (automatic) threshold end and start.
constexpr float MaxSingleValue = 3.4e38f;
constexpr float MinSingleValue = -MaxSingleValue;

} // namespace zt

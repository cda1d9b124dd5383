/*
 * Collects the shared helpers that the console's other units call: name tables that map enum
 * values to text and back, severity and gradient colours, unique ids and time-span conversions,
 * text escaping and caption building, file and trash handling, and a reader for section-and-key
 * text. Lookups by name use SameText, and unknown names fall back to a fixed default, so callers
 * never receive an error value. Date display is serialized through DateFormatLock. File failures
 * are reported through the notifier port or by an empty or false result rather than by exceptions.
 * The one exception thrown is GradientColor's range error.
 */
#include "console/core/Misc.h"

#include "console/core/ports/INotifierPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace fs = std::filesystem;

namespace zt {

// ---- Name tables -------------------------------------------------------------------------

namespace {

// One row of a name-to-value lookup table; several rows may share a value so that aliases parse to
// the same enum.
struct TNamedValue {
    std::string_view Name;
    int Value;
};

// Indexed by enum value, so it gives the single canonical name that is written out for each kind.
constexpr std::array<std::string_view, 12> ComponentKindNames{
    "<NONE>", "CHART", "TEXT", "TABLE", "CONTAINER", "SPINNER",
    "BOUNCER", "GAUGE", "SPEEDOMETER", "LIST", "PANEL", "LABEL"};

// Parse table with aliases: "GRID" reads as a table and "NEEDLEGAUGE" as a speedometer, so writing
// the parsed kind back out gives "TABLE" or "SPEEDOMETER", not the alias.
constexpr std::array<TNamedValue, 13> ComponentKindsByName{{
    {"CHART", ckChart},
    {"TEXT", ckText},
    {"TABLE", ckTable},
    {"GRID", ckTable},
    {"CONTAINER", ckContainer},
    {"SPINNER", ckSpinner},
    {"BOUNCER", ckBouncer},
    {"GAUGE", ckGauge},
    {"SPEEDOMETER", ckSpeedometer},
    {"NEEDLEGAUGE", ckSpeedometer},
    {"LIST", ckList},
    {"PANEL", ckPanel},
    {"LABEL", ckLabel},
}};

constexpr std::array<std::string_view, 4> TimeUnitNames{"SECONDS", "MINUTES", "HOURS", "DAYS"};

// Singular forms are accepted on input only; TimeUnitNames writes the plural.
constexpr std::array<TNamedValue, 8> TimeUnitsByName{{
    {"SECONDS", tuSeconds},
    {"SECOND", tuSeconds},
    {"MINUTES", tuMinutes},
    {"MINUTE", tuMinutes},
    {"HOURS", tuHours},
    {"HOUR", tuHours},
    {"DAYS", tuDays},
    {"DAY", tuDays},
}};

constexpr std::array<std::string_view, 3> AlignmentNames{"Left", "Right", "Center"};

template <size_t N>
std::string NameAt(const std::array<std::string_view, N>& names, int index) {
    // Out-of-range indexes, negative ones included, give an empty string rather than faulting.
    return index >= 0 && size_t(index) < N ? std::string(names[size_t(index)]) : std::string();
}

template <size_t N>
int ValueOf(const std::array<TNamedValue, N>& table, const std::string& name, int otherwise) {
    // Linear scan, with the first matching row winning; the tables are small enough that this
    // costs nothing.
    for (const auto& entry : table)
        if (SameText(name, entry.Name))
            return entry.Value;
    return otherwise;
}

} // namespace

std::string ComponentKindName(int kind) { return NameAt(ComponentKindNames, kind); }

TComponentKind ComponentKindFromName(const std::string& name) {
    return TComponentKind(ValueOf(ComponentKindsByName, name, ckNone));
}

std::string TimeUnitName(int unit) { return NameAt(TimeUnitNames, unit); }

TTimeUnit TimeUnitFromName(const std::string& name) {
    // An unrecognized unit becomes minutes, the same fallback that IntervalToMilliseconds uses.
    return TTimeUnit(ValueOf(TimeUnitsByName, name, tuMinutes));
}

std::string AlignmentName(int alignment) { return NameAt(AlignmentNames, alignment); }

// Anything other than LEFT or RIGHT, the empty string included, parses as 2, the index of "Center"
// in AlignmentNames.
int AlignmentFromName(const std::string& name) {
    if (SameText(name, "LEFT"))
        return 0;
    if (SameText(name, "RIGHT"))
        return 1;
    return 2;
}

std::string ChartStyleName(int style) { return style == 1 ? "Area" : "Line"; }

int ChartStyleFromName(const std::string& name) { return SameText(name, "AREA") ? 1 : 0; }

// Only the exact text PERFORMANCE, compared with SameText, counts as not informational; an empty
// type counts as informational.
bool IsInformationObjectType(const std::string& typeText) {
    return !SameText(typeText, "PERFORMANCE");
}

bool IsTotalInstance(const std::string& instance) {
    return instance == "<Total>" || instance == "_Total" || instance == "_Total/_Total";
}

// Index 0 is blank so that the array can be indexed directly by severity 1 to 6.
const char* const SeverityNames[7] = {"",           "1 - Lowest", "2 - Low",    "3 - Medium",
                                      "4 - High",   "5 - Higher", "6 - Extreme"};

// ---- Colours -------------------------------------------------------------------------------

TColor SeverityColor(int severity) {
    // Severity 0 and out-of-range values get distinct colours: 0 has its own entry, while anything
    // outside 0 to 6 shares clLime with severity 1.
    switch (severity) {
    case 0: return 0xBB7777;
    case 1: return clLime;
    case 2: return 0x00FFBB;
    case 3: return clYellow;
    case 4: return 0x00CCFF;
    case 5: return 0x0066FF;
    case 6: return clRed;
    default: return clLime;
    }
}

TColor SeverityColorFromText(const std::string& text) {
    // Only the first character is read: "5 - Higher" gives 5, and "12" gives 1. A non-digit or
    // empty text goes to the default branch; so does "7", which parses as 7 but has no case.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return SeverityColor(-1);
    return SeverityColor(text[0] - '0');
}

TColor PriorityColor(int priority) {
    switch (priority) {
    case 1: return clYellow;
    case 2: return 0x00A0FF;
    default: return clRed;
    }
}

// Computes a*b/c in 64 bits, so the product cannot overflow, and rounds half away from zero. For
// example, (1,3,2) gives (3+1)/2 = 2 and (-1,3,2) gives (-3-1)/2 = -2. It returns -1 when c is
// zero or the result falls outside ±INT32_MAX.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    int64_t product = int64_t(a) * b;
    int64_t divisor = c;
    // Moving the sign onto the product keeps the divisor positive, so the half-adjustment below
    // rounds the right way.
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    int64_t half = divisor / 2;
    int64_t result = (product >= 0 ? product + half : product - half) / divisor;
    if (result > INT32_MAX || result < -INT32_MAX)
        return -1;
    return int(result);
}

// Index runs from 1 to steps: 1 gives the start colour and steps gives the end colour. For a red
// channel going from 0 to 255 over 5 steps, index 3 gives MulDiv(2,255,4) = (510+2)/4 = 128.
TColor GradientColor(TColor startColor, TColor endColor, int steps, int index) {
    if (index < 1 || index > steps)
        throw std::out_of_range("ColorIndex can't be less than 1 or greater than " +
                                std::to_string(steps));
    const TColor start = ColorToRGB(startColor);
    // A single step would make the MulDiv divisor below zero, so it returns the start colour
    // directly.
    if (steps == 1)
        return start;
    const TColor end = ColorToRGB(endColor);
    auto blend = [&](uint8_t from, uint8_t to) {
        // The offset can be negative when the channel falls, but from plus offset stays within 0
        // to 255 because the offset is at most to minus from.
        return uint8_t(from + MulDiv(index - 1, int(to) - int(from), steps - 1));
    };
    return RGBColor(blend(RedOf(start), RedOf(end)), blend(GreenOf(start), GreenOf(end)),
                    blend(BlueOf(start), BlueOf(end)));
}

// ---- Ids, time spans, dates ----------------------------------------------------------------

namespace {

// Milliseconds since boot in 32 bits, wrapping like the old tick count.
uint32_t TickCount() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The 32-bit truncation makes the count wrap about every 49.7 days.
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

int RandomBelow(int limit) {
    thread_local std::mt19937 generator{std::random_device{}()};
    // Returns 0 to limit-1, so limit must be at least 1; each thread seeds its own generator once.
    return std::uniform_int_distribution<int>(0, limit - 1)(generator);
}

} // namespace

std::string NewUniqueId() {
    const QUuid uuid = QUuid::createUuid();
    // Decimal fields are joined with no separator, so ids vary in length and are meant only for
    // comparison as whole strings.
    return std::to_string(uuid.data1) + std::to_string(uuid.data2) + std::to_string(uuid.data3) +
           std::to_string(TickCount()) + std::to_string(RandomBelow(999999));
}

double TimeSpanToDays(TPackedTimeSpan span) {
    const double count = TimeSpanCount(span);
    // Unknown units give 0 days.
    switch (TimeSpanUnit(span)) {
    case tuSeconds: return count / 86400;
    case tuMinutes: return count / 1440;
    case tuHours: return count / 24;
    case tuDays: return count;
    default: return 0;
    }
}

std::string TimeSpanText(TPackedTimeSpan span) {
    const uint16_t count = TimeSpanCount(span);
    std::string unit = LowerCase(TimeUnitName(TimeSpanUnit(span)));
    // Drops the plural "s" for a count of one: 1 and MINUTES give "1 minute". An unknown unit has
    // an empty name, which gives "5 " with a trailing space.
    if (count == 1 && !unit.empty())
        unit.pop_back();
    return std::to_string(count) + " " + unit;
}

// Multiplies in 64 bits because 65535 hours is about 2.4e11 ms, far beyond 32 bits. Any unit that
// is not seconds, hours or days is treated as minutes.
int64_t IntervalToMilliseconds(uint16_t count, int unit) {
    switch (unit) {
    case tuSeconds: return int64_t(count) * 1000;
    case tuHours: return int64_t(count) * 3600000;
    case tuDays: return int64_t(count) * MsPerDay;
    default: return int64_t(count) * 60000;
    }
}

TLock& DateFormatLock() {
    static TLock lock;
    return lock;
}

namespace {

// The locale's long time format without its time zone ("t"): the display shows wall-clock
// times only.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    // The 't' pattern letter is removed only outside single-quoted literals, and the quote
    // characters themselves are kept. A format such as "HH:mm:ss t" becomes "HH:mm:ss " and then,
    // after simplified(), "HH:mm:ss".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            result += c;
    }
    return result.simplified();
}

} // namespace

std::string DateTimeDisplayText(TDateTime dateTime) {
    // Held for the whole formatting call; other callers that take DateFormatLock are serialized
    // with this one.
    TLockGuard hold(DateFormatLock());
    const QLocale locale = QLocale::system();
    const QDateTime value = QDateTimeFromDateTime(dateTime);
    QString text = locale.toString(value.date(), QLocale::ShortFormat);
    // A value at exactly midnight is shown as a date only.
    if (value.time().msecsSinceStartOfDay() != 0)
        text += u' ' + locale.toString(value.time(), LongTimeFormatWithoutZone(locale));
    return text.toStdString();
}

// Takes the day number from date and the milliseconds within the day from time; the other half of
// each is ignored.
TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    int64_t day = 0, ignoredMs = 0, ignoredDay = 0, ms = 0;
    DecodeDayNumber(date, day, ignoredMs);
    DecodeDayNumber(time, ignoredDay, ms);
    return EncodeDayNumber(day, ms);
}

// ---- Text helpers --------------------------------------------------------------------------

std::string CapitalizeFirst(const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (value.isEmpty())
        return text;
    // A leading surrogate pair is upper-cased as one character rather than split. The rest is
    // lower-cased, so "hELLO" gives "Hello".
    const qsizetype first = value.at(0).isHighSurrogate() && value.size() > 1 ? 2 : 1;
    return (value.left(first).toUpper() + value.mid(first).toLower()).toStdString();
}

std::string ConvertInstanceBrackets(std::string text, bool toAngle) {
    for (char& c : text) {
        if (toAngle) {
            if (c == '[')
                c = '<';
            else if (c == ']')
                c = '>';
        } else {
            if (c == '<')
                c = '[';
            else if (c == '>')
                c = ']';
        }
    }
    return text;
}

// Each '&' becomes "&&", so "A&B" gives "A&&B".
std::string DoubleAmpersands(const std::string& text) {
    std::string result;
    for (char c : text) {
        result += c;
        if (c == '&')
            result += '&';
    }
    return result;
}

// Only the first '&' is removed, so "&&" gives "&".
std::string RemoveAmpersand(const std::string& text) {
    std::string result = text;
    if (size_t at = result.find('&'); at != std::string::npos)
        result.erase(at, 1);
    return result;
}

// Pads to at least five characters: 42 gives "00042", while 123456 is returned unchanged.
std::string ZeroPad5(int64_t number) {
    std::string text = std::to_string(number);
    if (text.size() < 5)
        text.insert(0, 5 - text.size(), '0');
    return text;
}

std::string PageNameFromCaption(const std::string& caption) {
    // Keeps the trimmed text before the first '(': "Disk (C:)" gives "Disk". With no '(', find
    // returns npos and substr keeps the whole caption.
    return Trim(std::string_view(caption).substr(0, caption.find('(')));
}

std::string ExtractExtensionText(const std::string& text) {
    // Uses the last dot: "a.b.txt" gives "txt", and text with no dot gives an empty string.
    size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : Trim(std::string_view(text).substr(dot + 1));
}

std::string JoinWithCommas(const std::vector<std::string>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += list[i];
    }
    return text;
}

// Escapes only angle brackets; '&' and quotes pass through. HtmlEscapeAll escapes all five
// characters.
std::string HtmlEscape(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '<')
            result += "&lt;";
        else if (c == '>')
            result += "&gt;";
        else
            result += c;
    }
    return result;
}

std::string HtmlEscapeAll(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\'': result += "&#39;"; break;
        default: result += c;
        }
    }
    return result;
}

std::string SafeFileName(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c == '/' || c == '\\')
            c = '_';
    return result;
}

std::string RepeatChar(char c, int count) { return count > 0 ? std::string(size_t(count), c) : std::string(); }

// Lines without '=' are left untouched; the others are replaced by whatever LineName returns for
// them.
void KeepNamesOnly(std::vector<std::string>& list) {
    for (auto& line : list)
        if (line.find('=') != std::string::npos)
            line = LineName(line);
}

// Returns the caption wrapped as " (…)" with a leading space, ready to append. For example,
// instance "C:" with prefix "Drive " gives " (Drive C:)". An empty instance gives an empty string.
std::string InstanceCaption(const std::string& instance, const std::string& totalInstanceText,
                            const std::string& prefix, const std::string& suffix) {
    if (instance.empty())
        return {};
    std::string caption;
    if (IsTotalInstance(instance))
        caption = totalInstanceText;
    else if (instance == "<All Instances>")
        caption = "All Instances";
    else
        caption = prefix + instance + suffix;
    // An object without a total text names its total by nothing: no empty parentheses.
    return caption.empty() ? std::string() : " (" + caption + ")";
}

// ---- Files and folders ---------------------------------------------------------------------

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string ExecutableFolder() {
    // Computed on first call only. If /proc/self/exe cannot be read, it uses the current folder at
    // that moment instead.
    static const std::string folder = [] {
        std::error_code error;
        fs::path exe = fs::read_symlink("/proc/self/exe", error);
        return error ? WithSlash(fs::current_path(error).string()) : WithSlash(exe.parent_path().string());
    }();
    return folder;
}

// Windows masks: "*" any run, "?" one character, nothing else special; case ignored.
bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy matching with backtracking to the last '*' only: on a mismatch, that star swallows
    // one more name character and matching resumes after it. For example, "a*c" against "abcc"
    // first fails at 'b', then retries from each later position until the last 'c' matches.
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    auto same = [](char a, char b) { return SameText(std::string_view(&a, 1), std::string_view(&b, 1)); };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
            ++n, ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc" matches "abc*".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

struct TMatch {
    std::string Name;
    fs::path Path;
};

// The entries of the mask's folder that match its last part, sorted by name ignoring case.
std::vector<TMatch> EntriesMatching(const std::string& pathMask) {
    const size_t slash = pathMask.rfind('/');
    // A mask with no slash searches the current folder, and a single leading slash means the root
    // folder.
    const fs::path folder = slash == std::string::npos ? fs::path(".")
                            : slash == 0               ? fs::path("/")
                                                       : fs::path(pathMask.substr(0, slash));
    std::string mask = slash == std::string::npos ? pathMask : pathMask.substr(slash + 1);
    if (mask == "*.*")
        mask = "*"; // as Windows reads it: names without a dot match too
    std::vector<TMatch> matches;
    std::error_code error;
    // A folder error ends the scan quietly, giving a partial or empty list rather than a failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (MatchesMask(name, mask))
            matches.push_back({std::move(name), it->path()});
    }
    std::sort(matches.begin(), matches.end(), [](const TMatch& a, const TMatch& b) {
        const std::string upperA = UpperCase(a.Name), upperB = UpperCase(b.Name);
        // Names equal apart from case are ordered by exact text, so the order is the same on every
        // run.
        return upperA != upperB ? upperA < upperB : a.Name < b.Name;
    });
    return matches;
}

} // namespace

std::string AppFolder() {
    // An environment variable, when set and not empty, overrides the executable's folder.
    if (const char* home = std::getenv("ZENTHARION_HOME"); home && *home)
        return WithSlash(home);
    return ExecutableFolder();
}

void SaveTextToFile(const std::string& text, const std::string& fileName) {
    std::string error;
    // The detailed error text from the inner overload is discarded; the box shows only the file
    // name.
    if (!SaveTextToFile(text, fileName, &error))
        Notifier().ShowBox(TBoxKind::Error, "Cannot save \"" + fileName + "\".");
}

std::string LoadTextFromFile(const std::string& fileName) {
    std::string text, error;
    // On failure the box is shown and the text is returned as the inner call left it.
    if (!LoadTextFromFile(fileName, text, &error))
        Notifier().ShowBox(TBoxKind::Error, "Cannot load \"" + fileName + "\".");
    return text;
}

std::string SetAsideAsBad(const std::string& fileName) {
    // Tries name.bad, then name.bad-2, and so on up to name.bad-999. It returns the new name, or
    // an empty string if every name is taken or the rename fails.
    for (int n = 1; n < 1000; ++n) {
        const std::string target = fileName + ".bad" + (n == 1 ? "" : "-" + std::to_string(n));
        std::error_code error;
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found)
            continue; // taken (a dangling link too), or unknown
        fs::rename(fileName, target, error);
        return error ? std::string() : target;
    }
    return {};
}

std::string FirstFileMatching(const std::string& mask) {
    const auto matches = EntriesMatching(mask);
    return matches.empty() ? std::string() : matches.front().Name;
}

namespace {

// Qt falls back to "files" and "info" below the current folder when it finds no home trash,
// which exists only when the user's data folder does. Make sure it does, and refuse a move
// that still ends up anywhere but an absolute trash folder.
bool MoveToTrash(const fs::path& path) {
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(QString::fromStdString(path.string()), &inTrash))
        return false;
    if (QDir::isAbsolutePath(inTrash))
        return true;
    // Rolls back the relative-path move: puts the file back at its original path, then removes the
    // info entry and the two folders Qt created.
    QFile::rename(inTrash, QString::fromStdString(path.string()));
    QFile::remove("info/" + QFileInfo(inTrash).fileName() + ".trashinfo");
    QDir().rmdir("files"); // only when empty
    QDir().rmdir("info");
    return false;
}

} // namespace

// Returns true when nothing matched. Directories are skipped, but a link to a directory is not,
// because symlink_status does not follow links.
bool DeleteToRecycleBin(const std::string& mask) {
    bool allMoved = true;
    for (const auto& match : EntriesMatching(mask)) {
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(match.Path, error)))
            continue;
        if (!MoveToTrash(match.Path))
            allMoved = false;
    }
    return allMoved;
}

bool IsLargeScreen() {
    // Returns false without a GUI application, where there is no screen to query.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Measures physical pixels: 1280x1024 at ratio 2 reads as 2560x2048.
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    return pixels.width() >= 1280 && pixels.height() >= 1024;
}

// ---- Datasource map of a connection pack ---------------------------------------------------

TDatasourceConnectionInfo::TDatasourceConnectionInfo(const std::string& text)
    : lines_(SplitLines(text)) {}

// Every line starting with '[' counts as a section header, whether or not it ends with ']'.
int TDatasourceConnectionInfo::SectionCount() const {
    int count = 0;
    for (const auto& line : lines_)
        if (line.starts_with('['))
            ++count;
    return count;
}

std::string TDatasourceConnectionInfo::SectionName(int index) const {
    for (const auto& line : lines_) {
        if (!line.starts_with('['))
            continue;
        if (index-- == 0)
            return line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
    }
    return {};
}

void TDatasourceConnectionInfo::GetValue(const std::string& section, const std::string& name,
                                         std::string& value) const {
    value.clear();
    const std::string header = "[" + section + "]";
    // The header must match the whole line exactly, so spaces or a different case mean the section
    // is not found.
    auto line = std::find(lines_.begin(), lines_.end(), header);
    if (line == lines_.end())
        return;
    for (++line; line != lines_.end() && !line->starts_with('['); ++line) {
        const size_t equals = line->find('=');
        // The key must equal the text before '=' exactly, with no trimming; the first matching
        // line wins, and the value keeps any spaces after '='.
        if (equals != std::string::npos && line->compare(0, equals, name) == 0) {
            value = line->substr(equals + 1);
            return;
        }
    }
}

} // namespace zt

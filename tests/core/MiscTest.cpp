/*
 * Checks the general helpers with table-driven cases. It covers name and number lookups in both
 * directions, colour arithmetic, packed time spans, date combining, text and list helpers, the
 * sectioned connection map, file loading, saving and searching, moving files to the trash, and the
 * large-screen check. Most tests loop over a case array and stream each input into the failure
 * message, so a failing row names itself. File tests work inside a TempProgramFolder, set
 * environment variables only for their scope through ScopedEnv, and collect error boxes through a
 * FakeNotifier. Each screen size runs in a child process through EXPECT_EXIT, so every case builds
 * a fresh QGuiApplication with its own off-screen screen.
 */
#include "console/core/Misc.h"

#include "tests/support/FakeNotifier.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace zt {

using test::ScopedEnv;

// ---- Name tables -------------------------------------------------------------------------

TEST(MiscNames, ComponentKinds) {
    // One row: a name, the kind number it must map to, and the canonical name that kind maps back
    // to.
    struct Case {
        const char* name;
        int kind;
        const char* canonical;
    };
    // Lookups ignore case and accept aliases such as "grid" for TABLE and "NeedleGauge" for
    // SPEEDOMETER. Unknown names, the empty name, "<NONE>" itself and a name with a leading space
    // all give kind 0, whose name is "<NONE>".
    const Case cases[] = {
        {"grid", 3, "TABLE"},         {"Table", 3, "TABLE"},     {"NeedleGauge", 8, "SPEEDOMETER"},
        {"speedometer", 8, "SPEEDOMETER"}, {"chart", 1, "CHART"}, {"LABEL", 11, "LABEL"},
        {"gauge", 7, "GAUGE"},        {"", 0, "<NONE>"},         {"Meter", 0, "<NONE>"},
        {"<NONE>", 0, "<NONE>"},      {" chart", 0, "<NONE>"},
    };
    // Both directions are checked, so an alias must round-trip to its canonical name rather than
    // to itself.
    for (const auto& c : cases) {
        EXPECT_EQ(ComponentKindFromName(c.name), c.kind) << c.name;
        EXPECT_EQ(ComponentKindName(c.kind), c.canonical) << c.name;
    }
    // Kinds outside the table give an empty name rather than "<NONE>"; 12 is one past LABEL's 11.
    EXPECT_EQ(ComponentKindName(12), "");
    EXPECT_EQ(ComponentKindName(-1), "");
}

TEST(MiscNames, TimeUnits) {
    struct Case {
        const char* name;
        int unit;
    };
    // Singular and plural forms in any case map to 0..3. An unknown name and the empty name fall
    // back to 1 (minutes), not to 0.
    const Case cases[] = {
        {"SECONDS", 0}, {"second", 0}, {"Minutes", 1}, {"minute", 1}, {"HOURS", 2},
        {"hour", 2},    {"day", 3},    {"DAYS", 3},    {"FORTNIGHT", 1}, {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeUnitFromName(c.name), c.unit) << c.name;
    // Names come back as upper-case plurals; 4 is one past DAYS and gives "".
    EXPECT_EQ(TimeUnitName(0), "SECONDS");
    EXPECT_EQ(TimeUnitName(3), "DAYS");
    EXPECT_EQ(TimeUnitName(4), "");
}

TEST(MiscNames, AlignmentChartStyleObjectTypeTotals) {
    // Left is 0 and Right is 1; "middle" is accepted for 2, whose canonical name is "Center".
    EXPECT_EQ(AlignmentFromName("right"), 1);
    EXPECT_EQ(AlignmentFromName("Left"), 0);
    EXPECT_EQ(AlignmentFromName("middle"), 2);
    EXPECT_EQ(AlignmentName(2), "Center");
    EXPECT_EQ(AlignmentName(3), "");
    // An out-of-range style (7) still gets a name, "Line", unlike the other tables, which give ""
    // past their end.
    EXPECT_EQ(ChartStyleFromName("area"), 1);
    EXPECT_EQ(ChartStyleFromName("Bar"), 0);
    EXPECT_EQ(ChartStyleName(1), "Area");
    EXPECT_EQ(ChartStyleName(7), "Line");
    // The empty type counts as an information type, so only a non-empty, different type is
    // excluded.
    EXPECT_FALSE(IsInformationObjectType("performance"));
    EXPECT_TRUE(IsInformationObjectType("INFORMATION"));
    EXPECT_TRUE(IsInformationObjectType(""));
    // Matching of total instances is exact and case-sensitive; "_Total" paired with a second part
    // other than "_Total" is not a total.
    for (const char* total : {"<Total>", "_Total", "_Total/_Total"})
        EXPECT_TRUE(IsTotalInstance(total)) << total;
    for (const char* other : {"_total", "<TOTAL>", "Total", "_Total/0", ""})
        EXPECT_FALSE(IsTotalInstance(other)) << other;
    // Severity names carry their number as a prefix, starting at index 1 here.
    EXPECT_STREQ(SeverityNames[1], "1 - Lowest");
    EXPECT_STREQ(SeverityNames[6], "6 - Extreme");
}

// ---- Colours -------------------------------------------------------------------------------

TEST(MiscColours, SeverityAndPriority) {
    // Expected colour for each severity 0..6, indexed by severity.
    const TColor bySeverity[] = {0xBB7777, 0x00FF00, 0x00FFBB, 0x00FFFF, 0x00CCFF, 0x0066FF, 0x0000FF};
    for (int severity = 0; severity <= 6; ++severity)
        EXPECT_EQ(SeverityColor(severity), bySeverity[severity]) << severity;
    // Severities outside 0..6 fall back to clLime.
    EXPECT_EQ(SeverityColor(7), clLime);
    EXPECT_EQ(SeverityColor(-1), clLime);
    // Text is matched by its leading number, so "4 - High" gives severity 4's colour. Text without
    // a number, whether empty or plain "High", gives the clLime fallback.
    EXPECT_EQ(SeverityColorFromText("4 - High"), 0x00CCFFu);
    EXPECT_EQ(SeverityColorFromText("6 - Extreme"), clRed);
    EXPECT_EQ(SeverityColorFromText(""), clLime);
    EXPECT_EQ(SeverityColorFromText("High"), clLime);
    // Priorities 1 and 2 have their own colours; 3 and any other value, such as 0, give clRed.
    EXPECT_EQ(PriorityColor(1), clYellow);
    EXPECT_EQ(PriorityColor(2), 0x00A0FFu);
    EXPECT_EQ(PriorityColor(3), clRed);
    EXPECT_EQ(PriorityColor(0), clRed);
}

TEST(MiscColours, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, result;
    };
    // Each row is a*b/c rounded half away from zero. So 1*1/2 gives 1, and the result is -1
    // whichever single operand is negative; 2/3 rounds to 1 and 1/3 to 0. A zero divisor and a
    // quotient too big for 32 bits both give -1. 65536*65536/4 = 1073741824 comes out exact, so
    // the product itself is held wider than 32 bits.
    const Case cases[] = {
        {1, 1, 2, 1},   {-1, 1, 2, -1},  {1, -1, 2, -1},  {1, 1, -2, -1}, {-1, -1, -2, -1},
        {1, 1, 3, 0},   {2, 1, 3, 1},    {-2, 1, 3, -1},  {5, 0, 7, 0},   {1, 1, 0, -1},
        {65536, 65536, 1, -1}, // does not fit 32 bits
        {65536, 65536, 4, 1073741824},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(MiscColours, Gradient) {
    // With one step, or at index 1, the result is the start colour; the index runs from 1 to steps
    // inclusive.
    EXPECT_EQ(GradientColor(0xBB5555, 0x552222, 1, 1), 0xBB5555u);
    EXPECT_EQ(GradientColor(0xBB5555, 0x552222, 3, 1), 0xBB5555u);
    // An index equal to steps gives the end colour exactly.
    EXPECT_EQ(GradientColor(0xBB5555, 0x552222, 3, 3), 0x552222u);
    // Halfway: 0x55 + (0x22 - 0x55) / 2 = 85 - 25.5, rounded away from zero to 59.
    EXPECT_EQ(GradientColor(0xBB5555, 0x552222, 3, 2), RGBColor(59, 59, 136));
    // Index 1 returns the start colour unchanged, so this pins the RGB value that clBtnFace
    // resolves to.
    EXPECT_EQ(GradientColor(clBtnFace, clWhite, 2, 1), RGBColor(212, 208, 200));

    struct Case {
        int steps, index;
        const char* text;
    };
    // An index below 1 or above steps throws std::out_of_range whose text names the allowed range,
    // even when steps is 0 and no index can be valid.
    const Case failures[] = {
        {1, 0, "ColorIndex can't be less than 1 or greater than 1"},
        {1, 2, "ColorIndex can't be less than 1 or greater than 1"},
        {10, 11, "ColorIndex can't be less than 1 or greater than 10"},
        {0, 0, "ColorIndex can't be less than 1 or greater than 0"},
    };
    // ADD_FAILURE runs only when no exception was thrown; an exception of another type escapes the
    // catch and fails the test.
    for (const auto& c : failures) {
        try {
            GradientColor(0xBB5555, 0x552222, c.steps, c.index);
            ADD_FAILURE() << "no range error for index " << c.index;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

// ---- Ids, time spans, dates ----------------------------------------------------------------

TEST(MiscIds, UniqueIdsAreDecimalAndDistinct) {
    // Ids from both threads go into one set, which drops repeats, so its final size counts the
    // distinct ids.
    std::set<std::string> ids;
    // Guards only the set; NewUniqueId is called outside the lock, so two threads call it at the
    // same time.
    std::mutex mutex;
    auto make = [&] {
        for (int i = 0; i < 500; ++i) {
            std::string id = NewUniqueId();
            // A failing ASSERT here returns from the lambda only, ending that thread's loop early;
            // the size check below then fails as well.
            ASSERT_GE(id.size(), 5u);
            ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
            std::lock_guard lock(mutex);
            ids.insert(id);
        }
    };
    // Two threads make 500 ids each, and 1000 distinct ids means no id repeated, whether within
    // one thread or across both.
    std::thread other(make);
    make();
    other.join();
    EXPECT_EQ(ids.size(), 1000u);
}

TEST(MiscTimeSpans, PackingTextDaysAndMilliseconds) {
    // 9999 = 0x270F fills the low 16 bits and the hours unit sits above them as 2, giving
    // 0x0002270F.
    const TPackedTimeSpan span = MakeTimeSpan(9999, tuHours);
    EXPECT_EQ(span, 0x0002270Fu);
    EXPECT_EQ(TimeSpanCount(span), 9999);
    EXPECT_EQ(TimeSpanUnit(span), tuHours);

    struct TextCase {
        uint16_t count;
        uint8_t unit;
        const char* text;
    };
    // The text is the count, then the unit in lower case, singular only for a count of exactly 1,
    // so 0 reads "0 seconds".
    const TextCase texts[] = {
        {1, tuMinutes, "1 minute"}, {10, tuMinutes, "10 minutes"}, {15, tuSeconds, "15 seconds"},
        {2, tuHours, "2 hours"},    {1, tuDays, "1 day"},          {0, tuSeconds, "0 seconds"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(TimeSpanText(MakeTimeSpan(c.count, c.unit)), c.text);

    // 43200 seconds, 720 minutes and 12 hours are each half a day.
    EXPECT_DOUBLE_EQ(TimeSpanToDays(MakeTimeSpan(43200, tuSeconds)), 0.5);
    EXPECT_DOUBLE_EQ(TimeSpanToDays(MakeTimeSpan(720, tuMinutes)), 0.5);
    EXPECT_DOUBLE_EQ(TimeSpanToDays(MakeTimeSpan(12, tuHours)), 0.5);
    EXPECT_DOUBLE_EQ(TimeSpanToDays(MakeTimeSpan(3, tuDays)), 3.0);
    // An unknown unit (9) converts to 0 days.
    EXPECT_DOUBLE_EQ(TimeSpanToDays(MakeTimeSpan(3, 9)), 0.0);

    struct MsCase {
        uint16_t count;
        int unit;
        int64_t ms;
    };
    // Milliseconds are count times unit length in 64 bits: 65535 days is 5,662,224,000,000 ms, far
    // beyond 32 bits. Unlike TimeSpanToDays, an unknown unit (17) counts as minutes here, so 2 of
    // it gives 120,000.
    const MsCase intervals[] = {
        {9999, tuHours, 35'996'400'000}, {5, tuDays, 432'000'000}, {1, tuDays, 86'400'000},
        {65535, tuDays, 5'662'224'000'000}, {15, tuSeconds, 15'000}, {2, tuMinutes, 120'000},
        {2, 17, 120'000},
    };
    for (const auto& c : intervals)
        EXPECT_EQ(IntervalToMilliseconds(c.count, c.unit), c.ms) << c.count << " of unit " << c.unit;
}

TEST(MiscDates, DisplayTextLeavesOutMidnight) {
    // EncodeDayNumber takes a day number and milliseconds since midnight.
    const TDateTime day = EncodeDayNumber(45000, 0); // 15 March 2023
    const std::string midnight = DateTimeDisplayText(day);
    // 13:04:05 expressed as milliseconds since midnight.
    const std::string afternoon = DateTimeDisplayText(EncodeDayNumber(45000, (13 * 3600 + 4 * 60 + 5) * 1000));
    // A value at midnight is shown as a date only, with no time part.
    EXPECT_EQ(midnight.find(':'), std::string::npos) << midnight;
    // rfind with position 0 checks a prefix: the afternoon text must begin with exactly the
    // midnight text, with the time following it.
    EXPECT_EQ(afternoon.rfind(midnight, 0), 0u) << afternoon;
    // Only minutes and seconds are checked, both zero-padded to two digits, so the hour's format
    // is left open.
    EXPECT_NE(afternoon.find("04:05"), std::string::npos) << afternoon;
}

TEST(MiscDates, CombineTakesDateOfFirstAndTimeOfSecond) {
    // The date is 05:00 on day 45000; the time is 23:59:59.999 on day 12.
    const TDateTime date = EncodeDayNumber(45000, 5 * 3600 * 1000);
    const TDateTime time = EncodeDayNumber(12, (23 * 3600 + 59 * 60 + 59) * 1000 + 999);
    int64_t day = 0, ms = 0;
    // The result keeps day 45000 and takes the full time of day from the second value, down to the
    // millisecond, ignoring its day 12.
    DecodeDayNumber(CombineDateTime(date, time), day, ms);
    EXPECT_EQ(day, 45000);
    EXPECT_EQ(ms, (23 * 3600 + 59 * 60 + 59) * 1000 + 999);
    // Before 30 December 1899 the fraction still counts forward from midnight.
    DecodeDayNumber(CombineDateTime(-3.0, 0.25), day, ms);
    // -3.0 with fraction 0.25 decodes to day -3 plus 6 hours, not to day -3 minus 6 hours.
    EXPECT_EQ(day, -3);
    EXPECT_EQ(ms, 6 * 3600 * 1000);
}

// ---- Text helpers --------------------------------------------------------------------------

TEST(MiscText, Helpers) {
    struct Case {
        std::string result, expected;
    };
    // CapitalizeFirst lower-cases the rest and handles multi-byte UTF-8 letters. RemoveAmpersand
    // drops a single '&' but keeps "&&". ZeroPad5 pads to five digits and never cuts longer
    // numbers. PageNameFromCaption drops the part in parentheses and trims spaces. HtmlEscape
    // leaves an existing "&amp;" alone, while HtmlEscapeAll escapes every ampersand, quote and
    // apostrophe. InstanceCaption gives "" for no instance, the total text for a total, the
    // bracket-free name for "<All Instances>", and otherwise prefix, instance and suffix, each
    // wrapped in " (...)".
    const Case cases[] = {
        {CapitalizeFirst("SECONDS"), "Seconds"},
        {CapitalizeFirst(""), ""},
        {CapitalizeFirst("éTÉ"), "Été"},
        {ConvertInstanceBrackets("[All Instances]", true), "<All Instances>"},
        {ConvertInstanceBrackets("<All Instances>", false), "[All Instances]"},
        {DoubleAmpersands("R&D & Co"), "R&&D && Co"},
        {RemoveAmpersand("&File && more"), "File && more"},
        {RemoveAmpersand("none"), "none"},
        {ZeroPad5(42), "00042"},
        {ZeroPad5(123456), "123456"},
        {ZeroPad5(12345), "12345"},
        {PageNameFromCaption("CPU (Server1)"), "CPU"},
        {PageNameFromCaption("  Disks  "), "Disks"},
        {ExtractExtensionText("a.b. c "), "c"},
        {ExtractExtensionText("noext"), ""},
        {JoinWithCommas({"a", "b", "c"}), "a, b, c"},
        {JoinWithCommas({}), ""},
        {HtmlEscape("<b>&amp;</b>"), "&lt;b&gt;&amp;&lt;/b&gt;"},
        {HtmlEscapeAll("<a href=\"x\">Tom & Jerry's</a>"),
         "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"},
        {HtmlEscapeAll("&amp;"), "&amp;amp;"},
        {SafeFileName("a/b\\c"), "a_b_c"},
        {RepeatChar('-', 3), "---"},
        {RepeatChar('-', -2), ""},
        {InstanceCaption("", "Total", "Disk ", ":"), ""},
        {InstanceCaption("_Total", "All Disks", "Disk ", ":"), " (All Disks)"},
        {InstanceCaption("<Total>", "", "Disk ", ":"), ""}, // a total without a text: no "()"
        {InstanceCaption("<All Instances>", "All Disks", "Disk ", ":"), " (All Instances)"},
        {InstanceCaption("C", "All Disks", "Disk ", ":"), " (Disk C:)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected);
}

TEST(MiscText, ListHelpers) {
    // KeepNamesOnly cuts each entry at its first '='. So "a=b=c" keeps "a", "=x" becomes empty,
    // and an entry without '=' stays whole.
    std::vector<std::string> names{"Computer=Server", "plain", "a=b=c", "=x"};
    KeepNamesOnly(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Computer", "plain", "a", ""}));

    // Repeats are removed keeping the first occurrence and the original order; the comparison is
    // case-sensitive, so "B" survives.
    std::vector<std::string> lines{"b", "a", "b", "B", "a", "c"};
    RemoveDuplicateStrings(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"b", "a", "B", "c"}));

    int x = 0, y = 0;
    // Entries count as repeats only when both name and pointer match, so {"a", &y} stays next to
    // {"a", &x}.
    std::vector<std::pair<std::string, int*>> entries{{"a", &x}, {"a", &y}, {"a", &x}, {"b", &x}};
    RemoveDuplicateEntries(entries);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int*>>{{"a", &x}, {"a", &y}, {"b", &x}}));

    // Null pointers are collapsed too, leaving one nullptr at the place of the first.
    std::vector<int*> pointers{&y, &x, &y, nullptr, nullptr};
    RemoveDuplicatePointers(pointers);
    EXPECT_EQ(pointers, (std::vector<int*>{&y, &x, nullptr}));
}

// ---- Datasource map ------------------------------------------------------------------------

TEST(MiscDatasourceMap, WindowsPackMap) {
    // The map is INI-like text with CR LF line ends. A "[name]" line opens a section, and the
    // "name=value" lines under it belong to that section.
    const TDatasourceConnectionInfo info(
        "[WMI]\r\nComputer=Server\r\nUsername=User\r\nPassword=Password");
    EXPECT_EQ(info.SectionCount(), 1);
    EXPECT_EQ(info.SectionName(0), "WMI");
    // A section index past the end gives "" instead of failing.
    EXPECT_EQ(info.SectionName(1), "");

    struct Case {
        const char* section;
        const char* name;
        const char* value;
    };
    // Section and key names match case-sensitively; a missing section or key yields "".
    const Case cases[] = {
        {"WMI", "Username", "User"}, {"WMI", "Computer", "Server"}, {"WMI", "Password", "Password"},
        {"wmi", "Username", ""},     {"WMI", "username", ""},       {"WMI", "Port", ""},
        {"SQL", "Username", ""},
    };
    for (const auto& c : cases) {
        // The value is preset so the test shows that GetValue overwrites it with "" on a miss
        // rather than leaving it as it was.
        std::string value = "stale";
        info.GetValue(c.section, c.name, value);
        EXPECT_EQ(value, c.value) << c.section << "/" << c.name;
    }
}

TEST(MiscDatasourceMap, SectionsEndAtTheNextBracketLine) {
    // Lines may end in LF, CR or CR LF, and a "[]" line opens a third section with an empty name.
    const TDatasourceConnectionInfo info("[A]\nHost=Server\n\n[B]\rHost=Address\rUser=Login=x\n[]");
    EXPECT_EQ(info.SectionCount(), 3);
    EXPECT_EQ(info.SectionName(1), "B");
    EXPECT_EQ(info.SectionName(2), "");
    std::string value;
    info.GetValue("A", "User", value);
    EXPECT_EQ(value, ""); // B's line is not A's
    info.GetValue("B", "User", value);
    // Only the first '=' splits the key from the value, so the value keeps "Login=x".
    EXPECT_EQ(value, "Login=x");
    info.GetValue("B", "Host", value);
    EXPECT_EQ(value, "Address");
}

// ---- Files and folders ---------------------------------------------------------------------

TEST(MiscFiles, AppFolderFollowsTheEnvironment) {
    {
        test::TempProgramFolder folder;
        // With the temporary program folder in effect, AppFolder answers its path with a trailing
        // slash.
        EXPECT_EQ(AppFolder(), folder.Path() + "/");
        ScopedEnv withSlash("ZENTHARION_HOME", folder.Path() + "/");
        // A value that already ends in '/' does not get a second one.
        EXPECT_EQ(AppFolder(), folder.Path() + "/");
    }
    // An empty variable counts as unset, so AppFolder falls back to the folder of the running
    // executable, read here from /proc/self/exe.
    ScopedEnv empty("ZENTHARION_HOME", "");
    const std::string exeFolder = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(AppFolder(), exeFolder);
}

TEST(MiscFiles, SaveAndLoadReportFailuresInBoxes) {
    test::TempProgramFolder folder;
    test::FakeNotifier notifier;
    const std::string file = folder.File("Pages.pag");
    // Saving turns each LF into CR LF and adds a final line break.
    SaveTextToFile("<TEMPLATES>\n</TEMPLATES>", file);
    EXPECT_EQ(folder.ReadFile("Pages.pag"), "<TEMPLATES>\r\n</TEMPLATES>\r\n");
    // Loading returns the bytes as stored, without turning CR LF back into LF.
    EXPECT_EQ(LoadTextFromFile(file), "<TEMPLATES>\r\n</TEMPLATES>\r\n");
    EXPECT_TRUE(notifier.Boxes().empty());

    const std::string missing = folder.File("Missing.cfg");
    // A missing file loads as "" and records an error box rather than throwing.
    EXPECT_EQ(LoadTextFromFile(missing), "");
    // The path runs through an existing file, so the save cannot reach its folder and fails.
    const std::string unwritable = folder.File("Pages.pag/inside.txt"); // parent is a file
    SaveTextToFile("x", unwritable);
    // Both failures arrive as boxes in the order they happened: the load first, then the save.
    const auto boxes = notifier.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Cannot load \"" + missing + "\".");
    EXPECT_EQ(boxes[0].Kind, TBoxKind::Error);
    EXPECT_EQ(boxes[1].Text, "Cannot save \"" + unwritable + "\".");
    // The failed save leaves the earlier file untouched.
    EXPECT_EQ(folder.ReadFile("Pages.pag"), "<TEMPLATES>\r\n</TEMPLATES>\r\n");
}

TEST(MiscFiles, FirstFileMatchingIgnoresCaseAndSortsNames) {
    test::TempProgramFolder folder;
    // The names differ in case and include a hidden file, a double extension and literal square
    // brackets, to probe how masks match.
    for (const char* name : {"b.SO", "A.so", "c.so.bak", "Server [1].pag", "Server 1.pag", ".hidden.so"})
        folder.WriteFile(std::string("Datasources/WMI/") + name, "x");
    // A directory whose name matches a mask, to show that directories are returned too.
    fs::create_directories(folder.File("Datasources/WMI/dir.so"));
    const std::string base = folder.File("Datasources/WMI/");

    struct Case {
        const char* mask;
        const char* first;
    };
    // Matching ignores case ("B.*" finds "b.SO") and includes hidden files and directories; the
    // first match in sorted order is returned, so ".hidden.so" comes before "A.so". "[1]" matches
    // only literally: as a character class it would have found "Server 1.pag" first. No match
    // gives "".
    const Case cases[] = {
        {"*.so", ".hidden.so"},          {"?.so", "A.so"},       {"B.*", "b.SO"},
        {"dir*", "dir.so"},              {"*.bak", "c.so.bak"},  {"Server [1].pag", "Server [1].pag"},
        {"Server [?].pag", "Server [1].pag"}, {"*.dll", ""},     {"*.*", ".hidden.so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstFileMatching(base + c.mask), c.first) << c.mask;
    // A folder that does not exist gives "" rather than an error.
    EXPECT_EQ(FirstFileMatching(folder.File("NoSuchFolder/*")), "");
}

TEST(MiscFiles, DeleteToRecycleBinMovesMatchingFilesOnly) {
    test::TempProgramFolder folder;
    // Keep the trash inside the test's folder.
    ScopedEnv home("HOME", folder.Path());
    ScopedEnv data("XDG_DATA_HOME", folder.File("share"));
    folder.WriteFile("Datasources/Old/Old.so", "library");
    folder.WriteFile("Datasources/Old/Metrics.cfg", "catalogue");
    folder.WriteFile("Datasources/Old/Assistance/Help.htm", "help");

    // "*" moves only the files directly in the folder; the subfolder and its file stay, and moved
    // files land in Trash/files under their own names.
    EXPECT_TRUE(DeleteToRecycleBin(folder.File("Datasources/Old/*")));
    EXPECT_FALSE(fs::exists(folder.File("Datasources/Old/Old.so")));
    EXPECT_FALSE(fs::exists(folder.File("Datasources/Old/Metrics.cfg")));
    EXPECT_TRUE(fs::exists(folder.File("Datasources/Old/Assistance/Help.htm")));
    EXPECT_TRUE(fs::exists(folder.File("share/Trash/files/Old.so")));
    // A mask with nothing left to match still counts as success.
    EXPECT_TRUE(DeleteToRecycleBin(folder.File("Datasources/Old/*.so"))); // nothing left to move
}

TEST(MiscFiles, DeleteToRecycleBinLeavesFilesWhenThereIsNoTrash) {
    test::TempProgramFolder folder;
    // A plain file where a folder would be, so a trash path beneath it cannot be created.
    folder.WriteFile("NotAFolder", "x");
    folder.WriteFile("Work/keep.txt", "x");
    folder.WriteFile("Datasources/Old/Old.so", "library");
    ScopedEnv home("HOME", folder.Path());
    ScopedEnv data("XDG_DATA_HOME", folder.File("NotAFolder/share")); // cannot be created
    // The current directory is moved to Work, so anything the call leaves relative to it shows up
    // in the check below.
    const fs::path oldCurrent = fs::current_path();
    fs::current_path(folder.File("Work"));

    // With no usable trash the call reports failure and leaves the file where it was.
    EXPECT_FALSE(DeleteToRecycleBin(folder.File("Datasources/Old/*.so")));
    // Restored right away, so later tests run in the original directory even when an expectation
    // above failed.
    fs::current_path(oldCurrent);
    EXPECT_TRUE(fs::exists(folder.File("Datasources/Old/Old.so")));
    std::vector<std::string> left;
    // Work must hold only keep.txt afterwards.
    for (const auto& entry : fs::recursive_directory_iterator(folder.File("Work")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

// With no QGuiApplication built in this process, the answer is no.
TEST(MiscScreen, NoGuiApplicationMeansNoLargeScreen) { EXPECT_FALSE(IsLargeScreen()); }

namespace {

// Builds a QGuiApplication on an off-screen display of the given size and exits with 1 when
// IsLargeScreen says yes, 0 when it says no.
[[noreturn]] void ExitWithLargeScreenAnswer(const std::string& folder, int width, int height) {
    // Qt's offscreen platform reads its list of screens from the JSON file named by configfile.
    const std::string config = folder + "/screen.json";
    std::ofstream(config) << "{\"screens\":[{\"name\":\"S\",\"x\":0,\"y\":0,\"width\":" << width
                          << ",\"height\":" << height << ",\"logicalDpi\":96,\"dpr\":1}]}";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    int argc = 1;
    char name[] = "MiscTest";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // std::_Exit ends the child at once, without destructors or atexit handlers, so the exit code
    // is the only answer passed back.
    std::_Exit(IsLargeScreen() ? 1 : 0);
}

} // namespace

TEST(MiscScreen, LargeFromTwelveEightyByTenTwentyFour) {
    test::TempProgramFolder folder;
    struct Case {
        int width, height;
        bool large;
    };
    // Large needs a width of at least 1280 and a height of at least 1024; being one pixel short in
    // either is enough to fail.
    const Case cases[] = {{1280, 1024, true}, {1920, 1080, true}, {1279, 1024, false},
                          {1280, 1023, false}, {800, 800, false}};
    // EXPECT_EXIT runs the function in a child process, so each case gets a fresh application and
    // screen.
    for (const auto& c : cases)
        EXPECT_EXIT(ExitWithLargeScreenAnswer(folder.Path(), c.width, c.height),
                    testing::ExitedWithCode(c.large ? 1 : 0), "")
            << c.width << " x " << c.height;
}

} // namespace zt

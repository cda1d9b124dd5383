/*
 * Checks the metric catalogue lookups of loaded datasources. Each test installs the test
 * datasource library with a Metrics.cfg catalogue in a temporary program folder, calls
 * Datasource_LoadAll, then compares what the Datasource_* queries return and which boxes
 * FakeNotifier collected. The fixture sets the program locks before the test body runs and unloads
 * every datasource before clearing them, so each test starts and ends with nothing loaded.
 * Catalogues are written as plain XML or passed through EncryptMarkedText, and several tests
 * require both forms to answer alike. Most faults show up as notifier texts; only the shown
 * throwing lookups raise std::runtime_error.
 */
#include "console/core/MetricCatalog.h"

#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "console/core/Datasource.h"
#include "console/core/Misc.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestDatasource.h"

#include "TestPaths.h"

#include "common/TextFile.h"

#include <pugixml.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace zt {
namespace {

// The main catalogue holds two datasets. Processor has instance naming and three metrics: fixed
// bounds, "N/A"/"Datasource" bounds, and a lower-case textual TYPE. Memory has no instances.
// System is an information object whose INSTANCE-TOTAL is expected to be dropped and whose
// assistance path climbs out of its folder. Only cpu.htm is ever written, so missing.htm stays
// absent.
const char kCatalog[] = R"(<?xml version="1.0"?>
<DATASOURCE NAME="Cat" VERSION="2.1.0">
  <DATASET NAME="Performance">
    <OBJECT NAME="Processor" TYPE="Performance" HAS-INSTANCES="true" INSTANCE-NAME="CPU"
            INSTANCE-PREFIX="CPU " INSTANCE-SUFFIX=" core" INSTANCE-TOTAL="_Total">
      <METRIC ID="PctTime" NAME="% Processor Time" SUFFIX="%" INITIAL-REFRESHES="2"
              RECORD-HISTORY="false" LEFT-AXIS="Percent">
        <BOUNDS MIN="0" MAX="100.5"/>
        <DESCRIPTION>Share of time the processor is busy.</DESCRIPTION>
        <ASSISTANCE FILE="cpu.htm"/>
      </METRIC>
      <METRIC ID="Queue" NAME="Queue Length" INITIAL-REFRESHES="1" INITIAL-REFRESHES-ON-CONNECTION="3">
        <BOUNDS MIN="N/A" MAX="Datasource" MAX-REFRESHED="true"/>
        <DESCRIPTION>Threads waiting.</DESCRIPTION>
      </METRIC>
      <METRIC ID="Name" NAME="Processor Name" TYPE="textual" INITIAL-REFRESHES="0">
        <DESCRIPTION>Its name.</DESCRIPTION>
        <ASSISTANCE FILE="missing.htm"/>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Memory" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Free" NAME="Free Memory" SUFFIX="MB" INITIAL-REFRESHES="1">
        <DESCRIPTION>Unused memory.</DESCRIPTION>
      </METRIC>
    </OBJECT>
  </DATASET>
  <DATASET NAME="Information">
    <OBJECT NAME="System" TYPE="Information" HAS-INSTANCES="false" INSTANCE-TOTAL="ignored">
      <METRIC ID="Os" NAME="Operating System" TYPE="TEXTUAL" INITIAL-REFRESHES="0">
        <BOUNDS MIN="Datasource" MIN-REFRESHED="true" MAX="12.5"/>
        <DESCRIPTION>The system.</DESCRIPTION>
        <ASSISTANCE FILE="../../evil.htm"/>
      </METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>
)";

// The fixture shares one program folder, notifier and lock set per test, and the tests reach them
// only through the Datasource_* functions.
class MetricCatalog : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so locks_ already exists when its
    // address is handed over.
    MetricCatalog() { SetProgramLocks(&locks_); }
    // Datasources are unloaded while the locks are still registered. The pointer is then cleared
    // so that nothing keeps the address of locks_ once the members are destroyed.
    ~MetricCatalog() override {
        Datasource_UnloadAll();
        SetProgramLocks(nullptr);
    }

    // Installs the test datasource under name with this catalogue file (bytes as given).
    void Install(const std::string& name, const std::string& catalogFile) {
        // Only the library goes in here. The catalogue is written separately, so tests can replace
        // Metrics.cfg and reload without reinstalling.
        program_.InstallDatasource(name, test::TestDatasource::LibraryPath());
        // The bytes are written unchanged, so enciphered, damaged or non-ASCII catalogues reach
        // the loader exactly as the test built them.
        program_.WriteFile("Datasources/" + name + "/Metrics.cfg", catalogFile);
    }

    // Declared first, locks_ is built before and destroyed after notifier_ and program_, because
    // members are destroyed in reverse order.
    ProgramLocks locks_;
    // Collects each box the loaders and lookups raise, so tests can check both the text and the
    // kind.
    test::FakeNotifier notifier_;
    // Removed first among the members at teardown, which is after the destructor body has already
    // unloaded every datasource.
    test::TempProgramFolder program_;
};

// Flattens every field of a TMetricInfo into one line, so whole infos compare as strings. Bools
// print as 0 or 1, and the four bound flags run together, e.g. "0101". Bounds go through
// std::to_string, so 100.5 prints as "100.500000".
std::string Render(const TMetricInfo& i) {
    return i.DisplayName + "|" + std::to_string(i.Textual) + "|" + std::to_string(i.Min) + "|" +
           std::to_string(i.Max) + "|" + std::to_string(i.MinFromDatasource) +
           std::to_string(i.MaxFromDatasource) + std::to_string(i.MinRefreshed) +
           std::to_string(i.MaxRefreshed) + "|" + i.Suffix + "|" + i.Description + "|" + i.LeftAxis +
           "|" + std::to_string(i.InitialRefreshes) + "/" + std::to_string(i.InitialRefreshesOnConnection) +
           "|" + std::to_string(i.HasAssistance) + std::to_string(i.RecordHistory);
}

// A fixed list of queries, each answer as one line.
std::vector<std::string> Answers(const std::string& datasource) {
    // Builds 13 lines for kCatalog: 1 version, 5 listed (2 datasets, 2 Performance objects, 1
    // Information object), 1 find, 1 type, 3 infos, 1 id and 1 textual.
    std::vector<std::string> answers;
    std::string text;
    Datasource_GetVersion(datasource, text);
    answers.push_back("version " + text);
    // One list receives all three listings because, as the later test shows,
    // Datasource_GetDatasets appends rather than replaces, and the objects calls are used the same
    // way.
    std::vector<std::string> list;
    Datasource_GetDatasets(datasource, list);
    Datasource_GetObjects(datasource, "Performance", list);
    Datasource_GetObjects(datasource, "Information", list);
    for (const std::string& item : list)
        answers.push_back("listed " + item);
    bool hasInstances = false;
    // A found object with instances reads "find 11": the bool result and the out flag each print
    // as one digit.
    answers.push_back("find " + std::to_string(Datasource_FindObject(datasource, "Performance", "Processor", hasInstances)) +
                      std::to_string(hasInstances));
    // kind starts at -1 so that a call which sets nothing would still show up as a different
    // answer.
    int kind = -1;
    std::string instanceName, prefix, suffix, total;
    Datasource_GetObjectType(datasource, "Information", "System", kind, instanceName, prefix, suffix, total);
    answers.push_back("type " + std::to_string(kind) + instanceName + prefix + suffix + total);
    for (const char* key : {"PctTime", "Queue", "Name"}) {
        TMetricInfo info;
        // Each metric is fetched by its ID (the false argument) into a fresh info, so no field
        // carries over between keys.
        Datasource_GetMetricInfo(datasource, "Performance", "Processor", key, false, info);
        answers.push_back("info " + Render(info));
    }
    std::string translated;
    // With false, the text given is a display name and the ID comes back, here "Queue".
    Datasource_TranslateMetricName(datasource, "Performance", "Processor", translated, false, "Queue Length");
    answers.push_back("id " + translated);
    answers.push_back("textual " + std::to_string(Datasource_IsMetricTextual(datasource, "Information", "System", "Os")));
    return answers;
}

// The same queries run against a plain load and an enciphered load, and every line must match.
TEST_F(MetricCatalog, PlainAndEncipheredCataloguesAnswerAlike) {
    Install("Cat", kCatalog);
    Datasource_LoadAll();
    const std::vector<std::string> plain = Answers("Cat");
    // Unloading is what makes the second Datasource_LoadAll read the rewritten file instead of
    // keeping the first index.
    Datasource_UnloadAll();

    const std::string enciphered = EncryptMarkedText(kCatalog, CatalogKeyDefault);
    // The enciphered text must start with the "ENC\r\n" marker, otherwise the second load would
    // not exercise the enciphered path at all.
    ASSERT_EQ(enciphered.compare(0, 5, "ENC\r\n"), 0);
    program_.WriteFile("Datasources/Cat/Metrics.cfg", enciphered);
    Datasource_LoadAll();
    EXPECT_EQ(Answers("Cat"), plain);
    // 13 is the count derived in Answers; a shorter list would mean some listing or lookup
    // returned nothing.
    EXPECT_EQ(plain.size(), 13u);
    EXPECT_EQ(plain[0], "version 2.1.0");
    EXPECT_EQ(plain[1], "listed Performance");
    // Neither the plain load nor the enciphered load may raise a box.
    EXPECT_TRUE(notifier_.Texts().empty());
}

// Reads each attribute of three metrics and checks how missing attributes fall back.
TEST_F(MetricCatalog, MetricInfoReadsBoundsCountsAndFlags) {
    Install("Cat", kCatalog);
    Datasource_LoadAll();
    TMetricInfo info;
    ASSERT_TRUE(Datasource_GetMetricInfo("Cat", "Performance", "Processor", "PctTime", false, info));
    EXPECT_EQ(info.DisplayName, "% Processor Time");
    EXPECT_EQ(info.Suffix, "%");
    EXPECT_EQ(info.Min, 0);
    EXPECT_EQ(info.Max, 100.5);
    EXPECT_EQ(info.InitialRefreshes, 2);
    EXPECT_EQ(info.InitialRefreshesOnConnection, 2); // absent: the same as INITIAL-REFRESHES
    EXPECT_FALSE(info.RecordHistory);
    EXPECT_EQ(info.LeftAxis, "Percent");
    EXPECT_EQ(info.Description, "Share of time the processor is busy.");
    EXPECT_TRUE(info.HasAssistance);
    EXPECT_FALSE(info.Textual);

    // Here the key is the display name (true), not the ID. The same info is reused, so fields the
    // metric sets must be overwritten.
    ASSERT_TRUE(Datasource_GetMetricInfo("Cat", "Performance", "Processor", "Queue Length", true, info));
    // "N/A" stores the largest single-precision value rather than 0; the float check confirms it
    // near 3.4e38.
    EXPECT_EQ(info.Min, MaxSingleValue); // "N/A": automatic, 3.4e38 and not 0
    EXPECT_FLOAT_EQ(float(info.Min), 3.4e38f);
    // "Datasource" stores 0 as the bound and raises the matching FromDatasource flag, with
    // MAX-REFRESHED read separately.
    EXPECT_EQ(info.Max, 0);
    EXPECT_FALSE(info.MinFromDatasource);
    EXPECT_TRUE(info.MaxFromDatasource);
    EXPECT_TRUE(info.MaxRefreshed);
    EXPECT_EQ(info.InitialRefreshesOnConnection, 3);
    EXPECT_TRUE(info.RecordHistory); // absent: true
    EXPECT_FALSE(info.HasAssistance);

    // MIN-REFRESHED works on the minimum side just as MAX-REFRESHED does on the maximum side,
    // alongside a fixed MAX.
    ASSERT_TRUE(Datasource_GetMetricInfo("Cat", "Information", "System", "Os", false, info));
    EXPECT_TRUE(info.MinFromDatasource);
    EXPECT_TRUE(info.MinRefreshed);
    EXPECT_EQ(info.Max, 12.5);
}

// The caller pre-fills every field, so the test shows which ones a BOUNDS-less metric leaves and
// which it resets.
TEST_F(MetricCatalog, AMetricWithoutBoundsLeavesTheCallersBoundsAlone) {
    Install("Cat", kCatalog);
    Datasource_LoadAll();
    TMetricInfo info;
    // Without BOUNDS, Min, Max, both refreshed flags and RecordHistory keep these caller values.
    // The FromDatasource flags and LeftAxis are reset.
    info.Min = -5;
    info.Max = 55;
    info.MinRefreshed = info.MaxRefreshed = true;
    info.RecordHistory = false;
    info.MinFromDatasource = info.MaxFromDatasource = true;
    info.LeftAxis = "old";
    ASSERT_TRUE(Datasource_GetMetricInfo("Cat", "Performance", "Processor", "Name", false, info));
    EXPECT_EQ(info.Min, -5);
    EXPECT_EQ(info.Max, 55);
    EXPECT_TRUE(info.MinRefreshed && info.MaxRefreshed);
    EXPECT_FALSE(info.RecordHistory);
    EXPECT_FALSE(info.MinFromDatasource || info.MaxFromDatasource);
    EXPECT_EQ(info.LeftAxis, "");
    // TYPE "textual": textual for the metric info, not for the exact test.
    EXPECT_TRUE(info.Textual);
    // Datasource_IsMetricTextual accepts only "TEXTUAL" as written, so Name ("textual") is false
    // and Os is true.
    EXPECT_FALSE(Datasource_IsMetricTextual("Cat", "Performance", "Processor", "Name"));
    EXPECT_TRUE(Datasource_IsMetricTextual("Cat", "Information", "System", "Os"));
    // Nothing matches: the info stays, apart from the texts that are cleared first.
    info.DisplayName = "kept?";
    // On a miss the call returns false. DisplayName is emptied and numeric fields such as Min are
    // left as they were.
    EXPECT_FALSE(Datasource_GetMetricInfo("Cat", "Performance", "Processor", "Nope", false, info));
    EXPECT_EQ(info.DisplayName, "");
    EXPECT_EQ(info.Min, -5);
}

// A metric's facts are kept once read: asked again, it answers as it did when read, into a new
// info as into one the caller filled (whose fields the metric does not set stay).
TEST_F(MetricCatalog, AMetricAskedAgainAnswersAsWhenFirstRead) {
    Install("Cat", kCatalog);
    // The first "\"Cat\"" in kCatalog is the root NAME, five characters, so Cat2 gets the same
    // content under its own root name.
    Install("Cat2", std::string(kCatalog).replace(std::string(kCatalog).find("\"Cat\""), 5, "\"Cat2\""));
    Datasource_LoadAll();
    // filled differs from a default info in every field the BOUNDS-less Name metric leaves alone.
    TMetricInfo filled;
    filled.Min = -5;
    filled.Max = 55;
    filled.MinRefreshed = filled.MaxRefreshed = true;
    filled.RecordHistory = false;
    filled.LeftAxis = "old";
    filled.InitialRefreshes = 9;
    const std::pair<const char*, const char*> metrics[] = {
        {"Processor", "PctTime"}, {"Processor", "Queue"}, {"Processor", "Name"}, {"System", "Os"}};
    auto answers = [&] {
        std::vector<std::string> lines;
        // Eight lines come out: indices 0–3 start from a default info and 4–7 from filled, in the
        // order PctTime, Queue, Name, Os.
        for (const TMetricInfo& start : {TMetricInfo{}, filled})
            for (const auto& [object, key] : metrics) {
                const std::string dataset = std::string(object) == "System" ? "Information" : "Performance";
                // Each query starts from a copy, so the previous answer never leaks into the next.
                TMetricInfo info = start;
                EXPECT_TRUE(Datasource_GetMetricInfo("Cat", dataset, object, key, false, info)) << key;
                lines.push_back(Render(info));
            }
        return lines;
    };
    // Another catalogue selected first: the first answers are read from the document.
    EXPECT_TRUE(Datasource_IsMetricTextual("Cat2", "Information", "System", "Os"));
    const std::vector<std::string> first = answers();
    // A second round, now against an already-indexed catalogue, must render identically.
    EXPECT_EQ(answers(), first);
    // Index 1 against 5 is Queue from default against filled. Index 2 against 6 is Name, which
    // keeps filled's bounds.
    EXPECT_NE(first[1], first[5]); // the filled info keeps what the metric does not set
    EXPECT_NE(first[2], first[6]);
}

// Covers object type details, failed lookups, name translation, appended listings, component
// reload and search among a list of datasources.
TEST_F(MetricCatalog, ObjectsNamesAndLookupsThatFindNothing) {
    Install("Cat", kCatalog);
    Datasource_LoadAll();
    int kind = -1;
    // Each out string starts as "x" so the test can tell overwritten fields from untouched ones.
    std::string instanceName = "x", prefix = "x", suffix = "x", total = "x";
    Datasource_GetObjectType("Cat", "Performance", "Processor", kind, instanceName, prefix, suffix, total);
    EXPECT_EQ(kind, PerformanceObject);
    EXPECT_EQ(instanceName + "|" + prefix + "|" + suffix + "|" + total, "CPU|CPU | core|_Total");
    Datasource_GetObjectType("Cat", "Information", "System", kind, instanceName, prefix, suffix, total);
    EXPECT_EQ(kind, InformationObject);
    // Even though System declares INSTANCE-TOTAL, an information object reports an empty total.
    EXPECT_EQ(total, ""); // information objects have no total
    // An unknown object throws, and the message text names the function and the object.
    try {
        Datasource_GetObjectType("Cat", "Performance", "X", kind, instanceName, prefix, suffix, total);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Datasource_GetObjectType: Object \"X\" not found");
    }
    // A failed Datasource_FindObject resets hasInstances to false, even though it started true.
    bool hasInstances = true;
    EXPECT_FALSE(Datasource_FindObject("Cat", "Performance", "X", hasInstances));
    EXPECT_FALSE(hasInstances);
    // A datasource that is not loaded is treated as having no such object.
    EXPECT_FALSE(Datasource_FindObject("NotLoaded", "Performance", "Processor", hasInstances));

    std::string result = "unchanged";
    // With true, the text is an ID. An unknown ID leaves the result untouched rather than emptying
    // it.
    Datasource_TranslateMetricName("Cat", "Performance", "Processor", result, true, "Nope");
    EXPECT_EQ(result, "unchanged");
    Datasource_TranslateMetricName("Cat", "Performance", "Processor", result, true, "Queue");
    EXPECT_EQ(result, "Queue Length");

    // The pre-existing entry stays first and the datasets follow in document order.
    std::vector<std::string> list{"kept"};
    Datasource_GetDatasets("Cat", list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "Performance", "Information"}));

    // The fields are datasource, dataset, object, the metric flag, then total, prefix and suffix.
    // With the flag set, all three strings are overwritten from Processor.
    TComponentCatalogInfo component{"Cat", "Performance", "Processor", true, "old total", "old prefix", "old suffix"};
    Datasource_ReloadComponentInfo(component);
    EXPECT_EQ(component.InstanceTotal + "|" + component.InstancePrefix + "|" + component.InstanceSuffix,
              "_Total|CPU | core");
    component = {"Cat", "Performance", "Memory", true, "t", "p", "s"}; // none of them present
    // Memory declares no instance attributes, so the caller's "t", "p" and "s" survive.
    Datasource_ReloadComponentInfo(component);
    EXPECT_EQ(component.InstanceTotal + component.InstancePrefix + component.InstanceSuffix, "tps");
    component = {"Cat", "Performance", "Processor", false, "t", "p", "s"}; // no metric: nothing
    Datasource_ReloadComponentInfo(component);
    EXPECT_EQ(component.InstanceTotal, "t");

    std::string found = "x";
    // The unloaded name is skipped and the first loaded datasource that holds the object is
    // reported.
    Datasource_FindForObjectAmong("Performance", "Memory", {"NotLoaded", "Cat"}, found);
    EXPECT_EQ(found, "Cat");
    // When no listed datasource has the object, the result is emptied rather than left as "Cat".
    Datasource_FindForObjectAmong("Performance", "Disk", {"NotLoaded", "Cat"}, found);
    EXPECT_EQ(found, "");
}

// Repeated names answer with the first in document order: a second dataset or OBJECT of the
// same name is searched after the first, a metric missing from the first OBJECT is found in the
// second, a missing attribute matches only the empty key, and names are compared exactly.
const char kRepeatedNames[] = R"(<DATASOURCE NAME="Rep" VERSION="1">
  <DATASET NAME="Set">
    <OBJECT NAME="Disk" INSTANCE-NAME="first disk">
      <METRIC ID="Read" NAME="Reads" TYPE="TEXTUAL"/>
      <METRIC ID="Read" NAME="Second Read"/>
      <METRIC NAME="No Id"/>
    </OBJECT>
    <OBJECT NAME="Disk" INSTANCE-NAME="second disk">
      <METRIC ID="Write" NAME="Writes" TYPE="textual"/>
      <METRIC ID="Read" NAME="Third Read"/>
    </OBJECT>
    <OBJECT NAME="disk" INSTANCE-NAME="lower disk">
      <METRIC ID="Read" NAME="Lower Read"/>
    </OBJECT>
  </DATASET>
  <DATASET NAME="Set">
    <OBJECT NAME="Disk" INSTANCE-NAME="third disk">
      <METRIC ID="Seek" NAME="Seeks"/>
      <METRIC ID="Write" NAME="Late Writes"/>
    </OBJECT>
    <OBJECT NAME="Net" INSTANCE-NAME="net">
      <METRIC ID="Sent" NAME="Reads"/>
    </OBJECT>
  </DATASET>
  <OTHER NAME="Other">
    <OBJECT NAME="Disk" INSTANCE-NAME="other disk"><METRIC ID="Read" NAME="Other Read"/></OBJECT>
  </OTHER>
</DATASOURCE>
)";

// The same cases run twice against a catalogue full of duplicate and near-duplicate names, then
// the datasource is reloaded with new content.
TEST_F(MetricCatalog, RepeatedNamesAnswerWithTheFirstInDocumentOrder) {
    Install("Rep", kRepeatedNames);
    Install("Cat", kCatalog);
    Datasource_LoadAll();
    struct TCase {
        const char* Dataset;
        const char* Object;
        std::string Key;
        bool ByName;
        const char* DisplayName; // "": not found
        bool Textual;            // TYPE in any case
        bool ExactlyTextual;     // Datasource_IsMetricTextual (by ID)
    };
    // Names are compared as whole std::string values. The key "Read" followed by a NUL and "x"
    // (length 6) therefore matches nothing, while "" matches only the metric without an ID.
    // "Other" resolves even though its element is not DATASET.
    const TCase cases[] = {
        {"Set", "Disk", "Read", false, "Reads", true, true},
        {"Set", "Disk", "Write", false, "Writes", true, false},
        {"Set", "Disk", "Seek", false, "Seeks", false, false},
        {"Set", "Disk", "", false, "No Id", false, false},
        {"Set", "Disk", "Third Read", true, "Third Read", false, false},
        {"Set", "Disk", "Late Writes", true, "Late Writes", false, false},
        {"Set", "disk", "Read", false, "Lower Read", false, false},
        {"Set", "DISK", "Read", false, "", false, false},
        {"set", "Disk", "Read", false, "", false, false},
        {"Set", "Disk", "read", false, "", false, false},
        {"Set", "Net", "Reads", true, "Reads", false, false},
        {"Set", "Net", "Read", false, "", false, false},
        {"Other", "Disk", "Read", false, "Other Read", false, false},
        {"Set", "Disk", std::string("Read\0x", 6), false, "", false, false},
        {"Nope", "Disk", "Read", false, "", false, false},
    };
    // Each round asks the other datasource between the cases, so each case meets a catalogue
    // selected anew as well as one already indexed.
    for (const bool alternate : {false, true})
        for (const TCase& c : cases) {
            // Asking Cat first forces Rep's catalogue to be selected again before this case's
            // lookup.
            if (alternate) {
                EXPECT_TRUE(Datasource_IsMetricTextual("Cat", "Information", "System", "Os"));
            }
            TMetricInfo info;
            const bool found = Datasource_GetMetricInfo("Rep", c.Dataset, c.Object, c.Key, c.ByName, info);
            // A case expects a hit exactly when its DisplayName is non-empty.
            EXPECT_EQ(found, *c.DisplayName != '\0') << c.Object << "/" << c.Key;
            EXPECT_EQ(info.DisplayName, c.DisplayName) << c.Object << "/" << c.Key;
            EXPECT_EQ(info.Textual, c.Textual) << c.Object << "/" << c.Key;
            // Datasource_IsMetricTextual looks up by ID only, so the by-name cases skip it.
            if (!c.ByName) {
                EXPECT_EQ(Datasource_IsMetricTextual("Rep", c.Dataset, c.Object, c.Key), c.ExactlyTextual)
                    << c.Object << "/" << c.Key;
            }
        }

    std::string result = "unchanged";
    // Display name to ID: "Third Read" sits in the second Disk and still translates to "Read".
    Datasource_TranslateMetricName("Rep", "Set", "Disk", result, false, "Third Read");
    EXPECT_EQ(result, "Read");
    // ID to display name: the first "Write" is in the second Disk, giving "Writes", not "Late
    // Writes".
    Datasource_TranslateMetricName("Rep", "Set", "Disk", result, true, "Write");
    EXPECT_EQ(result, "Writes");
    int kind = -1;
    std::string instanceName, prefix, suffix, total;
    // Of the repeated Disk objects, the first one's INSTANCE-NAME answers.
    Datasource_GetObjectType("Rep", "Set", "Disk", kind, instanceName, prefix, suffix, total);
    EXPECT_EQ(instanceName, "first disk");
    Datasource_GetObjectType("Rep", "Other", "Disk", kind, instanceName, prefix, suffix, total);
    EXPECT_EQ(instanceName, "other disk");
    // Object names are case-sensitive here too: "DISK" matches nothing, and
    // Datasource_GetObjectType throws.
    EXPECT_THROW(Datasource_GetObjectType("Rep", "Set", "DISK", kind, instanceName, prefix, suffix, total),
                 std::runtime_error);

    // Loaded again, the datasource is read anew: nothing of the old catalogue's index answers.
    Datasource_UnloadAll();
    // The replacement catalogue keeps only one Disk metric and drops Net, so any stale index would
    // show through.
    program_.WriteFile("Datasources/Rep/Metrics.cfg",
                       "<DATASOURCE NAME=\"Rep\"><DATASET NAME=\"Set\"><OBJECT NAME=\"Disk\">"
                       "<METRIC ID=\"Read\" NAME=\"New Read\"/></OBJECT></DATASET></DATASOURCE>");
    Datasource_LoadAll();
    TMetricInfo info;
    EXPECT_TRUE(Datasource_GetMetricInfo("Rep", "Set", "Disk", "Read", false, info));
    EXPECT_EQ(info.DisplayName, "New Read");
    // Net existed only in the old file, so finding it would mean the old index was kept.
    EXPECT_FALSE(Datasource_GetMetricInfo("Rep", "Set", "Net", "Sent", false, info));
}

// Both Cat and Cat2 hold Processor, so the answer shows which datasource the package's order puts
// first.
TEST_F(MetricCatalog, FindForObjectTakesThePackagesDatasourcesInTheirOrder) {
    Install("Cat", kCatalog);
    Install("Cat2", std::string(kCatalog).replace(std::string(kCatalog).find("\"Cat\""), 5, "\"Cat2\""));
    program_.InstallPackage("Windows", test::kFixtureDir + "/TestPack.so");
    // The control file lists Missing, which is never installed, then Cat2 before Cat.
    program_.WriteFile("Packages/Windows/TestPack.control",
                       "Map=[Missing]\\r\\nComputer=Server\\r\\n[Cat2]\\r\\n[Cat]\\r\\n");
    Datasource_LoadAll();
    std::string found = "x";
    Datasource_FindForObject("Performance", "Processor", "Windows", found);
    // Cat2 wins over Cat, which it precedes in the control file.
    EXPECT_EQ(found, "Cat2");
    // No listed datasource holds Disk, so the result is emptied.
    Datasource_FindForObject("Performance", "Disk", "Windows", found);
    EXPECT_EQ(found, "");
    // A package whose pack cannot be loaded: the pack binding's failure reaches the caller.
    EXPECT_THROW(Datasource_FindForObject("Performance", "Processor", "NoSuchPackage", found),
                 std::runtime_error);
}

// Checks the raw catalogue text, assistance file reading and the error box for an unknown
// datasource.
TEST_F(MetricCatalog, CatalogueTextAndAssistanceFiles) {
    Install("Cat", kCatalog);
    // Written with a bare LF; the reader is expected to return CRLF line ends.
    program_.WriteFile("Datasources/Cat/Assistance/cpu.htm", "<p>Busy time</p>\n");
    // Written outside the datasource's Assistance folder, reachable only by a path that climbs
    // upward.
    program_.WriteFile("evil.htm", "secret");
    Datasource_LoadAll();
    std::string text;
    Datasource_GetCatalogText("Cat", text);
    EXPECT_NE(text.find("<DATASOURCE NAME=\"Cat\""), std::string::npos);
    Datasource_GetAssistanceFile("Cat", "Performance", "Processor", text, "PctTime");
    EXPECT_EQ(text, "<p>Busy time</p>\r\n");
    text = "x";
    // A named assistance file that does not exist yields empty text and no box.
    Datasource_GetAssistanceFile("Cat", "Performance", "Processor", text, "Name"); // file missing
    EXPECT_EQ(text, "");
    // The "../../" path is refused with empty text, without a box.
    Datasource_GetAssistanceFile("Cat", "Information", "System", text, "Os"); // leaves its folder
    EXPECT_EQ(text, "");
    EXPECT_TRUE(notifier_.Texts().empty());

    // An unknown datasource empties the text and raises exactly one error box naming it.
    Datasource_GetCatalogText("Dog", text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(notifier_.Texts(),
              std::vector<std::string>{"Metric configuration file for datasource \"Dog\" not found."});
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
}

// GetCatalogMetrics returns display names in document order and optionally fills
// "name=description" lines.
TEST_F(MetricCatalog, CatalogMetricsListNamesInOrderWithTrimmedDescriptions) {
    Install("Cat", kCatalog);
    Datasource_LoadAll();
    // The leftover entry must vanish: the descriptions vector is replaced, not appended to.
    std::vector<std::string> descriptions{"left over"};
    EXPECT_EQ(GetCatalogMetrics("Cat", "Performance", "Processor", &descriptions),
              (std::vector<std::string>{"% Processor Time", "Queue Length", "Processor Name"}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"% Processor Time=Share of time the processor is busy.",
                                                      "Queue Length=Threads waiting.",
                                                      "Processor Name=Its name."}));
    EXPECT_EQ(GetCatalogMetrics("Cat", "Performance", "Memory"), std::vector<std::string>{"Free Memory"});
    // An unknown object gives an empty list and also empties the descriptions.
    EXPECT_TRUE(GetCatalogMetrics("Cat", "Performance", "Disk", &descriptions).empty());
    EXPECT_TRUE(descriptions.empty());
    EXPECT_TRUE(notifier_.Texts().empty());
}

// The catalogue declares windows-1252, and its non-ASCII bytes must come back as the UTF-8 strings
// expected below, whether the file is plain or enciphered.
TEST_F(MetricCatalog, WindowsCataloguesAreReadAsWindows1252) {
    const std::string catalog = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
                                "<DATASOURCE NAME=\"Fr\" VERSION=\"1\"><D NAME=\"S\"><OBJECT NAME=\"Processeur\">"
                                "<METRIC ID=\"T\" NAME=\"Temps \xE9\x63oul\xE9\" SUFFIX=\"\x80\" INITIAL-REFRESHES=\"1\">"
                                "<DESCRIPTION>Dur\xE9\x65 d\x92occupation \x96 en %</DESCRIPTION>"
                                "</METRIC></OBJECT></D></DATASOURCE>\r\n";
    Install("Fr", catalog);
    // The first "\"Fr\"" is the root NAME, four characters; the copy is renamed, then enciphered
    // whole.
    Install("FrEnc", EncryptMarkedText(std::string(catalog).replace(catalog.find("\"Fr\""), 4, "\"FrEnc\""),
                                       CatalogKeyDefault));
    Datasource_LoadAll();
    // The same expectations apply to both forms, so the encoding declaration must survive
    // enciphering.
    for (const char* datasource : {"Fr", "FrEnc"}) {
        TMetricInfo info;
        ASSERT_TRUE(Datasource_GetMetricInfo(datasource, "S", "Processeur", "T", false, info)) << datasource;
        EXPECT_EQ(info.DisplayName, "Temps \u00E9coul\u00E9") << datasource;
        EXPECT_EQ(info.Suffix, "\u20AC") << datasource;
        EXPECT_EQ(info.Description, "Dur\u00E9\x65 d\u2019occupation \u2013 en %") << datasource;
    }
}

// Four datasources each fail differently, or not at all, in reading the catalogue, yet all stay
// loaded.
TEST_F(MetricCatalog, UnreadableCataloguesLeaveTheDatasourceLoadedWithNothingToFind) {
    program_.InstallDatasource("NoFile", test::TestDatasource::LibraryPath());
    // Carries the enciphered marker but a body that does not decipher.
    Install("Damaged", "ENC\r\nAB\r\n");
    Install("Broken", "<DATASOURCE NAME=\"Broken\"><unclosed></DATASOURCE>");
    // Well-formed, but its root NAME differs from the installed name; it loads without a box.
    Install("Renamed", "<DATASOURCE NAME=\"Other\" VERSION=\"9\"/>");
    Datasource_LoadAll();
    // No catalogue failure unloads its datasource: all four names remain.
    EXPECT_EQ(Datasource_LoadedNames().size(), 4u);
    std::vector<std::string> texts = notifier_.Texts();
    // One box each for NoFile, Damaged and Broken, in that order; Renamed raises none.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Cannot load \"" + program_.File("Datasources/NoFile/Metrics.cfg") +
                            "\": No such file or directory.");
    EXPECT_EQ(texts[1], "The metric catalogue \"" + program_.File("Datasources/Damaged/Metrics.cfg") +
                            "\" cannot be read: its enciphered text is damaged.");
    // Only the prefix is checked for Broken, since the rest is the parser's own reason.
    EXPECT_EQ(texts[2].rfind("The metric catalogue \"" + program_.File("Datasources/Broken/Metrics.cfg") +
                                 "\" cannot be read: ",
                             0),
              0u);
    std::string version = "x";
    // A datasource whose catalogue failed answers every version query with an empty string.
    for (const char* name : {"NoFile", "Damaged", "Broken"}) {
        Datasource_GetVersion(name, version);
        EXPECT_EQ(version, "") << name;
    }
    // A root NAME that is not the installed name still answers, query after query.
    Datasource_GetVersion("Renamed", version);
    // Asked twice to show the answer holds across repeated selection.
    EXPECT_EQ(version, "9");
    Datasource_GetVersion("Renamed", version);
    EXPECT_EQ(version, "9");
}

// A catalogue that holds nothing, or something that is no file, is said with its reason: the
// datasource's pages would show nothing, and the user must know what to mend.
TEST_F(MetricCatalog, AnEmptyCatalogueOrOneThatIsNoFileIsSaidWithTheReason) {
    namespace fs = std::filesystem;
    const std::string file = program_.File("Datasources/Cat/Metrics.cfg");
    // Each case builds one kind of bad Metrics.cfg and gives the exact box expected for it.
    const struct Case {
        const char* Name;
        std::function<void()> Make;
        std::string Box;
    } cases[] = {
        {"0 bytes", [&] { program_.WriteFile("Datasources/Cat/Metrics.cfg", ""); },
         "The metric catalogue \"" + file + "\" cannot be read: it is empty."},
        {"blanks only", [&] { program_.WriteFile("Datasources/Cat/Metrics.cfg", "\r\n  \r\n"); },
         "The metric catalogue \"" + file + "\" cannot be read: it is empty."},
        {"a fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "Cannot load \"" + file + "\": Not a regular file."},
        {"a folder", [&] { fs::create_directories(file); }, "Cannot load \"" + file + "\": Is a directory."},
    };
    // The library is installed once; each case then replaces only the catalogue path.
    program_.InstallDatasource("Cat", test::TestDatasource::LibraryPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ignored;
        // Clears whatever the previous case left there — file, fifo or folder. The error_code form
        // means a missing path is not an exception.
        fs::remove_all(file, ignored);
        c.Make();
        // Cleared before loading, so each case sees only its own box.
        notifier_.Clear();
        Datasource_LoadAll();
        EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{c.Box});
        // Even with an unusable catalogue, the datasource stays loaded.
        EXPECT_EQ(Datasource_LoadedNames(), std::vector<std::string>{"Cat"});
        Datasource_UnloadAll();
    }
}

// A count or a fixed bound that is not a number in its range refuses the whole catalogue, as a
// damaged one is refused: a box names the value, and the datasource answers nothing from it.
// A package bringing such a catalogue is refused for the same reason.
TEST_F(MetricCatalog, ANumberOutOfItsRangeRefusesTheCatalogueNamingTheValue) {
    struct Case {
        const char* Attribute;
        const char* Value;
        const char* Expected;
    };
    // Counts must be whole numbers from 0 to 255. "1,5", "-1", "" and "nan" are all refused.
    const char* const count = "a whole number from 0 to 255";
    // Bounds must be one of the two keywords as written, or a finite value within single range. So
    // "n/a", "-inf" and "1e39" fail.
    const char* const bound = "\"N/A\", \"Datasource\" or a number a Single can hold";
    const Case cases[] = {
        {"INITIAL-REFRESHES", "300", count},  {"INITIAL-REFRESHES", "1,5", count},
        {"INITIAL-REFRESHES", "abc", count},  {"INITIAL-REFRESHES", "-1", count},
        {"INITIAL-REFRESHES", "", count},     {"INITIAL-REFRESHES-ON-CONNECTION", "nan", count},
        {"MIN", "abc", bound},                {"MAX", "1,5", bound},
        {"MAX", "nan", bound},                {"MIN", "-inf", bound},
        {"MAX", "1e39", bound},               {"MIN", "n/a", bound},
    };
    for (const Case& c : cases) {
        // Only MIN and MAX start with "M", which separates the bound cases from the two count
        // attributes.
        const bool onBounds = std::string(c.Attribute).rfind("M", 0) == 0;
        const std::string counts = onBounds ? "INITIAL-REFRESHES=\"1\""
                                            : std::string(c.Attribute) + "=\"" + c.Value + "\"";
        // A second character of 'I' means MIN, so MAX="0" supplies the other side, e.g. <BOUNDS
        // MAX="0" MIN="abc"/>.
        const std::string bounds = onBounds ? std::string("<BOUNDS ") +
                                                  (c.Attribute[1] == 'I' ? "MAX" : "MIN") + "=\"0\" " +
                                                  c.Attribute + "=\"" + c.Value + "\"/>"
                                            : "<BOUNDS MIN=\"0\" MAX=\"100\"/>";
        // The Good metric is valid, with bounds at the single range's edges, so refusing the file
        // must hide it as well.
        const std::string catalog = "<DATASOURCE NAME=\"Bad\" VERSION=\"1\"><D NAME=\"S\">"
                                    "<OBJECT NAME=\"O\"><METRIC ID=\"Good\" NAME=\"G\" INITIAL-REFRESHES=\"2\">"
                                    "<BOUNDS MIN=\"-3.4e38\" MAX=\"3.4e38\"/><DESCRIPTION/></METRIC>"
                                    "<METRIC ID=\"Queue\" NAME=\"Q\" " + counts + ">" + bounds +
                                    "<DESCRIPTION/></METRIC></OBJECT></D></DATASOURCE>";
        const std::string label = std::string(c.Attribute) + "=" + c.Value;
        Install("Bad", catalog);
        notifier_.Clear();
        Datasource_LoadAll();
        const std::string file = program_.File("Datasources/Bad/Metrics.cfg");
        // The reason names the value, the attribute and the metric ID, e.g. the value "300" of
        // INITIAL-REFRESHES of metric "Queue".
        const std::string why = std::string("the value \"") + c.Value + "\" of " + c.Attribute +
                                " of metric \"Queue\" is not " + c.Expected;
        EXPECT_EQ(notifier_.Texts(),
                  std::vector<std::string>{"The metric catalogue \"" + file + "\" cannot be read: " + why + "."})
            << label;
        TMetricInfo info;
        // Neither metric answers: one bad value refuses the whole catalogue, not just its metric.
        EXPECT_FALSE(Datasource_GetMetricInfo("Bad", "S", "O", "Good", false, info)) << label;
        EXPECT_FALSE(Datasource_GetMetricInfo("Bad", "S", "O", "Queue", false, info)) << label;
        std::string checked;
        // Datasource_CheckCatalogFile reports the same reason without the box's file prefix.
        EXPECT_FALSE(Datasource_CheckCatalogFile(file, checked)) << label;
        EXPECT_EQ(checked, why) << label;
        Datasource_UnloadAll();
    }
}

// The catalogues the packages ship, plain and enciphered, load without a word and every count
// and bound reads as its text says.
TEST_F(MetricCatalog, ShippedCataloguesLoadUnchanged) {
    // The catalogues come straight from the source tree, so this test follows whatever those files
    // hold.
    const std::pair<const char*, const char*> shipped[] = {
        {"WMI", "/packages/windows/datasources/WMI/Metrics.cfg"},
        {"Halvornex", "/packages/sqlserver/datasources/Halvornex/Metrics.cfg"}};
    for (const auto& [name, path] : shipped) {
        std::string text;
        ASSERT_TRUE(ReadFileBytes(test::kSourceDir + path, text, nullptr)) << path;
        pugi::xml_document expected;
        // An independent pugixml parse supplies the expected values to compare against the
        // loader's answers.
        ASSERT_TRUE(expected.load_string(text.c_str())) << path;
        for (const bool enciphered : {false, true}) {
            Install(name, enciphered ? EncryptMarkedText(text, CatalogKeyDefault) : text);
            notifier_.Clear();
            Datasource_LoadAll();
            EXPECT_TRUE(notifier_.Texts().empty()) << path;
            std::string why;
            EXPECT_TRUE(Datasource_CheckCatalogFile(program_.File(std::string("Datasources/") + name +
                                                                  "/Metrics.cfg"),
                                                    why))
                << why;
            int metrics = 0;
            // Every child of the root is walked as a dataset, whatever its element name, as the
            // loader does.
            for (pugi::xml_node set : expected.child("DATASOURCE").children())
                for (pugi::xml_node object : set.children("OBJECT"))
                    for (pugi::xml_node metric : object.children("METRIC")) {
                        TMetricInfo info;
                        const std::string id = metric.attribute("ID").value();
                        ASSERT_TRUE(Datasource_GetMetricInfo(name, set.attribute("NAME").value(),
                                                             object.attribute("NAME").value(), id,
                                                             false, info))
                            << id;
                        // Later duplicates of an ID are skipped, since the lookup returns the
                        // first metric with that ID.
                        if (info.DisplayName != metric.attribute("NAME").value())
                            continue; // a later metric of the same ID: the first one answers
                        ++metrics;
                        EXPECT_EQ(info.InitialRefreshes, metric.attribute("INITIAL-REFRESHES").as_int()) << id;
                        const pugi::xml_node bounds = metric.child("BOUNDS");
                        for (const auto& [side, value] : {std::pair{"MIN", info.Min}, std::pair{"MAX", info.Max}}) {
                            const std::string bound = bounds.attribute(side).value();
                            // Each bound is checked against its text: "N/A" reads as the single
                            // maximum, "Datasource" as 0, and a number as its parsed value. A
                            // metric with no BOUNDS is not checked.
                            if (bound == "N/A")
                                EXPECT_EQ(value, MaxSingleValue) << id << side;
                            else if (bound == "Datasource")
                                EXPECT_EQ(value, 0) << id << side;
                            else if (bounds)
                                EXPECT_EQ(value, std::stod(bound)) << id << side;
                        }
                    }
            // More than 50 counted metrics guards against a walk that silently matched almost
            // nothing.
            EXPECT_GT(metrics, 50) << path;
            Datasource_UnloadAll();
        }
    }
}

TEST_F(MetricCatalog, EachDatasourceAnswersFromItsOwnCatalogueWhateverItsRootName) {
    // A's catalogue carries B's name, and C's the same root name as B's: only the installed
    // name tells the three apart.
    Install("A", "<DATASOURCE NAME=\"B\" VERSION=\"1\"/>");
    Install("B", "<DATASOURCE NAME=\"B\" VERSION=\"2\"/>");
    Install("C", "<DATASOURCE NAME=\"B\" VERSION=\"3\"/>");
    Datasource_LoadAll();
    std::string version;
    // Alternating between the three names forces a reselect on every query, so a wrong cached
    // catalogue would give the wrong version.
    const std::pair<const char*, const char*> queries[] = {
        {"A", "1"}, {"B", "2"}, {"A", "1"}, {"C", "3"}, {"B", "2"}, {"C", "3"}, {"A", "1"}};
    for (const auto& [name, expected] : queries) {
        Datasource_GetVersion(name, version);
        EXPECT_EQ(version, expected) << name;
    }
}

} // namespace
} // namespace zt

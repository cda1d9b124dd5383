// The alarm model and "Alarms.dat": the exact layout written, reading it back (defaults for
// what is absent, unknown names, the float limit's text), damaged files set aside, copying an
// alarm and renaming a connection.
#include "console/alarms/Alarms.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

namespace zt {
namespace {

using test::TempProgramFolder;

// Load and Save with no argument use "Alarms.dat" in the temporary program folder held here, which
// FileText and WriteFile read and write directly.
class AlarmsFileTest : public ::testing::Test {
protected:
    // Add returns the new alarm's index, and Get turns that index into a pointer, which is
    // dereferenced here without a check.
    TAlarm& AddAlarm(TAlarms& alarms) { return *alarms.Get(alarms.Add()); }

    // A metric-value alarm with one action of each kind.
    TAlarm& AddMetricAlarm(TAlarms& alarms) {
        TAlarm& alarm = AddAlarm(alarms);
        alarm.Connections.ConnectionType = "Windows";
        alarm.Connections.Connections = {"Server A", "Server B"};
        // The fields in order are Datasource, Dataset, Object, Metric, Instance and Suffix. Only
        // the middle four reach the file, so the round trip expects the first and last back empty.
        alarm.MetricRecord = {"WMI", "Perf", "Processor", "% Processor Time", "_Total", "%"};
        alarm.Condition = TAlarmConditionType::GreaterThanOrEqualTo;
        // 0.1f is not exact in binary, and its 15-digit text is 0.100000001490116, as the layout
        // test expects.
        alarm.Value = 0.1f;
        alarm.TimeBased = true;
        alarm.Time = MakeTimeSpan(5, tuHours);
        alarm.TriggerOnce = false;
        alarm.Priority = TAlarmPriority::Medium;
        alarm.Enabled = false;
        // Actions.Add takes a kind and returns an index. The cast to the concrete action type
        // relies on Add having built an object of that kind.
        auto& exe = static_cast<TExeAlarmAction&>(*alarm.Actions.Get(
            alarm.Actions.Add(TAlarmActionKind::RunExe)));
        exe.ExeToRun = "/opt/tools/page me.sh";
        exe.ID = "11";
        auto& mail = static_cast<TEmailAlarmAction&>(*alarm.Actions.Get(
            alarm.Actions.Add(TAlarmActionKind::SendEmail)));
        mail.EmailAddresses = "a@example.org;b@example.org";
        // CR, LF, a quote, an ampersand and angle brackets test the escaping. CR LF is written as
        // &#13;&#10;, the quote as &quot;, & as &amp; and < as &lt;, while > is left as it is.
        mail.Message = "Line one\r\nLine \"two\" & <three>";
        mail.ID = "12";
        // A popup action has nothing but its ID, so it is written as a bare ACTION-POPUP element.
        alarm.Actions.Get(alarm.Actions.Add(TAlarmActionKind::PopupMessage))->ID = "13";
        return alarm;
    }

    std::string FileText() const { return program_.ReadFile("Alarms.dat"); }
    void WriteFile(const std::string& text) const { program_.WriteFile("Alarms.dat", text); }

    TempProgramFolder program_;
};

// The file uses two spaces per level and a fixed attribute order. Each connection name is followed
// by CR LF. A connection alarm gets no METRIC, CONDITION or TIME element and no TIME-BASED or
// TRIGGER-ONCE attribute, and empty elements close with " />".
TEST_F(AlarmsFileTest, WritesTheLayoutExactly) {
    TAlarms alarms;
    AddMetricAlarm(alarms);
    TAlarm& lost = AddAlarm(alarms);
    lost.Kind = atLostConnection;
    // A connection-wide alarm with no names writes INDIVIDUAL="False" and a self-closed
    // CONNECTIONS element.
    lost.Connections.Individual = false;
    lost.Connections.ConnectionType = "Windows";
    lost.Priority = TAlarmPriority::Low;
    alarms.Save();

    EXPECT_EQ(FileText(),
              "<ALARMS>\n"
              "  <ALARM TYPE=\"MetricValue\" PRIORITY=\"Medium\" ENABLED=\"False\" "
              "TIME-BASED=\"True\" TRIGGER-ONCE=\"False\">\n"
              "    <CONNECTION TYPE=\"Windows\" INDIVIDUAL=\"True\">\n"
              "      <CONNECTIONS>Server A\r\nServer B\r\n</CONNECTIONS>\n"
              "    </CONNECTION>\n"
              "    <METRIC DATASET=\"Perf\" OBJECT=\"Processor\" METRIC=\"% Processor Time\" "
              "INSTANCE=\"_Total\" />\n"
              "    <CONDITION TYPE=\"GreaterThanOrEqualTo\" VALUE=\"0.100000001490116\" />\n"
              "    <TIME VALUE=\"5\" TYPE=\"HOURS\" />\n"
              "    <ACTIONS>\n"
              "      <ACTION-EXE EXE-TO-RUN=\"/opt/tools/page me.sh\" ID=\"11\" />\n"
              "      <ACTION-EMAIL EMAIL-ADDRESSES=\"a@example.org;b@example.org\" "
              "MESSAGE=\"Line one&#13;&#10;Line &quot;two&quot; &amp; &lt;three>\" ID=\"12\" />\n"
              "      <ACTION-POPUP ID=\"13\" />\n"
              "    </ACTIONS>\n"
              "  </ALARM>\n"
              "  <ALARM TYPE=\"LostConnection\" PRIORITY=\"Low\" ENABLED=\"True\">\n"
              "    <CONNECTION TYPE=\"Windows\" INDIVIDUAL=\"False\">\n"
              "      <CONNECTIONS />\n"
              "    </CONNECTION>\n"
              "    <ACTIONS />\n"
              "  </ALARM>\n"
              "</ALARMS>\n");
}

TEST_F(AlarmsFileTest, RoundTripKeepsEveryStoredField) {
    TAlarms saved;
    AddMetricAlarm(saved);
    TAlarm& restored = AddAlarm(saved);
    restored.Kind = atRestoredConnection;
    restored.Connections.Connections = {"Server C"};
    saved.Save();

    TAlarms loaded;
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 2);
    const TAlarm& metric = *loaded.Get(0);
    EXPECT_EQ(metric.Kind, atMetricValue);
    // Load points each alarm's Owner at the list that read it.
    EXPECT_EQ(metric.Owner, &loaded);
    EXPECT_TRUE(metric.Connections.Individual);
    EXPECT_EQ(metric.Connections.ConnectionType, "Windows");
    EXPECT_EQ(metric.Connections.Connections, (std::vector<std::string>{"Server A", "Server B"}));
    EXPECT_EQ(metric.MetricRecord.Datasource, ""); // not stored
    EXPECT_EQ(metric.MetricRecord.Dataset, "Perf");
    EXPECT_EQ(metric.MetricRecord.Object, "Processor");
    EXPECT_EQ(metric.MetricRecord.Metric, "% Processor Time");
    EXPECT_EQ(metric.MetricRecord.Instance, "_Total");
    EXPECT_EQ(metric.MetricRecord.Suffix, ""); // not stored
    EXPECT_EQ(metric.Condition, TAlarmConditionType::GreaterThanOrEqualTo);
    EXPECT_EQ(metric.Value, 0.1f);
    EXPECT_TRUE(metric.TimeBased);
    EXPECT_EQ(metric.Time, MakeTimeSpan(5, tuHours));
    EXPECT_FALSE(metric.TriggerOnce);
    EXPECT_EQ(metric.Priority, TAlarmPriority::Medium);
    EXPECT_FALSE(metric.Enabled);
    ASSERT_EQ(metric.Actions.Count(), 3);
    EXPECT_EQ(static_cast<TExeAlarmAction&>(*metric.Actions.Get(0)).ExeToRun, "/opt/tools/page me.sh");
    const auto& mail = static_cast<TEmailAlarmAction&>(*metric.Actions.Get(1));
    EXPECT_EQ(mail.EmailAddresses, "a@example.org;b@example.org");
    EXPECT_EQ(mail.Message, "Line one\r\nLine \"two\" & <three>");
    EXPECT_EQ(metric.Actions.Get(2)->Kind, TAlarmActionKind::PopupMessage);
    EXPECT_EQ(metric.Actions.Get(0)->ID, "11");
    EXPECT_EQ(metric.Actions.Get(1)->ID, "12");
    EXPECT_EQ(metric.Actions.Get(2)->ID, "13");

    // A connection alarm reads back with the metric-value parts at their defaults.
    const TAlarm& connection = *loaded.Get(1);
    EXPECT_EQ(connection.Kind, atRestoredConnection);
    EXPECT_EQ(connection.Connections.Connections, std::vector<std::string>{"Server C"});
    EXPECT_EQ(connection.Condition, TAlarmConditionType::NotSet);
    EXPECT_EQ(connection.Value, 0.0f);
    // These are the values Load leaves for a connection alarm, because nothing metric-related is
    // written for one: condition NotSet, limit 0, one minute, and trigger once.
    EXPECT_EQ(connection.Time, MakeTimeSpan(1, tuMinutes));
    EXPECT_TRUE(connection.TriggerOnce);

    // Saving what was read writes the same text.
    const std::string first = FileText();
    loaded.Save();
    // The identical text shows that the float text reparses to the same float and that the
    // defaults add no attributes.
    EXPECT_EQ(FileText(), first);
}

// The limit is written as the float's general 15-digit form and reads back to the same float.
TEST_F(AlarmsFileTest, FloatLimitTextIsFifteenSignificantDigitsOfTheFloat) {
    struct Case {
        float Value;
        const char* Text;
    };
    // Whole values lose their point, as in 90, while 1/3 and values near the float maximum keep 15
    // significant digits. The exponent is written with a lower-case e and a signed power.
    for (const Case& c : {Case{0.1f, "0.100000001490116"}, Case{90.0f, "90"},
                          Case{-2.5f, "-2.5"}, Case{1.0f / 3, "0.333333343267441"},
                          Case{3.4e38f, "3.39999995214436e+38"}, Case{0.0f, "0"}}) {
        EXPECT_EQ(AlarmValueText(c.Value), c.Text);
        float back = -1;
        ASSERT_TRUE(AlarmValueFromText(c.Text, back)) << c.Text;
        EXPECT_EQ(back, c.Value) << c.Text;
    }
    float value = 7;
    // The refused inputs are a comma decimal, letters, a value beyond float range, NaN, a trailing
    // space and empty text.
    for (const char* bad : {"", "1,5", "abc", "1e39", "nan", "2 "})
        EXPECT_FALSE(AlarmValueFromText(bad, value)) << bad;
    // None of the six failures wrote to the output, so it still holds 7.
    EXPECT_EQ(value, 7.0f);
    // Old files may write exponents in capitals.
    ASSERT_TRUE(AlarmValueFromText("1E20", value));
    EXPECT_EQ(value, 1e20f);
}

TEST_F(AlarmsFileTest, AbsentAndUnknownValuesReadAsTheirDefaults) {
    WriteFile("<ALARMS>"
              "<ALARM TYPE=\"Something\" PRIORITY=\"Urgent\" TIME-BASED=\"1\">"
              "<CONNECTION TYPE=\"Windows\" INDIVIDUAL=\"false\"><CONNECTIONS/></CONNECTION>"
              "<METRIC DATASET=\"D\" OBJECT=\"O\" METRIC=\"M\"/>"
              "<CONDITION TYPE=\"greaterthan\" VALUE=\"5\"/>"
              "<TIME VALUE=\"70000\" TYPE=\"minute\"/>"
              "<ACTIONS><ACTION-POPUP ID=\"1\"/><action-exe EXE-TO-RUN=\"x\"/>"
              "<ACTION-SMS ID=\"3\"/><ACTION-EXE EXE-TO-RUN=\"/bin/true\"/></ACTIONS>"
              "</ALARM>"
              "<ALARM TYPE=\"LostConnection\" PRIORITY=\"Low\" ENABLED=\"FALSE\">"
              "<CONNECTION TYPE=\"\" INDIVIDUAL=\"TRUE\"><CONNECTIONS>A\rB\nC\r\n\r\nD</CONNECTIONS>"
              "</CONNECTION><ACTIONS/></ALARM>"
              "<ALARM TYPE=\"MetricValue\" TIME-BASED=\"False\" TRIGGER-ONCE=\"0\">"
              "<CONNECTION INDIVIDUAL=\"0\"><CONNECTIONS/></CONNECTION><METRIC/>"
              "<CONDITION VALUE=\"1\"/><TIME VALUE=\"3\" TYPE=\"fortnights\"/><ACTIONS/></ALARM>"
              "</ALARMS>");
    TAlarms alarms;
    alarms.Load();
    ASSERT_EQ(alarms.Count(), 3);

    const TAlarm& first = *alarms.Get(0);
    EXPECT_EQ(first.Kind, atMetricValue);
    EXPECT_EQ(first.Priority, TAlarmPriority::High);
    EXPECT_TRUE(first.Enabled);      // ENABLED absent
    EXPECT_TRUE(first.TimeBased);    // "1"
    EXPECT_TRUE(first.TriggerOnce);  // TRIGGER-ONCE absent
    EXPECT_FALSE(first.Connections.Individual);
    EXPECT_TRUE(first.Connections.Connections.empty());
    EXPECT_EQ(first.MetricRecord.Instance, "");
    EXPECT_EQ(first.Condition, TAlarmConditionType::NotSet); // names are case-sensitive
    EXPECT_EQ(first.Time, MakeTimeSpan(70000 - 65536, tuMinutes)); // kept in 16 bits
    ASSERT_EQ(first.Actions.Count(), 4);
    EXPECT_EQ(first.Actions.Get(0)->Kind, TAlarmActionKind::PopupMessage);
    EXPECT_EQ(first.Actions.Get(1)->Kind, TAlarmActionKind::PopupMessage); // other case
    EXPECT_EQ(first.Actions.Get(2)->Kind, TAlarmActionKind::PopupMessage); // unknown name
    EXPECT_EQ(first.Actions.Get(3)->Kind, TAlarmActionKind::RunExe);
    EXPECT_EQ(first.Actions.Get(2)->ID, "3");
    EXPECT_FALSE(first.Actions.Get(3)->ID.empty()); // no ID written: a fresh one

    const TAlarm& second = *alarms.Get(1);
    EXPECT_EQ(second.Kind, atLostConnection);
    EXPECT_EQ(second.Priority, TAlarmPriority::Low);
    EXPECT_FALSE(second.Enabled);
    EXPECT_EQ(second.Connections.Connections, (std::vector<std::string>{"A", "B", "C", "", "D"}));

    const TAlarm& third = *alarms.Get(2);
    EXPECT_FALSE(third.TriggerOnce);
    EXPECT_EQ(third.Time, MakeTimeSpan(3, tuMinutes)); // unknown unit
}

TEST_F(AlarmsFileTest, EmptyListWritesJustTheRootAndNoFileChangesNothing) {
    TAlarms alarms;
    AddAlarm(alarms);
    // With no file on disk, Load leaves the list as it was, so the alarm added before stays.
    alarms.Load(); // no file yet
    EXPECT_EQ(alarms.Count(), 1);
    alarms.Clear();
    alarms.Save();
    // An empty list is written as a self-closed root element only.
    EXPECT_EQ(FileText(), "<ALARMS />\n");
    AddAlarm(alarms);
    // Once the file exists, Load replaces the list instead of adding to it, so the alarm added
    // just before is gone.
    alarms.Load();
    EXPECT_EQ(alarms.Count(), 0);
}

// A file that cannot be parsed or converted stops the load with an error naming the fault;
// what was read before stays; the file is kept aside so the next save cannot overwrite it.
TEST_F(AlarmsFileTest, DamagedFileIsSetAsideAndTheLoadStops) {
    const std::string good = "<ALARM TYPE=\"LostConnection\"><CONNECTION INDIVIDUAL=\"True\">"
                             "<CONNECTIONS>S</CONNECTIONS></CONNECTION><ACTIONS/></ALARM>";
    struct Case {
        const char* Name;
        std::string Text;
        int KeptAlarms; // -1: the list is left as it was (nothing parsed)
        const char* Fault;
    };
    // Parse faults carry the parser's own text, and conversion faults carry "alarm N: " with N
    // counted from 1. KeptAlarms includes the alarm being read when the fault came up, because it
    // is already in the list: the good alarm plus the faulty one gives 2. The "missing TIME" case
    // shows TIME is required even when TIME-BASED is 0.
    const Case cases[] = {
        {"not xml", "<ALARMS><ALARM>", -1, "at offset"},
        {"empty file", "", -1, "No document element"},
        {"bad Boolean", "<ALARMS>" + good + "<ALARM TYPE=\"MetricValue\" TIME-BASED=\"maybe\"/></ALARMS>",
         2, "alarm 2: ALARM attribute TIME-BASED \"maybe\" is not a valid Boolean."},
        {"missing INDIVIDUAL", "<ALARMS><ALARM TYPE=\"LostConnection\"><CONNECTION/></ALARM></ALARMS>", 1,
         "alarm 1: CONNECTION attribute INDIVIDUAL is missing."},
        {"missing CONNECTIONS",
         "<ALARMS><ALARM TYPE=\"LostConnection\"><CONNECTION INDIVIDUAL=\"1\"/></ALARM></ALARMS>", 1,
         "alarm 1: element CONNECTIONS is missing."},
        {"bad limit",
         "<ALARMS>" + good + "<ALARM TIME-BASED=\"0\"><CONNECTION INDIVIDUAL=\"1\">"
         "<CONNECTIONS/></CONNECTION><METRIC/><CONDITION VALUE=\"ninety\"/></ALARM></ALARMS>",
         2, "alarm 2: CONDITION VALUE \"ninety\" is not a valid number."},
        {"missing TIME",
         "<ALARMS><ALARM TIME-BASED=\"0\"><CONNECTION INDIVIDUAL=\"1\"><CONNECTIONS/></CONNECTION>"
         "<METRIC/><CONDITION VALUE=\"1\"/></ALARM></ALARMS>",
         1, "alarm 1: element TIME is missing."},
    };
    for (const Case& c : cases) {
        // The folder is emptied between cases so that an "Alarms.dat.bad" left from the previous
        // case does not push the set-aside name on to another suffix.
        for (const auto& entry : std::filesystem::directory_iterator(program_.Path()))
            std::filesystem::remove(entry.path());
        WriteFile(c.Text);
        TAlarms alarms;
        // This alarm is what stays when the text cannot be parsed at all, which is the -1 case.
        alarms.Add();
        std::string error;
        try {
            alarms.Load();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // rfind with position 0 returning 0 means the message starts with this prefix.
        EXPECT_EQ(error.rfind("The alarms file \"" + program_.File("Alarms.dat") + "\" is damaged: ", 0), 0u)
            << c.Name << ": " << error;
        EXPECT_NE(error.find(c.Fault), std::string::npos) << c.Name << ": " << error;
        EXPECT_NE(error.find("Alarms.dat.bad"), std::string::npos) << c.Name << ": " << error;
        EXPECT_EQ(alarms.Count(), c.KeptAlarms < 0 ? 1 : c.KeptAlarms) << c.Name;
        // The damaged file is moved, not copied: "Alarms.dat" is gone, and its bytes sit unchanged
        // in the ".bad" file.
        EXPECT_FALSE(std::filesystem::exists(program_.File("Alarms.dat"))) << c.Name;
        EXPECT_EQ(program_.ReadFile("Alarms.dat.bad"), c.Text) << c.Name;
    }

    // A second damaged file does not replace the first one set aside.
    WriteFile("<broken");
    TAlarms alarms;
    EXPECT_THROW(alarms.Load(), std::runtime_error);
    EXPECT_EQ(program_.ReadFile("Alarms.dat.bad-2"), "<broken");
    alarms.Save();
    EXPECT_EQ(FileText(), "<ALARMS />\n");
}

// A file that is there but cannot be opened or read (root reads whatever its permissions say,
// so these fail another way) is set aside as a damaged one is: the next save must not replace
// the alarms it may still hold.
TEST_F(AlarmsFileTest, UnreadableFileIsSetAsideAndTheNextSaveLeavesItAlone) {
    namespace fs = std::filesystem;
    struct Case {
        const char* Name;
        std::function<void(const std::string& file)> Make;
        fs::file_type Kept; // what "Alarms.dat.bad" is afterwards (not following a link)
    };
    const Case cases[] = {
        {"a folder", [](const std::string& file) { fs::create_directory(file); }, fs::file_type::directory},
        {"a fifo with no writer", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a link to itself", [](const std::string& file) { fs::create_symlink(file, file); },
         fs::file_type::symlink},
    };
    const std::string file = program_.File("Alarms.dat"), kept = program_.File("Alarms.dat.bad");
    for (const Case& c : cases) {
        // The error_code overloads keep remove from throwing when nothing is there to remove.
        std::error_code ignored;
        fs::remove(file, ignored);
        fs::remove(kept, ignored);
        c.Make(file);
        TAlarms alarms;
        std::string error;
        try {
            alarms.Load();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        ASSERT_EQ(error.rfind("The alarms file \"" + file + "\" cannot be read: ", 0), 0u) << c.Name << ": " << error;
        ASSERT_NE(error.find("It was kept as \"" + kept + "\"."), std::string::npos) << c.Name << ": " << error;
        // The entry itself is set aside: a folder stays a folder, a fifo a fifo and a link a link.
        // symlink_status does not follow the link.
        ASSERT_EQ(fs::symlink_status(kept).type(), c.Kept) << c.Name;

        // After a change, Save writes a new regular "Alarms.dat" and leaves the set-aside entry
        // untouched.
        AddAlarm(alarms).Kind = atLostConnection; // a change made since start
        alarms.Save();
        EXPECT_EQ(fs::symlink_status(kept).type(), c.Kept) << c.Name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.Name;
    }
}

// Save takes an explicit path here. When it cannot be opened, the message names the path and the
// system's reason, and the list is left unchanged.
TEST_F(AlarmsFileTest, FailedSaveThrowsAndKeepsTheList) {
    TAlarms alarms;
    AddMetricAlarm(alarms);
    try {
        alarms.Save(program_.File("no such folder/Alarms.dat"));
        FAIL() << "the save should have failed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The alarms cannot be saved to \"" +
                                             program_.File("no such folder/Alarms.dat") +
                                             "\": No such file or directory.");
    }
    EXPECT_EQ(alarms.Count(), 1);
}

// A byte that is not valid UTF-8 is read as a single-byte Windows character and stored as UTF-8,
// so the one byte 0xE9 becomes the two bytes 0xC3 0xA9.
TEST_F(AlarmsFileTest, OldWindowsTextIsDecoded) {
    WriteFile("<ALARMS><ALARM TYPE=\"LostConnection\"><CONNECTION INDIVIDUAL=\"True\">"
              "<CONNECTIONS>Caf\xE9</CONNECTIONS></CONNECTION><ACTIONS/></ALARM></ALARMS>");
    TAlarms alarms;
    alarms.Load();
    ASSERT_EQ(alarms.Count(), 1);
    EXPECT_EQ(alarms.Get(0)->Connections.Connections, std::vector<std::string>{"Caf\xC3\xA9"});
}

// Only individual alarms are renamed, and only the first entry equal to the old name in each. The
// result is true when something changed, and the list is saved either way.
TEST_F(AlarmsFileTest, RenameConnectionChangesTheFirstEntryOfIndividualAlarmsAndSaves) {
    TAlarms alarms;
    TAlarm& twice = AddAlarm(alarms);
    twice.Connections.Connections = {"Old", "Other", "Old"};
    TAlarm& once = AddAlarm(alarms);
    once.Connections.Connections = {"Old"};
    TAlarm& packageWide = AddAlarm(alarms);
    packageWide.Connections.Individual = false;
    packageWide.Connections.Connections = {"Old"};

    EXPECT_TRUE(alarms.RenameConnection("Old", "New"));
    EXPECT_EQ(twice.Connections.Connections, (std::vector<std::string>{"New", "Other", "Old"}));
    EXPECT_EQ(once.Connections.Connections, std::vector<std::string>{"New"});
    EXPECT_EQ(packageWide.Connections.Connections, std::vector<std::string>{"Old"});
    EXPECT_NE(FileText().find("New\r\nOther\r\nOld\r\n"), std::string::npos);

    std::filesystem::remove(program_.File("Alarms.dat"));
    // The match is case-sensitive, so nothing changes and the result is false, yet the deleted
    // file is written again.
    EXPECT_FALSE(alarms.RenameConnection("old", "x")); // case-sensitive
    EXPECT_TRUE(std::filesystem::exists(program_.File("Alarms.dat"))); // saved all the same
}

TEST_F(AlarmsFileTest, AssignCopiesTheDefinitionWithNewActionIdsAndKeepsState) {
    TAlarms alarms;
    TAlarm& source = AddMetricAlarm(alarms);
    // This status entry on the source checks that Assign leaves the copy's StatusList empty.
    source.StatusList.Add(7, true, false, 1.5);
    TAlarm copy;
    // A new TAlarm starts individual and enabled. So after Assign, Enabled is still true even
    // though the source's is false, showing that Enabled is not copied.
    EXPECT_TRUE(copy.Connections.Individual);
    EXPECT_TRUE(copy.Enabled);
    copy.Assign(source);
    EXPECT_EQ(copy.Owner, &alarms);
    EXPECT_EQ(copy.Connections.Connections, source.Connections.Connections);
    EXPECT_EQ(copy.MetricRecord.Suffix, "%");
    EXPECT_EQ(copy.Value, source.Value);
    EXPECT_EQ(copy.Time, source.Time);
    EXPECT_EQ(copy.Priority, TAlarmPriority::Medium);
    EXPECT_TRUE(copy.Enabled);            // not copied
    EXPECT_EQ(copy.StatusList.Count(), 0); // not copied
    ASSERT_EQ(copy.Actions.Count(), 3);
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.Actions.Get(i)->Kind, source.Actions.Get(i)->Kind);
        EXPECT_NE(copy.Actions.Get(i)->ID, source.Actions.Get(i)->ID);
        ids.insert(copy.Actions.Get(i)->ID);
    }
    // Each copied action gets its own new ID, and the three IDs are all different from one
    // another.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(static_cast<TEmailAlarmAction&>(*copy.Actions.Get(1)).Message,
              "Line one\r\nLine \"two\" & <three>");
}

TEST(AlarmNames, TablesAndLookups) {
    EXPECT_EQ(AlarmKindName(atLostConnection), "LostConnection");
    // atMetricValueFromWidget has no name, so it has nothing to write as a TYPE.
    EXPECT_EQ(AlarmKindName(atMetricValueFromWidget), "");
    EXPECT_EQ(AlarmKindFromName("RestoredConnection"), atRestoredConnection);
    // Names must match exactly. An unknown kind name gives atMetricValue, an unknown priority
    // gives High, and an unknown action name given to KindFromName gives RunExe.
    EXPECT_EQ(AlarmKindFromName("lostconnection"), atMetricValue);
    EXPECT_EQ(ConditionFromName("LessThanOrEqualTo"), TAlarmConditionType::LessThanOrEqualTo);
    EXPECT_EQ(PriorityFromName("Low"), TAlarmPriority::Low);
    EXPECT_EQ(PriorityFromName("low"), TAlarmPriority::High);
    // PrioritySlot gives 3 for High and 1 for Low.
    EXPECT_EQ(PrioritySlot(TAlarmPriority::High), 3);
    EXPECT_EQ(PrioritySlot(TAlarmPriority::Low), 1);
    EXPECT_EQ(TAlarmActions::KindName(TAlarmActionKind::SendEmail), "Send Email");
    EXPECT_EQ(TAlarmActions::KindFromName("Popup Message"), TAlarmActionKind::PopupMessage);
    EXPECT_EQ(TAlarmActions::KindFromName("popup message"), TAlarmActionKind::RunExe);
    // The flag raises the popup's image index from 2 to 5.
    EXPECT_EQ(TAlarmActions::ImageIndex(TAlarmActionKind::PopupMessage, true), 5);
    EXPECT_EQ(TAlarmActions::ImageIndex(TAlarmActionKind::PopupMessage, false), 2);

    TMetricAndTimerStatusList statuses;
    statuses.Add(1, false, false, 0);
    statuses.Add(2, false, false, 0);
    // Adding an existing key drops the old entry and appends the new one. Key 2 therefore moves to
    // index 0, and key 1 now sits at index 1 with its new values.
    statuses.Add(1, true, true, 5); // replaces key 1, now last
    ASSERT_EQ(statuses.Count(), 2);
    EXPECT_EQ(statuses.Get(0)->Key, 2);
    EXPECT_TRUE(statuses.Get(1)->Fired);
    // Get with an index past the end returns nullptr.
    EXPECT_EQ(statuses.Get(2), nullptr);
    // Remove takes a key, not an index: with only two entries, index 2 does not exist, yet key 2
    // is no longer found afterwards.
    statuses.Remove(2);
    EXPECT_EQ(statuses.Find(2), nullptr);
    EXPECT_EQ(statuses.Find(1)->Since, 5);
}

} // namespace
} // namespace zt

// The WQL subset, the provider contract's helpers and the fake provider.
#include <gtest/gtest.h>

#include "datasources/wmi/provider/FakeWmiProvider.h"
#include "datasources/wmi/provider/Wql.h"

using namespace zt;

namespace {

using TNames = std::vector<std::string>;

// ParseWql keeps the query text as given, and keeps the class and property names in their own
// spelling and order, repeats included. Keywords match in any case, and any whitespace, tabs and
// line breaks included, may separate the parts.
TEST(Wql, ParsesTheFormsTheDatasourceSends) {
    struct TCase {
        std::string text;
        std::string className;
        TNames properties;
    };
    const TCase cases[] = {
        {"SELECT Name FROM Win32_PerfRawData_Tcpip_TCP", "Win32_PerfRawData_Tcpip_TCP", {"Name"}},
        {"SELECT DeviceID, Size FROM Win32_LogicalDisk", "Win32_LogicalDisk", {"DeviceID", "Size"}},
        {"SELECT Name, PercentProcessorTime, Timestamp_Object, Timestamp_PerfTime, "
         "Timestamp_Sys100NS, Frequency_Object, Frequency_PerfTime, Frequency_Sys100NS FROM "
         "Win32_PerfRawData_PerfOS_Processor",
         "Win32_PerfRawData_PerfOS_Processor",
         {"Name", "PercentProcessorTime", "Timestamp_Object", "Timestamp_PerfTime",
          "Timestamp_Sys100NS", "Frequency_Object", "Frequency_PerfTime", "Frequency_Sys100NS"}},
        {"select handle,Name , name from win32_process", "win32_process",
         {"handle", "Name", "name"}},
        {"  SeLeCt\tA,\r\nB\nfRoM  C  ", "C", {"A", "B"}},
    };
    for (const TCase& c : cases) {
        TWqlQuery query = ParseWql(c.text);
        EXPECT_EQ(query.Text, c.text);
        EXPECT_EQ(query.ClassName, c.className) << c.text;
        EXPECT_EQ(query.Properties, c.properties) << c.text;
    }
}

// Anything outside a SELECT of named properties FROM one class throws EWqlError. That covers a
// star, WHERE, a trailing semicolon, two names without a comma, a dotted or quoted class, a name
// starting with a digit, another verb and a truncated query.
TEST(Wql, RefusesEverythingOutsideTheSubset) {
    for (const char* text :
         {"", "SELECT", "SELECT FROM X", "SELECT A FROM", "SELECT A, FROM X", "SELECT * FROM X",
          "SELECT A FROM X WHERE A = 1", "SELECT A FROM X;", "SELECT A B FROM X",
          "UPDATE X SET A = 1", "SELECT A FROM X.Y", "SELECT 1A FROM X", "SELECT A FROM 'X'"}) {
        EXPECT_THROW(ParseWql(text), EWqlError) << text;
    }
    // The refusal carries the fixed message "Invalid query.".
    try {
        ParseWql("SELECT * FROM X");
    } catch (const EWqlError& e) {
        EXPECT_STREQ(e.what(), "Invalid query.");
    }
}

// UniqueProperties drops any name equal to an earlier one without regard to case and keeps the
// first spelling. Here a repeats A, B repeats b and NAME repeats Name, which leaves three names.
TEST(Wql, RepeatedPropertiesAreAnsweredOnceUnderTheirFirstSpelling) {
    TWqlQuery query = ParseWql("SELECT Name, A, b, a, B, NAME FROM X");
    EXPECT_EQ(query.UniqueProperties(), (TNames{"Name", "A", "b"}));
}

// Whole names are compared, so a prefix never matches: Nam against Name, or Win32_Process against
// Win32_Processor.
TEST(Wql, WmiNamesCompareWithoutRegardToCase) {
    EXPECT_TRUE(SameWmiName("Win32_Process", "WIN32_PROCESS"));
    EXPECT_FALSE(SameWmiName("Win32_Process", "Win32_Processor"));
    EXPECT_FALSE(SameWmiName("Name", "Nam"));
}

// SelectProperties answers with the query's names in query order and query spelling, so the first
// is deviceid, not DeviceID. A name the source lacks gets a null, and the repeated SIZE gets no
// second entry. Properties not asked for, like Extra, are left out.
TEST(WmiProvider, SelectPropertiesAnswersExactlyTheQueryInItsOrder) {
    TWmiObject source = MakeWmiObject({{"Size", TWmiValue::UInt(10)},
                                       {"DeviceID", TWmiValue::Text("/")},
                                       {"Extra", TWmiValue::Int(1)}});
    TWmiObject answer = SelectProperties(source, ParseWql("SELECT deviceid, Size, Missing, SIZE FROM D"));
    ASSERT_EQ(answer.Properties.size(), 3u);
    EXPECT_EQ(answer.Properties[0].Name, "deviceid");
    EXPECT_EQ(answer.Properties[0].Value, TWmiValue::Text("/"));
    EXPECT_EQ(answer.Properties[1].Value, TWmiValue::UInt(10));
    EXPECT_EQ(answer.Properties[2].Name, "Missing");
    EXPECT_TRUE(answer.Properties[2].Value.IsNull());
    // Find matches a name without regard to case and returns a pointer into Properties. It returns
    // null when the name is absent from the answer.
    EXPECT_EQ(answer.Find("DEVICEID"), &answer.Properties[0].Value);
    EXPECT_EQ(answer.Find("Extra"), nullptr);
}

TEST(WmiProvider, ValueTexts) {
    // A default value and a Null both print as empty text, yet they compare unequal. Arrays join
    // their items' texts with a comma, and booleans print as True.
    EXPECT_EQ(TWmiValue().ToText(), "");
    EXPECT_EQ(TWmiValue::Null().ToText(), "");
    EXPECT_EQ(TWmiValue::Int(-12).ToText(), "-12");
    EXPECT_EQ(TWmiValue::UInt(18446744073709551615ull).ToText(), "18446744073709551615");
    EXPECT_EQ(TWmiValue::Double(0.5).ToText(), "0.5");
    EXPECT_EQ(TWmiValue::Bool(true).ToText(), "True");
    EXPECT_EQ(TWmiValue::Array({TWmiValue::Int(3), TWmiValue::Text("x")}).ToText(), "3,x");
    EXPECT_TRUE(TWmiValue().IsEmpty());
    EXPECT_NE(TWmiValue(), TWmiValue::Null());
}

// The fake matches class names without regard to case. It adds timestamp and frequency values from
// its clock only for performance classes, and any other asked-for name it lacks comes back null.
TEST(FakeWmiProvider, AnswersRecordsFailsAndStampsPerformanceClasses) {
    TFakeWmiProvider fake;
    fake.SetClock({.PerfTime = 5, .PerfFrequency = 1000, .Sys100NS = 70, .Object = 9,
                   .ObjectFrequency = 10000000});
    fake.SetObjects("Win32_PerfRawData_PerfOS_Memory", {MakeWmiObject({{"PageReadsPerSec", TWmiValue::UInt(4)}})});
    fake.SetObjects("Win32_Process", {MakeWmiObject({{"Handle", TWmiValue::Text("1")}})});

    auto memory = ExecWql(fake, "SELECT Name, PageReadsPerSec, Timestamp_PerfTime, "
                                "Frequency_PerfTime, Timestamp_Sys100NS FROM "
                                "win32_perfrawdata_perfos_memory");
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_TRUE(memory[0].Find("Name")->IsNull());
    EXPECT_EQ(*memory[0].Find("PageReadsPerSec"), TWmiValue::UInt(4));
    EXPECT_EQ(*memory[0].Find("Timestamp_PerfTime"), TWmiValue::UInt(5));
    EXPECT_EQ(*memory[0].Find("Frequency_PerfTime"), TWmiValue::UInt(1000));
    EXPECT_EQ(*memory[0].Find("Timestamp_Sys100NS"), TWmiValue::UInt(70));

    // Advance counts in 100 ns units, so 10000000 is one second. Sys100NS grows by that amount,
    // and PerfTime grows by its frequency of 1000, going from 5 to 1005.
    fake.Advance(10000000); // one second
    auto later = ExecWql(fake, "SELECT Name, Timestamp_PerfTime, Timestamp_Sys100NS FROM "
                               "Win32_PerfRawData_PerfOS_Memory");
    EXPECT_EQ(*later[0].Find("Timestamp_PerfTime"), TWmiValue::UInt(1005));
    EXPECT_EQ(*later[0].Find("Timestamp_Sys100NS"), TWmiValue::UInt(10000070));

    // Information classes get no stamps; unknown classes answer nothing.
    auto process = ExecWql(fake, "SELECT Handle, Timestamp_PerfTime FROM Win32_Process");
    EXPECT_TRUE(process[0].Find("Timestamp_PerfTime")->IsNull());
    EXPECT_TRUE(ExecWql(fake, "SELECT Name FROM Win32_Nothing").empty());
    fake.RemoveClass("Win32_Process");
    EXPECT_TRUE(ExecWql(fake, "SELECT Handle FROM Win32_Process").empty());

    fake.FailQueries("Win32_Process", "Access denied.");
    EXPECT_THROW(ExecWql(fake, "SELECT Handle FROM Win32_Process"), TWmiError);
    // Connect counts every attempt, including the refused one. FailConnect with empty text clears
    // the failure.
    fake.FailConnect("RPC server unavailable.");
    EXPECT_THROW(fake.Connect(), TWmiError);
    fake.FailConnect("");
    EXPECT_NO_THROW(fake.Connect());
    EXPECT_EQ(fake.ConnectCount(), 2);
    // Six ExecWql calls ran, and each was recorded, including those against an unknown, a removed
    // or a failing class.
    EXPECT_EQ(fake.Queries().size(), 6u);
    EXPECT_EQ(fake.Queries().back(), "SELECT Handle FROM Win32_Process");
}

} // namespace

// The WS-Management provider's SOAP layer: the envelopes it sends, and how it reads answers
// written from the shapes of [MS-WSMV]'s protocol examples and DSP0227 (tests/datasources/wsman,
// each file naming its section), and what it refuses.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "TestPaths.h"
#include "common/TextFile.h"
#include "datasources/wmi/provider/wsman/WsmanSoap.h"

using namespace zt;

namespace {

// Reads a fixture from the source tree's wsman folder. A failed read is recorded as a test
// failure, and the empty bytes returned let the case go on to fail its own checks too.
std::string Fixture(const std::string& name) {
    std::string bytes, error;
    const std::string file = test::kSourceDir + "/tests/datasources/wsman/" + name;
    EXPECT_TRUE(ReadFileBytes(file, bytes, &error)) << file << ": " << error;
    return bytes;
}

// Short builders for expected values keep the case tables readable.
TWmiValue U(uint64_t v) { return TWmiValue::UInt(v); }
TWmiValue T(const char* v) { return TWmiValue::Text(v); }
TWmiValue B(bool v) { return TWmiValue::Bool(v); }
TWmiValue Null() { return TWmiValue::Null(); }
TWmiValue A(std::vector<TWmiValue> items) { return TWmiValue::Array(std::move(items)); }

// Returns its argument unchanged. Its only job is to give each braced list of properties the type
// std::vector<TWmiProperty> inside the nested case tables.
std::vector<TWmiProperty> Props(std::vector<TWmiProperty> properties) { return properties; }

// The text of the element at a path of local names below the envelope (prefixes as we write them).
std::string At(const pugi::xml_document& doc, const char* xpath) {
    // pugixml's XPath compares element names literally, prefixes included, without resolving
    // namespaces. A path that matches nothing yields an empty string, so a missing element shows
    // up as a mismatch rather than a crash.
    return doc.select_node(xpath).node().text().get();
}

// Returns the refusal text, or (accepted) when parsing succeeds. An exception of any other type
// escapes and is reported by gtest as an error of the test.
std::string RefusalOf(const std::string& response, const char* wql = "SELECT Handle FROM Win32_Process") {
    try {
        ParseWsmanResponse(response, ParseWql(wql));
    } catch (const EWsmanBadAnswer& e) {
        return e.what();
    }
    return "(accepted)";
}

// A bare EnumerateResponse with no EnumerationContext and with EndOfSequence set, so only the
// item's values decide whether the answer is refused.
const char* const kBodyStart =
    "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
    "xmlns:n='http://schemas.xmlsoap.org/ws/2004/09/enumeration' "
    "xmlns:w='http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd'><s:Body><n:EnumerateResponse><w:Items>";
const char* const kBodyEnd = "</w:Items><w:EndOfSequence/></n:EnumerateResponse></s:Body></s:Envelope>";

// Wraps the given properties as one XmlFragment item.
std::string OneProcess(const std::string& properties) {
    return kBodyStart + ("<w:XmlFragment>" + properties + "</w:XmlFragment>") + kBodyEnd;
}

} // namespace

TEST(WsmanSoap, TheEnumerateAsksForTheQueryWithEveryHeaderWindowsWants) {
    // Takes the address (URL, MessageID, timeout) and the WQL text. The test parses the result
    // back and checks each header by its path.
    const std::string envelope = WsmanEnumerateEnvelope(
        {"http://win-srv01:5985/wsman", "uuid:0AB58087-C2C3-0005-0000-000000010000",
         std::chrono::milliseconds(15000)},
        "SELECT Name, ThreadCount FROM Win32_PerfRawData_PerfProc_Process");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(envelope.c_str())) << envelope;
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/a:To"), "http://win-srv01:5985/wsman");
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/a:Action"),
              "http://schemas.xmlsoap.org/ws/2004/09/enumeration/Enumerate");
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/w:ResourceURI"),
              "http://schemas.microsoft.com/wbem/wsman/1/wmi/root/cimv2/*");
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/w:MaxEnvelopeSize"), "512000");
    // The 15000 milliseconds are written as seconds with three decimals.
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/w:OperationTimeout"), "PT15.000S");
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/a:MessageID"), "uuid:0AB58087-C2C3-0005-0000-000000010000");
    EXPECT_EQ(At(doc, "/s:Envelope/s:Header/a:ReplyTo/a:Address"),
              "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
    // The server may ignore Locale, while it must understand MaxEnvelopeSize.
    pugi::xml_node locale = doc.select_node("/s:Envelope/s:Header/w:Locale").node();
    EXPECT_STREQ(locale.attribute("xml:lang").value(), "en-US");
    EXPECT_STREQ(locale.attribute("s:mustUnderstand").value(), "false");
    EXPECT_STREQ(doc.select_node("/s:Envelope/s:Header/w:MaxEnvelopeSize").node()
                     .attribute("s:mustUnderstand").value(), "true");
    pugi::xml_node enumerate = doc.select_node("/s:Envelope/s:Body/n:Enumerate").node();
    // OptimizeEnumeration and MaxElements ask for the items in the Enumerate answer itself.
    EXPECT_TRUE(enumerate.child("w:OptimizeEnumeration"));
    EXPECT_STREQ(enumerate.child("w:MaxElements").text().get(), "32000");
    EXPECT_STREQ(enumerate.child("w:Filter").attribute("Dialect").value(),
                 "http://schemas.microsoft.com/wbem/wsman/1/WQL");
    EXPECT_STREQ(enumerate.child("w:Filter").text().get(),
                 "SELECT Name, ThreadCount FROM Win32_PerfRawData_PerfProc_Process");
}

TEST(WsmanSoap, PullAndReleaseCarryTheContextAndEscapeWhatTheyCarry) {
    // An IPv6 address in brackets and a 2500 ms timeout, to see both come through: unchanged in
    // To, and as PT2.500S.
    const TWsmanAddress address{"https://[fe80::1]:5986/wsman", "uuid:1", std::chrono::milliseconds(2500)};
    struct Case {
        const char* name;
        std::string envelope;
        const char* action;
        const char* context;
    };
    // The context holds <, & and >. The envelope must escape them, or load_string fails, and
    // pugixml hands back the unescaped text for comparison.
    const Case cases[] = {
        {"pull", WsmanPullEnvelope(address, "uuid:a<&>b"),
         "http://schemas.xmlsoap.org/ws/2004/09/enumeration/Pull", "/s:Envelope/s:Body/n:Pull/n:EnumerationContext"},
        {"release", WsmanReleaseEnvelope(address, "uuid:a<&>b"),
         "http://schemas.xmlsoap.org/ws/2004/09/enumeration/Release",
         "/s:Envelope/s:Body/n:Release/n:EnumerationContext"},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.envelope.c_str())) << c.name << ": " << c.envelope;
        EXPECT_EQ(At(doc, "/s:Envelope/s:Header/a:Action"), c.action) << c.name;
        EXPECT_EQ(At(doc, c.context), "uuid:a<&>b") << c.name;
        EXPECT_EQ(At(doc, "/s:Envelope/s:Header/w:OperationTimeout"), "PT2.500S") << c.name;
        EXPECT_EQ(At(doc, "/s:Envelope/s:Header/a:To"), "https://[fe80::1]:5986/wsman") << c.name;
    }
}

TEST(WsmanSoap, AnswersInEveryShapeBecomeTypedObjects) {
    struct Case {
        const char* fixture;
        const char* wql;
        std::vector<std::vector<TWmiProperty>> objects;
        std::string context;
        bool end;
    };
    // Each case pairs a fixture with its query and the objects expected, in order, with property
    // names and typed values. Property counts are compared, so a null value is told apart from a
    // missing property.
    const Case cases[] = {
        {"EnumerateProcesses.xml",
         "SELECT Handle, Name, ThreadCount, WorkingSetSize, ExecutablePath FROM Win32_Process",
         {Props({{"Handle", T("4")}, {"Name", T("System")}, {"ThreadCount", U(162)},
                 {"WorkingSetSize", U(151552)}, {"ExecutablePath", Null()}}),
          Props({{"Handle", T("1312")}, {"Name", T("svchost.exe")}, {"ThreadCount", U(17)},
                 {"WorkingSetSize", U(9437184)},
                 {"ExecutablePath", T("C:\\Windows\\system32\\svchost.exe & more")}})},
         "", true},
        {"EnumerateFragments.xml",
         "SELECT Name, Caption, LastBootUpTime, OSLanguage, Version FROM Win32_OperatingSystem",
         {Props({{"Name", T("Microsoft Windows Server 2022 Standard|C:\\Windows|\\Device\\Harddisk0\\Partition2")},
                 {"Caption", T("Microsoft Windows Server 2022 Standard")},
                 {"LastBootUpTime", T("20261214074512.483727+060")},
                 {"OSLanguage", U(1033)},
                 {"Version", Null()}})},
         "uuid:7E2C1D4B-1111-2222-3333-444455556666", false},
        {"PullAdapters.xml",
         "SELECT Index, IPEnabled, IPAddress FROM Win32_NetworkAdapterConfiguration",
         {Props({{"Index", U(7)}, {"IPEnabled", B(true)},
                 {"IPAddress", A({T("192.168.3.15"), T("fe80::3c1d:9e2f:1a0b:77c4")})},
                 {"GatewayCostMetric", A({U(0)})}, {"DNSServerSearchOrder", Null()}}),
          Props({{"Index", U(12)}, {"IPEnabled", B(false)}, {"IPAddress", Null()}})},
         "", true},
        {"EnumerateItemWithReference.xml", "SELECT DeviceID, Size, DriveType FROM Win32_LogicalDisk",
         {Props({{"DeviceID", T("C:")}, {"Size", U(126696288256)}, {"DriveType", U(3)}})}, "", true},
    };
    for (const Case& c : cases) {
        // The WQL is parsed into the query the answer is read against.
        TWsmanPage page = ParseWsmanResponse(Fixture(c.fixture), ParseWql(c.wql));
        // A finished enumeration has an empty context and EndOfSequence. The fragment fixture
        // instead carries a context and no end, so pulls would follow.
        EXPECT_EQ(page.Context, c.context) << c.fixture;
        EXPECT_EQ(page.EndOfSequence, c.end) << c.fixture;
        ASSERT_EQ(page.Objects.size(), c.objects.size()) << c.fixture;
        for (size_t i = 0; i < c.objects.size(); ++i) {
            // Counts are asserted before indexing, so a short object stops the case instead of
            // reading past its properties.
            ASSERT_EQ(page.Objects[i].Properties.size(), c.objects[i].size()) << c.fixture << " #" << i;
            for (size_t p = 0; p < c.objects[i].size(); ++p) {
                EXPECT_EQ(page.Objects[i].Properties[p].Name, c.objects[i][p].Name) << c.fixture;
                // On a mismatch, the message prints the value actually read, as text.
                EXPECT_EQ(page.Objects[i].Properties[p].Value, c.objects[i][p].Value)
                    << c.fixture << " #" << i << " " << c.objects[i][p].Name << ": "
                    << page.Objects[i].Properties[p].Value.ToText();
            }
        }
    }
}

// Each fault surfaces as EWsmanFault, with its subcode and the service's own reason text as
// what(). Of these two cases, IsTimedOut is true only for the TimedOut subcode.
TEST(WsmanSoap, AFaultIsReadWithItsSubcodeAndTheServicesOwnWords) {
    struct Case {
        const char* fixture;
        const char* subcode;
        const char* text;
        bool timedOut;
    };
    const Case cases[] = {
        {"FaultTimedOut.xml", "TimedOut",
         "The WS-Management service cannot complete the operation within the time specified in "
         "OperationTimeout.",
         true},
        {"FaultAccessDenied.xml", "AccessDenied", "Access is denied.", false},
    };
    for (const Case& c : cases) {
        try {
            ParseWsmanResponse(Fixture(c.fixture), ParseWql("SELECT Name FROM Win32_Process"));
            ADD_FAILURE() << c.fixture << ": no fault";
        } catch (const EWsmanFault& fault) {
            EXPECT_EQ(fault.Subcode, c.subcode) << c.fixture;
            EXPECT_STREQ(fault.what(), c.text) << c.fixture;
            EXPECT_EQ(fault.IsTimedOut(), c.timedOut) << c.fixture;
        }
    }
    // The Release answer is read the same way, so a fault in it is thrown.
    EXPECT_THROW(ParseWsmanReleaseResponse(Fixture("FaultAccessDenied.xml")), EWsmanFault);
}

TEST(WsmanSoap, WhatCannotBeReadIsRefusedWithWhatIsWrong) {
    // A Handle of kWsmanMaxEnvelopeSize digits reaches the limit by itself, so the whole envelope
    // exceeds it by the length of its wrapper.
    const std::string huge =
        OneProcess("<Handle>" + std::string(kWsmanMaxEnvelopeSize, '7') + "</Handle>");
    struct Case {
        const char* name;
        std::string response;
        const char* wql;
        std::string text;
    };
    // Most cases are read against this query, and the count cases fill in its ThreadCount.
    const char* const process = "SELECT Handle, ThreadCount FROM Win32_Process";
    // Each case gives the exact refusal text. Any document type declaration is refused, with or
    // without entities. Unsigned counts must run from 0 to 9223372036854775807, the largest signed
    // 64-bit value, while a signed property such as Bias only has to fit in 64 bits. Most texts
    // name the class and the property where the bad value sits.
    const Case cases[] = {
        {"a document type with an entity",
         "<?xml version='1.0'?><!DOCTYPE s:Envelope [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>" +
             OneProcess("<Handle>&x;</Handle>"),
         process, "The answer holds a document type declaration, which is refused."},
        {"a document type alone", "<!DOCTYPE html>" + OneProcess("<Handle>1</Handle>"), process,
         "The answer holds a document type declaration, which is refused."},
        {"not XML", "<html><body>Bad gateway", process,
         "The answer is not well-formed XML (Start-end tags mismatch at byte 22)."},
        {"not SOAP", "<html><body>It works!</body></html>", process,
         "The answer is not a SOAP envelope."},
        {"no enumeration", "<s:Envelope xmlns:s='x'><s:Body><Other/></s:Body></s:Envelope>", process,
         "The answer is neither an EnumerateResponse nor a PullResponse."},
        {"no context and no end",
         "<s:Envelope xmlns:s='x'><s:Body><n:PullResponse xmlns:n='y'/></s:Body></s:Envelope>",
         process, "The answer neither ends the enumeration nor says where it goes on."},
        {"a count below 0", OneProcess("<ThreadCount>-1</ThreadCount>"), process,
         "The answer holds \"-1\" in Win32_Process.ThreadCount, which is not a whole number from 0 "
         "to 9223372036854775807."},
        {"a count past 64 bits", OneProcess("<ThreadCount>99999999999999999999</ThreadCount>"), process,
         "The answer holds \"99999999999999999999\" in Win32_Process.ThreadCount, which is not a "
         "whole number from 0 to 9223372036854775807."},
        {"a count in words", OneProcess("<ThreadCount>many</ThreadCount>"), process,
         "The answer holds \"many\" in Win32_Process.ThreadCount, which is not a whole number from "
         "0 to 9223372036854775807."},
        {"a flag in words", OneProcess("<IPEnabled>yes</IPEnabled>"),
         "SELECT Index, IPEnabled FROM Win32_NetworkAdapterConfiguration",
         "The answer holds \"yes\" in Win32_NetworkAdapterConfiguration.IPEnabled, which is not "
         "true or false."},
        {"a bias past 64 bits", OneProcess("<Bias>-99999999999999999999</Bias>"),
         "SELECT Caption, Bias FROM Win32_TimeZone",
         "The answer holds \"-99999999999999999999\" in Win32_TimeZone.Bias, which is not a whole "
         "number of 64 bits."},
        {"a date that is none",
         OneProcess("<LastBootUpTime><cim:Datetime xmlns:cim='c'>yesterday</cim:Datetime></LastBootUpTime>"),
         "SELECT Name, LastBootUpTime FROM Win32_OperatingSystem",
         "The answer holds \"yesterday\", which is not a date and time."},
        {"an object where a value goes",
         OneProcess("<Handle><p:Owner xmlns:p='o'><p:Name>x</p:Name></p:Owner></Handle>"), process,
         "The answer holds an element <p:Owner> in Win32_Process.Handle where a value was expected."},
        {"larger than asked", huge, process,
         "The answer is larger than the 512000 bytes asked for."},
    };
    // Compares the whole refusal message, so any change of wording shows up here.
    for (const Case& c : cases)
        EXPECT_EQ(RefusalOf(c.response, c.wql), c.text) << c.name;
}

TEST(WsmanSoap, XmlSchemaDatesAndSpansBecomeDmtfText) {
    struct Case {
        const char* xs;
        const char* dmtf; // nullptr: refused
    };
    // Runs a converter over a table, and a case with nullptr must throw EWsmanBadAnswer.
    auto Check = [](const auto& cases, std::string (*convert)(const std::string&)) {
        for (const Case& c : cases) {
            if (c.dmtf)
                EXPECT_EQ(convert(c.xs), c.dmtf) << c.xs;
            else
                EXPECT_THROW(convert(c.xs), EWsmanBadAnswer) << c.xs;
        }
    };
    // Offsets become signed minutes: +01:00 gives +060 and -05:30 gives -330. A seven-digit
    // fraction keeps six digits, a time with no zone gets +000, and a value already in DMTF form
    // passes through. Refused are month 13, a space in place of T, a +15:00 offset, a point with
    // no digits, and empty text.
    const Case dates[] = {
        {"2026-12-16T04:19:03Z", "20261216041903.000000+000"},
        {"2026-12-16T04:19:03.5+01:00", "20261216041903.500000+060"},
        {"2026-12-14T07:45:12.4837271-05:30", "20261214074512.483727-330"},
        {"2026-12-16T04:19:03", "20261216041903.000000+000"},
        {"20261216041903.000000+060", "20261216041903.000000+060"}, // already DMTF
        {"2026-13-16T04:19:03Z", nullptr},
        {"2026-12-16 04:19:03Z", nullptr},
        {"2026-12-16T04:19:03+15:00", nullptr},
        {"2026-12-16T04:19:03.Z", nullptr},
        {"", nullptr},
    };
    Check(dates, DmtfFromXsDateTime);
    // Spans become eight digits of days, then hours, minutes, seconds and microseconds, ending in
    // :000. PT36H carries over into 1 day and 12 hours. Refused are nine digits of days, months,
    // years, a sign, a bare PT, fractional days, and designators out of order.
    const Case spans[] = {
        {"P1DT2H3M4.5S", "00000001020304.500000:000"},
        {"PT36H", "00000001120000.000000:000"},
        {"PT0.000001S", "00000000000000.000001:000"},
        {"P99999999D", "99999999000000.000000:000"},
        {"P100000000D", nullptr},
        {"P1M", nullptr},
        {"P1Y", nullptr},
        {"-P1D", nullptr},
        {"PT", nullptr},
        {"P1.5D", nullptr},
        {"PT1H1D", nullptr},
    };
    Check(spans, DmtfFromXsDuration);
}

// The WS-Management transport and the provider over it against the test server
// (tests/fixtures/wsman-server), an acceptor of its own process whose login, message encryption
// and channel bindings python3-winrm, a client written for real Windows servers, accepts;
// Kerberos against the test's own KDC.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "datasources/wmi/WmiDatasource.h"
#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/wsman/WsmanChannel.h"
#include "datasources/wmi/provider/wsman/WsmanProvider.h"
#include "tests/datasources/WmiTestCatalog.h"
#include "tests/datasources/WsmanTestServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

namespace zt {
namespace {

// An Enumerate of the processors as DSP0226 8.2 writes it, with [MS-WSMV]'s WMI resource URI
// and WQL dialect; OptimizeEnumeration asks for the items in the response itself (8.2.3).
std::string EnumerateEnvelope(const std::string& to) {
    // Written out by hand instead of through WsmanEnumerateEnvelope, so these tests exercise the
    // channel and the server without the SOAP layer's writer. `to` is pasted in unescaped, so it
    // must hold no XML special characters. The MessageID is the same on every send, and the
    // three-round test shows the server takes the repeats.
    return R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )"
           R"(xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" )"
           R"(xmlns:n="http://schemas.xmlsoap.org/ws/2004/09/enumeration" )"
           R"(xmlns:w="http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd"><s:Header><a:To>)" +
           to +
           R"(</a:To><w:ResourceURI s:mustUnderstand="true">http://schemas.microsoft.com/wbem/wsman/1/wmi/root/cimv2/*</w:ResourceURI>)"
           R"(<a:ReplyTo><a:Address s:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>)"
           R"(<a:Action s:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2004/09/enumeration/Enumerate</a:Action>)"
           R"(<w:MaxEnvelopeSize s:mustUnderstand="true">512000</w:MaxEnvelopeSize>)"
           R"(<a:MessageID>uuid:5A2B1C3D-0000-4000-8000-000000000001</a:MessageID>)"
           R"(<w:Locale xml:lang="en-US" s:mustUnderstand="false"/><w:OperationTimeout>PT15S</w:OperationTimeout>)"
           R"(</s:Header><s:Body><n:Enumerate><w:OptimizeEnumeration/><w:MaxElements>32000</w:MaxElements>)"
           R"(<w:Filter Dialect="http://schemas.microsoft.com/wbem/wsman/1/WQL">SELECT Name FROM Win32_PerfRawData_PerfOS_Processor</w:Filter>)"
           R"(</n:Enumerate></s:Body></s:Envelope>)";
}

// These mark the first and the last processor item. Finding both as plain text in what Exchange
// returns shows that the whole item list came back and that the channel unsealed it.
const char* const kAllProcessors = "<p:Name>0</p:Name>";
const char* const kLastProcessor = "<p:Name>_Total</p:Name>";

// Computed at each call, so every exchange gets its own twenty seconds instead of sharing one
// budget across a loop.
TWsmanDeadline InTwentySeconds() { return std::chrono::steady_clock::now() + std::chrono::seconds(20); }

// Case and separators aside: "AB:CD" and "abcd" are the same fingerprint.
std::string HexOnly(const std::string& text) {
    // Every non-hex character is dropped and the rest is lowercased, so a fingerprint printed with
    // colons or in capitals still appears as one run of digits. The cast to unsigned char keeps
    // isxdigit and tolower defined for bytes above 127.
    std::string hex;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// Each test gets a new temporary program folder. The server starts only when the test calls
// StartServer, so a test can first set up what the server needs, as the Kerberos test does with
// its realm and environment.
class WsmanServerTest : public ::testing::Test {
protected:
    // Replaces any server this fixture already started. Options such as Https or Realm decide how
    // the new one is started.
    void StartServer(const test::TWsmanServerOptions& options = {}) {
        server_ = std::make_unique<test::WsmanTestServer>(folder_.Path(), options);
    }
    // Every call makes a new channel, and the same computer string is both parsed for the endpoint
    // and stored in the login. The Kerberos test passes an empty user and password here and still
    // logs in, with the ticket from its cache.
    std::unique_ptr<IWsmanChannel> Channel(const std::string& computer, const std::string& user = test::kWsmanUser,
                                           const std::string& password = test::kWsmanPassword) const {
        return MakeWsmanChannel(ParseWsmanEndpoint(computer), TWmiLogin{computer, user, password});
    }
    // MakeWsmanChannel is handed over as the factory the provider makes its channels with. Connect
    // runs before the return, so ExecWql in the tests starts on a connected provider, and a
    // Connect that throws fails the test at this call.
    std::unique_ptr<TWsmanProvider> ConnectedProvider() const {
        const std::string computer = server_->Computer();
        auto provider = std::make_unique<TWsmanProvider>(
            ParseWsmanEndpoint(computer), TWmiLogin{computer, test::kWsmanUser, test::kWsmanPassword}, MakeWsmanChannel);
        provider->Connect();
        return provider;
    }
    // Addresses the envelope to the server's own URL and returns the answer as the channel hands
    // it back. A WS-Management fault comes back as such an answer, while a refused login or an
    // untrusted certificate throws TWmiError instead.
    std::string Enumerate(IWsmanChannel& channel) const {
        return channel.Exchange(EnumerateEnvelope(ParseWsmanEndpoint(server_->Computer()).Url()), InTwentySeconds());
    }

    // Declared before server_, so it is destroyed after it: the server goes away before the folder
    // it was given.
    test::TempProgramFolder folder_;
    std::unique_ptr<test::WsmanTestServer> server_;
};

TEST_F(WsmanServerTest, NtlmLogsInOnceAndSealsEveryEnvelopeAsTheServerExpects) {
    StartServer();
    const auto channel = Channel(server_->Computer());
    // Three Enumerates go over one channel. The log must then hold a single login but three sealed
    // envelopes, so the login is kept and reused while each envelope is sealed on its own.
    for (int i = 0; i < 3; ++i) {
        const std::string answer = Enumerate(*channel);
        EXPECT_NE(answer.find(kAllProcessors), std::string::npos) << answer;
        EXPECT_NE(answer.find(kLastProcessor), std::string::npos) << answer;
    }
    EXPECT_EQ(server_->LogOf("AUTH "), (std::vector<std::string>{"AUTH Negotiate ZT\\zt"}));
    EXPECT_EQ(server_->LogOf("SEALED "),
              std::vector<std::string>(3, "SEALED application/HTTP-SPNEGO-session-encrypted"));
    // No refusal of an unencrypted message was logged, so none of the three envelopes went in the
    // clear.
    EXPECT_TRUE(server_->LogOf("REFUSED an unencrypted").empty());
}

TEST_F(WsmanServerTest, ALoginTheServerAsksForAgainIsMade) {
    StartServer();
    const auto channel = Channel(server_->Computer());
    Enumerate(*channel);
    // The server answers the next request once as unauthorized. The channel must log in again and
    // send the envelope anew, which the second Enumerate's full answer and the second AUTH line
    // confirm.
    server_->SetControl(R"({"fault": {"kind": "unauthorized", "times": 1}})");
    EXPECT_NE(Enumerate(*channel).find(kLastProcessor), std::string::npos);
    EXPECT_EQ(server_->LogOf("AUTH ").size(), 2u);
}

TEST_F(WsmanServerTest, AWsManagementFaultIsAnsweredForTheSoapLayerToRead) {
    StartServer();
    const auto channel = Channel(server_->Computer());
    // The fault arrives as a SOAP answer, and Exchange returns it as text instead of throwing. Its
    // subcode and wording are left for the SOAP layer to read.
    server_->SetControl(R"({"fault": {"kind": "wsman", "on": "Enumerate"}})");
    const std::string answer = Enumerate(*channel);
    EXPECT_NE(answer.find("w:AccessDenied"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Access is denied."), std::string::npos) << answer;
}

TEST_F(WsmanServerTest, AWrongPasswordIsToldWithHostAndPortAndNeverThePassword) {
    StartServer();
    try {
        // The wrong password is a distinct string so that its absence from the error can be
        // checked. The text must still name the server's address and end with a full stop.
        Enumerate(*Channel(server_->Computer(), test::kWsmanUser, "Not-The-Secret-42"));
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const TWmiError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(server_->Computer()), std::string::npos) << text;
        EXPECT_EQ(text.find("Not-The-Secret-42"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '.') << text;
    }
    // No ENUMERATE was logged, so nothing went past the refused login.
    EXPECT_TRUE(server_->LogOf("ENUMERATE").empty());
}

TEST_F(WsmanServerTest, KerberosLogsInWithTheUsersTicketAndSealsEveryEnvelope) {
    // The realm is created in the test folder. The two variables point Kerberos at its
    // configuration and ticket cache before the server is started with that realm.
    test::WsmanTestRealm realm(folder_.Path());
    test::ScopedEnv config("KRB5_CONFIG", realm.KerberosConfig());
    test::ScopedEnv tickets("KRB5CCNAME", realm.TicketCache());
    StartServer({.Realm = &realm});
    // Here the server is named localhost and the login carries no user or password. The ticket in
    // the cache does the login, and the principal logged below is that ticket's user.
    const auto channel = Channel(server_->Computer("localhost"), "", "");
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(Enumerate(*channel).find(kLastProcessor), std::string::npos);
    EXPECT_EQ(server_->LogOf("AUTH "), (std::vector<std::string>{"AUTH Negotiate zt@ZT.TEST"}));
    EXPECT_EQ(server_->LogOf("SEALED ").size(), 2u);
}

TEST_F(WsmanServerTest, ACertificateTheSystemDoesNotTrustIsRefusedNamingItsFingerprint) {
    StartServer({.Https = true});
    try {
        Enumerate(*Channel(server_->Computer(), "zt"));
        ADD_FAILURE() << "an untrusted certificate was taken";
    } catch (const TWmiError& error) {
        const std::string text = error.what();
        // Matched through HexOnly, since the error may print the fingerprint in another case or
        // with separators.
        EXPECT_NE(HexOnly(text).find(server_->Fingerprint()), std::string::npos) << text;
        EXPECT_NE(text.find("127.0.0.1:" + std::to_string(server_->Port())), std::string::npos) << text;
    }
    EXPECT_TRUE(server_->LogOf("AUTH ").empty()) << "no login went to a server not trusted";
}

// ---- The provider over the transport

const std::string kProcessorQuery =
    "SELECT Name, PercentProcessorTime, Timestamp_Sys100NS FROM Win32_PerfRawData_PerfOS_Processor";
using TNames = std::vector<std::string>;

// Collects each object's Name as text, in the order the provider gave them, so the comparisons
// check order as well as content.
TNames Names(const std::vector<TWmiObject>& objects) {
    TNames names;
    for (const TWmiObject& object : objects)
        names.push_back(object.Find("Name")->ToText());
    return names;
}

TEST_F(WsmanServerTest, TheProviderReadsBothRenderingsOfAProjectionIntoTypedValues) {
    StartServer();
    const auto provider = ConnectedProvider();
    // Each pass switches the server to one of its two renderings and runs the same three queries.
    // Both renderings must give the same typed values.
    for (const char* form : {"class", "fragment"}) {
        SCOPED_TRACE(form);
        server_->SetControl(std::string(R"({"render": ")") + form + "\"}");
        const std::vector<TWmiObject> processors = ExecWql(*provider, kProcessorQuery);
        EXPECT_EQ(Names(processors), (TNames{"0", "1", "_Total"}));
        for (const TWmiObject& processor : processors) {
            EXPECT_EQ(processor.Find("PercentProcessorTime")->Kind(), TWmiKind::UInt);
            EXPECT_EQ(processor.Find("Timestamp_Sys100NS")->Kind(), TWmiKind::UInt);
        }
        const auto system = ExecWql(*provider, "SELECT Name, LastBootUpTime FROM Win32_OperatingSystem");
        ASSERT_EQ(system.size(), 1u);
        // Whatever the rendering, the boot time reaches the caller as DMTF date text.
        EXPECT_EQ(system[0].Find("LastBootUpTime")->ToText(), "20261215220000.125000+060");
        const auto adapters = ExecWql(*provider, "SELECT Index, IPAddress, MTU FROM Win32_NetworkAdapterConfiguration");
        ASSERT_EQ(adapters.size(), 1u);
        // An array property keeps its kind, and ToText joins its items with commas.
        EXPECT_EQ(adapters[0].Find("IPAddress")->Kind(), TWmiKind::Array);
        EXPECT_EQ(adapters[0].Find("IPAddress")->ToText(), "192.0.2.10,fe80::1");
        // MTU was asked for and comes back as a property holding a null value, not as a missing
        // property, since Find returned something to test.
        EXPECT_TRUE(adapters[0].Find("MTU")->IsNull());
    }
}

TEST_F(WsmanServerTest, TheProviderPullsToTheEndAndAgainAfterATimedOutPull) {
    StartServer();
    const auto provider = ConnectedProvider();
    // Each answer holds one item, and one pull is answered with a timeout fault. The provider must
    // send that pull again and keep pulling until the sequence ends, which yields all three names.
    server_->SetControl(R"({"max_items": 1, "timed_out_pulls": 1})");
    EXPECT_EQ(Names(ExecWql(*provider, kProcessorQuery)), (TNames{"0", "1", "_Total"}));
    EXPECT_EQ(server_->LogOf("PULL").size(), 3u) << "two items pulled, one pull timed out";
}

// Each bad answer fails its own query with a text naming the server, and the next query of the
// connection is answered as before. Only a machine that stops answering mid-answer is lost; an
// answer that came but cannot be used leaves the machine there.
TEST_F(WsmanServerTest, TheProvidersBadAnswersFailTheirQueryAndLeaveTheNextOneWhole) {
    StartServer();
    const auto provider = ConnectedProvider();
    // Lost says whether the fault must end the connection (TWmiConnectionLost) or only the query
    // (TWmiError). Says is text the error must contain, which is the server's host for faults that
    // bring no words of their own. "times": 1 limits each fault to the next Enumerate. The huge
    // answer of 4194304 bytes is far past the 512000 bytes the Enumerate asks for.
    const struct {
        const char* Fault;
        const char* Says;
        bool Lost;
    } cases[] = {
        {R"({"kind": "wsman", "on": "Enumerate", "times": 1})", "Access is denied", false},
        {R"({"kind": "malformed", "on": "Enumerate", "times": 1})", "127.0.0.1", false},
        {R"({"kind": "not-soap", "on": "Enumerate", "times": 1})", "127.0.0.1", false},
        {R"({"kind": "close", "on": "Enumerate", "times": 1})", "127.0.0.1", true},
        {R"({"kind": "huge", "on": "Enumerate", "bytes": 4194304, "times": 1})", "127.0.0.1", false},
        {R"({"kind": "broken-envelope", "on": "Enumerate", "times": 1})", "127.0.0.1", false},
        {R"({"kind": "out-of-range", "on": "Enumerate", "times": 1})", "127.0.0.1", false},
    };
    // Each case spoils one Enumerate, then checks that the same provider object answers the full
    // query again. After the close case, that happens without the test calling Connect again.
    for (const auto& c : cases) {
        server_->SetControl(std::string(R"({"fault": )") + c.Fault + "}");
        bool lost = false;
        try {
            ExecWql(*provider, kProcessorQuery);
            ADD_FAILURE() << c.Fault << ": a bad answer was taken";
        } catch (const TWmiConnectionLost& error) {
            lost = true;
            EXPECT_NE(std::string(error.what()).find(c.Says), std::string::npos) << c.Fault << ": " << error.what();
        } catch (const TWmiError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Says), std::string::npos) << c.Fault << ": " << error.what();
        }
        EXPECT_EQ(lost, c.Lost) << c.Fault;
        EXPECT_EQ(Names(ExecWql(*provider, kProcessorQuery)).size(), 3u) << c.Fault;
    }
}

// A refresh whose first class is answered badly goes on to the connection's other classes: their
// values arrive, the bad class says what was wrong naming host and port, and the connection is
// not lost (the datasource would stop at the first class of a lost one).
TEST_F(WsmanServerTest, ARefreshWithOneClassAnsweredBadlyReadsTheOthersAndKeepsTheConnection) {
    StartServer();
    // Writes the metric catalog that the datasource loads through CatalogFile.
    folder_.WriteFile("Datasources/WMI/Metrics.cfg", test::kWmiTestCatalog);
    TWmiServices services;
    // No server counts as the local machine, so every connection goes through RemoteProvider, the
    // WS-Management factory.
    services.IsLocalMachine = [](const std::string&) { return false; };
    services.RemoteProvider = WsmanProviderFactory();
    services.CatalogFile = folder_.File("Datasources/WMI/Metrics.cfg");
    // Connection parameters are key=value lines separated by CR LF.
    const std::string parameters =
        "Server=" + server_->Computer() + "\r\nUser=" + test::kWsmanUser + "\r\nPassword=" + test::kWsmanPassword;
    const char* const perf = "Windows System Performance";
    const std::string badClass = "Win32_PerfRawData_PerfOS_Processor";
    // These are the faults that the provider test marks as not lost. Each one is tied below to the
    // processor class only.
    const struct {
        const char* Kind;
        const char* Extra;
    } cases[] = {
        {"huge", R"(, "bytes": 4194304)"}, {"not-soap", ""},     {"broken-envelope", ""},
        {"malformed", ""},                  {"out-of-range", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        // A new datasource is made for each pass, so no connection or error from an earlier case
        // carries over.
        TWmiDatasource datasource(services);
        ASSERT_TRUE(datasource.Connect("R", parameters)) << datasource.GetLastConnectionError();
        datasource.AddMetric("R", perf, "Processor", "PercentProcessorTime"); // the class asked first
        datasource.AddMetric("R", perf, "Process", "ThreadCount");
        // The fault names the processor class instead of an action, so only that class's query is
        // answered badly and the process class's query is answered normally.
        server_->SetControl(std::string(R"({"fault": {"kind": ")") + c.Kind + R"(", "class": ")" + badClass + "\"" +
                            c.Extra + "}}");
        // Counted before the refresh, so the check after it can see exactly one more process
        // query, which shows the refresh went on past the bad class.
        const size_t processQueries = server_->LogOf("ENUMERATE Win32_PerfRawData_PerfProc_Process").size();

        EXPECT_FALSE(datasource.RefreshAll("R"));
        const std::string error = datasource.GetLastError("R");
        // rfind at position 0 tests that the error starts with this prefix.
        EXPECT_EQ(error.rfind("Could not query " + badClass + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(server_->Computer()), std::string::npos) << error;
        EXPECT_EQ(server_->LogOf("ENUMERATE Win32_PerfRawData_PerfProc_Process").size(), processQueries + 1);
        TWmiValue threads;
        // The process class's value for the sqlservr instance arrived even though the refresh as a
        // whole failed.
        EXPECT_TRUE(datasource.GetValue("R", perf, "Process", "ThreadCount", "sqlservr", threads))
            << datasource.GetLastError("R");

        // The same connection reads every class at the next refresh, with nothing to reconnect.
        server_->SetControl("{}");
        EXPECT_TRUE(datasource.RefreshAll("R")) << datasource.GetLastError("R");
    }
}

TEST_F(WsmanServerTest, TheProviderCutsAnAnswerTrickledAByteASecondAtItsBound) {
    StartServer();
    const auto provider = ConnectedProvider();
    // The answer arrives so slowly that the provider's own time bound ends the exchange. The error
    // must then be exactly the timeout text.
    server_->SetControl(R"({"fault": {"kind": "trickle", "on": "Enumerate", "times": 1}})");
    try {
        ExecWql(*provider, kProcessorQuery);
        ADD_FAILURE() << "a trickled answer was waited for";
    } catch (const TWmiError& error) {
        EXPECT_EQ(std::string(error.what()), "Connection timed out.");
    }
}

} // namespace
} // namespace zt

// The WS-Management transport against the test server (tests/fixtures/wsman-server), an acceptor
// of its own process whose login, message encryption and channel bindings python3-winrm, a client
// written for real Windows servers, accepts; Kerberos against the test's own KDC.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/wsman/WsmanChannel.h"
#include "tests/datasources/WsmanTestServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

namespace zt {
namespace {

// An Enumerate of the processors as DSP0226 8.2 writes it, with [MS-WSMV]'s WMI resource URI
// and WQL dialect; OptimizeEnumeration asks for the items in the response itself (8.2.3).
std::string EnumerateEnvelope(const std::string& to) {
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

const char* const kAllProcessors = "<p:Name>0</p:Name>";
const char* const kLastProcessor = "<p:Name>_Total</p:Name>";

TWsmanDeadline InTwentySeconds() { return std::chrono::steady_clock::now() + std::chrono::seconds(20); }

// Case and separators aside: "AB:CD" and "abcd" are the same fingerprint.
std::string HexOnly(const std::string& text) {
    std::string hex;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

class WsmanServerTest : public ::testing::Test {
protected:
    void StartServer(const test::TWsmanServerOptions& options = {}) {
        server_ = std::make_unique<test::WsmanTestServer>(folder_.Path(), options);
    }
    std::unique_ptr<IWsmanChannel> Channel(const std::string& computer, const std::string& user = test::kWsmanUser,
                                           const std::string& password = test::kWsmanPassword) const {
        return MakeWsmanChannel(ParseWsmanEndpoint(computer), TWmiLogin{computer, user, password});
    }
    std::string Enumerate(IWsmanChannel& channel) const {
        return channel.Exchange(EnumerateEnvelope(ParseWsmanEndpoint(server_->Computer()).Url()), InTwentySeconds());
    }

    test::TempProgramFolder folder_;
    std::unique_ptr<test::WsmanTestServer> server_;
};

TEST_F(WsmanServerTest, NtlmLogsInOnceAndSealsEveryEnvelopeAsTheServerExpects) {
    StartServer();
    const auto channel = Channel(server_->Computer());
    for (int i = 0; i < 3; ++i) {
        const std::string answer = Enumerate(*channel);
        EXPECT_NE(answer.find(kAllProcessors), std::string::npos) << answer;
        EXPECT_NE(answer.find(kLastProcessor), std::string::npos) << answer;
    }
    EXPECT_EQ(server_->LogOf("AUTH "), (std::vector<std::string>{"AUTH Negotiate ZT\\zt"}));
    EXPECT_EQ(server_->LogOf("SEALED "),
              std::vector<std::string>(3, "SEALED application/HTTP-SPNEGO-session-encrypted"));
    EXPECT_TRUE(server_->LogOf("REFUSED an unencrypted").empty());
}

TEST_F(WsmanServerTest, ALoginTheServerAsksForAgainIsMade) {
    StartServer();
    const auto channel = Channel(server_->Computer());
    Enumerate(*channel);
    server_->SetControl(R"({"fault": {"kind": "unauthorized", "times": 1}})");
    EXPECT_NE(Enumerate(*channel).find(kLastProcessor), std::string::npos);
    EXPECT_EQ(server_->LogOf("AUTH ").size(), 2u);
}

TEST_F(WsmanServerTest, AWsManagementFaultIsAnsweredForTheSoapLayerToRead) {
    StartServer();
    const auto channel = Channel(server_->Computer());
    server_->SetControl(R"({"fault": {"kind": "wsman", "on": "Enumerate"}})");
    const std::string answer = Enumerate(*channel);
    EXPECT_NE(answer.find("w:AccessDenied"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Access is denied."), std::string::npos) << answer;
}

TEST_F(WsmanServerTest, AWrongPasswordIsToldWithHostAndPortAndNeverThePassword) {
    StartServer();
    try {
        Enumerate(*Channel(server_->Computer(), test::kWsmanUser, "Not-The-Secret-42"));
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const TWmiError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(server_->Computer()), std::string::npos) << text;
        EXPECT_EQ(text.find("Not-The-Secret-42"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '.') << text;
    }
    EXPECT_TRUE(server_->LogOf("ENUMERATE").empty());
}

TEST_F(WsmanServerTest, KerberosLogsInWithTheUsersTicketAndSealsEveryEnvelope) {
    test::WsmanTestRealm realm(folder_.Path());
    test::ScopedEnv config("KRB5_CONFIG", realm.KerberosConfig());
    test::ScopedEnv tickets("KRB5CCNAME", realm.TicketCache());
    StartServer({.Realm = &realm});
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
        EXPECT_NE(HexOnly(text).find(server_->Fingerprint()), std::string::npos) << text;
        EXPECT_NE(text.find("127.0.0.1:" + std::to_string(server_->Port())), std::string::npos) << text;
    }
    EXPECT_TRUE(server_->LogOf("AUTH ").empty()) << "no login went to a server not trusted";
}

} // namespace
} // namespace zt

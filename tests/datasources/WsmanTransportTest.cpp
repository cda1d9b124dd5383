// The WS-Management transport: the Computer field's forms, and the channel against a server on
// 127.0.0.1 (tests/datasources/WsmanLoopbackServer.h) that logs in through GSSAPI and seals as
// Windows does, or misbehaves on purpose.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "datasources/wmi/provider/wsman/WsmanChannel.h"
#include "datasources/wmi/provider/wsman/WsmanTransport.h"
#include "tests/datasources/WsmanLoopbackServer.h"
#include "tests/support/LocalSmtpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

namespace zt {
namespace {

TEST(WsmanEndpoint, EveryFormOfTheComputerFieldIsRead) {
    // Computer is the text typed; the other fields are what the parse must give. In these rows
    // Explicit is true exactly when the text names a scheme or a port.
    const struct {
        const char* Computer;
        bool Https;
        const char* Host;
        int Port;
        bool Explicit;
        const char* Url;
    } cases[] = {
        {"server1", false, "server1", 5985, false, "http://server1:5985/wsman"},
        {" server1.corp.example ", false, "server1.corp.example", 5985, false,
         "http://server1.corp.example:5985/wsman"},
        {"server1:8080", false, "server1", 8080, true, "http://server1:8080/wsman"},
        {"127.0.0.1:5985", false, "127.0.0.1", 5985, true, "http://127.0.0.1:5985/wsman"},
        {"http://server1", false, "server1", 5985, true, "http://server1:5985/wsman"},
        {"HTTPS://server1", true, "server1", 5986, true, "https://server1:5986/wsman"},
        {"https://server1:443", true, "server1", 443, true, "https://server1:443/wsman"},
        {"https://server1:5986/wsman", true, "server1", 5986, true, "https://server1:5986/wsman"},
        {"http://10.0.0.5/", false, "10.0.0.5", 5985, true, "http://10.0.0.5:5985/wsman"},
        {"fe80::1", false, "fe80::1", 5985, false, "http://[fe80::1]:5985/wsman"},
        {"[::1]:5985", false, "::1", 5985, true, "http://[::1]:5985/wsman"},
        {"https://[2001:db8::7]", true, "2001:db8::7", 5986, true, "https://[2001:db8::7]:5986/wsman"},
    };
    for (const auto& c : cases) {
        const TWsmanEndpoint endpoint = ParseWsmanEndpoint(c.Computer);
        EXPECT_EQ(endpoint.Https, c.Https) << c.Computer;
        EXPECT_EQ(endpoint.Host, c.Host) << c.Computer;
        EXPECT_EQ(endpoint.Port, c.Port) << c.Computer;
        EXPECT_EQ(endpoint.Explicit, c.Explicit) << c.Computer;
        EXPECT_EQ(endpoint.Url(), c.Url) << c.Computer;
    }
    // Display is host:port, with the default port filled in and an IPv6 host put back in brackets.
    EXPECT_EQ(ParseWsmanEndpoint("[::1]:5985").Display(), "[::1]:5985");
    EXPECT_EQ(ParseWsmanEndpoint("server1").Display(), "server1:5985");
}

// Each text must throw TWmiError whose message quotes it in double quotes and ends with a full
// stop; a text that parses fails the test as accepted. The rows cover an empty text, a bare
// scheme, a space, an empty, zero, out-of-range, signed or non-numeric port, another scheme, a
// path other than /wsman, an unclosed bracket, a bracketed name, bad IPv6 digits, two ports and a
// slash without a scheme.
TEST(WsmanEndpoint, TextsThatAreNoEndpointAreRefusedNamingThem) {
    for (const char* computer : {"", "http://", "server 1", "server1:", "server1:0", "server1:65536", "server1:+80",
                                 "server1:80x", "ftp://server1", "https://server1/other", "[::1", "[server1]:80",
                                 "fe80::zz", "server1:80:90", "a/b"}) {
        try {
            ParseWsmanEndpoint(computer);
            ADD_FAILURE() << "\"" << computer << "\" accepted";
        } catch (const TWmiError& e) {
            const std::string text = e.what();
            // For the empty text this looks for two double quotes side by side.
            EXPECT_NE(text.find("\"" + std::string(computer) + "\""), std::string::npos) << text;
            EXPECT_EQ(text.back(), '.') << text;
        }
    }
}

// The same password serves the loopback server's fixture and the users file that SetUp writes.
constexpr const char* AlicePassword = test::WsmanTestPassword;

class WsmanChannelTest : public ::testing::Test {
protected:
    // The NTLM users file holds one line of domain:user:password, and alice of TESTDOM is the
    // account Channel uses by default.
    void SetUp() override { folder_.WriteFile("ntlm-users", std::string("TESTDOM:alice:") + AlicePassword + "\n"); }

    // The Computer text is parsed as the datasource would parse it, so a text that is no endpoint
    // throws here, before any connection is made.
    static std::unique_ptr<IWsmanChannel> Channel(const std::string& computer, const std::string& password,
                                                  const std::string& user = "TESTDOM\\alice") {
        return MakeWsmanChannel(ParseWsmanEndpoint(computer), TWmiLogin{computer, user, password});
    }
    // The deadline is an absolute point on the steady clock, not a span per read.
    static TWsmanDeadline InTwentySeconds() { return std::chrono::steady_clock::now() + std::chrono::seconds(20); }

    test::TempProgramFolder folder_;
    // Members are built in declaration order, so folder_ exists before users_ asks it for the
    // file's path.
    test::ScopedEnv users_{"NTLM_USER_FILE", folder_.File("ntlm-users")};
};

// Three exchanges on one channel reach the server over one TCP connection with one login, so the
// channel keeps both the connection and the security context between calls.
TEST_F(WsmanChannelTest, OneNtlmLoginOnOneConnectionSealsEveryEnvelope) {
    test::WsmanLoopbackServer server(test::EWsmanServerMode::Winrm);
    const auto channel = Channel(server.Computer(), AlicePassword);
    for (int i = 0; i < 3; ++i) {
        const std::string envelope = "<s:Envelope>query " + std::to_string(i) + "</s:Envelope>";
        EXPECT_EQ(channel->Exchange(envelope, InTwentySeconds()), "<Echo>" + envelope + "</Echo>");
    }
    // SealedRequests counts only the envelopes, not the login legs.
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_EQ(server.SealedRequests(), 3);
    // The context is set up with empty bodies first; then nothing goes in clear.
    EXPECT_EQ(server.Seen(), "Negotiate application/soap+xml\nNegotiate application/soap+xml\n"
                             " multipart/encrypted\n multipart/encrypted\n multipart/encrypted\n");
}

// In ForgetsLogin mode the server drops the context after the first login. The channel logs in
// again, two logins in all, and the server still counts one sealed request.
TEST_F(WsmanChannelTest, ALoginTheServerForgetsIsMadeAgainAndTheEnvelopeSentOnce) {
    test::WsmanLoopbackServer server(test::EWsmanServerMode::ForgetsLogin);
    const auto channel = Channel(server.Computer(), AlicePassword);
    EXPECT_EQ(channel->Exchange("<s:Envelope/>", InTwentySeconds()), "<Echo><s:Envelope/></Echo>");
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_EQ(server.SealedRequests(), 1);
}

// Reset drops both the connection and the context, so the next exchange opens a second connection
// and logs in a second time.
TEST_F(WsmanChannelTest, ResetLogsInAgainOnANewConnection) {
    test::WsmanLoopbackServer server(test::EWsmanServerMode::Winrm);
    const auto channel = Channel(server.Computer(), AlicePassword);
    channel->Exchange("<s:Envelope/>", InTwentySeconds());
    channel->Reset();
    EXPECT_EQ(channel->Exchange("<s:Envelope/>", InTwentySeconds()), "<Echo><s:Envelope/></Echo>");
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(server.Logins(), 2);
}

// In every case the message must carry the expected phrase and the server's Computer text, leave
// out the password that was used (for the first row, the wrong one), and end with a full stop.
TEST_F(WsmanChannelTest, EachFailureIsToldWithHostAndPortAndNeverThePassword) {
    const struct {
        const char* Case;
        test::EWsmanServerMode Mode;
        const char* Password;
        const char* Says;
    } cases[] = {
        {"wrong password", test::EWsmanServerMode::Winrm, "Wrong-Pa55", "refused the user name or password"},
        {"not WinRM", test::EWsmanServerMode::NotWinrm, AlicePassword, "answered HTTP 404 (text/html)"},
        {"clear answer to a sealed request", test::EWsmanServerMode::PlainAfterLogin, AlicePassword,
         "not a WS-Management answer"},
        {"broken encryption envelope", test::EWsmanServerMode::BrokenEnvelope, AlicePassword,
         "encrypted answer of 127.0.0.1"},
        {"answer over the bound", test::EWsmanServerMode::Huge, AlicePassword, "larger than 1024 KB"},
        {"chunked answer over the bound", test::EWsmanServerMode::HugeChunked, AlicePassword,
         "larger than 1024 KB"},
    };
    // Each case gets a fresh server, so its mode and counters do not carry into the next case.
    for (const auto& c : cases) {
        test::WsmanLoopbackServer server(c.Mode);
        const auto channel = Channel(server.Computer(), c.Password);
        try {
            channel->Exchange("<s:Envelope/>", InTwentySeconds());
            ADD_FAILURE() << c.Case << ": no failure";
        } catch (const TWmiError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.Says), std::string::npos) << c.Case << ": " << text;
            EXPECT_NE(text.find(server.Computer()), std::string::npos) << c.Case << ": " << text;
            EXPECT_EQ(text.find(c.Password), std::string::npos) << c.Case << ": " << text;
            EXPECT_EQ(text.back(), '.') << c.Case << ": " << text;
        }
    }
}

// ClosedLoopbackPort is a port with no listener; the whole message is compared, including the
// hints about the port and the firewall.
TEST_F(WsmanChannelTest, ARefusedPortIsToldWithWhatToCheck) {
    const std::string computer = "127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    try {
        Channel(computer, AlicePassword)->Exchange("<s:Envelope/>", InTwentySeconds());
        ADD_FAILURE() << "no failure";
    } catch (const TWmiError& e) {
        EXPECT_EQ(std::string(e.what()), "The computer " + computer +
                                             " refused the connection or cannot be reached. Check that WinRM runs "
                                             "there (winrm quickconfig), the port (5985 for HTTP, 5986 for HTTPS) "
                                             "and that the firewall lets it through.");
    }
}

// The failure text of one exchange made in a child process with a network namespace of its own
// (no interface, so no lookup leaves the machine); empty when the namespace cannot be made.
std::string FailureInEmptyNetwork(const std::string& computer) {
    // The pipe carries the child's failure text back to the parent.
    int out[2];
    if (::pipe(out) != 0)
        return "";
    // The namespaces are changed only in the forked child, so the test process keeps its network.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string text;
        // A new user namespace is what lets an unprivileged process make a network namespace. If
        // unshare fails, text stays empty and the caller skips the test.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
            try {
                MakeWsmanChannel(ParseWsmanEndpoint(computer), TWmiLogin{computer, "TESTDOM\\alice", "pw"})
                    ->Exchange("<s:Envelope/>", std::chrono::steady_clock::now() + std::chrono::seconds(20));
                text = "no failure";
            } catch (const TWmiError& e) {
                text = e.what();
            }
        }
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent closes its write end first, so read sees end of file once the child exits;
    // without that close the loop would never end.
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    // The child is reaped; its exit status is not looked at.
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

// A name under the reserved .invalid domain never resolves, and in the empty namespace no lookup
// can leave the machine anyway. The message also shows the default port.
TEST_F(WsmanChannelTest, ANameThatDoesNotResolveIsToldWithWhatToCheck) {
    const std::string text = FailureInEmptyNetwork("nohost.invalid");
    if (text.empty())
        GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(text, "The computer name nohost.invalid (nohost.invalid:5985) cannot be found. Check the Computer "
                    "field, or enter the machine's address.");
}

// One server trickles its answer and the other accepts connections but never answers. With a
// one-second deadline, both must fail with exactly "Connection timed out.".
TEST_F(WsmanChannelTest, AServerThatTricklesOrSaysNothingIsCutAtTheDeadline) {
    test::WsmanLoopbackServer trickling(test::EWsmanServerMode::Trickle);
    test::SilentTcpServer silent;
    for (const std::string& computer : {trickling.Computer(), "127.0.0.1:" + std::to_string(silent.Port())}) {
        const auto channel = Channel(computer, AlicePassword);
        try {
            channel->Exchange("<s:Envelope/>", std::chrono::steady_clock::now() + std::chrono::seconds(1));
            ADD_FAILURE() << computer << ": no failure";
        } catch (const TWmiError& e) {
            EXPECT_EQ(std::string(e.what()), "Connection timed out.") << computer;
        }
    }
}

// With no user name or password the channel turns to Kerberos, which cannot work with a bare
// address. The message names the address with its default port.
TEST_F(WsmanChannelTest, KerberosWithoutAUserNameAsksForTheMachinesName) {
    try {
        Channel("10.11.12.13", "", "")->Exchange("<s:Envelope/>", InTwentySeconds());
        ADD_FAILURE() << "no failure";
    } catch (const TWmiError& e) {
        EXPECT_NE(std::string(e.what()).find("10.11.12.13:5985 uses Kerberos, which needs the machine's name"),
                  std::string::npos)
            << e.what();
    }
}

// Over HTTPS the first request goes with no auth header, then two Negotiate legs follow. After
// that the envelopes go as plain soap+xml inside TLS, with one login and one connection for both
// exchanges. The server's own certificate PEM is the only authority trusted.
TEST_F(WsmanChannelTest, OverHttpsNegotiateIsBoundToTheCertificateAndEnvelopesGoInClear) {
    test::WsmanLoopbackServer server(test::EWsmanServerMode::Winrm, test::EWsmanServerTls::Https);
    const auto channel = MakeWsmanChannelTrusting(ParseWsmanEndpoint(server.Computer()),
                                                  TWmiLogin{server.Computer(), test::WsmanTestUser, AlicePassword},
                                                  server.CertificatePem());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(channel->Exchange("<s:Envelope/>", InTwentySeconds()), "<Echo><s:Envelope/></Echo>");
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Seen(), " application/soap+xml\nNegotiate application/soap+xml\nNegotiate application/soap+xml\n"
                             " application/soap+xml\n application/soap+xml\n");
}

// Over HTTPS a Basic-only server is served with Basic. Over HTTP the channel refuses, naming what
// the server offers, and no request carrying Basic reaches it.
TEST_F(WsmanChannelTest, BasicIsUsedOverHttpsAndNeverOffersThePasswordOverHttp) {
    test::WsmanLoopbackServer secure(test::EWsmanServerMode::BasicOnly, test::EWsmanServerTls::Https);
    const auto channel = MakeWsmanChannelTrusting(ParseWsmanEndpoint(secure.Computer()),
                                                  TWmiLogin{secure.Computer(), test::WsmanTestUser, AlicePassword},
                                                  secure.CertificatePem());
    EXPECT_EQ(channel->Exchange("<s:Envelope/>", InTwentySeconds()), "<Echo><s:Envelope/></Echo>");
    EXPECT_NE(secure.Seen().find("Basic application/soap+xml"), std::string::npos) << secure.Seen();

    test::WsmanLoopbackServer plain(test::EWsmanServerMode::BasicOnly);
    try {
        Channel(plain.Computer(), AlicePassword)->Exchange("<s:Envelope/>", InTwentySeconds());
        ADD_FAILURE() << "no failure";
    } catch (const TWmiError& e) {
        EXPECT_NE(std::string(e.what()).find(plain.Display() + " does not offer Negotiate (it offers Basic); Basic is "
                                             "only used over HTTPS"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(plain.Seen().find("Basic"), std::string::npos) << plain.Seen();
}

// Each kind of certificate is checked against a trust set that holds only the other server's
// certificate. Seen must stay empty, because the refusal comes during the TLS handshake, before
// any HTTP request.
TEST_F(WsmanChannelTest, AnUntrustedCertificateIsRefusedNamingItsFingerprint) {
    for (const auto tls : {test::EWsmanServerTls::Https, test::EWsmanServerTls::HttpsIssued}) {
        const char* kind = tls == test::EWsmanServerTls::Https ? "self-signed" : "issued by an unknown authority";
        test::WsmanLoopbackServer server(test::EWsmanServerMode::Winrm, tls);
        // Trusting another server's certificate rather than the system's many: the same refusal,
        // without reading the system's whole store under the sanitizers at every handshake. The
        // other is of the other kind, so that no name of the two chains meets.
        test::WsmanLoopbackServer other(test::EWsmanServerMode::Winrm, tls == test::EWsmanServerTls::Https
                                                                           ? test::EWsmanServerTls::HttpsIssued
                                                                           : test::EWsmanServerTls::Https);
        try {
            MakeWsmanChannelTrusting(ParseWsmanEndpoint(server.Computer()),
                                     TWmiLogin{server.Computer(), test::WsmanTestUser, AlicePassword},
                                     other.CertificatePem())
                ->Exchange("<s:Envelope/>", InTwentySeconds());
            ADD_FAILURE() << kind << ": no failure";
        } catch (const TWmiError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("The certificate of " + server.Display() + " is not trusted here"), std::string::npos)
                << kind << ": " << text;
            EXPECT_NE(text.find("its SHA-256 fingerprint is " + server.Fingerprint() + "."), std::string::npos)
                << kind << ": " << text;
            EXPECT_NE(text.find("add the certificate (or its issuer's) to this system's authorities"),
                      std::string::npos)
                << kind << ": " << text;
            EXPECT_EQ(text.find(AlicePassword), std::string::npos) << kind << ": " << text;
        }
        EXPECT_EQ(server.Seen(), "") << kind << ": a request went to a server not trusted";
    }
}

// Trusting the PEM that the issued server hands out is enough for its certificate to be accepted.
TEST_F(WsmanChannelTest, ACertificateIssuedByATrustedAuthorityIsAccepted) {
    test::WsmanLoopbackServer server(test::EWsmanServerMode::Winrm, test::EWsmanServerTls::HttpsIssued);
    const auto channel = MakeWsmanChannelTrusting(ParseWsmanEndpoint(server.Computer()),
                                                  TWmiLogin{server.Computer(), test::WsmanTestUser, AlicePassword},
                                                  server.CertificatePem());
    EXPECT_EQ(channel->Exchange("<s:Envelope/>", InTwentySeconds()), "<Echo><s:Envelope/></Echo>");
}

// Bytes that are not a certificate give no channel bindings, while the fingerprint hashes any
// bytes. Here it is the SHA-256 of "abc", written in upper-case hex pairs joined by colons.
TEST(WsmanCertificate, FingerprintAndChannelBindingsComeFromTheCertificatesBytes) {
    // Not a certificate: no bindings, while the fingerprint is any bytes' SHA-256.
    EXPECT_EQ(WsmanTlsServerEndPoint("not a certificate"), "");
    EXPECT_EQ(WsmanSha256Fingerprint("abc"),
              "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD");
}

} // namespace
} // namespace zt

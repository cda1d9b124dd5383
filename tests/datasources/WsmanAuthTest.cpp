// The authentication pieces of the WS-Management transport: user name forms, the encrypted
// body's layout, and sealing both ways between our initiator and a GSSAPI acceptor in-process
// (gss-ntlmssp with a user file the test writes).
#include <gtest/gtest.h>

#include "datasources/wmi/provider/wsman/WsmanAuth.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

namespace zt {
namespace {

// Blank or whitespace-only text means no user name, the Ticket form. A backslash gives a domain
// user with the text kept whole, and an @ gives a realm user. A ".\" prefix gives a local user
// with the prefix removed, anything else gives a plain user, and surrounding spaces are trimmed.
TEST(WsmanUser, EachFormOfTheUserNameFieldIsReadAsMeant) {
    const struct {
        const char* Typed;
        EWsmanUserForm Form;
        const char* Name;
    } cases[] = {
        {"", EWsmanUserForm::Ticket, ""},
        {"  ", EWsmanUserForm::Ticket, ""},
        {"CORP\\alice", EWsmanUserForm::DomainUser, "CORP\\alice"},
        {"alice@CORP.EXAMPLE", EWsmanUserForm::RealmUser, "alice@CORP.EXAMPLE"},
        {".\\bob", EWsmanUserForm::LocalUser, "bob"},
        {"bob", EWsmanUserForm::PlainUser, "bob"},
        {" bob ", EWsmanUserForm::PlainUser, "bob"},
    };
    for (const auto& c : cases) {
        const TWsmanUser user = ParseWsmanUser(c.Typed);
        EXPECT_EQ(user.Form, c.Form) << "user name \"" << c.Typed << "\"";
        EXPECT_EQ(user.Name, c.Name) << "user name \"" << c.Typed << "\"";
    }
}

TEST(WsmanBase64, BytesComeBackAsTheyWentAndBrokenTextIsRefused) {
    // Lengths 0 to 3 cover each padding case. The last input holds a NUL and bytes above 0x7f, so
    // any handling that treats the bytes as text would show.
    for (const std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                    std::string("\0\xff\x10\x80", 4)}) {
        std::string back;
        ASSERT_TRUE(FromBase64(ToBase64(bytes), back)) << "bytes of length " << bytes.size();
        EXPECT_EQ(back, bytes) << "bytes of length " << bytes.size();
    }
    std::string ignored;
    // The decoder refuses a length that is not a multiple of four and characters outside the
    // alphabet.
    for (const char* broken : {"abc", "a*==", "!!!!"})
        EXPECT_FALSE(FromBase64(broken, ignored)) << broken;
    // The test fixes the exact Basic header for the user "u" and the password "p".
    EXPECT_EQ(WsmanBasicAuthorization("u", "p"), "Basic dTpw");
}

// The layout is checked from the start. It opens with a boundary and the SPNEGO session-encrypted
// type, then the plaintext length, 5 for "hello". A second boundary with the octet-stream type
// follows, then a four-byte little-endian signature length of 16 ahead of the signature and sealed
// data. The body ends with a closing boundary of 24 characters.
TEST(WsmanEnvelope, PartsComeBackFromTheBodyAsBuilt) {
    const std::vector<TWsmanSealedPart> parts = {
        {5, std::string(16, 's'), "hello"},
        {3, "sig", std::string("\0\r\n", 3)},
    };
    const std::string body = BuildWsmanEncryptedBody(parts);
    EXPECT_EQ(body.rfind("--Encrypted Boundary\r\n\tContent-Type: application/HTTP-SPNEGO-session-encrypted\r\n"
                         "\tOriginalContent: type=application/soap+xml;charset=UTF-8;Length=5\r\n"
                         "--Encrypted Boundary\r\n\tContent-Type: application/octet-stream\r\n\x10\0\0\0",
                         0),
              0u);
    EXPECT_EQ(body.substr(body.size() - 24), "--Encrypted Boundary--\r\n");
    // Both parts must come back unchanged. The second one's data holds a NUL, a CR and an LF, so
    // the parser has to follow the stated lengths and not line ends.
    const std::vector<TWsmanSealedPart> back = ParseWsmanEncryptedBody(body);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].OriginalLength, parts[i].OriginalLength) << "part " << i;
        EXPECT_EQ(back[i].Signature, parts[i].Signature) << "part " << i;
        EXPECT_EQ(back[i].Sealed, parts[i].Sealed) << "part " << i;
    }
}

TEST(WsmanEnvelope, BrokenBodiesAreRefusedSayingWhatIsWrong) {
    const std::string good = BuildWsmanEncryptedBody({{5, std::string(16, 's'), "hello"}});
    // header is the good body cut just before its signature length field. The cases below splice
    // their own length and data after a valid header.
    const std::string header = good.substr(0, good.find("\x10"));
    const struct {
        const char* Case;
        std::string Body;
        const char* Says;
    } cases[] = {
        {"empty", "", "boundary"},
        {"only the end", "--Encrypted Boundary--\r\n", "no message"},
        {"no boundary", "hello", "boundary"},
        {"another protocol",
         "--Encrypted Boundary\r\n\tContent-Type: application/HTTP-CredSSP-session-encrypted\r\n", "protocol"},
        {"no length", "--Encrypted Boundary\r\n\tContent-Type: application/HTTP-SPNEGO-session-encrypted\r\n"
                      "\tOriginalContent: type=application/soap+xml\r\n", "length"},
        {"a negative length", "--Encrypted Boundary\r\n\tContent-Type: application/HTTP-SPNEGO-session-encrypted\r\n"
                              "\tOriginalContent: type=application/soap+xml;Length=-1\r\n", "length"},
        {"cut in the header", good.substr(0, 40), "header"},
        {"data without end", header + "\x10\0\0\0" + std::string(20, 'x'), "ends inside its data"},
        {"signature longer than data", header + std::string("\xff\0\0\0abc", 7) + "--Encrypted Boundary--\r\n",
         "signature"},
        {"too short for the length", header + "ab--Encrypted Boundary--\r\n", "too short"},
        {"text after the end", good + "more", "goes on"},
    };
    // Each broken body must throw EWsmanEnvelope with a message containing the listed word, and a
    // body that parses counts as a failure. In the signature case the stated length is 255 against
    // three bytes of data.
    for (const auto& c : cases) {
        try {
            ParseWsmanEncryptedBody(c.Body);
            ADD_FAILURE() << c.Case << ": accepted";
        } catch (const EWsmanEnvelope& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << c.Case << ": " << e.what();
        }
    }
}

// An acceptor in this process for the initiator under test: gss-ntlmssp finds the users in the
// file the test writes.
class NtlmAcceptor {
public:
    // Deletes whatever context is left. After TakeSession that is GSS_C_NO_CONTEXT.
    ~NtlmAcceptor() {
        OM_uint32 minor = 0;
        gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
    }
    // The acceptor's answer to a token; sets Done when established, throws on refusal.
    std::string Step(const std::string& token) {
        gss_buffer_desc input{token.size(), const_cast<char*>(token.data())};
        gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
        OM_uint32 minor = 0;
        // No credential is passed, so the acceptor uses its default ones, which gss-ntlmssp takes
        // from the user file named by NTLM_USER_FILE. mech_ receives the mechanism actually
        // negotiated, and TakeSession needs it to build the session.
        const OM_uint32 major = gss_accept_sec_context(&minor, &context_, GSS_C_NO_CREDENTIAL, &input,
                                                       GSS_C_NO_CHANNEL_BINDINGS, nullptr, &mech_, &output,
                                                       nullptr, nullptr, nullptr);
        // The reply is copied and the buffer released before the error check, so the buffer is
        // freed on a refusal too.
        const std::string reply(static_cast<const char*>(output.value), output.length);
        gss_release_buffer(&minor, &output);
        if (GSS_ERROR(major))
            throw std::runtime_error("refused: " + GssStatusText(major, minor));
        // GSS_S_CONTINUE_NEEDED leaves Done false, so the handshake goes on.
        Done = major == GSS_S_COMPLETE;
        return reply;
    }
    // The context passes to the session and context_ is cleared, so the destructor does not delete
    // a context the session still uses.
    std::unique_ptr<TGssSession> TakeSession() {
        auto session = std::make_unique<TGssSession>(context_, IsKerberosMech(mech_));
        context_ = GSS_C_NO_CONTEXT;
        return session;
    }
    bool Done = false;

private:
    gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
    gss_OID mech_ = GSS_C_NO_OID;
};

class WsmanNtlm : public ::testing::Test {
protected:
    // Each line holds a domain, a user and a password separated by colons. The second line has an
    // empty domain, which the ".\" and plain forms are checked against.
    void SetUp() override { folder_.WriteFile("ntlm-users", "TESTDOM:alice:Alice-Pa55\n:bob:Bob-Pa55\n"); }

    // Our initiator against the acceptor until both are established.
    static void Handshake(TWsmanNegotiate& client, NtlmAcceptor& server) {
        // The client speaks first from an empty token. Each leg hands its token to the acceptor
        // and feeds the reply back to the client, unless the reply is empty and the client is
        // already established. Four legs leave room for NTLM's three messages.
        std::string token = client.Step("");
        for (int leg = 0; leg < 4 && !(client.Established() && server.Done); ++leg) {
            const std::string reply = server.Step(token);
            if (!reply.empty() || !client.Established())
                token = client.Step(reply);
        }
        ASSERT_TRUE(client.Established());
        ASSERT_TRUE(server.Done);
    }

    test::TempProgramFolder folder_;
    // This member is declared after folder_, so the file path exists when the variable is set. The
    // variable is restored before the folder goes away.
    test::ScopedEnv users_{"NTLM_USER_FILE", folder_.File("ntlm-users")};
};

TEST_F(WsmanNtlm, EveryNtlmFormOfUserNameSealsBothWays) {
    const struct {
        const char* User;
        const char* Password;
    } cases[] = {{"TESTDOM\\alice", "Alice-Pa55"}, {".\\bob", "Bob-Pa55"}, {"bob", "Bob-Pa55"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User);
        TWsmanNegotiate client(ParseWsmanUser(c.User), c.Password, "server.test", "");
        NtlmAcceptor server;
        Handshake(client, server);
        const auto clientSession = client.TakeSession();
        const auto serverSession = server.TakeSession();
        // Each of these user forms negotiates NTLM, not Kerberos.
        EXPECT_FALSE(clientSession->Kerberos());
        const std::string request = "<s:Envelope>request of " + std::string(c.User) + "</s:Envelope>";
        const std::string sealed = clientSession->SealBody(request);
        // The sealed body must not show the plaintext.
        EXPECT_EQ(sealed.find("request of"), std::string::npos) << "the request went in clear";
        EXPECT_EQ(serverSession->UnsealBody(sealed), request);
        // Several messages in a row: the sequence numbers and the RC4 state move on both sides.
        for (int i = 0; i < 3; ++i) {
            const std::string response = "<s:Envelope>answer " + std::to_string(i) + "</s:Envelope>";
            EXPECT_EQ(clientSession->UnsealBody(serverSession->SealBody(response)), response);
        }
    }
}

TEST_F(WsmanNtlm, AWrongPasswordIsRefusedByTheAcceptor) {
    TWsmanNegotiate client(ParseWsmanUser("TESTDOM\\alice"), "not-the-password", "server.test", "");
    NtlmAcceptor server;
    // The client's first token draws the challenge. Its second, built with the wrong password,
    // makes the acceptor's Step throw.
    const std::string challenge = server.Step(client.Step(""));
    EXPECT_THROW(server.Step(client.Step(challenge)), std::runtime_error);
}

TEST_F(WsmanNtlm, ATamperedOrMisstatedAnswerIsRefused) {
    TWsmanNegotiate client(ParseWsmanUser("TESTDOM\\alice"), "Alice-Pa55", "server.test", "");
    NtlmAcceptor server;
    Handshake(client, server);
    const auto clientSession = client.TakeSession();
    const auto serverSession = server.TakeSession();
    TWsmanSealedPart tampered = serverSession->Seal("<s:Envelope>answer</s:Envelope>");
    // Flipping one bit of the sealed data must fail the signature check.
    tampered.Sealed[3] ^= 1;
    EXPECT_THROW(clientSession->Unseal(tampered), EWsmanEnvelope);
    TWsmanSealedPart misstated = serverSession->Seal("<s:Envelope>answer</s:Envelope>");
    // A stated length one more than the true length must also be refused, though the data and
    // signature are untouched.
    misstated.OriginalLength += 1;
    EXPECT_THROW(clientSession->Unseal(misstated), EWsmanEnvelope);
}

} // namespace
} // namespace zt

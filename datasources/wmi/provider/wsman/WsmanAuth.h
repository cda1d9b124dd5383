#pragma once
// How a WS-Management session proves who it is and keeps its messages private: the GSSAPI
// security context behind "Negotiate" (SPNEGO: Kerberos where there is a ticket, else NTLMv2;
// NTLM alone for user names Kerberos cannot serve), the multipart/encrypted body of [MS-WSMV]
// 2.2.9.1 that carries a sealed envelope over HTTP, and Basic for HTTPS.
//
// Threads: one thread at a time per context (its channel's).
#include <gssapi/gssapi.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Why authentication could not go on; the transport words it for the user with host and port.
enum class EWsmanAuthFailure {
    NoTicket,        // an empty user name and no Kerberos ticket for the machine
    NeedsHostName,   // an empty user name (Kerberos) with an address for a computer
    Refused,         // the machine turned the login down
    Broken,          // the security layer failed or a token made no sense
};

class EWsmanAuth : public std::runtime_error {
public:
    EWsmanAuth(EWsmanAuthFailure failure, const std::string& detail)
        : std::runtime_error(detail), Failure(failure) {}
    EWsmanAuthFailure Failure;
};

// A multipart/encrypted body that is not one, or a part that does not unseal to its length.
class EWsmanEnvelope : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The forms the user name field takes.
enum class EWsmanUserForm {
    Ticket,     // empty: the user's own Kerberos ticket (kinit)
    RealmUser,  // user@REALM: SPNEGO with the password, Kerberos first
    DomainUser, // DOMAIN\user: NTLM
    LocalUser,  // .\user: NTLM, an account of the target itself (the target's domain)
    PlainUser,  // user: NTLM, the domain left to the target
};

struct TWsmanUser {
    EWsmanUserForm Form = EWsmanUserForm::Ticket;
    std::string Name; // as the security mechanism imports it (".\" taken off)
};

TWsmanUser ParseWsmanUser(const std::string& user);

// The value of a Content-Type header for an encrypted body, and the protocol it names.
extern const char* const WsmanEncryptedProtocol;
std::string WsmanEncryptedContentType();
// True when a response's Content-Type names an encrypted body of our protocol.
bool IsWsmanEncryptedContentType(std::string_view contentType);

// One sealed message: the security layer's signature and the sealed bytes, and the length of
// the message before sealing.
struct TWsmanSealedPart {
    std::size_t OriginalLength = 0;
    std::string Signature;
    std::string Sealed;
};

// The body of an encrypted request or response holding the parts. Throws EWsmanEnvelope
// naming what is wrong; never reads past the body.
std::string BuildWsmanEncryptedBody(const std::vector<TWsmanSealedPart>& parts);
std::vector<TWsmanSealedPart> ParseWsmanEncryptedBody(std::string_view body);

// An established GSSAPI context, either side: seals and unseals as WinRM lays messages out
// (NTLM: gss_wrap's token split after its 16-byte signature; Kerberos: gss_wrap_iov's header,
// then data and padding). Owns the handle.
class TGssSession {
public:
    TGssSession(gss_ctx_id_t context, bool kerberos);
    ~TGssSession();
    TGssSession(const TGssSession&) = delete;
    TGssSession& operator=(const TGssSession&) = delete;

    TWsmanSealedPart Seal(std::string_view message) const;
    // Throws EWsmanEnvelope when the part does not unseal or its length differs.
    std::string Unseal(const TWsmanSealedPart& part) const;
    // The whole body: every part sealed or unsealed, in order.
    std::string SealBody(std::string_view message) const;
    std::string UnsealBody(std::string_view body) const;

    bool Kerberos() const { return kerberos_; }

private:
    gss_ctx_id_t context_;
    bool kerberos_;
};

// True for the Kerberos mechanism's OID (the one whose messages are sealed with gss_wrap_iov).
bool IsKerberosMech(gss_const_OID mech);

// The client's side of "Negotiate" for one TCP connection: tokens out and in until the
// context is established, then the session that seals. The password is used once, to acquire
// the credential, and kept nowhere.
class TWsmanNegotiate {
public:
    // host: the computer's name for the service name HTTP/host. channelBindings: the RFC 5929
    // tls-server-end-point application data over HTTPS, empty over HTTP. Throws EWsmanAuth.
    TWsmanNegotiate(const TWsmanUser& user, const std::string& password, const std::string& host,
                    std::string channelBindings);
    ~TWsmanNegotiate();
    TWsmanNegotiate(const TWsmanNegotiate&) = delete;
    TWsmanNegotiate& operator=(const TWsmanNegotiate&) = delete;

    // The next token to send, given the server's last one (empty at first); empty when the
    // context needs no more. Throws EWsmanAuth.
    std::string Step(std::string_view serverToken);
    bool Established() const { return established_; }
    // The established context, taken over by the caller (once).
    std::unique_ptr<TGssSession> TakeSession();

private:
    gss_cred_id_t credential_ = GSS_C_NO_CREDENTIAL;
    gss_name_t target_ = GSS_C_NO_NAME;
    gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
    gss_OID mech_ = GSS_C_NO_OID;
    gss_OID actualMech_ = GSS_C_NO_OID;
    std::string channelBindings_;
    bool established_ = false;
};

// The text of a GSSAPI status for logs and error details (never holds a secret).
std::string GssStatusText(OM_uint32 major, OM_uint32 minor);

// Base64 both ways, for Authorization headers; FromBase64 answers nothing on a broken text.
std::string ToBase64(std::string_view bytes);
bool FromBase64(std::string_view text, std::string& bytes);

// "Basic <base64 of user:password>": only ever sent over HTTPS.
std::string WsmanBasicAuthorization(const std::string& user, const std::string& password);

} // namespace zt

/*
 * Implements the client side of WS-Management authentication with GSSAPI, the multipart/encrypted
 * body that carries sealed messages over HTTP, and Base64 for Authorization headers.
 * ParseWsmanUser sorts the user name into a form, and TWsmanNegotiate uses that form to choose
 * NTLM or SPNEGO and to acquire a credential. The caller then feeds server tokens to Step until
 * the context is established, and TakeSession moves the context handle into a TGssSession so
 * exactly one object deletes it. That session's SealBody and UnsealBody wrap each message through
 * Seal or Unseal together with BuildWsmanEncryptedBody or ParseWsmanEncryptedBody.
 */
#include "datasources/wmi/provider/wsman/WsmanAuth.h"

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/BoundedNumber.h"
#include "common/TextUtil.h"

namespace zt {

namespace {

// The mechanisms by OID ({length, bytes}): SPNEGO 1.3.6.1.5.5.2, NTLM 1.3.6.1.4.1.311.2.2.10.
gss_OID_desc SpnegoMechOid = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
gss_OID_desc NtlmMechOid = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

constexpr std::string_view EnvelopeBoundary = "--Encrypted Boundary";
// The closing marker is the boundary plus "--\r\n". ParseWsmanEncryptedBody compares all but its
// last two bytes, so a body that lacks the final line break still ends cleanly.
constexpr std::string_view EnvelopeEnd = "--Encrypted Boundary--\r\n";
constexpr std::string_view SealedContentType = "application/octet-stream";
// NTLM's signature is a fixed 16 bytes at the front of gss_wrap's token.
constexpr std::size_t NtlmSignatureBytes = 16;
// A part longer than this is not a response we asked for (the transport bounds bodies below).
constexpr TIntRange OriginalLengthRange{0, 64 * 1024 * 1024};

// Owns a buffer that a GSSAPI call fills through Get(). It starts empty and is released once in
// the destructor, which is why copying is deleted. Text() copies the bytes out before that
// release.
class TGssBuffer {
public:
    TGssBuffer() = default;
    ~TGssBuffer() {
        OM_uint32 minor = 0;
        gss_release_buffer(&minor, &buffer_);
    }
    TGssBuffer(const TGssBuffer&) = delete;
    TGssBuffer& operator=(const TGssBuffer&) = delete;
    gss_buffer_t Get() { return &buffer_; }
    std::string Text() const { return std::string(static_cast<const char*>(buffer_.value), buffer_.length); }

private:
    gss_buffer_desc buffer_ = GSS_C_EMPTY_BUFFER;
};

// A non-owning descriptor over bytes; the const_cast exists only because gss_buffer_desc has a
// mutable pointer. The viewed string must outlive every use of the descriptor.
gss_buffer_desc BufferOf(std::string_view bytes) {
    return gss_buffer_desc{bytes.size(), const_cast<char*>(bytes.data())};
}

// gss_display_status may split one status into several texts; the message context stays nonzero
// until the last one is read. Parts are joined with "; ", and a failing display call stops the
// loop, keeping what was already gathered.
void AppendStatusTexts(std::string& text, OM_uint32 code, int type, gss_OID mech) {
    OM_uint32 context = 0;
    do {
        OM_uint32 minor = 0;
        TGssBuffer part;
        if (GSS_ERROR(gss_display_status(&minor, code, type, mech, &context, part.Get())))
            return;
        if (!text.empty())
            text += "; ";
        text += part.Text();
    } while (context != 0);
}

// Writes the least significant byte first, so 16 becomes the bytes 10 00 00 00 (hex). This is the
// signature-length prefix of a data part.
std::string LittleEndian32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// Reads only the first four bytes, so the caller must guarantee at least four. Byte 3 is shifted
// in first and ends most significant, which means 10 00 00 00 (hex) reads back as 16.
uint32_t ReadLittleEndian32(std::string_view bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Reads "--Encrypted Boundary\r\n" at pos, answering the position after it.
std::size_t ExpectBoundaryLine(std::string_view body, std::size_t pos) {
    // substr clamps at the end of the body, so a body shorter than the line compares unequal and
    // throws rather than reading past its end.
    const std::string line = std::string(EnvelopeBoundary) + "\r\n";
    if (body.substr(pos, line.size()) != line)
        throw EWsmanEnvelope("the encrypted answer lacks its boundary line");
    return pos + line.size();
}

// One header line of a part ("\tName: value\r\n"), answering the value and moving pos on.
std::string ReadPartHeader(std::string_view body, std::size_t& pos, std::string_view name) {
    const std::size_t end = body.find("\r\n", pos);
    if (end == std::string_view::npos)
        throw EWsmanEnvelope("the encrypted answer ends inside a part header");
    // The line is trimmed, so the leading tab of "\tName: value" is accepted. pos moves past the
    // CRLF before the name is checked.
    const std::string_view line = TrimmedView(body.substr(pos, end - pos));
    pos = end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameText(TrimmedView(line.substr(0, colon)), name))
        throw EWsmanEnvelope("the encrypted answer lacks its " + std::string(name) + " header");
    return Trim(line.substr(colon + 1));
}

// The Length= of "type=application/soap+xml;charset=UTF-8;Length=123".
std::size_t OriginalLengthOf(std::string_view originalContent) {
    // Splits on ';' and lets start reach size() so the last item is visited; when no ';' remains,
    // end is clamped to size() and start = size()+1 ends the loop. For
    // "type=application/soap+xml;charset=UTF-8;Length=123" the third item yields 123. A bare
    // "Length=" is skipped, and a value outside OriginalLengthRange is passed over, so the scan
    // continues to the next item.
    for (std::size_t start = 0; start <= originalContent.size();) {
        const std::size_t end = std::min(originalContent.find(';', start), originalContent.size());
        const std::string_view item = TrimmedView(originalContent.substr(start, end - start));
        if (item.size() > 7 && SameText(item.substr(0, 7), "Length="))
            if (const auto length = IntegerIn(item.substr(7), OriginalLengthRange))
                return static_cast<std::size_t>(*length);
        start = end + 1;
    }
    throw EWsmanEnvelope("the encrypted answer does not say its original length");
}

// A part is a header sub-part (protocol and OriginalContent) followed by a data sub-part. Its data
// runs up to the next boundary text and holds a 4-byte little-endian signature length, the
// signature and the sealed bytes. For example, 120 data bytes with a prefix of 16 give a 16-byte
// signature and 100 sealed bytes. pos is left at the next boundary, unconsumed, for the caller's
// loop.
TWsmanSealedPart ReadPart(std::string_view body, std::size_t& pos) {
    pos = ExpectBoundaryLine(body, pos);
    const std::string protocol = ReadPartHeader(body, pos, "Content-Type");
    if (!SameText(protocol, WsmanEncryptedProtocol))
        throw EWsmanEnvelope("the encrypted answer uses another protocol (" + protocol + ")");
    TWsmanSealedPart part;
    part.OriginalLength = OriginalLengthOf(ReadPartHeader(body, pos, "OriginalContent"));
    pos = ExpectBoundaryLine(body, pos);
    if (!SameText(ReadPartHeader(body, pos, "Content-Type"), SealedContentType))
        throw EWsmanEnvelope("the encrypted answer's data part is not application/octet-stream");
    const std::size_t dataEnd = body.find(EnvelopeBoundary, pos);
    if (dataEnd == std::string_view::npos)
        throw EWsmanEnvelope("the encrypted answer ends inside its data");
    const std::string_view data = body.substr(pos, dataEnd - pos);
    if (data.size() < 4)
        throw EWsmanEnvelope("the encrypted answer's data is too short for its signature length");
    const uint32_t signatureLength = ReadLittleEndian32(data);
    // data.size() is at least 4 here, so the subtraction cannot wrap.
    if (signatureLength > data.size() - 4)
        throw EWsmanEnvelope("the encrypted answer's signature is longer than its data");
    part.Signature = std::string(data.substr(4, signatureLength));
    part.Sealed = std::string(data.substr(4 + signatureLength));
    pos = dataEnd;
    return part;
}

} // namespace

const char* const WsmanEncryptedProtocol = "application/HTTP-SPNEGO-session-encrypted";

std::string WsmanEncryptedContentType() {
    return std::string("multipart/encrypted;protocol=\"") + WsmanEncryptedProtocol +
           "\";boundary=\"Encrypted Boundary\"";
}

bool IsWsmanEncryptedContentType(std::string_view contentType) {
    // Both sides are lowercased, so the media type prefix and the protocol parameter match in any
    // letter case.
    const std::string folded = LowerCase(contentType);
    return folded.rfind("multipart/encrypted", 0) == 0 &&
           folded.find(LowerCase(std::string("protocol=\"") + WsmanEncryptedProtocol + "\"")) !=
               std::string::npos;
}

TWsmanUser ParseWsmanUser(const std::string& user) {
    const std::string name = Trim(user);
    if (name.empty())
        return {EWsmanUserForm::Ticket, ""};
    if (name.rfind(".\\", 0) == 0)
        return {EWsmanUserForm::LocalUser, name.substr(2)};
    if (name.find('\\') != std::string::npos)
        return {EWsmanUserForm::DomainUser, name};
    if (name.find('@') != std::string::npos)
        return {EWsmanUserForm::RealmUser, name};
    return {EWsmanUserForm::PlainUser, name};
}

std::string BuildWsmanEncryptedBody(const std::vector<TWsmanSealedPart>& parts) {
    std::string body;
    for (const TWsmanSealedPart& part : parts) {
        // Sealed bytes are followed directly by the next boundary with no line break, matching
        // what ReadPart expects. The signature length is narrowed to 32 bits for its prefix.
        body += std::string(EnvelopeBoundary) + "\r\n\tContent-Type: " + WsmanEncryptedProtocol +
                "\r\n\tOriginalContent: type=application/soap+xml;charset=UTF-8;Length=" +
                std::to_string(part.OriginalLength) + "\r\n" + std::string(EnvelopeBoundary) +
                "\r\n\tContent-Type: " + std::string(SealedContentType) + "\r\n" +
                LittleEndian32(static_cast<uint32_t>(part.Signature.size())) + part.Signature +
                part.Sealed;
    }
    return body + std::string(EnvelopeEnd);
}

std::vector<TWsmanSealedPart> ParseWsmanEncryptedBody(std::string_view body) {
    std::vector<TWsmanSealedPart> parts;
    std::size_t pos = 0;
    // Reads parts until the closing marker appears at pos; anything else must be a valid part or
    // ReadPart throws. An empty body therefore throws from ExpectBoundaryLine.
    while (body.substr(pos, EnvelopeEnd.size() - 2) != EnvelopeEnd.substr(0, EnvelopeEnd.size() - 2))
        parts.push_back(ReadPart(body, pos));
    if (parts.empty())
        throw EWsmanEnvelope("the encrypted answer holds no message");
    // The closing boundary; a missing final line break is tolerated.
    if (!TrimmedView(body.substr(pos + EnvelopeEnd.size() - 2)).empty())
        throw EWsmanEnvelope("the encrypted answer goes on after its closing boundary");
    return parts;
}

bool IsKerberosMech(gss_const_OID mech) {
    // A null OID answers false. Otherwise both the length and every byte must equal gss_mech_krb5.
    return mech && mech->length == gss_mech_krb5->length &&
           std::memcmp(mech->elements, gss_mech_krb5->elements, mech->length) == 0;
}

std::string GssStatusText(OM_uint32 major, OM_uint32 minor) {
    std::string text;
    // The major code is shown as a GSS code; the minor code is shown as a mechanism code only when
    // it is nonzero.
    AppendStatusTexts(text, major, GSS_C_GSS_CODE, GSS_C_NO_OID);
    if (minor != 0)
        AppendStatusTexts(text, minor, GSS_C_MECH_CODE, GSS_C_NO_OID);
    return text;
}

// Takes ownership of the context; the destructor deletes it.
TGssSession::TGssSession(gss_ctx_id_t context, bool kerberos) : context_(context), kerberos_(kerberos) {}

TGssSession::~TGssSession() {
    OM_uint32 minor = 0;
    gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
}

TWsmanSealedPart TGssSession::Seal(std::string_view message) const {
    OM_uint32 minor = 0;
    TWsmanSealedPart part;
    // OriginalLength is the unsealed size, which Unseal checks the result against on the other
    // side.
    part.OriginalLength = message.size();
    if (!kerberos_) {
        // gss-ntlmssp has no gss_wrap_iov: its token is the signature, then the sealed bytes.
        gss_buffer_desc input = BufferOf(message);
        int sealed = 0;
        TGssBuffer token;
        // A conf_req of 1 asks for encryption, and the sealed flag confirms it happened; an
        // integrity-only token is refused. A token shorter than the 16-byte signature cannot be
        // split.
        const OM_uint32 major = gss_wrap(&minor, context_, 1, GSS_C_QOP_DEFAULT, &input, &sealed, token.Get());
        if (GSS_ERROR(major) || !sealed || token.Get()->length < NtlmSignatureBytes)
            throw EWsmanAuth(EWsmanAuthFailure::Broken, "cannot seal a message: " + GssStatusText(major, minor));
        const std::string bytes = token.Text();
        part.Signature = bytes.substr(0, NtlmSignatureBytes);
        part.Sealed = bytes.substr(NtlmSignatureBytes);
        return part;
    }
    // gss_wrap_iov encrypts the DATA buffer in place, so the message is copied into a writable
    // string first. The header and padding buffers are allocated by the library.
    std::string data(message);
    gss_iov_buffer_desc iov[3] = {
        {GSS_IOV_BUFFER_TYPE_HEADER | GSS_IOV_BUFFER_FLAG_ALLOCATE, GSS_C_EMPTY_BUFFER},
        {GSS_IOV_BUFFER_TYPE_DATA, BufferOf(data)},
        {GSS_IOV_BUFFER_TYPE_PADDING | GSS_IOV_BUFFER_FLAG_ALLOCATE, GSS_C_EMPTY_BUFFER},
    };
    int sealed = 0;
    const OM_uint32 major = gss_wrap_iov(&minor, context_, 1, GSS_C_QOP_DEFAULT, &sealed, iov, 3);
    if (!GSS_ERROR(major) && sealed) {
        part.Signature.assign(static_cast<const char*>(iov[0].buffer.value), iov[0].buffer.length);
        part.Sealed = data;
        // The sealed bytes are the encrypted data followed by any padding; the header becomes the
        // signature.
        part.Sealed.append(static_cast<const char*>(iov[2].buffer.value), iov[2].buffer.length);
    }
    // The allocated header and padding are released on both success and failure, before any throw.
    OM_uint32 ignored = 0;
    gss_release_iov_buffer(&ignored, iov, 3);
    if (GSS_ERROR(major) || !sealed)
        throw EWsmanAuth(EWsmanAuthFailure::Broken, "cannot seal a message: " + GssStatusText(major, minor));
    return part;
}

std::string TGssSession::Unseal(const TWsmanSealedPart& part) const {
    OM_uint32 minor = 0;
    OM_uint32 major = 0;
    std::string message;
    if (!kerberos_) {
        // The NTLM token is rebuilt as the signature followed by the sealed bytes, the inverse of
        // Seal's split.
        const std::string token = part.Signature + part.Sealed;
        gss_buffer_desc input = BufferOf(token);
        TGssBuffer output;
        major = gss_unwrap(&minor, context_, &input, output.Get(), nullptr, nullptr);
        if (!GSS_ERROR(major))
            message = output.Text();
    } else {
        std::string header = part.Signature;
        message = part.Sealed;
        gss_iov_buffer_desc iov[2] = {
            {GSS_IOV_BUFFER_TYPE_HEADER, BufferOf(header)},
            {GSS_IOV_BUFFER_TYPE_DATA, BufferOf(message)},
        };
        // Decrypts message in place using the signature as the header. The data buffer's length
        // afterwards is the plaintext size, and message is cut to it.
        major = gss_unwrap_iov(&minor, context_, nullptr, nullptr, iov, 2);
        if (!GSS_ERROR(major))
            message.resize(iov[1].buffer.length);
    }
    if (GSS_ERROR(major))
        throw EWsmanEnvelope("the encrypted answer does not unseal (" + GssStatusText(major, minor) + ")");
    // Even a correctly unsealed part is rejected when its length differs from the OriginalContent
    // it declared.
    if (message.size() != part.OriginalLength)
        throw EWsmanEnvelope("the encrypted answer unseals to " + std::to_string(message.size()) +
                             " bytes where it says " + std::to_string(part.OriginalLength));
    return message;
}

std::string TGssSession::SealBody(std::string_view message) const {
    // A request always carries a single part.
    return BuildWsmanEncryptedBody({Seal(message)});
}

std::string TGssSession::UnsealBody(std::string_view body) const {
    std::string message;
    // Parts are unsealed and joined in body order; the first part that fails throws, and nothing
    // is returned.
    for (const TWsmanSealedPart& part : ParseWsmanEncryptedBody(body))
        message += Unseal(part);
    return message;
}

namespace {

// The caller owns the returned name and must release it with gss_release_name.
gss_name_t ImportName(const std::string& text, gss_OID type) {
    OM_uint32 minor = 0;
    gss_buffer_desc buffer = BufferOf(text);
    gss_name_t name = GSS_C_NO_NAME;
    const OM_uint32 major = gss_import_name(&minor, &buffer, type, &name);
    if (GSS_ERROR(major))
        throw EWsmanAuth(EWsmanAuthFailure::Broken,
                         "cannot read the name " + text + ": " + GssStatusText(major, minor));
    return name;
}

// The credential of a user name with its password, for the one mechanism that serves the
// form: SPNEGO (Kerberos, NTLM behind it) for user@REALM, NTLM for the others.
gss_cred_id_t AcquireWithPassword(const TWsmanUser& user, const std::string& password, gss_OID mech) {
    gss_name_t name = ImportName(user.Name, GSS_C_NT_USER_NAME);
    gss_OID_set_desc mechs = {1, mech};
    gss_buffer_desc secret = BufferOf(password);
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_acquire_cred_with_password(&minor, name, &secret, GSS_C_INDEFINITE, &mechs,
                                                           GSS_C_INITIATE, &credential, nullptr, nullptr);
    OM_uint32 ignored = 0;
    // The name is released right after the call, whether or not acquisition succeeded; only the
    // credential outlives this function.
    gss_release_name(&ignored, &name);
    if (GSS_ERROR(major))
        throw EWsmanAuth(EWsmanAuthFailure::Broken,
                         "cannot take up the user name " + user.Name + ": " + GssStatusText(major, minor));
    return credential;
}

} // namespace

TWsmanNegotiate::TWsmanNegotiate(const TWsmanUser& user, const std::string& password, const std::string& host,
                                 std::string channelBindings)
    : channelBindings_(std::move(channelBindings)) {
    // Only RealmUser and Ticket go through SPNEGO; the other forms use NTLM alone. A Ticket user
    // acquires no credential, so credential_ stays GSS_C_NO_CREDENTIAL and init_sec_context falls
    // back to the default credential.
    const bool ntlmAlone = user.Form == EWsmanUserForm::DomainUser || user.Form == EWsmanUserForm::LocalUser ||
                           user.Form == EWsmanUserForm::PlainUser;
    mech_ = ntlmAlone ? &NtlmMechOid : &SpnegoMechOid;
    if (user.Form != EWsmanUserForm::Ticket)
        credential_ = AcquireWithPassword(user, password, mech_);
    // A host-based service name "HTTP@host", whose form GSSAPI maps to HTTP/host.
    target_ = ImportName("HTTP@" + host, GSS_C_NT_HOSTBASED_SERVICE);
}

TWsmanNegotiate::~TWsmanNegotiate() {
    OM_uint32 minor = 0;
    // context_ is already GSS_C_NO_CONTEXT after TakeSession, so a handed-over context is never
    // deleted twice.
    gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
    gss_release_name(&minor, &target_);
    gss_release_cred(&minor, &credential_);
}

std::string TWsmanNegotiate::Step(std::string_view serverToken) {
    // Once established, every later call answers empty without calling GSSAPI.
    if (established_)
        return {};
    gss_buffer_desc input = BufferOf(serverToken);
    // Address types stay GSS_C_AF_UNSPEC (0), as Windows hashes its bindings.
    gss_channel_bindings_struct bindings{};
    bindings.application_data = BufferOf(channelBindings_);
    TGssBuffer output;
    OM_uint32 minor = 0;
    const OM_uint32 flags = GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | GSS_C_SEQUENCE_FLAG | GSS_C_CONF_FLAG |
                            GSS_C_INTEG_FLAG;
    const OM_uint32 major = gss_init_sec_context(
        &minor, credential_, &context_, target_, mech_, flags, GSS_C_INDEFINITE,
        channelBindings_.empty() ? GSS_C_NO_CHANNEL_BINDINGS : &bindings,
        serverToken.empty() ? GSS_C_NO_BUFFER : &input, &actualMech_, output.Get(), nullptr, nullptr);
    // The first step (no server token) without a credential that fails with NO_CRED or FAILURE
    // means there is no ticket. Other first-step failures are Broken, and any failure after the
    // server has answered is Refused.
    if (GSS_ERROR(major)) {
        const bool noTicket = credential_ == GSS_C_NO_CREDENTIAL && serverToken.empty() &&
                              (GSS_ROUTINE_ERROR(major) == GSS_S_NO_CRED ||
                               GSS_ROUTINE_ERROR(major) == GSS_S_FAILURE);
        throw EWsmanAuth(noTicket ? EWsmanAuthFailure::NoTicket
                                  : serverToken.empty() ? EWsmanAuthFailure::Broken : EWsmanAuthFailure::Refused,
                         GssStatusText(major, minor));
    }
    // CONTINUE_NEEDED keeps established_ false. The completing step may still return a final token
    // that must be sent.
    established_ = major == GSS_S_COMPLETE;
    return output.Text();
}

std::unique_ptr<TGssSession> TWsmanNegotiate::TakeSession() {
    // A second call finds context_ cleared and throws.
    if (!established_ || context_ == GSS_C_NO_CONTEXT)
        throw EWsmanAuth(EWsmanAuthFailure::Broken, "the security context is not established");
    gss_ctx_id_t context = context_;
    context_ = GSS_C_NO_CONTEXT;
    // actualMech_ is the mechanism the last init call reported, so a SPNEGO exchange that settled
    // on Kerberos seals with gss_wrap_iov.
    return std::make_unique<TGssSession>(context, IsKerberosMech(actualMech_));
}

std::string ToBase64(std::string_view bytes) {
    // Room for 4 characters per started 3 bytes, so 5 bytes take 8 characters; the string is cut
    // to the count EVP_EncodeBlock reports.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool FromBase64(std::string_view text, std::string& bytes) {
    const std::string_view trimmed = TrimmedView(text);
    // EVP_DecodeBlock works on whole 4-character groups, so other lengths are refused up front; it
    // answers -1 on characters outside the alphabet.
    if (trimmed.size() % 4 != 0)
        return false;
    bytes.assign(3 * (trimmed.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                        reinterpret_cast<const unsigned char*>(trimmed.data()),
                                        static_cast<int>(trimmed.size()));
    if (written < 0)
        return false;
    // EVP_DecodeBlock counts the padding's zero bytes in.
    std::size_t padding = 0;
    // At most two trailing '=' are counted. For "QQ==", written is 3 and padding is 2, which
    // leaves 1 byte.
    while (padding < 2 && padding < trimmed.size() && trimmed[trimmed.size() - 1 - padding] == '=')
        ++padding;
    bytes.resize(static_cast<std::size_t>(written) - padding);
    return true;
}

std::string WsmanBasicAuthorization(const std::string& user, const std::string& password) {
    // The user and password are joined with ':' without escaping.
    return "Basic " + ToBase64(user + ":" + password);
}

} // namespace zt

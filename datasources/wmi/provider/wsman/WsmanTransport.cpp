// The HTTP(S) side of a WS-Management channel: one libcurl easy handle kept alive per
// connection, "Negotiate" driven through GSSAPI by hand (libcurl's own does not hand over the
// context that seals the messages), the sealed body over HTTP, Basic over HTTPS only, and
// every failure worded for the user with host and port.
#include "datasources/wmi/provider/wsman/WsmanChannel.h"
#include "datasources/wmi/provider/wsman/WsmanTransport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/BoundedNumber.h"
#include "common/TextUtil.h"
#include "datasources/wmi/provider/wsman/WsmanAuth.h"

namespace zt {

namespace {

// WinRM's default listener ports; ParseWsmanEndpoint picks one by scheme, and a port written in
// the text replaces it.
constexpr int WsmanHttpPort = 5985;
constexpr int WsmanHttpsPort = 5986;
// The ports ReadHostAndPort accepts: 0 and anything above 65535 are refused.
constexpr TIntRange TcpPortRange{1, 65535};
// Sent with every plain or empty-bodied request; a sealed body goes with WsmanEncryptedContentType
// instead.
constexpr std::string_view SoapContentType = "application/soap+xml;charset=UTF-8";

// ASCII letters, digits, '-', '.' and '_' only; the order of labels and dots is not checked, so
// "a..b" passes.
bool IsHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// inet_pton returns 1 only for a complete textual IPv6 address; 0 or -1 means it is not one.
bool IsIpv6Address(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// True for a literal IPv4 or IPv6 address; Authenticate refuses such a host when the login has to
// use a Kerberos ticket.
bool IsNumericAddress(const std::string& host) {
    in_addr address{};
    return IsIpv6Address(host) || inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Every malformed computer text ends here with one wording, whatever part of it was wrong.
[[noreturn]] void ThrowNotAnEndpoint(const std::string& computer) {
    throw TWmiError("The computer \"" + computer +
                    "\" is none of host, host:port, http://host[:port] or https://host[:port].");
}

// Splits "host", "host:port", "[v6]" or "[v6]:port" (a bare IPv6 address has no port).
void ReadHostAndPort(std::string_view text, const std::string& computer, TWsmanEndpoint& endpoint) {
    std::string_view portText;
    // Bracketed form: the text between '[' and ']' must be an IPv6 address, and only ":port" may
    // follow the ']'.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            ThrowNotAnEndpoint(computer);
        endpoint.Host = std::string(text.substr(1, close - 1));
        if (!IsIpv6Address(endpoint.Host))
            ThrowNotAnEndpoint(computer);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                ThrowNotAnEndpoint(computer);
            portText = rest.substr(1);
        }
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        endpoint.Host = std::string(text);
        if (!IsIpv6Address(endpoint.Host))
            ThrowNotAnEndpoint(computer);
    } else {
        // Name or IPv4 with an optional port: "srv01:5986" gives Host "srv01" and port text
        // "5986"; "srv01" gives npos, so substr takes the whole text as Host.
        const std::size_t colon = text.find(':');
        endpoint.Host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = text.substr(colon + 1);
        if (endpoint.Host.empty() || !std::all_of(endpoint.Host.begin(), endpoint.Host.end(), IsHostNameCharacter))
            ThrowNotAnEndpoint(computer);
    }
    // portText has non-null data only when a colon introduced it, so "srv01:" and "[::1]:" reach
    // the check below with an empty port and are refused, while a bare IPv6 address never does.
    if (text.find(':') != std::string_view::npos && portText.data() != nullptr) {
        // Digits only: IntegerIn would take "+80" and blanks around it.
        const auto port = IntegerIn(portText, TcpPortRange);
        if (!port || portText.empty() || !std::all_of(portText.begin(), portText.end(), ::isdigit))
            ThrowNotAnEndpoint(computer);
        // Explicit also marks that the user chose the port, not only the scheme.
        endpoint.Port = static_cast<int>(*port);
        endpoint.Explicit = true;
    }
}

} // namespace

std::string TWsmanEndpoint::Display() const {
    // A host holding ':' can only be IPv6 after parsing, so it is bracketed: Host "fe80::1" with
    // Port 5985 gives "[fe80::1]:5985".
    const std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    return host + ":" + std::to_string(Port);
}

std::string TWsmanEndpoint::Url() const {
    // Only scheme, host and port come from the endpoint; the path is always /wsman.
    return std::string(Https ? "https://" : "http://") + Display() + "/wsman";
}

TWsmanEndpoint ParseWsmanEndpoint(const std::string& computer) {
    TWsmanEndpoint endpoint;
    std::string_view text = TrimmedView(computer);
    // Schemes are matched case-insensitively; a match strips the prefix, sets Https and marks the
    // endpoint Explicit.
    for (const auto& [scheme, https] : {std::pair<std::string_view, bool>{"http://", false}, {"https://", true}}) {
        if (text.size() >= scheme.size() && SameText(text.substr(0, scheme.size()), scheme)) {
            text.remove_prefix(scheme.size());
            endpoint.Https = https;
            endpoint.Explicit = true;
        }
    }
    endpoint.Port = endpoint.Https ? WsmanHttpsPort : WsmanHttpPort;
    // A pasted listener address keeps its path; the path is always /wsman.
    if (endpoint.Explicit)
        for (const std::string_view path : {"/wsman", "/"})
            if (text.size() > path.size() && SameText(text.substr(text.size() - path.size()), path))
                text.remove_suffix(path.size());
    if (text.empty())
        ThrowNotAnEndpoint(computer);
    ReadHostAndPort(text, computer, endpoint);
    return endpoint;
}

// Uppercase hex pairs joined by colons, e.g. "AB:01:...", 32 pairs and 31 colons for SHA-256;
// empty when the digest fails.
std::string WsmanSha256Fingerprint(std::string_view der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr))
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[4];
        // hex has room for two digits, a colon and the terminating NUL; the last byte gets no
        // colon.
        std::snprintf(hex, sizeof hex, i + 1 < length ? "%02X:" : "%02X", digest[i]);
        text += hex;
    }
    return text;
}

// Channel-binding data for Negotiate over HTTPS: the fixed prefix followed by the raw digest
// bytes, not hex. Empty when the DER does not parse or the digest fails.
std::string WsmanTlsServerEndPoint(std::string_view der) {
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (!certificate)
        return {};
    // RFC 5929 4.1: the certificate's own signature hash, except MD5 and SHA-1 become SHA-256.
    int digestNid = NID_undef;
    // OBJ_find_sigid_algs maps the signature algorithm to its hash: sha384WithRSAEncryption gives
    // SHA-384, while MD5, SHA-1 or an unknown pairing all fall back to SHA-256.
    if (!OBJ_find_sigid_algs(X509_get_signature_nid(certificate), &digestNid, nullptr) || digestNid == NID_md5 ||
        digestNid == NID_sha1 || digestNid == NID_undef)
        digestNid = NID_sha256;
    // Only the hash's identity was needed from the parsed certificate; the digest below is taken
    // over the DER bytes themselves.
    X509_free(certificate);
    const EVP_MD* digestKind = EVP_get_digestbynid(digestNid);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!digestKind || !EVP_Digest(der.data(), der.size(), digest, &length, digestKind, nullptr))
        return {};
    return "tls-server-end-point:" + std::string(reinterpret_cast<const char*>(digest), length);
}

namespace {

// What one HTTP exchange brought back.
struct TCurlAnswer {
    // HTTP status of the final answer, read after the transfer; it stays 0 until then.
    long Status = 0;
    std::string ContentType;
    // Cleared by CollectHeader at each status line, so only the last answer's challenges remain.
    std::vector<std::string> Authenticate; // every WWW-Authenticate value
    std::string Body;
    // True when libcurl opened a connection for this exchange instead of reusing the kept one;
    // Authenticate treats that mid-handshake as a broken login.
    bool NewConnection = false;
};

struct TCurlTransfer {
    TCurlAnswer Answer;
    // Set by CollectBody when the size bound is hit, so Post can tell that refusal apart from
    // other write failures.
    bool OverBound = false;
};

// libcurl's write callback. Returning fewer bytes than offered, here 0, makes libcurl abort the
// transfer. The bound is checked before appending, so Body never grows past WsmanMaxResponseBytes.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TCurlTransfer*>(user);
    const size_t bytes = size * count;
    if (transfer->Answer.Body.size() + bytes > WsmanMaxResponseBytes) {
        transfer->OverBound = true;
        return 0;
    }
    transfer->Answer.Body.append(data, bytes);
    return bytes;
}

// libcurl's header callback, called once per header line including status lines. Lines without a
// colon, such as the blank line ending the headers, are ignored; returning the full size lets the
// transfer go on.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* answer = &static_cast<TCurlTransfer*>(user)->Answer;
    const std::string_view line(data, size * count);
    const std::size_t colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after an interim 100) starts the answer's headers afresh.
        answer->Authenticate.clear();
        answer->ContentType.clear();
    } else if (colon != std::string_view::npos) {
        const std::string_view name = TrimmedView(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // Header names compare case-insensitively; every WWW-Authenticate value is kept, but only
        // the last Content-Type.
        if (SameText(name, "WWW-Authenticate"))
            answer->Authenticate.push_back(value);
        else if (SameText(name, "Content-Type"))
            answer->ContentType = value;
    }
    return size * count;
}

// Owns the header list for one Post; the destructor frees it even when perform or a later step
// throws.
struct TCurlHeaders {
    curl_slist* List = nullptr;
    ~TCurlHeaders() { curl_slist_free_all(List); }
    void Add(const std::string& header) {
        // On failure curl_slist_append returns null and leaves the old list intact, so List keeps
        // it for the destructor and bad_alloc is thrown.
        if (curl_slist* longer = curl_slist_append(List, header.c_str()))
            List = longer;
        else
            throw std::bad_alloc();
    }
};

// The token of a "Negotiate <token>" challenge; nothing when the scheme is not offered;
// an empty token for a bare "Negotiate".
std::optional<std::string> NegotiateToken(const std::vector<std::string>& challenges) {
    // The first Negotiate challenge wins: "Negotiate YII..." yields its decoded bytes, a bare
    // "Negotiate" yields "", and a token that is not base64 throws a Broken login failure.
    for (const std::string& challenge : challenges) {
        const std::string_view text = challenge;
        const std::string_view scheme = text.substr(0, text.find(' '));
        if (SameText(scheme, "Negotiate")) {
            std::string token;
            if (scheme.size() < text.size() && !FromBase64(text.substr(scheme.size() + 1), token))
                throw EWsmanAuth(EWsmanAuthFailure::Broken, "the server's Negotiate token is not base64");
            return token;
        }
    }
    return std::nullopt;
}

// True when any challenge's first word names the scheme, case-insensitively, e.g. "Basic
// realm=\"WSMAN\"" offers Basic.
bool Offers(const std::vector<std::string>& challenges, std::string_view scheme) {
    return std::any_of(challenges.begin(), challenges.end(), [&](const std::string& challenge) {
        return SameText(std::string_view(challenge).substr(0, challenge.find(' ')), scheme);
    });
}

// A prefix test on the lowercased type, so parameters such as ";charset=UTF-8" after it are
// accepted.
bool IsSoapContentType(std::string_view contentType) {
    return LowerCase(contentType).rfind("application/soap+xml", 0) == 0;
}

// The server certificate of the TLS connection being made, caught as OpenSSL checks it, so
// that a refused one can be named by its fingerprint and an accepted one bound to Negotiate.
struct TPeerCertificate {
    // Empty until a handshake has run the verify callback; Reset clears it so the next HTTPS login
    // catches the certificate again.
    std::string Der;
};

// OpenSSL's verify callback, called for each link of the chain. It never changes the verdict:
// preverified is returned as given.
int CatchLeafCertificate(int preverified, X509_STORE_CTX* store) {
    // The server's own certificate, whichever link of its chain is being checked (a check that
    // fails higher up never comes down to the leaf).
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* peer = ssl ? static_cast<TPeerCertificate*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    // get0_cert is the certificate whose chain is being built, so every call sees the leaf; a
    // failure higher up still leaves its DER for UntrustedText's fingerprint.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    unsigned char* der = nullptr;
    // i2d_X509 with a null output pointer allocates the buffer; OPENSSL_free below releases it,
    // and is harmless when nothing was allocated.
    const int length = leaf ? i2d_X509(leaf, &der) : -1;
    if (peer && length > 0)
        peer->Der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return preverified;
}

// libcurl's SSL context hook: it hands the TPeerCertificate to the context as app data and adds
// the callback while keeping the verify mode libcurl set.
CURLcode WatchCertificate(CURL*, void* sslContext, void* user) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_app_data(context, user);
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), CatchLeafCertificate);
    return CURLE_OK;
}

// One WS-Management connection: Exchange logs in on first use (Negotiate, or Basic over HTTPS),
// then posts each envelope sealed or plain and returns the SOAP text. Any failure resets the
// handle and session, so the next call starts from a new connection.
class TCurlWsmanChannel : public IWsmanChannel {
public:
    TCurlWsmanChannel(const TWsmanEndpoint& endpoint, const TWmiLogin& login, std::string authoritiesPem)
        : endpoint_(endpoint), user_(ParseWsmanUser(login.User)), password_(login.Password),
          authoritiesPem_(std::move(authoritiesPem)), curl_(curl_easy_init()) {
        // curl_easy_init returns null when libcurl cannot make a handle; the channel refuses to
        // exist without one.
        if (!curl_)
            throw TWmiError("Cannot start the network library for " + endpoint_.Display() + ".");
    }
    ~TCurlWsmanChannel() override { curl_easy_cleanup(curl_); }

    // The specific clauses come first so login and seal failures get their own wording; every
    // failure also drops the session before rethrowing.
    std::string Exchange(const std::string& envelope, TWsmanDeadline deadline) override {
        try {
            return ExchangeOnce(envelope, deadline, true);
        } catch (const EWsmanAuth& failure) {
            Reset();
            throw TWmiError(AuthText(failure));
        } catch (const EWsmanEnvelope& broken) {
            Reset();
            throw EWsmanUnusableAnswer("The encrypted answer of " + endpoint_.Display() + " is broken: " +
                                       broken.what() +
                                       ". Connect again; if it stays so, the machine's WinRM service is at fault.");
        } catch (const TWmiError&) {
            // A session cut short is worth nothing: the next call connects and logs in again.
            Reset();
            throw;
        }
    }

    // Clears the login state and replaces the curl handle, which closes its kept connection. If
    // the new handle cannot be made, curl_ stays null and Post refuses every later request.
    void Reset() override {
        session_.reset();
        basic_ = false;
        authenticated_ = false;
        peer_.Der.clear();
        // The handle's connection goes too: a login belongs to its TCP connection.
        curl_easy_cleanup(curl_);
        curl_ = curl_easy_init();
        if (!curl_)
            throw TWmiError("Cannot start the network library for " + endpoint_.Display() + ".");
    }

private:
    // mayAuthenticateAgain allows a single retry: the first 401 resets and re-enters with false,
    // and a second 401 is reported as refused credentials.
    std::string ExchangeOnce(const std::string& envelope, TWsmanDeadline deadline, bool mayAuthenticateAgain) {
        if (!authenticated_)
            Authenticate(deadline);
        // Sealing is needed only for Negotiate over HTTP; over HTTPS, TLS protects the body, and
        // under Basic there is no session.
        const bool sealed = session_ && !endpoint_.Https;
        const TCurlAnswer answer = Post(sealed ? session_->SealBody(envelope) : envelope,
                                        sealed ? WsmanEncryptedContentType() : std::string(SoapContentType),
                                        basic_ ? WsmanBasicAuthorization(user_.Name, password_) : "", deadline);
        if (answer.Status == 401) {
            // The server forgot the session (a new TCP connection, a restarted service): once more.
            Reset();
            if (mayAuthenticateAgain)
                return ExchangeOnce(envelope, deadline, false);
            throw TWmiError(RefusedText());
        }
        return SoapOf(answer, sealed);
    }

    // Sets up the security context with empty bodies before any sealed one.
    void Authenticate(TWsmanDeadline deadline) {
        // The Ticket user form cannot log in to an IP address, so it fails before any network
        // traffic with the host-name advice.
        if (user_.Form == EWsmanUserForm::Ticket && IsNumericAddress(endpoint_.Host))
            throw EWsmanAuth(EWsmanAuthFailure::NeedsHostName, "");
        // Over HTTPS, an empty POST makes the TLS handshake fill peer_.Der; its answer is ignored
        // because only the certificate is wanted, for channel bindings.
        if (endpoint_.Https && peer_.Der.empty())
            Post("", std::string(SoapContentType), "", deadline); // the certificate, for the channel bindings
        // Over HTTP there is no certificate, so no channel bindings are passed.
        TWsmanNegotiate negotiate(user_, password_, endpoint_.Host,
                                  endpoint_.Https ? WsmanTlsServerEndPoint(peer_.Der) : std::string());
        // The first token comes from an empty server input; each 401 that carries a token moves
        // the context one step.
        std::string token = negotiate.Step("");
        for (bool first = true;; first = false) {
            const TCurlAnswer answer =
                Post("", std::string(SoapContentType), "Negotiate " + ToBase64(token), deadline);
            // A Negotiate context belongs to one TCP connection, so a reconnect after the first
            // round loses the half-built login.
            if (!first && answer.NewConnection)
                throw EWsmanAuth(EWsmanAuthFailure::Broken, "the connection closed while authenticating");
            const std::optional<std::string> serverToken = NegotiateToken(answer.Authenticate);
            if (answer.Status == 401 && serverToken && !serverToken->empty()) {
                token = negotiate.Step(*serverToken);
                continue;
            }
            if (answer.Status == 401) {
                // Basic is a fallback only on the first round, over HTTPS, when the server offers
                // no Negotiate but offers Basic and the user is not the Ticket form.
                if (first && endpoint_.Https && !serverToken && Offers(answer.Authenticate, "Basic") &&
                    user_.Form != EWsmanUserForm::Ticket) {
                    basic_ = authenticated_ = true;
                    return;
                }
                // With no Negotiate on the first answer, the error names the schemes that were
                // offered, e.g. "(it offers Basic)".
                if (first && !serverToken)
                    throw TWmiError(NoNegotiateText(answer));
                throw TWmiError(RefusedText());
            }
            // A login answer must be 200; a 400 or 500 fault is not accepted here.
            CheckIsWsman(answer, false);
            // A final server token, when present, completes mutual authentication before the
            // context is checked.
            if (serverToken && !serverToken->empty())
                negotiate.Step(*serverToken);
            if (!negotiate.Established())
                throw EWsmanAuth(EWsmanAuthFailure::Broken, "the server accepted an unfinished login");
            session_ = negotiate.TakeSession();
            authenticated_ = true;
            return;
        }
    }

    TCurlAnswer Post(const std::string& body, const std::string& contentType, const std::string& authorization,
                     TWsmanDeadline deadline) {
        if (!curl_) // a Reset that could not make a new handle
            throw TWmiError("Cannot start the network library for " + endpoint_.Display() + ".");
        // Remaining time until the deadline; if it is already used up, the request fails as timed
        // out before any I/O.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw TWmiError(TimedOutText());
        TCurlHeaders headers;
        headers.Add("Content-Type: " + contentType);
        // An empty "Expect:" removes the header, so libcurl sends the body without waiting for a
        // 100 Continue.
        headers.Add("Expect:"); // no 100-continue wait before a body
        if (!authorization.empty())
            headers.Add("Authorization: " + authorization);
        TCurlTransfer transfer;
        char errorText[CURL_ERROR_SIZE] = {};
        SetUp(headers.List, body, transfer, errorText, left.count());
        const CURLcode code = curl_easy_perform(curl_);
        // The header list and the error buffer die when Post returns, but the handle outlives
        // them, so its pointers to them are cleared.
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
        // Checked before the curl code because CollectBody's refusal shows up as a write error;
        // FILESIZE_EXCEEDED covers a Content-Length already over the bound.
        if (transfer.OverBound || code == CURLE_FILESIZE_EXCEEDED)
            throw EWsmanUnusableAnswer(OverBoundText());
        if (code != CURLE_OK)
            throw TWmiError(CurlFailureText(code, errorText));
        long connects = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &transfer.Answer.Status);
        // NUM_CONNECTS counts the connections the last transfer had to open; 0 means the kept one
        // was reused.
        curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
        transfer.Answer.NewConnection = connects > 0;
        return std::move(transfer.Answer);
    }

    void SetUp(curl_slist* headers, const std::string& body, TCurlTransfer& transfer, char* errorText, long leftMs) {
        const std::string url = endpoint_.Url();
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        // Only the endpoint's own scheme is allowed, so the request cannot switch between http and
        // https.
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, endpoint_.Https ? "https" : "http");
        curl_easy_setopt(curl_, CURLOPT_PROXY, "");    // straight to the machine
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L); // signals are no use in a thread
        curl_easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        // libcurl reads the body from this buffer without copying it; it stays valid because
        // Post's body parameter outlives curl_easy_perform.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_USERAGENT, "WS-Management client");
        // The deadline bounds name lookup, connect, TLS and a server trickling its answer alike.
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, leftMs);
        // Both bounds get the whole remaining time, so a slow connect cannot outlast the deadline.
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, leftMs);
        curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(WsmanMaxResponseBytes));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, CollectHeader);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorText);
        if (endpoint_.Https) {
            // The peer's chain is verified and VERIFYHOST 2 requires the name to match the
            // certificate.
            curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, WatchCertificate);
            curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, &peer_);
            if (!authoritiesPem_.empty()) {
                // CURL_BLOB_COPY makes libcurl keep its own copy, so the local blob may go out of
                // scope; without a PEM, libcurl's default authorities are used.
                curl_blob authorities{authoritiesPem_.data(), authoritiesPem_.size(), CURL_BLOB_COPY};
                curl_easy_setopt(curl_, CURLOPT_CAINFO_BLOB, &authorities);
            }
        }
    }

    // The SOAP envelope of an answer; a fault's too (400 and 500 carry one).
    std::string SoapOf(const TCurlAnswer& answer, bool sealed) const {
        // 400 and 500 pass because they carry SOAP faults that the SOAP parser reads.
        CheckIsWsman(answer, true);
        if (sealed) {
            // A sealed exchange must come back sealed; plain SOAP in its place is refused as not
            // WS-Management.
            if (!IsWsmanEncryptedContentType(answer.ContentType))
                throw EWsmanUnusableAnswer(NotWsmanText(answer));
            return session_->UnsealBody(answer.Body);
        }
        if (!IsSoapContentType(answer.ContentType))
            throw EWsmanUnusableAnswer(NotWsmanText(answer));
        return answer.Body;
    }

    void CheckIsWsman(const TCurlAnswer& answer, bool faultsAllowed) const {
        // faultsAllowed is false during login, where only 200 counts as success.
        const bool fault = faultsAllowed && (answer.Status == 400 || answer.Status == 500);
        if (answer.Status != 200 && !fault)
            throw TWmiError(NotWsmanText(answer));
    }

    std::string TimedOutText() const { return "Connection timed out."; }

    std::string OverBoundText() const {
        return "The answer of " + endpoint_.Display() + " is larger than " +
               std::to_string(WsmanMaxResponseBytes / 1024) +
               " KB, more than any WS-Management envelope this console asks for: it was refused.";
    }

    std::string RefusedText() const {
        return "The computer " + endpoint_.Display() +
               " refused the user name or password. Check them (DOMAIN\\user, user@REALM, .\\user for an "
               "account of that machine) and that the account may use WinRM (Remote Management Users or "
               "administrators).";
    }

    std::string NoNegotiateText(const TCurlAnswer& answer) const {
        std::string offered;
        for (const std::string& challenge : answer.Authenticate)
            offered += (offered.empty() ? "" : ", ") + challenge.substr(0, challenge.find(' '));
        return "The computer " + endpoint_.Display() + " does not offer Negotiate" +
               (offered.empty() ? std::string() : " (it offers " + offered + ")") +
               (endpoint_.Https ? "" : "; Basic is only used over HTTPS (https://host)") +
               ". Enable Negotiate in the WinRM service's settings.";
    }

    std::string NotWsmanText(const TCurlAnswer& answer) const {
        return "The computer " + endpoint_.Display() + " answered HTTP " + std::to_string(answer.Status) +
               (answer.ContentType.empty() ? std::string() : " (" + answer.ContentType + ")") +
               ", which is not a WS-Management answer. Check the port and that WinRM listens there "
               "(winrm quickconfig).";
    }

    std::string CurlFailureText(CURLcode code, const char* errorText) const {
        const std::string display = endpoint_.Display();
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return TimedOutText();
        case CURLE_COULDNT_RESOLVE_HOST:
            return "The computer name " + endpoint_.Host + " (" + display +
                   ") cannot be found. Check the Computer field, or enter the machine's address.";
        case CURLE_COULDNT_CONNECT:
            return "The computer " + display +
                   " refused the connection or cannot be reached. Check that WinRM runs there (winrm quickconfig), "
                   "the port (5985 for HTTP, 5986 for HTTPS) and that the firewall lets it through.";
        case CURLE_PEER_FAILED_VERIFICATION:
            return UntrustedText(errorText);
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "The computer " + display + " closed the connection before it answered. Check the port and " +
                   (endpoint_.Https ? "that an HTTPS listener serves it."
                                   : "that WinRM listens there over HTTP (an HTTPS listener takes https://).");
        default:
            break;
        }
        // libcurl's own error buffer is more specific than the generic text for the code, so it is
        // preferred when it was filled.
        const std::string detail = errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
        // TLS failures get HTTPS advice only when the endpoint is HTTPS.
        if (endpoint_.Https && (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CERTPROBLEM ||
                                code == CURLE_SSL_CIPHER || code == CURLE_SSL_ISSUER_ERROR))
            return "The secure connection to " + display + " failed (" + detail +
                   "). Check that the port is WinRM's HTTPS listener (5986) and its certificate.";
        return "The connection to " + display + " failed (" + detail + ").";
    }

    std::string UntrustedText(const char* errorText) const {
        // peer_.Der was caught during the failed handshake, so the refused certificate can be
        // named by its fingerprint.
        const std::string fingerprint = peer_.Der.empty() ? std::string() : WsmanSha256Fingerprint(peer_.Der);
        return "The certificate of " + endpoint_.Display() + " is not trusted here (" +
               (errorText[0] ? std::string(errorText) : std::string("not verified")) + ")" +
               (fingerprint.empty() ? std::string() : "; its SHA-256 fingerprint is " + fingerprint) +
               ". Compare it with the machine's certificate; to trust it, add the certificate (or its issuer's) to "
               "this system's authorities (a .crt file in /usr/local/share/ca-certificates, then "
               "update-ca-certificates) and connect to the name it was issued for.";
    }

    std::string AuthText(const EWsmanAuth& failure) const {
        const std::string display = endpoint_.Display();
        // NoTicket, NeedsHostName and Refused have their own advice; Broken falls through to the
        // general text, which carries the failure's own detail.
        switch (failure.Failure) {
        case EWsmanAuthFailure::NoTicket:
            return "There is no Kerberos ticket for " + display +
                   ". Run kinit, or enter a user name and password.";
        case EWsmanAuthFailure::NeedsHostName:
            return "Without a user name the login to " + display +
                   " uses Kerberos, which needs the machine's name rather than an address. Enter its name, or a "
                   "user name and password.";
        case EWsmanAuthFailure::Refused:
            return RefusedText();
        case EWsmanAuthFailure::Broken:
            break;
        }
        return "The login to " + display + " failed (" + std::string(failure.what()) +
               "). Check the user name form (DOMAIN\\user, user@REALM, .\\user) and connect again.";
    }

    // Fixed for the channel's life; Reset keeps it and rebuilds everything else.
    TWsmanEndpoint endpoint_;
    TWsmanUser user_;
    std::string password_;
    std::string authoritiesPem_;
    // Owned; replaced by Reset and freed by the destructor; null only after a failed Reset.
    CURL* curl_;
    TPeerCertificate peer_;
    // Set only after a completed Negotiate login; null under Basic and before login.
    std::unique_ptr<TGssSession> session_;
    bool basic_ = false;
    // False before the first login and after each Reset, so ExchangeOnce logs in again.
    bool authenticated_ = false;
};

} // namespace

std::unique_ptr<IWsmanChannel> MakeWsmanChannel(const TWsmanEndpoint& endpoint, const TWmiLogin& login) {
    // An empty PEM means no CAINFO blob is set, so libcurl's default authorities decide trust.
    return std::make_unique<TCurlWsmanChannel>(endpoint, login, "");
}

std::unique_ptr<IWsmanChannel> MakeWsmanChannelTrusting(const TWsmanEndpoint& endpoint, const TWmiLogin& login,
                                                        const std::string& authoritiesPem) {
    // The PEM authorities are handed to libcurl for verifying the HTTPS server's certificate.
    return std::make_unique<TCurlWsmanChannel>(endpoint, login, authoritiesPem);
}

} // namespace zt

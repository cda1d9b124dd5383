/*
 * Server lifetime equals the object's: the constructor starts the serving thread and the
 * destructor stops it through a wake pipe. Serve accepts connections, runs the TLS handshake when
 * a context exists, and hands each peer to Converse, which alternates Read and Reply until the
 * client leaves, a reply fails or the server stops. Reply chooses the behaviour by mode and sends
 * Negotiate headers to Login. Login advances a GSSAPI acceptor context kept per connection and,
 * once it completes, turns it into the TGssSession that later requests are unsealed and answered
 * with. Tests read the counters and the Seen log from their own thread, so the counters are
 * atomics and the log is mutex-guarded.
 */
#pragma once
// A WS-Management server on 127.0.0.1 for the transport's tests, in-process: it authenticates
// "Negotiate" through GSSAPI's acceptor (gss-ntlmssp reading the NTLM_USER_FILE the test
// writes), keeps the security context per TCP connection as Windows does, unseals each request
// and answers it sealed, echoing the envelope inside <Echo>. Other modes misbehave on purpose.
// Over HTTPS (a self-signed certificate made here) the envelopes go in clear, a Negotiate login
// must carry the channel bindings of that certificate, and Basic may be offered.
// One connection at a time on one thread of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gssapi/gssapi.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/TextUtil.h"
#include "datasources/wmi/provider/wsman/WsmanAuth.h"

namespace zt::test {

// Fixed at construction. Reply consults it first for the modes that ignore login, then again after
// a request has been unsealed.
enum class EWsmanServerMode {
    Winrm,            // authenticates, answers sealed envelopes
    NotWinrm,         // "404 Not Found", text/html, to everything
    Trickle,          // answers a byte at a time, never ending
    Huge,             // a 200 answer far over any bound, its length announced
    HugeChunked,      // the same without a length, chunked
    PlainAfterLogin,  // authenticates, then answers application/soap+xml in clear
    BrokenEnvelope,   // authenticates, then answers a multipart/encrypted body that is not one
    ForgetsLogin,     // authenticates, then answers every sealed request with 401 once
    BasicOnly,        // offers Basic alone, for alice with her password
};

// Any value but Http makes the constructor run MakeCertificate, which sets tls_. Every later HTTPS
// decision tests tls_ rather than this value.
enum class EWsmanServerTls {
    Http,
    Https,       // a self-signed certificate
    HttpsIssued, // a certificate issued by an authority of the test's, sent with it as a chain
};

// The user the servers know, as the NTLM user file and Basic have her.
inline constexpr const char* WsmanTestUser = "TESTDOM\\alice";
// In BasicOnly mode the Authorization header must be exactly "Basic " plus the base64 of user,
// colon and this password.
inline constexpr const char* WsmanTestPassword = "Alice-Pa55";

// Owns a listening socket, a wake pipe, an optional SSL_CTX and one thread. Every member the
// thread reads except stop_ is set before the thread starts.
class WsmanLoopbackServer {
public:
    explicit WsmanLoopbackServer(EWsmanServerMode mode, EWsmanServerTls tls = EWsmanServerTls::Http)
        : mode_(mode) {
        // The certificate and tls_ must exist before the thread starts, because Serve, Reply and
        // Login branch on tls_ without locking.
        if (tls != EWsmanServerTls::Http)
            MakeCertificate(tls == EWsmanServerTls::HttpsIssued);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays zero, so bind lets the kernel choose a free port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failure throws before the thread exists, so no destructor runs and nothing is
        // joined.
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        // getsockname reports the chosen port, e.g. 40123, in network order; tests reach it
        // through Port or Computer.
        port_ = ntohs(address.sin_port);
        // The pipe's read end is polled beside every socket, so one byte written to it wakes the
        // thread out of any wait.
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // Started last, once every field the thread reads is in place.
        thread_ = std::thread([this] { Serve(); });
    }
    ~WsmanLoopbackServer() {
        // stop_ is set before the wake byte, so loops that check it rather than polling also see
        // the stop.
        stop_ = true;
        (void)!::write(wake_[1], "x", 1);
        // Returns only once Converse and Serve have left their loops.
        thread_.join();
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        // Null in Http mode, which SSL_CTX_free accepts. Freeing the context also frees the chain
        // certificate it took over.
        SSL_CTX_free(tls_);
    }
    WsmanLoopbackServer(const WsmanLoopbackServer&) = delete;
    WsmanLoopbackServer& operator=(const WsmanLoopbackServer&) = delete;

    int Port() const { return port_; }
    // Only the HTTPS form carries a scheme; Display gives the bare address in both cases.
    std::string Computer() const { return (tls_ ? "https://127.0.0.1:" : "127.0.0.1:") + std::to_string(port_); }
    std::string Display() const { return "127.0.0.1:" + std::to_string(port_); }
    // What a client trusts, in PEM (the certificate, or its authority); the server certificate's
    // SHA-256 fingerprint "AB:CD:...".
    const std::string& CertificatePem() const { return certificatePem_; }
    const std::string& Fingerprint() const { return fingerprint_; }
    int Connections() const { return connections_; }
    int Logins() const { return logins_; }
    // Counts requests answered after a login, including those answered in clear over HTTPS.
    int SealedRequests() const { return sealed_; }
    // The Authorization headers' schemes and the bodies' content types seen, one a line.
    std::string Seen() const {
        // Locked because Read appends on the server thread while a test may read.
        std::lock_guard hold(seenLock_);
        return seen_;
    }

private:
    struct TPeer {
        // Tls is null over plain HTTP, and Receive, Send and WaitFor branch on that.
        int Fd;
        SSL* Tls;
    };

    struct TRequest {
        // Only the three headers Reply needs are kept; the rest of the head is dropped.
        std::string Authorization;
        std::string ContentType;
        std::string Body;
    };

    // Waits for the socket or the stop pipe; false when the server is stopping.
    bool WaitFor(const TPeer& peer) const {
        // OpenSSL may already hold decrypted bytes from an earlier record, and polling the socket
        // would then block although data is ready.
        if (peer.Tls && SSL_pending(peer.Tls) > 0)
            return true;
        return WaitFor(peer.Fd);
    }
    bool WaitFor(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Infinite timeout, retried on error: only data on fd or the wake byte ends the wait.
        while (::poll(fds, 2, -1) < 0) {
        }
        // The wake pipe is never drained, so once written every later wait returns false at once;
        // this is how stopping reaches the nested read loops.
        return !(fds[1].revents & POLLIN);
    }

    void Serve() {
        // One client is served to the end before the next is accepted.
        while (WaitFor(listen_)) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++connections_;
            TPeer peer{client, nullptr};
            if (tls_) {
                peer.Tls = SSL_new(tls_);
                SSL_set_fd(peer.Tls, client);
                // A failed handshake ends the connection without reading a request, but it still
                // counts in Connections.
                if (SSL_accept(peer.Tls) == 1)
                    Converse(peer);
                SSL_free(peer.Tls);
            } else {
                Converse(peer);
            }
            ::close(client);
        }
    }

    // Reads the head byte by byte up to the blank line, then exactly Content-Length bytes of body.
    // Returns false when the peer closes, a read fails or the server stops.
    bool Read(TPeer& peer, TRequest& request) {
        std::string head;
        char c;
        // One byte at a time so no body bytes are pulled into head; the loop stops on the final \n
        // of "\r\n\r\n".
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            if (!WaitFor(peer) || Receive(peer, &c, 1) != 1)
                return false;
            head += c;
        }
        // Without a Content-Length the body is empty; chunked request bodies are not decoded.
        std::size_t length = 0;
        for (const std::string& line : SplitLines(head)) {
            const std::string name = LowerCase(Trim(line.substr(0, line.find(':'))));
            // A line without a colon gets an empty value, and header names are matched
            // lower-cased.
            const std::string value = line.find(':') == std::string::npos ? "" : Trim(line.substr(line.find(':') + 1));
            if (name == "authorization")
                request.Authorization = value;
            else if (name == "content-type")
                request.ContentType = value;
            else if (name == "content-length")
                length = std::stoul(value);
        }
        request.Body.resize(length);
        for (std::size_t got = 0; got < length;) {
            if (!WaitFor(peer))
                return false;
            const long n = Receive(peer, request.Body.data() + got, length - got);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        std::lock_guard hold(seenLock_);
        // Logs only the scheme word and the media type, e.g. "Negotiate multipart/encrypted"; an
        // absent header leaves its field empty.
        seen_ += request.Authorization.substr(0, request.Authorization.find(' ')) + " " +
                 request.ContentType.substr(0, request.ContentType.find(';')) + "\n";
        return true;
    }

    static long Receive(TPeer& peer, char* buffer, std::size_t size) {
        if (peer.Tls)
            return SSL_read(peer.Tls, buffer, static_cast<int>(size));
        return ::recv(peer.Fd, buffer, size, 0);
    }

    static bool Send(TPeer& peer, const std::string& bytes) {
        if (peer.Tls)
            return SSL_write(peer.Tls, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
        // MSG_NOSIGNAL keeps a client that has closed from raising SIGPIPE in the test process;
        // the send then just returns false.
        return ::send(peer.Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    static bool Answer(TPeer& peer, const std::string& status, const std::string& headers, const std::string& body) {
        // Every answer announces its length, so a client can read it to the end on a connection
        // kept open.
        return Send(peer, "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
    }

    void Converse(TPeer& peer) {
        // Both persist across requests of one connection, because the Negotiate handshake and the
        // sealing key belong to the TCP connection; a new connection starts unauthenticated.
        gss_ctx_id_t context = GSS_C_NO_CONTEXT;
        std::unique_ptr<TGssSession> session;
        TRequest request;
        while (!stop_ && Read(peer, request)) {
            if (!Reply(peer, request, context, session))
                break;
            // Cleared so a header missing from the next request is not carried over from this one.
            request = TRequest();
        }
        OM_uint32 minor = 0;
        // Only a handshake left half done still holds a context here; a completed one was handed
        // to the session and reset to none.
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    }

    bool Reply(TPeer& peer, const TRequest& request, gss_ctx_id_t& context, std::unique_ptr<TGssSession>& session) {
        // These four modes answer before any login check, so they misbehave even toward an
        // unauthenticated client.
        switch (mode_) {
        case EWsmanServerMode::NotWinrm:
            return Answer(peer, "404 Not Found", "Content-Type: text/html\r\n", "<html>no</html>");
        case EWsmanServerMode::Trickle:
            Send(peer, "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: 1000000\r\n\r\n");
            while (!stop_ && Send(peer, "<"))
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the trickle itself
            return false;
        case EWsmanServerMode::Huge:
            // 3 << 20 is 3,145,728 bytes of 'x'.
            return Answer(peer, "200 OK", "Content-Type: application/soap+xml\r\n", std::string(3 << 20, 'x'));
        case EWsmanServerMode::HugeChunked: {
            Send(peer, "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            // The chunk-size line is hex: 10000 is 0x10000, i.e. 65,536 bytes, matching the
            // payload.
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
            // 48 chunks also total 3,145,728 bytes, as in Huge. No terminating zero-size chunk is
            // sent before the connection closes.
            for (int i = 0; i < 48 && Send(peer, chunk); ++i) {
            }
            return false;
        }
        default:
            break;
        }
        if (mode_ == EWsmanServerMode::BasicOnly) {
            // Any other header, missing or Negotiate, gets the Basic challenge. The body is echoed
            // unsealed.
            if (request.Authorization != "Basic " + ToBase64(std::string(WsmanTestUser) + ":" + WsmanTestPassword))
                return Answer(peer, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"WSMAN\"\r\n", "");
            return Answer(peer, "200 OK", "Content-Type: application/soap+xml;charset=UTF-8\r\n",
                          "<Echo>" + request.Body + "</Echo>");
        }
        // A Negotiate header after a session already exists starts a fresh handshake; the old
        // session stays until the new one completes.
        if (request.Authorization.rfind("Negotiate ", 0) == 0)
            return Login(peer, request.Authorization.substr(10), context, session);
        // Checked before the 401 path, so ForgetsLogin has no effect over HTTPS.
        if (tls_ && session) { // over HTTPS the envelopes go in clear
            ++sealed_;
            return Answer(peer, "200 OK", "Content-Type: application/soap+xml;charset=UTF-8\r\n",
                          "<Echo>" + request.Body + "</Echo>");
        }
        // exchange makes ForgetsLogin forget only once per server, not once per connection.
        // Dropping the session forces a new login on this connection.
        if (!session || (mode_ == EWsmanServerMode::ForgetsLogin && !forgotOnce_.exchange(true))) {
            session.reset();
            return Answer(peer, "401 Unauthorized", "WWW-Authenticate: Negotiate\r\n", "");
        }
        ++sealed_;
        // Every mode below unseals the request first, so PlainAfterLogin and BrokenEnvelope still
        // need a correctly sealed request.
        const std::string envelope = session->UnsealBody(request.Body);
        const std::string answer = "<Echo>" + envelope + "</Echo>";
        switch (mode_) {
        case EWsmanServerMode::PlainAfterLogin:
            return Answer(peer, "200 OK", "Content-Type: application/soap+xml;charset=UTF-8\r\n", answer);
        case EWsmanServerMode::BrokenEnvelope:
            // Declares the encrypted content type, but the body is only a boundary and a part
            // header with no encrypted data.
            return Answer(peer, "200 OK", "Content-Type: " + WsmanEncryptedContentType() + "\r\n",
                          "--Encrypted Boundary\r\n\tContent-Type: text/plain\r\n");
        default:
            return Answer(peer, "200 OK", "Content-Type: " + WsmanEncryptedContentType() + "\r\n",
                          session->SealBody(answer));
        }
    }

    bool Login(TPeer& peer, const std::string& token64, gss_ctx_id_t& context, std::unique_ptr<TGssSession>& session) {
        std::string token;
        // Base64 that does not decode gets a 400 and leaves the context as it was.
        if (!FromBase64(token64, token))
            return Answer(peer, "400 Bad Request", "", "");
        gss_buffer_desc input{token.size(), token.data()};
        gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
        gss_OID mech = GSS_C_NO_OID;
        OM_uint32 minor = 0;
        gss_channel_bindings_struct bindings{};
        // Address fields stay zeroed; only application_data carries the certificate binding.
        bindings.application_data = {channelBindings_.size(), channelBindings_.data()};
        // Uses the acceptor's default credential; bindings are demanded only when tls_ is set.
        const OM_uint32 major = gss_accept_sec_context(
            &minor, &context, GSS_C_NO_CREDENTIAL, &input, tls_ ? &bindings : GSS_C_NO_CHANNEL_BINDINGS, nullptr,
            &mech, &output, nullptr, nullptr, nullptr);
        const std::string reply(static_cast<const char*>(output.value), output.length);
        gss_release_buffer(&minor, &output);
        // On failure the context is discarded, so the next Negotiate header starts a new
        // handshake; the 401 carries no token.
        if (GSS_ERROR(major)) {
            gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
            context = GSS_C_NO_CONTEXT;
            return Answer(peer, "401 Unauthorized", "WWW-Authenticate: Negotiate\r\n", "");
        }
        const std::string challenge = reply.empty() ? "" : "WWW-Authenticate: Negotiate " + ToBase64(reply) + "\r\n";
        // Handshake not finished: the 401 carries the acceptor's next token, e.g. the NTLM
        // challenge after the client's first message.
        if (major == GSS_S_CONTINUE_NEEDED)
            return Answer(peer, "401 Unauthorized", challenge, "");
        ++logins_;
        // The session takes over the context; clearing it here keeps Converse from deleting it
        // when the connection ends.
        session = std::make_unique<TGssSession>(context, IsKerberosMech(mech));
        context = GSS_C_NO_CONTEXT;
        // A final token from the acceptor, if any, is sent on the 200.
        return Answer(peer, "200 OK", challenge, "");
    }

    // A P-256 key and a certificate for 127.0.0.1, signed with SHA-256 by itself or by an
    // authority of its own (then sent as a chain), and what a Negotiate login over it must be
    // bound to (RFC 5929: the certificate's SHA-256).
    static X509* Certificate(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority) {
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        // Serial 1 for a self-signed or authority certificate and 2 for one the authority issued,
        // so the two in a chain differ.
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), issuer ? 2 : 1);
        // Valid from an hour before now until a day after.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        // Without an issuer the certificate names itself as issuer and, below, is signed with its
        // own key.
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer ? issuer : certificate));
        if (authority) {
            X509_EXTENSION* constraints =
                X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, const_cast<char*>("critical,CA:TRUE"));
            X509_add_ext(certificate, constraints, -1);
            X509_EXTENSION_free(constraints);
        }
        // Signed last, because the signature covers every field and extension set above.
        X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
        return certificate;
    }

    static std::string Pem(X509* certificate) {
        BIO* pem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(pem, certificate);
        char* text = nullptr;
        const long length = BIO_get_mem_data(pem, &text);
        std::string result(text, static_cast<std::size_t>(length));
        BIO_free(pem);
        return result;
    }

    void MakeCertificate(bool issued) {
        // In issued mode the authority's key and CA certificate are made first, and the server
        // certificate is signed with them.
        EVP_PKEY* authorityKey = issued ? EVP_EC_gen("P-256") : nullptr;
        X509* authority = issued ? Certificate("Test Authority", authorityKey, nullptr, nullptr, true) : nullptr;
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = Certificate("127.0.0.1", key, authority, authorityKey, false);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The hash is taken of the server certificate, never the authority, in both modes.
        X509_digest(certificate, EVP_sha256(), digest, &length);
        // The bindings are this prefix followed by the raw 32 digest bytes; Login passes them to
        // the acceptor over TLS.
        channelBindings_ = "tls-server-end-point:" + std::string(reinterpret_cast<char*>(digest), length);
        for (unsigned int i = 0; i < length; ++i) {
            char hex[4];
            // A colon follows every byte but the last: 32 bytes give 95 characters.
            std::snprintf(hex, sizeof hex, i + 1 < length ? "%02X:" : "%02X", digest[i]);
            fingerprint_ += hex;
        }
        // In issued mode clients trust the authority; otherwise they trust the self-signed
        // certificate itself.
        certificatePem_ = Pem(authority ? authority : certificate);
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_ || SSL_CTX_use_certificate(tls_, certificate) != 1 || SSL_CTX_use_PrivateKey(tls_, key) != 1 ||
            (authority && SSL_CTX_add_extra_chain_cert(tls_, authority) != 1)) // the context takes it over
            throw std::runtime_error("cannot set up the test server's TLS");
        // The context took its own references to the certificate and key, so they are freed here.
        // The authority is not freed, since the context now owns it.
        X509_free(certificate);
        EVP_PKEY_free(key);
        // Null in self-signed mode, which EVP_PKEY_free accepts.
        EVP_PKEY_free(authorityKey);
    }

    EWsmanServerMode mode_;
    SSL_CTX* tls_ = nullptr;
    std::string certificatePem_, fingerprint_, channelBindings_;
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    // Atomics because the server thread writes them while tests read.
    std::atomic<int> connections_{0}, logins_{0}, sealed_{0};
    // Shared by all connections, so ForgetsLogin forgets once per server.
    std::atomic<bool> forgotOnce_{false};
    mutable std::mutex seenLock_;
    std::string seen_;
    std::thread thread_;
};

} // namespace zt::test

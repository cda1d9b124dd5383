#pragma once
// A WS-Management server on 127.0.0.1 for the transport's tests, in-process: it authenticates
// "Negotiate" through GSSAPI's acceptor (gss-ntlmssp reading the NTLM_USER_FILE the test
// writes), keeps the security context per TCP connection as Windows does, unseals each request
// and answers it sealed, echoing the envelope inside <Echo>. Other modes misbehave on purpose.
// One connection at a time on one thread of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gssapi/gssapi.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/TextUtil.h"
#include "datasources/wmi/provider/wsman/WsmanAuth.h"

namespace zt::test {

enum class EWsmanServerMode {
    Winrm,            // authenticates, answers sealed envelopes
    NotWinrm,         // "404 Not Found", text/html, to everything
    Trickle,          // answers a byte at a time, never ending
    Huge,             // a 200 answer far over any bound, its length announced
    HugeChunked,      // the same without a length, chunked
    PlainAfterLogin,  // authenticates, then answers application/soap+xml in clear
    BrokenEnvelope,   // authenticates, then answers a multipart/encrypted body that is not one
    ForgetsLogin,     // authenticates, then answers every sealed request with 401 once
};

class WsmanLoopbackServer {
public:
    explicit WsmanLoopbackServer(EWsmanServerMode mode) : mode_(mode) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] { Serve(); });
    }
    ~WsmanLoopbackServer() {
        stop_ = true;
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    WsmanLoopbackServer(const WsmanLoopbackServer&) = delete;
    WsmanLoopbackServer& operator=(const WsmanLoopbackServer&) = delete;

    int Port() const { return port_; }
    std::string Computer() const { return "127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }
    int Logins() const { return logins_; }
    int SealedRequests() const { return sealed_; }
    // The Authorization headers' schemes and the bodies' content types seen, one a line.
    std::string Seen() const {
        std::lock_guard hold(seenLock_);
        return seen_;
    }

private:
    struct TRequest {
        std::string Authorization;
        std::string ContentType;
        std::string Body;
    };

    // Waits for the socket or the stop pipe; false when the server is stopping.
    bool WaitFor(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return !(fds[1].revents & POLLIN);
    }

    void Serve() {
        while (WaitFor(listen_)) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++connections_;
            Converse(client);
            ::close(client);
        }
    }

    bool Read(int fd, TRequest& request) {
        std::string head;
        char c;
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            if (!WaitFor(fd) || ::recv(fd, &c, 1, 0) != 1)
                return false;
            head += c;
        }
        std::size_t length = 0;
        for (const std::string& line : SplitLines(head)) {
            const std::string name = LowerCase(Trim(line.substr(0, line.find(':'))));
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
            if (!WaitFor(fd))
                return false;
            const ssize_t n = ::recv(fd, request.Body.data() + got, length - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        std::lock_guard hold(seenLock_);
        seen_ += request.Authorization.substr(0, request.Authorization.find(' ')) + " " +
                 request.ContentType.substr(0, request.ContentType.find(';')) + "\n";
        return true;
    }

    static bool Send(int fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    static bool Answer(int fd, const std::string& status, const std::string& headers, const std::string& body) {
        return Send(fd, "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
    }

    void Converse(int fd) {
        gss_ctx_id_t context = GSS_C_NO_CONTEXT;
        std::unique_ptr<TGssSession> session;
        TRequest request;
        while (!stop_ && Read(fd, request)) {
            if (!Reply(fd, request, context, session))
                break;
            request = TRequest();
        }
        OM_uint32 minor = 0;
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    }

    bool Reply(int fd, const TRequest& request, gss_ctx_id_t& context, std::unique_ptr<TGssSession>& session) {
        switch (mode_) {
        case EWsmanServerMode::NotWinrm:
            return Answer(fd, "404 Not Found", "Content-Type: text/html\r\n", "<html>no</html>");
        case EWsmanServerMode::Trickle:
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: 1000000\r\n\r\n");
            while (!stop_ && Send(fd, "<"))
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the trickle itself
            return false;
        case EWsmanServerMode::Huge:
            return Answer(fd, "200 OK", "Content-Type: application/soap+xml\r\n", std::string(3 << 20, 'x'));
        case EWsmanServerMode::HugeChunked: {
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
            for (int i = 0; i < 48 && Send(fd, chunk); ++i) {
            }
            return false;
        }
        default:
            break;
        }
        if (request.Authorization.rfind("Negotiate ", 0) == 0)
            return Login(fd, request.Authorization.substr(10), context, session);
        if (!session || (mode_ == EWsmanServerMode::ForgetsLogin && !forgotOnce_.exchange(true))) {
            session.reset();
            return Answer(fd, "401 Unauthorized", "WWW-Authenticate: Negotiate\r\n", "");
        }
        ++sealed_;
        const std::string envelope = session->UnsealBody(request.Body);
        const std::string answer = "<Echo>" + envelope + "</Echo>";
        switch (mode_) {
        case EWsmanServerMode::PlainAfterLogin:
            return Answer(fd, "200 OK", "Content-Type: application/soap+xml;charset=UTF-8\r\n", answer);
        case EWsmanServerMode::BrokenEnvelope:
            return Answer(fd, "200 OK", "Content-Type: " + WsmanEncryptedContentType() + "\r\n",
                          "--Encrypted Boundary\r\n\tContent-Type: text/plain\r\n");
        default:
            return Answer(fd, "200 OK", "Content-Type: " + WsmanEncryptedContentType() + "\r\n",
                          session->SealBody(answer));
        }
    }

    bool Login(int fd, const std::string& token64, gss_ctx_id_t& context, std::unique_ptr<TGssSession>& session) {
        std::string token;
        if (!FromBase64(token64, token))
            return Answer(fd, "400 Bad Request", "", "");
        gss_buffer_desc input{token.size(), token.data()};
        gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
        gss_OID mech = GSS_C_NO_OID;
        OM_uint32 minor = 0;
        const OM_uint32 major = gss_accept_sec_context(&minor, &context, GSS_C_NO_CREDENTIAL, &input,
                                                       GSS_C_NO_CHANNEL_BINDINGS, nullptr, &mech, &output, nullptr,
                                                       nullptr, nullptr);
        const std::string reply(static_cast<const char*>(output.value), output.length);
        gss_release_buffer(&minor, &output);
        if (GSS_ERROR(major)) {
            gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
            context = GSS_C_NO_CONTEXT;
            return Answer(fd, "401 Unauthorized", "WWW-Authenticate: Negotiate\r\n", "");
        }
        const std::string challenge = reply.empty() ? "" : "WWW-Authenticate: Negotiate " + ToBase64(reply) + "\r\n";
        if (major == GSS_S_CONTINUE_NEEDED)
            return Answer(fd, "401 Unauthorized", challenge, "");
        ++logins_;
        session = std::make_unique<TGssSession>(context, IsKerberosMech(mech));
        context = GSS_C_NO_CONTEXT;
        return Answer(fd, "200 OK", challenge, "");
    }

    EWsmanServerMode mode_;
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0}, logins_{0}, sealed_{0};
    std::atomic<bool> forgotOnce_{false};
    mutable std::mutex seenLock_;
    std::string seen_;
    std::thread thread_;
};

} // namespace zt::test

#pragma once
// A user-space TCP proxy on loopback that holds every byte 'delay' in each direction, as a link
// with a round trip of twice the delay would, and tells the HTTP/1.1 exchanges that pass it
// apart (messages framed by Content-Length, as the WS-Management client and the test server
// send them): how many there were, and how long the server took over them, from the last byte
// of a request handed to it to the last byte of its answer read back (the link's delay left out).
//
// Threads: one accepting; two per direction of each connection (one reads and stamps, one
// writes when the stamp is due). The figures are read from any thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zt::bench {

// The HTTP message boundaries in a byte stream: each piece fed answers where the messages it
// completes end. Bodies are framed by Content-Length only (no chunked transfer).
class THttpFraming {
public:
    // Offsets just past each message end within bytes.
    std::vector<size_t> Feed(const char* bytes, size_t size) {
        std::vector<size_t> ends;
        for (size_t at = 0; at < size;) {
            if (bodyLeft_ > 0) {
                const size_t taken = std::min(bodyLeft_, size - at);
                bodyLeft_ -= taken, at += taken;
                if (bodyLeft_ == 0)
                    ends.push_back(at);
                continue;
            }
            head_ += bytes[at++];
            if (head_.size() < 4 || head_.compare(head_.size() - 4, 4, "\r\n\r\n") != 0)
                continue;
            bodyLeft_ = ContentLength(head_);
            head_.clear();
            if (bodyLeft_ == 0)
                ends.push_back(at);
        }
        return ends;
    }

private:
    static size_t ContentLength(const std::string& head) {
        std::string lower(head);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const size_t field = lower.find("\r\ncontent-length:");
        return field == std::string::npos ? 0 : std::strtoul(lower.c_str() + field + 17, nullptr, 10);
    }

    std::string head_;
    size_t bodyLeft_ = 0;
};

class TDelayProxy {
public:
    using Clock = std::chrono::steady_clock;

    TDelayProxy(int serverPort, Clock::duration delay) : serverPort_(serverPort), delay_(delay) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the proxy cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TDelayProxy() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        for (auto& link : links_)
            link->Stop();
    }
    TDelayProxy(const TDelayProxy&) = delete;
    TDelayProxy& operator=(const TDelayProxy&) = delete;

    int Port() const { return port_; }
    // Answers completed so far, and the server's time over them.
    int Exchanges() const { return exchanges_; }
    Clock::duration ServerTime() const { return Clock::duration(serverTicks_.load()); }
    // How much later than due the proxy has handed over the messages' last bytes, in both
    // directions together: its own share of an exchange beyond the delay.
    Clock::duration Lateness() const { return Clock::duration(latenessTicks_.load()); }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static void NoDelay(int socket) {
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    // One direction of a connection: pieces read, stamped, and written when due.
    class TPipe {
    public:
        TPipe(int from, int to, Clock::duration delay, std::atomic<Clock::rep>& lateness)
            : from_(from), to_(to), delay_(delay), lateness_(lateness) {}
        // Called with each message end as it is written (requests) or read (answers).
        std::function<void()> OnMessageWritten, OnMessageRead;
        void Start() {
            reader_ = std::thread([this] { Read(); });
            writer_ = std::thread([this] { Write(); });
        }
        void Join() {
            reader_.join();
            writer_.join();
        }

    private:
        struct TPiece {
            Clock::time_point Due;
            std::string Bytes; // empty: the sender closed its side
            bool EndsMessage = false;
        };
        void Push(TPiece piece) {
            std::lock_guard hold(mutex_);
            pieces_.push_back(std::move(piece));
            ready_.notify_one();
        }
        void Read() {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(from_, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                const Clock::time_point due = Clock::now() + delay_;
                size_t begin = 0;
                for (size_t end : framing_.Feed(buffer, static_cast<size_t>(got))) {
                    if (OnMessageRead)
                        OnMessageRead();
                    Push({due, std::string(buffer + begin, end - begin), true});
                    begin = end;
                }
                if (begin < static_cast<size_t>(got))
                    Push({due, std::string(buffer + begin, static_cast<size_t>(got) - begin), false});
            }
            Push({Clock::now() + delay_, {}, false});
        }
        void Write() {
            for (;;) {
                TPiece piece;
                {
                    std::unique_lock hold(mutex_);
                    ready_.wait(hold, [this] { return !pieces_.empty(); });
                    piece = std::move(pieces_.front());
                    pieces_.pop_front();
                }
                std::this_thread::sleep_until(piece.Due);
                if (piece.Bytes.empty()) {
                    ::shutdown(to_, SHUT_WR);
                    return;
                }
                for (size_t at = 0; at < piece.Bytes.size();) {
                    const ssize_t put = ::write(to_, piece.Bytes.data() + at, piece.Bytes.size() - at);
                    if (put <= 0)
                        return; // the other side is gone; its reader ends the link
                    at += static_cast<size_t>(put);
                }
                if (!piece.EndsMessage)
                    continue;
                lateness_ += (Clock::now() - piece.Due).count();
                if (OnMessageWritten)
                    OnMessageWritten();
            }
        }

        const int from_, to_;
        const Clock::duration delay_;
        std::atomic<Clock::rep>& lateness_;
        THttpFraming framing_;
        std::mutex mutex_;
        std::condition_variable ready_;
        std::deque<TPiece> pieces_;
        std::thread reader_, writer_;
    };

    // A client's connection and the one made for it to the server.
    class TLink {
    public:
        TLink(int client, int server, TDelayProxy& proxy)
            : client_(client), server_(server), up_(client, server, proxy.delay_, proxy.latenessTicks_),
              down_(server, client, proxy.delay_, proxy.latenessTicks_) {
            up_.OnMessageWritten = [this] {
                std::lock_guard hold(mutex_);
                handedOver_.push_back(Clock::now());
            };
            down_.OnMessageRead = [this, &proxy] {
                const Clock::time_point now = Clock::now();
                std::lock_guard hold(mutex_);
                if (handedOver_.empty())
                    return;
                proxy.serverTicks_ += (now - handedOver_.front()).count();
                ++proxy.exchanges_;
                handedOver_.pop_front();
            };
            up_.Start();
            down_.Start();
        }
        void Stop() {
            ::shutdown(client_, SHUT_RDWR);
            ::shutdown(server_, SHUT_RDWR);
            up_.Join();
            down_.Join();
            ::close(client_);
            ::close(server_);
        }

    private:
        const int client_, server_;
        TPipe up_, down_;
        std::mutex mutex_;
        std::deque<Clock::time_point> handedOver_; // requests the server has, not yet answered
    };

    void Accept() {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stopping_)
                    return;
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = Loopback(serverPort_);
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            NoDelay(client);
            NoDelay(server);
            links_.push_back(std::make_unique<TLink>(client, server, *this));
        }
    }

    const int serverPort_;
    const Clock::duration delay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> exchanges_{0};
    std::atomic<Clock::rep> serverTicks_{0};
    std::atomic<Clock::rep> latenessTicks_{0};
    std::list<std::unique_ptr<TLink>> links_; // the accepting thread's until it has ended
    std::thread acceptor_;
};

} // namespace zt::bench

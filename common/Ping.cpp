/*
 * Answers reachability questions without a shell. Ping resolves the host, opens an ICMP socket of
 * that address's family (datagram first, raw when that fails), sends one echo carrying a random
 * identifier, sequence and 16-byte token, and waits until a deadline for a reply that matches it.
 * TcpPortAnswers tries each resolved address with a non-blocking connect, all under one shared
 * deadline. IsLocalMachine decides from the text and this machine's host name, without any lookup.
 * All state lives in locals, so concurrent calls share nothing.
 */
#include "common/Ping.h"

#include "common/TextUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace zt {

namespace {

constexpr size_t kTokenSize = 16;
constexpr size_t kEchoHeaderSize = 8; // type, code, checksum, identifier, sequence

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool HasBlank(const std::string& text) {
    for (char c : text)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return true;
    return false;
}

// Numeric IPv4 in any form the resolver accepts ("127.1" too), IPv6 with or without a zone.
bool IsLoopbackAddress(const std::string& host) {
    if (host.empty() || HasBlank(host))
        return false;
    in_addr v4{};
    if (inet_aton(host.c_str(), &v4))
        return (ntohl(v4.s_addr) >> 24) == 127;
    // A zone after "%" is cut off and surrounding brackets are removed: "fe80::1%eth0" becomes
    // "fe80::1" and "[::1]" becomes "::1".
    std::string bare = host.substr(0, host.find('%'));
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool IsOwnHostName(const std::string& host) {
    // The buffer is zeroed and one byte longer than the size passed, so the name stays
    // NUL-terminated even when gethostname truncates it.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return false;
    std::string own(name);
    // The short name is the part before the first dot, so for "host1.lan" the text "host1" also
    // matches.
    std::string shortName = own.substr(0, own.find('.'));
    return SameText(host, own) || SameText(host, shortName);
}

// Names under the reserved top-level domain never resolve, so no lookup goes out for them.
bool IsReservedInvalidName(const std::string& host) {
    std::string name = host;
    // The trailing dot of a fully qualified name is dropped, so "x.invalid." is refused as well.
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return SameText(name, "invalid") || EndsWithNoCase(name, ".invalid");
}

bool Resolve(const std::string& host, sockaddr_storage& address, socklen_t& length) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type keeps the resolver from listing each address once per socket type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    // The first IPv4 or IPv6 result in resolver order is used; the others are not tried when its
    // echo gets no answer.
    for (addrinfo* ai = found; ai && !ok; ai = ai->ai_next) {
        if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) &&
            ai->ai_addrlen <= sizeof address) {
            std::memcpy(&address, ai->ai_addr, ai->ai_addrlen);
            length = ai->ai_addrlen;
            ok = true;
        }
    }
    freeaddrinfo(found);
    return ok;
}

class TIcmpSocket {
public:
    explicit TIcmpSocket(int family) : family_(family) {
        int protocol = family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
        // A datagram ICMP socket is tried first; when the system refuses it a raw socket is tried,
        // and raw_ records which kind is open.
        fd_ = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
        if (fd_ < 0) {
            fd_ = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
            raw_ = fd_ >= 0;
        }
    }
    ~TIcmpSocket() {
        if (fd_ >= 0)
            close(fd_);
    }
    TIcmpSocket(const TIcmpSocket&) = delete;
    TIcmpSocket& operator=(const TIcmpSocket&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool IsRaw() const { return raw_; }
    bool IsV4() const { return family_ == AF_INET; }
    int Fd() const { return fd_; }

private:
    int family_;
    int fd_ = -1;
    bool raw_ = false;
};

uint16_t InternetChecksum(const unsigned char* data, size_t size) {
    uint32_t sum = 0;
    // Adds big-endian 16-bit words, an odd last byte counting as a high half, folds carries back
    // in and complements: bytes 08 00 00 00 sum to 0x0800, giving 0xF7FF; a sum of 0x1FFFE folds
    // to 0xFFFF.
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += uint32_t(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

struct TEcho {
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    unsigned char token[kTokenSize] = {};
};

// A new identifier, sequence and token on each call, each random value cut to 16 or 8 bits.
TEcho NewEcho() {
    std::random_device random;
    TEcho echo;
    echo.identifier = uint16_t(random());
    echo.sequence = uint16_t(random());
    for (unsigned char& b : echo.token)
        b = static_cast<unsigned char>(random());
    return echo;
}

void PutU16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

uint16_t GetU16(const unsigned char* at) { return uint16_t(at[0] << 8 | at[1]); }

bool SendEcho(const TIcmpSocket& sock, const TEcho& echo, const sockaddr_storage& to,
              socklen_t toLength) {
    unsigned char packet[kEchoHeaderSize + kTokenSize] = {};
    packet[0] = sock.IsV4() ? ICMP_ECHO : ICMP6_ECHO_REQUEST;
    PutU16(packet + 4, echo.identifier); // a datagram socket puts its own identifier here
    PutU16(packet + 6, echo.sequence);
    std::memcpy(packet + kEchoHeaderSize, echo.token, kTokenSize);
    if (sock.IsV4()) // the kernel sums ICMPv6 itself
        PutU16(packet + 2, InternetChecksum(packet, sizeof packet));
    ssize_t sent;
    do {
        sent = sendto(sock.Fd(), packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to),
                      toLength);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(sizeof packet);
}

bool SameSource(const sockaddr_storage& from, const sockaddr_storage& to) {
    if (from.ss_family != to.ss_family)
        return false;
    if (to.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(to).sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(to).sin6_addr, sizeof(in6_addr)) == 0;
}

// A raw socket sees every ICMP message of the host (our own request on loopback too), so the
// reply must match source, identifier, sequence and token; a datagram socket gets only its own.
bool IsOurReply(const TIcmpSocket& sock, const TEcho& echo, const unsigned char* data, size_t size,
                const sockaddr_storage& from, const sockaddr_storage& to) {
    if (sock.IsRaw() && sock.IsV4()) {
        if (size < 20)
            return false;
        // The header length is the low nibble in 32-bit words: 0x45 gives 20 bytes; a length under
        // 20 or beyond what arrived rejects the packet.
        size_t headerLength = size_t(data[0] & 0x0f) * 4;
        if (headerLength < 20 || headerLength > size)
            return false;
        data += headerLength;
        size -= headerLength;
    }
    if (size < kEchoHeaderSize + kTokenSize)
        return false;
    uint8_t replyType = sock.IsV4() ? ICMP_ECHOREPLY : ICMP6_ECHO_REPLY;
    if (data[0] != replyType || data[1] != 0 || GetU16(data + 6) != echo.sequence)
        return false;
    if (std::memcmp(data + kEchoHeaderSize, echo.token, kTokenSize) != 0)
        return false;
    // Identifier and source are checked only on a raw socket, since a datagram socket's identifier
    // was replaced by its own and it receives only its own replies; type, code, sequence and token
    // are checked on both.
    return !sock.IsRaw() || (GetU16(data + 4) == echo.identifier && SameSource(from, to));
}

bool AwaitReply(const TIcmpSocket& sock, const TEcho& echo, const sockaddr_storage& to,
                int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // A negative time-out counts as zero, leaving one check that does not wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{sock.Fd(), POLLIN, 0};
        // The time left is recomputed on each pass, so packets that are not our reply never extend
        // the wait past the deadline.
        int ready = poll(&wait, 1, left.count() > 0 ? int(left.count()) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        unsigned char buffer[1500];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps a wake-up without data from blocking; EAGAIN, EINTR or an unmatched
        // packet loops back to poll.
        ssize_t got = recvfrom(sock.Fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (got > 0 && IsOurReply(sock, echo, buffer, size_t(got), from, to))
            return true;
    }
}

} // namespace

bool IsLocalMachine(const std::string& host) {
    return host.empty() || host == "." || SameText(host, "localhost") ||
           IsLoopbackAddress(host) || IsOwnHostName(host);
}

bool TcpPortAnswers(const std::string& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    // One deadline covers all addresses, so time spent on the first shortens the wait for the
    // rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool answered = false;
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        if (connect(s, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd wait{s, POLLOUT, 0};
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
                const int ready = poll(&wait, 1, int(left > 0 ? left : 0));
                if (ready < 0 && errno == EINTR)
                    continue;
                int error = 0;
                socklen_t length = sizeof error;
                // Writability alone does not mean the connect succeeded; SO_ERROR holds its
                // result. A timed-out poll (0) counts as no answer.
                answered = ready == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
                break;
            }
        }
        close(s);
    }
    freeaddrinfo(found);
    return answered;
}

bool IcmpEchoPossible() {
    // Only opens and closes sockets; IPv6 is tried only when no IPv4 socket opens.
    return TIcmpSocket(AF_INET).IsOpen() || TIcmpSocket(AF_INET6).IsOpen();
}

TPingResult Ping(const std::string& host, int timeoutMs) {
    // An empty host is Unreachable here even though IsLocalMachine counts it as local; Ping makes
    // no such shortcut.
    if (host.empty() || IsReservedInvalidName(host))
        return TPingResult::Unreachable;
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (!Resolve(host, to, toLength))
        return TPingResult::Unreachable;
    TIcmpSocket sock(to.ss_family);
    if (!sock.IsOpen())
        return TPingResult::Unknown;
    TEcho echo = NewEcho();
    // A failed send counts as Unreachable, not Unknown, since a socket did open.
    if (!SendEcho(sock, echo, to, toLength))
        return TPingResult::Unreachable;
    return AwaitReply(sock, echo, to, timeoutMs) ? TPingResult::Reachable
                                                 : TPingResult::Unreachable;
}

} // namespace zt

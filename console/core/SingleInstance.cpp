/*
 * Keeps a program to one instance per folder and lets a second start ask the first one to show
 * itself. An exclusive flock on a file in the folder tells which process holds the instance.
 * HandOverSocketName gives both processes the same abstract Unix socket name, derived from the
 * folder's canonical path and the effective user id. The holder calls Listen on that name and
 * calls AcceptShowRequest for each connection. A later process calls SendShowRequest, which sends
 * one "show" line ended by a newline.
 */
#include "console/core/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace zt {

namespace {

sockaddr_un AbstractAddress(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name is cut to fit after the leading NUL byte that marks an abstract socket.
    const size_t size = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), size); // sun_path[0] = 0: abstract
    // The length covers the family, the leading NUL and the name, with no terminating NUL, because
    // an abstract name is defined by its length.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// 64-bit FNV-1a: stable across runs and builds, unlike std::hash.
std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

TInstanceLock::~TInstanceLock() { Release(); }

TInstanceLock::TResult TInstanceLock::Acquire(const std::string& folder, std::string& reason) {
    // An earlier lock is released first, so repeated calls never keep two descriptors open.
    Release();
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += InstanceLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = std::strerror(errno);
        return TResult::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another open file holds the lock. Any other error makes the lock
        // unusable, and the reason is given.
        if (error == EWOULDBLOCK)
            return TResult::HeldElsewhere;
        reason = std::strerror(error);
        return TResult::Unusable;
    }
    // The lock lasts as long as this descriptor stays open.
    fd_ = fd;
    return TResult::Held;
}

void TInstanceLock::Release() {
    if (fd_ >= 0)
        ::close(fd_); // closing drops the flock
    fd_ = -1;
}

std::string HandOverSocketName(const std::string& folder) {
    std::error_code error;
    // Canonicalizing makes "/a/b/" and "/a/./b" give the same name. If that fails, the path is
    // used as given.
    std::string canonical = std::filesystem::weakly_canonical(folder, error).string();
    if (error || canonical.empty())
        canonical = folder;
    while (canonical.size() > 1 && canonical.back() == '/')
        canonical.pop_back();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(canonical)));
    // The effective user id in the name keeps different users' instances apart.
    return "zentharion-" + std::to_string(::geteuid()) + "-" + hash;
}

THandOverListener::~THandOverListener() { Close(); }

bool THandOverListener::Listen(const std::string& name, std::string& reason) {
    Close();
    // The socket is non-blocking, so accept4 fails at once when nobody is waiting, and
    // AcceptShowRequest then returns false.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(name, length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 4) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void THandOverListener::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool THandOverListener::AcceptShowRequest(std::chrono::milliseconds readTimeout) {
    if (fd_ < 0)
        return false;
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return false;
    bool show = false;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // Nothing is read unless HandOverPeerAllowed accepts the peer's uid compared with our own.
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        HandOverPeerAllowed(credentials.uid, ::geteuid())) {
        std::string line;
        char buffer[16];
        const auto deadline = std::chrono::steady_clock::now() + readTimeout;
        // Reading stops at a newline, after at least 16 bytes, at the deadline or at end of input,
        // so a slow or endless peer cannot hold the caller.
        while (line.size() < 16 && line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{peer, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) <= 0)
                break;
            const ssize_t got = ::read(peer, buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, size_t(got));
        }
        if (const size_t end = line.find('\n'); end != std::string::npos)
            line.resize(end);
        show = line == ShowRequest;
    }
    ::close(peer);
    return show;
}

bool SendShowRequest(const std::string& name, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(name, length);
    bool sent = false;
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    // The non-blocking connect may still be in progress; success is then confirmed by writability
    // and an SO_ERROR of zero.
    if (result != 0 && (errno == EINPROGRESS || errno == EAGAIN)) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        if (::poll(&wait, 1, int(timeout.count())) > 0 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            result = 0;
    }
    if (result == 0) {
        const std::string line = std::string(ShowRequest) + "\n";
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, int(timeout.count())) > 0)
            sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
    }
    ::close(fd);
    return sent;
}

} // namespace zt

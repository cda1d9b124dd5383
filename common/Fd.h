#pragma once
// An owned POSIX file descriptor, closed when it goes: the file writers' one guard for it.
#include <unistd.h>

#include <utility>

namespace zt {

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    // Closes now, ignoring the answer (a writer that must know closes Release()'s own).
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Gives the descriptor up to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace zt

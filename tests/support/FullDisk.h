#pragma once
// A disk that takes no more: while it lives no file of this process grows (its size limit at 0,
// the signal of that limit ignored), so each write fails as on a full disk, with "File too
// large" (root is not above it, as it is above permissions). Files stay what they are, as a
// writer requires.
#include <csignal>
#include <sys/resource.h>

namespace zt::test {

class TFullDisk {
public:
    TFullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~TFullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
};

} // namespace zt::test

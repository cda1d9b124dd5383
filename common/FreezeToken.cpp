/*
 * Keeps one notifier at a time with an exclusive, non-blocking flock on a lock file in the program
 * folder: the notifier keeps the descriptor open to hold the lock, while FreezeNotifierShowing
 * takes and at once drops a probe lock to learn whether someone else holds it.
 */
#include "common/FreezeToken.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zt {

namespace {

std::string LockFilePath(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + FreezeNotifierLockName;
}

int OpenLockFile(const std::string& folder) {
    return ::open(LockFilePath(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// True when the lock was taken; errno tells why not.
bool TryLock(int fd) {
    int rc;
    // Retried on EINTR so that a signal does not read as a lock held elsewhere.
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

bool IsFreezeStartToken(std::string_view argument) { return argument == FreezeStartToken; }

TFreezeNotifierLock::~TFreezeNotifierLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

TFreezeNotifierLock::TResult TFreezeNotifierLock::Acquire(const std::string& folder) {
    // A second Acquire while the lock is held answers Acquired without reopening the file.
    if (fd_ >= 0)
        return TResult::Acquired;
    const int fd = OpenLockFile(folder);
    if (fd < 0)
        return TResult::Unavailable;
    if (!TryLock(fd)) {
        // errno is read before close, which may change it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? TResult::HeldElsewhere : TResult::Unavailable;
    }
    fd_ = fd;
    return TResult::Acquired;
}

bool FreezeNotifierShowing(const std::string& folder) {
    const int fd = OpenLockFile(folder);
    if (fd < 0)
        return false;
    const bool held = !TryLock(fd) && errno == EWOULDBLOCK;
    ::close(fd); // closing drops a lock taken just now
    return held;
}

} // namespace zt

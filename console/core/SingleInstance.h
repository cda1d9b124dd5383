#pragma once
// One console per program folder. The first start holds an exclusive flock on
// "Zentharion.lock" in the folder for its whole run (the kernel drops it with the process, so
// a crash leaves no stale lock) and listens on an abstract-namespace local socket named from
// the user id and the folder. A second start finds the lock held, sends "show" to the holder,
// which brings its window to the front, and ends.
//
// Threads: GUI thread (the listener is served from the event loop).
#include <sys/types.h>

#include <chrono>
#include <string>

namespace zt {

inline constexpr char InstanceLockFileName[] = "Zentharion.lock";
inline constexpr char ShowRequest[] = "show";

class TInstanceLock {
public:
    enum class TResult { Held, HeldElsewhere, Unusable };

    TInstanceLock() = default;
    ~TInstanceLock(); // releases
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock of the folder (which must exist); reason says why it is Unusable.
    TResult Acquire(const std::string& folder, std::string& reason);
    void Release();
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// The abstract socket name of a folder: the user id and a hash of the folder's canonical path.
std::string HandOverSocketName(const std::string& folder);
// Only this user's processes may ask the holder anything.
constexpr bool HandOverPeerAllowed(uid_t peer, uid_t own) { return peer == own; }

class THandOverListener {
public:
    THandOverListener() = default;
    ~THandOverListener(); // closes
    THandOverListener(const THandOverListener&) = delete;
    THandOverListener& operator=(const THandOverListener&) = delete;

    // Listens on the name (non-blocking, close-on-exec); false with reason when it cannot.
    bool Listen(const std::string& name, std::string& reason);
    void Close();
    int Descriptor() const { return fd_; }
    // Takes one waiting peer: true when it is this user's and sent the line "show". Never
    // blocks longer than readTimeout for the peer's line.
    bool AcceptShowRequest(std::chrono::milliseconds readTimeout = std::chrono::milliseconds(500));

private:
    int fd_ = -1;
};

// Sends "show" to the holder of the name; false when none took it within the timeout.
bool SendShowRequest(const std::string& name,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace zt

#pragma once
// What the console and the freeze notifier agree on: the start token the notifier must be
// given as its first argument, the file names, and the lock that keeps one notifier at a time
// (it stands for the notifier's window class, which the console looks for).
#include <string>
#include <string_view>

namespace zt {

// Five groups of upper-case hexadecimal digits (8-4-4-4-12), no braces.
inline constexpr char FreezeStartToken[] = "EA6D38D8-B418-4E6F-9738-C7D3A9D21EEA";

inline constexpr char ConsoleProgramName[] = "Zentharion";
inline constexpr char NotifierProgramName[] = "Kelvaris";
// The bug report the console leaves in its program folder for the notifier.
inline constexpr char FreezeReportFileName[] = "ErrorOutput.txt";
// Held by the running notifier, in the program folder.
inline constexpr char FreezeNotifierLockName[] = "Kelvaris.lock";
inline constexpr char FreezeNotifierClassName[] = "ZentharionFreezeError";

// True only for the whole token, compared case-sensitively.
bool IsFreezeStartToken(std::string_view argument);

// The notifier's hold on its lock file; released (and the descriptor closed) on destruction.
class TFreezeNotifierLock {
public:
    TFreezeNotifierLock() = default;
    ~TFreezeNotifierLock();
    TFreezeNotifierLock(const TFreezeNotifierLock&) = delete;
    TFreezeNotifierLock& operator=(const TFreezeNotifierLock&) = delete;

    enum class TResult { Acquired, HeldElsewhere, Unavailable };
    // folder ends with or without "/". Unavailable when the lock file cannot be opened
    // (a read-only program folder): the caller decides whether to go on without it.
    TResult Acquire(const std::string& folder);

private:
    int fd_ = -1;
};

// True while a notifier holds the lock in folder. Never blocks.
bool FreezeNotifierShowing(const std::string& folder);

} // namespace zt

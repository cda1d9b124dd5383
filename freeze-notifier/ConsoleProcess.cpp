#include "freeze-notifier/ConsoleProcess.h"

#include "common/FreezeToken.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zt {

namespace {

// Through syscall(): the C library's own declarations lack C linkage in this release.
class TPidFd {
public:
    explicit TPidFd(pid_t pid)
        : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))), error_(fd_ < 0 ? errno : 0) {}
    ~TPidFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TPidFd(const TPidFd&) = delete;
    TPidFd& operator=(const TPidFd&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Error() const { return error_; }
    // kill() on the process the descriptor was opened for, never on a later owner of the id.
    int Signal(int sig) const {
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0));
    }

private:
    int fd_;
    int error_;
};

std::string ProcFile(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// The state letter of /proc/<pid>/stat ('Z' for a zombie), or 0 when it cannot be read.
char ProcessState(pid_t pid) {
    std::ifstream in(ProcFile(pid, "stat"));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')'); // the name may hold blanks and brackets
    if (close == std::string::npos || close + 2 >= stat.size())
        return 0;
    return stat[close + 2];
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the process runs the console's executable from one of the folders.
bool RunsConsoleExecutable(pid_t pid, const std::vector<std::string>& folders) {
    struct stat exe {};
    if (::stat(ProcFile(pid, "exe").c_str(), &exe) != 0)
        return false;
    for (std::string folder : folders) {
        if (folder.empty())
            continue;
        if (folder.back() != '/')
            folder += '/';
        struct stat console {};
        if (::stat((folder + ConsoleProgramName).c_str(), &console) == 0 && SameFile(exe, console))
            return true;
    }
    return false;
}

TEndConsoleOutcome Refused(long long pid) {
    return {TEndConsoleResult::NotTheConsole,
            "Process " + std::to_string(pid) + " is not the " + ConsoleProgramName +
                " application. It was not ended."};
}

TEndConsoleOutcome Failure(long long pid, int error) {
    return {TEndConsoleResult::Failed,
            "Process " + std::to_string(pid) + " could not be ended: " + std::strerror(error)};
}

} // namespace

bool ParseProcessId(const std::string& text, long long* pid) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        if (value > (LLONG_MAX - (text[i] - '0')) / 10)
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *pid = negative ? -value : value;
    return true;
}

TEndConsoleOutcome EndConsoleProcess(long long pid, const std::vector<std::string>& consoleFolders) {
    // 0, 1 and negative ids address groups or init; pid_t holds nothing beyond INT_MAX.
    if (pid <= 1 || pid > INT_MAX)
        return Refused(pid);
    const auto id = static_cast<pid_t>(pid);
    const TPidFd process(id);
    if (!process.Valid())
        return process.Error() == ESRCH ? TEndConsoleOutcome{TEndConsoleResult::AlreadyGone, {}}
                                        : Failure(pid, process.Error());
    // The descriptor pins the process: if it ends after this check, the signal below fails
    // with ESRCH even when its id has been handed to a new process in between.
    const char state = ProcessState(id);
    if (state == 0 || state == 'Z' || state == 'X')
        return {TEndConsoleResult::AlreadyGone, {}};
    if (!RunsConsoleExecutable(id, consoleFolders))
        return Refused(pid);
    if (process.Signal(SIGKILL) != 0)
        return errno == ESRCH ? TEndConsoleOutcome{TEndConsoleResult::AlreadyGone, {}}
                              : Failure(pid, errno);
    return {TEndConsoleResult::Ended, {}};
}

} // namespace zt

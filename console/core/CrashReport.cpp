#include "console/core/CrashReport.h"

#include "common/TextFile.h"

#include "console/core/Datasource.h"
#include "console/core/Logs.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IMainWindowPort.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

namespace zt {

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char g_reportPath[4096] = "";
bool g_installed = false;

// Async-signal-safe writing: no allocation, no stdio.
void WriteText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

void WriteNumber(int fd, long value) {
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    const bool negative = value < 0;
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--i] = char('0' + v % 10);
        v /= 10;
    } while (v && i > 1);
    if (negative)
        digits[--i] = '-';
    WriteText(fd, digits + i);
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void WriteCrashFile(const char* what, int signal) {
    if (!g_reportPath[0])
        return;
    // Never through a link, never waiting on a fifo; only a regular file of this user's is
    // written (another user's put in its place is theirs to read).
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    WriteText(fd, "Zentharion ");
    WriteText(fd, ProductVersion);
    WriteText(fd, " ended unexpectedly.\nCause: ");
    WriteText(fd, what);
    if (signal) {
        WriteText(fd, " ");
        WriteNumber(fd, signal);
        WriteText(fd, " (");
        WriteText(fd, SignalName(signal));
        WriteText(fd, ")");
    }
    WriteText(fd, "\nThread: ");
    WriteNumber(fd, long(::syscall(SYS_gettid)));
    WriteText(fd, "\nBacktrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

// The kernel's own sigaction, set by system call: a sanitizer's interceptor of signal() may keep
// its handler in place and only note the default, and a real fault would then come back for
// ever instead of ending the process.
struct TKernelSigaction {
    void (*Handler)(int);
    unsigned long Flags;
    void (*Restorer)();
    unsigned long Mask;
};

void SetDefaultAction(int signal) {
    TKernelSigaction action{SIG_DFL, 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.Mask);
}

// The handler's exit: the default action, the signal raised again and unblocked.
[[noreturn]] void EndBySignal(int signal) {
    SetDefaultAction(signal);
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal);
    unsigned long mask = 1ul << (signal - 1);
    ::syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &mask, nullptr, sizeof mask);
    // A blocked or ignored signal cannot end it: the default action of SIGKILL can.
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGKILL);
    for (;;)
        ::pause();
}

std::atomic<int> g_handling{0};

// Writing the report must not keep a crashed process alive: a second crashing thread waits for
// the first to end the process, and an alarm ends it when the writing itself hangs (a lock in
// the unwinder held by the thread that crashed).
void WriteCrashFileOnce(const char* what, int signal) {
    if (g_handling.fetch_add(1) != 0) {
        for (;;)
            ::pause();
    }
    SetDefaultAction(SIGALRM);
    ::syscall(SYS_alarm, 10);
    WriteCrashFile(what, signal);
}

void OnFatalSignal(int signal) {
    WriteCrashFileOnce("signal", signal);
    EndBySignal(signal);
}

void OnTerminate() {
    WriteCrashFileOnce("std::terminate", 0);
    EndBySignal(SIGABRT); // the report is written; abort's handler must not overwrite it
}

std::string DemangledCurrentException() {
    const std::type_info* type = ::abi::__cxa_current_exception_type();
    if (!type)
        return {};
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        ::abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : type->name();
}

} // namespace

void InstallCrashHandlers(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += CrashReportFileName;
    std::strncpy(g_reportPath, path.c_str(), sizeof g_reportPath - 1);
    if (g_installed)
        return;
    g_installed = true;
    // backtrace loads its unwinder at the first call: not inside a signal handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    // Static storage, never freed: a crash after the exit handlers ran (the leak checker's abort)
    // still has its stack.
    alignas(16) static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : FatalSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}

std::string TakeCrashReport(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += CrashReportFileName;
    std::string text;
    if (!ReadFileBytes(path, text, nullptr))
        return {};
    std::error_code error;
    std::filesystem::remove(path, error);
    return text;
}

std::string BugReportText(const TBugReportInfo& info) {
    char time[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(time, sizeof time, "%d/%m/%Y %H:%M:%S", &local);
    std::string type = info.ExceptionType.empty() ? DemangledCurrentException() : info.ExceptionType;
    std::string report = "Zentharion " + std::string(ProductVersion) + "\r\n" +
                         "Time: " + time + "\r\n" +
                         "Thread: " + std::to_string(long(::syscall(SYS_gettid))) + "\r\n" +
                         "Exception: " + (type.empty() ? "unknown" : type) + "\r\n" +
                         "Message: " + RedactSecrets(info.Message) + "\r\n";
    if (!info.Where.empty())
        report += "Where: " + RedactSecrets(info.Where) + "\r\n";
    report += "Datasources loaded:";
    for (const std::string& name : info.Datasources)
        report += " " + name;
    report += "\r\nBacktrace:\r\n";
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    for (int i = 0; symbols && i < count; ++i)
        report += std::string("  ") + symbols.get()[i] + "\r\n";
    return report;
}

void ReportUnexpectedException(const std::string& where) noexcept {
    try {
        TBugReportInfo info;
        info.Where = where;
        if (std::current_exception()) {
            try {
                throw;
            } catch (const std::exception& e) {
                info.Message = e.what();
            } catch (...) {
                // Not a standard exception: its type is all the report can name.
            }
        }
        info.Datasources = Datasource_LoadedNames();
        const std::string report = BugReportText(info);
        if (IMainWindowPort* window = MainWindowOrNull())
            window->ExceptionCallback(report);
        else
            std::cerr << "Zentharion: " << report << std::endl;
    } catch (...) {
        // Building the report failed (no memory): the exception it was about stays unreported.
    }
}

} // namespace zt

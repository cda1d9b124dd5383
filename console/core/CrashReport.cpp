#include "console/core/CrashReport.h"

#include "console/core/Logs.h"
#include "console/core/RegistrySettings.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <fstream>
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
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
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

void OnFatalSignal(int signal) {
    WriteCrashFile("signal", signal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnTerminate() {
    WriteCrashFile("std::terminate", 0);
    ::signal(SIGABRT, SIG_DFL); // the report is written; abort must not overwrite it
    std::abort();
}

std::string DemangledCurrentException() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return {};
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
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
    static std::unique_ptr<char[]> altStack(new char[64 * 1024]);
    stack_t stack{};
    stack.ss_sp = altStack.get();
    stack.ss_size = 64 * 1024;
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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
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
        report += "Where: " + info.Where + "\r\n";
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

} // namespace zt

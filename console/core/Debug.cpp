#include "console/core/Debug.h"

#include "console/core/DateTime.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace zt {

namespace {

constexpr size_t kFlushAbove = 30;

std::mutex g_mutex;
// Set and cleared under g_mutex; read without it by every datasource call of every refresh
// thread, which would otherwise take turns at the mutex to find the log off.
std::atomic<bool> g_started = false;
bool g_failureReported = false;
std::vector<std::string> g_debugLogBuffer; // lines waiting for the next write

std::string DebugLogFileName() { return AppFolder() + "DebugLog.txt"; }

// Writes lines (each ended by CR LF) to the file; answers the system's reason on failure.
bool WriteLines(const std::string& fileName, const char* mode,
                const std::vector<std::string>& lines, std::string& reason) {
    FILE* file = std::fopen(fileName.c_str(), mode);
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines)
        ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
             std::fwrite("\r\n", 1, 2, file) == 2;
    ok = std::fflush(file) == 0 && ok;
    if (!ok)
        reason = std::strerror(errno);
    if (std::fclose(file) != 0 && ok) {
        reason = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// One report per spell of failures, and only once the general log exists to take it.
void ReportFailure(const std::string& reason) {
    if (g_failureReported)
        return;
    if (TErrorLogs* logs = ErrorLogsOrNull()) {
        logs->Add("", "Could not write the debug log \"" + DebugLogFileName() + "\": " + reason,
                  false, Now());
        g_failureReported = true;
    }
}

void FlushLocked() {
    if (g_debugLogBuffer.empty())
        return;
    std::string reason;
    if (WriteLines(DebugLogFileName(), "ab", g_debugLogBuffer, reason))
        g_failureReported = false;
    else
        ReportFailure(reason);
    // Lines that could not be written are dropped: the buffer must not grow without end.
    g_debugLogBuffer.clear();
}

} // namespace

void StartDebugLog() {
    std::lock_guard hold(g_mutex);
    g_started = true;
    g_debugLogBuffer.clear();
    const std::string fileName = DebugLogFileName();
    const std::string temp = fileName + ".tmp";
    std::string reason;
    if (!WriteLines(temp, "wb", {"Debug started: " + DateTimeDisplayText(Now())}, reason) ||
        std::rename(temp.c_str(), fileName.c_str()) != 0) {
        if (reason.empty())
            reason = std::strerror(errno);
        std::remove(temp.c_str());
        ReportFailure(reason);
    }
}

bool DebugLogStarted() { return g_started; }

void AddDebugLine(const std::string& line) {
    std::lock_guard hold(g_mutex);
    if (!g_started)
        return;
    g_debugLogBuffer.push_back(RedactSecrets(line));
    if (g_debugLogBuffer.size() > kFlushAbove)
        FlushLocked();
}

void FlushDebugLog() {
    std::lock_guard hold(g_mutex);
    FlushLocked();
}

void StopDebugLog() {
    std::lock_guard hold(g_mutex);
    g_started = false;
    g_failureReported = false;
    g_debugLogBuffer.clear();
}

} // namespace zt

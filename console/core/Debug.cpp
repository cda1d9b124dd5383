#include "console/core/Debug.h"

#include "console/core/DateTime.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "common/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <unistd.h>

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

// The lines, each ended by CR LF.
std::string LinesText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

// Appends lines to the file; answers the reason on failure. A fifo, a folder or a link the
// user did not make in the file's place is refused, never waited on or written through.
bool AppendLines(const std::string& fileName, const std::vector<std::string>& lines, std::string& reason) {
    const int fd = OpenForAppend(fileName, &reason);
    if (fd < 0)
        return false;
    bool ok = WriteAllToFd(fd, LinesText(lines));
    if (!ok)
        reason = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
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
    if (AppendLines(DebugLogFileName(), g_debugLogBuffer, reason))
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
    std::string reason;
    if (!WriteFileAtomic(DebugLogFileName(), LinesText({"Debug started: " + DateTimeDisplayText(Now())}), &reason))
        ReportFailure(reason);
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

#pragma once
// Ending the frozen console by the process id the console put on the notifier's command
// line. The id is outside input: a process is only signalled when it really is the console
// (its executable is the "Zentharion" file of one of the given folders), and the check and the
// signal go through one pidfd, so a recycled id never reaches another process.
#include <string>
#include <sys/types.h>
#include <vector>

namespace zt {

// The command-line argument as a decimal integer (an optional sign, then digits, nothing
// else). False for anything else, including numbers out of range.
bool ParseProcessId(const std::string& text, long long* pid);

enum class TEndConsoleResult {
    Ended,         // the console was sent SIGKILL
    AlreadyGone,   // no such process (or only its zombie is left)
    NotTheConsole, // refused: the id names another program, pid 0, 1 or negative
    Failed,        // the system refused to signal it
};

struct TEndConsoleOutcome {
    TEndConsoleResult Result;
    std::string Text; // why, for NotTheConsole and Failed
};

// consoleFolders: where the console's executable may lie (with or without a trailing "/").
TEndConsoleOutcome EndConsoleProcess(long long pid, const std::vector<std::string>& consoleFolders);

} // namespace zt

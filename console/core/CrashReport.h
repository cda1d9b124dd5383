#pragma once
// The crash layer's reports. Fatal signals (SEGV, BUS, FPE, ILL, ABRT) and std::terminate
// write the signal, the thread and a backtrace to AppFolder/CrashReport.txt using only
// async-signal-safe calls on an alternate stack, then the default action runs. The next start
// takes the file (TakeCrashReport) and shows it once. Exceptions that reach an event handler
// or a worker's top level become a report text (BugReportText) for the unexpected-error
// dialog; reports never hold settings or secrets.
#include <string>
#include <vector>

namespace zt {

inline constexpr char CrashReportFileName[] = "CrashReport.txt";

// Installs the handlers for the program folder (once per process; later calls change the
// folder only).
void InstallCrashHandlers(const std::string& folder);
// The report a crash of the last run left in folder, removed; "" when there is none.
std::string TakeCrashReport(const std::string& folder);

struct TBugReportInfo {
    std::string ExceptionType;
    std::string Message;
    std::string Where;        // event and receiver, or the worker
    std::vector<std::string> Datasources;
};
// Version, time, thread, the exception, where, the loaded datasources and a backtrace.
std::string BugReportText(const TBugReportInfo& info);
// For the top-level catch of an event handler or a worker thread, inside the catch block: the
// exception being handled becomes a bug report for IMainWindowPort::ExceptionCallback (standard
// error when no window is registered). Never throws.
void ReportUnexpectedException(const std::string& where) noexcept;

} // namespace zt

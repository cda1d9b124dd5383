#pragma once
// The debug log ("-debug"): a trace of plug-in calls written to DebugLog.txt in the program
// folder. Lines are buffered and appended in batches; a write failure never reaches the
// caller (a refresh thread must go on monitoring): it is reported once in the general log.
#include <string>

namespace zt {

// Starts debug mode: rewrites DebugLog.txt with the line "Debug started: " and the time.
void StartDebugLog();
// Whether StartDebugLog has run (debug mode is fixed for the program's run).
bool DebugLogStarted();
// Buffers one line (secrets masked); more than 30 waiting lines are appended to the file.
// Does nothing outside debug mode. Safe from any thread.
void AddDebugLine(const std::string& line);
// Appends every buffered line to DebugLog.txt and empties the buffer.
void FlushDebugLog();
// Ends debug mode without writing (tests).
void StopDebugLog();

} // namespace zt

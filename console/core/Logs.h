#pragma once
// The in-memory error logs (general and data retrieval) that the error log window shows,
// and the filter that keeps secrets out of every log line, the debug log and bug reports.
#include "console/core/DateTime.h"
#include "console/core/Lock.h"

#include <functional>
#include <string>
#include <vector>

namespace zt {

// Both logs under one lock. A line is "<day number>;<connection>;<message>"; the message may
// itself hold ";". Each log keeps at most MaxErrorCount lines: once full, new lines are dropped.
class TErrorLogs {
public:
    // maxCount gives the cap at every add (the setting can change while the program runs);
    // by default it is the setting MaxErrorCount.
    explicit TErrorLogs(std::function<int()> maxCount = {});
    TErrorLogs(const TErrorLogs&) = delete;
    TErrorLogs& operator=(const TErrorLogs&) = delete;

    // time is a day number (days since 30 December 1899). Secrets in connection or message
    // are replaced before the line is kept.
    void Add(const std::string& connection, const std::string& message, bool isDataRetrieval,
             TDateTime time);
    // Replaces strings with a copy of the chosen log, oldest line first.
    void CopyTo(bool isDataRetrieval, std::vector<std::string>& strings) const;
    void Clear(bool isDataRetrieval);

private:
    int Max() const;
    std::vector<std::string>& Log(bool isDataRetrieval);

    std::function<int()> maxCount_;
    mutable TLock lock_;
    std::vector<std::string> general_;
    std::vector<std::string> dataRetrieval_;
};

// The program's error logs, registered by their owner (the main window); null before and after.
TErrorLogs* ErrorLogsOrNull();
void SetErrorLogs(TErrorLogs* logs);

// Secrets (passwords of live connections) registered here never reach a log. Each occurrence is
// replaced by "****": as written, in any letter case (of any script) and URL-encoded ("%40" or
// "%4a", "+" for a blank). A secret of four characters or more is masked wherever it stands,
// inside a longer word too (the word is cut rather than the secret shown); a shorter one where
// no letter or digit touches its own letters or digits ("Refresh took 7 s" is masked for a
// password "7", "Server" stays whole for a password "e"), and after a switch "-P". The value of
// any name=value pair whose name is a password name (Password, Pwd, Passwd, Secret; any case)
// is masked wherever it stands.
void RegisterSecret(const std::string& secret);
void UnregisterSecret(const std::string& secret);
// Registers the settings of a connection (name=value lines) whose names are password names.
void RegisterConnectionSecrets(const std::string& settingsText);
void UnregisterConnectionSecrets(const std::string& settingsText);
std::string RedactSecrets(const std::string& text);

} // namespace zt

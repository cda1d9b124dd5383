#pragma once
// The alarm actions of one live connection: showing a pop-up, starting a program and sending
// an e-mail. The connection's action queue calls them from its refresh thread at the end of a
// cycle. Failures never raise a box: they become general error log lines that begin
// "Alarm Action Error - ".
#include <string>

namespace zt {

class TLiveConnection;

inline constexpr char AlarmActionErrorPrefix[] = "Alarm Action Error - ";

class TAlarmFuncts {
public:
    explicit TAlarmFuncts(TLiveConnection* connection) : Connection(connection) {}

    TLiveConnection* const Connection;

    // Hands "Date/Time: <time>", "Connection: <name>", an empty line and the message (lines
    // joined by CR LF) to the alarm-actions form, which shows it in the GUI thread. Without a
    // registered form there is nowhere to show it and it is dropped.
    void ShowPopup(const std::string& message, const std::string& timeText) const;
    // Starts the program at path, with no arguments, and does not wait for it. The whole text
    // is the program's path (a path may hold blanks): it is never split or given to a shell.
    void RunProgram(const std::string& path) const;
    // Sends the e-mail in a thread of its own (TSendEmailThread); returns at once.
    void SendEmail(const std::string& message, const std::string& timeText,
                   const std::string& additionalMessage, const std::string& recipients) const;

    // The pop-up's text.
    static std::string PopupText(const std::string& timeText, const std::string& connectionName,
                                 const std::string& message);

private:
    void LogError(const std::string& text) const;
};

} // namespace zt

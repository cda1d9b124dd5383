/*
 * Turns queued alarm entries into effects: a pop-up text for the alarm-actions port, a started
 * program, or an e-mail thread. Failures go to the connection's general error log.
 */
#include "console/core/AlarmFuncts.h"

#include "console/core/LiveConnection.h"
#include "console/core/MiscFuncts.h"
#include "console/core/SendEmailThread.h"
#include "console/core/ports/IAlarmActionsPort.h"
#include "console/core/ports/ILauncherPort.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace zt {

std::string TAlarmFuncts::PopupText(const std::string& timeText, const std::string& connectionName,
                                    const std::string& message) {
    // With time "12:00", connection "Main" and message "High CPU" the text is "Date/Time: 12:00",
    // CR LF, "Connection: Main", CR LF CR LF, "High CPU".
    return "Date/Time: " + timeText + "\r\nConnection: " + connectionName + "\r\n\r\n" + message;
}

void TAlarmFuncts::LogError(const std::string& text) const {
    // Without a connection or its MiscFuncts the error is not logged anywhere.
    if (Connection && Connection->MiscFuncts)
        Connection->MiscFuncts->LogGeneralError(AlarmActionErrorPrefix + text);
}

void TAlarmFuncts::ShowPopup(const std::string& message, const std::string& timeText) const {
    if (IAlarmActionsPort* form = AlarmActionsPortOrNull())
        form->QueuePopup(PopupText(timeText, Connection ? Connection->Name : "", message));
}

void TAlarmFuncts::RunProgram(const std::string& path) const {
    std::error_code error;
    // The error_code overload keeps an unreadable path from throwing, so such a path counts as
    // missing; an empty path is rejected before any file system call.
    if (path.empty() || !std::filesystem::exists(path, error)) {
        LogError("Executable file \"" + path + "\" does not exist.");
        return;
    }
    bool started = false;
    try {
        std::string reason;
        // The reason text is discarded, and the log line names only the path.
        started = Launcher().StartProgram(path, {}, "", &reason);
    } catch (const std::exception&) {
        started = false; // no launcher: the program cannot be opened
    }
    if (!started)
        LogError("Could not open executable file \"" + path + "\".");
}

void TAlarmFuncts::SendEmail(const std::string& message, const std::string& timeText,
                             const std::string& additionalMessage,
                             const std::string& recipients) const {
    TEmailTexts texts;
    texts.ConnectionName = Connection ? Connection->Name : "";
    texts.AlarmMessage = message;
    texts.TimeText = timeText;
    texts.AdditionalMessage = additionalMessage;
    texts.Recipients = recipients;
    SendEmailThreads().Start(std::move(texts));
}

} // namespace zt

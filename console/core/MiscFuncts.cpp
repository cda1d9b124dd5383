/*
 * Writes log lines for a live connection, or for a connection known only by its name, and drops a
 * total instance from instance lists. Each log line is stored in the error logs when they exist.
 * It also goes to the error log window, redacted, but only while that window shows the same kind
 * of log.
 */
#include "console/core/MiscFuncts.h"

#include "console/core/DateTime.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/ports/IErrorLogViewPort.h"
#include "console/core/ports/ILiveConnectionPort.h"

namespace zt {

void TMiscFuncts::Log(const std::string& message, bool dataRetrieval) const {
    LogLine(Connection ? Connection->GetName() : "", message, dataRetrieval);
}

void TMiscFuncts::LogLine(const std::string& connection, const std::string& message,
                          bool dataRetrieval) {
    // One timestamp is taken before both hand-offs, so the stored entry and the window row carry
    // the same time.
    const TDateTime time = Now();
    if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->Add(connection, message, dataRetrieval, time);
    IErrorLogViewPort* view = ErrorLogViewOrNull();
    if (view && view->IsShowingLog(dataRetrieval))
        view->AddNewError(RedactSecrets(connection), RedactSecrets(message), time);
}

void TMiscFuncts::LogGeneralError(const std::string& message) const { Log(message, false); }

void TMiscFuncts::LogDataRetrievalError(const std::string& message) const { Log(message, true); }

void TMiscFuncts::LogGeneralErrorFor(const std::string& connection, const std::string& message) {
    LogLine(connection, message, false);
}

bool TMiscFuncts::RemoveTotalInstance(std::vector<std::string>& names) {
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (IsTotalInstance(*it)) {
            // std::next(it).base() is the forward iterator of the element it points at; the erase
            // invalidates it, hence the break.
            names.erase(std::next(it).base());
            break;
        }
    return true;
}

} // namespace zt

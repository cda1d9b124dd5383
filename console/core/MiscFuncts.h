#pragma once
// Routines of one live connection that the refresh thread and the widgets share: writing to
// the error logs, and dropping the total instance from an instance list.
#include <string>
#include <vector>

namespace zt {

class ILiveConnectionPort;

class TMiscFuncts {
public:
    explicit TMiscFuncts(ILiveConnectionPort* connection) : Connection(connection) {}

    ILiveConnectionPort* Connection;

    // Adds (connection name, message, now) to the general or data-retrieval error log and
    // hands it to the error log window while that window shows the same log. Any thread.
    void LogGeneralError(const std::string& message) const;
    void LogDataRetrievalError(const std::string& message) const;
    // The same for a connection known only by its name (a worker that may outlive it).
    static void LogGeneralErrorFor(const std::string& connection, const std::string& message);

    // Removes the last total instance ("<Total>", "_Total", "_Total/_Total") of names, and
    // only that one. True (also when there was none).
    static bool RemoveTotalInstance(std::vector<std::string>& names);

private:
    void Log(const std::string& message, bool dataRetrieval) const;
    static void LogLine(const std::string& connection, const std::string& message,
                        bool dataRetrieval);
};

} // namespace zt

#pragma once
// The SQL Server pack's parameter lines (name=setting, each ended by CR LF), its fixed texts and
// its reachability test. No Qt here: ConnectionAvailable uses this from refresh threads.
#include <string>

namespace zt {

// The datasource map: the Halvornex section naming what each connection parameter is called there.
extern const char* const kSqlDatasourceMap;
// The "can't retrieve" warning lines, in the order the console asks for them.
extern const char* const kSqlCantRetrieveWarnings[];
extern const int kSqlCantRetrieveWarningCount;
constexpr int kSqlRefreshIntervalLimitSeconds = 10;
constexpr int kSqlServerDefaultPort = 1433;
constexpr int kSqlProbeTimeoutMs = 3000;

struct TSqlConnectionSettings {
    std::string Server; // "host", "host\instance", "host,port" or "host:port"
    bool WindowsAuthentication = false;
    std::string Login;
    std::string Password;
};

// The lines the pack stores: blanks trimmed from server and login (not from the password),
// line breaks dropped; with Windows authentication no login or password is kept.
std::string SqlConnectionLines(const TSqlConnectionSettings& settings);
// The settings of stored lines (names compared ignoring case; missing ones empty).
TSqlConnectionSettings SqlConnectionSettingsOf(const std::string& lines);

// Where a server name points. Port 0 with an instance: the SQL Browser service will tell.
struct TSqlServerAddress {
    std::string Host;
    std::string Instance;
    int Port = 0;
};
// False for a name that names no server (empty, a bad port).
bool ParseSqlServerName(const std::string& server, TSqlServerAddress& address);


// True when the server's port takes a TCP connection; a named instance without a port counts
// as reachable (its port is asked of the SQL Browser service at the next login).
bool IsSqlServerAvailable(const std::string& parameters);

} // namespace zt

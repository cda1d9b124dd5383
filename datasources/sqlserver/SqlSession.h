#pragma once
// One session with a SQL Server: log in, run a batch, read its first result set. The plug-in
// talks to the server only through this interface; the real one is FreeTDS db-lib, tests may
// put a fake in its place.
//
// Every login field is set on its own; no connection string is ever built from user text.
// Only the datasource's own query files are run.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "datasources/sqlserver/SqlValue.h"

namespace zt {

struct TSqlLogin {
    std::string Server;              // "host", "host:port", "host,port" or "host\instance"
    bool IntegratedSecurity = false; // the login of the running user (Kerberos), no name
    std::string LoginName;
    std::string Password;
    std::string AppName = "Zentharion";
    int LoginTimeoutSeconds = 15;
    int QueryTimeoutSeconds = 60;
};

// The first result set of a batch that returned one; no columns when none did.
struct TSqlResult {
    std::vector<std::string> Columns;
    std::vector<std::vector<TSqlValue>> Rows;

    // The column of that name, case ignored; -1 when missing.
    int ColumnIndex(const std::string& name) const;
    // The value of the named column in row n; throws "Field 'x' not found". A result without
    // rows reads as null.
    const TSqlValue& Field(size_t row, const std::string& name) const;
};

// A failure the server or the client library reported; what() is the text for the user.
class ESqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ISqlSession {
public:
    virtual ~ISqlSession() = default;
    // Logs in (closing an earlier session first). Throws ESqlError.
    virtual void Open(const TSqlLogin& login) = 0;
    // Runs one batch; throws ESqlError, also when the session is not open. A session that died
    // in an earlier call (time-out, lost server) logs in again first with the last login.
    virtual TSqlResult Execute(const std::string& sql) = 0;
    virtual void Close() = 0;
};

// The process-wide set-up of the client library; counted, so pairs may nest.
void SqlClientInitialize();
void SqlClientFinalize();

std::unique_ptr<ISqlSession> NewFreeTdsSession();

// The server name as the client library takes it: "host,port" (the usual form on Windows)
// becomes "host:port"; anything else stays.
std::string ClientServerName(const std::string& server);

} // namespace zt

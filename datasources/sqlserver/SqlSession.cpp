/*
 * Implements ISqlSession on FreeTDS db-lib, together with the helpers around it. The library's two
 * process-wide handlers write into lists that a TCollect points them at for the length of one
 * session call. A failure turns those lists into the ESqlError text, with the server's words
 * first. A session keeps its last login so that Execute can log in again after the connection
 * died. Execute keeps the first result set that has columns, converting each column by its type,
 * and drains the rest. SqlClientInitialize must run before any session opens; it and
 * SqlClientFinalize count their callers, so only the outermost pair starts and ends the library.
 */
#include "datasources/sqlserver/SqlSession.h"

#include <sybfront.h>
#include <sybdb.h>

#include <cstring>
#include <mutex>

#include "common/TextUtil.h"

namespace zt {

int TSqlResult::ColumnIndex(const std::string& name) const {
    // SameText ignores case; when two columns share a name, the first wins.
    for (size_t i = 0; i < Columns.size(); ++i)
        if (SameText(Columns[i], name))
            return static_cast<int>(i);
    return -1;
}

const TSqlValue& TSqlResult::Field(size_t row, const std::string& name) const {
    // A static null lets a missing row be answered by reference, like a real field.
    static const TSqlValue null = TSqlNull{};
    int column = ColumnIndex(name);
    // The column is checked before the row, so a misspelt name throws even on an empty result.
    if (column < 0)
        throw std::runtime_error("Field '" + name + "' not found");
    if (row >= Rows.size())
        return null;
    return Rows[row][size_t(column)];
}

std::string ClientServerName(const std::string& server) {
    // Only a last comma followed by nothing but digits is rewritten: "db1,1433" becomes
    // "db1:1433", while "db1," and "db1,abc" stay as given.
    size_t comma = server.rfind(',');
    if (comma == std::string::npos || comma + 1 >= server.size())
        return server;
    for (size_t i = comma + 1; i < server.size(); ++i)
        if (server[i] < '0' || server[i] > '9')
            return server;
    return server.substr(0, comma) + ":" + server.substr(comma + 1);
}

namespace {

// db-lib reports through two process-wide handlers. Calls into the plug-in never overlap, and
// each session points this at its own list for the length of one call, so the handlers only
// ever touch the messages of the session that is working.
thread_local std::vector<std::string>* t_serverMessages = nullptr;
thread_local std::vector<std::string>* t_clientMessages = nullptr;

int HandleClientError(DBPROCESS*, int, int, int systemError, char* text, char* systemText) {
    // Messages arriving outside a TCollect are dropped; when the library reports a system error,
    // the operating system's text is appended in brackets.
    if (t_clientMessages && text) {
        std::string message = text;
        if (systemError > 0 && systemText && *systemText)
            message += " (" + std::string(systemText) + ")";
        t_clientMessages->push_back(message);
    }
    return INT_CANCEL; // never INT_EXIT: the library would end the process
}

int HandleServerMessage(DBPROCESS*, DBINT, int, int severity, char* text, char*, char*, int) {
    // Severity 10 and below are informational messages, such as a change of database context; only
    // errors are kept, with trailing blanks removed.
    if (severity > 10 && t_serverMessages && text)
        t_serverMessages->push_back(TrimRight(text));
    return 0;
}

std::mutex g_clientLock; // Initialize and Uninitialize only
// The number of outstanding SqlClientInitialize calls: dbinit runs when it goes from 0 to 1, and
// dbexit when it goes from 1 to 0.
int g_clientUsers = 0;

// Collects the messages of one call: points the handlers at its lists while it lasts.
class TCollect {
public:
    TCollect() {
        t_serverMessages = &server_;
        t_clientMessages = &client_;
    }
    ~TCollect() {
        // The pointers go back to null rather than to earlier values, so only one TCollect may be
        // alive at a time.
        t_serverMessages = nullptr;
        t_clientMessages = nullptr;
    }
    TCollect(const TCollect&) = delete;
    TCollect& operator=(const TCollect&) = delete;

    // The server's own words when it said something, else the client library's.
    std::string Text(const std::string& fallback) const {
        const auto& lines = server_.empty() ? client_ : server_;
        std::string text;
        // Lines already contained in the text are skipped, so a repeated message appears once:
        // "A", "B", "A" gives "A B".
        for (const std::string& line : lines)
            if (text.find(line) == std::string::npos)
                text += (text.empty() ? "" : " ") + line;
        return text.empty() ? fallback : text;
    }

private:
    std::vector<std::string> server_, client_;
};

class TFreeTdsSession : public ISqlSession {
public:
    ~TFreeTdsSession() override { Close(); }

    void Open(const TSqlLogin& login) override {
        // Close drops any old connection and wipes the old password. hasLogin_ is set before
        // Login, so after a failed login the next Execute tries again with the same login.
        Close();
        login_ = login;
        hasLogin_ = true;
        TCollect collect;
        Login(collect);
    }

    TSqlResult Execute(const std::string& sql) override {
        TCollect collect;
        if (!proc_ && hasLogin_)
            Login(collect); // the session died in an earlier call (time-out, lost server)
        if (!proc_)
            throw ESqlError("Not connected.");
        // The query timeout is a library-wide setting, so it is set again on every call from this
        // session's login.
        dbsettime(login_.QueryTimeoutSeconds);
        // dbcmd appends to the command buffer; freeing it first keeps the previous batch's text
        // out of this one.
        dbfreebuf(proc_);
        if (dbcmd(proc_, sql.c_str()) == FAIL || dbsqlexec(proc_) == FAIL)
            Fail(collect, "The query failed.");
        TSqlResult result;
        bool haveSet = false;
        RETCODE answer;
        // Every result must be read up to NO_MORE_RESULTS before the connection takes another
        // command, so later sets are drained even though only the first with columns is kept.
        while ((answer = dbresults(proc_)) != NO_MORE_RESULTS) {
            if (answer == FAIL)
                Fail(collect, "The query failed.");
            if (!haveSet && dbnumcols(proc_) > 0) {
                ReadResultSet(result, collect);
                haveSet = true;
            } else {
                SkipRows(collect);
            }
        }
        return result;
    }

    void Close() override {
        Drop();
        hasLogin_ = false;
        // The password's characters are overwritten before the login is reset.
        login_.Password.assign(login_.Password.size(), '\0');
        login_ = TSqlLogin();
    }

private:
    void Login(const TCollect& collect) {
        LOGINREC* record = dblogin();
        if (!record)
            throw ESqlError("Out of memory for the login.");
        // Each field on its own: user text never becomes part of a command or a string.
        if (!login_.IntegratedSecurity) {
            DBSETLUSER(record, login_.LoginName.c_str());
            DBSETLPWD(record, login_.Password.c_str());
        }
        DBSETLAPP(record, login_.AppName.c_str());
        DBSETLCHARSET(record, "UTF-8");
        DBSETLVERSION(record, DBVERSION_74);
        dbsetlogintime(login_.LoginTimeoutSeconds);
        proc_ = dbopen(record, ClientServerName(login_.Server).c_str());
        // The record is freed whether or not dbopen succeeded; on failure the collected messages,
        // or else the generic text, become the error.
        dbloginfree(record);
        if (!proc_)
            throw ESqlError(collect.Text("Unable to connect to \"" + login_.Server + "\"."));
    }

    void Drop() {
        if (proc_) {
            dbclose(proc_);
            proc_ = nullptr;
        }
    }

    [[noreturn]] void Fail(const TCollect& collect, const std::string& fallback) {
        std::string text = collect.Text(fallback);
        // A dead connection is dropped, so the next Execute logs in again; a live one is
        // cancelled, so its pending results cannot block the next batch.
        if (proc_ && dbdead(proc_))
            Drop(); // logged in again at the next query
        else if (proc_)
            dbcancel(proc_);
        throw ESqlError(text);
    }

    void ReadResultSet(TSqlResult& result, const TCollect& collect) {
        const int count = dbnumcols(proc_);
        // db-lib numbers columns from 1.
        for (int c = 1; c <= count; ++c) {
            const char* name = dbcolname(proc_, c);
            result.Columns.emplace_back(name ? name : "");
        }
        STATUS row;
        while ((row = dbnextrow(proc_)) != NO_MORE_ROWS) {
            if (row == FAIL)
                Fail(collect, "Reading the result failed.");
            if (row != REG_ROW)
                continue; // compute rows are not part of the result
            std::vector<TSqlValue> values;
            values.reserve(size_t(count));
            for (int c = 1; c <= count; ++c)
                values.push_back(ColumnValue(c));
            result.Rows.push_back(std::move(values));
        }
    }

    void SkipRows(const TCollect& collect) {
        STATUS row;
        while ((row = dbnextrow(proc_)) != NO_MORE_ROWS)
            if (row == FAIL)
                Fail(collect, "Reading the result failed.");
    }

    TSqlValue ColumnValue(int column) {
        const BYTE* data = dbdata(proc_, column);
        const DBINT length = dbdatlen(proc_, column);
        // No data pointer means a SQL NULL. The values below are copied with memcpy because the
        // buffer need not be aligned for the type.
        if (!data)
            return TSqlNull{};
        const int type = dbcoltype(proc_, column);
        switch (type) {
        // SYBINT1 is the unsigned tinyint, so 0 to 255.
        case SYBINT1: return int32_t(*data);
        case SYBINT2: { int16_t v; std::memcpy(&v, data, sizeof v); return int32_t(v); }
        case SYBINT4: { int32_t v; std::memcpy(&v, data, sizeof v); return v; }
        case SYBINT8: { int64_t v; std::memcpy(&v, data, sizeof v); return v; }
        case SYBFLT8: { double v; std::memcpy(&v, data, sizeof v); return v; }
        case SYBREAL: { float v; std::memcpy(&v, data, sizeof v); return double(v); }
        case SYBBIT: case SYBBITN: return *data != 0;
        case SYBCHAR: case SYBVARCHAR: case SYBTEXT: case SYBNTEXT: case SYBNVARCHAR:
            // Character data is not zero-terminated; dbdatlen gives its length in bytes.
            return std::string(reinterpret_cast<const char*>(data), size_t(length));
        case SYBDECIMAL: case SYBNUMERIC: case SYBMONEY: case SYBMONEY4: {
            DBFLT8 v = 0;
            // Exact numerics and money become double; a failed conversion reads as null.
            if (dbconvert(proc_, type, data, length, SYBFLT8, reinterpret_cast<BYTE*>(&v), sizeof v) < 0)
                return TSqlNull{};
            return double(v);
        }
        default: {
            char text[256];
            // Any other type, such as a date, is converted to at most 256 characters of text with
            // trailing blanks removed; a failed conversion gives an empty string.
            DBINT written = dbconvert(proc_, type, data, length, SYBCHAR,
                                      reinterpret_cast<BYTE*>(text), sizeof text);
            return written < 0 ? std::string() : TrimRight(std::string(text, size_t(written)));
        }
        }
    }

    DBPROCESS* proc_ = nullptr;
    TSqlLogin login_;
    bool hasLogin_ = false;
};

} // namespace

void SqlClientInitialize() {
    std::lock_guard lock(g_clientLock);
    // Only the first caller initialises the library and installs the handlers; a failed dbinit
    // takes the count back, so a later call can try again.
    if (g_clientUsers++ == 0) {
        if (dbinit() == FAIL) {
            --g_clientUsers;
            throw ESqlError("The SQL Server client library cannot be initialised.");
        }
        dberrhandle(HandleClientError);
        dbmsghandle(HandleServerMessage);
    }
}

void SqlClientFinalize() {
    std::lock_guard lock(g_clientLock);
    // A call at a count of zero does nothing; dbexit runs only when the last user leaves.
    if (g_clientUsers > 0 && --g_clientUsers == 0)
        dbexit();
}

// The session starts without a login, so Execute throws "Not connected." until Open succeeds.
std::unique_ptr<ISqlSession> NewFreeTdsSession() { return std::make_unique<TFreeTdsSession>(); }

} // namespace zt

/*
 * Converts SQL Server connection settings to and from the parameter lines, splits a server name
 * into host, instance and port, and checks whether the server can be reached. The form validates
 * names with ParseSqlServerName, and IsSqlServerAvailable uses the same parse before it probes a
 * TCP port. The datasource map and the can't-retrieve warnings are fixed texts.
 */
#include "connection-pack/sqlserver/SqlConnectionParameters.h"

#include "common/Ping.h"
#include "common/TextUtil.h"
#include "connection-pack/PackDialog.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>

namespace zt {

const char* const kSqlDatasourceMap =
    "[Halvornex]\r\nServer=SQLServer\r\nWindowsAuthentication=WindowsAuthentication\r\n"
    "Login=LoginName\r\nPassword=Password";

const char* const kSqlCantRetrieveWarnings[] = {
    "SQL Server Performance;Memory Details;CurrentMemMB=The login you connect with cannot read the "
    "server's state.\r\n\r\nGrant it the VIEW SERVER STATE permission on the server:\r\n\r\n"
    "GRANT VIEW SERVER STATE TO [login]",
    "SQL Server Performance;DB Statistics;UsedMB=The login you connect with cannot read the space "
    "used in every database.\r\n\r\nThe data space used shows only for databases the login may enter.",
};
// Computed from the array, so adding a warning updates the count.
const int kSqlCantRetrieveWarningCount = int(sizeof kSqlCantRetrieveWarnings / sizeof *kSqlCantRetrieveWarnings);

namespace {

constexpr char kTrue[] = "True";
constexpr char kFalse[] = "False";

// The whole trimmed text must be a number from 1 to 65535: " 1433 " passes, while 14x, 0 and 70000
// fail.
bool ParsePort(const std::string& text, int& port) {
    const std::string digits = Trim(text);
    const char* end = digits.data() + digits.size();
    auto done = std::from_chars(digits.data(), end, port);
    return !digits.empty() && done.ec == std::errc() && done.ptr == end && port > 0 && port < 65536;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789 ") == std::string::npos;
}

} // namespace

// With Windows authentication the login and password are written empty: Server=db,
// WindowsAuthentication=True, Login=, Password=.
std::string SqlConnectionLines(const TSqlConnectionSettings& settings) {
    const bool windows = settings.WindowsAuthentication;
    // The password is kept as typed: blanks at its ends are part of it.
    return "Server=" + Trim(OneLine(settings.Server)) + "\r\nWindowsAuthentication=" + (windows ? kTrue : kFalse) +
           "\r\nLogin=" + (windows ? "" : Trim(OneLine(settings.Login))) +
           "\r\nPassword=" + (windows ? "" : OneLine(settings.Password)) + "\r\n";
}

TSqlConnectionSettings SqlConnectionSettingsOf(const std::string& lines) {
    const std::vector<std::string> list = SplitLines(lines);
    TSqlConnectionSettings settings;
    settings.Server = ValueOfName(list, "Server");
    // Only True in any case, with or without blanks around it, turns it on; a missing line reads
    // as off.
    settings.WindowsAuthentication = UpperCase(Trim(ValueOfName(list, "WindowsAuthentication"))) == "TRUE";
    settings.Login = ValueOfName(list, "Login");
    settings.Password = ValueOfName(list, "Password");
    return settings;
}

bool ParseSqlServerName(const std::string& server, TSqlServerAddress& address) {
    // Reset so no field of an earlier address survives a failed or partial parse.
    address = TSqlServerAddress();
    std::string name = Trim(server);
    // "host,port" and "host\instance,port": the port after the last comma.
    const size_t comma = name.rfind(',');
    if (comma != std::string::npos) {
        // For srv\inst,1500 the port becomes 1500 and srv\inst is parsed on; a bad port fails the
        // whole name.
        if (!ParsePort(name.substr(comma + 1), address.Port))
            return false;
        name = Trim(name.substr(0, comma));
    }
    const size_t backslash = name.find('\\');
    if (backslash != std::string::npos) {
        address.Instance = Trim(name.substr(backslash + 1));
        name = Trim(name.substr(0, backslash));
    }
    if (!name.empty() && name.front() == '[') { // "[v6 address]" or "[v6 address]:port"
        const size_t close = name.find(']');
        if (close == std::string::npos)
            return false;
        const std::string rest = name.substr(close + 1);
        // After the bracket only :port may follow, and not when a comma port was given: [::1]:1500
        // gives host ::1 and port 1500, while [::1]:1500,1600 fails.
        if (!rest.empty() && (rest[0] != ':' || address.Port || !ParsePort(rest.substr(1), address.Port)))
            return false;
        name = name.substr(1, close - 1);
    } else if (const size_t colon = name.find(':');
               colon != std::string::npos && name.find(':', colon + 1) == std::string::npos) {
        // "host:port"; more colons than one make an IPv6 address without a port.
        if (address.Port || !AllDigits(name.substr(colon + 1)) || !ParsePort(name.substr(colon + 1), address.Port))
            return false;
        // db:1433 gives host db and port 1433; fe80::1 has two colons and stays whole as the host.
        name = Trim(name.substr(0, colon));
    }
    // A dot, or (local) in any case, names this machine.
    if (name == "." || SameText(name, "(local)"))
        name = "localhost";
    address.Host = name;
    if (address.Host.empty())
        return false;
    // Only a name with neither instance nor port gets the default port; srv\inst keeps port 0 and
    // instance inst.
    if (!address.Port && address.Instance.empty())
        address.Port = kSqlServerDefaultPort;
    return true;
}

bool IsSqlServerAvailable(const std::string& parameters) {
    TSqlServerAddress address;
    if (!ParseSqlServerName(SqlConnectionSettingsOf(parameters).Server, address))
        return false;
    if (address.Port == 0)
        return true; // a named instance: the SQL Browser service answers for it at the login
    // Otherwise the server counts as available when its port takes a TCP connection within
    // kSqlProbeTimeoutMs.
    return TcpPortAnswers(address.Host, address.Port, kSqlProbeTimeoutMs);
}

} // namespace zt

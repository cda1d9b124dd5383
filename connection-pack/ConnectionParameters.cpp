#include "connection-pack/ConnectionParameters.h"

#include "common/Ping.h"
#include "common/TextUtil.h"
#include "connection-pack/PackDialog.h"
#include "datasources/wmi/provider/wsman/WsmanChannel.h"

namespace zt {

const char* const kDatasourceMap = "[WMI]\r\nComputer=Server\r\nUsername=User\r\nPassword=Password";

const char* const kDiskCountersWarning =
    "Windows System Performance;Logical Disk;DiskTransfersPerSec=The disk performance counters on "
    "the machine you are monitoring are not enabled.\r\n\r\n"
    "To enable them, open a command prompt on the machine and enter:\r\n\r\n"
    "diskperf -y\r\n\r\n"
    "You will need to restart the system for the settings to take effect.";

const char* const kLocalComputer = "localhost";

std::string ParameterValue(const std::string& text, const std::string& name) {
    return ValueOfName(SplitLines(text), name);
}

std::string LocalParameters() {
    return std::string("Computer=") + kLocalComputer + "\r\nUsername=\r\nPassword=\r\n";
}

std::string RemoteParameters(const std::string& computer, const std::string& username,
                             const std::string& password) {
    std::string machine = computer.rfind("\\\\", 0) == 0 ? computer.substr(2) : computer;
    // The password is kept as typed: blanks at its ends are part of it.
    return "Computer=" + Trim(OneLine(machine)) + "\r\nUsername=" + Trim(OneLine(username)) +
           "\r\nPassword=" + OneLine(password) + "\r\n";
}

bool IsConnectionAvailable(const std::string& parameters) {
    std::string computer = Trim(ParameterValue(parameters, "Computer"));
    if (computer.empty())
        return false;
    TWsmanEndpoint endpoint;
    try {
        endpoint = ParseWsmanEndpoint(computer);
    } catch (const TWmiError&) {
        return false; // names no machine the datasource could reach either
    }
    if (!endpoint.Explicit && IsLocalMachine(endpoint.Host))
        return true;
    // What the datasource needs of another machine is its WS-Management port. An echo would tell
    // less: Windows' firewall drops echo requests by default, and a machine that answers one
    // while its service is down cannot be read.
    return TcpPortAnswers(endpoint.Host, endpoint.Port, kPingTimeoutMs);
}

} // namespace zt

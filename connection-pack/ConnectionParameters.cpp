#include "connection-pack/ConnectionParameters.h"

#include "common/Ping.h"
#include "common/TextUtil.h"
#include "connection-pack/PackDialog.h"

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
    std::string host = Trim(ParameterValue(parameters, "Computer"));
    if (host.empty())
        return false;
    if (IsLocalMachine(host))
        return true;
    // Unknown (no ICMP socket may be opened here) counts as reachable, so a machine without ICMP
    // rights does not report every connection as lost; the console logs that case once.
    return Ping(host, kPingTimeoutMs) != TPingResult::Unreachable;
}

} // namespace zt

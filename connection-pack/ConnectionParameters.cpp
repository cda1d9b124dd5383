#include "connection-pack/ConnectionParameters.h"

#include "common/Ping.h"

namespace zt {

const char* const kDatasourceMap = "[WMI]\r\nComputer=Server\r\nUsername=User\r\nPassword=Password";

const char* const kDiskCountersWarning =
    "Windows System Performance;Logical Disk;DiskTransfersPerSec=The disk performance counters on "
    "the machine you are monitoring are not enabled.\r\n\r\n"
    "To enable them, open a command prompt on the machine and enter:\r\n\r\n"
    "diskperf -y\r\n\r\n"
    "You will need to restart the system for the settings to take effect.";

const char* const kLocalComputer = "localhost";

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// A line break inside a setting would start a line of its own in the parameter text.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string ParameterValue(const std::string& text, const std::string& name) {
    for (const std::string& line : SplitLines(text)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos && EqualsNoCase(line.substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return "";
}

std::string TrimBlanks(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

std::string LocalParameters() {
    return std::string("Computer=") + kLocalComputer + "\r\nUsername=\r\nPassword=\r\n";
}

std::string RemoteParameters(const std::string& computer, const std::string& username,
                             const std::string& password) {
    std::string machine = computer.rfind("\\\\", 0) == 0 ? computer.substr(2) : computer;
    // The password is kept as typed: blanks at its ends are part of it.
    return "Computer=" + TrimBlanks(OneLine(machine)) + "\r\nUsername=" + TrimBlanks(OneLine(username)) +
           "\r\nPassword=" + OneLine(password) + "\r\n";
}

bool IsConnectionAvailable(const std::string& parameters) {
    std::string host = TrimBlanks(ParameterValue(parameters, "Computer"));
    if (host.empty())
        return false;
    if (IsLocalMachine(host))
        return true;
    // Unknown (no ICMP socket may be opened here) counts as reachable, so a machine without ICMP
    // rights does not report every connection as lost; the console logs that case once.
    return Ping(host, kPingTimeoutMs) != TPingResult::Unreachable;
}

} // namespace zt

// Stands in for the transport until it is built: the endpoint's forms, and a channel that
// cannot be made yet.
#include "datasources/wmi/provider/wsman/WsmanChannel.h"

#include <algorithm>

#include "common/BoundedNumber.h"

namespace zt {

namespace {

bool IsIpv6(const std::string& host) { return host.find(':') != std::string::npos; }

} // namespace

std::string TWsmanEndpoint::Url() const {
    return std::string(Https ? "https://" : "http://") + (IsIpv6(Host) ? "[" + Host + "]" : Host) +
           ":" + std::to_string(Port) + "/wsman";
}

std::string TWsmanEndpoint::Display() const {
    return (IsIpv6(Host) ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

TWsmanEndpoint ParseWsmanEndpoint(const std::string& computer) {
    const TWmiError refused("\"" + computer + "\" is not a computer name, address or URL.");
    TWsmanEndpoint endpoint;
    std::string rest = computer;
    for (const char* scheme : {"http://", "https://"})
        if (rest.rfind(scheme, 0) == 0) {
            endpoint.Https = std::string(scheme) == "https://";
            endpoint.Port = endpoint.Https ? 5986 : 5985;
            endpoint.Explicit = true;
            rest.erase(0, std::string(scheme).size());
        }
    for (const char* path : {"/wsman", "/"})
        if (rest.size() > std::string(path).size() &&
            rest.compare(rest.size() - std::string(path).size(), std::string::npos, path) == 0)
            rest.erase(rest.size() - std::string(path).size());
    std::string port;
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || (close + 1 < rest.size() && rest[close + 1] != ':'))
            throw refused;
        endpoint.Host = rest.substr(1, close - 1);
        hasPort = close + 1 < rest.size();
        if (hasPort)
            port = rest.substr(close + 2);
    } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
        endpoint.Host = rest.substr(0, rest.find(':'));
        port = rest.substr(rest.find(':') + 1);
        hasPort = true;
    } else {
        endpoint.Host = rest; // a name, or an IPv6 address without a port
    }
    if (endpoint.Host.empty() || endpoint.Host.find_first_of("/[] ") != std::string::npos)
        throw refused;
    if (hasPort) {
        std::optional<int64_t> number = IntegerIn(port, {1, 65535});
        if (!number)
            throw refused;
        endpoint.Port = static_cast<int>(*number);
        endpoint.Explicit = true;
    }
    return endpoint;
}

std::unique_ptr<IWsmanChannel> MakeWsmanChannel(const TWsmanEndpoint&, const TWmiLogin&) {
    throw TWmiError("The WS-Management transport is not built yet.");
}

} // namespace zt

#pragma once
// The seam between the WS-Management provider's SOAP layer and its HTTP transport: one request
// envelope in, one response envelope out, over a session that has authenticated itself.
//
// Threads: one thread at a time per channel (the datasource's calls never overlap for one
// connection), not always the same thread.
#include <chrono>
#include <memory>
#include <string>

#include "datasources/wmi/provider/WmiProvider.h"

namespace zt {

// Where a connection's Computer field points. Plain "host" is HTTP on 5985; "https://host" is
// 5986. A Computer with a port or a scheme is always a remote endpoint, even on a loopback
// address (Explicit).
struct TWsmanEndpoint {
    bool Https = false;
    std::string Host; // an IPv6 address without its brackets
    int Port = 5985;
    bool Explicit = false;

    // "http[s]://host:port/wsman", an IPv6 host in brackets.
    std::string Url() const;
    // "host:port" for texts the user reads.
    std::string Display() const;
};

// Reads "host", "host:port", "http://host[:port]" or "https://host[:port]" (an IPv6 address in
// brackets when a port follows). Throws TWmiError naming the text when it is none of them.
TWsmanEndpoint ParseWsmanEndpoint(const std::string& computer);

using TWsmanDeadline = std::chrono::steady_clock::time_point;

class IWsmanChannel {
public:
    virtual ~IWsmanChannel() = default;
    // Sends one SOAP envelope and answers the response envelope, decrypted where the session
    // encrypts. A response carrying a SOAP fault (HTTP 400 or 500 with a SOAP body) is answered,
    // not thrown: the SOAP layer reads the fault. Throws TWmiError for everything else (the login
    // refused, TLS, no answer before deadline, an answer over the size bound, an answer that is
    // not SOAP), its text naming host and port and what to do.
    virtual std::string Exchange(const std::string& envelope, TWsmanDeadline deadline) = 0;
    // Drops the session: the next Exchange connects and authenticates again.
    virtual void Reset() = 0;
};

// The channel of one connection: keep-alive HTTP(S) with the login's authentication.
std::unique_ptr<IWsmanChannel> MakeWsmanChannel(const TWsmanEndpoint& endpoint,
                                                const TWmiLogin& login);

} // namespace zt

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

// An answer that came but cannot be used: over the size bound, not SOAP (its content type), or
// an encryption envelope that does not open. The machine is there and the login holds, so only
// the request it answered fails; the channel has dropped its session all the same, as the rest
// of such an answer may still be on its way.
class EWsmanUnusableAnswer : public TWmiError {
public:
    using TWmiError::TWmiError;
};

class IWsmanChannel {
public:
    virtual ~IWsmanChannel() = default;
    // Sends one SOAP envelope and answers the response envelope, decrypted where the session
    // encrypts. A response carrying a SOAP fault (HTTP 400 or 500 with a SOAP body) is answered,
    // not thrown: the SOAP layer reads the fault. Throws EWsmanUnusableAnswer for an answer that
    // came but cannot be used (over the size bound, not SOAP, a broken encryption envelope) and
    // TWmiError for a machine not reached or not kept (refused, reset, TLS, the login refused, no
    // answer before deadline), each text naming host and port and what to do.
    virtual std::string Exchange(const std::string& envelope, TWsmanDeadline deadline) = 0;
    // Drops the session: the next Exchange connects and authenticates again.
    virtual void Reset() = 0;
};

// The channel of one connection: keep-alive HTTP(S) with the login's authentication.
std::unique_ptr<IWsmanChannel> MakeWsmanChannel(const TWsmanEndpoint& endpoint,
                                                const TWmiLogin& login);

} // namespace zt

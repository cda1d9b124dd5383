#pragma once
// The transport's pieces that are worth checking alone: its bound on an answer's size and the
// two facts it takes from a server's TLS certificate.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "datasources/wmi/provider/wsman/WsmanChannel.h"

namespace zt {

// The most one HTTP answer may hold, body and encryption wrap together: twice the envelope
// size the provider asks the server for (MaxEnvelopeSize 512000), so a server that follows
// WS-Management never meets it and one that floods is cut early.
constexpr std::size_t WsmanMaxResponseBytes = 1024 * 1024;

// "AB:CD:..." of a DER certificate, as the user compares it with the machine's.
std::string WsmanSha256Fingerprint(std::string_view der);

// RFC 5929's tls-server-end-point channel binding data of a DER certificate: the prefix and
// the certificate's hash (by its signature's hash, SHA-256 for MD5 and SHA-1). Empty when the
// text is not a certificate.
std::string WsmanTlsServerEndPoint(std::string_view der);

// MakeWsmanChannel's channel, trusting over HTTPS the authorities of the PEM text instead of
// the system's (a test's own certificate; the console always uses the system's).
std::unique_ptr<IWsmanChannel> MakeWsmanChannelTrusting(const TWsmanEndpoint& endpoint, const TWmiLogin& login,
                                                        const std::string& authoritiesPem);

} // namespace zt

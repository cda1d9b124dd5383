#pragma once
// Reachability of a machine: the local-machine shortcut, one ICMP echo, and whether a TCP port
// takes a connection.
// Both are re-entrant and keep no state, so refresh threads and plug-ins call them concurrently.
#include <string>

namespace zt {

// True for "", ".", "localhost", any loopback address and this machine's host name
// (case-insensitive); decided before any lookup or packet.
bool IsLocalMachine(const std::string& host);

enum class TPingResult { Reachable, Unreachable, Unknown }; // Unknown: no ICMP socket could be opened

// One ICMP echo (IPv4 or IPv6, host name or numeric) with a time-out; datagram ICMP socket, else raw
// socket, else Unknown. Never a shell command.
// A name that cannot be resolved is Unreachable; names under ".invalid" are refused without a lookup.
TPingResult Ping(const std::string& host, int timeoutMs);

// Opens (and closes) a TCP connection to host:port within timeoutMs.
bool TcpPortAnswers(const std::string& host, int port, int timeoutMs);

// False when this process can open no ICMP socket (datagram or raw, IPv4 or IPv6), so every Ping
// to another machine answers Unknown. Sends nothing; for a caller that logs that once.
bool IcmpEchoPossible();

} // namespace zt

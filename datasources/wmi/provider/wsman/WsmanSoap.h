#pragma once
// The SOAP side of the WS-Management provider: the Enumerate, Pull and Release envelopes of a
// WQL query over WMI's resource URI (DMTF DSP0226, [MS-WSMV]), and the reading of what the
// service answers: items as typed objects (DSP0227 8.1's projection), the enumeration context,
// the end of the sequence and SOAP faults.
//
// What is refused, each with a text ending in ".": a response larger than the envelope size
// asked for, XML that does not parse, a document with a DOCTYPE (no DTD, no entity of its own),
// an answer that is no SOAP envelope, a value its property's type cannot hold.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/Wql.h"

namespace zt {

inline constexpr char kWsmanWmiResourceUri[] =
    "http://schemas.microsoft.com/wbem/wsman/1/wmi/root/cimv2/*";
inline constexpr char kWsmanWqlDialect[] = "http://schemas.microsoft.com/wbem/wsman/1/WQL";
// The largest envelope asked of the service (MaxEnvelopeSize) and accepted from it.
inline constexpr size_t kWsmanMaxEnvelopeSize = 512000;
// How many items one answer may carry (MaxElements): as many as fit one envelope, so a class
// query is one round trip when its answer fits.
inline constexpr int kWsmanMaxElements = 32000;
// The most a single request asks the service to work before it answers (OperationTimeout):
// below the provider's 20 s bound, so a slow service answers TimedOut while there is time left.
inline constexpr std::chrono::milliseconds kWsmanOperationTimeout{15000};
// The most objects one enumeration gathers before it is refused: a bound on memory that no
// machine's class reaches (a busy server has some thousands of threads).
inline constexpr size_t kWsmanMaxObjects = 200000;

// What every request carries besides its body.
struct TWsmanAddress {
    std::string To;        // the endpoint's URL
    std::string MessageId; // "uuid:..." (one per request)
    std::chrono::milliseconds OperationTimeout = kWsmanOperationTimeout;
};

std::string WsmanEnumerateEnvelope(const TWsmanAddress& address, const std::string& wql);
std::string WsmanPullEnvelope(const TWsmanAddress& address, const std::string& context);
std::string WsmanReleaseEnvelope(const TWsmanAddress& address, const std::string& context);

// A SOAP fault the service answered: its subcode's local name ("TimedOut", "AccessDenied"...)
// and its reason text (the service's own words; its WSManFault message when it has no reason).
class EWsmanFault : public TWmiError {
public:
    EWsmanFault(std::string subcode, std::string reason);
    const std::string Subcode;
    const std::string Reason;
    bool IsTimedOut() const { return Subcode == "TimedOut"; }
};

// An answer refused: Detail says what is wrong with it ("is not a SOAP envelope"); the text is
// "The answer " and the detail, for a reader that does not know whose answer it was.
class EWsmanBadAnswer : public TWmiError {
public:
    explicit EWsmanBadAnswer(const std::string& detail);
    const std::string Detail;
    // "The answer of <source> <detail>.", for a reader that knows.
    std::string TextFrom(const std::string& source) const;
};

// One Enumerate or Pull response.
struct TWsmanPage {
    std::vector<TWmiObject> Objects; // every property the item holds, typed for the query's class
    std::string Context;             // where the next Pull goes on; empty with EndOfSequence
    bool EndOfSequence = false;
};

// Reads a response; throws EWsmanFault for a fault and EWsmanBadAnswer for everything refused.
TWsmanPage ParseWsmanResponse(const std::string& response, const TWqlQuery& query);
// Reads a Release response: nothing but a fault matters.
void ParseWsmanReleaseResponse(const std::string& response);

// DMTF text from the XML Schema forms: xs:dateTime "2026-12-16T04:19:03.5+01:00" gives
// "20261216041903.500000+060"; xs:duration "P1DT2H3M4.5S" gives "00000001020304.500000:000".
// Throw EWsmanBadAnswer for text that is neither (or a duration in months or years, which has no
// DMTF form).
std::string DmtfFromXsDateTime(const std::string& text);
std::string DmtfFromXsDuration(const std::string& text);

} // namespace zt

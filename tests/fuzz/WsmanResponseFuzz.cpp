// The WS-Management response parser over any bytes a network could bring: each input is read as
// the answer to queries of every value type, as a Release answer, and as the text of a date and
// of a span.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datasources/wmi/provider/wsman/WsmanSoap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zt;
    static const TWqlQuery queries[] = {
        ParseWql("SELECT Handle, Name, ThreadCount, WorkingSetSize, ExecutablePath FROM Win32_Process"),
        ParseWql("SELECT Index, IPEnabled, IPAddress, GatewayCostMetric FROM Win32_NetworkAdapterConfiguration"),
        ParseWql("SELECT Name, LastBootUpTime, OSLanguage FROM Win32_OperatingSystem"),
        ParseWql("SELECT Caption, Bias FROM Win32_TimeZone"),
    };
    const std::string input(reinterpret_cast<const char*>(data), size);
    // A refusal is the answer to a bad input; only a crash or a sanitizer report is a finding.
    for (const TWqlQuery& query : queries) {
        try {
            ParseWsmanResponse(input, query);
        } catch (const TWmiError&) {
        }
    }
    try {
        ParseWsmanReleaseResponse(input);
    } catch (const TWmiError&) {
    }
    try {
        DmtfFromXsDateTime(input);
    } catch (const TWmiError&) {
    }
    try {
        DmtfFromXsDuration(input);
    } catch (const TWmiError&) {
    }
    return 0;
}

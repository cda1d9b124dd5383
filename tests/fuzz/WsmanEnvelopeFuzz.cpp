// The encrypted body of a WS-Management answer, as it comes off the network before anything
// unseals it: every input is either parts or a refusal, never a read past the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datasources/wmi/provider/wsman/WsmanAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        size_t total = 0;
        for (const zt::TWsmanSealedPart& part : zt::ParseWsmanEncryptedBody(body))
            total += part.Signature.size() + part.Sealed.size();
        if (total > size)
            __builtin_trap(); // the parts came from somewhere other than the body
    } catch (const zt::EWsmanEnvelope&) {
    }
    return 0;
}

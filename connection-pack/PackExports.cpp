// The five pack exports and the ABI version around a pack's zt::pack functions. The console
// loads a pack for each single call and unloads it right after, so nothing here keeps state or
// leaves anything registered behind.
#include "connection-pack/PackExports.h"

#include "common/PluginAbi.h"

#include <cstdio>

namespace {

// A pack has no error text to hand back; a failure (no widget application, out of memory)
// reads as a cancelled dialog or an empty text, and is noted on stderr.
void NoteFailure(const std::string& text) { std::fprintf(stderr, "%s: %s\n", zt::pack::kName, text.c_str()); }

} // namespace

extern "C" {

ZT_EXPORT uint32_t ZtAbiVersion(void) { return ZT_ABI_VERSION; }

ZT_EXPORT void ShowConnection(zt_text_out* result, void* parent_widget, const char* caption,
                              const char* next_caption, const char* existing) {
    std::string answer;
    ZT_GUARD_VOID(NoteFailure, answer = zt::pack::ShowConnection(
                                   static_cast<QWidget*>(parent_widget), zt::abi::Text(caption),
                                   zt::abi::Text(next_caption), zt::abi::Text(existing)););
    ZT_GUARD_VOID(NoteFailure, zt::abi::Assign(result, answer););
}

ZT_EXPORT void GetConnectionInfoForDatasources(zt_text_out* result) {
    ZT_GUARD_VOID(NoteFailure, zt::abi::Assign(result, zt::pack::DatasourceMap()););
}

ZT_EXPORT zt_bool ConnectionAvailable(const char* parameters) {
    ZT_GUARD_BOOL(NoteFailure, return zt::pack::ConnectionAvailable(zt::abi::Text(parameters)););
}

ZT_EXPORT int32_t GetRefreshIntervalLimitWarning(void) { return zt::pack::RefreshIntervalLimitSeconds(); }

ZT_EXPORT void OnConnectionCantRetrieveMetricWarning(zt_text_out* result, int32_t index) {
    ZT_GUARD_VOID(NoteFailure, zt::abi::Assign(result, zt::pack::CantRetrieveMetricWarning(index)););
}

} // extern "C"

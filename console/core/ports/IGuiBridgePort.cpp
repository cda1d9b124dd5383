/*
 * Holds the registered GUI-thread bridge in a named slot, reached in two ways.
 */
#include "console/core/ports/IGuiBridgePort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IGuiBridgePort> g_bridge("IGuiBridgePort");
}

// Required throws std::logic_error while none is registered; callers that can do without a bridge
// use GuiBridgeOrNull instead.
IGuiBridgePort& GuiBridge() { return g_bridge.Required(); }
IGuiBridgePort* GuiBridgeOrNull() { return g_bridge.Get(); }
void SetGuiBridgePort(IGuiBridgePort* port) { g_bridge.Set(port); }

} // namespace zt

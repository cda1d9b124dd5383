/*
 * The registration slot of the update check; while it is empty, callers get null.
 */
#include "console/core/ports/IUpdateCheckPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IUpdateCheckPort> g_updateCheck("IUpdateCheckPort");
}

IUpdateCheckPort* UpdateCheckOrNull() { return g_updateCheck.Get(); }
void SetUpdateCheckPort(IUpdateCheckPort* port) { g_updateCheck.Set(port); }

} // namespace zt

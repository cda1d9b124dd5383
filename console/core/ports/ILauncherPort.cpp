/*
 * Holds the registered desktop launcher in a named slot; Launcher throws std::logic_error while
 * none is registered, and no null-answering form exists.
 */
#include "console/core/ports/ILauncherPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<ILauncherPort> g_launcher("ILauncherPort");
}

ILauncherPort& Launcher() { return g_launcher.Required(); }
void SetLauncherPort(ILauncherPort* port) { g_launcher.Set(port); }

} // namespace zt

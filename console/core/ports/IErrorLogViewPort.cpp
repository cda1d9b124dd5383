/*
 * Holds the registered error log window in a named slot; log writers get null while no window is
 * registered.
 */
#include "console/core/ports/IErrorLogViewPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IErrorLogViewPort> g_view("IErrorLogViewPort");
}

IErrorLogViewPort* ErrorLogViewOrNull() { return g_view.Get(); }
void SetErrorLogViewPort(IErrorLogViewPort* port) { g_view.Set(port); }

} // namespace zt

/*
 * The registration slot of the request dialogs, read from any thread.
 */
#include "console/core/ports/IRequestDialogPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IRequestDialogPort> g_requestDialogs("IRequestDialogPort");
}

// Required() throws std::logic_error naming the port while the slot is empty.
IRequestDialogPort& RequestDialogs() { return g_requestDialogs.Required(); }
IRequestDialogPort* RequestDialogsOrNull() { return g_requestDialogs.Get(); }
void SetRequestDialogPort(IRequestDialogPort* port) { g_requestDialogs.Set(port); }

} // namespace zt

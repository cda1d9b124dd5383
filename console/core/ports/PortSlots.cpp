// The slots of the ports that need nothing beyond their registered implementation (the
// notifier and the main window keep theirs beside their fallbacks).
#include "console/core/ports/IAlarmActionsPort.h"
#include "console/core/ports/IAlarmPort.h"
#include "console/core/ports/IErrorLogViewPort.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/ILauncherPort.h"
#include "console/core/ports/IRequestDialogPort.h"
#include "console/core/ports/IUpdateCheckPort.h"
#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
// One atomic slot per port, each named for the error text of Required(). A port with a reference
// accessor throws std::logic_error when used before SetXxx has registered it. The OrNull accessors
// return null instead, for callers that can do without the port. Setting a slot again replaces the
// pointer, and null unregisters it.
PortSlot<IAlarmPort> g_alarms("IAlarmPort");
PortSlot<IAlarmActionsPort> g_alarmActions("IAlarmActionsPort");
PortSlot<IErrorLogViewPort> g_errorLogView("IErrorLogViewPort");
PortSlot<IGuiBridgePort> g_bridge("IGuiBridgePort");
PortSlot<ILauncherPort> g_launcher("ILauncherPort");
PortSlot<IRequestDialogPort> g_requestDialogs("IRequestDialogPort");
PortSlot<IUpdateCheckPort> g_updateCheck("IUpdateCheckPort");
} // namespace

// Null until the program registers one; the caller must check.
IAlarmPort* AlarmPortOrNull() { return g_alarms.Get(); }
void SetAlarmPort(IAlarmPort* port) { g_alarms.Set(port); }

IAlarmActionsPort* AlarmActionsPortOrNull() { return g_alarmActions.Get(); }
void SetAlarmActionsPort(IAlarmActionsPort* port) { g_alarmActions.Set(port); }

IErrorLogViewPort* ErrorLogViewOrNull() { return g_errorLogView.Get(); }
void SetErrorLogViewPort(IErrorLogViewPort* port) { g_errorLogView.Set(port); }

// A reference, so an unregistered bridge fails loudly rather than being dereferenced as null.
IGuiBridgePort& GuiBridge() { return g_bridge.Required(); }
IGuiBridgePort* GuiBridgeOrNull() { return g_bridge.Get(); }
void SetGuiBridgePort(IGuiBridgePort* port) { g_bridge.Set(port); }

// Only the reference form exists: a launcher must be registered before first use.
ILauncherPort& Launcher() { return g_launcher.Required(); }
void SetLauncherPort(ILauncherPort* port) { g_launcher.Set(port); }

IRequestDialogPort& RequestDialogs() { return g_requestDialogs.Required(); }
IRequestDialogPort* RequestDialogsOrNull() { return g_requestDialogs.Get(); }
void SetRequestDialogPort(IRequestDialogPort* port) { g_requestDialogs.Set(port); }

IUpdateCheckPort* UpdateCheckOrNull() { return g_updateCheck.Get(); }
void SetUpdateCheckPort(IUpdateCheckPort* port) { g_updateCheck.Set(port); }

} // namespace zt

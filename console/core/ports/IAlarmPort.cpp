/*
 * Holds the registered alarm engine in a named slot; while it is null, metrics have no alarms.
 */
#include "console/core/ports/IAlarmPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IAlarmPort> g_alarms("IAlarmPort");
}

IAlarmPort* AlarmPortOrNull() { return g_alarms.Get(); }
void SetAlarmPort(IAlarmPort* port) { g_alarms.Set(port); }

} // namespace zt

/*
 * Holds the registered alarm-actions form in a named slot; AlarmActionsPortOrNull answers null
 * until SetAlarmActionsPort registers one.
 */
#include "console/core/ports/IAlarmActionsPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IAlarmActionsPort> g_alarmActions("IAlarmActionsPort");
}

IAlarmActionsPort* AlarmActionsPortOrNull() { return g_alarmActions.Get(); }
void SetAlarmActionsPort(IAlarmActionsPort* port) { g_alarmActions.Set(port); }

} // namespace zt

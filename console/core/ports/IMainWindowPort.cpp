#include "console/core/ports/IMainWindowPort.h"

#include "console/core/ports/PortSlot.h"

namespace zt {

namespace {
PortSlot<IMainWindowPort> g_mainWindow("IMainWindowPort");
}

IMainWindowPort& MainWindow() { return g_mainWindow.Required(); }
IMainWindowPort* MainWindowOrNull() { return g_mainWindow.Get(); }
void SetMainWindowPort(IMainWindowPort* port) { g_mainWindow.Set(port); }

} // namespace zt

/*
 * Holds the registered main window in a named slot and gives ExceptionCallback its default, which
 * writes the report to standard error.
 */
#include "console/core/ports/IMainWindowPort.h"

#include "console/core/ports/PortSlot.h"

#include <iostream>

namespace zt {

namespace {
PortSlot<IMainWindowPort> g_mainWindow("IMainWindowPort");
}

// Being noexcept, an exception escaping here would end the program through std::terminate, so a
// failing stream write is caught and dropped.
void IMainWindowPort::ExceptionCallback(const std::string& report) noexcept {
    try {
        std::cerr << "Zentharion: " << report << std::endl;
    } catch (...) {
        // Standard error is gone: nothing is left to tell.
    }
}

IMainWindowPort& MainWindow() { return g_mainWindow.Required(); }
IMainWindowPort* MainWindowOrNull() { return g_mainWindow.Get(); }
void SetMainWindowPort(IMainWindowPort* port) { g_mainWindow.Set(port); }

} // namespace zt

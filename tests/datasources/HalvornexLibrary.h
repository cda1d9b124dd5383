/*
 * Loads a shared library with dlopen and binds each plug-in operation by its exported name into a
 * member typed by PluginAbi. Tests then call the library through the same entry points as the
 * console. The constructor throws std::runtime_error when the library fails to load or any name is
 * missing. The destructor closes the handle, after which no bound member may be called.
 */
#pragma once
// Halvornex.so loaded as the console loads it (dlopen, the operations bound by name).
#include "common/PluginAbi.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace zt::test {

struct THalvornex {
    void* Handle = nullptr;
    template <class Fn>
    Fn Bind(const char* name) {
        auto fn = reinterpret_cast<Fn>(dlsym(Handle, name));
        if (!fn)
            throw std::runtime_error(std::string("cannot bind ") + name);
        return fn;
    }
    explicit THalvornex(const std::string& path) {
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here instead
        // of at a first call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
        Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            throw std::runtime_error(dlerror());
        Initialize = Bind<zt_Initialize_fn>("Initialize");
        Uninitialize = Bind<zt_Uninitialize_fn>("Uninitialize");
        Connect = Bind<zt_Connect_fn>("Connect");
        AddMetric = Bind<zt_AddMetric_fn>("AddMetric");
        RefreshAll = Bind<zt_RefreshAll_fn>("RefreshAll");
        RefreshMetrics = Bind<zt_RefreshMetrics_fn>("RefreshMetrics");
        GetValue = Bind<zt_GetValue_fn>("GetValue");
        GetBoundsValue = Bind<zt_GetBoundsValue_fn>("GetBoundsValue");
        GetAvailableInstances = Bind<zt_GetAvailableInstances_fn>("GetAvailableInstances");
        GetLastError = Bind<zt_GetLastError_fn>("GetLastError");
        GetLastConnectionError = Bind<zt_GetLastConnectionError_fn>("GetLastConnectionError");
        Disconnect = Bind<zt_Disconnect_fn>("Disconnect");
    }
    ~THalvornex() { dlclose(Handle); }
    zt_Initialize_fn Initialize;
    zt_Uninitialize_fn Uninitialize;
    zt_Connect_fn Connect;
    zt_AddMetric_fn AddMetric;
    zt_RefreshAll_fn RefreshAll;
    zt_RefreshMetrics_fn RefreshMetrics;
    zt_GetValue_fn GetValue;
    zt_GetBoundsValue_fn GetBoundsValue;
    zt_GetAvailableInstances_fn GetAvailableInstances;
    zt_GetLastError_fn GetLastError;
    zt_GetLastConnectionError_fn GetLastConnectionError;
    zt_Disconnect_fn Disconnect;
};

} // namespace zt::test

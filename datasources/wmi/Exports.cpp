// WMI.so: the plug-in ABI around one TWmiDatasource. Nothing but argument conversion lives here.
#include <dlfcn.h>

#include <memory>
#include <string>

#include "common/PluginAbi.h"
#include "common/Ping.h"
#include "datasources/wmi/LocalProvider.h"
#include "datasources/wmi/WmiAbi.h"
#include "datasources/wmi/WmiDatasource.h"

namespace {

using zt::abi::Text;

std::unique_ptr<zt::TWmiDatasource> datasource;
std::string initializeError; // a failed Initialize, answered by GetLastConnectionError

// The folder of this library, where its catalogue lies.
std::string PluginFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PluginFolder), &info) || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

zt::TWmiServices DefaultServices() {
    zt::TWmiServices services;
    services.IsLocalMachine = zt::IsLocalMachine;
    services.Ping = zt::Ping;
    services.LocalProvider = zt::LocalProviderFactory();
    services.CatalogFile = PluginFolder() + "/Metrics.cfg";
    services.DecipherCatalog = zt::DecipherWithCatalogKey;
    return services;
}

auto KeepConnectionError() {
    return [](const std::string& text) {
        if (datasource)
            datasource->KeepConnectionError(text);
        else
            initializeError = text;
    };
}

auto KeepError(const char* connection) {
    return [connection](const std::string& text) {
        if (datasource)
            datasource->KeepError(Text(connection), text);
    };
}

void Ignore(const std::string&) {}

} // namespace

extern "C" {

ZT_EXPORT uint32_t ZtAbiVersion(void) { return ZT_ABI_VERSION; }

ZT_EXPORT void Initialize(void) {
    ZT_GUARD_VOID(KeepConnectionError(), {
        initializeError.clear();
        datasource.reset();
        datasource = std::make_unique<zt::TWmiDatasource>(DefaultServices());
    });
}

ZT_EXPORT void Uninitialize(void) {
    ZT_GUARD_VOID(Ignore, datasource.reset(););
}

ZT_EXPORT zt_bool Connect(const char* connection, const char* parameters) {
    ZT_GUARD_BOOL(KeepConnectionError(),
                  return datasource && datasource->Connect(Text(connection), Text(parameters)););
}

ZT_EXPORT void Disconnect(const char* connection) {
    ZT_GUARD_VOID(Ignore, if (datasource) datasource->Disconnect(Text(connection)););
}

ZT_EXPORT void AddMetric(const char* connection, const char* dataset, const char* object,
                         const char* metric) {
    ZT_GUARD_VOID(KeepError(connection), if (datasource) datasource->AddMetric(
                                             Text(connection), Text(dataset), Text(object), Text(metric)););
}

ZT_EXPORT void DeleteMetric(const char* connection, const char* dataset, const char* object,
                            const char* metric) {
    ZT_GUARD_VOID(KeepError(connection), if (datasource) datasource->DeleteMetric(
                                             Text(connection), Text(dataset), Text(object), Text(metric)););
}

ZT_EXPORT zt_bool GetAvailableInstances(const char* connection, const char* dataset,
                                        const char* object, zt_value* instances) {
    zt_value_clear(instances);
    ZT_GUARD_BOOL(KeepError(connection), {
        std::vector<std::string> names;
        return datasource &&
               datasource->GetAvailableInstances(Text(connection), Text(dataset), Text(object), names) &&
               zt::abi::SetTextArray(instances, names);
    });
}

ZT_EXPORT zt_bool RefreshMetrics(const char* connection, const zt_value* metric_keys) {
    ZT_GUARD_BOOL(KeepError(connection), return datasource && datasource->RefreshMetrics(
                                                    Text(connection), zt::abi::TextArray(metric_keys)););
}

ZT_EXPORT zt_bool RefreshAll(const char* connection) {
    ZT_GUARD_BOOL(KeepError(connection), return datasource && datasource->RefreshAll(Text(connection)););
}

ZT_EXPORT zt_bool GetValue(const char* connection, const char* dataset, const char* object,
                           const char* metric, const char* instance, zt_value* value) {
    zt_value_clear(value);
    ZT_GUARD_BOOL(KeepError(connection), {
        zt::TWmiValue answer;
        return datasource &&
               datasource->GetValue(Text(connection), Text(dataset), Text(object), Text(metric),
                                    Text(instance), answer) &&
               zt::StoreValue(answer, value);
    });
}

ZT_EXPORT zt_bool GetBoundsValue(const char* connection, const char* dataset, const char* object,
                                 const char* metric, const char* instance, int32_t is_maximum,
                                 zt_value* value) {
    zt_value_clear(value);
    ZT_GUARD_BOOL(KeepError(connection), {
        zt::TWmiValue answer;
        return datasource &&
               datasource->GetBoundsValue(Text(connection), Text(dataset), Text(object),
                                          Text(metric), Text(instance), is_maximum != 0, answer) &&
               zt::StoreValue(answer, value);
    });
}

ZT_EXPORT void GetLastError(zt_text_out* msg, const char* connection) {
    ZT_GUARD_VOID(Ignore, zt::abi::Assign(msg, datasource ? datasource->GetLastError(Text(connection))
                                                          : std::string()););
}

ZT_EXPORT void GetLastConnectionError(zt_text_out* msg) {
    ZT_GUARD_VOID(Ignore, zt::abi::Assign(msg, datasource ? datasource->GetLastConnectionError()
                                                          : initializeError););
}

} // extern "C"

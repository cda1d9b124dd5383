// Halvornex.so: the plug-in ABI around one TSqlDatasource. Nothing but argument conversion
// lives here.
#include <dlfcn.h>

#include <memory>
#include <string>

#include "common/PluginAbi.h"
#include "datasources/sqlserver/SqlDatasource.h"

namespace {

using zt::abi::Text;

std::unique_ptr<zt::TSqlDatasource> datasource;
std::string initializeError; // a failed Initialize, answered by GetLastConnectionError
bool clientReady = false;

// The folder of this library, where its catalogue and query files lie.
std::string PluginFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PluginFolder), &info) || !info.dli_fname)
        return "./";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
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

// A value of the store in the caller's variant; false when memory ran out.
bool StoreValue(const zt::TSqlValue& from, zt_value* to) {
    zt_value_clear(to);
    if (auto* i = std::get_if<int32_t>(&from)) {
        to->type = ZT_I32;
        to->u.i32 = *i;
    } else if (auto* i = std::get_if<int64_t>(&from)) {
        to->type = ZT_I64;
        to->u.i64 = *i;
    } else if (auto* d = std::get_if<double>(&from)) {
        zt::abi::SetDouble(to, *d);
    } else if (auto* b = std::get_if<bool>(&from)) {
        to->type = ZT_BOOL;
        to->u.b = *b ? 1 : 0;
    } else if (auto* s = std::get_if<std::string>(&from)) {
        return zt::abi::SetText(to, *s);
    } else if (std::holds_alternative<zt::TSqlNull>(from)) {
        to->type = ZT_NULL;
    }
    return true;
}

// On False the caller's value stays empty.
zt_bool Answer(bool ok, zt_value* value) {
    if (!ok)
        zt_value_clear(value);
    return ok ? 1 : 0;
}

void Shutdown() {
    datasource.reset();
    if (clientReady) {
        zt::SqlClientFinalize();
        clientReady = false;
    }
}

} // namespace

extern "C" {

ZT_EXPORT uint32_t ZtAbiVersion(void) { return ZT_ABI_VERSION; }

ZT_EXPORT void Initialize(void) {
    ZT_GUARD_VOID(KeepConnectionError(), {
        initializeError.clear();
        Shutdown();
        zt::SqlClientInitialize();
        clientReady = true;
        datasource = std::make_unique<zt::TSqlDatasource>(zt::DefaultSqlServices(PluginFolder()));
    });
}

ZT_EXPORT void Uninitialize(void) { ZT_GUARD_VOID(Ignore, Shutdown();); }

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
        bool ok = datasource &&
                  datasource->GetAvailableInstances(Text(connection), Text(dataset), Text(object), names) &&
                  zt::abi::SetTextArray(instances, names);
        return Answer(ok, instances) != 0;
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
        zt::TSqlValue answer;
        bool ok = datasource &&
                  datasource->GetValue(Text(connection), Text(dataset), Text(object), Text(metric),
                                       Text(instance), answer) &&
                  StoreValue(answer, value);
        return Answer(ok, value) != 0;
    });
}

ZT_EXPORT zt_bool GetBoundsValue(const char* connection, const char* dataset, const char* object,
                                 const char* metric, const char* instance, int32_t is_maximum,
                                 zt_value* value) {
    zt_value_clear(value);
    ZT_GUARD_BOOL(KeepError(connection), {
        zt::TSqlValue answer;
        bool ok = datasource &&
                  datasource->GetBoundsValue(Text(connection), Text(dataset), Text(object), Text(metric),
                                             Text(instance), is_maximum != 0, answer) &&
                  StoreValue(answer, value);
        return Answer(ok, value) != 0;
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

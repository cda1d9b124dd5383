/*
 * Serves the plug-in exports from one file-level datasource that Initialize makes with the factory
 * and Uninitialize drops. Each export reads its texts with Text and calls the datasource inside
 * GuardBool or GuardVoid, whose second argument receives the text of a failure. Those keepers send
 * the text to the connection's KeepError, to KeepConnectionError, or, while no datasource exists,
 * to initializeError. StoreValue turns a TValue into a zt_value for the exports that answer a
 * value, and PluginFolder finds the library's own folder through dladdr.
 */
#include "common/DatasourceExports.h"

#include <dlfcn.h>

namespace zt::abi {

bool StoreValue(const TValue& from, zt_value* to) {
    zt_value_clear(to);
    // A null target answers false.
    if (!to)
        return false;
    return std::visit(
        [to](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // The empty alternative leaves *to as zt_value_clear left it.
                return true;
            } else if constexpr (std::is_same_v<T, TNullValue>) {
                to->type = ZT_NULL;
            } else if constexpr (std::is_same_v<T, int32_t>) {
                to->type = ZT_I32;
                to->u.i32 = v;
            } else if constexpr (std::is_same_v<T, int64_t>) {
                to->type = ZT_I64;
                to->u.i64 = v;
            } else if constexpr (std::is_same_v<T, uint64_t>) {
                to->type = ZT_U64;
                to->u.u64 = v;
            } else if constexpr (std::is_same_v<T, double>) {
                SetDouble(to, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                to->type = ZT_BOOL;
                to->u.b = v ? 1 : 0;
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Only the two text branches can answer false; every other stored alternative
                // falls to the true below.
                return SetText(to, v);
            } else {
                // All other TValue alternatives are handled above, so this branch takes only the
                // list of texts.
                return SetTextArray(to, v);
            }
            return true;
        },
        from);
}

std::string PluginFolder() {
    Dl_info info{};
    // dladdr on this function's own address names the shared object it is linked into, not the
    // program that loaded it.
    if (!dladdr(reinterpret_cast<void*>(&PluginFolder), &info) || !info.dli_fname)
        return "./";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // Example: "lib/libfoo.so" gives "lib/"; a bare "libfoo.so" gives "./".
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

namespace exports {

namespace {

// Null before Initialize, after Uninitialize and when the factory failed; every export checks it
// before use.
std::unique_ptr<IDatasource> datasource;
std::string initializeError; // why Initialize failed, for GetLastConnectionError

auto KeepConnectionError() {
    // While Initialize runs, the datasource has already been reset, so a failing factory's text
    // lands in initializeError.
    return [](const std::string& text) {
        if (datasource)
            datasource->KeepConnectionError(text);
        else
            initializeError = text;
    };
}

auto KeepError(const char* connection) {
    // Without a datasource the text has nowhere to go and is dropped.
    return [connection](const std::string& text) {
        if (datasource)
            datasource->KeepError(Text(connection), text);
    };
}

void Ignore(const std::string&) {}

// A Boolean answer with a value out: the value is empty again after every False.
template <class Body>
zt_bool AnswerWithValue(zt_value* value, const char* connection, Body&& body) {
    zt_value_clear(value);
    // The null checks come first, so the body never writes through a null value or calls a missing
    // datasource.
    const zt_bool ok = GuardBool([&] { return value && datasource && body(); }, KeepError(connection));
    if (!ok)
        zt_value_clear(value);
    return ok;
}

} // namespace

void Initialize(TDatasourceFactory factory) noexcept {
    GuardVoid(
        [&] {
            // The old datasource is destroyed before the factory runs; if the factory fails, none
            // is left.
            initializeError.clear();
            datasource.reset();
            datasource = factory();
        },
        KeepConnectionError());
}

void Uninitialize() noexcept {
    GuardVoid([] { datasource.reset(); }, Ignore);
}

zt_bool Connect(const char* connection, const char* parameters) noexcept {
    return GuardBool([&] { return datasource && datasource->Connect(Text(connection), Text(parameters)); },
                     KeepConnectionError());
}

void Disconnect(const char* connection) noexcept {
    GuardVoid(
        [&] {
            if (datasource)
                datasource->Disconnect(Text(connection));
        },
        Ignore);
}

void AddMetric(const char* connection, const char* dataset, const char* object,
               const char* metric) noexcept {
    GuardVoid(
        [&] {
            if (datasource)
                datasource->AddMetric(Text(connection), Text(dataset), Text(object), Text(metric));
        },
        KeepError(connection));
}

void DeleteMetric(const char* connection, const char* dataset, const char* object,
                  const char* metric) noexcept {
    GuardVoid(
        [&] {
            if (datasource)
                datasource->DeleteMetric(Text(connection), Text(dataset), Text(object), Text(metric));
        },
        KeepError(connection));
}

zt_bool GetAvailableInstances(const char* connection, const char* dataset, const char* object,
                              zt_value* instances) noexcept {
    return AnswerWithValue(instances, connection, [&] {
        std::vector<std::string> names;
        // The names reach instances only when the datasource answers true.
        return datasource->GetAvailableInstances(Text(connection), Text(dataset), Text(object), names) &&
               SetTextArray(instances, names);
    });
}

zt_bool RefreshMetrics(const char* connection, const zt_value* metricKeys) noexcept {
    return GuardBool(
        [&] { return datasource && datasource->RefreshMetrics(Text(connection), TextArray(metricKeys)); },
        KeepError(connection));
}

zt_bool RefreshAll(const char* connection) noexcept {
    return GuardBool([&] { return datasource && datasource->RefreshAll(Text(connection)); },
                     KeepError(connection));
}

zt_bool GetValue(const char* connection, const char* dataset, const char* object,
                 const char* metric, const char* instance, zt_value* value) noexcept {
    return AnswerWithValue(value, connection, [&] {
        // The answer starts as std::monostate, so a datasource that answers true without setting
        // it yields an empty value and True.
        TValue answer;
        return datasource->GetValue(Text(connection), Text(dataset), Text(object), Text(metric),
                                    Text(instance), answer) &&
               StoreValue(answer, value);
    });
}

zt_bool GetBoundsValue(const char* connection, const char* dataset, const char* object,
                       const char* metric, const char* instance, int32_t isMaximum,
                       zt_value* value) noexcept {
    return AnswerWithValue(value, connection, [&] {
        TValue answer;
        return datasource->GetBoundsValue(Text(connection), Text(dataset), Text(object),
                                          Text(metric), Text(instance), isMaximum != 0, answer) &&
               StoreValue(answer, value);
    });
}

void GetLastError(zt_text_out* msg, const char* connection) noexcept {
    GuardVoid([&] { Assign(msg, datasource ? datasource->GetLastError(Text(connection)) : std::string()); },
              Ignore);
}

void GetLastConnectionError(zt_text_out* msg) noexcept {
    // initializeError is cleared only by the next Initialize, so after Uninitialize this answers
    // the error of the last Initialize, empty if it succeeded.
    GuardVoid([&] { Assign(msg, datasource ? datasource->GetLastConnectionError() : initializeError); },
              Ignore);
}

} // namespace exports

} // namespace zt::abi

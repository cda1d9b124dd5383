#pragma once
// The datasource side of the plug-in interface, written once. A plug-in implements
// IDatasource on standard types (usually as TDatasourceOf around its own datasource class)
// and names a factory in ZT_DATASOURCE_EXPORTS; the thirteen exports, their guards, the
// last-error plumbing and the conversion of values into zt_value live here.
//
//   std::unique_ptr<zt::abi::IDatasource> NewDatasource() { ... }
//   ZT_DATASOURCE_EXPORTS(NewDatasource)
//
// What every export does the same way: text in may be NULL (read as ""); a failure inside an
// operation (an exception) becomes False, or no effect, with its text kept for GetLastError of
// the connection (Connect, Initialize: for GetLastConnectionError); a value out is emptied at
// entry and is empty again after every False answer; before Initialize, after Uninitialize and
// after a failed Initialize every operation answers False or nothing, and
// GetLastConnectionError answers why Initialize failed.
#include "common/PluginAbi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zt::abi {

struct TNullValue {
    bool operator==(const TNullValue&) const = default;
};

// A value out of a datasource, one alternative per zt_value type: empty, null, whole numbers,
// a double, a Boolean, a text and a list of texts.
using TValue = std::variant<std::monostate, TNullValue, int32_t, int64_t, uint64_t, double, bool,
                            std::string, std::vector<std::string>>;

// Fills *to (emptied first) with from; false when memory ran out (*to stays empty).
bool StoreValue(const TValue& from, zt_value* to);

// The folder of the plug-in library this code is linked into, always ending in "/" ("./" when
// it cannot be told).
std::string PluginFolder();

// A datasource as the export layer calls it. Calls never overlap (the console serialises them).
// A connection the datasource does not hold: Boolean operations answer false, the others do
// nothing, GetLastError answers "".
class IDatasource {
public:
    virtual ~IDatasource() = default;

    virtual bool Connect(const std::string& connection, const std::string& parameters) = 0;
    virtual void Disconnect(const std::string& connection) = 0;
    virtual void AddMetric(const std::string& connection, const std::string& dataset,
                           const std::string& object, const std::string& metric) = 0;
    virtual void DeleteMetric(const std::string& connection, const std::string& dataset,
                              const std::string& object, const std::string& metric) = 0;
    virtual bool GetAvailableInstances(const std::string& connection, const std::string& dataset,
                                       const std::string& object,
                                       std::vector<std::string>& instances) = 0;
    virtual bool RefreshMetrics(const std::string& connection,
                                const std::vector<std::string>& metricKeys) = 0;
    virtual bool RefreshAll(const std::string& connection) = 0;
    virtual bool GetValue(const std::string& connection, const std::string& dataset,
                          const std::string& object, const std::string& metric,
                          const std::string& instance, TValue& value) = 0;
    virtual bool GetBoundsValue(const std::string& connection, const std::string& dataset,
                                const std::string& object, const std::string& metric,
                                const std::string& instance, bool isMaximum, TValue& value) = 0;
    virtual std::string GetLastError(const std::string& connection) = 0;
    virtual std::string GetLastConnectionError() = 0;

    // Where the export guards keep the text of a failure: for GetLastError of a connection,
    // and for GetLastConnectionError.
    virtual void KeepError(const std::string& connection, const std::string& text) = 0;
    virtual void KeepConnectionError(const std::string& text) = 0;
};

using TDatasourceFactory = std::unique_ptr<IDatasource> (*)();

// IDatasource around a datasource class that has the same operations with its own value type
// (NativeValue), turned into TValue by Convert. The class is made from the arguments given.
template <class Datasource, class NativeValue, TValue (*Convert)(const NativeValue&)>
class TDatasourceOf : public IDatasource {
public:
    template <class... Args>
    explicit TDatasourceOf(Args&&... args) : datasource_(std::forward<Args>(args)...) {}

    bool Connect(const std::string& connection, const std::string& parameters) override {
        return datasource_.Connect(connection, parameters);
    }
    void Disconnect(const std::string& connection) override { datasource_.Disconnect(connection); }
    void AddMetric(const std::string& connection, const std::string& dataset,
                   const std::string& object, const std::string& metric) override {
        datasource_.AddMetric(connection, dataset, object, metric);
    }
    void DeleteMetric(const std::string& connection, const std::string& dataset,
                      const std::string& object, const std::string& metric) override {
        datasource_.DeleteMetric(connection, dataset, object, metric);
    }
    bool GetAvailableInstances(const std::string& connection, const std::string& dataset,
                               const std::string& object,
                               std::vector<std::string>& instances) override {
        return datasource_.GetAvailableInstances(connection, dataset, object, instances);
    }
    bool RefreshMetrics(const std::string& connection,
                        const std::vector<std::string>& metricKeys) override {
        return datasource_.RefreshMetrics(connection, metricKeys);
    }
    bool RefreshAll(const std::string& connection) override {
        return datasource_.RefreshAll(connection);
    }
    bool GetValue(const std::string& connection, const std::string& dataset,
                  const std::string& object, const std::string& metric,
                  const std::string& instance, TValue& value) override {
        NativeValue answer;
        if (!datasource_.GetValue(connection, dataset, object, metric, instance, answer))
            return false;
        value = Convert(answer);
        return true;
    }
    bool GetBoundsValue(const std::string& connection, const std::string& dataset,
                        const std::string& object, const std::string& metric,
                        const std::string& instance, bool isMaximum, TValue& value) override {
        NativeValue answer;
        if (!datasource_.GetBoundsValue(connection, dataset, object, metric, instance, isMaximum,
                                        answer))
            return false;
        value = Convert(answer);
        return true;
    }
    std::string GetLastError(const std::string& connection) override {
        return datasource_.GetLastError(connection);
    }
    std::string GetLastConnectionError() override { return datasource_.GetLastConnectionError(); }
    void KeepError(const std::string& connection, const std::string& text) override {
        datasource_.KeepError(connection, text);
    }
    void KeepConnectionError(const std::string& text) override {
        datasource_.KeepConnectionError(text);
    }

private:
    Datasource datasource_;
};

// True when each defined export has the type the console binds it with (pairs of types).
template <class... Types>
inline constexpr bool SameAbi = true;
template <class Defined, class Bound, class... Rest>
inline constexpr bool SameAbi<Defined, Bound, Rest...> =
    std::is_same_v<Defined, Bound> && SameAbi<Rest...>;

// The bodies of the exports. The datasource they serve is this library's one instance, made
// by Initialize with the factory and dropped by Uninitialize.
namespace exports {

void Initialize(TDatasourceFactory factory) noexcept;
void Uninitialize() noexcept;
zt_bool Connect(const char* connection, const char* parameters) noexcept;
void Disconnect(const char* connection) noexcept;
void AddMetric(const char* connection, const char* dataset, const char* object,
               const char* metric) noexcept;
void DeleteMetric(const char* connection, const char* dataset, const char* object,
                  const char* metric) noexcept;
zt_bool GetAvailableInstances(const char* connection, const char* dataset, const char* object,
                              zt_value* instances) noexcept;
zt_bool RefreshMetrics(const char* connection, const zt_value* metricKeys) noexcept;
zt_bool RefreshAll(const char* connection) noexcept;
zt_bool GetValue(const char* connection, const char* dataset, const char* object,
                 const char* metric, const char* instance, zt_value* value) noexcept;
zt_bool GetBoundsValue(const char* connection, const char* dataset, const char* object,
                       const char* metric, const char* instance, int32_t isMaximum,
                       zt_value* value) noexcept;
void GetLastError(zt_text_out* msg, const char* connection) noexcept;
void GetLastConnectionError(zt_text_out* msg) noexcept;

} // namespace exports

} // namespace zt::abi

// Defines ZtAbiVersion and the thirteen datasource exports around the datasource that
// factory (a std::unique_ptr<zt::abi::IDatasource> (*)()) makes. Use it once, at namespace
// scope, in the plug-in's own source.
#define ZT_DATASOURCE_EXPORTS(factory)                                                            \
    extern "C" {                                                                                  \
    ZT_EXPORT uint32_t ZtAbiVersion(void) { return ZT_ABI_VERSION; }                              \
    ZT_EXPORT void Initialize(void) { ::zt::abi::exports::Initialize(factory); }                  \
    ZT_EXPORT void Uninitialize(void) { ::zt::abi::exports::Uninitialize(); }                     \
    ZT_EXPORT zt_bool Connect(const char* c, const char* p) {                                     \
        return ::zt::abi::exports::Connect(c, p);                                                 \
    }                                                                                             \
    ZT_EXPORT void Disconnect(const char* c) { ::zt::abi::exports::Disconnect(c); }               \
    ZT_EXPORT void AddMetric(const char* c, const char* d, const char* o, const char* m) {        \
        ::zt::abi::exports::AddMetric(c, d, o, m);                                                \
    }                                                                                             \
    ZT_EXPORT void DeleteMetric(const char* c, const char* d, const char* o, const char* m) {     \
        ::zt::abi::exports::DeleteMetric(c, d, o, m);                                             \
    }                                                                                             \
    ZT_EXPORT zt_bool GetAvailableInstances(const char* c, const char* d, const char* o,          \
                                            zt_value* v) {                                        \
        return ::zt::abi::exports::GetAvailableInstances(c, d, o, v);                             \
    }                                                                                             \
    ZT_EXPORT zt_bool RefreshMetrics(const char* c, const zt_value* k) {                          \
        return ::zt::abi::exports::RefreshMetrics(c, k);                                          \
    }                                                                                             \
    ZT_EXPORT zt_bool RefreshAll(const char* c) { return ::zt::abi::exports::RefreshAll(c); }     \
    ZT_EXPORT zt_bool GetValue(const char* c, const char* d, const char* o, const char* m,        \
                               const char* i, zt_value* v) {                                      \
        return ::zt::abi::exports::GetValue(c, d, o, m, i, v);                                    \
    }                                                                                             \
    ZT_EXPORT zt_bool GetBoundsValue(const char* c, const char* d, const char* o, const char* m,  \
                                     const char* i, int32_t x, zt_value* v) {                     \
        return ::zt::abi::exports::GetBoundsValue(c, d, o, m, i, x, v);                           \
    }                                                                                             \
    ZT_EXPORT void GetLastError(zt_text_out* t, const char* c) {                                  \
        ::zt::abi::exports::GetLastError(t, c);                                                   \
    }                                                                                             \
    ZT_EXPORT void GetLastConnectionError(zt_text_out* t) {                                       \
        ::zt::abi::exports::GetLastConnectionError(t);                                            \
    }                                                                                             \
    }                                                                                             \
    static_assert(::zt::abi::SameAbi<decltype(&ZtAbiVersion), zt_AbiVersion_fn,                  \
                                     decltype(&Initialize), zt_Initialize_fn,                     \
                                     decltype(&Uninitialize), zt_Uninitialize_fn,                 \
                                     decltype(&Connect), zt_Connect_fn,                           \
                                     decltype(&Disconnect), zt_Disconnect_fn,                     \
                                     decltype(&AddMetric), zt_AddMetric_fn,                       \
                                     decltype(&DeleteMetric), zt_DeleteMetric_fn,                 \
                                     decltype(&GetAvailableInstances),                            \
                                     zt_GetAvailableInstances_fn,                                 \
                                     decltype(&RefreshMetrics), zt_RefreshMetrics_fn,             \
                                     decltype(&RefreshAll), zt_RefreshAll_fn,                     \
                                     decltype(&GetValue), zt_GetValue_fn,                         \
                                     decltype(&GetBoundsValue), zt_GetBoundsValue_fn,             \
                                     decltype(&GetLastError), zt_GetLastError_fn,                 \
                                     decltype(&GetLastConnectionError),                           \
                                     zt_GetLastConnectionError_fn>,                               \
                  "a datasource export differs from its type in common/PluginAbi.h");

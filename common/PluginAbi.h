/* The binary contract between the console and its plug-ins (datasources and connection packs).
 *
 * Plug-ins are shared libraries loaded with dlopen(RTLD_NOW | RTLD_LOCAL) and bound by name with
 * dlsym; each also exports ZtAbiVersion, and the console refuses a library whose version differs or
 * that lacks an operation.
 *
 * - Text in: NUL-terminated UTF-8; NULL means "". The callee copies what it keeps and never holds a
 *   caller's pointer after returning.
 * - Text out: the callee calls out->assign(out->var, utf8, len) exactly once per call (len 0 = empty).
 * - Values: zt_value stands for the variant of the old interface. Every pointer inside one comes from
 *   malloc (the process has one allocator); zt_value_clear frees it. The caller passes an empty value;
 *   on a False answer the callee leaves it empty.
 * - Booleans: int32_t 0 or 1; the caller tests for non-zero.
 * - No exception crosses the boundary: every export body is wrapped in ZT_GUARD_BOOL or
 *   ZT_GUARD_VOID (below), which turn a failure into False (or no effect) plus a kept error text.
 *   Datasource plug-ins get all their exports, guards included, from common/DatasourceExports.h.
 * - A connection name the plug-in does not hold: Boolean operations answer False with the value left
 *   empty, the others do nothing, GetLastError answers an empty text.
 * - Calls into one plug-in never overlap: the console serialises them under one program-wide lock.
 */
#ifndef ZT_PLUGIN_ABI_H
#define ZT_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZT_ABI_VERSION 1u
#define ZT_EXPORT __attribute__((visibility("default")))

typedef int32_t zt_bool;

typedef struct zt_text_out {
    void* var; /* opaque to the callee */
    void (*assign)(void* var, const char* utf8, size_t len);
} zt_text_out;

/* Type codes follow the old variant's numbering, which keeps dumps readable. */
enum zt_value_type {
    ZT_EMPTY = 0,
    ZT_NULL = 1,
    ZT_I32 = 3,
    ZT_F64 = 5,
    ZT_TEXT = 8,
    ZT_BOOL = 11,
    ZT_I64 = 20,
    ZT_U64 = 21,
    ZT_TEXT_ARRAY = 0x2008
};

typedef struct zt_value {
    uint32_t type;
    uint32_t reserved;
    union {
        int32_t i32;
        int64_t i64;
        uint64_t u64;
        double f64;
        int32_t b;
        struct {
            char* ptr; /* malloc'ed, NUL-terminated UTF-8 */
            size_t len;
        } text;
        struct {
            char** items; /* malloc'ed array of malloc'ed NUL-terminated UTF-8 */
            uint32_t count;
        } list;
    } u;
} zt_value;

static inline void zt_value_clear(zt_value* v) {
    if (!v)
        return;
    if (v->type == ZT_TEXT) {
        free(v->u.text.ptr);
    } else if (v->type == ZT_TEXT_ARRAY) {
        for (uint32_t i = 0; i < v->u.list.count; ++i)
            free(v->u.list.items[i]);
        free(v->u.list.items);
    }
    memset(v, 0, sizeof *v);
}

/* Datasource plug-in: thirteen operations, bound in this order, plus ZtAbiVersion. */
typedef uint32_t (*zt_AbiVersion_fn)(void);
typedef void (*zt_Initialize_fn)(void);
typedef void (*zt_Uninitialize_fn)(void);
typedef zt_bool (*zt_Connect_fn)(const char* connection, const char* parameters);
typedef void (*zt_Disconnect_fn)(const char* connection);
typedef void (*zt_AddMetric_fn)(const char* connection, const char* dataset, const char* object,
                                const char* metric);
typedef void (*zt_DeleteMetric_fn)(const char* connection, const char* dataset, const char* object,
                                   const char* metric);
typedef zt_bool (*zt_GetAvailableInstances_fn)(const char* connection, const char* dataset,
                                               const char* object, zt_value* instances);
typedef zt_bool (*zt_RefreshMetrics_fn)(const char* connection, const zt_value* metric_keys);
typedef zt_bool (*zt_RefreshAll_fn)(const char* connection);
typedef zt_bool (*zt_GetValue_fn)(const char* connection, const char* dataset, const char* object,
                                  const char* metric, const char* instance, zt_value* value);
typedef zt_bool (*zt_GetBoundsValue_fn)(const char* connection, const char* dataset,
                                        const char* object, const char* metric,
                                        const char* instance, int32_t is_maximum, zt_value* value);
typedef void (*zt_GetLastError_fn)(zt_text_out* msg, const char* connection);
typedef void (*zt_GetLastConnectionError_fn)(zt_text_out* msg);

/* Connection pack: five operations plus ZtAbiVersion; loaded and freed around every call. */
typedef void (*zt_ShowConnection_fn)(zt_text_out* result, void* parent_widget, const char* caption,
                                     const char* next_caption, const char* existing);
typedef void (*zt_GetConnectionInfoForDatasources_fn)(zt_text_out* result);
typedef zt_bool (*zt_ConnectionAvailable_fn)(const char* parameters);
typedef int32_t (*zt_GetRefreshIntervalLimitWarning_fn)(void);
typedef void (*zt_OnConnectionCantRetrieveMetricWarning_fn)(zt_text_out* result, int32_t index);

#ifdef __cplusplus
} /* extern "C" */

#include <charconv>
#include <exception>
#include <string>
#include <vector>

namespace zt::abi {

inline const char* Text(const char* in) { return in ? in : ""; }

// Fills an empty value; each returns false when memory ran out (the value stays empty).
inline bool SetText(zt_value* v, const std::string& text) {
    zt_value_clear(v);
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (!copy)
        return false;
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    v->type = ZT_TEXT;
    v->u.text.ptr = copy;
    v->u.text.len = text.size();
    return true;
}

inline bool SetTextArray(zt_value* v, const std::vector<std::string>& items) {
    zt_value_clear(v);
    char** array = static_cast<char**>(calloc(items.size() ? items.size() : 1, sizeof(char*)));
    if (!array)
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        array[i] = static_cast<char*>(malloc(items[i].size() + 1));
        if (!array[i]) {
            for (size_t j = 0; j < i; ++j)
                free(array[j]);
            free(array);
            return false;
        }
        memcpy(array[i], items[i].c_str(), items[i].size() + 1);
    }
    v->type = ZT_TEXT_ARRAY;
    v->u.list.items = array;
    v->u.list.count = static_cast<uint32_t>(items.size());
    return true;
}

inline void SetDouble(zt_value* v, double d) {
    zt_value_clear(v);
    v->type = ZT_F64;
    v->u.f64 = d;
}

inline std::vector<std::string> TextArray(const zt_value* v) {
    std::vector<std::string> items;
    if (v && v->type == ZT_TEXT_ARRAY)
        for (uint32_t i = 0; i < v->u.list.count; ++i)
            items.emplace_back(Text(v->u.list.items[i]));
    return items;
}

inline void Assign(zt_text_out* out, const std::string& text) {
    if (out && out->assign)
        out->assign(out->var, text.data(), text.size());
}

inline std::string FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

// Runs an export's body; a failure becomes False and its text goes to keep(text).
template <class Body, class Keep>
zt_bool GuardBool(Body&& body, Keep&& keep) noexcept {
    try {
        return body() ? 1 : 0;
    } catch (...) {
        try {
            keep(FailureText(std::current_exception()));
        } catch (...) {
        }
    }
    return 0;
}

// Runs an export's body that answers nothing; a failure is only kept.
template <class Body, class Keep>
void GuardVoid(Body&& body, Keep&& keep) noexcept {
    try {
        body();
    } catch (...) {
        try {
            keep(FailureText(std::current_exception()));
        } catch (...) {
        }
    }
}

// The caller's side of a text out: a string variable the plug-in assigns through Out().
class TextSink {
public:
    TextSink() : out_{this, &TextSink::AssignTo} {}
    explicit TextSink(std::string initial) : TextSink() { text_ = std::move(initial); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    zt_text_out* Out() { return &out_; }
    const std::string& Text() const { return text_; }
    int Assignments() const { return assignments_; }

private:
    static void AssignTo(void* var, const char* utf8, size_t len) noexcept {
        auto* sink = static_cast<TextSink*>(var);
        ++sink->assignments_;
        try {
            sink->text_.assign(utf8 ? utf8 : "", utf8 ? len : 0);
        } catch (...) {
            sink->text_.clear();
        }
    }
    zt_text_out out_;
    std::string text_;
    int assignments_ = 0;
};

// The caller's side of a value: owns what the plug-in put in and frees it when it goes.
class Value {
public:
    Value() { memset(&value_, 0, sizeof value_); }
    ~Value() { zt_value_clear(&value_); }
    Value(Value&& other) noexcept : value_(other.value_) { memset(&other.value_, 0, sizeof value_); }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            zt_value_clear(&value_);
            value_ = other.value_;
            memset(&other.value_, 0, sizeof value_);
        }
        return *this;
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    // Empties the value and hands it to a plug-in call.
    zt_value* Out() {
        zt_value_clear(&value_);
        return &value_;
    }
    const zt_value& Raw() const { return value_; }
    uint32_t Type() const { return value_.type; }
    bool IsEmpty() const { return value_.type == ZT_EMPTY; }
    bool IsNumber() const {
        switch (value_.type) {
        case ZT_I32: case ZT_I64: case ZT_U64: case ZT_F64: case ZT_BOOL: return true;
        default: return false;
        }
    }
    // A number as double (0 for anything else).
    double ToDouble() const {
        switch (value_.type) {
        case ZT_I32: return value_.u.i32;
        case ZT_I64: return static_cast<double>(value_.u.i64);
        case ZT_U64: return static_cast<double>(value_.u.u64);
        case ZT_F64: return value_.u.f64;
        case ZT_BOOL: return value_.u.b ? 1 : 0;
        default: return 0;
        }
    }
    // A text as it is; a number in its shortest exact decimal form; "" for empty, null, lists.
    std::string ToText() const {
        switch (value_.type) {
        case ZT_TEXT: return std::string(value_.u.text.ptr ? value_.u.text.ptr : "", value_.u.text.len);
        case ZT_I32: return std::to_string(value_.u.i32);
        case ZT_I64: return std::to_string(value_.u.i64);
        case ZT_U64: return std::to_string(value_.u.u64);
        case ZT_BOOL: return value_.u.b ? "1" : "0";
        case ZT_F64: {
            char buffer[32];
            auto done = std::to_chars(buffer, buffer + sizeof buffer, value_.u.f64);
            return std::string(buffer, done.ptr);
        }
        default: return {};
        }
    }
    std::vector<std::string> ToTextArray() const { return TextArray(&value_); }

private:
    zt_value value_;
};

} // namespace zt::abi

// The two forms of the export guard. keep is a callable taking the failure text (a std::string);
// the body follows as statements (a Boolean body returns a bool).
//   ZT_EXPORT zt_bool RefreshAll(const char* c) {
//       ZT_GUARD_BOOL(KeepLastError(c), return Plugin().RefreshAll(c););
//   }
#define ZT_GUARD_BOOL(keep, ...) return ::zt::abi::GuardBool([&]() -> bool { __VA_ARGS__ }, keep)
#define ZT_GUARD_VOID(keep, ...) ::zt::abi::GuardVoid([&]() { __VA_ARGS__ }, keep)

#endif /* __cplusplus */

#endif /* ZT_PLUGIN_ABI_H */

/*
 * Factories that place each kind at the variant index matching TWmiKind, and the text form of any
 * value.
 */
#include "datasources/wmi/provider/WmiValue.h"

#include <charconv>

#include "common/TextFile.h"

namespace zt {

// Each in_place_index must follow the TData order (Empty 0 through Array 7). Kind() casts the
// index straight to TWmiKind, so a mismatched index would report the wrong kind.
TWmiValue TWmiValue::Null() { return TWmiValue(TData(std::in_place_index<1>)); }
TWmiValue TWmiValue::Int(int64_t v) { return TWmiValue(TData(std::in_place_index<2>, v)); }
TWmiValue TWmiValue::UInt(uint64_t v) { return TWmiValue(TData(std::in_place_index<3>, v)); }
TWmiValue TWmiValue::Double(double v) { return TWmiValue(TData(std::in_place_index<4>, v)); }
TWmiValue TWmiValue::Text(std::string v) {
    // Only invalid text goes through ValidUtf8; valid text is stored as given.
    if (!IsValidUtf8(v)) // bytes as a program or the kernel left them (a name cut at 15 bytes)
        v = ValidUtf8(v);
    return TWmiValue(TData(std::in_place_index<5>, std::move(v)));
}
TWmiValue TWmiValue::Bool(bool v) { return TWmiValue(TData(std::in_place_index<6>, v)); }
TWmiValue TWmiValue::Array(std::vector<TWmiValue> items) {
    return TWmiValue(TData(std::in_place_index<7>, std::move(items)));
}

namespace {

template <class T>
std::string NumberText(T v) {
    char buffer[64];
    // 64 bytes hold any int64, any uint64 or the shortest form of a double. Without a format
    // argument, to_chars writes the shortest text that reads back to the same value, so 0.1 gives
    // "0.1".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string TWmiValue::ToText() const {
    switch (Kind()) {
    case TWmiKind::Empty:
    case TWmiKind::Null:
        return "";
    case TWmiKind::Int:
        return NumberText(AsInt());
    case TWmiKind::UInt:
        return NumberText(AsUInt());
    case TWmiKind::Double:
        return NumberText(AsDouble());
    case TWmiKind::Text:
        return AsText();
    case TWmiKind::Bool:
        return AsBool() ? "True" : "False";
    case TWmiKind::Array: {
        std::string joined;
        // Nested arrays are flattened into the same comma list: an array holding 1 and the array
        // [2,3] gives "1,2,3".
        for (const TWmiValue& item : AsArray()) {
            if (!joined.empty())
                joined += ',';
            joined += item.ToText();
        }
        return joined;
    }
    }
    return "";
}

} // namespace zt

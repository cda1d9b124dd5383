#pragma once
// One property value as a WMI class answers it, and the variant the value tables keep.
// Kinds: Empty (a cell that never got a value; providers never answer it), Null (the property
// has no value), signed and unsigned 64-bit integers, doubles, UTF-8 text, booleans and arrays.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zt {

enum class TWmiKind { Empty, Null, Int, UInt, Double, Text, Bool, Array };

class TWmiValue {
public:
    TWmiValue() = default; // Empty

    static TWmiValue Null();
    static TWmiValue Int(int64_t v);
    static TWmiValue UInt(uint64_t v);
    static TWmiValue Double(double v);
    // Always valid UTF-8, as the plug-in interface promises every text: bytes that are not
    // (what a process may set as its name, a cut character) are made so by ValidUtf8.
    static TWmiValue Text(std::string v);
    static TWmiValue Bool(bool v);
    static TWmiValue Array(std::vector<TWmiValue> items);

    TWmiKind Kind() const { return static_cast<TWmiKind>(data_.index()); }
    bool IsEmpty() const { return Kind() == TWmiKind::Empty; }
    bool IsNull() const { return Kind() == TWmiKind::Null; }

    // Accessors for the kind at hand (std::bad_variant_access for another kind).
    int64_t AsInt() const { return std::get<int64_t>(data_); }
    uint64_t AsUInt() const { return std::get<uint64_t>(data_); }
    double AsDouble() const { return std::get<double>(data_); }
    const std::string& AsText() const { return std::get<std::string>(data_); }
    bool AsBool() const { return std::get<bool>(data_); }
    const std::vector<TWmiValue>& AsArray() const { return std::get<std::vector<TWmiValue>>(data_); }

    // The value as text: integers in decimal, doubles in their shortest exact form, booleans
    // "True"/"False", arrays as their items joined by ","; Empty and Null give "".
    std::string ToText() const;

    bool operator==(const TWmiValue&) const = default;

private:
    struct TNullTag {
        bool operator==(const TNullTag&) const = default;
    };
    // Order follows TWmiKind.
    using TData = std::variant<std::monostate, TNullTag, int64_t, uint64_t, double, std::string, bool,
                               std::vector<TWmiValue>>;
    explicit TWmiValue(TData d) : data_(std::move(d)) {}
    TData data_;
};

} // namespace zt

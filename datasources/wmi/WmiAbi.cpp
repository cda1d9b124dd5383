/*
 * Converts a TWmiValue into the export layer's value by its kind, and narrows signed whole numbers
 * to 32 bits wherever they fit.
 */
#include "datasources/wmi/WmiAbi.h"

#include <limits>

namespace zt {

abi::TValue ToAbiValue(const TWmiValue& value) {
    switch (value.Kind()) {
    case TWmiKind::Empty:
        return {};
    case TWmiKind::Null:
        return abi::TNullValue{};
    case TWmiKind::Int:
        // Example: 3000000000 is above the int32 maximum, so it leaves as an int64, while -5
        // leaves as an int32.
        if (value.AsInt() >= std::numeric_limits<int32_t>::min() &&
            value.AsInt() <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(value.AsInt());
        return static_cast<int64_t>(value.AsInt());
    case TWmiKind::UInt:
        return static_cast<uint64_t>(value.AsUInt());
    case TWmiKind::Double:
        return value.AsDouble();
    case TWmiKind::Bool:
        return value.AsBool();
    case TWmiKind::Text:
        return value.AsText();
    case TWmiKind::Array: {
        std::vector<std::string> items;
        // Each item becomes text through ToText, whatever its own kind.
        for (const TWmiValue& item : value.AsArray())
            items.push_back(item.ToText());
        return items;
    }
    }
    return {};
}

} // namespace zt

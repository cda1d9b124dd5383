#include "datasources/wmi/WmiAbi.h"

#include <limits>

namespace zt {

bool StoreValue(const TWmiValue& value, zt_value* out) {
    zt_value_clear(out);
    switch (value.Kind()) {
    case TWmiKind::Empty:
        return true;
    case TWmiKind::Null:
        out->type = ZT_NULL;
        return true;
    case TWmiKind::Int:
        if (value.AsInt() >= std::numeric_limits<int32_t>::min() &&
            value.AsInt() <= std::numeric_limits<int32_t>::max()) {
            out->type = ZT_I32;
            out->u.i32 = static_cast<int32_t>(value.AsInt());
        } else {
            out->type = ZT_I64;
            out->u.i64 = value.AsInt();
        }
        return true;
    case TWmiKind::UInt:
        out->type = ZT_U64;
        out->u.u64 = value.AsUInt();
        return true;
    case TWmiKind::Double:
        abi::SetDouble(out, value.AsDouble());
        return true;
    case TWmiKind::Bool:
        out->type = ZT_BOOL;
        out->u.b = value.AsBool() ? 1 : 0;
        return true;
    case TWmiKind::Text:
        return abi::SetText(out, value.AsText());
    case TWmiKind::Array: {
        std::vector<std::string> items;
        for (const TWmiValue& item : value.AsArray())
            items.push_back(item.ToText());
        return abi::SetTextArray(out, items);
    }
    }
    return false;
}

} // namespace zt

#pragma once
// One value as the SQL layer reads it from a result column and as the value store keeps it:
// empty, null, a 32-bit or 64-bit integer, a double, a Boolean or a text (UTF-8).
#include <cstdint>
#include <string>
#include <variant>

namespace zt {

struct TSqlNull {
    bool operator==(const TSqlNull&) const = default;
};

using TSqlValue = std::variant<std::monostate, TSqlNull, int32_t, int64_t, double, bool, std::string>;

bool IsNumeric(const TSqlValue& value);

// The conversions a result column offers. Text is parsed; a text that is no number throws
// std::runtime_error ("'x' is not a valid integer value"); null and empty read as 0 or "".
std::string SqlValueText(const TSqlValue& value);
int64_t SqlValueInt64(const TSqlValue& value);
double SqlValueDouble(const TSqlValue& value);

} // namespace zt

/*
 * Converts a TSqlValue into text, a 64-bit integer or a double. Text must parse completely, and
 * text or a double that cannot become the requested number throws std::runtime_error.
 * SqlValueDouble handles text and doubles itself and sends every other alternative through
 * SqlValueInt64, so integers and Booleans reach it as whole numbers. Empty and null fall through
 * to 0 or an empty string.
 */
#include "datasources/sqlserver/SqlValue.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "common/TextUtil.h"

namespace zt {

namespace {

// With no precision given, std::to_chars writes the shortest text that reads back as the same
// double, so 0.1 gives "0.1".
std::string NumberText(double d) {
    char buffer[32];
    auto done = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, done.ptr);
}

// Succeeds only when from_chars consumes every character: "12x" and empty text fail, and so does a
// leading '+' or blank, which is why callers pass trimmed text.
template <class Number>
bool ParseWhole(const std::string& text, Number& number) {
    const char* end = text.data() + text.size();
    auto done = std::from_chars(text.data(), end, number);
    return done.ec == std::errc() && done.ptr == end;
}

} // namespace

bool IsNumeric(const TSqlValue& value) {
    return std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value) ||
           std::holds_alternative<double>(value) || std::holds_alternative<bool>(value);
}

std::string SqlValueText(const TSqlValue& value) {
    if (auto* i = std::get_if<int32_t>(&value))
        return std::to_string(*i);
    if (auto* i = std::get_if<int64_t>(&value))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&value))
        return NumberText(*d);
    // Booleans are spelled with a capital first letter.
    if (auto* b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    // Empty and null both give "".
    return {};
}

int64_t SqlValueInt64(const TSqlValue& value) {
    if (auto* i = std::get_if<int32_t>(&value))
        return *i;
    if (auto* i = std::get_if<int64_t>(&value))
        return *i;
    if (auto* d = std::get_if<double>(&value)) {
        // 9.2e18 stays just below the int64 limit of about 9.22e18, so llround cannot overflow;
        // NaN and infinities are refused too.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
            throw std::runtime_error("'" + NumberText(*d) + "' is not a valid integer value");
        // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return static_cast<int64_t>(std::llround(*d));
    }
    if (auto* b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&value)) {
        int64_t number = 0;
        if (!ParseWhole(Trim(*s), number))
            throw std::runtime_error("'" + *s + "' is not a valid integer value");
        return number;
    }
    // Empty and null read as 0.
    return 0;
}

double SqlValueDouble(const TSqlValue& value) {
    if (auto* s = std::get_if<std::string>(&value)) {
        double number = 0;
        if (!ParseWhole(Trim(*s), number))
            throw std::runtime_error("'" + *s + "' is not a valid floating point value");
        return number;
    }
    if (auto* d = std::get_if<double>(&value))
        return *d;
    // Integers, Booleans, empty and null pass through SqlValueInt64, so true gives 1.0 and null
    // gives 0.0.
    return static_cast<double>(SqlValueInt64(value));
}

} // namespace zt

/*
 * Turns text into 64-bit integers or finite doubles with std::from_chars, then either refuses a
 * number outside a closed range or pulls it to the nearer end. NumberPart trims the text and drops
 * one "+", both parsers demand that the whole rest is read, and every text entry point goes
 * through those two parsers.
 */
#include "common/BoundedNumber.h"

#include "common/TextUtil.h"

#include <charconv>
#include <cmath>

namespace zt {

namespace {

// The digits of a number: blanks around it and one leading "+" left out. from_chars takes a
// "-" itself but no "+", and would take "inf" and "nan": those are refused by the callers.
std::string_view NumberPart(std::string_view text) {
    std::string_view part = TrimmedView(text);
    // "+-3" comes back empty so the parse fails; without this check from_chars would read it as
    // -3.
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
        if (!part.empty() && part.front() == '-')
            return {};
    }
    return part;
}

} // namespace

std::optional<int64_t> ParseInteger(std::string_view text) {
    const std::string_view part = NumberPart(text);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Example: " +42 " arrives as "42" and gives 42; "12abc" stops at 'a', so end falls short;
    // "9223372036854775808" sets result_out_of_range; both give nothing.
    if (part.empty() || error != std::errc() || end != part.data() + part.size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseReal(std::string_view text) {
    const std::string_view part = NumberPart(text);
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value,
                                              std::chars_format::general);
    // The general format reads "inf" and "nan", which isfinite then refuses, and reports an
    // overflow such as "1e400" as an error.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> IntegerIn(std::string_view text, TIntRange range) {
    const std::optional<int64_t> value = ParseInteger(text);
    return value && range.Holds(*value) ? value : std::nullopt;
}

std::optional<double> RealIn(std::string_view text, TRealRange range) {
    const std::optional<double> value = ParseReal(text);
    return value ? RealIn(*value, range) : std::nullopt;
}

std::optional<double> RealIn(double value, TRealRange range) {
    if (!std::isfinite(value) || !range.Holds(value))
        return std::nullopt;
    return value;
}

int64_t HeldTo(int64_t value, TIntRange range) {
    // Example: 150 in [0, 100] gives 100, and -3 gives 0.
    return value < range.Min ? range.Min : value > range.Max ? range.Max : value;
}

double HeldTo(double value, TRealRange range, double fallback) {
    // NaN fails both comparisons below and would pass through unchanged; the infinities compare
    // normally and take an end.
    if (std::isnan(value))
        return fallback;
    return value < range.Min ? range.Min : value > range.Max ? range.Max : value;
}

int64_t IntegerHeldTo(std::string_view text, TIntRange range, int64_t fallback) {
    const std::optional<int64_t> value = ParseInteger(text);
    return value ? HeldTo(*value, range) : fallback;
}

double RealHeldTo(std::string_view text, TRealRange range, double fallback) {
    const std::optional<double> value = ParseReal(text);
    // ParseReal already refuses "inf" and "nan", so as text they take the fallback, not an end.
    return value ? HeldTo(*value, range, fallback) : fallback;
}

} // namespace zt

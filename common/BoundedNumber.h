#pragma once
// Numbers read from files, settings, dialogs and plug-ins' answers, held to the range that
// their reader writes beside it: the one way the program reads a bounded number.
//
// A text is a number when all of it (blanks and control characters around it allowed, a
// leading "+" too) is one in C notation with "." as the decimal point: "1,5" and "abc" are not
// numbers, and neither are "nan" and "inf". A value that arrives as a double (a plug-in's
// answer) is a number only when it is finite.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zt {

// The closed range [Min, Max] a stored value may take.
template <typename T>
struct TRange {
    T Min;
    T Max;
    // False for NaN: a NaN is in no range.
    constexpr bool Holds(T value) const { return value >= Min && value <= Max; }
};
using TIntRange = TRange<int64_t>;
using TRealRange = TRange<double>;

// The text's whole number; nothing when the text is not one or does not fit 64 bits.
std::optional<int64_t> ParseInteger(std::string_view text);
// The text's finite number; nothing when the text is not one, or is beyond a double's range.
std::optional<double> ParseReal(std::string_view text);

// The text's number when it is one and lies in the range; nothing otherwise.
std::optional<int64_t> IntegerIn(std::string_view text, TIntRange range);
std::optional<double> RealIn(std::string_view text, TRealRange range);

// The value when it is finite and lies in the range; nothing otherwise.
std::optional<double> RealIn(double value, TRealRange range);

// The value held to the range: the nearer end when it lies outside. A real that is not a
// number at all (NaN) takes the fallback; the infinities take the nearer end.
int64_t HeldTo(int64_t value, TIntRange range);
double HeldTo(double value, TRealRange range, double fallback);

// The text's number held to the range, the fallback when the text is not a number.
int64_t IntegerHeldTo(std::string_view text, TIntRange range, int64_t fallback);
double RealHeldTo(std::string_view text, TRealRange range, double fallback);

} // namespace zt

#pragma once
// Windows performance-counter types of the raw properties the datasource reads, and the
// formulas that turn the last two samples of a cell into a value.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datasources/wmi/DataTables.h"
#include "datasources/wmi/provider/WmiValue.h"

namespace zt {

struct TCounterTypeLine {
    std::string Class;
    std::string Property;
    std::string CounterType;
};

// The fixed table: 80 lines in their fixed order.
const std::vector<TCounterTypeLine>& CounterTypes();
// The counter type of class;property (case-insensitive), or "" when the property has none.
const std::string& CounterTypeOf(const std::string& className, const std::string& property);

// Finds the cell of the property's "_Base" property in the same row; nullptr when there is none.
using TBaseCellLookup = std::function<const TDataValue*()>;

// The value of one cell under its counter type (an unknown or empty type gives the latest sample
// unchanged). Throws for a division by zero, a value that is not a number and a missing base.
// A timer whose two samples are closer than timerResolution (100 ns units) has seen no step of
// its counter yet: it repeats its last value, and throws when it has none.
TWmiValue ApplyCounterFormula(const std::string& counterType, const TDataValue& cell,
                              const TBaseCellLookup& baseCell, int64_t timerResolution = 1);

// Variant arithmetic as the formulas use it: Null in gives Null out, Empty counts as 0, texts
// holding numbers count as numbers; whole numbers stay whole unless they overflow; division
// always gives a double and throws on a zero divisor.
TWmiValue VarSub(const TWmiValue& a, const TWmiValue& b);
TWmiValue VarAdd(const TWmiValue& a, const TWmiValue& b);
TWmiValue VarMul(const TWmiValue& a, const TWmiValue& b);
TWmiValue VarDiv(const TWmiValue& a, const TWmiValue& b);
// The value as a 64-bit whole number (doubles rounded half to even); throws for Null, arrays,
// texts that are no number and values out of range. Empty is 0.
int64_t VarToInt64(const TWmiValue& value);
// The value as a double; throws for Null, arrays and texts that are no number. Empty is 0.
double VarToDouble(const TWmiValue& value);
// Halves to the even neighbour.
double RoundHalfEven(double value);

} // namespace zt

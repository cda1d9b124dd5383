#pragma once
// The last step of GetValue: derived metrics and value texts made from the mapped value.
#include <string>

#include "datasources/wmi/WmiConnection.h"

namespace zt {

// The value the console receives for the metric; instance "<Total>" arrives as "_Total".
// Throws when a derived value cannot be made (GetValue then fails with its value text).
TWmiValue PostProcessValue(const TWmiValue& value, TConnection& connection,
                           const std::string& dataset, const std::string& object,
                           const std::string& metric, const std::string& instance);

} // namespace zt

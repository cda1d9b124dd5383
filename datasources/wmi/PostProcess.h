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

// Whether PostProcessValue computes the metric rather than passing its mapped value through:
// a derived performance metric, a web server count or an information text.
bool IsDerivedMetric(const std::string& dataset, const std::string& object,
                     const std::string& metric);

} // namespace zt

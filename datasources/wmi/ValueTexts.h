#pragma once
// The texts of the information dataset: WMI codes, code arrays, bit sets, lists and CIM dates
// turned into what the dashboard shows.
#include <string>

#include "datasources/wmi/RegionalFormat.h"
#include "datasources/wmi/WmiConnection.h"

namespace zt {

// The text (or number) shown for the mapped value of an information metric; a metric that has
// no conversion keeps the value. Throws when the value cannot be converted.
TWmiValue InformationText(const TWmiValue& value, TConnection& connection,
                          const std::string& object, const std::string& metric,
                          const TRegionalFormat& format = ProcessRegionalFormat());

// Whether the information metric has a conversion.
bool HasInformationText(const std::string& object, const std::string& metric);

} // namespace zt

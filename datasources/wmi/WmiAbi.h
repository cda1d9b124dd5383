#pragma once
// Values across the plug-in boundary: a TWmiValue as the export layer's value.
#include "common/DatasourceExports.h"
#include "datasources/wmi/provider/WmiValue.h"

namespace zt {

// Whole numbers as 32-bit integers when they fit (64-bit otherwise), texts as text, arrays as
// lists of their items' texts.
abi::TValue ToAbiValue(const TWmiValue& value);

} // namespace zt

#pragma once
// Values across the plug-in boundary: a TWmiValue into the caller's zt_value.
#include "common/PluginAbi.h"
#include "datasources/wmi/provider/WmiValue.h"

namespace zt {

// Fills an empty zt_value: whole numbers as 32-bit integers when they fit (64-bit otherwise),
// texts as text, arrays as text arrays of their items' texts. False when memory ran out (the
// value stays empty).
bool StoreValue(const TWmiValue& value, zt_value* out);

} // namespace zt

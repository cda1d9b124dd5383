#include "datasources/wmi/PostProcess.h"

namespace zt {

// Derived metrics and value texts are not built yet: every value passes through unchanged.
TWmiValue PostProcessValue(const TWmiValue& value, TConnection&, const std::string&,
                           const std::string&, const std::string&, const std::string&) {
    return value;
}

} // namespace zt

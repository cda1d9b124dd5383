#include "datasources/wmi/LocalProvider.h"

namespace zt {

TWmiProviderFactory LocalProviderFactory() { return {}; }

} // namespace zt

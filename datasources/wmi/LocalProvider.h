#pragma once
// The provider of this machine that the plug-in wires into its connections.
#include "datasources/wmi/provider/WmiProvider.h"

namespace zt {

// Empty while this platform has no backend: a local Connect then fails with a text.
TWmiProviderFactory LocalProviderFactory();

} // namespace zt

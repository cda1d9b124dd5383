#pragma once
// The provider of this machine that the plug-in wires into its connections.
#include "datasources/wmi/provider/WmiProvider.h"

namespace zt {

// This machine's backend (/proc and /sys).
TWmiProviderFactory LocalProviderFactory();

} // namespace zt

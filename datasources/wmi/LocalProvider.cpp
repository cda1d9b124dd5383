/*
 * Hands the plug-in the Linux provider factory as this machine's backend.
 */
#include "datasources/wmi/LocalProvider.h"

#include "datasources/wmi/provider/linux/LinuxWmiProvider.h"

namespace zt {

TWmiProviderFactory LocalProviderFactory() { return LinuxWmiProviderFactory(); }

} // namespace zt

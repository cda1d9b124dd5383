// WMI.so: the plug-in interface (common/DatasourceExports.h) around one TWmiDatasource that
// reads this machine through the local provider and other machines over WS-Management, with its
// catalogue beside the library.
#include "common/DatasourceExports.h"
#include "common/Ping.h"
#include "datasources/wmi/LocalProvider.h"
#include "datasources/wmi/WmiAbi.h"
#include "datasources/wmi/WmiDatasource.h"
#include "datasources/wmi/provider/wsman/WsmanProvider.h"

namespace {

zt::TWmiServices DefaultServices() {
    zt::TWmiServices services;
    services.IsLocalMachine = zt::IsLocalMachine;
    services.Ping = zt::Ping;
    services.LocalProvider = zt::LocalProviderFactory();
    services.RemoteProvider = zt::WsmanProviderFactory();
    services.CatalogFile = zt::abi::PluginFolder() + "Metrics.cfg";
    services.DecipherCatalog = zt::DecipherWithCatalogKey;
    return services;
}

std::unique_ptr<zt::abi::IDatasource> NewDatasource() {
    return std::make_unique<zt::abi::TDatasourceOf<zt::TWmiDatasource, zt::TWmiValue, zt::ToAbiValue>>(
        DefaultServices());
}

} // namespace

ZT_DATASOURCE_EXPORTS(NewDatasource)

// Halvornex.so: the plug-in interface (common/DatasourceExports.h) around one TSqlDatasource,
// with its catalogue and query files beside the library. The database client library is set up
// before the datasource is made and closed after it is gone.
#include "common/DatasourceExports.h"
#include "datasources/sqlserver/SqlDatasource.h"

namespace {

zt::abi::TValue ToAbiValue(const zt::TSqlValue& from) {
    return std::visit(
        [](const auto& v) -> zt::abi::TValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, zt::TSqlNull>)
                return zt::abi::TNullValue{};
            else
                return v;
        },
        from);
}

// Holds the client library open for as long as the datasource lives (a base class, so it is
// made before the datasource and closed after it).
struct TSqlClient {
    TSqlClient() { zt::SqlClientInitialize(); }
    ~TSqlClient() { zt::SqlClientFinalize(); }
    TSqlClient(const TSqlClient&) = delete;
    TSqlClient& operator=(const TSqlClient&) = delete;
};

class THalvornex final : private TSqlClient,
                         public zt::abi::TDatasourceOf<zt::TSqlDatasource, zt::TSqlValue, ToAbiValue> {
public:
    THalvornex() : TDatasourceOf(zt::DefaultSqlServices(zt::abi::PluginFolder())) {}
};

std::unique_ptr<zt::abi::IDatasource> NewDatasource() { return std::make_unique<THalvornex>(); }

} // namespace

ZT_DATASOURCE_EXPORTS(NewDatasource)

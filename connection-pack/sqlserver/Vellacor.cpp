// The SQL Server connection pack: a server with Windows authentication or a SQL Server login,
// reached when its port takes a TCP connection.
#include "connection-pack/PackExports.h"
#include "connection-pack/sqlserver/SqlConnectionForm.h"
#include "connection-pack/sqlserver/SqlConnectionParameters.h"

namespace zt::pack {

const char* const kName = "Vellacor";

std::string ShowConnection(QWidget* parent, const std::string& caption, const std::string& nextCaption,
                           const std::string& existing) {
    return ShowSqlConnectionDialog(parent, caption, nextCaption, existing);
}

std::string DatasourceMap() { return kSqlDatasourceMap; }

bool ConnectionAvailable(const std::string& parameters) { return IsSqlServerAvailable(parameters); }

int32_t RefreshIntervalLimitSeconds() { return kSqlRefreshIntervalLimitSeconds; }

std::string CantRetrieveMetricWarning(int32_t index) {
    return index >= 0 && index < kSqlCantRetrieveWarningCount ? kSqlCantRetrieveWarnings[index] : "";
}

} // namespace zt::pack

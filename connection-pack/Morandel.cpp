// The Windows connection pack: a local or remote Windows machine, reached by one ICMP echo.
#include "connection-pack/ConnectionForm.h"
#include "connection-pack/ConnectionParameters.h"
#include "connection-pack/PackExports.h"

namespace zt::pack {

const char* const kName = "Morandel";

std::string ShowConnection(QWidget* parent, const std::string& caption, const std::string& nextCaption,
                           const std::string& existing) {
    return ShowConnectionDialog(parent, caption, nextCaption, existing);
}

std::string DatasourceMap() { return kDatasourceMap; }

bool ConnectionAvailable(const std::string& parameters) { return IsConnectionAvailable(parameters); }

int32_t RefreshIntervalLimitSeconds() { return kRefreshIntervalLimitSeconds; }

std::string CantRetrieveMetricWarning(int32_t index) { return index == 0 ? kDiskCountersWarning : ""; }

} // namespace zt::pack

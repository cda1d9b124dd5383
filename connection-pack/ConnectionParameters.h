#pragma once
// The pack's parameter lines (name=setting, each ended by CR LF) and its fixed texts. No Qt here:
// ConnectionAvailable uses this from refresh threads.
#include "common/TextUtil.h"

#include <string>
#include <vector>

namespace zt {

// The datasource map: one WMI section naming what each connection parameter is called there.
extern const char* const kDatasourceMap;
// The one "can't retrieve" warning line: metric key, "=", the text shown.
extern const char* const kDiskCountersWarning;
constexpr int kRefreshIntervalLimitSeconds = 10;
constexpr int kPingTimeoutMs = 3000;
extern const char* const kLocalComputer; // "localhost"

// The setting of the first line whose name (before the first "=") equals name, ignoring case;
// empty when there is none.
std::string ParameterValue(const std::string& text, const std::string& name);

// The parameter lines for a machine.
std::string LocalParameters();
std::string RemoteParameters(const std::string& computer, const std::string& username,
                             const std::string& password);

// True when the connection's computer is this machine, or its WS-Management port takes a TCP
// connection within kPingTimeoutMs.
bool IsConnectionAvailable(const std::string& parameters);

} // namespace zt

#pragma once
// The performance classes of the Linux backend (Win32_PerfRawData_*, and Win32_PageFileUsage,
// which the datasource samples with them). Each answers one query from one fresh reading of its
// files, stamped once for all its objects. README.md beside this file lists every property's
// source.
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/linux/ClassTable.h"
#include "datasources/wmi/provider/linux/LinuxHost.h"

namespace zt::linuxwmi {

using TClassQuery = std::vector<TWmiObject> (*)(const TLinuxHost&, const TWqlQuery&);

// The timing properties for a reading made just now.
TPerfStamp StampNow(const TLinuxHost& host);

std::vector<TWmiObject> QueryPerfProcessor(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfMemory(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfSystem(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfProcess(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfPhysicalDisk(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfLogicalDisk(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfNetworkInterface(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfTcp(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfUdp(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPerfIp(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryPageFileUsage(const TLinuxHost& host, const TWqlQuery& query);

} // namespace zt::linuxwmi

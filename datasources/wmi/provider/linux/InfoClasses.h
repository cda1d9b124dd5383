#pragma once
// The information classes of the Linux backend (Win32_ComputerSystem, Win32_OperatingSystem,
// Win32_Processor, ...), each built from the files README.md beside this file names. A class
// whose source this machine lacks (no DMI tables, no battery) answers zero objects.
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/linux/LinuxHost.h"

namespace zt::linuxwmi {

std::vector<TWmiObject> QueryComputerSystem(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryOperatingSystem(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryProcessor(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryLogicalDisk(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryDiskDrive(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryNetworkAdapter(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryNetworkAdapterConfiguration(const TLinuxHost& host,
                                                         const TWqlQuery& query);
std::vector<TWmiObject> QueryProcess(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryThread(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryTimeZone(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryBios(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryBaseBoard(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryBattery(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryUserAccount(const TLinuxHost& host, const TWqlQuery& query);
std::vector<TWmiObject> QueryCacheMemory(const TLinuxHost& host, const TWqlQuery& query);

} // namespace zt::linuxwmi

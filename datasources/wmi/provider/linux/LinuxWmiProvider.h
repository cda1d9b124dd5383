#pragma once
// The WMI backend for this machine: answers the classes the datasource's catalogue uses from
// /proc and /sys (README.md beside this file lists every class and property with its source).
// Classes it does not serve answer zero objects.
#include <memory>
#include <string>
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/linux/LinuxHost.h"

namespace zt {

class TLinuxWmiProvider : public IWmiProvider {
public:
    // The real machine by default; tests hand in a host over a synthetic tree.
    explicit TLinuxWmiProvider(std::shared_ptr<const linuxwmi::TLinuxHost> host = nullptr);

    // Nothing to prove for the local machine.
    void Connect() override {}
    std::vector<TWmiObject> ExecQuery(const TWqlQuery& query) override;
    // Processor and process times advance in clock ticks.
    int64_t TimerResolution100ns() const override;
    // The blocks root may still write and users may not (statvfs f_bfree less f_bavail).
    int64_t ReservedMegabytes(const std::string& disk) const override;

    // The classes answered, in the spelling of their WMI names.
    static std::vector<std::string> ServedClasses();

private:
    std::shared_ptr<const linuxwmi::TLinuxHost> host_;
};

// Hands every connection a provider over this machine. The datasource calls it only for the
// local machine; the login is not needed (a local connection has nothing to log in to).
TWmiProviderFactory LinuxWmiProviderFactory();

} // namespace zt

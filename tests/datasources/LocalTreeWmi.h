#pragma once
// The WMI datasource reading a synthetic tree as this machine: every host is local and answers
// the ping, the provider reads the tree, and the catalogue is an enciphered file.
#include "LinuxFixture.h"
#include "LinuxSampleMachine.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/WmiDatasource.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zt::test {

// The connection string of a connection to this machine.
inline constexpr char kLocalMachine[] = "Server=localhost\r\nUser=\r\nPassword=\r\n";

// The tree outlives the datasource made with these services.
inline TWmiServices LocalTreeServices(TLinuxTree& tree, const std::string& catalogFile) {
    TWmiServices services;
    services.IsLocalMachine = [](const std::string&) { return true; };
    services.Ping = [](const std::string&, int) { return TPingResult::Reachable; };
    services.LocalProvider = [&tree](const TWmiLogin&) -> std::shared_ptr<IWmiProvider> {
        return std::shared_ptr<IWmiProvider>(std::shared_ptr<void>(), &tree.Provider());
    };
    services.CatalogFile = catalogFile;
    services.DecipherCatalog = DecipherWithCatalogKey;
    return services;
}

// Refreshes connection "C" twice, the tree's clock a second on between, so that every rate has
// two readings; a failure carries the datasource's error.
inline ::testing::AssertionResult RefreshTwice(TWmiDatasource& datasource, TLinuxTree& tree) {
    if (!datasource.RefreshAll("C"))
        return ::testing::AssertionFailure() << datasource.GetLastError("C");
    tree.Host().Advance(1);
    if (!datasource.RefreshAll("C"))
        return ::testing::AssertionFailure() << datasource.GetLastError("C");
    return ::testing::AssertionSuccess();
}

// The full sample machine read through the WMI datasource as this machine, with the settings of
// a program folder of its own.
class SampleMachineWmi {
public:
    explicit SampleMachineWmi(const std::string& catalogFile) {
        WriteFullMachine(Tree);
        datasource_ = std::make_unique<TWmiDatasource>(LocalTreeServices(Tree, catalogFile));
    }
    TWmiDatasource& Datasource() { return *datasource_; }

    TempProgramFolder Folder;
    TLinuxTree Tree;

private:
    std::unique_ptr<TWmiDatasource> datasource_;
};

} // namespace zt::test

#pragma once
// Package archives as the tests install them, protected with the default package password: the
// scripted test pack (tests/fixtures/test-pack) as connection pack "TestPack.so", a pages file,
// two icons, and per datasource a nested archive "<name>.dat" with a copy of the scripted test
// datasource, its catalogue and assistance pages.
#include "tests/support/TestArchive.h"

#include <string>
#include <vector>

namespace zt::test {

struct TTestPackageDatasource {
    std::string Name;
    std::string Version = "1.0";
};

// Config.txt: ARCHIVE (1.0.0), NAME, VERSION, FILENAME TestPack, DATASOURCE0.. "<name>;<version>;<name>.dat".
std::string TestPackageConfig(const std::string& name, const std::vector<TTestPackageDatasource>& datasources,
                              const std::string& version = "1.2.3", const std::string& archiveVersion = "1.0.0");

// A nested datasource archive: "TestDatasource.so", "Metrics.cfg" of that name and version,
// "control.txt" with controlText (none when empty), "AssistanceFiles.dat" with "Help.htm", and
// extra items.
std::string TestDatasourceArchive(const std::string& name, const std::string& version,
                                  const std::string& controlText = {}, const std::vector<TZipItem>& extra = {});

// Writes the package archive to path: Config.txt (none when config is empty), "TestPack.so",
// "TestPack.pag", "Large.bmp" and "Small.bmp" (the given bytes; placeholders when empty), one
// nested archive per datasource (as TestDatasourceArchive with controlText), then extra items.
struct TTestPackageFiles {
    std::string Config;
    std::vector<TTestPackageDatasource> Datasources;
    std::string ControlText;
    std::string LargeIcon, SmallIcon;
    std::vector<TZipItem> Extra;
};
void WriteTestPackage(const std::string& path, const TTestPackageFiles& files);

} // namespace zt::test

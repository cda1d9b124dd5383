/*
 * Builds the password-protected zip archives that tests install as packages. TestPackageConfig
 * renders the Config.txt text with CRLF line ends. WriteTestPackage puts that text, given through
 * TTestPackageFiles, together with fixture binaries, placeholder pages and icons, and one nested
 * archive per datasource. Each nested archive comes from TestDatasourceArchive, which itself nests
 * a third zip of assistance pages. All three levels share one password.
 */
#include "tests/support/TestPackage.h"

#include "TestPaths.h"
#include "common/RegKeys.h"

#include <filesystem>

namespace zt::test {

namespace {

// One password for the outer package, every nested datasource archive and the assistance zip
// inside each of them.
const std::string Password = PackagePasswordDefault;

std::string Fixture(const std::string& file) { return FileBytes(kFixtureDir + "/" + file); }

} // namespace

std::string TestPackageConfig(const std::string& name, const std::vector<TTestPackageDatasource>& datasources,
                              const std::string& version, const std::string& archiveVersion) {
    std::string text = "ARCHIVE=" + archiveVersion + "\r\nNAME=" + name + "\r\nVERSION=" + version +
                       "\r\nFILENAME=TestPack\r\n";
    // Index and position match. For example {"Cpu","2.0"} at index 0 gives
    // "DATASOURCE0=Cpu;2.0;Cpu.dat\r\n", the same entry name WriteTestPackage writes for that
    // datasource.
    for (size_t i = 0; i < datasources.size(); ++i)
        text += "DATASOURCE" + std::to_string(i) + "=" + datasources[i].Name + ";" + datasources[i].Version + ";" +
                datasources[i].Name + ".dat\r\n";
    return text;
}

std::string TestDatasourceArchive(const std::string& name, const std::string& version,
                                  const std::string& controlText, const std::vector<TZipItem>& extra) {
    std::vector<TZipItem> items = {
        {"TestDatasource.so", Fixture("TestDatasource.so")},
        {"Metrics.cfg", "<DATASOURCE NAME=\"" + name + "\" VERSION=\"" + version + "\"/>"},
        {"AssistanceFiles.dat", ZipBytes({{"Help.htm", "<p>" + name + "</p>"}}, Password)},
    };
    if (!controlText.empty())
        items.push_back({"control.txt", controlText});
    items.insert(items.end(), extra.begin(), extra.end());
    return ZipBytes(items, Password);
}

void WriteTestPackage(const std::string& path, const TTestPackageFiles& files) {
    std::vector<TZipItem> items;
    if (!files.Config.empty())
        items.push_back({"Config.txt", files.Config});
    items.push_back({"TestPack.so", Fixture("TestPack.so")});
    items.push_back({"TestPack.pag", "pages"});
    items.push_back({"Large.bmp", files.LargeIcon.empty() ? "large" : files.LargeIcon});
    items.push_back({"Small.bmp", files.SmallIcon.empty() ? "small" : files.SmallIcon});
    // Every datasource gets the same files.ControlText and no extra items of its own.
    for (const TTestPackageDatasource& datasource : files.Datasources)
        items.push_back({datasource.Name + ".dat",
                         TestDatasourceArchive(datasource.Name, datasource.Version, files.ControlText)});
    items.insert(items.end(), files.Extra.begin(), files.Extra.end());
    // Makes the missing parent folders first, so a path into a folder not yet made can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteZip(path, items, Password);
}

} // namespace zt::test

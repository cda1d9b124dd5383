// The WMI catalogue the Windows package ships: its format, its enciphered twin, and that every
// metric it lists gets a value from the Linux backend.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cctype>
#include <filesystem>
#include <set>

#include "LinuxSampleMachine.h"
#include "LocalTreeWmi.h"
#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "datasources/wmi/CounterFormulas.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/WmiDatasource.h"
#include "tests/support/TempProgramFolder.h"
#include "TestPaths.h"

using namespace zt;
using namespace zt::test;

namespace {

// The catalogue's path below the packages folder, shared by the plain copy in the source tree and
// the enciphered one in the build tree; the installed copy sits under the application folder.
const std::string kRelative = "/windows/datasources/WMI/Metrics.cfg";
const std::string kPlainFile = kSourceDir + "/packages" + kRelative;
const std::string kEncipheredFile = kBuildDir + "/packages" + kRelative;
const std::string kInstalledFile = kAppDir + "/Datasources/WMI/Metrics.cfg";
const char* const kPerf = "Windows System Performance";
const char* const kInfo = "Windows System Information";

// Reads a whole file; a failed read is a non-fatal failure naming the file and error, and the test
// goes on with whatever was read.
std::string Bytes(const std::string& file) {
    std::string bytes, error;
    EXPECT_TRUE(ReadFileBytes(file, bytes, &error)) << file << ": " << error;
    return bytes;
}

// Flattens each mapping to key=group;class;property in list order, so two lists compare equal only
// with the same mappings in the same order.
std::vector<std::string> MappingLines(const TMappingList& list) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < list.Count(); ++i) {
        const auto& [key, m] = list.Line(i);
        lines.push_back(key + "=" + m.Group + ";" + m.Class + ";" + m.Property);
    }
    return lines;
}

TEST(WmiShippedCatalog, EncipheredAndInstalledCopiesAnswerTheSame) {
    TempProgramFolder folder; // the settings the decipher reads
    std::string plain = Bytes(kPlainFile);
    std::string enciphered = Bytes(kEncipheredFile);
    // The enciphered file starts with ENC and CR LF and the plain one does not start with ENC;
    // deciphering the marked text with the default catalogue key must give the plain bytes
    // exactly, and the installed copy must match them too.
    ASSERT_EQ(enciphered.substr(0, 5), "ENC\r\n");
    EXPECT_NE(plain.rfind("ENC", 0), 0u);
    EXPECT_EQ(DecryptMarkedText(enciphered, CatalogKeyDefault), plain);
    EXPECT_EQ(Bytes(kInstalledFile), plain);

    TMetricsConfig fromPlain = LoadMetricsConfig(kPlainFile, DecipherWithCatalogKey);
    TMetricsConfig fromEnc = LoadMetricsConfig(kEncipheredFile, DecipherWithCatalogKey);
    // A floor on the count, so the comparisons that follow cannot pass with both loads yielding
    // empty lists.
    EXPECT_GT(fromPlain.MetricMappings.Count(), 150u);
    EXPECT_EQ(MappingLines(fromEnc.MetricMappings), MappingLines(fromPlain.MetricMappings));
    EXPECT_EQ(MappingLines(fromEnc.DefaultMappings), MappingLines(fromPlain.DefaultMappings));
    EXPECT_EQ(fromEnc.InstanceClasses, fromPlain.InstanceClasses);
}

// A bound is valid as N/A, as Datasource, or as text strtod reads to its end: "12.5" passes, "12x"
// stops at x and fails; the empty check is needed because strtod leaves end on the terminator of
// an empty string.
bool IsBound(const std::string& text) {
    if (text == "N/A" || text == "Datasource")
        return true;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

TEST(WmiShippedCatalog, FollowsTheCatalogueFormat) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(kPlainFile.c_str()));
    auto root = doc.document_element();
    EXPECT_STREQ(root.name(), "DATASOURCE");
    EXPECT_STREQ(root.attribute("NAME").value(), "WMI");
    EXPECT_STRNE(root.attribute("VERSION").value(), "");
    std::vector<std::string> datasets;
    for (auto dataset : root.children())
        datasets.push_back(dataset.attribute("NAME").value());
    // Exactly two datasets, performance then information, in that order.
    EXPECT_EQ(datasets, (std::vector<std::string>{kPerf, kInfo}));

    for (auto dataset : root.children()) {
        bool perf = std::string(dataset.attribute("NAME").value()) == kPerf;
        std::set<std::string> objects;
        for (auto object : dataset.children("OBJECT")) {
            std::string name = object.attribute("NAME").value();
            SCOPED_TRACE(name);
            EXPECT_TRUE(objects.insert(name).second) << "object twice";
            // An object is typed PERFORMANCE exactly when it is in the performance dataset, and
            // HAS-INSTANCES is true exactly when the object's WQL names an INSTANCES-OBJECT.
            EXPECT_EQ(std::string(object.attribute("TYPE").value()) == "PERFORMANCE", perf);
            std::string hasInstances = object.attribute("HAS-INSTANCES").value();
            ASSERT_TRUE(hasInstances == "true" || hasInstances == "false");
            EXPECT_EQ(hasInstances == "true",
                      !object.child("CUSTOM").child("WQL").attribute("INSTANCES-OBJECT").empty());
            std::set<std::string> ids;
            for (auto metric : object.children("METRIC")) {
                std::string id = metric.attribute("ID").value();
                SCOPED_TRACE(id);
                EXPECT_TRUE(ids.insert(id).second) << "ID twice";
                EXPECT_STRNE(metric.attribute("NAME").value(), "");
                // A missing INITIAL-REFRESHES reads as -1 and fails, as does anything outside 0 to
                // 255.
                int refreshes = metric.attribute("INITIAL-REFRESHES").as_int(-1);
                EXPECT_TRUE(refreshes >= 0 && refreshes <= 255);
                EXPECT_STRNE(metric.child_value("DESCRIPTION"), "");
                if (auto bounds = metric.child("BOUNDS")) {
                    EXPECT_TRUE(IsBound(bounds.attribute("MIN").value()));
                    EXPECT_TRUE(IsBound(bounds.attribute("MAX").value()));
                }
                int defaults = 0;
                for (auto wql : metric.child("CUSTOM").children("WQL")) {
                    // pugixml's as_bool counts values starting with 1, t, T, y or Y as true, so
                    // DEFAULT="1" and "TRUE" are defaults; each metric must have exactly one.
                    bool isDefault = wql.attribute("DEFAULT").as_bool();
                    defaults += isDefault;
                    std::string className = wql.attribute("OBJECT").value();
                    std::string property = wql.attribute("COUNTER").value();
                    // Information classes are read once, performance ones at every refresh.
                    if (!perf || isDefault) {
                        // Checked only for information mappings, where TYPE must be present, and
                        // for the default mapping of a performance metric, where it must be
                        // absent; other performance mappings are not checked.
                        EXPECT_EQ(!wql.attribute("TYPE").empty(), !perf);
                    }
                    // The key names the rows and has no cell: a metric cannot read it (a further
                    // mapping may name it to have the class's rows listed).
                    if (isDefault) {
                        EXPECT_FALSE(SameWmiName(property, KeyPropertyOf(className))) << property;
                    }
                    // An empty type skips the refresh check, as do the three listed types; every
                    // other typed default needs INITIAL-REFRESHES of 2.
                    std::string type = CounterTypeOf(className, property);
                    // A formula over two samples needs two readings before its first value.
                    if (isDefault && !type.empty() && type != "PERF_COUNTER_RAWCOUNT" &&
                        type != "PERF_ELAPSED_TIME" && type != "PERF_RAW_FRACTION") {
                        EXPECT_EQ(refreshes, 2) << type;
                    }
                }
                EXPECT_EQ(defaults, 1);
            }
        }
    }
}

// A formula over a base property samples the base with the value (the derived metrics are
// checked one by one in WmiDerivedMetricsTest).
TEST(WmiShippedCatalog, AverageTimersMapTheirBase) {
    // Each need searches all mappings under its dataset;object;metric key for the _Base property
    // of the same class.
    TMetricsConfig config = LoadMetricsConfig(kPlainFile, DecipherWithCatalogKey);
    struct TNeed {
        std::string key, group, className, property;
    };
    const std::string perf = kPerf;
    const TNeed needs[] = {
        {perf + ";Logical Disk;AvgDisksecPerTransfer", perf,
         "Win32_PerfRawData_PerfDisk_LogicalDisk", "AvgDisksecPerTransfer_Base"},
        {perf + ";Physical Disk;AvgDisksecPerTransfer", perf,
         "Win32_PerfRawData_PerfDisk_PhysicalDisk", "AvgDisksecPerTransfer_Base"},
    };
    for (const TNeed& need : needs) {
        bool found = false;
        for (const TMetricMapping* m : config.MetricMappings.All(need.key))
            found = found || (m->Group == need.group && m->Class == need.className &&
                              m->Property == need.property);
        EXPECT_TRUE(found) << need.key << " does not map " << need.className << "." << need.property;
    }
}

// Every assistance file the catalogue names is shipped (and installed beside the catalogue), every
// shipped file is named, and the files are plain HTML: no scripts, styles, images or links.
TEST(WmiShippedCatalog, AssistanceFilesAreNamedShippedAndPlain) {
    namespace fs = std::filesystem;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(kPlainFile.c_str()));
    std::set<std::string> named;
    for (auto node : doc.select_nodes("//METRIC/ASSISTANCE"))
        named.insert(node.node().attribute("FILE").value());
    EXPECT_FALSE(named.empty());
    // The Assistance folder beside the source catalogue must hold exactly the named files, so an
    // extra unnamed file or a missing named one both fail.
    const fs::path source = fs::path(kPlainFile).parent_path() / "Assistance";
    std::set<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(source))
        shipped.insert(entry.path().filename().string());
    EXPECT_EQ(shipped, named);
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        std::string text = Bytes((source / name).string());
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(Bytes(kAppDir + "/Datasources/WMI/Assistance/" + name), text);
        // A lowercased copy, so banned tags are found in any letter case; "<a " keeps its space so
        // that longer tag names starting with a do not match.
        std::string lower = text;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* banned : {"<script", "<style", "<img", "<a ", "href", "src=", "style=", "<iframe", "<object"})
            EXPECT_EQ(lower.find(banned), std::string::npos) << banned;
    }
}

TEST(WmiShippedCatalog, EveryMappedPropertyHasASource) {
    TLinuxTree t;
    // Each distinct class and property pair is queried once against the sample Linux tree, and at
    // least one returned object must hold a non-null value for it.
    WriteFullMachine(t);
    TMetricsConfig config = LoadMetricsConfig(kPlainFile, DecipherWithCatalogKey);
    std::set<std::pair<std::string, std::string>> checked;
    for (size_t i = 0; i < config.MetricMappings.Count(); ++i) {
        const TMetricMapping& m = config.MetricMappings.Line(i).second;
        if (!checked.insert({m.Class, m.Property}).second)
            continue;
        auto objects = t.Query("SELECT " + m.Property + " FROM " + m.Class);
        bool some = false;
        for (const auto& object : objects)
            some = some || !object.Find(m.Property)->IsNull();
        EXPECT_TRUE(some) << m.Class << "." << m.Property << " has no value on the sample machine";
    }
}

TEST(WmiShippedCatalog, EveryMetricGetsAValueThroughTheDatasource) {
    SampleMachineWmi machine(kEncipheredFile);
    TWmiDatasource& datasource = machine.Datasource();
    // The datasource runs on the enciphered catalogue as connection C; every catalogue metric is
    // added before refreshing twice, so two-sample formulas have their first value.
    ASSERT_TRUE(datasource.Connect("C", kLocalMachine)) << datasource.GetLastConnectionError();

    auto metrics = ListCatalogMetrics(Bytes(kPlainFile));
    for (const auto& m : metrics)
        datasource.AddMetric("C", m.Dataset, m.Object, m.Id);
    ASSERT_TRUE(RefreshTwice(datasource, machine.Tree));

    for (const auto& m : metrics) {
        std::vector<std::string> instances{""};
        if (m.HasInstances) {
            ASSERT_TRUE(datasource.GetAvailableInstances("C", m.Dataset, m.Object, instances));
            // Drops every empty instance name, the starting placeholder included, so objects with
            // instances are read only under named instances; objects without instances keep the
            // single empty name.
            instances.erase(std::remove(instances.begin(), instances.end(), ""), instances.end());
            EXPECT_FALSE(instances.empty()) << m.Object;
        }
        for (const auto& instance : instances) {
            TWmiValue value;
            // A drive without a medium has no size, so no used space either.
            if (m.Id == "UsedGigabytes" && instance == "/media/cdrom") {
                // GetValue must report failure here rather than give a value.
                EXPECT_FALSE(datasource.GetValue("C", m.Dataset, m.Object, m.Id, instance, value));
                continue;
            }
            EXPECT_TRUE(datasource.GetValue("C", m.Dataset, m.Object, m.Id, instance, value))
                << m.Dataset << ";" << m.Object << ";" << m.Id << " (" << instance
                << "): " << datasource.GetLastError("C");
        }
    }
}

} // namespace

// What the WMI datasource reads from its catalogue.
#include <gtest/gtest.h>

#include <fstream>

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "datasources/wmi/MetricsConfig.h"
#include "tests/datasources/WmiTestCatalog.h"
#include "tests/support/TempProgramFolder.h"

using namespace zt;

namespace {

// Tests how the WMI catalogue is parsed and loaded into metric mappings: the WQL lines each
// Dataset;Object;Metric key gets, which of them are defaults, instance classes, class renaming,
// load failures, and enciphered and eight-bit files. Describe turns a mapping into
// "Group;Class;Property", or "none" for null, and AllLines lists a whole TMappingList as
// key=mapping so two catalogues can be compared line by line. Tests that touch files or settings
// each use their own TempProgramFolder.
std::string Describe(const TMetricMapping* m) {
    return m ? m->Group + ";" + m->Class + ";" + m->Property : "none";
}

std::vector<std::string> Describe(const std::vector<const TMetricMapping*>& all) {
    std::vector<std::string> lines;
    // Keeps the input's order, so comparisons also check the order of the lines.
    for (const TMetricMapping* m : all)
        lines.push_back(Describe(m));
    return lines;
}

TEST(WmiCatalog, MappingsDefaultsAndInstanceClasses) {
    TMetricsConfig config = ParseMetricsConfig(test::kWmiTestCatalog);
    const std::string used = "Windows System Performance;Logical Disk;UsedGigabytes";
    // Every WQL element gives a line; TYPE present (even empty) means the information group.
    EXPECT_EQ(Describe(config.MetricMappings.All(used)),
              (std::vector<std::string>{
                  "Windows System Performance;Win32_PerfRawData_PerfDisk_LogicalDisk;FreeMegabytes",
                  "Windows System Information;Win32_LogicalDisk;Size"}));
    // The defaults are a subset: of the two lines for this key only the performance one is a
    // default.
    EXPECT_EQ(Describe(config.DefaultMappings.All(used)),
              (std::vector<std::string>{
                  "Windows System Performance;Win32_PerfRawData_PerfDisk_LogicalDisk;FreeMegabytes"}));

    const std::string transfer = "Windows System Performance;Logical Disk;AvgDisksecPerTransfer";
    EXPECT_EQ(config.MetricMappings.All(transfer).size(), 2u);
    // Two lines exist for the key, but the default lookup gives only the performance one.
    EXPECT_EQ(Describe(config.DefaultMappings.First(transfer)),
              "Windows System Performance;Win32_PerfRawData_PerfDisk_LogicalDisk;AvgDisksecPerTransfer");
    // The key's metric name and the WQL property name are independent: FreeRAM reads
    // AvailableMBytes.
    EXPECT_EQ(Describe(config.DefaultMappings.First("Windows System Performance;Memory;FreeRAM")),
              "Windows System Performance;Win32_PerfRawData_PerfOS_Memory;AvailableMBytes");
    EXPECT_EQ(Describe(config.MetricMappings.First("Windows System Information;Operating System;Caption")),
              "Windows System Information;Win32_OperatingSystem;Caption");
    // Keys compare exactly.
    EXPECT_EQ(config.MetricMappings.First("windows system performance;Memory;FreeRAM"), nullptr);
    // Line counts over the whole test catalogue; the plain-file load at the end checks the same
    // 21.
    EXPECT_EQ(config.MetricMappings.Count(), 21u);
    EXPECT_EQ(config.DefaultMappings.Count(), 14u);

    EXPECT_EQ(config.InstanceClassOf("Windows System Performance", "Processor"),
              "Win32_PerfRawData_PerfOS_Processor");
    EXPECT_EQ(config.InstanceClassOf("Windows System Information", "Processes"), "Win32_Process");
    // An object without instances gives an empty class name.
    EXPECT_EQ(config.InstanceClassOf("Windows System Performance", "Memory"), "");
}

TEST(WmiCatalog, RenamingAClassChangesEveryLineOfIt) {
    TMetricsConfig config = ParseMetricsConfig(test::kWmiTestCatalog);
    // Only lines whose class equals the old name change; the TCP segment line on Tcpip_TCP stays
    // as it was.
    config.MetricMappings.RenameClass("Win32_PerfRawData_Tcpip_IP", "Win32_PerfRawData_Tcpip_IPv4");
    EXPECT_EQ(config.MetricMappings.First("Windows System Performance;TCP;DatagramsSentPerSec")->Class,
              "Win32_PerfRawData_Tcpip_IPv4");
    EXPECT_EQ(config.MetricMappings.First("Windows System Performance;TCP;SegmentsSentPerSec")->Class,
              "Win32_PerfRawData_Tcpip_TCP");
}

TEST(WmiCatalog, FilesThatCannotBeUsed) {
    test::TempProgramFolder folder;
    std::string missing = folder.File("none/Metrics.cfg");
    // The inner catch checks the message, then rethrows so EXPECT_THROW still sees the exception.
    EXPECT_THROW(
        {
            try {
                LoadMetricsConfig(missing, nullptr);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot load \"" + missing + "\".");
                throw;
            }
        },
        std::runtime_error);

    // The unclosed DATASET makes the XML malformed; only the message's start is checked, through
    // rfind at 0.
    folder.WriteFile("bad/Metrics.cfg", "<DATASOURCE><DATASET></DATASOURCE>");
    try {
        LoadMetricsConfig(folder.File("bad/Metrics.cfg"), nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Metric configuration file \"" +
                                                  folder.File("bad/Metrics.cfg") + "\" is not valid XML",
                                              0),
                  0u)
            << e.what();
    }

    // The "ENC" first line sends the rest to the decipher callback, whose exception message is
    // wrapped in parentheses in the error.
    folder.WriteFile("enc/Metrics.cfg", "ENC\r\nabc\r\n");
    try {
        LoadMetricsConfig(folder.File("enc/Metrics.cfg"),
                          [](const std::string&) -> std::string { throw std::runtime_error("damaged"); });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Metric configuration file \"" + folder.File("enc/Metrics.cfg") +
                                             "\" cannot be deciphered (damaged).");
    }

    folder.WriteFile("plain/Metrics.cfg", test::kWmiTestCatalog);
    EXPECT_EQ(LoadMetricsConfig(folder.File("plain/Metrics.cfg"), nullptr).MetricMappings.Count(), 21u);
}

std::vector<std::string> AllLines(const TMappingList& list) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < list.Count(); ++i)
        lines.push_back(list.Line(i).first + "=" + Describe(&list.Line(i).second));
    return lines;
}

TEST(WmiCatalog, AnEncipheredCatalogueGivesTheSameMappings) {
    test::TempProgramFolder folder; // its own settings file
    TMetricsConfig plain = ParseMetricsConfig(test::kWmiTestCatalog);
    folder.WriteFile("a/Metrics.cfg", EncryptMarkedText(test::kWmiTestCatalog, CatalogKeyDefault));
    TMetricsConfig deciphered = LoadMetricsConfig(folder.File("a/Metrics.cfg"), DecipherWithCatalogKey);
    EXPECT_EQ(AllLines(deciphered.MetricMappings), AllLines(plain.MetricMappings));
    EXPECT_EQ(AllLines(deciphered.DefaultMappings), AllLines(plain.DefaultMappings));
    EXPECT_EQ(deciphered.InstanceClasses, plain.InstanceClasses);

    // The key is a setting: another one in the settings is the one used.
    TRegStore(folder.RegistryFile()).SetString(KeysKeyPath, CatalogKeyName, "0123456789AB");
    // A file enciphered with the default key fails once the setting holds another key.
    EXPECT_ANY_THROW(LoadMetricsConfig(folder.File("a/Metrics.cfg"), DecipherWithCatalogKey));
    // A file enciphered with the setting's key loads with the same mappings as the plain
    // catalogue.
    folder.WriteFile("b/Metrics.cfg", EncryptMarkedText(test::kWmiTestCatalog, "0123456789AB"));
    EXPECT_EQ(AllLines(LoadMetricsConfig(folder.File("b/Metrics.cfg"), DecipherWithCatalogKey).MetricMappings),
              AllLines(plain.MetricMappings));
}

TEST(WmiCatalog, AnOldEightBitCatalogueIsDecoded) {
    test::TempProgramFolder folder;
    folder.WriteFile("Metrics.cfg", "<DATASOURCE><DS NAME=\"Caf\xE9\"><OBJECT NAME=\"O\">"
                                    "<METRIC ID=\"M\"><CUSTOM><WQL OBJECT=\"C\" COUNTER=\"P\" DEFAULT=\"true\"/>"
                                    "</CUSTOM></METRIC></OBJECT></DS></DATASOURCE>");
    TMetricsConfig config = LoadMetricsConfig(folder.File("Metrics.cfg"), nullptr);
    // The single byte E9 comes back as the UTF-8 bytes C3 A9, both in the key and in the group.
    EXPECT_EQ(Describe(config.DefaultMappings.First("Caf\xC3\xA9;O;M")), "Caf\xC3\xA9;C;P");
}

} // namespace

// The WMI catalogue the Windows package ships: its format, its enciphered twin, and that every
// metric it lists gets a value from the Linux backend.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <set>

#include "LinuxSampleMachine.h"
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

const std::string kRelative = "/windows/datasources/WMI/Metrics.cfg";
const std::string kPlainFile = kSourceDir + "/packages" + kRelative;
const std::string kEncipheredFile = kBuildDir + "/packages" + kRelative;
const std::string kInstalledFile = kAppDir + "/Datasources/WMI/Metrics.cfg";
const char* const kPerf = "Windows System Performance";
const char* const kInfo = "Windows System Information";

std::string Bytes(const std::string& file) {
    std::string bytes, error;
    EXPECT_TRUE(ReadFileBytes(file, bytes, &error)) << file << ": " << error;
    return bytes;
}

struct TCatalogMetric {
    std::string Dataset, Object, Id;
    bool HasInstances = false;
};

std::vector<TCatalogMetric> CatalogMetrics(const pugi::xml_document& doc) {
    std::vector<TCatalogMetric> metrics;
    for (auto dataset : doc.document_element().children())
        for (auto object : dataset.children("OBJECT"))
            for (auto metric : object.children("METRIC"))
                metrics.push_back({dataset.attribute("NAME").value(), object.attribute("NAME").value(),
                                   metric.attribute("ID").value(),
                                   std::string(object.attribute("HAS-INSTANCES").value()) == "true"});
    return metrics;
}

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
    ASSERT_EQ(enciphered.substr(0, 5), "ENC\r\n");
    EXPECT_NE(plain.rfind("ENC", 0), 0u);
    EXPECT_EQ(DecryptMarkedText(enciphered, CatalogKeyDefault), plain);
    EXPECT_EQ(Bytes(kInstalledFile), plain);

    TMetricsConfig fromPlain = LoadMetricsConfig(kPlainFile, DecipherWithCatalogKey);
    TMetricsConfig fromEnc = LoadMetricsConfig(kEncipheredFile, DecipherWithCatalogKey);
    EXPECT_GT(fromPlain.MetricMappings.Count(), 150u);
    EXPECT_EQ(MappingLines(fromEnc.MetricMappings), MappingLines(fromPlain.MetricMappings));
    EXPECT_EQ(MappingLines(fromEnc.DefaultMappings), MappingLines(fromPlain.DefaultMappings));
    EXPECT_EQ(fromEnc.InstanceClasses, fromPlain.InstanceClasses);
}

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
    EXPECT_EQ(datasets, (std::vector<std::string>{kPerf, kInfo}));

    for (auto dataset : root.children()) {
        bool perf = std::string(dataset.attribute("NAME").value()) == kPerf;
        std::set<std::string> objects;
        for (auto object : dataset.children("OBJECT")) {
            std::string name = object.attribute("NAME").value();
            SCOPED_TRACE(name);
            EXPECT_TRUE(objects.insert(name).second) << "object twice";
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
                int refreshes = metric.attribute("INITIAL-REFRESHES").as_int(-1);
                EXPECT_TRUE(refreshes >= 0 && refreshes <= 255);
                EXPECT_STRNE(metric.child_value("DESCRIPTION"), "");
                if (auto bounds = metric.child("BOUNDS")) {
                    EXPECT_TRUE(IsBound(bounds.attribute("MIN").value()));
                    EXPECT_TRUE(IsBound(bounds.attribute("MAX").value()));
                }
                int defaults = 0;
                for (auto wql : metric.child("CUSTOM").children("WQL")) {
                    bool isDefault = wql.attribute("DEFAULT").as_bool();
                    defaults += isDefault;
                    std::string className = wql.attribute("OBJECT").value();
                    std::string property = wql.attribute("COUNTER").value();
                    // Information classes are read once, performance ones at every refresh.
                    if (!perf || isDefault) {
                        EXPECT_EQ(!wql.attribute("TYPE").empty(), !perf);
                    }
                    // The key names the rows and has no cell: a metric cannot read it (a further
                    // mapping may name it to have the class's rows listed).
                    if (isDefault) {
                        EXPECT_FALSE(SameWmiName(property, KeyPropertyOf(className))) << property;
                    }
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

TEST(WmiShippedCatalog, DerivedMetricsMapWhatTheyRead) {
    TMetricsConfig config = LoadMetricsConfig(kPlainFile, DecipherWithCatalogKey);
    struct TNeed {
        std::string key, group, className, property;
    };
    const std::string perf = kPerf, info = kInfo;
    const std::string network = "Win32_PerfRawData_Tcpip_NetworkInterface";
    const TNeed needs[] = {
        {perf + ";Memory;UsedRAM", info, "Win32_ComputerSystem", "TotalPhysicalMemory"},
        {perf + ";Memory;FreeRAM", info, "Win32_ComputerSystem", "TotalPhysicalMemory"},
        {perf + ";Memory;TotalVirtualMemory", perf, "Win32_PageFileUsage", "AllocatedBaseSize"},
        {perf + ";Memory;UsedVirtualMemory", perf, "Win32_PageFileUsage", "CurrentUsage"},
        {perf + ";Memory;FreeVirtualMemory", perf, "Win32_PageFileUsage", "CurrentUsage"},
        {perf + ";Logical Disk;UsedGigabytes", info, "Win32_LogicalDisk", "Size"},
        {perf + ";Paging File;FileUsed", perf, "Win32_PageFileUsage", "AllocatedBaseSize"},
        {perf + ";Network;TotalBytesPerSec", perf, network, "BytesSentPerSec"},
        {perf + ";Network;TotalBytesPerSec", perf, network, "BytesReceivedPerSec"},
        {perf + ";Network;TotalKBPerSec", perf, network, "BytesReceivedPerSec"},
        {perf + ";Logical Disk;AvgDisksecPerTransfer", perf,
         "Win32_PerfRawData_PerfDisk_LogicalDisk", "AvgDisksecPerTransfer_Base"},
        {perf + ";Physical Disk;AvgDisksecPerTransfer", perf,
         "Win32_PerfRawData_PerfDisk_PhysicalDisk", "AvgDisksecPerTransfer_Base"},
        {info + ";Computer System;ProcessorCount", info, "Win32_Processor", "DeviceID"},
    };
    for (const TNeed& need : needs) {
        bool found = false;
        for (const TMetricMapping* m : config.MetricMappings.All(need.key))
            found = found || (m->Group == need.group && m->Class == need.className &&
                              m->Property == need.property);
        EXPECT_TRUE(found) << need.key << " does not map " << need.className << "." << need.property;
    }
}

// The sample machine with its counters, firmware, a battery, swap and readable io.
void WriteFullMachine(TLinuxTree& t) {
    WriteSampleMachine(t);
    t.Write("/proc/stat", "cpu  100 10 40 800 20 5 5 0\ncpu0 50 5 20 400 10 3 2 0\n"
                          "cpu1 50 5 20 400 10 2 3 0\nintr 100 1\nctxt 500\nbtime 1699800000\n");
    t.Write("/proc/interrupts", "  CPU0 CPU1\n  0: 10 20 IO-APIC timer\n");
    t.Write("/proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\nBuffers: 100 kB\n"
                             "Cached: 1000 kB\nSwapTotal: 1048576 kB\nSwapFree: 524288 kB\n");
    t.Write("/proc/vmstat", "pgfault 100\npgmajfault 10\npswpout 1\n");
    t.Write("/proc/loadavg", "0.1 0.1 0.1 1/200 300\n");
    t.Write("/proc/swaps", "Filename Type Size Used Priority\n/dev/sda3 partition 1048576 524288 -2\n");
    t.Write("/proc/net/dev", "h1\nh2\n  eth0: 1000 10 1 0 0 0 0 0 2000 20 2 0 0 0 0 0\n"
                             "    lo: 500 5 0 0 0 0 0 0 500 5 0 0 0 0 0 0\n");
    t.Write("/proc/net/snmp",
            "Ip: Forwarding InReceives OutRequests ForwDatagrams ReasmReqds ReasmOKs FragCreates\n"
            "Ip: 1 100 90 1 2 1 2\n"
            "Tcp: InSegs OutSegs RetransSegs CurrEstab\nTcp: 100 90 1 2\n"
            "Udp: InDatagrams OutDatagrams NoPorts\nUdp: 10 9 1\n");
    t.Write("/proc/1/io", "rchar: 10\nwchar: 10\nsyscr: 1\nsyscw: 1\n");
    for (const char* name : {"bios_vendor", "bios_version", "board_vendor", "board_name",
                             "board_version", "board_serial", "product_serial", "sys_vendor",
                             "product_name"})
        t.Write(std::string("/sys/class/dmi/id/") + name, std::string("value of ") + name + "\n");
    t.Write("/sys/class/dmi/id/bios_date", "04/01/2014\n");
    t.Write("/sys/class/power_supply/BAT0/type", "Battery\n");
    t.Write("/sys/class/power_supply/BAT0/status", "Charging\n");
    t.Write("/sys/class/power_supply/BAT0/capacity", "50\n");
    t.Write("/sys/class/power_supply/BAT0/technology", "Li-poly\n");
    t.Write("/sys/class/power_supply/BAT0/model_name", "Cell\n");
    t.Write("/sys/class/power_supply/BAT0/voltage_min_design", "7400000\n");
}

TEST(WmiShippedCatalog, EveryMappedPropertyHasASource) {
    TLinuxTree t;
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
    TempProgramFolder folder;
    TLinuxTree t;
    WriteFullMachine(t);
    TWmiServices services;
    services.IsLocalMachine = [](const std::string&) { return true; };
    services.Ping = [](const std::string&, int) { return TPingResult::Reachable; };
    services.LocalProvider = [&t](const TWmiLogin&) -> std::shared_ptr<IWmiProvider> {
        return std::shared_ptr<IWmiProvider>(std::shared_ptr<void>(), &t.Provider());
    };
    services.CatalogFile = kEncipheredFile;
    services.DecipherCatalog = DecipherWithCatalogKey;
    TWmiDatasource datasource(services);
    ASSERT_TRUE(datasource.Connect("C", "Server=localhost\r\nUser=\r\nPassword=\r\n"))
        << datasource.GetLastConnectionError();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(kPlainFile.c_str()));
    auto metrics = CatalogMetrics(doc);
    for (const auto& m : metrics)
        datasource.AddMetric("C", m.Dataset, m.Object, m.Id);
    ASSERT_TRUE(datasource.RefreshAll("C")) << datasource.GetLastError("C");
    t.Host().Advance(1);
    ASSERT_TRUE(datasource.RefreshAll("C")) << datasource.GetLastError("C");

    for (const auto& m : metrics) {
        std::vector<std::string> instances{""};
        if (m.HasInstances) {
            ASSERT_TRUE(datasource.GetAvailableInstances("C", m.Dataset, m.Object, instances));
            instances.erase(std::remove(instances.begin(), instances.end(), ""), instances.end());
            EXPECT_FALSE(instances.empty()) << m.Object;
        }
        for (const auto& instance : instances) {
            TWmiValue value;
            EXPECT_TRUE(datasource.GetValue("C", m.Dataset, m.Object, m.Id, instance, value))
                << m.Dataset << ";" << m.Object << ";" << m.Id << " (" << instance
                << "): " << datasource.GetLastError("C");
        }
    }
}

} // namespace

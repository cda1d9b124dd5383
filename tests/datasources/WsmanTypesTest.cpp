// The WS-Management provider's type table: it covers every class and property the shipped
// catalogue reads, and every type agrees with what this machine's provider answers for it.
#include <gtest/gtest.h>

#include <set>

#include "LinuxSampleMachine.h"
#include "TestPaths.h"
#include "common/RegKeys.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/WmiConnection.h"
#include "datasources/wmi/provider/wsman/WsmanTypes.h"
#include "tests/support/TempProgramFolder.h"

using namespace zt;
using namespace zt::test;

namespace {

// A linear search of the type table that compares names with SameWmiName. It returns the first
// property that matches, or nullptr when the class or the property is not listed.
const TCimProperty* Listed(const std::string& className, const std::string& property) {
    for (const TCimClass& cls : WsmanTypeTable())
        if (SameWmiName(cls.Name, className))
            for (const TCimProperty& known : cls.Properties)
                if (SameWmiName(known.Name, property))
                    return &known;
    return nullptr;
}

// The kind a value of that CIM type takes in the provider contract.
TWmiKind KindOf(TCimType type) {
    // Text and Datetime both arrive as text.
    switch (type) {
    case TCimType::UInt: return TWmiKind::UInt;
    case TCimType::Int: return TWmiKind::Int;
    case TCimType::Real: return TWmiKind::Double;
    case TCimType::Bool: return TWmiKind::Bool;
    case TCimType::Text:
    case TCimType::Datetime: return TWmiKind::Text;
    }
    // Reached only for a value outside the enumerators; Empty then matches no real answered kind.
    return TWmiKind::Empty;
}

} // namespace

// The shipped catalogue is loaded through the deciphering step, for which folder supplies the
// settings. Each mapping's class and property must be in the table, and so must the key property
// of each class that is not a performance class.
TEST(WsmanTypes, EveryClassAndPropertyOfTheShippedCatalogueHasItsType) {
    TempProgramFolder folder; // the settings the decipher reads
    TMetricsConfig config = LoadMetricsConfig(
        kSourceDir + "/packages/windows/datasources/WMI/Metrics.cfg", DecipherWithCatalogKey);
    std::set<std::string> checked;
    for (size_t i = 0; i < config.MetricMappings.Count(); ++i) {
        const TMetricMapping& mapping = config.MetricMappings.Line(i).second;
        EXPECT_NE(Listed(mapping.Class, mapping.Property), nullptr)
            << mapping.Class << "." << mapping.Property;
        // The datasource names a class's instances by its key, selected first.
        if (!IsPerformanceClass(mapping.Class)) {
            EXPECT_NE(Listed(mapping.Class, KeyPropertyOf(mapping.Class)), nullptr)
                << mapping.Class << "." << KeyPropertyOf(mapping.Class);
        }
        checked.insert(mapping.Class);
    }
    // More than 20 classes shows the catalogue really loaded rather than passing on a nearly empty
    // one.
    EXPECT_GT(checked.size(), 20u);
    // The v4 classes a machine without the old TCP class is read from.
    for (const char* v4 : {"Win32_PerfRawData_Tcpip_TCPv4", "Win32_PerfRawData_Tcpip_UDPv4",
                           "Win32_PerfRawData_Tcpip_IPv4"})
        EXPECT_NE(Listed(v4, "Name"), nullptr) << v4;
}

// For each class in the table the query selects every listed property plus Timestamp_PerfTime,
// runs it against the simulated Linux machine, and checks each non-null answer's kind against the
// table's type.
TEST(WsmanTypes, EveryTypeAgreesWithWhatTheLocalProviderAnswers) {
    TLinuxTree tree;
    WriteFullMachine(tree);
    size_t valuesChecked = 0;
    for (const TCimClass& cls : WsmanTypeTable()) {
        std::string wql = "SELECT ";
        for (const TCimProperty& property : cls.Properties)
            wql += std::string(property.Name) + ", ";
        wql += "Timestamp_PerfTime FROM ";
        wql += cls.Name;
        for (const TWmiObject& object : ExecWql(tree.Provider(), wql)) {
            for (const TWmiProperty& answered : object.Properties) {
                const TCimProperty type = WsmanPropertyType(cls.Name, answered.Name);
                const TWmiValue& value = answered.Value;
                if (value.IsNull())
                    continue;
                const std::string where = std::string(cls.Name) + "." + answered.Name;
                if (type.IsArray) {
                    ASSERT_EQ(value.Kind(), TWmiKind::Array) << where;
                    for (const TWmiValue& item : value.AsArray())
                        EXPECT_EQ(item.Kind(), KindOf(type.Type)) << where << " " << item.ToText();
                } else {
                    EXPECT_EQ(value.Kind(), KindOf(type.Type)) << where << " " << value.ToText();
                }
                if (type.Type == TCimType::Datetime) {
                    // A CIM datetime is 25 characters: 14 digits of date and time, a point, 6
                    // digits of microseconds, a sign and a 3-digit offset in minutes.
                    EXPECT_EQ(value.AsText().size(), 25u) << where << " " << value.AsText();
                }
                ++valuesChecked;
            }
        }
    }
    // More than 200 checked values keeps a provider that answers nothing from passing.
    EXPECT_GT(valuesChecked, 200u);
}

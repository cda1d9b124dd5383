// Counter types and formulas, with values worked out by hand.
#include <gtest/gtest.h>

#include <stdexcept>

#include "datasources/wmi/CounterFormulas.h"

using namespace zt;

namespace {

TWmiValue U(uint64_t v) { return TWmiValue::UInt(v); }

// A cell after one sample (previous values empty) or two.
struct TSample {
    TWmiValue N, T, S, O;
};

TDataValue Cell(const TSample& latest, const TSample* previous = nullptr, uint64_t f = 1000000000,
                uint64_t fo = 10000000) {
    TDataValue cell;
    cell.Value = latest.N;
    cell.Timestamp_PerfTime = latest.T;
    cell.Timestamp_Sys100NS = latest.S;
    cell.Timestamp_Object = latest.O;
    if (previous) {
        cell.PreviousValue = previous->N;
        cell.PreviousTimestamp_PerfTime = previous->T;
        cell.PreviousTimestamp_Sys100NS = previous->S;
        cell.PreviousTimestamp_Object = previous->O;
    }
    cell.Frequency_PerfTime = U(f);
    cell.Frequency_Sys100NS = U(10000000);
    cell.Frequency_Object = U(fo);
    return cell;
}

TDataValue BaseCell(TWmiValue b1, TWmiValue b0 = TWmiValue()) {
    TDataValue cell;
    cell.Value = std::move(b1);
    cell.PreviousValue = std::move(b0);
    return cell;
}

TEST(WmiCounterTypes, TheFixedTableOfEightyLines) {
    const auto& table = CounterTypes();
    ASSERT_EQ(table.size(), 80u);
    EXPECT_EQ(table.front().Class, "Win32_PerfRawData_PerfProc_Process");
    EXPECT_EQ(table.front().Property, "PercentProcessorTime");
    EXPECT_EQ(table.front().CounterType, "PERF_100NSEC_TIMER");
    EXPECT_EQ(table.back().Class, "Win32_PerfRawData_MSFtpsvc_FTPService");
    EXPECT_EQ(table.back().Property, "BytesSentPerSec");
    EXPECT_EQ(table.back().CounterType, "PERF_COUNTER_BULK_COUNT");

    // The order of the classes: TCP, UDP, IP, then their v4 forms, then NBTConnection.
    std::vector<std::string> classes;
    for (const auto& line : table)
        if (classes.empty() || classes.back() != line.Class)
            classes.push_back(line.Class);
    const std::vector<std::string> expected = {
        "PerfProc_Process", "PerfOS_Cache", "PerfOS_Memory", "PerfOS_System", "PerfOS_Processor",
        "PerfNet_ServerWorkQueues", "PerfDisk_LogicalDisk", "PerfDisk_PhysicalDisk",
        "Tcpip_NetworkInterface", "Tcpip_TCP", "Tcpip_UDP", "Tcpip_IP", "Tcpip_TCPv4", "Tcpip_UDPv4",
        "Tcpip_IPv4", "Tcpip_NBTConnection", "W3SVC_WebService",
        "InetInfo_InternetInformationServicesGlobal", "ASP_ActiveServerPages", "MSFtpsvc_FTPService"};
    ASSERT_EQ(classes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(classes[i], "Win32_PerfRawData_" + expected[i]);

    const struct {
        const char* cls;
        const char* property;
        const char* type;
    } lookups[] = {
        {"Win32_PerfRawData_PerfOS_Processor", "PercentProcessorTime", "PERF_100NSEC_TIMER_INV"},
        {"win32_perfrawdata_perfos_processor", "percentusertime", "PERF_100NSEC_TIMER"},
        {"Win32_PerfRawData_PerfOS_System", "SystemUpTime", "PERF_ELAPSED_TIME"},
        {"Win32_PerfRawData_PerfDisk_PhysicalDisk", "AvgDiskQueueLength", "PERF_COUNTER_100NS_QUEUELEN_TYPE"},
        {"Win32_PerfRawData_PerfDisk_LogicalDisk", "PercentDiskTime", "PERF_PRECISION_100NS_TIMER"},
        {"Win32_PerfRawData_PerfDisk_LogicalDisk", "AvgDisksecPerTransfer", "PERF_AVERAGE_TIMER"},
        {"Win32_PerfRawData_PerfOS_Cache", "CopyReadHitsPercent", "PERF_SAMPLE_FRACTION"},
        {"Win32_PerfRawData_InetInfo_InternetInformationServicesGlobal", "URICacheHitsPercent",
         "PERF_RAW_FRACTION"},
        {"Win32_PerfRawData_Tcpip_IPv4", "DatagramsForwardedPerSec", "PERF_COUNTER_COUNTER"},
        {"Win32_PerfRawData_W3SVC_WebService", "CurrentConnections", "PERF_COUNTER_RAWCOUNT"},
        {"Win32_PerfRawData_PerfOS_Memory", "AvailableMBytes", ""},
        {"Win32_LogicalDisk", "Size", ""},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(CounterTypeOf(l.cls, l.property), l.type) << l.cls << ";" << l.property;
}

struct TFormulaCase {
    const char* type;
    TSample previous, latest;
    TDataValue base;
    double expected;
};

TEST(WmiCounterFormulas, EachTypeFromTwoSamples) {
    const TFormulaCase cases[] = {
        // 600 counts over 2e9 ticks at 1e9 per second: 300 per second.
        {"PERF_COUNTER_COUNTER", {U(1000), U(5000000000), U(0), {}}, {U(1600), U(7000000000), U(0), {}}, {}, 300},
        {"PERF_COUNTER_BULK_COUNT", {U(0), U(0), U(0), {}}, {U(1500000000), U(3000000000), U(0), {}}, {}, 500000000},
        // 2.5e6 busy units of 1e7: 25 %.
        {"PERF_100NSEC_TIMER", {U(2000000), {}, U(100000000), {}}, {U(4500000), {}, U(110000000), {}}, {}, 25},
        // 5e6 idle units of 1e7: 50 % busy.
        {"PERF_100NSEC_TIMER_INV", {U(1000), {}, U(0), {}}, {U(5001000), {}, U(10000000), {}}, {}, 50},
        // 45 hits of 100 reads.
        {"PERF_SAMPLE_FRACTION", {U(30), {}, {}, {}}, {U(75), {}, {}, {}}, BaseCell(U(200), U(100)), 45},
        // 3 of 4, from the latest sample alone.
        {"PERF_RAW_FRACTION", {U(1), {}, {}, {}}, {U(3), {}, {}, {}}, BaseCell(U(4), U(2)), 75},
        // Started 2e12 units of 100 ns before the object's time stamp: 200000 s.
        {"PERF_ELAPSED_TIME", {U(132998000000000000), {}, {}, U(132999000000000000)},
         {U(132998000000000000), {}, {}, U(133000000000000000)}, {}, 200000},
        // 3e7 queue units over 1e7: a queue of 3.
        {"PERF_COUNTER_100NS_QUEUELEN_TYPE", {U(10000000), {}, U(50000000), {}}, {U(40000000), {}, U(60000000), {}}, {}, 3},
        {"PERF_PRECISION_100NS_TIMER", {U(0), {}, U(0), {}}, {U(2500000), {}, U(10000000), {}}, {}, 25},
        // 2e7 ticks at 1e7 per second over 100 transfers: 0.02 s each.
        {"PERF_AVERAGE_TIMER", {U(10000000), {}, {}, {}}, {U(30000000), {}, {}, {}}, BaseCell(U(150), U(50)), 0.02},
    };
    for (const TFormulaCase& c : cases) {
        uint64_t f = std::string(c.type) == "PERF_AVERAGE_TIMER" ? 10000000 : 1000000000;
        TDataValue cell = Cell(c.latest, &c.previous, f);
        TWmiValue result = ApplyCounterFormula(c.type, cell, [&c] { return &c.base; });
        ASSERT_EQ(result.Kind(), TWmiKind::Double) << c.type;
        EXPECT_DOUBLE_EQ(result.AsDouble(), c.expected) << c.type;
    }
}

TEST(WmiCounterFormulas, OneSampleGivesZeroForRatesAndTheRawValueOtherwise) {
    const char* rateTypes[] = {"PERF_COUNTER_COUNTER", "PERF_COUNTER_BULK_COUNT", "PERF_100NSEC_TIMER",
                               "PERF_100NSEC_TIMER_INV", "PERF_SAMPLE_FRACTION",
                               "PERF_COUNTER_100NS_QUEUELEN_TYPE", "PERF_PRECISION_100NS_TIMER",
                               "PERF_AVERAGE_TIMER"};
    TDataValue first = Cell({U(42), U(1), U(1), U(1)});
    for (const char* type : rateTypes) {
        // No base is looked at either: a missing one does not matter yet.
        TWmiValue result = ApplyCounterFormula(type, first, [] { return nullptr; });
        EXPECT_EQ(result, TWmiValue::Int(0)) << type;
    }
    EXPECT_EQ(ApplyCounterFormula("PERF_COUNTER_RAWCOUNT", first, nullptr), U(42));
    EXPECT_EQ(ApplyCounterFormula("", first, nullptr), U(42));
    TDataValue text = Cell({TWmiValue::Text("Linux"), {}, {}, {}});
    EXPECT_EQ(ApplyCounterFormula("", text, nullptr), TWmiValue::Text("Linux"));

    // Raw fraction and elapsed time need only the latest sample; an empty one gives 0.
    TDataValue base = BaseCell(U(8));
    EXPECT_DOUBLE_EQ(ApplyCounterFormula("PERF_RAW_FRACTION", Cell({U(2), {}, {}, {}}), [&] { return &base; })
                         .AsDouble(),
                     25);
    EXPECT_EQ(ApplyCounterFormula("PERF_RAW_FRACTION", Cell({TWmiValue(), {}, {}, {}}), nullptr),
              TWmiValue::Int(0));
    EXPECT_EQ(ApplyCounterFormula("PERF_ELAPSED_TIME", Cell({TWmiValue(), {}, {}, U(5)}), nullptr),
              TWmiValue::Int(0));
    EXPECT_DOUBLE_EQ(
        ApplyCounterFormula("PERF_ELAPSED_TIME", Cell({U(10000000), {}, {}, U(30000000)}), nullptr).AsDouble(), 2);
}

TEST(WmiCounterFormulas, EdgeCases) {
    TSample before{U(100), U(1000), U(1000), {}};
    TSample same{U(200), U(1000), U(1000), {}};
    // Two samples with one time stamp: division by zero fails the value.
    EXPECT_THROW(ApplyCounterFormula("PERF_COUNTER_COUNTER", Cell(same, &before), nullptr), std::domain_error);
    EXPECT_THROW(ApplyCounterFormula("PERF_100NSEC_TIMER", Cell(same, &before), nullptr), std::domain_error);

    // A base that did not move gives 0; one of 0 under a value of 0 too; under another value it fails.
    TDataValue still = BaseCell(U(7), U(7));
    TSample later{U(300), U(2000), U(2000), {}};
    EXPECT_EQ(ApplyCounterFormula("PERF_SAMPLE_FRACTION", Cell(later, &before), [&] { return &still; }),
              TWmiValue::Int(0));
    EXPECT_EQ(ApplyCounterFormula("PERF_AVERAGE_TIMER", Cell(later, &before), [&] { return &still; }),
              TWmiValue::Int(0));
    TDataValue zero = BaseCell(U(0));
    EXPECT_EQ(ApplyCounterFormula("PERF_RAW_FRACTION", Cell({U(0), {}, {}, {}}), [&] { return &zero; }),
              TWmiValue::Int(0));
    EXPECT_THROW(ApplyCounterFormula("PERF_RAW_FRACTION", Cell({U(5), {}, {}, {}}), [&] { return &zero; }),
                 std::domain_error);
    // A missing base fails.
    EXPECT_THROW(ApplyCounterFormula("PERF_SAMPLE_FRACTION", Cell(later, &before), [] { return nullptr; }),
                 std::runtime_error);

    // A 32-bit counter that wrapped starts again, as after a restart (below).
    TSample high{U(4294967000), U(0), U(0), {}};
    TSample wrapped{U(296), U(1000000000), U(0), {}};
    EXPECT_EQ(ApplyCounterFormula("PERF_COUNTER_COUNTER", Cell(wrapped, &high), nullptr), TWmiValue::Int(0));

    // Texts holding numbers count as numbers (as remote WMI sends 64-bit values).
    TSample textBefore{TWmiValue::Text("1000"), TWmiValue::Text("5000000000"), {}, {}};
    TSample textLater{TWmiValue::Text("1600"), TWmiValue::Text("7000000000"), {}, {}};
    EXPECT_DOUBLE_EQ(ApplyCounterFormula("PERF_COUNTER_COUNTER", Cell(textLater, &textBefore), nullptr).AsDouble(),
                     300);
    TSample word{TWmiValue::Text("many"), U(1), U(1), {}};
    EXPECT_THROW(ApplyCounterFormula("PERF_COUNTER_COUNTER", Cell(word, &before), nullptr), std::runtime_error);

    // A previous sample without a value makes the result Null, as variant arithmetic does.
    TSample nullBefore{TWmiValue::Null(), U(0), U(0), {}};
    EXPECT_TRUE(ApplyCounterFormula("PERF_COUNTER_COUNTER", Cell(later, &nullBefore), nullptr).IsNull());
}

TEST(WmiCounterFormulas, VariantArithmetic) {
    EXPECT_EQ(VarSub(TWmiValue::Int(5), U(7)), TWmiValue::Int(-2));
    EXPECT_EQ(VarSub(U(18446744073709551615ull), U(0)).Kind(), TWmiKind::Double);
    EXPECT_EQ(VarMul(TWmiValue::Int(4611686018427387904), TWmiValue::Int(4)).Kind(), TWmiKind::Double);
    EXPECT_EQ(VarAdd(TWmiValue(), TWmiValue::Text(" 12 ")), TWmiValue::Int(12));
    EXPECT_EQ(VarDiv(TWmiValue::Int(1), TWmiValue::Int(4)), TWmiValue::Double(0.25));
    EXPECT_TRUE(VarDiv(TWmiValue::Null(), TWmiValue::Int(0)).IsNull());
    EXPECT_THROW(VarDiv(TWmiValue::Int(0), TWmiValue::Int(0)), std::domain_error);

    const struct {
        TWmiValue value;
        int64_t expected;
    } whole[] = {{TWmiValue(), 0},
                 {TWmiValue::Double(2.5), 2},
                 {TWmiValue::Double(3.5), 4},
                 {TWmiValue::Double(-2.5), -2},
                 {TWmiValue::Text("12.5"), 12},
                 {TWmiValue::Text("-40"), -40},
                 {TWmiValue::Bool(true), -1},
                 {U(9007199254740993ull), 9007199254740993ll}};
    for (const auto& w : whole)
        EXPECT_EQ(VarToInt64(w.value), w.expected) << w.value.ToText();
    for (const TWmiValue& bad : {TWmiValue::Null(), TWmiValue::Text("x"), U(18446744073709551615ull),
                                 TWmiValue::Double(1e30), TWmiValue::Array({})})
        EXPECT_THROW(VarToInt64(bad), std::exception) << bad.ToText();
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(59.6), 60);
}

} // namespace

// A machine that restarted between two samples answers counters from their start again, and its
// performance clock from its boot: every rate starts over as from a first sample, never a busy
// share of hundreds of percent or a negative rate.
TEST(WmiCounterFormulas, ARateOverARestartStartsAgainAsFromAFirstSample) {
    const char* rateTypes[] = {"PERF_COUNTER_COUNTER", "PERF_COUNTER_BULK_COUNT", "PERF_100NSEC_TIMER",
                               "PERF_100NSEC_TIMER_INV", "PERF_SAMPLE_FRACTION",
                               "PERF_COUNTER_100NS_QUEUELEN_TYPE", "PERF_PRECISION_100NS_TIMER",
                               "PERF_AVERAGE_TIMER"};
    const TSample before{U(900000000), U(5000000000), U(200000000), {}};
    const struct {
        const char* what;
        TSample after;
    } restarts[] = {
        // The counter from its start, the wall clock on (the test server's restart, a wrap).
        {"counter started again", {U(100000000), U(7000000000), U(220000000), {}}},
        // Both counter and performance clock from the boot.
        {"clock started again", {U(100000000), U(1000000), U(220000000), {}}},
        // A counter that kept counting under a clock set back.
        {"wall clock set back", {U(950000000), U(7000000000), U(100000000), {}}},
    };
    TDataValue base = BaseCell(U(200), U(100));
    for (const auto& restart : restarts)
        for (const char* type : rateTypes) {
            TDataValue cell = Cell(restart.after, &before);
            EXPECT_EQ(ApplyCounterFormula(type, cell, [&] { return &base; }), TWmiValue::Int(0))
                << type << ", " << restart.what;
        }
}

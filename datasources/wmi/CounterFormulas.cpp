/*
 * Maps raw Windows performance-counter properties to their counter type and turns a cell's last
 * two samples into a value with that type's formula. BuildCounterTypes fills a fixed table once,
 * and CounterTypeOf looks up class;property in a case-insensitive map built from that table on
 * first use. The formulas work on TWmiValue through VarSub, VarAdd, VarMul and VarDiv. These
 * convert each operand through ToNumber into a TNumber that stays a whole number until an overflow
 * or a double operand forces floating point. ApplyCounterFormula reads the base property through
 * the caller's lookup and writes the cell's mutable LastTimerValue, so a timer's result can depend
 * on earlier calls for the same cell.
 */
#include "datasources/wmi/CounterFormulas.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>


namespace zt {

namespace {

// ApplyCounterFormula compares the looked-up type against these same strings, so a table entry and
// its formula must use identical text.
const char* const kCounter = "PERF_COUNTER_COUNTER";
const char* const kBulk = "PERF_COUNTER_BULK_COUNT";
const char* const kTimer = "PERF_100NSEC_TIMER";
const char* const kTimerInv = "PERF_100NSEC_TIMER_INV";
const char* const kSampleFraction = "PERF_SAMPLE_FRACTION";
const char* const kRawFraction = "PERF_RAW_FRACTION";
const char* const kElapsed = "PERF_ELAPSED_TIME";
const char* const kQueueLen = "PERF_COUNTER_100NS_QUEUELEN_TYPE";
const char* const kPrecision = "PERF_PRECISION_100NS_TIMER";
const char* const kAverageTimer = "PERF_AVERAGE_TIMER";
const char* const kRawCount = "PERF_COUNTER_RAWCOUNT";

// Adds one line per property, each under the class name prefixed with "Win32_PerfRawData_".
void AddLines(std::vector<TCounterTypeLine>& table, const std::string& shortClass,
              std::initializer_list<const char*> properties, const char* type) {
    for (const char* property : properties)
        table.push_back({"Win32_PerfRawData_" + shortClass, property, type});
}

// Logical and physical disks share this property set and these types.
void AddDiskLines(std::vector<TCounterTypeLine>& t, const std::string& shortClass) {
    AddLines(t, shortClass, {"DiskReadsPerSec", "DiskWritesPerSec", "DiskTransfersPerSec"}, kCounter);
    AddLines(t, shortClass, {"AvgDiskQueueLength"}, kQueueLen);
    AddLines(t, shortClass, {"PercentDiskTime"}, kPrecision);
    AddLines(t, shortClass, {"AvgDisksecPerTransfer"}, kAverageTimer);
}

void AddTcpLines(std::vector<TCounterTypeLine>& t, const std::string& shortClass) {
    AddLines(t, shortClass,
             {"SegmentsReceivedPerSec", "SegmentsSentPerSec", "SegmentsRetransmittedPerSec"}, kCounter);
}

void AddUdpLines(std::vector<TCounterTypeLine>& t, const std::string& shortClass) {
    AddLines(t, shortClass, {"DatagramsReceivedPerSec", "DatagramsSentPerSec", "DatagramsNoPortPerSec"},
             kCounter);
}

void AddIpLines(std::vector<TCounterTypeLine>& t, const std::string& shortClass) {
    AddLines(t, shortClass,
             {"FragmentsReceivedPerSec", "FragmentsCreatedPerSec", "FragmentsReassembledPerSec",
              "DatagramsSentPerSec", "DatagramsReceivedPerSec", "DatagramsForwardedPerSec"},
             kCounter);
}

// The order of these calls fixes the order of the table that CounterTypes returns.
std::vector<TCounterTypeLine> BuildCounterTypes() {
    std::vector<TCounterTypeLine> t;
    AddLines(t, "PerfProc_Process", {"PercentProcessorTime"}, kTimer);
    AddLines(t, "PerfProc_Process", {"PageFaultsPerSec"}, kCounter);
    AddLines(t, "PerfProc_Process", {"IOReadOperationsPerSec", "IOWriteOperationsPerSec"}, kBulk);
    AddLines(t, "PerfOS_Cache", {"DataFlushesPerSec", "CopyReadsPerSec"}, kCounter);
    AddLines(t, "PerfOS_Cache", {"CopyReadHitsPercent"}, kSampleFraction);
    AddLines(t, "PerfOS_Memory", {"PageReadsPerSec", "PageWritesPerSec", "PageFaultsPerSec"}, kCounter);
    AddLines(t, "PerfOS_System", {"SystemUpTime"}, kElapsed);
    AddLines(t, "PerfOS_System", {"ContextSwitchesPerSec"}, kCounter);
    AddLines(t, "PerfOS_Processor", {"PercentInterruptTime", "PercentPrivilegedTime"}, kTimer);
    AddLines(t, "PerfOS_Processor", {"PercentProcessorTime"}, kTimerInv);
    AddLines(t, "PerfOS_Processor", {"PercentUserTime"}, kTimer);
    AddLines(t, "PerfOS_Processor", {"InterruptsPerSec"}, kCounter);
    AddLines(t, "PerfNet_ServerWorkQueues", {"BytesTransferredPerSec"}, kBulk);
    AddDiskLines(t, "PerfDisk_LogicalDisk");
    AddDiskLines(t, "PerfDisk_PhysicalDisk");
    AddLines(t, "Tcpip_NetworkInterface",
             {"PacketsSentPerSec", "PacketsReceivedPerSec", "BytesSentPerSec", "BytesReceivedPerSec"},
             kCounter);
    AddTcpLines(t, "Tcpip_TCP");
    AddUdpLines(t, "Tcpip_UDP");
    AddIpLines(t, "Tcpip_IP");
    AddTcpLines(t, "Tcpip_TCPv4");
    AddUdpLines(t, "Tcpip_UDPv4");
    AddIpLines(t, "Tcpip_IPv4");
    AddLines(t, "Tcpip_NBTConnection", {"BytesReceivedPerSec", "BytesSentPerSec", "BytesTotalPerSec"},
             kBulk);
    AddLines(t, "W3SVC_WebService",
             {"GetRequestsPerSec", "PostRequestsPerSec", "PutRequestsPerSec", "HeadRequestsPerSec",
              "NotFoundErrorsPerSec"},
             kCounter);
    AddLines(t, "W3SVC_WebService", {"CurrentConnections"}, kRawCount);
    AddLines(t, "W3SVC_WebService", {"BytesReceivedPerSec", "BytesSentPerSec", "BytesTotalPerSec"}, kBulk);
    AddLines(t, "InetInfo_InternetInformationServicesGlobal", {"URICacheHitsPercent"}, kRawFraction);
    AddLines(t, "ASP_ActiveServerPages",
             {"RequestsTotal", "RequestsQueued", "RequestWaitTime", "SessionsCurrent"}, kRawCount);
    AddLines(t, "ASP_ActiveServerPages", {"RequestsPerSec", "ErrorsPerSec"}, kCounter);
    AddLines(t, "MSFtpsvc_FTPService", {"CurrentConnections"}, kRawCount);
    AddLines(t, "MSFtpsvc_FTPService", {"BytesReceivedPerSec", "BytesSentPerSec"}, kBulk);
    return t;
}

// ---- variant arithmetic ----

// A number as the formulas see it: a whole number while it stays one, else a double.
struct TNumber {
    // While Whole is set only Int carries the value; otherwise only Real does.
    bool Whole = true;
    int64_t Int = 0;
    double Real = 0;
    double AsDouble() const { return Whole ? static_cast<double>(Int) : Real; }
};

// Thrown for any operand that cannot count as a number; kind names what it was, such as "Null" or
// "Array".
[[noreturn]] void NotANumber(const char* kind) {
    throw std::runtime_error(std::string("Could not convert variant of type (") + kind +
                             ") into type (Double)");
}

// Strips spaces and tabs at both ends, then one leading '+', which from_chars would refuse: " +5 "
// becomes "5".
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return text;
}

// Tries a whole number first, so "42" stays exact. Text that is not a whole number is read as a
// double: "1e3" stops the integer parse after "1" and then reads as 1000.0, and a number beyond
// int64 also becomes a double. Empty or partly numeric text throws.
TNumber TextNumber(const std::string& text) {
    std::string_view digits = Trimmed(text);
    const char* end = digits.data() + digits.size();
    TNumber n;
    auto whole = std::from_chars(digits.data(), end, n.Int);
    if (!digits.empty() && whole.ec == std::errc() && whole.ptr == end)
        return n;
    n.Whole = false;
    auto real = std::from_chars(digits.data(), end, n.Real);
    if (digits.empty() || real.ec != std::errc() || real.ptr != end)
        NotANumber("String");
    return n;
}

// Empty counts as the whole number 0, because a default TNumber is whole and zero.
TNumber ToNumber(const TWmiValue& v) {
    TNumber n;
    switch (v.Kind()) {
    case TWmiKind::Empty:
        return n;
    case TWmiKind::Int:
        n.Int = v.AsInt();
        return n;
    case TWmiKind::UInt:
        // A UInt above INT64_MAX cannot be held as int64, so it becomes a double and may lose its
        // low bits.
        if (v.AsUInt() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            n.Int = static_cast<int64_t>(v.AsUInt());
        } else {
            n.Whole = false;
            n.Real = static_cast<double>(v.AsUInt());
        }
        return n;
    case TWmiKind::Double:
        n.Whole = false;
        n.Real = v.AsDouble();
        return n;
    case TWmiKind::Bool:
        n.Int = v.AsBool() ? -1 : 0; // a true variant counts as -1
        return n;
    case TWmiKind::Text:
        return TextNumber(v.AsText());
    // Arithmetic and VarDiv screen Null before this point, so only direct conversions such as
    // VarToInt64 and VarToDouble reach the throw.
    case TWmiKind::Null:
        NotANumber("Null");
    case TWmiKind::Array:
        NotANumber("Array");
    }
    // Reached only when Kind() returns a value outside the listed cases.
    NotANumber("Unknown");
}

TWmiValue FromNumber(const TNumber& n) {
    return n.Whole ? TWmiValue::Int(n.Int) : TWmiValue::Double(n.Real);
}

// wholeOp returns true on overflow. After an overflow, or when either side is not whole, the
// result is computed as a double: INT64_MAX + 1 gives about 9.22e18 as a double.
template <class WholeOp, class RealOp>
TWmiValue Arithmetic(const TWmiValue& a, const TWmiValue& b, WholeOp wholeOp, RealOp realOp) {
    // Null is checked before conversion, so Null combined with a text that is no number gives Null
    // without throwing.
    if (a.IsNull() || b.IsNull())
        return TWmiValue::Null();
    TNumber x = ToNumber(a), y = ToNumber(b), r;
    if (x.Whole && y.Whole && !wholeOp(x.Int, y.Int, &r.Int))
        return FromNumber(r);
    r.Whole = false;
    r.Real = realOp(x.AsDouble(), y.AsDouble());
    return FromNumber(r);
}

TWmiValue Hundred() { return TWmiValue::Int(100); }

// An empty lookup function and one that returns nullptr both mean there is no base property, and
// both throw.
const TDataValue& BaseOf(const TBaseCellLookup& baseCell) {
    const TDataValue* base = baseCell ? baseCell() : nullptr;
    if (!base)
        throw std::runtime_error("ComputeCounterValue: Base value not found");
    return *base;
}

// The change of the base property between the two samples, as whole numbers.
int64_t BaseDelta(const TBaseCellLookup& baseCell) {
    // Both samples go through VarToInt64, so a double base is rounded half to even, an empty
    // previous sample counts as 0, and Null throws.
    const TDataValue& base = BaseOf(baseCell);
    int64_t delta = 0;
    if (__builtin_sub_overflow(VarToInt64(base.Value), VarToInt64(base.PreviousValue), &delta))
        throw std::overflow_error("Integer overflow");
    return delta;
}

// A sample below the one before it: the counter or its clock started again (the machine
// restarted, or a 32-bit counter wrapped). The change between the two is no measure of anything.
bool WentBack(const TWmiValue& before, const TWmiValue& now) {
    if (before.IsEmpty() || before.IsNull() || now.IsEmpty() || now.IsNull())
        return false;
    const TNumber a = ToNumber(before), b = ToNumber(now);
    // Compares as whole numbers when both are whole, since large int64 timestamps could compare
    // equal after conversion to double.
    return a.Whole && b.Whole ? b.Int < a.Int : b.AsDouble() < a.AsDouble();
}

// Null never counts as zero; empty does, through ToNumber.
bool IsZero(const TWmiValue& v) {
    if (v.IsNull())
        return false;
    return ToNumber(v).AsDouble() == 0.0;
}

} // namespace

// Built on the first call and kept; every later call returns the same vector.
const std::vector<TCounterTypeLine>& CounterTypes() {
    static const std::vector<TCounterTypeLine> table = BuildCounterTypes();
    return table;
}

const std::string& CounterTypeOf(const std::string& className, const std::string& property) {
    // Asked for every value read: a map by "CLASS;PROPERTY" in upper case.
    static const std::unordered_map<std::string, std::string> byName = [] {
        std::unordered_map<std::string, std::string> map;
        for (const TCounterTypeLine& line : CounterTypes())
            map.emplace(UpperCase(line.Class + ";" + line.Property), line.CounterType);
        return map;
    }();
    static const std::string none;
    // An unknown pair returns a reference to the static empty string, which stays valid for the
    // caller.
    auto found = byName.find(UpperCase(className + ";" + property));
    return found == byName.end() ? none : found->second;
}

TWmiValue VarSub(const TWmiValue& a, const TWmiValue& b) {
    return Arithmetic(
        a, b, [](int64_t x, int64_t y, int64_t* r) { return __builtin_sub_overflow(x, y, r); },
        [](double x, double y) { return x - y; });
}

TWmiValue VarAdd(const TWmiValue& a, const TWmiValue& b) {
    return Arithmetic(
        a, b, [](int64_t x, int64_t y, int64_t* r) { return __builtin_add_overflow(x, y, r); },
        [](double x, double y) { return x + y; });
}

TWmiValue VarMul(const TWmiValue& a, const TWmiValue& b) {
    return Arithmetic(
        a, b, [](int64_t x, int64_t y, int64_t* r) { return __builtin_mul_overflow(x, y, r); },
        [](double x, double y) { return x * y; });
}

// Always divides as doubles, so 7 / 2 gives 3.5 and 6 / 3 gives the double 2.0. 0 / 0 and x / 0
// both throw domain_error, with different texts.
TWmiValue VarDiv(const TWmiValue& a, const TWmiValue& b) {
    if (a.IsNull() || b.IsNull())
        return TWmiValue::Null();
    double x = ToNumber(a).AsDouble(), y = ToNumber(b).AsDouble();
    if (y == 0.0)
        throw std::domain_error(x == 0.0 ? "Invalid floating point operation" : "Floating point division by zero");
    return TWmiValue::Double(x / y);
}

// Worked cases: 2.5 has floor 2, which is even, so it gives 2; 3.5 has floor 3, which is odd, so
// it gives 4; -2.5 has floor -3, and fmod gives -1, so it gives -2.
double RoundHalfEven(double value) {
    double lower = std::floor(value);
    double fraction = value - lower;
    if (fraction > 0.5)
        return lower + 1;
    if (fraction < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
}

// The large-UInt check comes before ToNumber, which would turn such a value into a double that
// then rounds instead of failing.
int64_t VarToInt64(const TWmiValue& value) {
    if (value.Kind() == TWmiKind::UInt &&
        value.AsUInt() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw std::overflow_error("Integer overflow");
    TNumber n = ToNumber(value);
    if (n.Whole)
        return n.Int;
    // Whole values returned above skip rounding; only doubles, including texts read as doubles,
    // are rounded here.
    double rounded = RoundHalfEven(n.Real);
    // 2^63 as a double is the first value out of range.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        throw std::overflow_error("Integer overflow");
    return static_cast<int64_t>(rounded);
}

// Empty is 0; Null, arrays and texts that are no number throw from ToNumber.
double VarToDouble(const TWmiValue& value) { return ToNumber(value).AsDouble(); }

// n1 is the cell's latest sample and n0 the one before. Most rate types return 0 while there is
// only one sample (n0 empty) or when a value or clock went back.
TWmiValue ApplyCounterFormula(const std::string& type, const TDataValue& cell,
                              const TBaseCellLookup& baseCell, int64_t timerResolution) {
    const TWmiValue& n1 = cell.Value;
    const TWmiValue& n0 = cell.PreviousValue;
    const TWmiValue zero = TWmiValue::Int(0);
    // The differences are taken lazily, only after the empty and restart checks have passed.
    auto deltaN = [&] { return VarSub(n1, n0); };
    auto deltaS = [&] { return VarSub(cell.Timestamp_Sys100NS, cell.PreviousTimestamp_Sys100NS); };
    // Over a restart the rate starts again from the new sample, as from a first one: the change
    // would read as hundreds of percent busy, or as a negative rate.
    auto startedAgain = [&] {
        return WentBack(n0, n1) || WentBack(cell.PreviousTimestamp_PerfTime, cell.Timestamp_PerfTime) ||
               WentBack(cell.PreviousTimestamp_Sys100NS, cell.Timestamp_Sys100NS);
    };

    // A rate per second is the counter change over the elapsed seconds of the perf-time clock: n0
    // = 1000, n1 = 1600 and a PerfTime change of 20,000,000 at frequency 10,000,000 give 2 s and
    // 300 per second.
    if (type == kCounter || type == kBulk) {
        if (n0.IsEmpty() || startedAgain())
            return zero;
        TWmiValue seconds = VarDiv(VarSub(cell.Timestamp_PerfTime, cell.PreviousTimestamp_PerfTime),
                                   cell.Frequency_PerfTime);
        return VarDiv(deltaN(), seconds);
    }
    // A timer gives the percent of the 100 ns system clock that the counter advanced, and the
    // inverse type gives the remainder: a delta of 2,500,000 over 10,000,000 gives 25 for the
    // timer and 75 for the inverse.
    if (type == kTimer || type == kTimerInv) {
        if (n0.IsEmpty() || startedAgain())
            return zero;
        TWmiValue elapsed = deltaS();
        // Below the timer's step the counter may not have moved yet, so the previous result is
        // repeated. A null elapsed time skips this test, because VarToDouble would throw on it.
        if (timerResolution > 1 && !elapsed.IsNull() && VarToDouble(elapsed) < static_cast<double>(timerResolution)) {
            if (cell.LastTimerValue.IsEmpty())
                throw std::runtime_error("ComputeCounterValue: samples closer than the timer's step");
            return cell.LastTimerValue;
        }
        TWmiValue share = VarDiv(deltaN(), elapsed);
        // LastTimerValue is mutable, which lets this store into a const cell for the next call to
        // reuse.
        cell.LastTimerValue =
            type == kTimer ? VarMul(share, Hundred()) : VarMul(VarSub(TWmiValue::Int(1), share), Hundred());
        return cell.LastTimerValue;
    }
    // A sample fraction is the counter change as a percent of the base's change: 45 over 60 gives
    // 75. A zero base change gives 0 instead of a division error.
    if (type == kSampleFraction) {
        if (n0.IsEmpty() || startedAgain())
            return zero;
        int64_t deltaB = BaseDelta(baseCell);
        if (deltaB == 0)
            return zero;
        return VarMul(VarDiv(deltaN(), TWmiValue::Int(deltaB)), Hundred());
    }
    // Uses only the latest samples, as n1 / b1 * 100.
    if (type == kRawFraction) {
        if (n1.IsEmpty())
            return zero;
        int64_t b1 = VarToInt64(BaseOf(baseCell).Value);
        // 0 over 0 reads as 0; a nonzero n1 over a zero base still reaches VarDiv, which throws.
        if (IsZero(n1) && b1 == 0)
            return zero;
        return VarMul(VarDiv(n1, TWmiValue::Int(b1)), Hundred());
    }
    // The elapsed seconds are the object timestamp minus the stored start value, divided by the
    // object frequency.
    if (type == kElapsed)
        return n1.IsEmpty() ? zero : VarDiv(VarSub(cell.Timestamp_Object, n1), cell.Frequency_Object);
    // The average queue length is the counter change over the elapsed 100 ns time.
    if (type == kQueueLen)
        return n0.IsEmpty() || startedAgain() ? zero : VarDiv(deltaN(), deltaS());
    // Gives the percent of the elapsed 100 ns time that the counter advanced.
    if (type == kPrecision)
        return n0.IsEmpty() || startedAgain() ? zero : VarDiv(VarMul(Hundred(), deltaN()), deltaS());
    // The counter change is turned into seconds with the perf frequency, then divided by the
    // base's change; a zero base change gives 0.
    if (type == kAverageTimer) {
        if (n0.IsEmpty() || startedAgain())
            return zero;
        int64_t deltaB = BaseDelta(baseCell);
        if (deltaB == 0)
            return zero;
        return VarDiv(VarDiv(deltaN(), cell.Frequency_PerfTime), TWmiValue::Int(deltaB));
    }
    // Raw counts and unknown or empty types return the latest sample unchanged.
    return n1;
}

} // namespace zt

#pragma once
// A synthetic machine for the Linux WMI backend's tests: a temporary folder that stands for "/"
// (the test writes the /proc and /sys files it needs) and fixed answers for the hooks that are no
// files (clocks, statvfs, uname...). Nothing in it comes from the machine the tests run on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datasources/wmi/provider/linux/LinuxHost.h"
#include "datasources/wmi/provider/linux/LinuxWmiProvider.h"

namespace zt::test {

class TFixtureHost : public linuxwmi::TLinuxHost {
public:
    explicit TFixtureHost(const std::string& root) : TLinuxHost(root) {}

    int64_t Monotonic = 1000LL * 1000000000; // ns
    int64_t Realtime = 1700000000LL * 1000000000;
    std::map<std::string, linuxwmi::TFsSpace> Space; // by mount point
    linuxwmi::TUname Names{"Linux", "testbox.example.org", "6.1.0-18-amd64",
                           "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "x86_64"};
    long Ticks = 100;
    long Page = 4096;
    std::string User = "alice";
    std::vector<linuxwmi::TIfAddress> IfAddresses;
    linuxwmi::TZoneInfo Zone{"Europe/Berlin", "CET", "CEST", 60, 120};
    int OffsetMinutes = 60;
    std::string LocaleName = "de_CH.UTF-8";

    int64_t MonotonicNs() const override { return Monotonic; }
    int64_t RealtimeNs() const override { return Realtime; }
    std::optional<linuxwmi::TFsSpace> StatVfs(const std::string& mountPoint) const override {
        auto found = Space.find(mountPoint);
        if (found == Space.end())
            return std::nullopt;
        return found->second;
    }
    linuxwmi::TUname Uname() const override { return Names; }
    long ClockTicks() const override { return Ticks; }
    long PageSize() const override { return Page; }
    std::string UserName() const override { return User; }
    std::vector<linuxwmi::TIfAddress> Addresses() const override { return IfAddresses; }
    linuxwmi::TZoneInfo LocalZone() const override { return Zone; }
    int UtcOffsetMinutesAt(int64_t) const override { return OffsetMinutes; }
    std::string Locale() const override { return LocaleName; }

    // Moves both clocks on.
    void Advance(double seconds) {
        Monotonic += static_cast<int64_t>(seconds * 1e9);
        Realtime += static_cast<int64_t>(seconds * 1e9);
    }
};

// Owns the temporary root and the provider over it.
class TLinuxTree {
public:
    TLinuxTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-linux-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        host_ = std::make_shared<TFixtureHost>(root_);
        provider_ = std::make_shared<TLinuxWmiProvider>(host_);
    }
    ~TLinuxTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TLinuxTree(const TLinuxTree&) = delete;
    TLinuxTree& operator=(const TLinuxTree&) = delete;

    TFixtureHost& Host() { return *host_; }
    TLinuxWmiProvider& Provider() { return *provider_; }
    const std::string& Root() const { return root_; }

    // Writes the file at a machine path ("/proc/stat"), creating its folders.
    void Write(const std::string& path, const std::string& text) {
        std::filesystem::path file = root_ + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    void Folder(const std::string& path) { std::filesystem::create_directories(root_ + path); }
    void Link(const std::string& path, const std::string& target) {
        std::filesystem::path file = root_ + path;
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file);
        std::filesystem::create_symlink(target, file);
    }
    void Remove(const std::string& path) { std::filesystem::remove_all(root_ + path); }

    std::vector<TWmiObject> Query(const std::string& wql) { return ExecWql(*provider_, wql); }

private:
    std::string root_;
    std::shared_ptr<TFixtureHost> host_;
    std::shared_ptr<TLinuxWmiProvider> provider_;
};

// The value of a property as a number (UInt, Int or Double); fails the test otherwise.
inline double Number(const TWmiObject& object, const std::string& property) {
    const TWmiValue* value = object.Find(property);
    if (!value) {
        ADD_FAILURE() << "no property " << property;
        return -1;
    }
    switch (value->Kind()) {
    case TWmiKind::UInt:
        return static_cast<double>(value->AsUInt());
    case TWmiKind::Int:
        return static_cast<double>(value->AsInt());
    case TWmiKind::Double:
        return value->AsDouble();
    default:
        ADD_FAILURE() << property << " is no number: '" << value->ToText() << "'";
        return -1;
    }
}

inline std::string Text(const TWmiObject& object, const std::string& property) {
    const TWmiValue* value = object.Find(property);
    if (!value) {
        ADD_FAILURE() << "no property " << property;
        return {};
    }
    return value->IsNull() ? "<null>" : value->ToText();
}

// The object whose property has that text, or nullptr.
inline const TWmiObject* FindBy(const std::vector<TWmiObject>& objects, const std::string& property,
                                const std::string& text) {
    for (const auto& object : objects)
        if (const TWmiValue* value = object.Find(property))
            if (!value->IsNull() && value->ToText() == text)
                return &object;
    return nullptr;
}

// The published performance-counter formulas, applied to two answers for one object.
struct TTwoSamples {
    const TWmiObject& Before;
    const TWmiObject& After;

    double Delta(const std::string& p) const { return Number(After, p) - Number(Before, p); }
    double Seconds() const {
        return Delta("Timestamp_PerfTime") / Number(After, "Frequency_PerfTime");
    }
    // PERF_COUNTER_COUNTER and _BULK_COUNT: per second.
    double Rate(const std::string& p) const { return Delta(p) / Seconds(); }
    // PERF_100NSEC_TIMER and PERF_PRECISION_100NS_TIMER: percent of the interval.
    double Timer(const std::string& p) const {
        return Delta(p) / Delta("Timestamp_Sys100NS") * 100;
    }
    // PERF_100NSEC_TIMER_INV.
    double InverseTimer(const std::string& p) const {
        return (1 - Delta(p) / Delta("Timestamp_Sys100NS")) * 100;
    }
    // PERF_COUNTER_100NS_QUEUELEN_TYPE.
    double QueueLength(const std::string& p) const {
        return Delta(p) / Delta("Timestamp_Sys100NS");
    }
    // PERF_AVERAGE_TIMER: seconds per operation.
    double AverageTimer(const std::string& p) const {
        return Delta(p) / Number(After, "Frequency_PerfTime") / Delta(p + "_Base");
    }
};

// PERF_ELAPSED_TIME: seconds since the counter's start.
inline double Elapsed(const TWmiObject& object, const std::string& p) {
    return (Number(object, "Timestamp_Object") - Number(object, p)) /
           Number(object, "Frequency_Object");
}

inline const std::string kTiming =
    ", Timestamp_Object, Timestamp_PerfTime, Timestamp_Sys100NS, Frequency_Object, "
    "Frequency_PerfTime, Frequency_Sys100NS";

} // namespace zt::test

#pragma once
// An alarm engine that links a fixed number of stand-in alarms to every metric and records
// every link, check and unlink (registers itself as the alarm port).
#include "console/core/ports/IAlarmPort.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zt::test {

struct TRecordedCheck {
    TMetric* Metric;
    double Time;
    std::int64_t SteadyMs;
    float Value;
    bool AlarmListLockHeld; // AlarmListLock was held by the calling thread
};

// A stand-in connection alarm (lost: kind 2, restored: kind 3).
struct TFakeConnectionAlarm {
    int Kind = 2;
    bool Enabled = true;
    bool Individual = false;            // false: covers every connection of ConnectionType
    std::string ConnectionType;         // the package
    std::vector<std::string> Connections; // the connections an individual alarm names
    int Priority = 3;                   // 1 low, 2 medium, 3 high
};

struct TLoggedAlarm {
    std::string Connection;
    std::string Message;
    const TFakeConnectionAlarm* Alarm;
    bool AlarmListLockHeld; // with ProbeAlarmListLock
};

class FakeAlarms final : public IAlarmPort {
public:
    FakeAlarms();  // registers itself
    ~FakeAlarms() override;

    void LinkMetricAlarms(TMetric& metric) override;
    void CheckAlarmConditions(ILiveConnectionPort& connection, TMetric& metric, double time,
                              std::int64_t steadyMs, float value) override;
    void UnlinkMetric(TMetric& metric) override;
    std::vector<TAlarm*> CollectConnectionAlarms(TLiveConnection& connection, int kind) override;
    // Records the entry; like the real log it raises the connection's NewAlarmCounts, sets its
    // refresh thread's AlarmActionsPending and queues one pop-up with the message.
    void AddToAlarmLog(const std::string& connection, const std::string& message, TAlarm* alarm,
                       TMetric* metric, double time) override;
    void AddToAlarmTotals(const std::array<std::uint32_t, 3>& counts) override;

    // Set before the connection runs.
    std::vector<TFakeConnectionAlarm> ConnectionAlarms;
    std::vector<TLoggedAlarm> Logged() const;
    std::vector<std::string> LoggedMessages() const;
    std::array<std::uint32_t, 3> Totals() const;

    int AlarmsPerMetric = 1;
    // Record whether AlarmListLock is held at each check and unlink (costs a thread each).
    bool ProbeAlarmListLock = false;

    std::vector<TMetric*> Linked() const;
    std::vector<TRecordedCheck> Checks() const;
    std::vector<const TMetric*> Unlinked() const; // may point to freed metrics: compare only
    std::vector<bool> UnlinkedUnderLock() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    char token_ = 0; // the stand-in alarm's address
    std::vector<TMetric*> linked_;
    std::vector<TRecordedCheck> checks_;
    std::vector<const TMetric*> unlinked_;
    std::vector<bool> unlinkedUnderLock_;
    std::vector<TLoggedAlarm> logged_;
    std::array<std::uint32_t, 3> totals_{};
};

} // namespace zt::test

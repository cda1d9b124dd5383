#pragma once
// An alarm engine that links a fixed number of stand-in alarms to every metric and records
// every link, check and unlink (registers itself as the alarm port).
#include "console/core/ports/IAlarmPort.h"

#include <mutex>
#include <vector>

namespace zt::test {

struct TRecordedCheck {
    TMetric* Metric;
    double Time;
    float Value;
    bool AlarmListLockHeld; // AlarmListLock was held by the calling thread
};

class FakeAlarms final : public IAlarmPort {
public:
    FakeAlarms();  // registers itself
    ~FakeAlarms() override;

    void LinkMetricAlarms(TMetric& metric) override;
    void CheckAlarmConditions(ILiveConnectionPort& connection, TMetric& metric, double time,
                              float value) override;
    void UnlinkMetric(TMetric& metric) override;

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
};

} // namespace zt::test

#include "tests/support/FakeAlarms.h"

#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"

#include <thread>

namespace zt::test {

namespace {

// Whether this thread holds AlarmListLock: another thread cannot take it then.
bool AlarmListLockHeldHere() {
    ProgramLocks* locks = Locks();
    if (!locks)
        return false;
    bool otherGotIt = false;
    std::thread([&] {
        otherGotIt = locks->AlarmListLock.TryEnter();
        if (otherGotIt)
            locks->AlarmListLock.Leave();
    }).join();
    return !otherGotIt;
}

} // namespace

FakeAlarms::FakeAlarms() { SetAlarmPort(this); }
FakeAlarms::~FakeAlarms() { SetAlarmPort(nullptr); }

void FakeAlarms::LinkMetricAlarms(TMetric& metric) {
    std::lock_guard hold(mutex_);
    linked_.push_back(&metric);
    metric.Alarms.assign(static_cast<size_t>(AlarmsPerMetric), reinterpret_cast<TAlarm*>(&token_));
}

void FakeAlarms::CheckAlarmConditions(ILiveConnectionPort&, TMetric& metric, double time,
                                      float value) {
    const bool held = ProbeAlarmListLock && AlarmListLockHeldHere();
    std::lock_guard hold(mutex_);
    checks_.push_back({&metric, time, value, held});
}

void FakeAlarms::UnlinkMetric(TMetric& metric) {
    const bool held = ProbeAlarmListLock && AlarmListLockHeldHere();
    std::lock_guard hold(mutex_);
    unlinked_.push_back(&metric);
    unlinkedUnderLock_.push_back(held);
    metric.Alarms.clear();
}

std::vector<TMetric*> FakeAlarms::Linked() const {
    std::lock_guard hold(mutex_);
    return linked_;
}

std::vector<TRecordedCheck> FakeAlarms::Checks() const {
    std::lock_guard hold(mutex_);
    return checks_;
}

std::vector<const TMetric*> FakeAlarms::Unlinked() const {
    std::lock_guard hold(mutex_);
    return unlinked_;
}

std::vector<bool> FakeAlarms::UnlinkedUnderLock() const {
    std::lock_guard hold(mutex_);
    return unlinkedUnderLock_;
}

void FakeAlarms::Clear() {
    std::lock_guard hold(mutex_);
    linked_.clear();
    checks_.clear();
    unlinked_.clear();
    unlinkedUnderLock_.clear();
}

} // namespace zt::test

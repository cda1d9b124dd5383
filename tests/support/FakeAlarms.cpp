#include "tests/support/FakeAlarms.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RefreshThread.h"
#include "tests/support/LockProbe.h"

#include <algorithm>
#include <thread>

namespace zt::test {

namespace {

// Whether this thread holds AlarmListLock: another thread cannot take it then.
bool AlarmListLockHeldHere() {
    // With no ProgramLocks registered there is no lock to hold, so the answer is false.
    ProgramLocks* locks = LocksOrNull();
    if (!locks)
        return false;
    return HeldHere(locks->AlarmListLock);
}

} // namespace

FakeAlarms::FakeAlarms() { SetAlarmPort(this); }
FakeAlarms::~FakeAlarms() { SetAlarmPort(nullptr); }

void FakeAlarms::LinkMetricAlarms(TMetric& metric) {
    std::lock_guard hold(mutex_);
    linked_.push_back(&metric);
    // Every slot holds the same token_ address, so a test can recognise the linked alarms by
    // pointer; AlarmsPerMetric 0 leaves the list empty.
    metric.Alarms.assign(static_cast<size_t>(AlarmsPerMetric), reinterpret_cast<TAlarm*>(&token_));
}

void FakeAlarms::CheckAlarmConditions(ILiveConnectionPort&, TMetric& metric, double time,
                                      std::int64_t steadyMs, float value) {
    // The probe runs before mutex_ is taken, so mutex_ is not held while the probe's thread works.
    const bool held = ProbeAlarmListLock && AlarmListLockHeldHere();
    std::lock_guard hold(mutex_);
    checks_.push_back({&metric, time, steadyMs, value, held});
}

void FakeAlarms::UnlinkMetric(TMetric& metric) {
    const bool held = ProbeAlarmListLock && AlarmListLockHeldHere();
    std::lock_guard hold(mutex_);
    unlinked_.push_back(&metric);
    unlinkedUnderLock_.push_back(held);
    // Emptying Alarms mirrors the link, so a metric that is linked again starts from a fresh list.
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

std::vector<TAlarm*> FakeAlarms::CollectConnectionAlarms(TLiveConnection& connection, int kind) {
    std::vector<TAlarm*> alarms;
    for (auto& alarm : ConnectionAlarms) {
        const auto& names = alarm.Connections;
        // An individual alarm must list the connection by name; any other alarm matches every
        // connection whose PackageName equals its ConnectionType.
        const bool covers =
            alarm.Individual
                ? std::find(names.begin(), names.end(), connection.Name) != names.end()
                : alarm.ConnectionType == connection.PackageName;
        if (alarm.Kind == kind && alarm.Enabled && covers)
            alarms.push_back(reinterpret_cast<TAlarm*>(&alarm));
    }
    return alarms;
}

void FakeAlarms::AddToAlarmLog(const std::string& connection, const std::string& message,
                               TAlarm* alarm, TMetric*, double) {
    const bool held = ProbeAlarmListLock && AlarmListLockHeldHere();
    // alarm is either null or one of the pointers handed out by CollectConnectionAlarms.
    const auto* entry = reinterpret_cast<const TFakeConnectionAlarm*>(alarm);
    {
        // The entry is recorded and mutex_ released before the live connection is looked up, so
        // FindLiveConnection and AddPopup run with mutex_ free.
        std::lock_guard hold(mutex_);
        logged_.push_back({connection, message, entry, held});
    }
    TLiveConnection* live = FindLiveConnection(connection);
    // An unknown connection name still leaves its record in the log.
    if (!live)
        return;
    // The priority is clamped to 1..3 and turned into an index: priority 1 gives slot 0, priority
    // 5 gives slot 2, and a null alarm counts as priority 3, which is slot 2.
    const int slot = std::clamp(entry ? entry->Priority : 3, 1, 3) - 1;
    ++live->NewAlarmCounts[static_cast<size_t>(slot)];
    if (live->RefreshThread)
        live->RefreshThread->AlarmActionsPending = true;
    if (live->AlarmActionsStack)
        live->AlarmActionsStack->AddPopup(message, "");
}

void FakeAlarms::AddToAlarmTotals(const std::array<std::uint32_t, 3>& counts) {
    std::lock_guard hold(mutex_);
    // Totals add up across calls until Clear resets them.
    for (size_t i = 0; i < counts.size(); ++i)
        totals_[i] += counts[i];
}

std::vector<TLoggedAlarm> FakeAlarms::Logged() const {
    std::lock_guard hold(mutex_);
    return logged_;
}

std::vector<std::string> FakeAlarms::LoggedMessages() const {
    std::lock_guard hold(mutex_);
    std::vector<std::string> messages;
    for (const auto& entry : logged_)
        messages.push_back(entry.Message);
    return messages;
}

std::array<std::uint32_t, 3> FakeAlarms::Totals() const {
    std::lock_guard hold(mutex_);
    return totals_;
}

void FakeAlarms::Clear() {
    std::lock_guard hold(mutex_);
    logged_.clear();
    totals_ = {};
    linked_.clear();
    checks_.clear();
    unlinked_.clear();
    unlinkedUnderLock_.clear();
}

} // namespace zt::test

/*
 * Implements the history recorder and the group bookkeeping of the fake live connection. Readings
 * are appended and copied under the history's mutex. The group lists are plain vectors that change
 * in place.
 */
#include "tests/support/FakeLiveConnection.h"

#include <algorithm>

namespace zt::test {

void FakeHistory::Add(int historyId, bool textual, const QVariant& value, std::uint8_t severity,
                      double time) {
    std::lock_guard hold(mutex_);
    readings_.push_back({historyId, textual, value, severity, time});
}

std::vector<TRecordedReading> FakeHistory::Readings() const {
    std::lock_guard hold(mutex_);
    return readings_;
}

std::vector<std::string> FakeHistory::Lines() const {
    std::vector<std::string> lines;
    // Lines works on a copy from Readings, so the text is formatted with the mutex free;
    // std::to_string prints the uint8_t severity as a number.
    for (const TRecordedReading& reading : Readings())
        lines.push_back(std::to_string(reading.HistoryId) + " " +
                        std::to_string(reading.Severity) + " " +
                        reading.Value.toString().toStdString());
    return lines;
}

void FakeHistory::Clear() {
    std::lock_guard hold(mutex_);
    readings_.clear();
}

FakeLiveConnection::FakeLiveConnection(std::string name) : Name(std::move(name)) {}

void FakeLiveConnection::AddGroupLeader(TMetric* parent) {
    // A parent is listed only once, however often it is added.
    if (std::find(GroupLeaders.begin(), GroupLeaders.end(), parent) == GroupLeaders.end())
        GroupLeaders.push_back(parent);
}

// Pending metrics are not checked for duplicates, so adding one twice lists it twice.
void FakeLiveConnection::AddPendingGroupMetric(TMetric* sub) { PendingGroupMetrics.push_back(sub); }

void FakeLiveConnection::ForgetGroupMetric(TMetric* metric) {
    // std::erase removes every occurrence from both lists; a metric in neither leaves both
    // unchanged.
    std::erase(GroupLeaders, metric);
    std::erase(PendingGroupMetrics, metric);
}

} // namespace zt::test

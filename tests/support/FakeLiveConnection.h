/*
 * Declares the fake live connection and its history store. Each getter answers from a public field
 * that tests set directly, and the values read across threads are atomics. HistoryData points at
 * the connection's own FakeHistory by default, so readings passed to GetHistoryData()->Add end up
 * in History and can be read back through Readings or Lines.
 */
#pragma once
// A live connection as the metric model sees it, with a history store that records every
// reading handed to it.
#include "console/core/ports/IHistoryPort.h"
#include "console/core/ports/ILiveConnectionPort.h"

#include <QVariant>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zt::test {

// One Add call, kept with every argument it received.
struct TRecordedReading {
    int HistoryId;
    bool Textual;
    QVariant Value;
    std::uint8_t Severity;
    double Time;
};

class FakeHistory final : public IHistoryPort {
public:
    void Add(int historyId, bool textual, const QVariant& value, std::uint8_t severity,
             double time) override;
    std::vector<TRecordedReading> Readings() const;
    // "<id> <severity> <value>" per reading, oldest first.
    std::vector<std::string> Lines() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<TRecordedReading> readings_;
};

class FakeLiveConnection final : public ILiveConnectionPort {
public:
    explicit FakeLiveConnection(std::string name = "S1");

    std::string GetName() const override { return Name; }
    std::uint64_t GetConnectionSerial() const override { return Serial; }
    int GetCycleCounter() const override { return CycleCounter; }
    std::int64_t GetSteadyMs() const override { return SteadyMs; }
    bool GetConnectionRefreshRequest() const override { return ConnectionRefreshRequest; }
    bool GetRefreshInProgress() const override { return RefreshInProgress; }
    IHistoryPort* GetHistoryData() const override { return HistoryData; }
    void AddGroupLeader(TMetric* parent) override;
    void AddPendingGroupMetric(TMetric* sub) override;
    void ForgetGroupMetric(TMetric* metric) override;
    std::vector<IHolderPort*> GetComponents() const override { return Components; }

    std::string Name;
    // Each instance draws its own serial at construction.
    std::uint64_t Serial = NewConnectionSerial(); // a new one stands for connecting again
    // The cycle count starts at 1, not 0.
    std::atomic<int> CycleCounter{1};
    std::atomic<std::int64_t> SteadyMs{0};
    std::atomic<bool> ConnectionRefreshRequest{false};
    std::atomic<bool> RefreshInProgress{false};
    FakeHistory History;
    // A test can point this elsewhere or set it to null, and GetHistoryData then answers that
    // value instead of History.
    IHistoryPort* HistoryData = &History;
    std::vector<TMetric*> GroupLeaders;
    std::vector<TMetric*> PendingGroupMetrics;
    std::vector<IHolderPort*> Components;
};

} // namespace zt::test

#pragma once
// The dialogs that leave requests with a refresh thread: records every answer (registers itself).
#include "console/core/ports/IRequestDialogPort.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zt::test {

struct TReceivedAnswer {
    std::string Receiver; // "ReceiveInstances", "ReceiveAlarmInstances", "ReceiveMetricBounds",
                          // "LoadHistoryFromDisk"
    std::vector<std::string> Instances;
    bool WantMinimum = false, WantMaximum = false;
    std::optional<double> Minimum, Maximum;
    TLiveConnection* Connection = nullptr;
    std::string Object; // of the request answered
    std::uint64_t RequestId = 0;
};

class FakeRequestDialogs final : public IRequestDialogPort {
public:
    FakeRequestDialogs();  // registers itself
    ~FakeRequestDialogs() override;

    void ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                          const std::vector<std::string>& instances) override;
    void ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                               const std::vector<std::string>& instances) override;
    void ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                             const std::optional<double>& minimum,
                             const std::optional<double>& maximum) override;
    void LoadHistoryFromDisk(TLiveConnection& live) override;

    // Runs after each answer is recorded (in the GUI thread).
    std::function<void(const TReceivedAnswer&)> OnAnswer;

    std::vector<TReceivedAnswer> Answers() const;
    int Count(const std::string& receiver) const;

private:
    void Record(TReceivedAnswer answer);

    mutable std::mutex mutex_;
    std::vector<TReceivedAnswer> answers_;
};

} // namespace zt::test

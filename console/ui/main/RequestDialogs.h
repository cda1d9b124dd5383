#pragma once
// TRequestDialogs: where the refresh threads' answers to dialog requests go (IRequestDialogPort):
// history reads to the history viewer, the alarm wizard's instance lists to the wizard page that
// asked, the metric properties dialog's instances and bounds to that dialog. Each answer goes
// to its hook; an empty hook drops it (nobody is waiting).
//
// Threads: GUI thread only, as the port says. Registers itself; unregisters on destruction.
#include "console/core/ports/IRequestDialogPort.h"

#include <functional>

namespace zt {

class TRequestDialogs final : public IRequestDialogPort {
public:
    TRequestDialogs();
    ~TRequestDialogs() override;
    TRequestDialogs(const TRequestDialogs&) = delete;
    TRequestDialogs& operator=(const TRequestDialogs&) = delete;

    void ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                          const std::vector<std::string>& instances) override;
    void ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                               const std::vector<std::string>& instances) override;
    void ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                             const std::optional<double>& minimum,
                             const std::optional<double>& maximum) override;
    void LoadHistoryFromDisk(TLiveConnection& live) override;

    std::function<void(TLiveConnection&, const TInstancesRequest&, const std::vector<std::string>&)>
        Instances;
    std::function<void(TLiveConnection&, const TInstancesRequest&, const std::vector<std::string>&)>
        AlarmInstances;
    std::function<void(TLiveConnection&, const TBoundsRequest&, const std::optional<double>&,
                       const std::optional<double>&)>
        MetricBounds;
    std::function<void(TLiveConnection&)> HistoryRead;
};

} // namespace zt

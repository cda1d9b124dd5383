#pragma once
// The dialogs that leave requests with a refresh thread and get the answers back: the metric
// properties dialog (instances and bounds, tag "MetricProperties"), the alarm wizard
// (instances, tag "AddAlarmSelectMetric") and the history viewer (a history read while the
// thread is paused). Every operation runs in the GUI thread.
#include <optional>
#include <string>
#include <vector>

namespace zt {

class TLiveConnection;
struct TBoundsRequest;
struct TInstancesRequest;

inline constexpr const char* MetricPropertiesRequester = "MetricProperties";
inline constexpr const char* AlarmWizardRequester = "AddAlarmSelectMetric";

class IRequestDialogPort {
public:
    virtual ~IRequestDialogPort() = default;

    // The metric properties dialog's instance list (empty when the plug-in call failed), with
    // the connection and the request it answers, so that a late answer is told from the one
    // awaited.
    virtual void ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                                  const std::vector<std::string>& instances) = 0;
    // The alarm wizard's instance list, with the connection it came from and the request it
    // answers.
    virtual void ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                                       const std::vector<std::string>& instances) = 0;
    // The bounds the metric properties dialog asked for, with the connection and the request;
    // a bound that was not asked for, or whose plug-in call failed, is empty.
    virtual void ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                                     const std::optional<double>& minimum,
                                     const std::optional<double>& maximum) = 0;
    // The history viewer reads the history of the paused connection from disk.
    virtual void LoadHistoryFromDisk(TLiveConnection& live) = 0;
};

IRequestDialogPort& RequestDialogs(); // throws std::logic_error when none is registered
IRequestDialogPort* RequestDialogsOrNull();
void SetRequestDialogPort(IRequestDialogPort* port);

} // namespace zt

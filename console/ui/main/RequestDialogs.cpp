/*
 * Forwards each answer that arrives through the request-dialog port to the matching std::function
 * hook, and drops it when that hook is empty. The constructor registers the object as the port.
 * The destructor clears that registration only while this object is still the registered one.
 */
#include "console/ui/main/RequestDialogs.h"

namespace zt {

TRequestDialogs::TRequestDialogs() { SetRequestDialogPort(this); }

TRequestDialogs::~TRequestDialogs() {
    // Another instance may have registered since; clearing without this check would unhook that
    // one.
    if (RequestDialogsOrNull() == this)
        SetRequestDialogPort(nullptr);
}

void TRequestDialogs::ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                                       const std::vector<std::string>& instances) {
    if (Instances)
        Instances(live, request, instances);
}

void TRequestDialogs::ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                                            const std::vector<std::string>& instances) {
    if (AlarmInstances)
        AlarmInstances(live, request, instances);
}

void TRequestDialogs::ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                                          const std::optional<double>& minimum,
                                          const std::optional<double>& maximum) {
    if (MetricBounds)
        MetricBounds(live, request, minimum, maximum);
}

void TRequestDialogs::LoadHistoryFromDisk(TLiveConnection& live) {
    if (HistoryRead)
        HistoryRead(live);
}

} // namespace zt

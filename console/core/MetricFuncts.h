#pragma once
// The metric routines of one live connection: taking readings, keeping "<All Instances>"
// metrics in step with the instances the datasource reports, widening and fetching bounds.
#include "common/BoundedNumber.h"
#include "common/PluginAbi.h"
#include "console/core/Metrics.h"

#include <QVariant>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zt {

class IHolderPort;
class ILiveConnectionPort;
struct TCallSite;

// Asks the datasource for one of metric's bounds at site and keeps what the answer means for
// the metric: answered or not (an unanswered bound is no bound, see TMetric::MaxAnswered),
// and a failure written to site's log only when the last ask did not fail as well.
std::optional<double> ReadMetricBound(const TCallSite& site, TMetric& metric, bool maximum);

// Alarm limits and the readings compared with them are 32-bit floats.
inline constexpr TRealRange AlarmReadingRange{-double(std::numeric_limits<float>::max()),
                                              double(std::numeric_limits<float>::max())};
// A reading as the alarm conditions take it: a number when finite, a text only when all of it
// is one as the program reads numbers (common/BoundedNumber: no "nan", "inf" or "1,5"); held
// to AlarmReadingRange. Nothing for anything else, which checks no alarm.
std::optional<float> AlarmReadingNumber(const QVariant& value);

class TMetricFuncts {
public:
    explicit TMetricFuncts(ILiveConnectionPort* connection) : Connection(connection) {}

    ILiveConnectionPort* Connection;

    // Takes one reading of metric, graded by the binder. For a plain metric values holds one
    // value and bandIndexes[0] its band among the metric's own thresholds; for an
    // "<All Instances>" metric the three arrays run in parallel, one element per instance,
    // and the bands are those of thresholds (the parent's). An invalid reading is stored
    // with severity 0 and tests no alarm.
    void AcceptValues(IHolderPort* component, TMetric* metric, const TThresholds& thresholds,
                      bool valid, const std::vector<QVariant>& values,
                      const std::vector<std::string>& instanceNames,
                      const std::vector<int>& bandIndexes);
    // The same for one value of a plain metric, graded into band bandIndex of its own
    // thresholds (-1: none). An "<All Instances>" metric takes no reading this way. time, when
    // given, is the holder's refresh the reading belongs to (see TReadingTime); else the clock
    // is read and the line goes to the store at once.
    void AcceptValue(IHolderPort* component, TMetric* metric, bool valid, const QVariant& value,
                     int bandIndex, TReadingTime* time = nullptr);
    // Makes parent's sub-metrics match the instance names: frees those not named, creates
    // the missing ones in the order given.
    void SyncInstances(TMetric* parent, const std::vector<std::string>& instanceNames);
    // Sets up a new sub-metric of parent for the instance name.
    void CopySettingsToInstance(TMetric* parent, TMetric* sub, const std::string& instanceName);
    // Widens the automatic bounds, and the datasource bounds that have not answered, to take
    // value in.
    void GrowBounds(TMetric* metric, double value);
    // Fetches the bounds that come from the datasource and are stale or still unanswered. A
    // bound changes only when the datasource answered with a number (ReadMetricBound).
    void RefreshBoundsFromDatasource(TMetric* metric, IHolderPort* component);
    // The alarms view's two walks over what the connection shows, both made in the GUI thread
    // beside the running refresh thread: they read the holders' own metric lists (changed in
    // the GUI thread only) and reach an "<All Instances>" metric's sub-metrics, which the
    // refresh thread adds and frees, through the history-id registry. No holder lock is taken,
    // so both may run under AlarmListLock.
    // True when a holder of the connection shows that metric (instance "N/A" stands for none).
    bool IsMetricShown(const std::string& dataset, const std::string& object,
                       const std::string& displayName, const std::string& instance) const;
    // Clears AlarmsLinked, under AlarmListLock, of every metric of the connection's holders of
    // that dataset and object with that display name and of each sub-metric of such an
    // "<All Instances>" metric: they link their alarms again at their next value.
    void ClearAlarmLinks(const std::string& dataset, const std::string& object,
                         const std::string& displayName) const;

    // The alarm engine's part (through IAlarmPort; nothing without one).
    void LinkMetricAlarms(TMetric* metric);
    void CheckAlarmConditions(TMetric* metric, TDateTime time, float value);

private:
    void TakeReading(ILiveConnectionPort* connection, TMetric* metric,
                     const TMetric& groupSubject, const TThresholds& bands, bool valid,
                     const QVariant& value, int bandIndex, TReadingTime* time = nullptr);
    void RefreshBound(TMetric* metric, IHolderPort* component, bool maximum);
};

} // namespace zt

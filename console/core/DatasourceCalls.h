#pragma once
// The console's one path for the reading calls into a datasource plug-in: a value, the list of
// instances, a bound. Each finds the datasource by name right before the call (the loaded list
// may change between cycles), answers "Datasource "<name>" is not loaded." when it is gone,
// makes the call inside a hold of DatasourceCallLock and asks for the plug-in's last error in
// that same hold (TDatasource does both), writes the debug line of a call that answered and,
// when the site names a log, the data-retrieval log line of one that failed.
//
// The refresh thread, the metric model and the widget holders all read through here; none of
// them takes the call lock or calls a plug-in itself. Any thread.
#include "common/BoundedNumber.h"
#include "common/PluginAbi.h"
#include "console/core/Datasource.h"
#include "console/core/MiscFuncts.h"

#include <QVariant>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zt {

// Where a reading call goes, and where its failure is logged.
struct TCallSite {
    std::string Datasource;
    std::string Connection;
    std::string Dataset;
    std::string Object;
    // The data-retrieval log a failure goes to; none: the caller says nothing of it.
    std::optional<TMiscFuncts> Log;
};

// A value as the widgets take it: numbers as double, texts as text, nothing as null. A failure
// answers nullopt with error set (logged as it is).
std::optional<QVariant> ReadValue(const TCallSite& site, const std::string& metric,
                                  const std::string& instance, std::string& error);
// One value of a site: a metric and its instance (both outlive the read).
struct TValueKey {
    const std::string* Metric = nullptr;
    const std::string* Instance = nullptr;
};
// Several values of one site, as ReadValue reads each, with the calls made in one hold of the
// call lock (a holder's values in a refresh cycle: one hand-over of the lock, not one a value).
// The failures are logged after the hold. One answer and one error per key, in order.
std::vector<std::optional<QVariant>> ReadValues(const TCallSite& site,
                                                const std::vector<TValueKey>& keys,
                                                std::vector<std::string>& errors);
// A site named by its owners' texts instead of copies: a refresh cycle names every holder's
// site, and the connection's name, a holder's dataset and object and the connection's log
// stay as they are while the cycle runs (they change only while its thread is paused).
struct TSiteView {
    const std::string* Connection = nullptr;
    const std::string* Dataset = nullptr;
    const std::string* Object = nullptr;
    const TMiscFuncts* Log = nullptr; // null: the caller says nothing of a failure
};
// The values of several sites of one datasource read together: site s reads the keys from
// Ends[s - 1] (0 for the first) up to Ends[s]. Cleared for reuse, it keeps its storage.
struct TSitesRead {
    std::vector<TSiteView> Sites;
    std::vector<size_t> Ends;
    std::vector<TValueKey> Keys;
    std::vector<std::optional<QVariant>> Answers; // one per key, filled by ReadSitesValues
    std::vector<std::string> Errors;              // likewise
    void Clear();

    // The calls' own arguments and answers, kept with their storage for the next read.
    std::vector<TValueKeyText> Texts;
    std::vector<abi::Value> Raw;
    std::vector<char> Answered;
};
// Reads them as ReadValues reads each site's, with every call made in one hold of the call
// lock: a refresh cycle's values of all the holders on a datasource connection hand the lock
// over once, not once a holder.
void ReadSitesValues(const std::string& datasource, TSitesRead& read);

// The index in items of wanted, looking from next on and round to the start (next then points
// past it), or count when it is not there: who asks for several in the order they were listed
// finds each at the first look.
template <class T>
size_t FindFromCursor(const T* items, size_t count, size_t& next, const T& wanted) {
    for (size_t looked = 0; looked < count; ++looked, ++next) {
        if (next >= count)
            next = 0;
        if (items[next] == wanted)
            return next++;
    }
    return count;
}

class TMetric;
// Values a refresh cycle read ahead for one holder's metrics (a run of a TSitesRead), which the
// holder takes in place of calls of its own; a metric not among them it reads itself.
class TReadAhead {
public:
    TReadAhead(const TMetric* const* metrics, const std::optional<QVariant>* answers, size_t count)
        : metrics_(metrics), answers_(answers), count_(count) {}
    // The answer read for the metric; null when it was not read ahead.
    const std::optional<QVariant>* Find(const TMetric* metric) const;

private:
    const TMetric* const* metrics_;
    const std::optional<QVariant>* answers_;
    size_t count_;
    mutable size_t next_ = 0; // a holder asks in the order they were read
};
// The object's instances as the plug-in lists them (the total instance included).
std::optional<std::vector<std::string>> ReadInstances(const TCallSite& site, std::string& error);
// The metric's lower or upper bound as a number. A bound that is no number in
// DatasourceBoundRange is a failure ("The bound "<text>" is not a number." or "... is beyond
// the range of a bound."). Logged as "An error occured while retrieving metric
// bounds (min):" (or "(max):"), CR LF and the error.
std::optional<double> ReadBound(const TCallSite& site, const std::string& metric,
                                const std::string& instance, bool maximum, std::string& error);

// Registers metrics with the datasource for the site's connection, first to last; and takes
// them back. Nothing when the datasource is not loaded.
void AddMetrics(const TCallSite& site, const std::vector<std::string>& metrics);
void DeleteMetrics(const TCallSite& site, const std::vector<std::string>& metrics);

// A plug-in value as the widgets take it (see ReadValue).
QVariant ValueToVariant(const abi::Value& value);
// A bound is kept as a Single and becomes a band's end: NaN, an infinity or a number past the
// Single's range would make every band end unreadable, so such an answer is a failed bound.
inline constexpr TRealRange DatasourceBoundRange{-double(std::numeric_limits<float>::max()),
                                                 double(std::numeric_limits<float>::max())};
// A datasource bound as a number: a number, or a text that is all one number, in
// DatasourceBoundRange; false (number untouched) otherwise.
bool BoundNumber(const abi::Value& value, double& number);

} // namespace zt

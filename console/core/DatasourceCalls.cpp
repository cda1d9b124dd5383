/*
 * Makes the reading calls into datasource plug-ins and turns each outcome into either a logged
 * failure or an answer with its debug line. ReadValue, ReadInstances and ReadBound each make one
 * call. ReadValues wraps one site's keys in a TSitesRead and passes it to ReadSitesValues, which
 * flattens every site's keys into one array for a single GetValues call. That function then hands
 * each key's outcome to ValueAnswer with its own site. A bound counts as answered only after
 * BoundNumber accepts it.
 */
#include "console/core/DatasourceCalls.h"

#include "console/core/Datasource.h"
#include "console/core/Debug.h"

#include <cmath>


namespace zt {

namespace {

// log null: the caller says nothing of a failure.
void LogFailure(const TMiscFuncts* log, const std::string& text) {
    if (log)
        log->LogDataRetrievalError(text);
}

void LogFailure(const TCallSite& site, const std::string& text) {
    // The pointer is to the log held inside site, so it is valid only while site is.
    LogFailure(site.Log ? &*site.Log : nullptr, text);
}

// Debug lines show an empty instance as [NONE]; ReadBound's debug line writes the instance as it
// stands.
std::string InstanceText(const std::string& instance) { return instance.empty() ? "[NONE]" : instance; }

} // namespace

QVariant ValueToVariant(const abi::Value& value) {
    // Any number type becomes a double and a text becomes a QString; every other type gives an
    // invalid QVariant.
    if (value.IsNumber())
        return value.ToDouble();
    if (value.Type() == ZT_TEXT)
        return QString::fromStdString(value.ToText());
    return {};
}

namespace {

// The answer as a finite number, whatever its range; nothing when it is none.
std::optional<double> AnsweredNumber(const abi::Value& value) {
    // The DatasourceBoundRange check is left to the callers; only the widest range is applied
    // here.
    if (value.IsNumber())
        return RealIn(value.ToDouble(), {-HUGE_VAL, HUGE_VAL});
    if (value.Type() == ZT_TEXT)
        return ParseReal(value.ToText());
    return std::nullopt;
}

// Why the answer is no bound; empty when it is one.
std::string BoundFault(const abi::Value& value) {
    const std::optional<double> number = AnsweredNumber(value);
    // The checks run in the same order as in BoundNumber, so the message names the check that
    // refused the bound.
    if (!number)
        return "The bound \"" + value.ToText() + "\" is not a number.";
    if (!DatasourceBoundRange.Holds(*number))
        return "The bound \"" + value.ToText() + "\" is beyond the range of a bound.";
    return {};
}

} // namespace

bool BoundNumber(const abi::Value& value, double& number) {
    const std::optional<double> answered = AnsweredNumber(value);
    // number is written only on success. For example, a numeric bound of 1e39 is past float's
    // maximum of about 3.4e38, so the answer is false and number stays untouched.
    if (!answered || !DatasourceBoundRange.Holds(*answered))
        return false;
    number = *answered;
    return true;
}

// A component's metrics go in within one hold: a set's open adds thousands, and each hold
// given back wakes whoever waits for the lock.
void AddMetrics(const TCallSite& site, const std::vector<std::string>& metrics) {
    TDatasource* datasource = Datasource_Find(site.Datasource);
    // An empty list returns before InOneHold, so no hold is taken for nothing.
    if (!datasource || metrics.empty())
        return;
    datasource->InOneHold([&] {
        for (const std::string& metric : metrics)
            datasource->AddMetric(site.Connection, site.Dataset, site.Object, metric);
    });
}

void DeleteMetrics(const TCallSite& site, const std::vector<std::string>& metrics) {
    TDatasource* datasource = Datasource_Find(site.Datasource);
    // Unlike AddMetrics, each delete is made on its own, without InOneHold around the loop.
    for (size_t i = 0; datasource && i < metrics.size(); ++i)
        datasource->DeleteMetric(site.Connection, site.Dataset, site.Object, metrics[i]);
}

namespace {

// What a value call that was made comes to: logged when it failed, else the value as the
// widgets take it (with its debug line).
std::optional<QVariant> ValueAnswer(const TSiteView& site, const std::string& metric,
                                    const std::string& instance, bool answered,
                                    const abi::Value& value, const std::string& error) {
    if (!answered) {
        LogFailure(site.Log, error);
        return std::nullopt;
    }
    QVariant answer = ValueToVariant(value);
    // The line joins many strings per value, so it is built only while the debug log runs.
    if (DebugLogStarted())
        AddDebugLine(*site.Connection + "; " + *site.Dataset + "; " + *site.Object + "; " + metric +
                     "; " + InstanceText(instance) + " = " + answer.toString().toStdString());
    return answer;
}

TSiteView ViewOf(const TCallSite& site) {
    // Only pointers are taken, so the view must not outlive site.
    return {&site.Connection, &site.Dataset, &site.Object, site.Log ? &*site.Log : nullptr};
}

} // namespace

std::optional<QVariant> ReadValue(const TCallSite& site, const std::string& metric,
                                  const std::string& instance, std::string& error) {
    error.clear();
    abi::Value value;
    TDatasource* datasource = Datasource_Find(site.Datasource);
    // A missing datasource still goes through ValueAnswer with answered false, so the not-loaded
    // text is logged like a plug-in failure.
    if (!datasource)
        error = NotLoadedText(site.Datasource);
    const bool answered = datasource && datasource->GetValue(site.Connection, site.Dataset,
                                                             site.Object, metric, instance, value,
                                                             &error);
    return ValueAnswer(ViewOf(site), metric, instance, answered, value, error);
}

std::vector<std::optional<QVariant>> ReadValues(const TCallSite& site,
                                                const std::vector<TValueKey>& keys,
                                                std::vector<std::string>& errors) {
    TSitesRead read;
    read.Sites.push_back(ViewOf(site));
    // There is one site whose keys end at keys.size(), so every key belongs to it.
    read.Ends.push_back(keys.size());
    read.Keys = keys;
    ReadSitesValues(site.Datasource, read);
    errors = std::move(read.Errors);
    return std::move(read.Answers);
}

void TSitesRead::Clear() {
    Sites.clear();
    Ends.clear();
    Keys.clear();
    Answers.clear();
    Errors.clear();
}

void ReadSitesValues(const std::string& datasourceName, TSitesRead& read) {
    const size_t count = read.Keys.size();
    std::vector<abi::Value>& values = read.Raw;
    std::vector<char>& answered = read.Answered;
    // Raw and Answered keep their capacity between reads, and every key starts unanswered.
    values.resize(count);
    answered.assign(count, 0);
    read.Errors.assign(count, std::string());
    TDatasource* datasource = Datasource_Find(datasourceName);
    if (!datasource) {
        // Every key gets the same not-loaded error and stays unanswered, so each key is logged
        // below.
        read.Errors.assign(count, NotLoadedText(datasourceName));
    } else {
        // Texts holds c_str pointers into the sites' and keys' strings, so those strings must stay
        // unchanged until GetValues returns.
        read.Texts.clear();
        // k runs on across sites: with Ends {2, 5}, site 0 takes keys 0–1 and site 1 takes keys
        // 2–4. The last end must equal Keys.size() for Texts to hold count entries.
        for (size_t s = 0, k = 0; s < read.Sites.size(); ++s) {
            const TSiteView& site = read.Sites[s];
            for (; k < read.Ends[s]; ++k)
                read.Texts.push_back({site.Connection->c_str(), site.Dataset->c_str(),
                                      site.Object->c_str(), read.Keys[k].Metric->c_str(),
                                      read.Keys[k].Instance->c_str()});
        }
        datasource->GetValues(count, read.Texts.data(), answered.data(), values.data(),
                              read.Errors.data());
    }
    read.Answers.clear();
    read.Answers.reserve(count);
    // The same walk pairs each key with its own site, so the debug line and any log line go to the
    // site that owns the key.
    for (size_t s = 0, k = 0; s < read.Sites.size(); ++s)
        for (; k < read.Ends[s]; ++k)
            read.Answers.push_back(ValueAnswer(read.Sites[s], *read.Keys[k].Metric,
                                               *read.Keys[k].Instance, answered[k] != 0, values[k],
                                               read.Errors[k]));
}

const std::optional<QVariant>* TReadAhead::Find(const TMetric* metric) const {
    // FindFromCursor moves next_ on, so a holder asking in read order finds each metric at the
    // first look. A metric that is absent costs a scan of all count_ entries and answers null.
    const size_t at = FindFromCursor(metrics_, count_, next_, metric);
    return at < count_ ? &answers_[at] : nullptr;
}

std::optional<std::vector<std::string>> ReadInstances(const TCallSite& site, std::string& error) {
    error.clear();
    std::vector<std::string> instances;
    TDatasource* datasource = Datasource_Find(site.Datasource);
    if (!datasource)
        error = NotLoadedText(site.Datasource);
    // When the datasource is gone, the short-circuit skips the call and logs the not-loaded text
    // set above.
    if (!datasource ||
        !datasource->GetAvailableInstances(site.Connection, site.Dataset, site.Object, instances, &error)) {
        LogFailure(site, error);
        return std::nullopt;
    }
    if (DebugLogStarted()) {
        AddDebugLine("[GetAvailableInstances]; " + site.Connection + "; " + site.Dataset + "; " +
                     site.Object + " =");
        for (size_t i = 0; i < instances.size(); ++i)
            AddDebugLine("   " + std::to_string(i) + ". " + instances[i]);
    }
    return instances;
}

std::optional<double> ReadBound(const TCallSite& site, const std::string& metric,
                                const std::string& instance, bool maximum, std::string& error) {
    error.clear();
    abi::Value value;
    double number = 0;
    TDatasource* datasource = Datasource_Find(site.Datasource);
    bool answered = false;
    if (!datasource)
        error = NotLoadedText(site.Datasource);
    else
        answered = datasource->GetBoundsValue(site.Connection, site.Dataset, site.Object, metric,
                                              instance, maximum, value, &error);
    // An answer outside DatasourceBoundRange becomes a failure, and BoundFault's reason replaces
    // whatever the plug-in left in error.
    if (answered && !BoundNumber(value, number)) {
        answered = false;
        error = BoundFault(value);
    }
    if (!answered) {
        // Every failure is logged under the same heading. For example, a non-numeric maximum logs
        // the heading with "(max)", then CR LF, then the not-a-number text.
        LogFailure(site, std::string("An error occured while retrieving metric bounds (") +
                             (maximum ? "max" : "min") + "):\r\n" + error);
        return std::nullopt;
    }
    if (DebugLogStarted())
        AddDebugLine(std::string(maximum ? "[GetBoundsValue:Max]; " : "[GetBoundsValue:Min]; ") +
                     site.Connection + "; " + site.Dataset + "; " + site.Object + "; " + metric +
                     "; " + instance + " = " + value.ToText());
    return number;
}

} // namespace zt

#include "console/core/DatasourceCalls.h"

#include "console/core/Datasource.h"
#include "console/core/Debug.h"

#include <charconv>

namespace zt {

namespace {

void LogFailure(const TCallSite& site, const std::string& text) {
    if (site.Log)
        site.Log->LogDataRetrievalError(text);
}

std::string InstanceText(const std::string& instance) { return instance.empty() ? "[NONE]" : instance; }

} // namespace

QVariant ValueToVariant(const abi::Value& value) {
    if (value.IsNumber())
        return value.ToDouble();
    if (value.Type() == ZT_TEXT)
        return QString::fromStdString(value.ToText());
    return {};
}

bool BoundNumber(const abi::Value& value, double& number) {
    if (value.IsNumber()) {
        number = value.ToDouble();
        return true;
    }
    if (value.Type() != ZT_TEXT)
        return false;
    const std::string text = value.ToText();
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// A component's metrics go in within one hold: a set's open adds thousands, and each hold
// given back wakes whoever waits for the lock.
void AddMetrics(const TCallSite& site, const std::vector<std::string>& metrics) {
    TDatasource* datasource = Datasource_Find(site.Datasource);
    if (!datasource || metrics.empty())
        return;
    datasource->InOneHold([&] {
        for (const std::string& metric : metrics)
            datasource->AddMetric(site.Connection, site.Dataset, site.Object, metric);
    });
}

void DeleteMetrics(const TCallSite& site, const std::vector<std::string>& metrics) {
    TDatasource* datasource = Datasource_Find(site.Datasource);
    for (size_t i = 0; datasource && i < metrics.size(); ++i)
        datasource->DeleteMetric(site.Connection, site.Dataset, site.Object, metrics[i]);
}

namespace {

// What a value call that was made comes to: logged when it failed, else the value as the
// widgets take it (with its debug line).
std::optional<QVariant> ValueAnswer(const TCallSite& site, const std::string& metric,
                                    const std::string& instance, bool answered,
                                    const abi::Value& value, const std::string& error) {
    if (!answered) {
        LogFailure(site, error);
        return std::nullopt;
    }
    QVariant answer = ValueToVariant(value);
    if (DebugLogStarted())
        AddDebugLine(site.Connection + "; " + site.Dataset + "; " + site.Object + "; " + metric +
                     "; " + InstanceText(instance) + " = " + answer.toString().toStdString());
    return answer;
}

} // namespace

std::optional<QVariant> ReadValue(const TCallSite& site, const std::string& metric,
                                  const std::string& instance, std::string& error) {
    error.clear();
    abi::Value value;
    TDatasource* datasource = Datasource_Find(site.Datasource);
    if (!datasource)
        error = NotLoadedText(site.Datasource);
    const bool answered = datasource && datasource->GetValue(site.Connection, site.Dataset,
                                                             site.Object, metric, instance, value,
                                                             &error);
    return ValueAnswer(site, metric, instance, answered, value, error);
}

std::vector<std::optional<QVariant>> ReadValues(const TCallSite& site,
                                                const std::vector<TValueKey>& keys,
                                                std::vector<std::string>& errors) {
    std::vector<TSiteValues> sites(1);
    sites[0].Site = site;
    sites[0].Keys = keys;
    ReadSitesValues(site.Datasource, sites);
    errors = std::move(sites[0].Errors);
    return std::move(sites[0].Answers);
}

void ReadSitesValues(const std::string& datasourceName, std::vector<TSiteValues>& sites) {
    std::vector<std::vector<abi::Value>> values(sites.size());
    std::vector<std::vector<char>> answered(sites.size());
    for (size_t s = 0; s < sites.size(); ++s) {
        sites[s].Errors.assign(sites[s].Keys.size(), std::string());
        values[s].resize(sites[s].Keys.size());
        answered[s].assign(sites[s].Keys.size(), 0);
    }
    TDatasource* datasource = Datasource_Find(datasourceName);
    if (!datasource)
        for (TSiteValues& site : sites)
            site.Errors.assign(site.Keys.size(), NotLoadedText(datasourceName));
    else
        datasource->InOneHold([&] {
            for (size_t s = 0; s < sites.size(); ++s) {
                const TSiteValues& site = sites[s];
                for (size_t i = 0; i < site.Keys.size(); ++i)
                    answered[s][i] = datasource->GetValue(site.Site.Connection, site.Site.Dataset,
                                                          site.Site.Object, *site.Keys[i].Metric,
                                                          *site.Keys[i].Instance, values[s][i],
                                                          &sites[s].Errors[i]);
            }
        });
    for (size_t s = 0; s < sites.size(); ++s) {
        TSiteValues& site = sites[s];
        site.Answers.clear();
        site.Answers.reserve(site.Keys.size());
        for (size_t i = 0; i < site.Keys.size(); ++i)
            site.Answers.push_back(ValueAnswer(site.Site, *site.Keys[i].Metric,
                                               *site.Keys[i].Instance, answered[s][i] != 0,
                                               values[s][i], site.Errors[i]));
    }
}

void TReadAhead::Add(const TMetric* metric, std::optional<QVariant> answer) {
    answers_.emplace_back(metric, std::move(answer));
}

const std::optional<QVariant>* TReadAhead::Find(const TMetric* metric) const {
    for (size_t looked = 0; looked < answers_.size(); ++looked, ++next_) {
        if (next_ >= answers_.size())
            next_ = 0;
        if (answers_[next_].first == metric)
            return &answers_[next_++].second;
    }
    return nullptr;
}

std::optional<std::vector<std::string>> ReadInstances(const TCallSite& site, std::string& error) {
    error.clear();
    std::vector<std::string> instances;
    TDatasource* datasource = Datasource_Find(site.Datasource);
    if (!datasource)
        error = NotLoadedText(site.Datasource);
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
    if (answered && !BoundNumber(value, number)) {
        answered = false;
        error = "The bound \"" + value.ToText() + "\" is not a number.";
    }
    if (!answered) {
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

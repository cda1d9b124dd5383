#include "console/core/MetricCatalog.h"

#include "common/BoundedNumber.h"
#include "common/FileNameCheck.h"
#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/Datasource.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/INotifierPort.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace zt {

namespace {

// The one parsed catalogue and the datasource it belongs to, both guarded by
// MetricDefinitionsLock. The owner is kept apart from the catalogue's own NAME attribute,
// which need not be the installed name (two datasources may even carry the same one).
pugi::xml_document g_document;
std::string g_documentOwner;

TLock& DefinitionsLock() { return Locks().MetricDefinitionsLock; }

pugi::xml_node Root() { return g_document.child("DATASOURCE"); }

bool Is(const pugi::xml_node& node, const char* attribute, const std::string& value) {
    return value == node.attribute(attribute).value();
}

// "true"/"false" in any case, or a whole number (non-zero is true); fallback for anything else.
bool BoolAttribute(const pugi::xml_node& node, const char* name, bool fallback) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return fallback;
    const char* text = attribute.value();
    if (SameText(text, "true"))
        return true;
    if (SameText(text, "false"))
        return false;
    long number = 0;
    auto [end, error] = std::from_chars(text, text + std::strlen(text), number);
    return error == std::errc() && *end == '\0' && end != text ? number != 0 : fallback;
}

// A count attribute's value; nothing when it is not a whole number in InitialRefreshesRange.
std::optional<int> CountValue(const pugi::xml_attribute& attribute) {
    const std::optional<int64_t> count = IntegerIn(attribute.value(), InitialRefreshesRange);
    return count ? std::optional<int>(int(*count)) : std::nullopt;
}

// An absent count takes the fallback; a present one was checked when the catalogue was read.
int CountAttribute(const pugi::xml_node& node, const char* name, int fallback) {
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? CountValue(attribute).value_or(fallback) : fallback;
}

constexpr char kAutomaticBound[] = "N/A";
constexpr char kDatasourceBound[] = "Datasource";

bool IsWordBound(const char* text) {
    return std::strcmp(text, kAutomaticBound) == 0 || std::strcmp(text, kDatasourceBound) == 0;
}

// A fixed bound's number; nothing when it is not one in CatalogBoundRange.
std::optional<double> FixedBound(const char* text) { return RealIn(text, CatalogBoundRange); }

// Why the catalogue's numbers cannot be read: the first value, in document order, that is not
// a number in its range; empty when all are. Absent values keep their defaults.
std::string NumbersFault(const pugi::xml_node& root) {
    const auto fault = [](const pugi::xml_node& metric, const char* name, const char* value,
                          const char* expected) {
        return std::string("the value \"") + value + "\" of " + name + " of metric \"" +
               metric.attribute("ID").value() + "\" is not " + expected;
    };
    for (pugi::xml_node set : root.children())
        for (pugi::xml_node object : set.children("OBJECT"))
            for (pugi::xml_node metric : object.children("METRIC")) {
                for (const char* name : {"INITIAL-REFRESHES", "INITIAL-REFRESHES-ON-CONNECTION"})
                    if (const pugi::xml_attribute count = metric.attribute(name); count && !CountValue(count))
                        return fault(metric, name, count.value(), "a whole number from 0 to 255");
                const pugi::xml_node bounds = metric.child("BOUNDS");
                for (const char* name : {"MIN", "MAX"})
                    if (const pugi::xml_attribute bound = bounds.attribute(name);
                        bound && !IsWordBound(bound.value()) && !FixedBound(bound.value()))
                        return fault(metric, name, bound.value(),
                                     "\"N/A\", \"Datasource\" or a number a Single can hold");
            }
    return {};
}

// Where the selected catalogue's objects and metrics stand, for look-ups by name: a page set's
// open asks for each of its thousands of metrics, and walking the catalogue for each would
// grow with the catalogue's size. The objects are indexed on the first look-up after a
// catalogue was selected, an object's metrics on the first look-up in that object, so a query
// after the datasource changed pays only for what it reaches. Names are compared exactly and
// the first in document order wins: a metric is looked for through every OBJECT of that
// dataset and name, in order, as a walk would find it.
// A metric's facts as its node gives them, kept in its object's index: an open asks for the same
// metric once per widget that shows it.
struct TMetricFacts {
    TMetricInfo Read;       // as read into a new info
    bool HasBounds = false; // the bounds' fields are the metric's only where it has BOUNDS
};

struct TObjectIndex {
    std::vector<pugi::xml_node> Nodes; // every OBJECT of the dataset and name, in document order
    bool MetricsIndexed = false;
    std::unordered_map<std::string, pugi::xml_node> ById, ByName; // the first METRIC of each
    std::unordered_map<const pugi::xml_node_struct*, TMetricFacts> Facts;

    void IndexMetrics() {
        for (const pugi::xml_node& object : Nodes)
            for (pugi::xml_node metric : object.children("METRIC")) {
                ById.emplace(metric.attribute("ID").value(), metric);
                ByName.emplace(metric.attribute("NAME").value(), metric);
            }
        MetricsIndexed = true;
    }
};

using TObjectsByName = std::unordered_map<std::string, TObjectIndex>;
std::unordered_map<std::string, TObjectsByName> g_datasets; // guarded as g_document
bool g_objectsIndexed = false;

void ForgetIndex() {
    g_datasets.clear();
    g_objectsIndexed = false;
}

TObjectIndex* FindObjectIndex(const std::string& dataset, const std::string& object) {
    if (!g_objectsIndexed) {
        for (pugi::xml_node set : Root().children())
            if (set.type() == pugi::node_element) {
                TObjectsByName& objects = g_datasets[set.attribute("NAME").value()];
                for (pugi::xml_node node : set.children("OBJECT"))
                    objects[node.attribute("NAME").value()].Nodes.push_back(node);
            }
        g_objectsIndexed = true;
    }
    const auto set = g_datasets.find(dataset);
    if (set == g_datasets.end())
        return nullptr;
    const auto found = set->second.find(object);
    return found == set->second.end() ? nullptr : &found->second;
}

pugi::xml_node FirstObject(const std::string& dataset, const std::string& object) {
    const TObjectIndex* index = FindObjectIndex(dataset, object);
    return index ? index->Nodes.front() : pugi::xml_node();
}

enum class TMetricKey { Id, Name };

// The first METRIC whose ID or NAME is key, under every matching dataset and object.
pugi::xml_node FirstMetric(const std::string& dataset, const std::string& object, TMetricKey by,
                           const std::string& key, TObjectIndex** in = nullptr) {
    TObjectIndex* index = FindObjectIndex(dataset, object);
    if (!index)
        return {};
    if (!index->MetricsIndexed)
        index->IndexMetrics();
    if (in)
        *in = index;
    const auto& metrics = by == TMetricKey::Id ? index->ById : index->ByName;
    const auto found = metrics.find(key);
    return found == metrics.end() ? pugi::xml_node() : found->second;
}

// Runs a query with the datasource's catalogue selected; a datasource that is not loaded skips it.
template <class Query>
void WithCatalog(const std::string& datasource, Query&& query) {
    TLockGuard hold(DefinitionsLock());
    if (Datasource_SelectCatalog(datasource))
        query();
}

void ReadBound(const pugi::xml_node& bounds, const char* name, const char* refreshed, double& value,
               bool& fromDatasource, bool& isRefreshed) {
    const char* text = bounds.attribute(name).value();
    if (std::strcmp(text, kAutomaticBound) == 0) {
        value = MaxSingleValue;
    } else if (std::strcmp(text, kDatasourceBound) == 0) {
        value = 0;
        fromDatasource = true;
        isRefreshed = BoolAttribute(bounds, refreshed, false);
    } else {
        value = FixedBound(text).value_or(0); // an absent bound reads 0
    }
}

TMetricFacts ReadMetricFacts(const pugi::xml_node& metric) {
    TMetricFacts facts;
    TMetricInfo& info = facts.Read;
    info.DisplayName = metric.attribute("NAME").value();
    info.Suffix = metric.attribute("SUFFIX").value();
    info.InitialRefreshes = CountAttribute(metric, "INITIAL-REFRESHES", 0);
    info.InitialRefreshesOnConnection =
        CountAttribute(metric, "INITIAL-REFRESHES-ON-CONNECTION", info.InitialRefreshes);
    info.Textual = SameText(metric.attribute("TYPE").value(), "TEXTUAL");
    if (pugi::xml_node bounds = metric.child("BOUNDS")) {
        facts.HasBounds = true;
        ReadBound(bounds, "MIN", "MIN-REFRESHED", info.Min, info.MinFromDatasource, info.MinRefreshed);
        ReadBound(bounds, "MAX", "MAX-REFRESHED", info.Max, info.MaxFromDatasource, info.MaxRefreshed);
        info.LeftAxis = metric.attribute("LEFT-AXIS").value();
        info.RecordHistory = BoolAttribute(metric, "RECORD-HISTORY", true);
    }
    info.Description = metric.child("DESCRIPTION").text().get();
    pugi::xml_node assistance = metric.child("ASSISTANCE");
    info.HasAssistance = assistance && *assistance.attribute("FILE").value() != '\0';
    return facts;
}

// Sets what a look-up of the metric sets; the rest of info stays the caller's.
void ApplyMetricFacts(const TMetricFacts& facts, TMetricInfo& info) {
    const TMetricInfo& read = facts.Read;
    info.DisplayName = read.DisplayName;
    info.Suffix = read.Suffix;
    info.InitialRefreshes = read.InitialRefreshes;
    info.InitialRefreshesOnConnection = read.InitialRefreshesOnConnection;
    info.Textual = read.Textual;
    if (facts.HasBounds) {
        info.Min = read.Min;
        info.Max = read.Max;
        info.MinFromDatasource = read.MinFromDatasource;
        info.MaxFromDatasource = read.MaxFromDatasource;
        if (read.MinFromDatasource) // a bound of its own says nothing of being refreshed
            info.MinRefreshed = read.MinRefreshed;
        if (read.MaxFromDatasource)
            info.MaxRefreshed = read.MaxRefreshed;
        info.LeftAxis = read.LeftAxis;
        info.RecordHistory = read.RecordHistory;
    }
    info.Description = read.Description;
    info.HasAssistance = read.HasAssistance;
}

} // namespace

namespace {

// The catalogue text read from a file (deciphered when marked); false with why set when the
// envelope is damaged or a number is not one in its range. parsed holds the document; a text
// that does not parse answers true with why set.
bool DecodeCatalogText(std::string& text, pugi::xml_document& parsed, std::string& why) {
    try {
        TCipherKeys keys = ReadCipherKeys();
        text = DecodeWindowsText(DecryptMarkedText(text, keys.CatalogKey, keys.CipherIV));
    } catch (const std::exception&) {
        why = "its enciphered text is damaged";
        return false;
    }
    pugi::xml_parse_result result =
        parsed.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        why = result.description();
        return true;
    }
    // A number misread would bind every widget of the metric to it: the catalogue is refused.
    why = NumbersFault(parsed.child("DATASOURCE"));
    return why.empty();
}

} // namespace

std::string Datasource_ReadCatalogFile(const std::string& path) {
    // The box gives the reason: a fifo, a folder or a missing file each leave the datasource
    // with nothing to show, and the user must know which to mend.
    std::string text, error;
    if (!LoadTextFromFile(path, text, &error)) {
        Notifier().ShowBox(TBoxKind::Error, "Cannot load \"" + path + "\": " + error + ".");
        return {};
    }
    if (TrimmedView(text).empty()) {
        Notifier().ShowBox(TBoxKind::Error, "The metric catalogue \"" + path + "\" cannot be read: it is empty.");
        return {};
    }
    pugi::xml_document check;
    std::string why;
    const bool decoded = DecodeCatalogText(text, check, why);
    if (!why.empty())
        Notifier().ShowBox(TBoxKind::Error,
                           "The metric catalogue \"" + path + "\" cannot be read: " + why + ".");
    return decoded ? text : std::string();
}

namespace {

// The catalogue file read and parsed without a box; false with the reason in why.
bool ParseCatalogFile(const std::string& path, pugi::xml_document& document, std::string& why) {
    std::string text, error;
    if (!LoadTextFromFile(path, text, &error)) {
        why = error;
        return false;
    }
    return DecodeCatalogText(text, document, why) && why.empty();
}

} // namespace

bool Datasource_CheckCatalogFile(const std::string& path, std::string& why) {
    pugi::xml_document document;
    why.clear();
    if (!ParseCatalogFile(path, document, why))
        return false;
    if (!document.child("DATASOURCE")) {
        why = "it holds no DATASOURCE element";
        return false;
    }
    return true;
}

std::string Datasource_CatalogFileVersion(const std::string& path) {
    std::string why;
    pugi::xml_document document;
    if (!ParseCatalogFile(path, document, why))
        return {};
    return document.child("DATASOURCE").attribute("VERSION").value();
}

void Datasource_ForgetCatalog() {
    TLockGuard hold(DefinitionsLock());
    g_document.reset();
    g_documentOwner.clear();
    ForgetIndex();
}

void Datasource_GetCatalogText(const std::string& datasource, std::string& text) {
    if (Datasource_KeptCatalogText(datasource, text) && !text.empty())
        return;
    text.clear();
    Notifier().ShowBox(TBoxKind::Error, "Metric configuration file for datasource \"" + datasource +
                                            "\" not found.");
}

std::vector<std::string> GetCatalogMetrics(const std::string& datasource, const std::string& dataset,
                                           const std::string& object,
                                           std::vector<std::string>* descriptions) {
    if (descriptions)
        descriptions->clear();
    std::string text;
    Datasource_GetCatalogText(datasource, text);
    pugi::xml_document document;
    if (text.empty() || !document.load_string(text.c_str()))
        return {};
    const pugi::xml_node root = document.document_element();
    const pugi::xml_node datasetNode = root.find_child_by_attribute("NAME", dataset.c_str());
    const pugi::xml_node objectNode = datasetNode.find_child_by_attribute("NAME", object.c_str());
    std::vector<std::string> names;
    for (const pugi::xml_node metric : objectNode.children("METRIC")) {
        names.emplace_back(metric.attribute("NAME").value());
        if (descriptions)
            descriptions->push_back(names.back() + "=" +
                                    Trim(metric.child("DESCRIPTION").text().get()));
    }
    return names;
}

bool Datasource_SelectCatalog(const std::string& datasource) {
    if (!Datasource_Find(datasource))
        return false;
    if (g_documentOwner == datasource)
        return true;
    std::string text;
    Datasource_KeptCatalogText(datasource, text);
    g_document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    g_documentOwner = datasource;
    ForgetIndex();
    return true;
}

void Datasource_GetVersion(const std::string& datasource, std::string& version) {
    version.clear();
    WithCatalog(datasource, [&] { version = Root().attribute("VERSION").value(); });
}

void Datasource_GetDatasets(const std::string& datasource, std::vector<std::string>& list) {
    WithCatalog(datasource, [&] {
        for (pugi::xml_node set : Root().children())
            if (set.type() == pugi::node_element)
                list.emplace_back(set.attribute("NAME").value());
    });
}

void Datasource_GetObjects(const std::string& datasource, const std::string& dataset,
                           std::vector<std::string>& list) {
    WithCatalog(datasource, [&] {
        for (pugi::xml_node set : Root().children())
            if (set.type() == pugi::node_element && Is(set, "NAME", dataset))
                for (pugi::xml_node node : set.children())
                    if (node.type() == pugi::node_element)
                        list.emplace_back(node.attribute("NAME").value());
    });
}

bool Datasource_FindObject(const std::string& datasource, const std::string& dataset,
                           const std::string& object, bool& hasInstances) {
    bool found = false;
    hasInstances = false;
    WithCatalog(datasource, [&] {
        pugi::xml_node node = FirstObject(dataset, object);
        found = static_cast<bool>(node);
        hasInstances = found && BoolAttribute(node, "HAS-INSTANCES", false);
    });
    return found;
}

void Datasource_GetObjectType(const std::string& datasource, const std::string& dataset,
                              const std::string& object, int& kind, std::string& instanceName,
                              std::string& prefix, std::string& suffix, std::string& total) {
    instanceName.clear();
    prefix.clear();
    suffix.clear();
    total.clear();
    bool found = false;
    WithCatalog(datasource, [&] {
        pugi::xml_node node = FirstObject(dataset, object);
        if (!node)
            return;
        found = true;
        kind = IsInformationObjectType(node.attribute("TYPE").value()) ? InformationObject
                                                                        : PerformanceObject;
        instanceName = node.attribute("INSTANCE-NAME").value();
        prefix = node.attribute("INSTANCE-PREFIX").value();
        suffix = node.attribute("INSTANCE-SUFFIX").value();
        if (kind == PerformanceObject)
            total = node.attribute("INSTANCE-TOTAL").value();
    });
    if (!found)
        throw std::runtime_error("Datasource_GetObjectType: Object \"" + object + "\" not found");
}

bool Datasource_GetMetricInfo(const std::string& datasource, const std::string& dataset,
                              const std::string& object, const std::string& key, bool byName,
                              TMetricInfo& info) {
    info.DisplayName.clear();
    info.Suffix.clear();
    info.Description.clear();
    info.LeftAxis.clear();
    bool found = false;
    WithCatalog(datasource, [&] {
        info.MinFromDatasource = false;
        info.MaxFromDatasource = false;
        TObjectIndex* index = nullptr;
        pugi::xml_node metric =
            FirstMetric(dataset, object, byName ? TMetricKey::Name : TMetricKey::Id, key, &index);
        if (!metric)
            return;
        found = true;
        auto [kept, isNew] = index->Facts.try_emplace(metric.internal_object());
        if (isNew)
            kept->second = ReadMetricFacts(metric);
        ApplyMetricFacts(kept->second, info);
    });
    return found;
}

void Datasource_TranslateMetricName(const std::string& datasource, const std::string& dataset,
                                    const std::string& object, std::string& result, bool byId,
                                    const std::string& key) {
    WithCatalog(datasource, [&] {
        if (pugi::xml_node metric = FirstMetric(dataset, object, byId ? TMetricKey::Id : TMetricKey::Name, key))
            result = metric.attribute(byId ? "NAME" : "ID").value();
    });
}

bool Datasource_IsMetricTextual(const std::string& datasource, const std::string& dataset,
                                const std::string& object, const std::string& key) {
    bool textual = false;
    WithCatalog(datasource, [&] {
        pugi::xml_node metric = FirstMetric(dataset, object, TMetricKey::Id, key);
        textual = metric && std::strcmp(metric.attribute("TYPE").value(), "TEXTUAL") == 0;
    });
    return textual;
}

void Datasource_GetAssistanceFile(const std::string& datasource, const std::string& dataset,
                                  const std::string& object, std::string& text,
                                  const std::string& key) {
    text.clear();
    std::string file;
    WithCatalog(datasource, [&] {
        pugi::xml_node metric = FirstMetric(dataset, object, TMetricKey::Id, key);
        file = metric.child("ASSISTANCE").attribute("FILE").value();
    });
    if (file.empty() || !IsSafeFileName(file))
        return;
    std::string path = DatasourceFolder(datasource) + "Assistance/" + file;
    std::error_code failed;
    if (std::filesystem::is_regular_file(path, failed))
        text = LoadTextFromFile(path);
}

void Datasource_ReloadComponentInfo(TComponentCatalogInfo& component) {
    if (component.Datasource.empty() || component.Object.empty() || !component.HasMetrics)
        return;
    WithCatalog(component.Datasource, [&] {
        pugi::xml_node node = FirstObject(component.Dataset, component.Object);
        if (!node)
            return;
        if (pugi::xml_attribute total = node.attribute("INSTANCE-TOTAL"))
            component.InstanceTotal = total.value();
        if (pugi::xml_attribute prefix = node.attribute("INSTANCE-PREFIX"))
            component.InstancePrefix = prefix.value();
        if (pugi::xml_attribute suffix = node.attribute("INSTANCE-SUFFIX"))
            component.InstanceSuffix = suffix.value();
    });
}

void Datasource_FindForObject(const std::string& dataset, const std::string& object,
                              const std::string& package, std::string& datasource) {
    Datasource_FindForObjectAmong(dataset, object, ListPackageDatasources(package), datasource);
}

void Datasource_FindForObjectAmong(const std::string& dataset, const std::string& object,
                                   const std::vector<std::string>& datasources,
                                   std::string& datasource) {
    datasource.clear();
    for (const std::string& candidate : datasources) {
        bool hasInstances = false;
        if (Datasource_FindObject(candidate, dataset, object, hasInstances)) {
            datasource = candidate;
            return;
        }
    }
}

} // namespace zt

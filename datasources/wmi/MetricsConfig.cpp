/*
 * Turns the metric catalogue file into a TMetricsConfig. LoadMetricsConfig reads the file and
 * passes text starting with "ENC" through the given decipher and DecodeWindowsText.
 * ParseMetricsConfig then walks the dataset, OBJECT, METRIC, CUSTOM and WQL elements. Each WQL
 * element becomes one TMetricMapping under the key "dataset;object;metricID" in MetricMappings,
 * and also in DefaultMappings when its DEFAULT attribute reads true. ListCatalogMetrics parses the
 * same XML on its own, listing metric names without building mappings.
 */
#include "datasources/wmi/MetricsConfig.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"

namespace zt {

const char* const kInformationGroup = "Windows System Information";

void TMappingList::Add(const std::string& key, TMetricMapping mapping) {
    // The index stored is the position the line is about to take, so byKey_ must be updated before
    // emplace_back. A repeated key appends a further index, keeping catalogue order.
    byKey_[key].push_back(lines_.size());
    lines_.emplace_back(key, std::move(mapping));
}

std::vector<const TMetricMapping*> TMappingList::All(const std::string& key) const {
    std::vector<const TMetricMapping*> found;
    // The pointers returned point into lines_ and stay valid only until the next Add, which may
    // reallocate the vector.
    auto lines = byKey_.find(key);
    if (lines != byKey_.end())
        for (size_t i : lines->second)
            found.push_back(&lines_[i].second);
    return found;
}

const TMetricMapping* TMappingList::First(const std::string& key) const {
    auto lines = byKey_.find(key);
    // Add creates a byKey_ entry only by pushing an index into it, so every entry has at least one
    // element for front().
    return lines == byKey_.end() ? nullptr : &lines_[lines->second.front()].second;
}

void TMappingList::RenameClass(const std::string& from, const std::string& to) {
    // Only Class changes; keys and byKey_ indices stay as they were.
    for (auto& line : lines_)
        if (line.second.Class == from)
            line.second.Class = to;
}

std::string TMetricsConfig::InstanceClassOf(const std::string& dataset,
                                            const std::string& object) const {
    // A linear search where the first matching pair wins if a dataset;object appears twice.
    // Example: dataset "D" and object "O" look for the key "D;O".
    std::string key = dataset + ";" + object;
    for (const auto& line : InstanceClasses)
        if (line.first == key)
            return line.second;
    return "";
}

namespace {

bool IsElement(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::string(node.name()) == name;
}

// A Boolean attribute text: "true"/"false" in any case, or a number (non-zero is true).
bool TextIsTrue(std::string text) {
    // Trailing whitespace is trimmed first, then leading whitespace, before the case is folded.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    text = text.substr(start);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "true")
        return true;
    if (text.empty() || text == "false")
        return false;
    // Any other text must parse wholly as a number: "1" and "2.5" are true, and "0" is false. With
    // "yes" or "1x", end stops before the terminator, so they read false.
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && number != 0.0;
}

void ReadMetric(const pugi::xml_node& metric, const std::string& prefix, TMetricsConfig& config) {
    // prefix is "dataset;object;", so the key becomes "dataset;object;ID".
    std::string key = prefix + metric.attribute("ID").value();
    for (pugi::xml_node custom : metric.children()) {
        if (!IsElement(custom, "CUSTOM"))
            continue;
        for (pugi::xml_node wql : custom.children()) {
            if (!IsElement(wql, "WQL"))
                continue;
            TMetricMapping mapping;
            // A TYPE attribute of any value puts the mapping in the information group. Otherwise
            // the group is the prefix up to its first ';'. Example: "Windows System
            // Performance;Memory;" gives "Windows System Performance".
            mapping.Group = wql.attribute("TYPE") ? std::string(kInformationGroup)
                                                  : prefix.substr(0, prefix.find(';'));
            mapping.Class = wql.attribute("OBJECT").value();
            mapping.Property = wql.attribute("COUNTER").value();
            pugi::xml_attribute isDefault = wql.attribute("DEFAULT");
            // A default mapping is copied into DefaultMappings before it is moved into
            // MetricMappings, so the move must stay last.
            if (isDefault && TextIsTrue(isDefault.value()))
                config.DefaultMappings.Add(key, mapping);
            config.MetricMappings.Add(key, std::move(mapping));
        }
    }
}

void ReadObject(const pugi::xml_node& object, const std::string& dataset, TMetricsConfig& config) {
    std::string objectName = object.attribute("NAME").value();
    // Only the first CUSTOM child and its first WQL child are consulted. A missing
    // INSTANCES-OBJECT attribute gives an empty class name.
    if (pugi::xml_node custom = object.child("CUSTOM"))
        if (pugi::xml_node wql = custom.child("WQL"))
            config.InstanceClasses.emplace_back(dataset + ";" + objectName,
                                                wql.attribute("INSTANCES-OBJECT").value());
    std::string prefix = dataset + ";" + objectName + ";";
    for (pugi::xml_node metric : object.children())
        if (IsElement(metric, "METRIC"))
            ReadMetric(metric, prefix, config);
}

// UTF-8 is forced. On failure, pugixml's description is thrown, and LoadMetricsConfig wraps it as
// "is not valid XML (...)".
pugi::xml_document ParsedCatalog(const std::string& xml) {
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw std::runtime_error(std::string("not valid XML (") + parsed.description() + ")");
    return document;
}

} // namespace

// Only DATASET children of the root count here, unlike ParseMetricsConfig. HasInstances requires
// the exact text "true", not the wider forms TextIsTrue accepts.
std::vector<TCatalogMetricName> ListCatalogMetrics(const std::string& xml) {
    pugi::xml_document document = ParsedCatalog(xml);
    std::vector<TCatalogMetricName> metrics;
    for (pugi::xml_node dataset : document.document_element().children("DATASET"))
        for (pugi::xml_node object : dataset.children("OBJECT"))
            for (pugi::xml_node metric : object.children("METRIC"))
                metrics.push_back({dataset.attribute("NAME").value(), object.attribute("NAME").value(),
                                   metric.attribute("ID").value(),
                                   std::string(object.attribute("HAS-INSTANCES").value()) == "true"});
    return metrics;
}

TMetricsConfig ParseMetricsConfig(const std::string& xml) {
    pugi::xml_document document = ParsedCatalog(xml);
    TMetricsConfig config;
    // Every element child of the root is taken as a dataset, whatever its tag name.
    for (pugi::xml_node dataset : document.document_element().children()) {
        if (dataset.type() != pugi::node_element)
            continue;
        std::string datasetName = dataset.attribute("NAME").value();
        for (pugi::xml_node object : dataset.children())
            if (IsElement(object, "OBJECT"))
                ReadObject(object, datasetName, config);
    }
    return config;
}

std::string DecipherWithCatalogKey(const std::string& fileText) {
    // The keys are read afresh on each call.
    TCipherKeys keys = ReadCipherKeys();
    return DecryptMarkedText(fileText, keys.CatalogKey, keys.CipherIV);
}

TMetricsConfig LoadMetricsConfig(const std::string& file, const TCatalogDecipher& decipher) {
    std::string text;
    if (!LoadTextFromFile(file, text, nullptr))
        throw std::runtime_error("Cannot load \"" + file + "\".");
    try {
        // Only the first three characters are compared. A text shorter than three never matches.
        if (text.compare(0, 3, "ENC") == 0) {
            // This throw happens inside the try, so it surfaces as "cannot be deciphered (no key
            // is at hand)".
            if (!decipher)
                throw std::runtime_error("no key is at hand");
            // The enciphered text may be 8-bit text of the old version.
            text = DecodeWindowsText(decipher(text));
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("Metric configuration file \"" + file + "\" cannot be deciphered (" +
                                 e.what() + ").");
    }
    try {
        // Parsing runs on the deciphered text, or on the raw text when no "ENC" marker was
        // present.
        return ParseMetricsConfig(text);
    } catch (const std::exception& e) {
        throw std::runtime_error("Metric configuration file \"" + file + "\" is " + e.what() + ".");
    }
}

} // namespace zt

#pragma once
// What the datasource takes from its metric catalogue (Metrics.cfg): for every metric key
// "dataset;object;metric" the group, class and property of each of its WQL elements, which of
// them GetValue reads, and the class that lists each object's instances.
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zt {

// "Windows System Information": the group of WQL elements that carry a TYPE attribute, and the
// dataset of the static information classes.
extern const char* const kInformationGroup;

struct TMetricMapping {
    std::string Group;
    std::string Class;
    std::string Property;
};

// Mapping lines in catalogue order, found by metric key (compared exactly).
class TMappingList {
public:
    void Add(const std::string& key, TMetricMapping mapping);
    // Every mapping of the key, in order.
    std::vector<const TMetricMapping*> All(const std::string& key) const;
    // The first mapping of the key, or nullptr.
    const TMetricMapping* First(const std::string& key) const;
    size_t Count() const { return lines_.size(); }
    const std::pair<std::string, TMetricMapping>& Line(size_t i) const { return lines_[i]; }
    // Replaces one class by another in every line (the TCP/UDP/IP v4 switch).
    void RenameClass(const std::string& from, const std::string& to);

private:
    std::vector<std::pair<std::string, TMetricMapping>> lines_;
    std::unordered_map<std::string, std::vector<size_t>> byKey_;
};

struct TMetricsConfig {
    TMappingList MetricMappings;  // every WQL element of every metric
    TMappingList DefaultMappings; // those with DEFAULT true: what GetValue reads
    // "dataset;object" -> the class whose instances list the object's instances.
    std::vector<std::pair<std::string, std::string>> InstanceClasses;

    // The instance class of dataset;object, or "" when the catalogue names none.
    std::string InstanceClassOf(const std::string& dataset, const std::string& object) const;
};

// Reads the catalogue XML; throws std::runtime_error when the text is not XML.
TMetricsConfig ParseMetricsConfig(const std::string& xml);

// One metric as the catalogue names it.
struct TCatalogMetricName {
    std::string Dataset, Object, Id;
    bool HasInstances = false;
};

// Every metric of the catalogue XML in file order; throws like ParseMetricsConfig.
std::vector<TCatalogMetricName> ListCatalogMetrics(const std::string& xml);

// Turns the text of a catalogue that begins with the marker line "ENC" into its XML.
using TCatalogDecipher = std::function<std::string(const std::string& fileText)>;

// The decipher of the plug-in: the catalogue key and initialisation text of the settings
// ("Keys\\CatalogKey", "Keys\\CipherIV"), or their defaults.
std::string DecipherWithCatalogKey(const std::string& fileText);

// Reads the catalogue file, deciphering an "ENC" one. Throws std::runtime_error with a text for
// Connect when the file cannot be read, deciphered or parsed.
TMetricsConfig LoadMetricsConfig(const std::string& file, const TCatalogDecipher& decipher);

} // namespace zt

#pragma once
// The metric catalogues ("Metrics.cfg") of the loaded datasources, read through one shared XML
// document. Every query takes MetricDefinitionsLock, makes the document hold the asked
// datasource's catalogue and reads it; a datasource that is not loaded finds nothing.
//
// Format: root DATASOURCE (NAME, VERSION); each child is a dataset (NAME) holding OBJECT elements
// (NAME, TYPE, HAS-INSTANCES, INSTANCE-NAME/-PREFIX/-SUFFIX/-TOTAL) holding METRIC elements (ID,
// NAME, SUFFIX, TYPE, INITIAL-REFRESHES, INITIAL-REFRESHES-ON-CONNECTION, RECORD-HISTORY,
// LEFT-AXIS) with BOUNDS (MIN, MAX, MIN-REFRESHED, MAX-REFRESHED), DESCRIPTION and ASSISTANCE
// (FILE). Names are compared exactly; where several elements match, the first in the file wins.
#include "common/BoundedNumber.h"

#include <limits>
#include <string>
#include <vector>

namespace zt {

// The readings a metric needs before its values are taken (INITIAL-REFRESHES and
// INITIAL-REFRESHES-ON-CONNECTION).
inline constexpr TIntRange InitialRefreshesRange{0, 255};
// A fixed MIN or MAX of BOUNDS: a metric keeps its bounds as Singles.
inline constexpr TRealRange CatalogBoundRange{-double(std::numeric_limits<float>::max()),
                                              double(std::numeric_limits<float>::max())};

// What Datasource_GetMetricInfo reports. It is read and written: a metric without BOUNDS leaves
// Min, Max, MinRefreshed, MaxRefreshed and RecordHistory as the caller had them.
struct TMetricInfo {
    std::string DisplayName;
    bool Textual = false;
    double Min = 0, Max = 0; // MaxSingleValue for "N/A" (automatic)
    bool MinFromDatasource = false, MaxFromDatasource = false;
    bool MinRefreshed = false, MaxRefreshed = false;
    std::string Suffix;
    std::string Description;
    std::string LeftAxis;
    int InitialRefreshes = 0;
    int InitialRefreshesOnConnection = 0;
    bool HasAssistance = false;
    bool RecordHistory = true;
};

// Object kinds of Datasource_GetObjectType.
enum : int { PerformanceObject = 0, InformationObject = 1 };

// The instance naming of a widget holder, as Datasource_ReloadComponentInfo refreshes it.
struct TComponentCatalogInfo {
    std::string Datasource;  // empty: the component has no datasource connection
    std::string Dataset;
    std::string Object;      // empty: no object
    bool HasMetrics = false;
    std::string InstanceTotal, InstancePrefix, InstanceSuffix;
};

// A datasource's catalogue file as text: read, deciphered when it begins with "ENC" (catalogue
// key of the settings), and decoded from Windows-1252 unless it is UTF-8. A file that cannot be
// read shows "Cannot load "<file>": <the reason>." and gives "", an empty one (blanks only) says
// so in a box and gives ""; a damaged envelope, or a count or fixed bound
// that is not a number in its range (InitialRefreshesRange, CatalogBoundRange), shows a box
// naming what is wrong and gives "".
std::string Datasource_ReadCatalogFile(const std::string& path);
// Whether a catalogue file can be read as the loader reads it (deciphered when marked, parsed,
// a DATASOURCE root), without a box; false with the reason in why.
bool Datasource_CheckCatalogFile(const std::string& path, std::string& why);
// The VERSION of a catalogue file, read the same way but without a box: "" when the file cannot
// be read or parsed. For a datasource whose library is not loaded.
std::string Datasource_CatalogFileVersion(const std::string& path);

// Empties the shared document, so a datasource loaded again is parsed anew (the loader calls it).
void Datasource_ForgetCatalog();

// The kept catalogue text; when there is none, an error box "Metric configuration file for
// datasource "X" not found." and "". Takes no lock.
void Datasource_GetCatalogText(const std::string& datasource, std::string& text);
// Callers hold MetricDefinitionsLock. False when the datasource is not loaded.
bool Datasource_SelectCatalog(const std::string& datasource);

void Datasource_GetVersion(const std::string& datasource, std::string& version);
// Both append to list (it is not cleared first).
void Datasource_GetDatasets(const std::string& datasource, std::vector<std::string>& list);
void Datasource_GetObjects(const std::string& datasource, const std::string& dataset,
                           std::vector<std::string>& list);
bool Datasource_FindObject(const std::string& datasource, const std::string& dataset,
                           const std::string& object, bool& hasInstances);
// Throws "Datasource_GetObjectType: Object "X" not found" when no OBJECT matches.
void Datasource_GetObjectType(const std::string& datasource, const std::string& dataset,
                              const std::string& object, int& kind, std::string& instanceName,
                              std::string& prefix, std::string& suffix, std::string& total);
// key is the metric's ID, or its NAME with byName. Answers whether the metric was found.
bool Datasource_GetMetricInfo(const std::string& datasource, const std::string& dataset,
                              const std::string& object, const std::string& key, bool byName,
                              TMetricInfo& info);
// byId: result := NAME of the metric whose ID is key; else the ID of the one whose NAME is key.
// result is left as it was when none matches.
void Datasource_TranslateMetricName(const std::string& datasource, const std::string& dataset,
                                    const std::string& object, std::string& result, bool byId,
                                    const std::string& key);
// TYPE exactly "TEXTUAL" (unlike Datasource_GetMetricInfo, which ignores case).
bool Datasource_IsMetricTextual(const std::string& datasource, const std::string& dataset,
                                const std::string& object, const std::string& key);
// The text of the metric's help file in the datasource's "Assistance" folder; "" when the metric
// has none, the file is missing, or FILE is not a plain file name.
void Datasource_GetAssistanceFile(const std::string& datasource, const std::string& dataset,
                                  const std::string& object, std::string& text,
                                  const std::string& key);
// Refreshes the component's instance total, prefix and suffix from its object (present
// attributes only); nothing unless it has a datasource, an object and a metric.
void Datasource_ReloadComponentInfo(TComponentCatalogInfo& component);
// The metric display names of an object in a datasource's catalogue, in catalogue order; with
// descriptions, also one line per metric: its name, "=" and the trimmed text of its first
// DESCRIPTION. Parses the kept catalogue text on its own, so it takes no lock.
std::vector<std::string> GetCatalogMetrics(const std::string& datasource, const std::string& dataset,
                                           const std::string& object,
                                           std::vector<std::string>* descriptions = nullptr);

// The first datasource of the package (ListPackageDatasources, in its order) whose catalogue
// has the dataset and object; "" when none has it.
void Datasource_FindForObject(const std::string& dataset, const std::string& object,
                              const std::string& package, std::string& datasource);
// The same over a list of datasource names already in hand.
void Datasource_FindForObjectAmong(const std::string& dataset, const std::string& object,
                                   const std::vector<std::string>& datasources,
                                   std::string& datasource);

} // namespace zt

#pragma once
// What the SQL Server datasource takes from its catalogue (Metrics.cfg): for every object with a
// CUSTOM child the query file and column that list its instances, for every METRIC CUSTOM line
// the file and column of its values, and the text of every query file the catalogue names.
#include <functional>
#include <string>
#include <vector>

namespace zt {

// "file;column" of a CUSTOM text, with the dataset, object (and metric) it serves.
struct TColumnLine {
    std::string File;   // before the first ";"
    std::string Column; // after it
    std::string Dataset;
    std::string Object;
    std::string Metric; // empty on instance lines
};

// Where the catalogue and query files come from and how the enciphered ones are read.
struct TCatalogSource {
    std::string Folder; // the datasource's folder, ending in "/"
    std::function<std::string(const std::string&)> DecipherCatalog; // "ENC" text -> plain
    std::function<std::string(const std::string&)> DecipherQuery;
    // A file that cannot be read or deciphered: the plug-in has no message box; its text goes here.
    std::function<void(const std::string&)> Notice;
};

struct TSqlCatalog {
    std::vector<TColumnLine> InstanceColumns;
    std::vector<TColumnLine> MetricColumns;
    std::vector<std::pair<std::string, std::string>> SqlTexts; // file -> query text

    // The query text of file, or nullptr when the catalogue does not name it.
    const std::string* SqlText(const std::string& file) const;
    // The first instance line of dataset;object, or -1.
    int FirstInstanceLine(const std::string& dataset, const std::string& object) const;
    // The first metric line of dataset;object;metric, or -1.
    int FirstMetricLine(const std::string& dataset, const std::string& object,
                        const std::string& metric) const;
};

// A query file's text: plain, or after the marker line "ENC" enciphered with the query-file
// key. An unreadable file gives "" and a notice.
std::string LoadSqlText(const std::string& path, const TCatalogSource& source);

// Reads Folder + "Metrics.cfg". An unreadable or broken catalogue gives an empty one and a
// notice; so does each unreadable query file (its text stays empty).
TSqlCatalog LoadMetricsConfig(const TCatalogSource& source);
// The same from a catalogue text already deciphered (query files still come from Folder).
TSqlCatalog ParseMetricsConfig(const std::string& xml, const TCatalogSource& source);

// The decipher of the plug-in with the keys of the settings ("Keys\\CatalogKey",
// "Keys\\QueryFileKey", "Keys\\CipherIV"), or their defaults.
std::string DecipherSqlCatalog(const std::string& fileText);
std::string DecipherSqlQuery(const std::string& fileText);

} // namespace zt

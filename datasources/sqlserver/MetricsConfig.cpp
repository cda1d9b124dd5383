/*
 * Builds the SQL Server datasource's catalogue from the Metrics.cfg XML. Each CUSTOM child of an
 * OBJECT becomes an instance line, and each line of a METRIC's CUSTOM text becomes a metric line;
 * both are split at the first semicolon into file and column. Every query file a line names is
 * loaded into SqlTexts while the lines are read, so a connection can later look its text up by
 * file name. Files that begin with the ENC marker go through the catalogue's or the query's
 * decipher function. Failures to read, decipher or parse are reported through the source's Notice
 * callback and give empty text or an empty catalogue.
 */
#include "datasources/sqlserver/MetricsConfig.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"

namespace zt {

// Linear search by exact file name. The answered pointer points into SqlTexts, so any later
// emplace_back on that vector can leave it dangling.
const std::string* TSqlCatalog::SqlText(const std::string& file) const {
    for (const auto& [name, text] : SqlTexts)
        if (name == file)
            return &text;
    return nullptr;
}

// Matches exactly, with case. An object listed with several CUSTOM children answers only the index
// of its first line.
int TSqlCatalog::FirstInstanceLine(const std::string& dataset, const std::string& object) const {
    for (size_t i = 0; i < InstanceColumns.size(); ++i)
        if (InstanceColumns[i].Dataset == dataset && InstanceColumns[i].Object == object)
            return static_cast<int>(i);
    return -1;
}

int TSqlCatalog::FirstMetricLine(const std::string& dataset, const std::string& object,
                                 const std::string& metric) const {
    for (size_t i = 0; i < MetricColumns.size(); ++i) {
        const TColumnLine& line = MetricColumns[i];
        if (line.Dataset == dataset && line.Object == object && line.Metric == metric)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

// Notice is optional: with no callback the message is dropped.
void Notify(const TCatalogSource& source, const std::string& text) {
    if (source.Notice)
        source.Notice(text);
}

// The file's text, deciphered when it carries the "ENC" marker; "" with a notice on failure.
std::string LoadMarkedFile(const std::string& path, const TCatalogSource& source,
                           const std::function<std::string(const std::string&)>& decipher) {
    std::string text;
    if (!LoadTextFromFile(path, text, nullptr)) {
        Notify(source, "Cannot load \"" + path + "\".");
        return {};
    }
    // A text shorter than three characters compares unequal and is returned as plain text.
    if (text.compare(0, 3, "ENC") != 0)
        return text;
    try {
        // A missing decipher function is reported like any other decipher failure, with this
        // reason in the notice.
        if (!decipher)
            throw std::runtime_error("no key is at hand");
        // The enciphered text may be 8-bit text of the old version.
        return DecodeWindowsText(decipher(text));
    } catch (const std::exception& e) {
        Notify(source, "Cannot decipher \"" + path + "\" (" + e.what() + ").");
        return {};
    }
}

// Example: "Locks.sql;LockRequests" gives File "Locks.sql" and Column "LockRequests". A text
// without ';' becomes all File with an empty Column, and any later semicolons stay in Column.
TColumnLine SplitColumnLine(const std::string& text) {
    TColumnLine line;
    size_t semicolon = text.find(';');
    line.File = text.substr(0, semicolon);
    if (semicolon != std::string::npos)
        line.Column = text.substr(semicolon + 1);
    return line;
}

// Each file is loaded once, however many lines name it. An unreadable file is still recorded with
// empty text, so it is reported once, and later lookups find the empty text instead of reading the
// disk again.
void NeedSqlText(TSqlCatalog& catalog, const std::string& file, const TCatalogSource& source) {
    if (!catalog.SqlText(file))
        catalog.SqlTexts.emplace_back(file, LoadSqlText(source.Folder + file, source));
}

} // namespace

// Query files use DecipherQuery; the catalogue itself uses DecipherCatalog in LoadMetricsConfig.
std::string LoadSqlText(const std::string& path, const TCatalogSource& source) {
    return LoadMarkedFile(path, source, source.DecipherQuery);
}

TSqlCatalog ParseMetricsConfig(const std::string& xml, const TCatalogSource& source) {
    TSqlCatalog catalog;
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
    // A parse failure reports pugixml's description and answers the catalogue empty; nothing
    // partial is kept.
    if (!parsed) {
        Notify(source, "Metric configuration file \"" + source.Folder + "Metrics.cfg\" is not valid XML (" +
                           parsed.description() + ").");
        return catalog;
    }
    // The root element's name is not checked. Each element child is a dataset named by its NAME
    // attribute, and a missing attribute gives an empty name.
    for (pugi::xml_node dataset : document.document_element().children()) {
        if (dataset.type() != pugi::node_element)
            continue;
        const std::string datasetName = dataset.attribute("NAME").value();
        for (pugi::xml_node object : dataset.children("OBJECT")) {
            const std::string objectName = object.attribute("NAME").value();
            // Children other than CUSTOM and METRIC are ignored. An object's CUSTOM text is taken
            // as one file;column line, while a METRIC's CUSTOM text may hold several lines, each a
            // metric line with the same ID.
            for (pugi::xml_node child : object.children()) {
                const std::string kind = child.name();
                if (kind == "CUSTOM") {
                    TColumnLine line = SplitColumnLine(child.text().get());
                    line.Dataset = datasetName;
                    line.Object = objectName;
                    catalog.InstanceColumns.push_back(line);
                    NeedSqlText(catalog, line.File, source);
                } else if (kind == "METRIC") {
                    const std::string metric = child.attribute("ID").value();
                    for (pugi::xml_node custom : child.children("CUSTOM"))
                        for (const std::string& text : SplitLines(custom.text().get())) {
                            TColumnLine line = SplitColumnLine(text);
                            line.Dataset = datasetName;
                            line.Object = objectName;
                            line.Metric = metric;
                            catalog.MetricColumns.push_back(line);
                            NeedSqlText(catalog, line.File, source);
                        }
                }
            }
        }
    }
    return catalog;
}

TSqlCatalog LoadMetricsConfig(const TCatalogSource& source) {
    const std::string file = source.Folder + "Metrics.cfg";
    std::string text;
    if (!LoadTextFromFile(file, text, nullptr)) {
        Notify(source, "Cannot load \"" + file + "\".");
        return {};
    }
    // The plain read only detects the marker. An enciphered catalogue is then read a second time
    // through LoadMarkedFile with the catalogue key; an empty result, whose notice is already
    // given, ends with an empty catalogue.
    if (text.compare(0, 3, "ENC") == 0) {
        text = LoadMarkedFile(file, source, source.DecipherCatalog);
        if (text.empty())
            return {};
    }
    return ParseMetricsConfig(text, source);
}

// The keys are read anew at every call, and the whole file text, marker included, goes to
// DecryptMarkedText.
std::string DecipherSqlCatalog(const std::string& fileText) {
    TCipherKeys keys = ReadCipherKeys();
    return DecryptMarkedText(fileText, keys.CatalogKey, keys.CipherIV);
}

std::string DecipherSqlQuery(const std::string& fileText) {
    TCipherKeys keys = ReadCipherKeys();
    return DecryptMarkedText(fileText, keys.QueryFileKey, keys.CipherIV);
}

} // namespace zt

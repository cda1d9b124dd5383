// The SQL Server package's datasource files (packages/sqlserver): a static check of the catalogue,
// its query files, the rowsets the TDS test server answers them with (SqlServerPackageRowsets.json,
// the documented columns and types) and the package's page set; then Halvornex.so run over the
// package's files against that server.
#include "datasources/sqlserver/MetricsConfig.h"
#include "datasources/sqlserver/SqlConnection.h"

#include "common/PluginAbi.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "tests/datasources/HalvornexLibrary.h"
#include "tests/datasources/PageSetCaptions.h"
#include "tests/datasources/SqlTestFolder.h"
#include "tests/datasources/TdsTestServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include "TestPaths.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace zt {
namespace {

// The source tree's package folder; the static tests read the plain catalogue and query files
// under kFolder, and the run fixture copies the query files from there.
const std::string kPackage = test::kSourceDir + "/packages/sqlserver/";
const std::string kFolder = kPackage + "datasources/Halvornex/";
// The JSON script of batches the TDS test server answers with; ScriptedColumns reads its column
// names, and Script() passes its path to the server as "include".
const std::string kRowsets = test::kSourceDir + "/tests/datasources/SqlServerPackageRowsets.json";
// The dataset that the Value and Bound helpers always query.
const char kPerf[] = "SQL Server Performance";

// A failed read is only a non-fatal expectation, so the caller carries on with whatever text
// holds.
std::string Read(const std::string& file) {
    std::string text, error;
    EXPECT_TRUE(ReadFileBytes(file, text, &error)) << file << ": " << error;
    return text;
}

// Runs of blanks and line breaks as one blank, as the test server compares batches.
std::string Normalised(const std::string& sql) {
    std::string out;
    for (char c : sql) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The columns of each scripted file's first result set, by file name.
std::map<std::string, std::vector<std::string>> ScriptedColumns() {
    const std::string text = Read(kRowsets);
    // A file that does not parse gives an empty object and so an empty map, which
    // ScriptedColumnsAreNamedByTheirFilesWhichOnlyRead asserts against.
    const QJsonObject script = QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).object();
    std::map<std::string, std::vector<std::string>> columns;
    for (const QJsonValue entry : script["batches"].toArray()) {
        const QJsonObject batch = entry.toObject();
        // A batch with "samples" holds successive answers, and only the first sample's result sets
        // give the column names; in both shapes each column is an array whose element 0 is its
        // name.
        const QJsonArray results =
            batch.contains("samples") ? batch["samples"].toArray()[0].toArray() : batch["results"].toArray();
        // operator[] creates the entry, so a file whose first result set has no columns still
        // counts as scripted, and two batches for one sql_file append into the same list.
        std::vector<std::string>& names = columns[batch["sql_file"].toString().toStdString()];
        for (const QJsonValue column : results[0].toObject()["columns"].toArray())
            names.push_back(column.toArray()[0].toString().toStdString());
    }
    return columns;
}

// The bounds the datasource serves, and the column of the metric's rows each comes from.
struct TBound {
    // The catalogue object, the metric ID, and the column of the metric's own file that the bound
    // is read from.
    const char *Object, *Metric, *Column;
};
// Used both as the metrics that must declare MAX="Datasource" and as the only ones allowed to.
const TBound kBounds[] = {{"DB Statistics", "UsedMB", "TotalMB"},
                          {"DB Statistics", "LogusedMB", "LogTotalMB"},
                          {"Memory Details", "CurrentMemMB", "MaxMemMB"},
                          {"Memory Details", "ProcCacheUsedMB", "ProcCacheMB"},
                          {"Connection Counts", "ActiveUserConnectionCnt", "UserConnectionCnt"}};

// One METRIC element flattened with its dataset and object names; Node points into the pugixml
// document it came from, so it is usable only while that document lives.
struct TMetricEntry {
    std::string Dataset, Object, Id;
    pugi::xml_node Node;
    bool HasInstances = false;
};

// Every METRIC of the catalogue with its dataset and object.
std::vector<TMetricEntry> CatalogueMetrics(const pugi::xml_document& catalogue) {
    // Walks three levels: every child element of the root counts as a dataset, then its OBJECT
    // children, then their METRIC children; HAS-INSTANCES counts only when it is exactly "true".
    std::vector<TMetricEntry> metrics;
    for (pugi::xml_node dataset : catalogue.document_element().children())
        for (pugi::xml_node object : dataset.children("OBJECT"))
            for (pugi::xml_node metric : object.children("METRIC"))
                metrics.push_back({dataset.attribute("NAME").value(), object.attribute("NAME").value(),
                                   metric.attribute("ID").value(), metric,
                                   std::string(object.attribute("HAS-INSTANCES").value()) == "true"});
    return metrics;
}

// SetUp reads the plain source catalogue twice: as raw XML for attribute checks and through
// LoadMetricsConfig as the datasource reads it, so the tests can compare the two views.
class SqlServerPackageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(catalogueXml_.load_file((kFolder + "Metrics.cfg").c_str()));
        TCatalogSource source;
        source.Folder = kFolder;
        // Collected so the first test can require that loading raised no notice.
        source.Notice = [this](const std::string& text) { notices_.push_back(text); };
        catalogue_ = LoadMetricsConfig(source);
        metrics_ = CatalogueMetrics(catalogueXml_);
    }

    // Returns the first match; the pointer stays valid because metrics_ is not changed after
    // SetUp.
    const TMetricEntry* Find(const std::string& object, const std::string& id) const {
        for (const TMetricEntry& metric : metrics_)
            if (metric.Object == object && metric.Id == id)
                return &metric;
        return nullptr;
    }
    // The file and column of a metric's first CUSTOM line, as the datasource reads them.
    const TColumnLine* LineOf(const std::string& object, const std::string& id) const {
        for (const TColumnLine& line : catalogue_.MetricColumns)
            if (line.Object == object && line.Metric == id)
                return &line;
        return nullptr;
    }

    pugi::xml_document catalogueXml_;
    TSqlCatalog catalogue_;
    std::vector<TMetricEntry> metrics_;
    std::vector<std::string> notices_;
    // Filled in the member initialiser, before SetUp runs, so a missing rowset file is reported at
    // fixture construction.
    std::map<std::string, std::vector<std::string>> scripted_ = ScriptedColumns();
};

TEST_F(SqlServerPackageFiles, EveryNamedFileExistsAndReturnsTheColumnsTheCatalogueReads) {
    EXPECT_TRUE(notices_.empty()) << notices_.front();
    EXPECT_EQ(std::string(catalogueXml_.document_element().attribute("NAME").value()), "Halvornex");
    // Instance lines and metric lines go through the same check: the file exists, the test server
    // has a rowset for it, and the column the catalogue reads is among its scripted columns.
    std::vector<TColumnLine> lines = catalogue_.InstanceColumns;
    lines.insert(lines.end(), catalogue_.MetricColumns.begin(), catalogue_.MetricColumns.end());
    for (const TColumnLine& line : lines) {
        const std::string where = line.Dataset + ";" + line.Object + ";" + line.Metric + " (" + line.File + ")";
        ASSERT_TRUE(fs::exists(kFolder + line.File)) << where;
        ASSERT_TRUE(scripted_.count(line.File)) << where << ": the test server has no rowset for it";
        // operator[] cannot add an entry here because the count was asserted just above.
        const std::vector<std::string>& columns = scripted_[line.File];
        EXPECT_NE(std::find(columns.begin(), columns.end(), line.Column), columns.end())
            << where << ": no column " << line.Column;
    }
    // The files the datasource runs by name, and no file that nothing runs.
    std::set<std::string> named = {"DBDetails.sql"};
    for (const auto& [file, text] : catalogue_.SqlTexts)
        named.insert(file);
    // These four must be both named and present in the folder.
    for (const char* file : {"ServerDetails.sql", "DBDetails.sql", "DBRates.sql", "CacheHitRatio.sql"})
        EXPECT_TRUE(named.count(file) && fs::exists(kFolder + file)) << file;
    // The reverse check: any .sql file in the folder that nothing names fails.
    for (const auto& entry : fs::directory_iterator(kFolder))
        if (entry.path().extension() == ".sql") {
            EXPECT_TRUE(named.count(entry.path().filename().string())) << entry.path() << " is run by nothing";
        }
}

// The scripted rowsets stand for what the files return: each scripted column is one the file's
// select names, and no file reads anything but the server's views (a table variable at most).
TEST_F(SqlServerPackageFiles, ScriptedColumnsAreNamedByTheirFilesWhichOnlyRead) {
    // Whole words, case-insensitive, searched only in the code with "--" comments removed; xp_\w+
    // covers any extended procedure name.
    const std::regex writes(R"(\b(UPDATE|DELETE|MERGE|DROP|ALTER|CREATE|TRUNCATE|GRANT|REVOKE|DENY|BACKUP|)"
                            R"(RESTORE|SHUTDOWN|KILL|DBCC|RECONFIGURE|OPENROWSET|OPENQUERY|xp_\w+)\b)",
                            std::regex::icase);
    // Group 2 is the first token after INSERT or INSERT INTO, up to a blank or parenthesis:
    // "INSERT INTO @t (a)" gives "@t", which passes, while "INSERT dbo.x" gives "dbo.x", which
    // fails.
    const std::regex insert(R"(\bINSERT\s+(INTO\s+)?([^\s(]+))", std::regex::icase);
    ASSERT_FALSE(scripted_.empty());
    for (const auto& [file, columns] : scripted_) {
        const std::string text = Read(kFolder + file);
        // Each scripted column must appear as an alias "AS name" in the file, as a whole word; a
        // column that the select names without AS does not count.
        for (const std::string& column : columns)
            EXPECT_TRUE(std::regex_search(text, std::regex("\\bAS " + column + "\\b")))
                << file << " names no column " << column;
        std::string code; // without the comments, which may say anything
        for (const std::string& line : SplitLines(text))
            code += line.substr(0, line.find("--")) + "\n";
        EXPECT_FALSE(std::regex_search(code, writes)) << file;
        for (auto it = std::sregex_iterator(code.begin(), code.end(), insert); it != std::sregex_iterator(); ++it)
            EXPECT_EQ((*it)[2].str().front(), '@') << file << " writes into " << (*it)[2].str();
        // Only the exact text "SELECT *" with one blank is searched for.
        EXPECT_EQ(code.find("SELECT *"), std::string::npos) << file << " names no columns";
    }
}

TEST_F(SqlServerPackageFiles, NamesTheDatasourceReliesOnArePresent) {
    // Rates: every metric of the datasource's rate table is in the catalogue; "Cache" and "Locks"
    // share one list.
    const char* cacheOrLocks[] = {"LockRequests", "LockTimeouts", "TotalWaits", "Deadlocks", "PageReads",
                                  "PageWrites", "Batches", "CkptWrites", "Compiles", "LazyWriterWrites",
                                  "ReadAheadPages", "Recompiles"};
    // A metric of the shared list passes if either object holds it.
    for (const char* id : cacheOrLocks)
        EXPECT_TRUE(Find("Cache", id) || Find("Locks", id)) << id;
    for (const char* id : {"BytesRead", "BytesWritten"})
        EXPECT_TRUE(Find("DB File IO", id)) << id;
    for (const char* id : {"Transactions", "LogFlushWaits", "LogBytesFlushed", "ShrinkDataMovementBytes", "LogCacheReads"})
        EXPECT_TRUE(Find("DB Rates", id)) << id;
    // Only the object's presence is required; no metric ID of it is checked.
    EXPECT_TRUE(std::any_of(metrics_.begin(), metrics_.end(), [](auto& m) { return m.Object == "Access Methods"; }));

    // Bounds: the metric, its MAX from the datasource, and the column the bound comes from in
    // the metric's own rows.
    for (const TBound& b : kBounds) {
        const TMetricEntry* metric = Find(b.Object, b.Metric);
        const TColumnLine* line = LineOf(b.Object, b.Metric);
        // Both the catalogue entry and the datasource's line for it must exist, and the test stops
        // at the first one missing.
        ASSERT_TRUE(metric && line) << b.Metric;
        EXPECT_EQ(std::string(metric->Node.child("BOUNDS").attribute("MAX").value()), "Datasource") << b.Metric;
        // The bound column must be scripted in the same file the metric's value comes from, since
        // the bound is read from the metric's own rows.
        const std::vector<std::string>& columns = scripted_[line->File];
        EXPECT_NE(std::find(columns.begin(), columns.end(), b.Column), columns.end()) << b.Metric << ": " << b.Column;
    }
    // No other metric asks the datasource for a bound it does not give.
    for (const TMetricEntry& metric : metrics_) {
        // A metric without BOUNDS gives empty attribute values, which pass both checks below.
        const pugi::xml_node bounds = metric.Node.child("BOUNDS");
        const bool served = std::any_of(std::begin(kBounds), std::end(kBounds), [&](const TBound& b) {
            return metric.Object == b.Object && metric.Id == b.Metric;
        });
        // No metric at all may take its MIN from the datasource; MAX may come from there only for
        // the kBounds entries.
        EXPECT_NE(std::string(bounds.attribute("MIN").value()), "Datasource") << metric.Id;
        if (!served) {
            EXPECT_NE(std::string(bounds.attribute("MAX").value()), "Datasource") << metric.Id;
        }
    }

    // Hit ratios: the three metrics, the counter columns of their files, and a metric of the
    // same object from the same file, so that a refresh of the object runs the file.
    struct Ratio {
        // The counter columns that the ratio's file must return: hits and their base, as read by
        // the datasource from the named file.
        const char *Metric, *File, *Hit, *Base;
    } ratios[] = {{"BufferCacheHitRatio", "CacheHitRatio.sql", "SQLBufferReadsInCache", "SQLBufferReads"},
                  {"ProcCacheHitRatio", "CacheHitRatio.sql", "SQLPCacheReadsInCache", "SQLPCacheReads"},
                  {"LogCacheHitRatio", "DBRates.sql", "logcachehitratio", "logcachehitratiobase"}};
    for (const Ratio& r : ratios) {
        // Looked up by ID alone, in whatever object holds it; the found object then decides which
        // companion line is required.
        auto metric = std::find_if(metrics_.begin(), metrics_.end(), [&](auto& m) { return m.Id == r.Metric; });
        ASSERT_NE(metric, metrics_.end()) << r.Metric;
        const std::vector<std::string>& columns = scripted_[r.File];
        for (const char* column : {r.Hit, r.Base})
            EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << r.File << ": " << column;
        // Ratio metrics have no CUSTOM line of their own (the next test exempts them), so this
        // companion line is what ties the file to the ratio's object.
        EXPECT_TRUE(std::any_of(catalogue_.MetricColumns.begin(), catalogue_.MetricColumns.end(), [&](auto& line) {
            return line.Object == metric->Object && line.File == r.File;
        })) << r.Metric << " has no companion from " << r.File;
    }

    // Server details, read for the last-error file.
    for (const char* column : {"Product", "Edition", "ProductVersion"}) {
        // These three columns make the second line of the last-error file, as
        // FailedQueryLeavesTheLastErrorFileWithTheServerDetails shows with its Product, Edition
        // and Version text.
        const std::vector<std::string>& columns = scripted_["ServerDetails.sql"];
        EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << column;
    }
}

TEST_F(SqlServerPackageFiles, EveryMetricIsDescribedAndCountsItsReadings) {
    for (const TMetricEntry& metric : metrics_) {
        EXPECT_FALSE(Trim(metric.Node.child("DESCRIPTION").text().get()).empty()) << metric.Id;
        EXPECT_FALSE(std::string(metric.Node.attribute("NAME").value()).empty()) << metric.Id;
        // A missing attribute reads as -1, which fails both expectations below.
        const int readings = metric.Node.attribute("INITIAL-REFRESHES").as_int(-1);
        // The datasource's own classification, so the catalogue's sample counts are checked
        // against the code's rate and ratio tables.
        if (IsRateMetric(metric.Object, metric.Id) || IsHitRatioMetric(metric.Id)) {
            EXPECT_EQ(readings, 2) << metric.Id << ": a rate needs two samples";
        } else {
            EXPECT_EQ(readings, 1) << metric.Id;
        }
        // ASSISTANCE is optional; when present, its FILE must exist under the Assistance folder.
        if (pugi::xml_node help = metric.Node.child("ASSISTANCE")) {
            EXPECT_TRUE(fs::exists(kFolder + "Assistance/" + help.attribute("FILE").value())) << metric.Id;
        }
        if (!IsHitRatioMetric(metric.Id)) {
            EXPECT_TRUE(LineOf(metric.Object, metric.Id)) << metric.Id << " is read from no file";
        }
    }
    // An object has instances exactly when it has a CUSTOM child.
    for (pugi::xml_node dataset : catalogueXml_.document_element().children())
        for (pugi::xml_node object : dataset.children("OBJECT"))
            EXPECT_EQ(std::string(object.attribute("HAS-INSTANCES").value()) == "true",
                      !object.child("CUSTOM").empty())
                << object.attribute("NAME").value() << ": instances come from its CUSTOM line";
}

TEST_F(SqlServerPackageFiles, EveryValueHasACaptionAndTableColumnsDistinctTitles) {
    pugi::xml_document pages;
    ASSERT_TRUE(pages.load_file((kPackage + "Pages.xml").c_str()));
    test::ExpectCaptionsAndDistinctColumnTitles(pages, catalogueXml_);
}

TEST_F(SqlServerPackageFiles, EveryPageBindsCatalogueMetrics) {
    pugi::xml_document pages;
    ASSERT_TRUE(pages.load_file((kPackage + "Pages.xml").c_str()));
    std::set<std::string> boundFiles, boundRatios;
    int bound = 0;
    // Every DATA element anywhere in the page set; its parent is the component whose METRIC
    // children are bound to the DATA's dataset and object.
    for (pugi::xpath_node found : pages.select_nodes("//DATA")) {
        const pugi::xml_node data = found.node();
        const pugi::xml_node component = data.parent();
        const std::string where = std::string(component.name()) + " " + component.attribute("ID").value();
        EXPECT_EQ(std::string(data.attribute("DATASOURCE").value()), "Halvornex") << where;
        for (pugi::xml_node metric : component.children("METRIC")) {
            const std::string id = metric.attribute("ID").value();
            const TMetricEntry* entry = Find(data.attribute("OBJECT").value(), id);
            ASSERT_TRUE(entry) << where << ": " << id << " is not in the catalogue";
            EXPECT_EQ(entry->Dataset, data.attribute("DATASET").value()) << where << ": " << id;
            // An INSTANCE attribute is given exactly when the catalogue object has instances.
            EXPECT_EQ(std::string(metric.attribute("INSTANCE").value()).empty(), !entry->HasInstances)
                << where << ": " << id;
            // A page's bound left out is a fixed 0, which every value of a graded metric would
            // be clamped to.
            const bool graded = std::string(entry->Node.parent().attribute("TYPE").value()) == "PERFORMANCE" &&
                                std::string(entry->Node.attribute("TYPE").value()) != "TEXTUAL";
            if (graded) {
                EXPECT_TRUE(metric.attribute("MIN") && metric.attribute("MAX")) << where << ": " << id;
            }
            // Files of the bound metrics, for the companion checks below.
            if (const TColumnLine* line = LineOf(entry->Object, id))
                boundFiles.insert(line->File);
            if (IsHitRatioMetric(id))
                boundRatios.insert(id);
            ++bound;
        }
    }
    EXPECT_GT(bound, 0);
    // A refresh runs a ratio's file only for a metric read from it: the set binds one.
    if (boundRatios.count("BufferCacheHitRatio") || boundRatios.count("ProcCacheHitRatio")) {
        EXPECT_TRUE(boundFiles.count("CacheHitRatio.sql"));
    }
    if (boundRatios.count("LogCacheHitRatio")) {
        EXPECT_TRUE(boundFiles.count("DBRates.sql"));
    }
    // Counts distinct IDs, so each of the three ratios must be bound somewhere in the set.
    EXPECT_EQ(boundRatios.size(), 3u) << "the page set shows the three hit ratios";
}

// ---- Halvornex.so over the package's files, against the TDS test server ---------------------

class SqlServerPackageRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The datasource runs from the program folder: the built catalogue from the build tree,
        // the plain query files from the source, and the library copy loaded from there;
        // catalogue_ is the plain source catalogue, used only to list metrics.
        program_.InstallDatasource("Halvornex", test::kAppDir + "/Datasources/Halvornex/Halvornex.so");
        // As the package ships them: the enciphered catalogue and the plain query files.
        fs::copy_file(test::kBuildDir + "/packages/sqlserver/datasources/Halvornex/Metrics.cfg",
                      Folder() + "Metrics.cfg");
        for (const auto& entry : fs::directory_iterator(kFolder))
            if (entry.path().extension() == ".sql")
                fs::copy_file(entry.path(), Folder() + entry.path().filename().string());
        // Script("") adds no entries of its own, so the server answers with the package rowsets
        // alone.
        server_ = std::make_unique<test::TdsTestServer>(program_.Path(), Script(""));
        plugin_ = std::make_unique<test::THalvornex>(Folder() + "Halvornex.so");
        ASSERT_TRUE(catalogue_.load_file((kFolder + "Metrics.cfg").c_str()));
        plugin_->Initialize();
    }
    void TearDown() override { plugin_->Uninitialize(); }

    std::string Folder() const { return program_.Path() + "/Datasources/Halvornex/"; }
    // In this user's own folder inside the temp folder (TMPDIR, the test's "tmp").
    std::string LastErrorFile() const {
        // A folder per effective user id inside the test's temp folder.
        return program_.Path() + "/tmp/zentharion-" + std::to_string(::geteuid()) + "/ZTSS_LastError.txt";
    }
    // The package's rowsets, after the given entries (which win).
    std::string Script(const std::string& entries) const {
        // The login matches Parameters(): user "zt" and the password "p;w=1", whose ';' and '='
        // must reach the server whole.
        return R"({"login": {"user": "zt", "password": "p;w=1"}, "sql_folder": ")" + Folder() +
               R"(", "include": ")" + kRowsets + R"(", "batches": [)" + entries + "]}";
    }
    std::string Parameters(const std::string& windowsAuthentication = "False") const {
        // Key=value lines ended by CRLF; the default passes "False" for Windows authentication.
        return "SQLServer=" + server_->Address() + "\r\nWindowsAuthentication=" + windowsAuthentication +
               "\r\nLoginName=zt\r\nPassword=p;w=1\r\n";
    }
    void AddEveryMetric() {
        // Every catalogue metric on connection "db1", with the names as the catalogue spells them.
        for (const TMetricEntry& m : CatalogueMetrics(catalogue_))
            plugin_->AddMetric("db1", m.Dataset.c_str(), m.Object.c_str(), m.Id.c_str());
    }
    bool Ran(const std::string& file) const {
        const std::vector<std::string> batches = server_->Batches();
        // Compares the normalised source file with the batches the server recorded; the folder's
        // copy was taken from the same source file.
        return std::find(batches.begin(), batches.end(), Normalised(Read(kFolder + file))) != batches.end();
    }
    int Logins() const {
        const std::vector<std::string> log = server_->Log();
        // rfind with position 0 is a prefix test, so only lines beginning "LOGIN " count, one per
        // login.
        return int(std::count_if(log.begin(), log.end(), [](auto& line) { return line.rfind("LOGIN ", 0) == 0; }));
    }
    double Value(const char* object, const char* metric, const char* instance = nullptr) {
        abi::Value value;
        EXPECT_EQ(plugin_->GetValue("db1", kPerf, object, metric, instance, value.Out()), 1) << metric;
        // -999 marks a value that is not a number, so a comparison with an expected number fails
        // visibly.
        return value.IsNumber() ? value.ToDouble() : -999;
    }
    double Bound(const char* object, const char* metric) {
        abi::Value value;
        EXPECT_EQ(plugin_->GetBoundsValue("db1", kPerf, object, metric, nullptr, 1, value.Out()), 1) << metric;
        return value.IsNumber() ? value.ToDouble() : -999;
    }

    test::TempProgramFolder program_;
    // Declared after program_, so it is built after it and can use its path; members are built in
    // declaration order.
    test::TSqlClientEnvironment environment_{program_.Path() + "/"};
    std::unique_ptr<test::TdsTestServer> server_;
    std::unique_ptr<test::THalvornex> plugin_;
    pugi::xml_document catalogue_;
};

TEST_F(SqlServerPackageRun, EveryCatalogueMetricAnswersFromTheScriptedRowsets) {
    test::THalvornex& p = *plugin_;
    ASSERT_EQ(p.Connect("db1", Parameters().c_str()), 1);
    // Connecting alone runs exactly one batch, DBDetails.sql.
    EXPECT_EQ(server_->Batches().size(), 1u);
    EXPECT_TRUE(Ran("DBDetails.sql")) << "run at every connect";
    AddEveryMetric();
    ASSERT_EQ(p.RefreshAll("db1"), 1);
    for (const char* file : {"ServerDetails.sql", "CacheHitRatio.sql", "DBRates.sql"})
        EXPECT_TRUE(Ran(file)) << file;
    // With a single sample, the ratio answers -1.
    EXPECT_EQ(Value("Cache", "BufferCacheHitRatio"), -1) << "one sample only primes the counters";
    ASSERT_EQ(p.RefreshAll("db1"), 1);

    for (const TMetricEntry& m : CatalogueMetrics(catalogue_)) {
        std::vector<std::string> instances = {""};
        // For an object with instances, every listed instance is read; otherwise one read with an
        // empty instance.
        if (m.HasInstances) {
            abi::Value list;
            ASSERT_EQ(p.GetAvailableInstances("db1", m.Dataset.c_str(), m.Object.c_str(), list.Out()), 1) << m.Object;
            instances = list.ToTextArray();
            EXPECT_FALSE(instances.empty()) << m.Object;
        }
        const bool textual = std::string(m.Node.attribute("TYPE").value()) == "TEXTUAL";
        for (const std::string& instance : instances) {
            abi::Value value;
            ASSERT_EQ(p.GetValue("db1", m.Dataset.c_str(), m.Object.c_str(), m.Id.c_str(), instance.c_str(),
                                 value.Out()), 1)
                << m.Object << ";" << m.Id << " [" << instance << "]";
            if (textual) {
                EXPECT_EQ(value.Type(), ZT_TEXT) << m.Id;
            } else {
                EXPECT_TRUE(value.IsNumber()) << m.Id << " [" << instance << "]";
            }
        }
        if (std::string(m.Node.child("BOUNDS").attribute("MAX").value()) == "Datasource") {
            abi::Value bound;
            EXPECT_EQ(p.GetBoundsValue("db1", m.Dataset.c_str(), m.Object.c_str(), m.Id.c_str(), nullptr, 1,
                                       bound.Out()), 1)
                << m.Id;
        }
    }

    // The ratios over the two samples' counters.
    EXPECT_DOUBLE_EQ(Value("Cache", "BufferCacheHitRatio"), 95.0); // 3800 of 4000 lookups
    EXPECT_DOUBLE_EQ(Value("Cache", "ProcCacheHitRatio"), 90.0);   // 360 of 400 batches
    EXPECT_DOUBLE_EQ(Value("DB Rates", "LogCacheHitRatio", "<Total>"), 80.0); // 80 of 100
    // A rate is positive only once the two samples' counters differ.
    EXPECT_GT(Value("Cache", "PageReads"), 0) << "a rate once two samples differ";
    EXPECT_GT(Value("DB Rates", "Transactions", "Sales"), 0);
    EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), 300.25);

    EXPECT_EQ(Bound("Connection Counts", "ActiveUserConnectionCnt"), 32767);
    EXPECT_EQ(Bound("DB Statistics", "UsedMB"), 512);  // the last row's data size
    EXPECT_EQ(Bound("DB Statistics", "LogusedMB"), 128);
    EXPECT_EQ(Bound("Memory Details", "CurrentMemMB"), 8192);
    // The bound passes through a float, so it is compared with 3481.6 rounded to float, not with
    // the double 3481.6.
    EXPECT_EQ(Bound("Memory Details", "ProcCacheUsedMB"), double(3481.6f));

    // A requested refresh of a ratio runs its file itself.
    const size_t before = server_->Batches().size();
    abi::Value keys;
    // A key is "dataset;object;metric".
    abi::SetTextArray(keys.Out(), {std::string(kPerf) + ";DB Rates;LogCacheHitRatio"});
    EXPECT_EQ(p.RefreshMetrics("db1", &keys.Raw()), 1);
    const std::vector<std::string> batches = server_->Batches();
    // Refreshing the ratio alone runs exactly one batch, and it must be its own file.
    ASSERT_EQ(batches.size(), before + 1);
    EXPECT_EQ(batches.back(), Normalised(Read(kFolder + "DBRates.sql")));
    p.Disconnect("db1");
}

TEST_F(SqlServerPackageRun, FailedQueryLeavesTheLastErrorFileWithTheServerDetails) {
    test::THalvornex& p = *plugin_;
    ASSERT_EQ(p.Connect("db1", Parameters().c_str()), 1);
    AddEveryMetric();
    // The first refresh succeeds, so the server details are already read before the failure.
    ASSERT_EQ(p.RefreshAll("db1"), 1);
    // The override entry comes first and wins, so Waits.sql now answers error 297 while every
    // other file keeps its package rowset.
    server_->SetScript(Script(R"({"sql_file": "Waits.sql", "error": {"number": 297,
        "message": "The user does not have permission to perform this action."}})"));
    EXPECT_EQ(p.RefreshAll("db1"), 0);
    abi::TextSink error;
    p.GetLastError(error.Out(), "db1");
    EXPECT_EQ(error.Text(), "The user does not have permission to perform this action.");
    // TrimRight drops the file's trailing line end; the text is "file: message", a CRLF, then the
    // server details from ServerDetails.sql.
    EXPECT_EQ(TrimRight(Read(LastErrorFile())), "Waits.sql: The user does not have permission to perform this action.\r\n"
                                     "(Product: SQL Server 2019 (RTM), Edition: Developer Edition (64-bit), "
                                     "Version: 15.0.2000.5)");
    p.Disconnect("db1");
}

TEST_F(SqlServerPackageRun, ClosedConnectionFailsOneRefreshAndTheNextLogsInAgain) {
    test::THalvornex& p = *plugin_;
    ASSERT_EQ(p.Connect("db1", Parameters().c_str()), 1);
    p.AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    ASSERT_EQ(p.RefreshAll("db1"), 1);
    EXPECT_EQ(Logins(), 1);
    // The server closes the connection when Connections.sql is sent, so this refresh fails and
    // leaves an error text.
    server_->SetScript(Script(R"({"sql_file": "Connections.sql", "close": true})"));
    EXPECT_EQ(p.RefreshAll("db1"), 0);
    abi::TextSink error;
    p.GetLastError(error.Out(), "db1");
    EXPECT_FALSE(error.Text().empty());
    server_->SetScript(Script(""));
    // Restoring the plain script: the next refresh logs in again, the second LOGIN line in the
    // log, and reads the package rowset's 12.
    EXPECT_EQ(p.RefreshAll("db1"), 1);
    EXPECT_EQ(Logins(), 2);
    EXPECT_EQ(Value("Connection Counts", "ActiveUserConnectionCnt"), 12);
    p.Disconnect("db1");
}

// Windows authentication logs in as the running user through FreeTDS (Kerberos): the SQL login
// and password of the parameters are never sent. The test server speaks no Kerberos and there
// is no ticket here, so the login fails on this side, with the client library's reason.
TEST_F(SqlServerPackageRun, WindowsAuthenticationSendsNoSqlLogin) {
    // A realm with every DNS lookup off, so Kerberos fails here without the network; KRB5CCNAME
    // names a cache file that does not exist, so there is no ticket.
    test::WriteText(program_.Path() + "/krb5.conf",
                    "[libdefaults]\n\tdefault_realm = ZT.TEST\n\tdns_lookup_realm = false\n\tdns_lookup_kdc = false\n"
                    "\tdns_canonicalize_hostname = false\n\trdns = false\n");
    test::ScopedEnv config("KRB5_CONFIG", program_.Path() + "/krb5.conf");
    test::ScopedEnv cache("KRB5CCNAME", "FILE:" + program_.Path() + "/no-ticket");
    test::THalvornex& p = *plugin_;
    const int answer = p.Connect("db1", Parameters("TRUE").c_str());
    // Checked whatever Connect answered: no line of the server's log may show a SQL login as "zt".
    for (const std::string& line : server_->Log())
        EXPECT_EQ(line.find("LOGIN zt"), std::string::npos) << line;
    // Only a failed connect is checked: its text must be non-empty and must not contain the
    // password.
    if (!answer) {
        abi::TextSink text;
        p.GetLastConnectionError(text.Out());
        EXPECT_FALSE(text.Text().empty());
        EXPECT_EQ(text.Text().find("p;w=1"), std::string::npos);
    }
}

} // namespace
} // namespace zt

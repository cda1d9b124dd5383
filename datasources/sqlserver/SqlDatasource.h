#pragma once
// The SQL Server datasource's thirteen operations on plain C++ types: the connection list and
// what each operation does with a connection. Exports.cpp puts the plug-in ABI around one
// instance. Calls never overlap (the console serialises them).
#include <memory>
#include <string>
#include <vector>

#include "datasources/sqlserver/SqlConnection.h"

namespace zt {

class TSqlDatasource {
public:
    // Reads the catalogue and every query file it names, and deletes a last-error file left
    // from an earlier run.
    explicit TSqlDatasource(TSqlServices services);
    // Frees every connection and deletes the last-error file.
    ~TSqlDatasource();

    bool Connect(const std::string& connection, const std::string& parameters);
    void Disconnect(const std::string& connection);
    void AddMetric(const std::string& connection, const std::string& dataset,
                   const std::string& object, const std::string& metric);
    void DeleteMetric(const std::string& connection, const std::string& dataset,
                      const std::string& object, const std::string& metric);
    bool GetAvailableInstances(const std::string& connection, const std::string& dataset,
                               const std::string& object, std::vector<std::string>& instances);
    bool RefreshMetrics(const std::string& connection, const std::vector<std::string>& metricKeys);
    bool RefreshAll(const std::string& connection);
    bool GetValue(const std::string& connection, const std::string& dataset,
                  const std::string& object, const std::string& metric,
                  const std::string& instance, TSqlValue& value);
    bool GetBoundsValue(const std::string& connection, const std::string& dataset,
                        const std::string& object, const std::string& metric,
                        const std::string& instance, bool isMaximum, TSqlValue& value);
    std::string GetLastError(const std::string& connection) const;
    const std::string& GetLastConnectionError() const { return lastConnectionError_; }

    // For the export guard: a failure text of an operation on the connection, or of Connect.
    void KeepError(const std::string& connection, const std::string& text);
    void KeepConnectionError(const std::string& text) { lastConnectionError_ = text; }

    // The first connection of that name (compared exactly), or nullptr.
    TConnection* FindConnection(const std::string& name) const;
    const TSqlCatalog& Catalog() const { return catalog_; }

private:
    void AttachInstanceLine(TConnection& connection, const std::string& dataset,
                            const std::string& object);
    void AttachMetricLine(TConnection& connection, const std::string& dataset,
                          const std::string& object, const std::string& metric);
    void NeedFile(TConnection& connection, const std::string& file);
    void DeleteLastErrorFile() const;

    TSqlServices services_;
    TSqlCatalog catalog_;
    std::vector<std::unique_ptr<TConnection>> connections_;
    std::string lastConnectionError_;
};

// The datasource's services for the plug-in: FreeTDS sessions, the folder's catalogue with the
// keys of the settings, the system tick and temp folder; notices go to standard error.
TSqlServices DefaultSqlServices(const std::string& folder);

} // namespace zt

#pragma once
// The WMI datasource's thirteen operations on plain C++ types: the connection list and what each
// operation does with a connection. Exports.cpp puts the plug-in ABI around one instance.
// Calls never overlap (the console serialises them); no operation lets an exception out except
// where the export guard is meant to catch it (out of memory and the like).
#include <memory>
#include <string>
#include <vector>

#include "datasources/wmi/WmiConnection.h"

namespace zt {

class TWmiDatasource {
public:
    explicit TWmiDatasource(TWmiServices services);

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
                  const std::string& instance, TWmiValue& value);
    bool GetBoundsValue(const std::string& connection, const std::string& dataset,
                        const std::string& object, const std::string& metric,
                        const std::string& instance, bool isMaximum, TWmiValue& value);
    std::string GetLastError(const std::string& connection) const;
    const std::string& GetLastConnectionError() const { return lastConnectionError_; }

    // For the export guard: a failure text of an operation on the connection, or of Connect.
    void KeepError(const std::string& connection, const std::string& text);
    void KeepConnectionError(const std::string& text) { lastConnectionError_ = text; }

    // The first connection of that name (compared exactly), or nullptr.
    TConnection* FindConnection(const std::string& name) const;

private:
    std::unique_ptr<TConnection> CreateConnection(const std::string& name,
                                                  const std::string& parameters,
                                                  std::string& errText);
    bool QueryClasses(TConnection& connection, const std::vector<TClassQuery>& classes,
                      bool informationOnce);
    TWmiValue ReadMappedValue(TConnection& connection, const std::string& dataset,
                              const std::string& object, const std::string& metric,
                              const std::string& instance);
    TWmiValue BoundsValue(TConnection& connection, const std::string& object,
                          const std::string& metric, const std::string& instance);

    TWmiServices services_;
    std::vector<std::unique_ptr<TConnection>> connections_;
    std::string lastConnectionError_;
};

// The instance name "<Total>" as the tables name it ("_Total"); others unchanged.
const std::string& TableInstanceName(const std::string& instance);

} // namespace zt

#pragma once
// The console's side of the datasource plug-ins: loading the installed libraries, binding their
// thirteen operations by name, and calling them under the DatasourceCallLock.
//
// Installed datasources are the values of the settings subkey "Datasources" (name = library file
// name); each lives in AppFolder/Datasources/<name>/ beside its catalogue "Metrics.cfg". The list
// of loaded datasources changes only in the GUI thread; other threads look a datasource up with
// Datasource_Find right before each call.
#include "common/PluginAbi.h"

#include <functional>
#include <string>
#include <vector>

namespace zt {

// The thirteen operations of one library, in binding order.
struct TDatasourceEntryPoints {
    zt_Initialize_fn Initialize = nullptr;
    zt_Uninitialize_fn Uninitialize = nullptr;
    zt_Connect_fn Connect = nullptr;
    zt_Disconnect_fn Disconnect = nullptr;
    zt_AddMetric_fn AddMetric = nullptr;
    zt_DeleteMetric_fn DeleteMetric = nullptr;
    zt_GetAvailableInstances_fn GetAvailableInstances = nullptr;
    zt_RefreshMetrics_fn RefreshMetrics = nullptr;
    zt_RefreshAll_fn RefreshAll = nullptr;
    zt_GetValue_fn GetValue = nullptr;
    zt_GetBoundsValue_fn GetBoundsValue = nullptr;
    zt_GetLastError_fn GetLastError = nullptr;
    zt_GetLastConnectionError_fn GetLastConnectionError = nullptr;
};

// The operation names in binding order (the exports every datasource library must have).
extern const char* const DatasourceOperationNames[13];

// The texts of one GetValue call, as the plug-in takes them.
struct TValueKeyText {
    const char* Connection;
    const char* Dataset;
    const char* Object;
    const char* Metric;
    const char* Instance;
};

// One loaded plug-in. Creating it loads and binds the library but never calls into it. A library
// that cannot be loaded, lacks an operation or speaks another interface version is refused:
// LoadFailed is set, LoadError says why, and a warning box has been shown.
//
// The call methods each make one plug-in call inside a hold of DatasourceCallLock and ask for the
// error text (when error is given) inside the same hold. A poisoned datasource is not entered:
// the Boolean calls answer false with "Datasource "<name>" is not responding.".
class TDatasource {
public:
    // The installed datasource Name; throws "TDatasource.Create: Datasource not installed".
    explicit TDatasource(const std::string& name);
    // A library given by path, for tools and tests that bypass the installed list.
    TDatasource(const std::string& name, const std::string& libraryPath);
    ~TDatasource(); // frees the library (never a poisoned one's: see Datasource_Unload)
    TDatasource(const TDatasource&) = delete;
    TDatasource& operator=(const TDatasource&) = delete;

    std::string Name;
    bool LoadFailed = false;
    void* Handle = nullptr;
    TDatasourceEntryPoints Entry;
    std::string LibraryPath;
    std::string LoadError; // why the library was refused (the warning box's text)

    // Initialize; *error gets GetLastConnectionError asked right after it (non-empty: the
    // datasource failed to initialise).
    void Initialize(std::string* error = nullptr);
    void Uninitialize();
    bool Connect(const std::string& connection, const std::string& parameters,
                 std::string* error = nullptr); // error: GetLastConnectionError
    void Disconnect(const std::string& connection);
    void AddMetric(const std::string& connection, const std::string& dataset,
                   const std::string& object, const std::string& metric);
    void DeleteMetric(const std::string& connection, const std::string& dataset,
                      const std::string& object, const std::string& metric);
    bool GetAvailableInstances(const std::string& connection, const std::string& dataset,
                               const std::string& object, std::vector<std::string>& instances,
                               std::string* error = nullptr);
    bool RefreshMetrics(const std::string& connection, const std::vector<std::string>& metricKeys,
                        std::string* error = nullptr);
    bool RefreshAll(const std::string& connection, std::string* error = nullptr);
    bool GetValue(const std::string& connection, const std::string& dataset,
                  const std::string& object, const std::string& metric,
                  const std::string& instance, abi::Value& value, std::string* error = nullptr);
    // Several GetValue calls in one hold of the call lock, recorded as one call (see
    // TDatasourceCallLock::RunSeveral): keys[k] names the k-th value; answered[k], values[k]
    // and errors[k] get what GetValue would give.
    void GetValues(size_t count, const TValueKeyText* keys, char* answered, abi::Value* values,
                   std::string* errors);
    bool GetBoundsValue(const std::string& connection, const std::string& dataset,
                        const std::string& object, const std::string& metric,
                        const std::string& instance, bool isMaximum, abi::Value& value,
                        std::string* error = nullptr);
    // Each in a hold of its own (for the refresh cycle's bounds fetch, which asks after it left).
    std::string GetLastError(const std::string& connection);
    std::string GetLastConnectionError();

    bool IsPoisoned() const;

    // Runs calls (several of the calls above, made by this thread) inside one hold, so that
    // threads taking turns hand the lock over once for them all. Each call still checks for
    // poisoning and asks its error inside the hold. calls must not wait for another thread.
    void InOneHold(const std::function<void()>& calls);

private:
    void Load(const std::string& path);
    bool Refuse(const std::string& reason);
    template <class Call>
    bool Run(Call&& call, std::string* error);
};

// "Datasource "<name>" is not loaded.": what a call to a datasource that is gone answers.
std::string NotLoadedText(const std::string& datasource);

// AppFolder/Datasources/<name>/, with the trailing separator.
std::string DatasourceFolder(const std::string& name);

// Fills list with one line per installed datasource, in the store's order: name "=" file name.
void Datasource_GetInstalled(std::vector<std::string>& list);
// True when name is installed; version then holds its catalogue's version text (read from the
// catalogue file when the library is not loaded; "" when that cannot be read), else "".
// loaded, when given, tells whether its library is loaded.
bool Datasource_IsInstalled(const std::string& name, std::string& version, bool* loaded = nullptr);
// Loads every installed datasource not loaded yet: binds it, calls Initialize and keeps its
// catalogue text. Refused libraries and failed initialisations are skipped (with a box).
void Datasource_LoadAll();
// The loaded datasource with exactly this name (case-sensitive), or nullptr.
TDatasource* Datasource_Find(const std::string& name);
// Uninitialize and free one datasource; nothing when it is not loaded.
void Datasource_Unload(const std::string& name);
// Every datasource, last loaded first, under one hold of DatasourceCallLock.
void Datasource_UnloadAll();
// The names of the loaded datasources in load order.
std::vector<std::string> Datasource_LoadedNames();
// The kept catalogue text of a loaded datasource (deciphered); false when it is not loaded.
bool Datasource_KeptCatalogText(const std::string& name, std::string& text);

} // namespace zt

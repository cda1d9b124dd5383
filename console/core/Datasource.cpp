/*
 * Loads datasource plug-in libraries, binds their thirteen exported operations plus the
 * interface-version export, and sends every plug-in call through the DatasourceCallLock under the
 * datasource's name. Installed datasources are read from the settings store as name=file lines;
 * Datasource_LoadAll builds a TDatasource for each line not yet loaded, initialises it, and keeps
 * it with its catalogue text in g_loaded under g_listLock. Unloading takes an entry out of the
 * list first and uninitialises it afterwards; a poisoned datasource is parked in g_abandoned
 * instead of being freed. A refused library keeps LoadFailed set, and its calls answer the
 * not-loaded text.
 */
#include "console/core/Datasource.h"

#include "common/FileNameCheck.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/Misc.h"
#include "console/core/MetricCatalog.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/INotifierPort.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace zt {

// The order must match the entries array in Load: index i names the export bound into the i-th
// field of TDatasourceEntryPoints.
const char* const DatasourceOperationNames[13] = {
    "Initialize",     "Uninitialize",   "Connect",       "Disconnect",
    "AddMetric",      "DeleteMetric",   "GetAvailableInstances",
    "RefreshMetrics", "RefreshAll",     "GetValue",      "GetBoundsValue",
    "GetLastError",   "GetLastConnectionError"};

namespace {

// ---- the installed and loaded lists -------------------------------------------------------

struct TLoadedDatasource {
    std::unique_ptr<TDatasource> Datasource;
    std::string Catalog; // deciphered catalogue text
};

std::mutex g_listLock; // the GUI thread changes the list, any thread looks names up
std::vector<TLoadedDatasource> g_loaded;

// A poisoned datasource's hung thread may still run in its library and reach the object:
// neither is ever freed. Reachable from here, so leak checkers leave it alone.
std::vector<TDatasource*>* g_abandoned = new std::vector<TDatasource*>;

// The lock that Run, GetValues, InOneHold and Datasource_UnloadAll hold around plug-in calls.
TDatasourceCallLock& CallLock() { return Locks().DatasourceCallLock; }

// The text before the first '=', or the whole line when there is none: "Perf=perf.so" gives
// "Perf".
std::string NameOfLine(const std::string& line) { return line.substr(0, line.find('=')); }

// The text after the first '=', or empty when there is none: "Perf=perf.so" gives "perf.so",
// "Perf" gives "".
std::string FileOfLine(const std::string& line) {
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

// The caller must hold g_listLock.
bool IsLoadedLocked(const std::string& name) {
    for (const auto& loaded : g_loaded)
        if (loaded.Datasource->Name == name)
            return true;
    return false;
}

// Frees an unloaded datasource, except a poisoned one, which is only forgotten.
void Release(std::unique_ptr<TDatasource> datasource) {
    // A datasource that is not poisoned is destroyed when the parameter goes out of scope, which
    // closes its library; a poisoned one is released into g_abandoned, so neither its object nor
    // its library is freed.
    if (datasource->IsPoisoned())
        g_abandoned->push_back(datasource.release());
}

// The "Datasources" values: datasource name and library file name, in the store's order.
std::vector<std::pair<std::string, std::string>> InstalledDatasourceValues() {
    std::vector<std::pair<std::string, std::string>> values;
    // Only string values count; values of any other type under the key are skipped.
    for (const TRegValue& value : TRegStore().Values(DatasourcesKeyPath))
        if (value.Type == TRegType::SZ)
            values.emplace_back(value.Name, value.Data);
    return values;
}

} // namespace

// ---- TDatasource --------------------------------------------------------------------------

std::string NotLoadedText(const std::string& datasource) {
    return "Datasource \"" + datasource + "\" is not loaded.";
}

std::string DatasourceFolder(const std::string& name) { return AppFolder() + "Datasources/" + name + "/"; }

// Takes the first installed line whose name matches exactly, then loads or refuses it and returns.
// Refuse does not throw, so a refused datasource is still built, with LoadFailed set; only a name
// with no line throws.
TDatasource::TDatasource(const std::string& name) : Name(name) {
    std::vector<std::string> installed;
    Datasource_GetInstalled(installed);
    for (const std::string& line : installed) {
        if (NameOfLine(line) != name)
            continue;
        // Both become parts of a path: neither may leave the datasource's folder.
        std::string file = FileOfLine(line), why;
        if (!IsSafeFileName(name, &why))
            Refuse("Datasource \"" + name + "\" cannot be loaded: its name is not a plain folder name. " + why);
        else if (!IsSafeFileName(file, &why))
            Refuse("Datasource \"" + name + "\" cannot be loaded: its library name \"" + file +
                   "\" is not a plain file name. " + why);
        else
            Load(DatasourceFolder(name) + file);
        return;
    }
    throw std::runtime_error("TDatasource.Create: Datasource not installed");
}

// Skips the installed list and both file-name checks; the path goes to dlopen as it is given.
TDatasource::TDatasource(const std::string& name, const std::string& libraryPath) : Name(name) {
    Load(libraryPath);
}

// A poisoned library stays mapped, because a hung call may still be running its code.
TDatasource::~TDatasource() {
    if (Handle && !IsPoisoned())
        dlclose(Handle);
}

// Closes any opened library and clears every bound entry, so a partly bound library can never be
// called. Always returns false.
bool TDatasource::Refuse(const std::string& reason) {
    LoadFailed = true;
    LoadError = reason;
    if (Handle)
        dlclose(Handle);
    Handle = nullptr;
    Entry = {};
    Notifier().ShowBox(TBoxKind::Warning, reason);
    return false;
}

void TDatasource::Load(const std::string& path) {
    LibraryPath = path;
    // RTLD_NOW resolves every symbol at load, so a library with an unresolvable dependency fails
    // here rather than at a later call; RTLD_LOCAL keeps its symbols out of other libraries'
    // lookups.
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        // dlerror is read straight after the failure, before any other dl call can replace its
        // message; the detail is added to LoadError after the box is shown, so the box shows only
        // the short text.
        const char* why = dlerror();
        LoadFailed = true;
        LoadError = "Datasource \"" + path + "\" cannot be found.";
        Notifier().ShowBox(TBoxKind::Warning, LoadError);
        if (why)
            LoadError += std::string(" (") + why + ")";
        return;
    }
    auto bind = [&](const char* name) { return dlsym(Handle, name); };
    // The addresses of the Entry fields in DatasourceOperationNames order; writing through each
    // void** stores the dlsym result straight into its typed function-pointer field.
    void** entries[13] = {
        reinterpret_cast<void**>(&Entry.Initialize), reinterpret_cast<void**>(&Entry.Uninitialize),
        reinterpret_cast<void**>(&Entry.Connect), reinterpret_cast<void**>(&Entry.Disconnect),
        reinterpret_cast<void**>(&Entry.AddMetric), reinterpret_cast<void**>(&Entry.DeleteMetric),
        reinterpret_cast<void**>(&Entry.GetAvailableInstances),
        reinterpret_cast<void**>(&Entry.RefreshMetrics), reinterpret_cast<void**>(&Entry.RefreshAll),
        reinterpret_cast<void**>(&Entry.GetValue), reinterpret_cast<void**>(&Entry.GetBoundsValue),
        reinterpret_cast<void**>(&Entry.GetLastError),
        reinterpret_cast<void**>(&Entry.GetLastConnectionError)};
    // Every missing export is collected before refusing, so one message names them all.
    std::vector<std::string> missing;
    auto version = reinterpret_cast<zt_AbiVersion_fn>(bind("ZtAbiVersion"));
    if (!version)
        missing.push_back("ZtAbiVersion");
    for (int i = 0; i < 13; ++i) {
        *entries[i] = bind(DatasourceOperationNames[i]);
        if (!*entries[i])
            missing.push_back(DatasourceOperationNames[i]);
    }
    const std::string prefix = "Datasource \"" + path + "\" cannot be used: ";
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        Refuse(prefix + (missing.size() == 1 ? "it lacks the operation " : "it lacks the operations ") +
               names + ".");
        return;
    }
    // The version export is called only when every one of the fourteen symbols has been bound; a
    // mismatch refuses the library and closes it.
    if (uint32_t got = version(); got != ZT_ABI_VERSION)
        Refuse(prefix + "it was built for plug-in interface version " + std::to_string(got) +
               ", this program uses version " + std::to_string(ZT_ABI_VERSION) + ".");
}

// With no lock set available, no datasource counts as poisoned.
bool TDatasource::IsPoisoned() const { return LocksOrNull() && LocksOrNull()->DatasourceCallLock.IsPoisoned(Name); }

// A refused library answers the not-loaded text without touching the call lock; otherwise the call
// lock runs call under Name and gives the result, including for a poisoned datasource.
template <class Call>
bool TDatasource::Run(Call&& call, std::string* error) {
    if (LoadFailed) {
        if (error)
            *error = NotLoadedText(Name);
        return false;
    }
    return CallLock().Run(Name, std::forward<Call>(call), error);
}

void TDatasource::Initialize(std::string* error) {
    // The connection error is asked right after Initialize inside the same hold; InitializeLoaded
    // treats an empty text as success.
    Run([&] {
        Entry.Initialize();
        abi::TextSink text;
        Entry.GetLastConnectionError(text.Out());
        if (error)
            *error = text.Text();
    }, error);
}

void TDatasource::Uninitialize() {
    Run([&] { Entry.Uninitialize(); }, nullptr);
}

bool TDatasource::Connect(const std::string& connection, const std::string& parameters,
                          std::string* error) {
    // ok stays false whenever Run does not run the lambda, so the caller sees a failure.
    bool ok = false;
    Run([&] {
        ok = Entry.Connect(connection.c_str(), parameters.c_str()) != 0;
        if (!ok && error) {
            abi::TextSink text;
            Entry.GetLastConnectionError(text.Out());
            *error = text.Text();
        }
    }, error);
    return ok;
}

void TDatasource::Disconnect(const std::string& connection) {
    Run([&] { Entry.Disconnect(connection.c_str()); }, nullptr);
}

void TDatasource::AddMetric(const std::string& connection, const std::string& dataset,
                            const std::string& object, const std::string& metric) {
    Run([&] { Entry.AddMetric(connection.c_str(), dataset.c_str(), object.c_str(), metric.c_str()); },
        nullptr);
}

void TDatasource::DeleteMetric(const std::string& connection, const std::string& dataset,
                               const std::string& object, const std::string& metric) {
    Run([&] {
        Entry.DeleteMetric(connection.c_str(), dataset.c_str(), object.c_str(), metric.c_str());
    }, nullptr);
}

namespace {

// After a False answer, the connection's error text, asked inside the same hold.
void AskLastError(const TDatasourceEntryPoints& entry, const char* connection, std::string* error) {
    if (!error)
        return;
    abi::TextSink text;
    entry.GetLastError(text.Out(), connection);
    *error = text.Text();
}

void AskLastError(const TDatasourceEntryPoints& entry, const std::string& connection,
                  std::string* error) {
    AskLastError(entry, connection.c_str(), error);
}

} // namespace

bool TDatasource::GetAvailableInstances(const std::string& connection, const std::string& dataset,
                                        const std::string& object,
                                        std::vector<std::string>& instances, std::string* error) {
    bool ok = false;
    // Cleared first, so any failure leaves the list empty.
    instances.clear();
    Run([&] {
        abi::Value list;
        ok = Entry.GetAvailableInstances(connection.c_str(), dataset.c_str(), object.c_str(),
                                         list.Out()) != 0;
        if (ok)
            instances = list.ToTextArray();
        else
            AskLastError(Entry, connection, error);
    }, error);
    return ok;
}

bool TDatasource::RefreshMetrics(const std::string& connection,
                                 const std::vector<std::string>& metricKeys, std::string* error) {
    bool ok = false;
    abi::Value keys;
    // The keys are converted before the hold is taken; a conversion that fails throws
    // std::bad_alloc and no plug-in call is made.
    if (!abi::SetTextArray(keys.Out(), metricKeys))
        throw std::bad_alloc();
    Run([&] {
        ok = Entry.RefreshMetrics(connection.c_str(), &keys.Raw()) != 0;
        if (!ok)
            AskLastError(Entry, connection, error);
    }, error);
    return ok;
}

bool TDatasource::RefreshAll(const std::string& connection, std::string* error) {
    bool ok = false;
    Run([&] {
        ok = Entry.RefreshAll(connection.c_str()) != 0;
        if (!ok)
            AskLastError(Entry, connection, error);
    }, error);
    return ok;
}

bool TDatasource::GetValue(const std::string& connection, const std::string& dataset,
                           const std::string& object, const std::string& metric,
                           const std::string& instance, abi::Value& value, std::string* error) {
    bool ok = false;
    zt_value* out = value.Out();
    Run([&] {
        ok = Entry.GetValue(connection.c_str(), dataset.c_str(), object.c_str(), metric.c_str(),
                            instance.c_str(), out) != 0;
        if (!ok)
            AskLastError(Entry, connection, error);
    }, error);
    if (!ok)
        value.Out(); // a failed call's value is never used, whatever the plug-in left in it
    return ok;
}

void TDatasource::GetValues(size_t count, const TValueKeyText* keys, char* answered,
                            abi::Value* values, std::string* errors) {
    // call makes one plug-in GetValue for key k inside the hold RunSeveral takes; alone runs the
    // full GetValue method for one key, with its own hold, checks and error text.
    const auto call = [&](size_t k) {
        const TValueKeyText& at = keys[k];
        zt_value* out = values[k].Out();
        answered[k] = Entry.GetValue(at.Connection, at.Dataset, at.Object, at.Metric, at.Instance,
                                     out) != 0;
        if (!answered[k]) {
            AskLastError(Entry, at.Connection, &errors[k]);
            values[k].Out(); // as GetValue: a failed call's value is never used
        }
    };
    const auto alone = [&](size_t k) {
        const TValueKeyText& at = keys[k];
        answered[k] = GetValue(at.Connection, at.Dataset, at.Object, at.Metric, at.Instance,
                               values[k], &errors[k]);
    };
    // A refused library goes through GetValue for every key, so each answered[k] is false and each
    // errors[k] holds the not-loaded text.
    if (LoadFailed) {
        for (size_t k = 0; k < count; ++k)
            alone(k);
        return;
    }
    CallLock().RunSeveral(Name, count, call, alone);
}

void TDatasource::InOneHold(const std::function<void()>& calls) {
    // The guard holds the call lock until calls returns.
    TDatasourceCallGuard hold(CallLock());
    calls();
}

bool TDatasource::GetBoundsValue(const std::string& connection, const std::string& dataset,
                                 const std::string& object, const std::string& metric,
                                 const std::string& instance, bool isMaximum, abi::Value& value,
                                 std::string* error) {
    bool ok = false;
    zt_value* out = value.Out();
    Run([&] {
        ok = Entry.GetBoundsValue(connection.c_str(), dataset.c_str(), object.c_str(),
                                  metric.c_str(), instance.c_str(), isMaximum ? 1 : 0, out) != 0;
        if (!ok)
            AskLastError(Entry, connection, error);
    }, error);
    if (!ok)
        value.Out();
    return ok;
}

std::string TDatasource::GetLastError(const std::string& connection) {
    std::string text;
    // When refused, Run writes the not-loaded text into text itself, so the result is either the
    // plug-in's error text or that message.
    Run([&] { AskLastError(Entry, connection, &text); }, &text);
    return text;
}

std::string TDatasource::GetLastConnectionError() {
    std::string text;
    Run([&] {
        abi::TextSink sink;
        Entry.GetLastConnectionError(sink.Out());
        text = sink.Text();
    }, &text);
    return text;
}

// ---- the lists ----------------------------------------------------------------------------

void Datasource_GetInstalled(std::vector<std::string>& list) {
    // Cleared first; each line is name "=" file, for example "Perf=perf.so".
    list.clear();
    for (const auto& [name, file] : InstalledDatasourceValues())
        list.push_back(name + "=" + file);
}

// A datasource whose library did not load has no kept catalogue: its version comes from the
// catalogue file in its folder, so a package can still tell which version it would replace.
bool Datasource_IsInstalled(const std::string& name, std::string& version, bool* loaded) {
    version.clear();
    if (loaded)
        *loaded = false;
    for (const auto& [installed, file] : InstalledDatasourceValues()) {
        // Matched with SameRegName, but the stored spelling is then used for Datasource_Find,
        // which compares exactly.
        if (!SameRegName(installed, name))
            continue;
        const bool isLoaded = Datasource_Find(installed) != nullptr;
        if (loaded)
            *loaded = isLoaded;
        if (isLoaded)
            Datasource_GetVersion(installed, version);
        else
            version = Datasource_CatalogFileVersion(DatasourceFolder(installed) + "Metrics.cfg");
        return true;
    }
    return false;
}

namespace {

// Initialises a bound datasource; a non-empty GetLastConnectionError afterwards means it did not
// come up: it is shut down again and left out.
bool InitializeLoaded(TDatasource& datasource) {
    std::string error;
    datasource.Initialize(&error);
    if (error.empty())
        return true;
    datasource.Uninitialize();
    Notifier().ShowBox(TBoxKind::Warning, "Datasource \"" + datasource.Name +
                                              "\" could not be initialised: " + error);
    return false;
}

} // namespace

void Datasource_LoadAll() {
    std::vector<std::string> installed;
    Datasource_GetInstalled(installed);
    for (const std::string& line : installed) {
        const std::string name = NameOfLine(line);
        {
            // The list lock is let go before the library is loaded and initialised, so lookups
            // from other threads are not held up by dlopen or Initialize.
            std::lock_guard lock(g_listLock);
            if (IsLoadedLocked(name))
                continue;
        }
        // The constructor reads the installed list again and throws, leaving this loop, when the
        // name is no longer installed.
        auto datasource = std::make_unique<TDatasource>(name);
        // A datasource skipped here is destroyed at the end of the iteration, which closes its
        // library unless it is poisoned.
        if (datasource->LoadFailed || !InitializeLoaded(*datasource))
            continue;
        std::string catalog = Datasource_ReadCatalogFile(DatasourceFolder(name) + "Metrics.cfg");
        std::lock_guard lock(g_listLock);
        // Only datasources that loaded and initialised reach the list, each with the catalogue
        // text read just before.
        g_loaded.push_back({std::move(datasource), std::move(catalog)});
    }
}

TDatasource* Datasource_Find(const std::string& name) {
    std::lock_guard lock(g_listLock);
    for (const auto& loaded : g_loaded)
        if (loaded.Datasource->Name == name)
            return loaded.Datasource.get();
    return nullptr;
}

void Datasource_Unload(const std::string& name) {
    std::unique_ptr<TDatasource> datasource;
    {
        std::lock_guard lock(g_listLock);
        // The entry comes off the list before Uninitialize, so Datasource_Find stops returning it
        // before the plug-in is shut down.
        for (size_t i = g_loaded.size(); i-- > 0;)
            if (g_loaded[i].Datasource->Name == name) {
                datasource = std::move(g_loaded[i].Datasource);
                g_loaded.erase(g_loaded.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    if (!datasource)
        return;
    datasource->Uninitialize();
    Release(std::move(datasource));
    Datasource_ForgetCatalog();
}

void Datasource_UnloadAll() {
    {
        // The call lock is held across the swap and every Uninitialize, and the list is emptied
        // from the back, so the last loaded datasource goes first.
        TDatasourceCallGuard hold(CallLock());
        std::vector<TLoadedDatasource> loaded;
        {
            std::lock_guard lock(g_listLock);
            loaded.swap(g_loaded);
        }
        while (!loaded.empty()) {
            loaded.back().Datasource->Uninitialize();
            Release(std::move(loaded.back().Datasource));
            loaded.pop_back();
        }
    }
    Datasource_ForgetCatalog();
}

std::vector<std::string> Datasource_LoadedNames() {
    std::lock_guard lock(g_listLock);
    std::vector<std::string> names;
    for (const auto& loaded : g_loaded)
        names.push_back(loaded.Datasource->Name);
    return names;
}

bool Datasource_KeptCatalogText(const std::string& name, std::string& text) {
    std::lock_guard lock(g_listLock);
    for (const auto& loaded : g_loaded)
        if (loaded.Datasource->Name == name) {
            // The text is copied while the list lock is held, because the entry may be removed by
            // the GUI thread afterwards.
            text = loaded.Catalog;
            return true;
        }
    text.clear();
    return false;
}

} // namespace zt

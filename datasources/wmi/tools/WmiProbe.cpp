// zt_wmi_probe: asks the built WMI plug-in for metrics of this machine, through its exports as
// the console binds them, and prints what each metric and instance answers.
//
//   zt_wmi_probe [--library WMI.so] (--derived | --all | --pages Pages.xml | Dataset;Object;Metric[@instance])...
//
// Connects "localhost", adds the metrics, refreshes twice a second apart and prints one line per
// metric and instance: "Dataset;Object;Metric (instance) = value" or "... no data: <error>".
// Exit code 2 for a bad argument (with the usage), 1 when a metric is not in the catalogue.
#include <dlfcn.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/PluginAbi.h"
#include "common/TextFile.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/PostProcess.h"

namespace {

// Printed by Usage after the one-line reason.
const char* const kUsage =
    "usage: zt_wmi_probe [--library <WMI.so>] (--derived | --all | --pages <Pages.xml> |\n"
    "                    <Dataset;Object;Metric[@instance]>)...\n";
// Every export call names this connection, and Connect's settings also use it as the server.
const char* const kConnection = "localhost";

using TMetric = zt::TCatalogMetricName;

// One metric to ask for; an empty instance list means every instance the datasource lists.
struct TRequest {
    // Copied from the catalogue, so the request stays valid independently of the metrics vector.
    TMetric Metric;
    // Empty means the instances are fetched with GetAvailableInstances after the refreshes. A
    // single empty string means the metric has no instances, and GetValue is asked once with "".
    std::vector<std::string> Instances;
};

// An empty result means failure, with the reason in error. Run also stops when a readable
// catalogue lists no metrics; error may then be empty.
std::vector<TMetric> ReadCatalogue(const std::string& file, std::string& error) {
    std::string text;
    if (!zt::ReadFileBytes(file, text, &error))
        return {};
    try {
        // Text starting with "ENC" is deciphered with the catalogue key before the metrics are
        // listed.
        if (text.rfind("ENC", 0) == 0)
            text = zt::DecipherWithCatalogKey(text);
        return zt::ListCatalogMetrics(text);
    } catch (const std::exception& e) {
        error = file + ": " + e.what();
        return {};
    }
}

// Every metric a page set binds, with the instances it names ("[All Instances]" and "[Total]"
// stand for the datasource's lists).
bool ReadPageSet(const std::string& file, std::vector<std::tuple<std::string, std::string, std::string, std::string>>& out) {
    pugi::xml_document doc;
    // Run treats a page set that does not parse as a bad argument and exits with 2.
    if (!doc.load_file(file.c_str()))
        return false;
    // Each DATA element anywhere in the file lends its DATASET and OBJECT to every METRIC child of
    // its parent. Absent attributes come through as empty text, so a METRIC without INSTANCE asks
    // for every instance.
    for (auto node : doc.select_nodes("//DATA")) {
        pugi::xml_node data = node.node();
        std::string dataset = data.attribute("DATASET").value();
        std::string object = data.attribute("OBJECT").value();
        for (auto metric : data.parent().children("METRIC")) // the component's, after its DATA
            out.emplace_back(dataset, object, metric.attribute("ID").value(),
                             metric.attribute("INSTANCE").value());
    }
    return true;
}

// Owns the dlopen handle and closes it once, which is why copying is deleted. RTLD_NOW makes
// dlopen fail when a symbol cannot be resolved, instead of failing at a later call. Every export
// is looked up by name through Bind.
class TPlugin {
public:
    explicit TPlugin(const std::string& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~TPlugin() {
        if (handle_)
            dlclose(handle_);
    }
    TPlugin(const TPlugin&) = delete;
    TPlugin& operator=(const TPlugin&) = delete;

    bool Loaded() const { return handle_ != nullptr; }

    template <class F>
    F Bind(const char* name) {
        F f = reinterpret_cast<F>(dlsym(handle_, name));
        if (!f)
            throw std::runtime_error(std::string("the library has no export ") + name);
        return f;
    }

    // The plug-in hands its text to the callback, which replaces the string. If it never calls
    // back, the result is empty. The error asked for is kConnection's.
    std::string LastError() {
        std::string text;
        zt_text_out out{&text, [](void* var, const char* utf8, size_t len) {
                            *static_cast<std::string*>(var) = std::string(utf8, len);
                        }};
        Bind<zt_GetLastError_fn>("GetLastError")(&out, kConnection);
        return text;
    }

    // This export takes no connection name and is read only when Connect fails.
    std::string LastConnectionError() {
        std::string text;
        zt_text_out out{&text, [](void* var, const char* utf8, size_t len) {
                            *static_cast<std::string*>(var) = std::string(utf8, len);
                        }};
        Bind<zt_GetLastConnectionError_fn>("GetLastConnectionError")(&out);
        return text;
    }

private:
    void* handle_;
};

// Returns 2 so that a caller can write return Usage(...).
int Usage(const char* why) {
    std::fprintf(stderr, "zt_wmi_probe: %s\n%s", why, kUsage);
    return 2;
}

// Text arrays print as "[a, b]" and single text in quotes; any other type uses its own ToText. For
// example, an array of "x" and "y" prints as [x, y].
std::string ValueText(const zt::abi::Value& value) {
    if (value.Type() == ZT_TEXT_ARRAY) {
        std::string joined;
        for (const std::string& item : value.ToTextArray())
            joined += (joined.empty() ? "" : ", ") + item;
        return "[" + joined + "]";
    }
    if (value.Type() == ZT_TEXT)
        return "\"" + value.ToText() + "\"";
    return value.ToText();
}

int Run(int argc, char** argv) {
    // Defaults to the build's library; Metrics.cfg is looked for beside whichever library is used.
    std::string library = ZT_WMI_LIBRARY;
    bool derived = false, all = false;
    std::vector<std::string> pageSets, named;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Both options take the next argument. --library replaces the path, while --pages adds one
        // more page set.
        if (arg == "--library" || arg == "--pages") {
            if (i + 1 >= argc)
                return Usage((arg + " needs a file").c_str());
            (arg == "--library" ? library : pageSets.emplace_back()) = argv[++i];
        } else if (arg == "--derived") {
            derived = true;
        } else if (arg == "--all") {
            all = true;
        } else if (arg.rfind("--", 0) == 0 || std::count(arg.begin(), arg.end(), ';') != 2) {
            return Usage(("unknown argument " + arg).c_str());
        } else {
            named.push_back(arg);
        }
    }
    if (!derived && !all && pageSets.empty() && named.empty())
        return Usage("no metric asked for");

    std::string error;
    // A bare file name such as "WMI.so" has an empty parent path, so the catalogue is read as
    // "Metrics.cfg" from the working folder.
    std::string catalogue = (std::filesystem::path(library).parent_path() / "Metrics.cfg").string();
    std::vector<TMetric> metrics = ReadCatalogue(catalogue, error);
    if (metrics.empty()) {
        std::fprintf(stderr, "zt_wmi_probe: %s\n", error.c_str());
        return 1;
    }
    // A linear, exact comparison that returns the first catalogue entry matching all three names.
    auto find = [&](const std::string& dataset, const std::string& object,
                    const std::string& metric) -> const TMetric* {
        for (const TMetric& m : metrics)
            if (m.Dataset == dataset && m.Object == object && m.Id == metric)
                return &m;
        return nullptr;
    };

    // A metric missing from the catalogue sets 1 but does not stop the run; the other metrics are
    // still probed.
    int exitCode = 0;
    std::vector<TRequest> requests;
    std::set<std::string> seen; // metric and instance
    auto request = [&](const TMetric& metric, const std::string& instance) {
        std::string key = metric.Dataset + ";" + metric.Object + ";" + metric.Id + "@" + instance;
        // The key joins the names with the instance text exactly as given. The same metric and
        // instance asked for by --all, a page set and an argument is probed only once.
        if (!seen.insert(key).second)
            return;
        TRequest r{metric, {}};
        // "[Total]" is asked for as "<Total>". An empty instance or "[All Instances]" leaves the
        // list empty for an instanced metric, and gives one empty instance for a metric without
        // instances.
        if (!instance.empty() && instance != "[All Instances]")
            r.Instances.push_back(instance == "[Total]" ? "<Total>" : instance);
        else if (!metric.HasInstances)
            r.Instances.emplace_back();
        requests.push_back(r);
    };
    // --all takes every catalogue metric. --derived takes only those IsDerivedMetric accepts. Both
    // ask for every instance.
    for (const TMetric& m : metrics)
        if (all || (derived && zt::IsDerivedMetric(m.Dataset, m.Object, m.Id)))
            request(m, "");
    for (const std::string& file : pageSets) {
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> bound;
        // An unreadable page set stops the run with 2 before the plug-in is loaded.
        if (!ReadPageSet(file, bound))
            return Usage(("cannot read the page set " + file).c_str());
        for (const auto& [dataset, object, metric, instance] : bound) {
            if (const TMetric* m = find(dataset, object, metric)) {
                request(*m, instance);
            } else {
                std::printf("%s;%s;%s: not in the catalogue\n", dataset.c_str(), object.c_str(), metric.c_str());
                exitCode = 1;
            }
        }
    }
    for (const std::string& arg : named) {
        // The '@' is searched for from the second semicolon on. For "Sys;CPU;Load@0": first=3,
        // second=7, at=12, the metric is substr(8, 4)="Load", the object substr(4, 3)="CPU" and
        // the instance "0".
        size_t first = arg.find(';'), second = arg.find(';', first + 1);
        size_t at = arg.find('@', second);
        std::string metric = arg.substr(second + 1, at == std::string::npos ? std::string::npos : at - second - 1);
        const TMetric* m = find(arg.substr(0, first), arg.substr(first + 1, second - first - 1), metric);
        if (!m) {
            std::printf("%s: not in the catalogue\n", arg.c_str());
            exitCode = 1;
            continue;
        }
        request(*m, at == std::string::npos ? "" : arg.substr(at + 1));
    }

    // The plug-in is loaded only once every request is known, so argument and catalogue errors
    // never touch it.
    TPlugin plugin(library);
    if (!plugin.Loaded()) {
        std::fprintf(stderr, "zt_wmi_probe: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    plugin.Bind<zt_Initialize_fn>("Initialize")();
    // The settings are CRLF-separated Key=Value lines with an empty user and password.
    if (!plugin.Bind<zt_Connect_fn>("Connect")(kConnection, "Server=localhost\r\nUser=\r\nPassword=\r\n")) {
        std::fprintf(stderr, "zt_wmi_probe: cannot connect: %s\n", plugin.LastConnectionError().c_str());
        return 1;
    }
    auto addMetric = plugin.Bind<zt_AddMetric_fn>("AddMetric");
    // AddMetric's result is not checked; a metric it refused shows up later as "no data".
    for (const TRequest& r : requests)
        addMetric(kConnection, r.Metric.Dataset.c_str(), r.Metric.Object.c_str(), r.Metric.Id.c_str());
    auto refreshAll = plugin.Bind<zt_RefreshAll_fn>("RefreshAll");
    // Two refreshes a second apart give counters that are computed from two samples a value. A
    // failed refresh is printed, and the run continues.
    if (!refreshAll(kConnection))
        std::printf("first refresh: %s\n", plugin.LastError().c_str());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!refreshAll(kConnection))
        std::printf("second refresh: %s\n", plugin.LastError().c_str());

    auto getValue = plugin.Bind<zt_GetValue_fn>("GetValue");
    auto getInstances = plugin.Bind<zt_GetAvailableInstances_fn>("GetAvailableInstances");
    for (TRequest& r : requests) {
        const TMetric& m = r.Metric;
        std::string name = m.Dataset + ";" + m.Object + ";" + m.Id;
        // Instances are listed only after the refreshes. A failure skips this metric without
        // changing the exit code.
        if (r.Instances.empty()) {
            zt::abi::Value list;
            if (!getInstances(kConnection, m.Dataset.c_str(), m.Object.c_str(), list.Out())) {
                std::printf("%s: no instances: %s\n", name.c_str(), plugin.LastError().c_str());
                continue;
            }
            r.Instances = list.ToTextArray();
        }
        for (const std::string& instance : r.Instances) {
            zt::abi::Value value;
            std::string line = name + (instance.empty() ? "" : " (" + instance + ")");
            // A failed GetValue prints the plug-in's error; it does not change the exit code
            // either.
            if (getValue(kConnection, m.Dataset.c_str(), m.Object.c_str(), m.Id.c_str(),
                         instance.c_str(), value.Out()))
                std::printf("%s = %s\n", line.c_str(), ValueText(value).c_str());
            else
                std::printf("%s no data: %s\n", line.c_str(), plugin.LastError().c_str());
        }
    }
    // Disconnect comes before Uninitialize, the reverse of Initialize and Connect.
    plugin.Bind<zt_Disconnect_fn>("Disconnect")(kConnection);
    plugin.Bind<zt_Uninitialize_fn>("Uninitialize")();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // Any std::exception from Run, such as a missing export, ends the program with its message and
    // exit code 1.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zt_wmi_probe: %s\n", e.what());
        return 1;
    }
}

// Runs datasource libraries through what the console relies on: exactly the interface's names
// exported, the interface version, and the answers for connections the plug-in does not hold
// (False, empty values, empty error texts, no exception), plus, with a connection, reconnects,
// unknown metrics, a null instance and a repeated Disconnect.
//
// Every datasource library of the build belongs in kLibraries below.
#include "common/PluginAbi.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestDatasource.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace zt {
namespace {

// A metric address in the three parts the plug-in calls take (dataset, object, metric), used for
// the sample metric of a connected run.
struct TMetricAddress {
    std::string Dataset, Object, Metric;
};

// One row of the parameter table: which library to check and which of the optional checks apply to
// it.
struct TConformanceCase {
    std::string Name;                             // also the test's name
    std::string Path;                             // the library
    std::optional<std::string> ConnectParameters = {}; // given: connected checks run too
    std::optional<TMetricAddress> Sample = {};         // a metric that answers once connected
    bool FullTreeOnly = false;                    // not built in the thread-sanitizer tree
};

// Google Test prints a parameter with this in failure output, so a failing case is shown by its
// library path alone.
void PrintTo(const TConformanceCase& library, std::ostream* out) { *out << library.Path; }

// Every datasource library the build makes, one line each: name, path, the Connect parameters for
// the connected checks (std::nullopt: skip them), a metric that answers once connected (or
// std::nullopt), and true when the thread-sanitizer tree does not build it (the plug-ins under
// datasources/), e.g.
//   {"WMI", test::kAppDir + "/Datasources/WMI/WMI.so", "Computer=", std::nullopt, true},
const std::vector<TConformanceCase> kLibraries = {
    {"TestDatasource", test::kFixtureDir + "/TestDatasource.so", "Server=.", std::nullopt},
    {"WMI", test::kAppDir + "/Datasources/WMI/WMI.so", "Server=localhost\r\nUser=\r\nPassword=\r\n",
     TMetricAddress{"Windows System Performance", "Memory", "FreeRAM"}, true},
    // Its connected checks need a SQL Server: tests/datasources/SqlServer*Test run them against
    // the TDS test server.
    {"Halvornex", test::kAppDir + "/Datasources/Halvornex/Halvornex.so", std::nullopt, std::nullopt, true},
};

// The exact export list the check demands: CheckDatasourceLibrary reports each name here that is
// missing and each exported name that is not here.
const std::set<std::string> kAbiNames = {
    "Initialize",     "Uninitialize", "Connect",  "Disconnect",     "AddMetric",
    "DeleteMetric",   "GetAvailableInstances",    "RefreshMetrics", "RefreshAll",
    "GetValue",       "GetBoundsValue",           "GetLastError",   "GetLastConnectionError",
    "ZtAbiVersion"};

// The defined global symbols of an ELF shared library's dynamic symbol table.
std::optional<std::set<std::string>> ExportedNames(const std::string& path) {
    // Reads the whole file into memory; a missing or unreadable file gives an empty image, which
    // fails the size test below and yields std::nullopt.
    std::ifstream in(path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only 64-bit ELF is parsed, because the header and symbol structures read below are the Elf64
    // ones; anything else is "not a 64-bit ELF library".
    if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    // Every read of the image goes through here: a pointer is returned only when the whole range
    // lies inside the file, so a truncated or corrupt offset ends the parse with std::nullopt.
    auto at = [&](size_t offset, size_t size) -> const char* {
        return offset + size <= image.size() ? image.data() + offset : nullptr;
    };
    Elf64_Ehdr header;
    // Copied out rather than cast in place, since the string's bytes carry no alignment guarantee
    // for the header struct.
    std::memcpy(&header, image.data(), sizeof header);
    std::set<std::string> names;
    // Walks the section header table; each entry is e_shentsize bytes from e_shoff, e.g. entry 3
    // with 64-byte entries starts at e_shoff + 192.
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        const char* raw = at(header.e_shoff + i * size_t(header.e_shentsize), sizeof section);
        if (!raw)
            return std::nullopt;
        std::memcpy(&section, raw, sizeof section);
        // Only the dynamic symbol table holds what dlsym can find; a zero entry size is skipped so
        // the count below never divides by zero.
        if (section.sh_type != SHT_DYNSYM || !section.sh_entsize)
            continue;
        Elf64_Shdr strings;
        // The dynamic symbol table's sh_link is the index of the section that holds its name
        // strings.
        const char* rawStrings = at(header.e_shoff + section.sh_link * size_t(header.e_shentsize), sizeof strings);
        if (!rawStrings)
            return std::nullopt;
        std::memcpy(&strings, rawStrings, sizeof strings);
        // Entry 0 of a symbol table is the reserved null symbol, so counting starts at 1; e.g.
        // sh_size 480 with 24-byte entries gives 20 entries, of which 19 are read.
        for (size_t s = 1; s < section.sh_size / section.sh_entsize; ++s) {
            Elf64_Sym symbol;
            const char* rawSymbol = at(section.sh_offset + s * section.sh_entsize, sizeof symbol);
            if (!rawSymbol)
                return std::nullopt;
            std::memcpy(&symbol, rawSymbol, sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined symbols are the library's imports and local ones are not visible to dlsym,
            // so both are left out; global and weak definitions count as exported.
            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL)
                continue;
            // The name is read up to its terminator but never past the end of the image, so an
            // unterminated last name still yields a bounded string.
            const char* name = at(strings.sh_offset + symbol.st_name, 1);
            if (name)
                names.insert(std::string(name, strnlen(name, image.size() - size_t(name - image.data()))));
        }
    }
    // A set, so a name seen twice counts once; a library without a dynamic symbol table gives an
    // empty set, and every interface name is then reported missing.
    return names;
}

// Collects problems instead of stopping at the first one, so a single run lists everything a
// library does wrong.
class TChecker {
public:
    std::vector<std::string> Problems;

    void Expect(bool ok, const std::string& problem) {
        if (!ok)
            Problems.push_back(problem);
    }

    // Makes one call; an exception that comes out of the library is a problem of its own.
    template <class Call>
    void Guarded(const std::string& what, Call&& call) {
        // catch (...) also counts exceptions that are not std::exception; the call's own Expect
        // results made before the throw stay recorded.
        try {
            call();
        } catch (...) {
            Problems.push_back("an exception escaped " + what);
        }
    }
};

// Binds the operations; false (with problems noted) when the library cannot be used at all.
struct TBound {
    // Owned by this object and closed in the destructor; the bound function pointers are valid
    // only while it stays open.
    void* Handle = nullptr;
    zt_AbiVersion_fn ZtAbiVersion = nullptr;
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

    bool Bind(const std::string& path, TChecker& check) {
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here with
        // dlerror's text; RTLD_LOCAL keeps the library's symbols from being used to resolve other
        // libraries.
        Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            const char* why = dlerror();
            check.Expect(false, "cannot be loaded: " + std::string(why ? why : "?"));
            return false;
        }
        bool complete = true;
        // The slot's own function-pointer type is taken from the reference, so one lambda binds
        // every operation with the right cast.
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(Handle, name));
            // Binding goes on after a miss, so all unbindable operations are reported, not only
            // the first.
            if (!slot) {
                check.Expect(false, std::string("operation \"") + name + "\" cannot be bound");
                complete = false;
            }
        };
        bind(ZtAbiVersion, "ZtAbiVersion");
        bind(Initialize, "Initialize");
        bind(Uninitialize, "Uninitialize");
        bind(Connect, "Connect");
        bind(Disconnect, "Disconnect");
        bind(AddMetric, "AddMetric");
        bind(DeleteMetric, "DeleteMetric");
        bind(GetAvailableInstances, "GetAvailableInstances");
        bind(RefreshMetrics, "RefreshMetrics");
        bind(RefreshAll, "RefreshAll");
        bind(GetValue, "GetValue");
        bind(GetBoundsValue, "GetBoundsValue");
        bind(GetLastError, "GetLastError");
        bind(GetLastConnectionError, "GetLastConnectionError");
        return complete;
    }
    // Runs whether Bind succeeded or not; Handle is null only when dlopen itself failed.
    ~TBound() {
        if (Handle)
            dlclose(Handle);
    }
};

// A zt_bool answer is well-formed only as 0 or 1; any other value is a conformance problem.
bool IsBoolean(zt_bool answer) { return answer == 0 || answer == 1; }

// A value the callee must empty on False (no pointer inside, so nothing leaks when it does not).
zt_value Prefilled() {
    // Prefilled with a number, so a callee that leaves the value alone shows ZT_F64 rather than
    // ZT_EMPTY and the check can tell.
    zt_value value{};
    value.type = ZT_F64;
    value.u.f64 = 42;
    return value;
}

// The Boolean value operations and error texts for a connection the plug-in does not hold.
void CheckUnknownConnection(TBound& plugin, TChecker& check, const char* connection,
                            const std::string& label) {
    const std::string who = " for " + label;
    check.Guarded("RefreshAll" + who, [&] {
        // The plug-in does not hold this connection, so every refresh and read must answer 0
        // (False).
        check.Expect(plugin.RefreshAll(connection) == 0, "RefreshAll answered True" + who);
    });
    check.Guarded("RefreshMetrics" + who, [&] {
        abi::Value keys;
        // A single key in the "Dataset;Object;Metric" form, passed as a text array.
        abi::SetTextArray(keys.Out(), {"Dataset;Object;Metric"});
        check.Expect(plugin.RefreshMetrics(connection, &keys.Raw()) == 0, "RefreshMetrics answered True" + who);
    });
    check.Guarded("GetValue" + who, [&] {
        zt_value value = Prefilled();
        // An empty instance string here; GetBoundsValue below gets a null one, so both forms are
        // tried for an unknown connection.
        zt_bool answer = plugin.GetValue(connection, "Dataset", "Object", "Metric", "", &value);
        check.Expect(answer == 0, "GetValue answered True" + who);
        check.Expect(value.type == ZT_EMPTY, "GetValue left a value on False" + who);
        // Releases whatever the callee stored, so a wrongly filled value does not leak between
        // checks.
        zt_value_clear(&value);
    });
    // Both the minimum (0) and the maximum (1) are asked for.
    for (int32_t isMaximum : {0, 1})
        check.Guarded("GetBoundsValue" + who, [&] {
            zt_value value = Prefilled();
            zt_bool answer = plugin.GetBoundsValue(connection, "Dataset", "Object", "Metric", nullptr,
                                                   isMaximum, &value);
            check.Expect(answer == 0, "GetBoundsValue answered True" + who);
            check.Expect(value.type == ZT_EMPTY, "GetBoundsValue left a value on False" + who);
            zt_value_clear(&value);
        });
    check.Guarded("GetAvailableInstances" + who, [&] {
        zt_value value = Prefilled();
        zt_bool answer = plugin.GetAvailableInstances(connection, "Dataset", "Object", &value);
        check.Expect(answer == 0, "GetAvailableInstances answered True" + who);
        check.Expect(value.type == ZT_EMPTY, "GetAvailableInstances left a value on False" + who);
        zt_value_clear(&value);
    });
    check.Guarded("GetLastError" + who, [&] {
        // Prefilled with "old": the sink counts assignments, so an error text left unset or set
        // twice is caught, and the text must end up empty.
        abi::TextSink text("old");
        plugin.GetLastError(text.Out(), connection);
        check.Expect(text.Assignments() == 1, "GetLastError did not assign its text exactly once" + who);
        check.Expect(text.Text().empty(), "GetLastError answered \"" + text.Text() + "\"" + who);
    });
    // Nothing is answered here; these only must not throw, including a second Disconnect of a
    // connection that was never made.
    check.Guarded("Disconnect, AddMetric and DeleteMetric" + who, [&] {
        plugin.AddMetric(connection, "Dataset", "Object", "Metric");
        plugin.DeleteMetric(connection, "Dataset", "Object", "Metric");
        plugin.Disconnect(connection);
        plugin.Disconnect(connection);
    });
}

// With a live connection: reconnect, unknown metric, null instance, repeated Disconnect.
void CheckConnected(TBound& plugin, TChecker& check, const TConformanceCase& library) {
    const char* name = "zt-conformance";
    check.Guarded("Connect", [&] {
        // ConnectParameters is dereferenced without a test; CheckDatasourceLibrary calls this only
        // when it is set.
        zt_bool answer = plugin.Connect(name, library.ConnectParameters->c_str());
        check.Expect(IsBoolean(answer), "Connect answered neither 0 nor 1");
        // On failure the connection error text is fetched so the problem names the plug-in's own
        // reason.
        if (!answer) {
            abi::TextSink text;
            plugin.GetLastConnectionError(text.Out());
            check.Expect(false, "Connect failed: " + text.Text());
        }
    });
    // Any problem recorded so far, including those from the unknown-connection checks, skips the
    // rest, since they need a working connection.
    if (!check.Problems.empty())
        return;
    // Connecting a name already held, even with other parameters, must still answer 1 (True).
    check.Guarded("a second Connect", [&] {
        check.Expect(plugin.Connect(name, "Different=parameters") == 1,
                     "a second Connect of a held connection failed");
    });
    check.Guarded("GetValue of an unknown metric", [&] {
        zt_value value = Prefilled();
        zt_bool answer = plugin.GetValue(name, "zt-no-dataset", "zt-no-object", "zt-no-metric", nullptr, &value);
        check.Expect(answer == 0, "GetValue of an unknown metric answered True");
        check.Expect(value.type == ZT_EMPTY, "GetValue of an unknown metric left a value");
        zt_value_clear(&value);
        abi::TextSink text;
        plugin.GetLastError(text.Out(), name);
        // Only the single assignment is checked here: an unknown metric may carry an error text.
        check.Expect(text.Assignments() == 1, "GetLastError did not assign its text exactly once");
    });
    // Without a sample the fallback address is unknown, so both reads below are expected to fail
    // alike.
    const TMetricAddress sample = library.Sample.value_or(TMetricAddress{"zt-no-dataset", "zt-no-object", "zt-no-metric"});
    check.Guarded("GetValue with a null instance", [&] {
        // With a sample the metric is added and refreshed first, so the reads below have a value
        // to return.
        if (library.Sample) {
            plugin.AddMetric(name, sample.Dataset.c_str(), sample.Object.c_str(), sample.Metric.c_str());
            check.Expect(plugin.RefreshAll(name) == 1, "RefreshAll failed with a sample metric");
        }
        abi::Value empty, null;
        zt_bool withEmpty = plugin.GetValue(name, sample.Dataset.c_str(), sample.Object.c_str(),
                                            sample.Metric.c_str(), "", empty.Out());
        zt_bool withNull = plugin.GetValue(name, sample.Dataset.c_str(), sample.Object.c_str(),
                                           sample.Metric.c_str(), nullptr, null.Out());
        // An empty and a null instance must give the same well-formed answer and the same value
        // type, whether the read succeeds or fails.
        check.Expect(IsBoolean(withEmpty) && withEmpty == withNull && empty.Type() == null.Type(),
                     "a null instance is not answered like an empty one");
        if (library.Sample)
            check.Expect(withEmpty == 1, "the sample metric has no value");
    });
    check.Guarded("Disconnect twice", [&] {
        plugin.Disconnect(name);
        plugin.Disconnect(name);
        // After Disconnect the connection is no longer held, so a refresh must answer False.
        check.Expect(plugin.RefreshAll(name) == 0, "RefreshAll answered True after Disconnect");
    });
}

// Everything a library does wrong, as sentences; empty for a conforming one.
std::vector<std::string> CheckDatasourceLibrary(const TConformanceCase& library) {
    TChecker check;
    // The export checks run before the library is loaded, so a library that cannot be parsed is
    // noted and still tried with dlopen.
    if (auto exported = ExportedNames(library.Path)) {
        for (const std::string& name : kAbiNames)
            check.Expect(exported->count(name) != 0, "\"" + name + "\" is not exported");
        for (const std::string& name : *exported)
            check.Expect(kAbiNames.count(name) != 0, "\"" + name + "\" is exported but not part of the interface");
    } else {
        check.Expect(false, "not a 64-bit ELF library");
    }
    TBound plugin;
    // A missing operation is reported both as not exported and as not bindable;
    // RefusesALibraryWithoutAnOperation expects both texts.
    if (!plugin.Bind(library.Path, check))
        return check.Problems;
    uint32_t version = plugin.ZtAbiVersion();
    // A version mismatch stops before Initialize, so nothing else in the library is called.
    if (version != ZT_ABI_VERSION) {
        check.Expect(false, "interface version " + std::to_string(version) + ", expected " +
                                std::to_string(ZT_ABI_VERSION));
        return check.Problems;
    }
    // After Initialize the connection error text must be assigned once and be empty, or
    // initialising counts as failed.
    check.Guarded("Initialize", [&] {
        plugin.Initialize();
        abi::TextSink text("old");
        plugin.GetLastConnectionError(text.Out());
        check.Expect(text.Assignments() == 1, "GetLastConnectionError did not assign exactly once");
        check.Expect(text.Text().empty(), "initialising failed: " + text.Text());
    });
    // The unknown-connection checks run before any connection is made, once with an unheld name
    // and once with a null name.
    CheckUnknownConnection(plugin, check, "zt-conformance-unknown", "an unknown connection");
    CheckUnknownConnection(plugin, check, nullptr, "a null connection name");
    if (library.ConnectParameters)
        CheckConnected(plugin, check, library);
    // Uninitialize comes last, after the connected checks, and is guarded like every other call.
    check.Guarded("Uninitialize", [&] { plugin.Uninitialize(); });
    return check.Problems;
}

// Each problem on its own indented line after a leading newline; no problems give an empty string.
std::string Describe(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems)
        text += "\n  " + problem;
    return text;
}

class DatasourceConformance : public ::testing::TestWithParam<TConformanceCase> {};

TEST_P(DatasourceConformance, LibraryKeepsTheContract) {
    const TConformanceCase& library = GetParam();
#ifdef ZT_TSAN_SUBSET
    // ZT_TSAN_SUBSET marks the thread-sanitizer tree, where FullTreeOnly libraries are not built,
    // so they are skipped rather than failed.
    if (library.FullTreeOnly)
        GTEST_SKIP() << library.Name << " is not built in this tree";
#endif
    test::TempProgramFolder folder; // plug-ins that read settings read a throw-away store
    std::vector<std::string> problems = CheckDatasourceLibrary(library);
    EXPECT_TRUE(problems.empty()) << library.Path << ":" << Describe(problems);
}

// Test names come from the Name field, e.g.
// Datasources/DatasourceConformance.LibraryKeepsTheContract/WMI.
INSTANTIATE_TEST_SUITE_P(Datasources, DatasourceConformance, ::testing::ValuesIn(kLibraries),
                         [](const auto& paramInfo) { return paramInfo.param.Name; });

// The check itself must catch the faults it is there for.
TEST(DatasourceConformanceCheck, RefusesALibraryWithoutAnOperation) {
    std::vector<std::string> problems =
        CheckDatasourceLibrary({"Missing", test::kFixtureDir + "/BrokenMissingExport.so"});
    EXPECT_NE(Describe(problems).find("\"GetBoundsValue\" is not exported"), std::string::npos)
        << Describe(problems);
    EXPECT_NE(Describe(problems).find("operation \"GetBoundsValue\" cannot be bound"), std::string::npos);
}

TEST(DatasourceConformanceCheck, RefusesALibraryOfAnotherInterfaceVersion) {
    std::vector<std::string> problems =
        CheckDatasourceLibrary({"Version", test::kFixtureDir + "/BrokenAbiVersion.so"});
    // Exactly one problem: exports and binding pass, and the version check returns before anything
    // else is called.
    EXPECT_EQ(problems, std::vector<std::string>{"interface version 2, expected 1"});
}

TEST(DatasourceConformanceCheck, FindsTheMisbehaviourOfAScriptedDatasource) {
    // A copy of the test datasource scripted to break the rules for unknown connections is not
    // possible (it keeps them); so script a held connection whose checks must then fail.
    test::TempProgramFolder program;
    // Writing a file there creates the folder the library copy goes into.
    program.WriteFile("Datasources/Bad/placeholder", "");
    std::string folder = program.File("Datasources/Bad");
    // The copy sits in a folder of its own, so the script written next changes only this copy.
    std::filesystem::copy_file(test::TestDatasource::LibraryPath(), folder + "/TestDatasource.so");
    test::TestDatasource(folder).Script("fail Connect = Login failed for user \"x\".\n");
    std::vector<std::string> problems =
        CheckDatasourceLibrary({"Bad", folder + "/TestDatasource.so", "Server=."});
    // Exactly one problem: the unknown-connection checks pass, and the failed Connect stops the
    // remaining connected checks.
    EXPECT_EQ(problems, std::vector<std::string>{"Connect failed: Login failed for user \"x\"."});
}

} // namespace
} // namespace zt

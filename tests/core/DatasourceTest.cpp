// The datasource loader and the plug-in calls made through it, driven with the scriptable test
// datasource and the two broken libraries.
#include "console/core/Datasource.h"
#include "console/core/DatasourceCalls.h"

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestDatasource.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace zt {
namespace {

using test::TestDatasource;
using Fields = std::vector<std::string>;

// Each test gets its own program folder and notifier; the locks are installed before anything is
// loaded.
class DatasourceLoader : public ::testing::Test {
protected:
    DatasourceLoader() { SetProgramLocks(&locks_); }
    ~DatasourceLoader() override {
        // Unloads while the locks are still installed and before the members, the program folder
        // among them, are destroyed.
        Datasource_UnloadAll();
        SetProgramLocks(nullptr);
    }

    // Installs a copy of the test datasource with a small catalogue and a script (an empty one
    // still makes it count its calls).
    TestDatasource Install(const std::string& name, const std::string& script = "") {
        // Copies the test datasource library into its own folder under Datasources/.
        program_.InstallDatasource(name, TestDatasource::LibraryPath());
        // Every installed copy gets a catalogue declaring version 1.0; InstalledListAndVersion
        // overwrites it.
        program_.WriteFile("Datasources/" + name + "/Metrics.cfg",
                           "<DATASOURCE NAME=\"" + name + "\" VERSION=\"1.0\"/>");
        TestDatasource datasource(program_.File("Datasources/" + name));
        datasource.Script(script);
        return datasource;
    }
    std::string LibraryOf(const std::string& name, const std::string& file) const {
        return program_.File("Datasources/" + name + "/" + file);
    }
    // One journal file shared by all datasources of a test, so the order of calls across them can
    // be read.
    std::string Journal() const { return program_.File("journal.log"); }
    // The journal's operation and folder per line, e.g. "Initialize A".
    std::vector<std::string> JournalOf(const std::string& operation) const {
        // Each journal line's field 0 is the datasource folder and field 1 the operation; at()
        // throws on a shorter line.
        std::vector<std::string> lines;
        for (const Fields& call : TestDatasource::ReadLog(Journal()))
            if (call.at(1) == operation)
                lines.push_back(call.at(1) + " " + call.at(0));
        return lines;
    }

    // Declared first, so the lock object exists before the constructor body installs it.
    ProgramLocks locks_;
    test::FakeNotifier notifier_;
    test::TempProgramFolder program_;
};

TEST_F(DatasourceLoader, LoadsTheGoodOnesOnceAndRefusesEachBrokenOneWithItsReason) {
    // A store entry whose library file is absent, reported as "cannot be found".
    TRegStore().SetString(DatasourcesKeyPath, "Missing", "Gone.so");
    TestDatasource good = Install("Good", "journal = " + Journal());
    program_.InstallDatasource("NoBounds", test::kFixtureDir + "/BrokenMissingExport.so");
    program_.InstallDatasource("OldAbi", test::kFixtureDir + "/BrokenAbiVersion.so");
    TestDatasource second = Install("Second", "journal = " + Journal());

    Datasource_LoadAll();

    // Only the refused libraries are notified, each with its own reason; the good ones produce no
    // text.
    EXPECT_EQ(notifier_.Texts(),
              (std::vector<std::string>{
                  "Datasource \"" + LibraryOf("Missing", "Gone.so") + "\" cannot be found.",
                  "Datasource \"" + LibraryOf("NoBounds", "BrokenMissingExport.so") +
                      "\" cannot be used: it lacks the operation \"GetBoundsValue\".",
                  "Datasource \"" + LibraryOf("OldAbi", "BrokenAbiVersion.so") +
                      "\" cannot be used: it was built for plug-in interface version 2, this "
                      "program uses version 1."}));
    // The refusal notices are shown as warnings.
    EXPECT_EQ(notifier_.Boxes().at(0).Kind, TBoxKind::Warning);
    EXPECT_EQ(Datasource_LoadedNames(), (std::vector<std::string>{"Good", "Second"}));
    ASSERT_NE(Datasource_Find("Good"), nullptr);
    EXPECT_EQ(Datasource_Find("good"), nullptr); // names are exact
    EXPECT_EQ(Datasource_Find("NoBounds"), nullptr);
    EXPECT_EQ(Datasource_Find("OldAbi"), nullptr);
    EXPECT_EQ(Datasource_Find("Missing"), nullptr);
    // The test datasource writes calls.log when called, so its absence shows a refused library was
    // never called.
    EXPECT_FALSE(std::filesystem::exists(program_.File("Datasources/NoBounds/calls.log")))
        << "a refused library was called";
    EXPECT_FALSE(std::filesystem::exists(program_.File("Datasources/OldAbi/calls.log")));
    EXPECT_EQ(good.Count("Initialize"), 1u);

    // Loading again only loads what is not loaded yet.
    Datasource_LoadAll(); // nothing new: no second Initialize
    EXPECT_EQ(good.Count("Initialize"), 1u);
    EXPECT_EQ(second.Count("Initialize"), 1u);
    EXPECT_EQ(Datasource_LoadedNames(), (std::vector<std::string>{"Good", "Second"}));

    Datasource_UnloadAll();
    EXPECT_EQ(Datasource_LoadedNames(), std::vector<std::string>{});
    EXPECT_EQ(JournalOf("Initialize"), (std::vector<std::string>{"Initialize Good", "Initialize Second"}));
    // Uninitialize runs in reverse load order: Second before Good.
    EXPECT_EQ(JournalOf("Uninitialize"),
              (std::vector<std::string>{"Uninitialize Second", "Uninitialize Good"}));
    // RTLD_NOLOAD returns null unless the library is already loaded, so this shows the unload
    // closed it.
    EXPECT_EQ(dlopen(LibraryOf("Good", "TestDatasource.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded";
}

TEST_F(DatasourceLoader, ALaterLoadAllLoadsExactlyTheNewlyInstalledOne) {
    TestDatasource first = Install("First");
    Datasource_LoadAll();
    TestDatasource added = Install("Added");
    Datasource_LoadAll();
    EXPECT_EQ(first.Count("Initialize"), 1u);
    EXPECT_EQ(added.Count("Initialize"), 1u);
    // The loaded list keeps load order, the newly installed one last.
    EXPECT_EQ(Datasource_LoadedNames(), (std::vector<std::string>{"First", "Added"}));
    EXPECT_TRUE(notifier_.Texts().empty());
}

TEST_F(DatasourceLoader, RefusesNamesThatWouldLeaveTheDatasourceFolder) {
    TestDatasource good = Install("Good");
    // A library name with a path in it is refused, even one that would reach a real library.
    TRegStore().SetString(DatasourcesKeyPath, "Evil", "../Good/TestDatasource.so");
    // A folder name of ".." is refused before any library is looked up.
    TRegStore().SetString(DatasourcesKeyPath, "..", "TestDatasource.so");
    Datasource_LoadAll();
    std::vector<std::string> texts = notifier_.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // rfind(text, 0) == 0 is a starts-with test; the notice may go on after this text.
    EXPECT_EQ(texts[0].rfind("Datasource \"Evil\" cannot be loaded: its library name "
                             "\"../Good/TestDatasource.so\" is not a plain file name.",
                             0),
              0u)
        << texts[0];
    EXPECT_EQ(texts[1].rfind("Datasource \"..\" cannot be loaded: its name is not a plain folder name.", 0), 0u)
        << texts[1];
    EXPECT_EQ(Datasource_LoadedNames(), std::vector<std::string>{"Good"});
    EXPECT_EQ(good.Count("Initialize"), 1u); // not reached a second time through the other paths
}

// A failed Initialize still gets its Uninitialize, and the datasource is not kept.
TEST_F(DatasourceLoader, ADatasourceThatFailsToInitialiseIsLeftOutAndShutDown) {
    TestDatasource bad = Install("Bad", "fail Initialize = Licence expired.");
    TestDatasource fine = Install("Fine");
    Datasource_LoadAll();
    EXPECT_EQ(notifier_.Texts(),
              std::vector<std::string>{"Datasource \"Bad\" could not be initialised: Licence expired."});
    EXPECT_EQ(Datasource_Find("Bad"), nullptr);
    EXPECT_EQ(bad.Count("Uninitialize"), 1u);
    EXPECT_NE(Datasource_Find("Fine"), nullptr);
}

TEST_F(DatasourceLoader, UnloadsOneByNameAndIgnoresUnknownNames) {
    TestDatasource a = Install("A");
    TestDatasource b = Install("B");
    Datasource_LoadAll();
    Datasource_Unload("Nope");
    // Unload matches names exactly, so "a" does not unload A.
    Datasource_Unload("a");
    EXPECT_EQ(Datasource_LoadedNames(), (std::vector<std::string>{"A", "B"}));
    Datasource_Unload("A");
    EXPECT_EQ(a.Count("Uninitialize"), 1u);
    EXPECT_EQ(b.Count("Uninitialize"), 0u);
    EXPECT_EQ(Datasource_Find("A"), nullptr);
    EXPECT_EQ(dlopen(LibraryOf("A", "TestDatasource.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(DatasourceLoader, InstalledListAndVersion) {
    Install("Cat");
    program_.WriteFile("Datasources/Cat/Metrics.cfg", "<DATASOURCE NAME=\"Cat\" VERSION=\"2.1.0\"/>");
    Datasource_LoadAll();
    // The stale entry must be replaced, not appended to.
    std::vector<std::string> installed{"stale line"};
    Datasource_GetInstalled(installed);
    EXPECT_EQ(installed, std::vector<std::string>{"Cat=TestDatasource.so"});
    std::string version = "old";
    // Unlike Datasource_Find, the installed-check ignores case.
    EXPECT_TRUE(Datasource_IsInstalled("cat", version)); // the store's names ignore case
    EXPECT_EQ(version, "2.1.0");
    EXPECT_FALSE(Datasource_IsInstalled("Dog", version));
    // A failed check clears the version it was given.
    EXPECT_EQ(version, "");
    try {
        // Constructing a datasource that is not installed throws std::runtime_error.
        TDatasource notInstalled("Dog");
        FAIL() << "created a datasource that is not installed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TDatasource.Create: Datasource not installed");
    }
}

// ---- calls through the loaded datasource ----------------------------------------------------

TEST_F(DatasourceLoader, ConnectKeepsTheFirstParametersAndReportsTheConnectionError) {
    // The script fails Connect only for connection B.
    TestDatasource script = Install("T", "fail Connect@B = Server \"B\" does not answer.");
    Datasource_LoadAll();
    TDatasource& datasource = *Datasource_Find("T");
    std::string error = "untouched";
    // On success the error text is left untouched.
    EXPECT_TRUE(datasource.Connect("A", "Computer=one\r\nUser=x", &error));
    EXPECT_EQ(error, "untouched");
    // A second Connect of A with other parameters still answers true and still reaches the
    // plug-in.
    EXPECT_TRUE(datasource.Connect("A", "Computer=two"));
    EXPECT_FALSE(datasource.Connect("B", "Computer=three", &error));
    EXPECT_EQ(error, "Server \"B\" does not answer.");
    EXPECT_EQ(script.Calls("Connect"),
              (std::vector<Fields>{{"T", "Connect", "A", "Computer=one\r\nUser=x"},
                                   {"T", "Connect", "A", "Computer=two"},
                                   {"T", "Connect", "B", "Computer=three"}}));
    EXPECT_EQ(script.Count("Connect", "A"), 2u);
    // A failed call's GetLastConnectionError came inside the same hold, right after it.
    auto calls = script.Calls();
    // Journal entries are taken in call order, so the failed Connect's error query is the last one
    // recorded.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back().at(1), "GetLastConnectionError");
    EXPECT_EQ(calls[calls.size() - 2].at(1), "Connect");
}

TEST_F(DatasourceLoader, ValuesFollowTheSamplesAndFailuresCarryTheirText) {
    // Load has three samples; Free gives text only for instance C:; Broken always fails; "*"
    // answers every other metric; the third RefreshAll of A fails.
    TestDatasource script = Install("T", "value Data;CPU;Load = 1 | 2 | 3\n"
                                         "value Data;Disk;Free@C: = text:12 GB\n"
                                         "value Data;CPU;Broken = fail:Counter missing.\n"
                                         "value * = i64:7\n"
                                         "fail RefreshAll@A#3 = Timeout.\n");
    Datasource_LoadAll();
    TDatasource& datasource = *Datasource_Find("T");
    ASSERT_TRUE(datasource.Connect("A", ""));
    abi::Value value;
    std::string error;
    auto load = [&] {
        EXPECT_TRUE(datasource.GetValue("A", "Data", "CPU", "Load", "", value, &error)) << error;
        return value.ToDouble();
    };
    // Traced: 1 before any refresh and after the first, 2 after the second, still 2 after the
    // failed third, 3 after RefreshMetrics, and 3 after that since the samples are used up.
    EXPECT_EQ(load(), 1); // before any sample: the first
    EXPECT_TRUE(datasource.RefreshAll("A"));
    EXPECT_EQ(load(), 1);
    EXPECT_TRUE(datasource.RefreshAll("A"));
    EXPECT_EQ(load(), 2);
    EXPECT_FALSE(datasource.RefreshAll("A", &error)); // the third RefreshAll fails
    EXPECT_EQ(error, "Timeout.");
    EXPECT_EQ(load(), 2);
    EXPECT_TRUE(datasource.RefreshMetrics("A", {"Data;CPU;Load", "Data;Disk;Free"}));
    EXPECT_EQ(load(), 3);
    EXPECT_TRUE(datasource.RefreshAll("A"));
    EXPECT_EQ(load(), 3); // the last value stays

    EXPECT_TRUE(datasource.GetValue("A", "Data", "Disk", "Free", "C:", value));
    EXPECT_EQ(value.Type(), uint32_t(ZT_TEXT));
    EXPECT_EQ(value.ToText(), "12 GB");
    // No value is scripted for D:, so the "*" line answers with i64 7.
    EXPECT_TRUE(datasource.GetValue("A", "Data", "Disk", "Free", "D:", value));
    EXPECT_EQ(value.Type(), uint32_t(ZT_I64));
    EXPECT_EQ(value.ToText(), "7");
    EXPECT_FALSE(datasource.GetValue("A", "Data", "CPU", "Broken", "", value, &error));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(error, "Counter missing.");
    // The unknown connection still reaches the plug-in and counts in the GetValue total below.
    EXPECT_FALSE(datasource.GetValue("Unknown", "Data", "CPU", "Load", "", value, &error));
    EXPECT_EQ(error, ""); // an unknown connection has no error text

    EXPECT_EQ(script.Calls("RefreshMetrics"),
              (std::vector<Fields>{{"T", "RefreshMetrics", "A", "Data;CPU;Load", "Data;Disk;Free"}}));
    // Four RefreshAll calls, the failed one included.
    EXPECT_EQ(script.Count("RefreshAll", "A"), 4u);
    // Six load() reads plus the four direct GetValue calls make 10.
    EXPECT_EQ(script.Count("GetValue"), 10u);
}

TEST_F(DatasourceLoader, InstancesBoundsAndExceptionsInsideThePlugin) {
    // Disk lists three instances and None lists none; Free's minimum is 0 for every instance and
    // its maximum is scripted only for C:; GetAvailableInstances throws on B.
    TestDatasource script = Install("T", "instances Data;Disk = C: | D: | <Total>\n"
                                         "instances Data;None =\n"
                                         "min Data;Disk;Free = 0\n"
                                         "max Data;Disk;Free@C: = 500 | 600\n"
                                         "throw GetAvailableInstances@B = std::bad_alloc\n");
    Datasource_LoadAll();
    TDatasource& datasource = *Datasource_Find("T");
    ASSERT_TRUE(datasource.Connect("A", ""));
    ASSERT_TRUE(datasource.Connect("B", ""));
    std::vector<std::string> instances;
    std::string error;
    EXPECT_TRUE(datasource.GetAvailableInstances("A", "Data", "Disk", instances));
    EXPECT_EQ(instances, (std::vector<std::string>{"C:", "D:", "<Total>"}));
    EXPECT_TRUE(datasource.GetAvailableInstances("A", "Data", "None", instances));
    EXPECT_TRUE(instances.empty());
    // The exception thrown inside the plug-in comes back as a false answer carrying its text.
    EXPECT_FALSE(datasource.GetAvailableInstances("B", "Data", "Disk", instances, &error));
    EXPECT_EQ(error, "std::bad_alloc"); // thrown inside, answered as a failure

    abi::Value bound;
    EXPECT_TRUE(datasource.GetBoundsValue("A", "Data", "Disk", "Free", "C:", false, bound));
    EXPECT_EQ(bound.ToDouble(), 0);
    // The maximum takes the first of its samples, 500.
    EXPECT_TRUE(datasource.GetBoundsValue("A", "Data", "Disk", "Free", "C:", true, bound));
    EXPECT_EQ(bound.ToDouble(), 500);
    // D: has a minimum but no maximum, so the maximum fails with the script's text.
    EXPECT_FALSE(datasource.GetBoundsValue("A", "Data", "Disk", "Free", "D:", true, bound, &error));
    EXPECT_EQ(error, "No maximum scripted for \"Data;Disk;Free\".");
    EXPECT_EQ(datasource.GetLastError("A"), error); // also askable later, in a hold of its own
    // Entry 1 is the second GetBoundsValue call, the one asking for the maximum.
    EXPECT_EQ(script.Calls("GetBoundsValue").at(1),
              (Fields{"T", "GetBoundsValue", "A", "Data", "Disk", "Free", "C:", "max"}));
}

// A holder's values are read in one hold: the threads that take turns at the lock hand it over
// once for all of them, and each value still gets its own answer, its error asked right after it.
TEST_F(DatasourceLoader, ValuesOfOneSiteAreReadInOneHoldEachWithItsOwnAnswer) {
    TestDatasource script = Install("T", "value Data;CPU;Load = 4\n"
                                         "value Data;CPU;Broken = fail:Counter missing.\n"
                                         "value * = text:up\n");
    Datasource_LoadAll();
    ASSERT_TRUE(Datasource_Find("T")->Connect("A", ""));
    // noInstance is an empty string; the keys hold pointers to these strings, so they must outlive
    // the keys.
    const std::string load = "Load", broken = "Broken", queue = "Queue", noInstance;
    const std::vector<TValueKey> keys = {
        {&load, &noInstance}, {&broken, &noInstance}, {&queue, &noInstance}};
    const std::uint64_t before = locks_.DatasourceCallLock.Holds();
    std::vector<std::string> errors;
    // Reads the three metrics of connection A of T; one answer and one error slot per key, in key
    // order.
    const auto answers = ReadValues({"T", "A", "Data", "CPU", {}}, keys, errors);
    // One hold of the call lock for all three reads.
    EXPECT_EQ(locks_.DatasourceCallLock.Holds(), before + 1);
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(answers[0], QVariant(4.0));
    // A failed read gives an empty optional, its text in the matching error slot.
    EXPECT_FALSE(answers[1]);
    EXPECT_EQ(errors[1], "Counter missing.");
    EXPECT_EQ(answers[2], QVariant(QString("up")));
    std::vector<std::string> order;
    for (const Fields& call : script.Calls())
        if (call.at(1) == "GetValue" || call.at(1) == "GetLastError")
            order.push_back(call.at(1) + (call.size() > 5 ? " " + call.at(5) : ""));
    // GetLastError follows only the failed read, right after it.
    EXPECT_EQ(order, (std::vector<std::string>{"GetValue Load", "GetValue Broken", "GetLastError",
                                               "GetValue Queue"}));

    // A datasource that is not loaded gives an empty answer and the not-loaded text for each key.
    const auto gone = ReadValues({"Gone", "A", "Data", "CPU", {}}, keys, errors);
    EXPECT_EQ(gone, (std::vector<std::optional<QVariant>>(3)));
    EXPECT_EQ(errors, std::vector<std::string>(3, NotLoadedText("Gone")));
}

TEST_F(DatasourceLoader, AHungCallIsGivenUpAndItsDatasourceNeverEnteredNorUnloadedAgain) {
    TestDatasource hung = Install("Hung", "hang RefreshAll\n");
    TestDatasource fine = Install("Fine");
    Datasource_LoadAll();
    TDatasource* stuck = Datasource_Find("Hung");
    TDatasource* healthy = Datasource_Find("Fine");
    ASSERT_TRUE(stuck->Connect("C", ""));
    ASSERT_TRUE(healthy->Connect("C", ""));

    // This call hangs inside the plug-in while it holds the call lock.
    std::thread refresh([&] { stuck->RefreshAll("C"); });
    // Polls until the plug-in has logged its RefreshAll, so the lock is surely held.
    while (hung.Count("RefreshAll") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(locks_.DatasourceCallLock.CurrentDatasource(), "Hung");
    // GiveUp abandons that thread's call and returns the datasource it was in.
    EXPECT_EQ(locks_.DatasourceCallLock.GiveUp(refresh.get_id()), "Hung");

    EXPECT_TRUE(healthy->RefreshAll("C")); // the lock was handed on
    abi::Value value;
    std::string error;
    // The given-up datasource is refused without a call: its GetValue count stays 0 and Connect
    // stays at the one call before the hang.
    EXPECT_FALSE(stuck->GetValue("C", "Data", "CPU", "Load", "", value, &error));
    EXPECT_EQ(error, "Datasource \"Hung\" is not responding.");
    EXPECT_FALSE(stuck->Connect("D", "", &error));
    EXPECT_EQ(error, "Datasource \"Hung\" is not responding.");
    const std::string load = "Load", noInstance;
    std::vector<std::string> errors;
    const auto answers = ReadValues({"Hung", "C", "Data", "CPU", {}},
                                    {{&load, &noInstance}, {&load, &noInstance}}, errors);
    EXPECT_EQ(answers, (std::vector<std::optional<QVariant>>(2)));
    EXPECT_EQ(errors, std::vector<std::string>(2, "Datasource \"Hung\" is not responding."));
    EXPECT_EQ(hung.Count("GetValue"), 0u);
    EXPECT_EQ(hung.Count("Connect"), 1u);

    // An empty script releases the hanging call so the thread can end.
    hung.Script(""); // the plug-in comes back at last
    // Joined before unloading, so the thread has left the library when unloading begins.
    refresh.join();
    const std::string library = LibraryOf("Hung", "TestDatasource.so");
    Datasource_UnloadAll();
    // The given-up datasource gets no Uninitialize, and its library stays loaded.
    EXPECT_EQ(hung.Count("Uninitialize"), 0u);
    EXPECT_EQ(fine.Count("Uninitialize"), 1u);
    void* stillThere = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillThere, nullptr) << "a poisoned library was unloaded";
    // Drops the extra reference the RTLD_NOLOAD open took.
    if (stillThere)
        dlclose(stillThere);
}

} // namespace
} // namespace zt

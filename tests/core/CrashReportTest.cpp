// The crash layer's file: a fatal signal in a child (raised, or a real fault in another thread)
// leaves CrashReport.txt and the child still dies by that signal; the report is taken once.
#include "console/core/CrashReport.h"
#include "tests/support/TempProgramFolder.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>

namespace zt::test {
namespace {

// before runs ahead of the handlers' installation (an exit handler registered then runs last).
int RunChild(const std::string& folder, void (*crash)(), void (*before)() = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        if (before)
            before();
        InstallCrashHandlers(folder);
        crash();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CrashReport, AFatalSignalLeavesTheReportAndStillEndsTheProcess) {
    struct Case {
        const char* Name;
        void (*Crash)();
        int Signal;
        const char* Cause;
        void (*Before)() = nullptr;
    };
    const Case cases[] = {
        {"segv", [] { raise(SIGSEGV); }, SIGSEGV, "signal 11 (SIGSEGV)"},
        {"fpe", [] { raise(SIGFPE); }, SIGFPE, "signal 8 (SIGFPE)"},
        // A real fault comes back after the handler: only the kernel's default action ends it.
        {"fault in a thread",
         [] {
             std::thread([] {
                 // A page that cannot be written (a null pointer is the sanitizers' own catch).
                 void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                 *static_cast<volatile int*>(page) = 1;
             }).join();
         },
         SIGSEGV, "signal 11 (SIGSEGV)"},
        // The leak checker aborts after every exit handler has run: the handler's stack is
        // still there.
        {"abort after the exit handlers", [] { std::exit(0); }, SIGABRT, "signal 6 (SIGABRT)",
         [] { std::atexit([] { std::abort(); }); }},
        {"terminate", [] { std::terminate(); }, SIGABRT, "std::terminate"},
    };
    for (const Case& c : cases) {
        TempProgramFolder folder;
        const int status = RunChild(folder.Path(), c.Crash, c.Before);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.Name;
        EXPECT_EQ(WTERMSIG(status), c.Signal) << c.Name;
        const std::string report = TakeCrashReport(folder.Path());
        EXPECT_NE(report.find(c.Cause), std::string::npos) << c.Name << ": " << report;
        EXPECT_NE(report.find("Thread: "), std::string::npos) << c.Name;
        EXPECT_NE(report.find("Backtrace:\n"), std::string::npos) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(folder.File(CrashReportFileName))) << c.Name;
        EXPECT_TRUE(TakeCrashReport(folder.Path()).empty()) << c.Name << ": shown once";
    }
}

// A file another user put where the crash file goes (a program folder others may write) is
// theirs to read: the report is not written into it.
TEST(CrashReport, NothingIsWrittenIntoAFileAnotherUserPutInItsPlace) {
    TempProgramFolder folder;
    const std::string file = folder.File(CrashReportFileName);
    folder.WriteFile(CrashReportFileName, "another user's");
    if (::chown(file.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "no file of another user can be made here";
    }
    ::chmod(file.c_str(), 0666);
    const int status = RunChild(folder.Path(), [] { raise(SIGSEGV); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(folder.ReadFile(CrashReportFileName), "another user's");
}

TEST(CrashReport, ABugReportNamesTheExceptionAndHidesSecrets) {
    TBugReportInfo info;
    info.ExceptionType = "std::runtime_error";
    info.Message = "failed with Password=hunter2";
    info.Where = "event 1000 to TfrmMain frmMain";
    info.Datasources = {"WMI", "Halvornex"};
    const std::string report = BugReportText(info);
    EXPECT_NE(report.find("Exception: std::runtime_error\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Where: event 1000 to TfrmMain frmMain\r\n"), std::string::npos);
    EXPECT_NE(report.find("Datasources loaded: WMI Halvornex\r\n"), std::string::npos);
    EXPECT_EQ(report.find("hunter2"), std::string::npos) << report;
    EXPECT_NE(report.find("Backtrace:\r\n"), std::string::npos);
}

} // namespace
} // namespace zt::test

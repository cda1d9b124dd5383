#pragma once
// TConsoleProgram: the console's life from the application object to the exit code, in a
// fixed order of steps, each traced on the logging category "zentharion.lifecycle" as
// "LC <step> <what>" (off unless QT_LOGGING_RULES enables it). The services it registers come
// from TConsoleOptions, so tests run the whole program in-process with fakes in their place.
// RunConsole is main's body: it keeps the raw first parameter, makes the application object
// and runs the program.
#include <QApplication>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zt {

class ILauncherPort;
class INotifierPort;
class TfrmMain;
class TFreezeWatchdog;
class TRequestDialogs;
class TFormRegistry;
class TQtGuiBridge;

struct TConsoleOptions {
    std::string FirstParameter; // the raw argv[1] ("" when none)
    // Null: the program's own (message boxes, the desktop launcher).
    INotifierPort* Notifier = nullptr;
    ILauncherPort* Launcher = nullptr;
    std::chrono::milliseconds CloseWaitLimit{10000};
    // Each traced step (step, what), besides the logging category.
    std::function<void(const std::string&, const std::string&)> Trace;
    // The freeze watchdog: off in tests unless asked. FreezeSeconds 0: ZENTHARION_FREEZE_SECONDS
    // or 60; Clock and StartNotifier empty: the real ones.
    bool Watchdog = true;
    int FreezeSeconds = 0;
    std::function<std::int64_t()> WatchdogClock;
    std::function<bool(const std::string&, const std::vector<std::string>&)> StartNotifier;
    // Ends the process after settings are saved when a datasource was given up; tests record
    // it instead. Empty: _exit(0).
    std::function<void()> ExitAfterPoison;
    // The folder of the packages the program ships ("": none, as in tests unless asked).
    std::string ShippedPackagesFolder;
};

class TConsoleProgram {
public:
    explicit TConsoleProgram(TConsoleOptions options);
    ~TConsoleProgram();
    TConsoleProgram(const TConsoleProgram&) = delete;
    TConsoleProgram& operator=(const TConsoleProgram&) = delete;

    // The whole run: Start, the event loop, Finish. Answers the exit code.
    int Run();
    // Start-up up to the window's first showing (the application object must exist).
    // False (with the exit code in ExitCode) when the program must end at once.
    bool Start();
    // After the event loop: workers joined, bridge shut down, forms and window freed.
    int Finish();

    TfrmMain* MainForm() const;
    TFormRegistry& Forms() const;
    TQtGuiBridge* Bridge() const;
    TFreezeWatchdog* Watchdog() const; // null when off
    // Where the refresh threads' answers to dialogs go (the dialogs' units set its hooks).
    TRequestDialogs& Requests() const;
    int ExitCode = 0;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The box of a program folder that cannot be created or written.
std::string ProgramFolderUnusableText(const std::string& folder, const std::string& reason);
// Traces one step of the life cycle. The steps are numbered in the order RunConsole,
// TConsoleProgram and TfrmMain take them: 1 entry, 3 the application object, 4 one console
// per folder, 5 the main window's creation, 6 the long-lived forms, 7 the last run's crash
// report, 8 the first showing, 9 the event loop, 10 and 11 closing and disconnecting, 12 workers
// joined and the GUI bridge shut down, 13 the long-lived forms freed, 14 the main window freed,
// 15 the exit.
void TraceLifecycle(const std::string& step, const std::string& what);

// The application object: what an event handler, slot, timer or queued job throws ends here
// and becomes a bug report (IMainWindowPort::ExceptionCallback) instead of ending the program.
class TConsoleApplication final : public QApplication {
public:
    TConsoleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// main's body.
int RunConsole(int argc, char** argv);

} // namespace zt

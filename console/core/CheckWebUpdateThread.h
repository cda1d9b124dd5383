#pragma once
// The update check. TCheckWebUpdateThread asks the update server (the setting UpdateCheckUrl)
// which console and package versions are current; when the console or an installed package is
// older it writes the HTML notice "WebUpdate.dat" into the program folder for the updater and
// starts the updater (the setting UpdaterCommand). TUpdateCheck is the check as the program
// runs it: the date of the last check, automatic and manual starts, and the checks running.
//
// The server's answer is plain text, one name=value line each: first "Console=<version>",
// then one line per package. A version is three decimal numbers joined by ".".
#include "console/core/WorkerThread.h"
#include "console/core/ports/IUpdateCheckPort.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

inline constexpr char WebUpdateFileName[] = "WebUpdate.dat";

// True when offered is a later version than installed: the three numbers are compared in turn.
// Throws std::invalid_argument when either is not three decimal numbers joined by ".".
bool IsNewerVersion(const std::string& offered, const std::string& installed);

// The HTTP request's limits. The defaults are the program's; tests shorten them.
struct TWebUpdateLimits {
    long ConnectTimeoutMs = 6000;
    long ReadTimeoutMs = 6000;   // the request fails when nothing arrives for this long
    long TotalTimeoutMs = 60000; // the whole request, redirects included
    std::size_t MaxAnswerBytes = 256 * 1024;
    long MaxRedirects = 5;
};

// One run of the check in a thread of its own. Everything that touches windows (starting the
// updater, the end of a manual run) runs in the GUI thread through IGuiBridgePort; boxes are
// queued through INotifierPort and only manual runs show any. An automatic run's failure goes
// to the general error log.
class TCheckWebUpdateThread final : public TOneRunThread {
public:
    // manualEnd (manual runs only, may be empty) runs in the GUI thread when the run is over,
    // whatever its outcome: it closes the wait box and enables the main window again.
    TCheckWebUpdateThread(bool manual, std::function<void()> manualEnd = {},
                          TWebUpdateLimits limits = {});
    ~TCheckWebUpdateThread() override; // Terminate, then WaitFor
    // Terminate cuts a running request short; the run then ends without showing or starting
    // anything but manualEnd. ErrorText is empty when all went well.

private:
    void Execute() override;
    void Check();
    bool Download(const std::string& url, std::string& answer, std::string& reason);
    void ProcessAnswer(const std::string& answer, const std::string& updaterCommand);
    void StartUpdater(const std::string& command);
    void Finish();

    const bool manual_;
    const std::function<void()> manualEnd_;
    const TWebUpdateLimits limits_;
    bool nothingNewer_ = false; // the worker's own
};

// The program's update check behind IUpdateCheckPort. Creating it registers it; destroying it
// (GUI thread) unregisters it, cuts running checks short and waits for them.
class TUpdateCheck final : public IUpdateCheckPort {
public:
    explicit TUpdateCheck(TWebUpdateLimits limits = {});
    ~TUpdateCheck() override;
    TUpdateCheck(const TUpdateCheck&) = delete;
    TUpdateCheck& operator=(const TUpdateCheck&) = delete;

    double LastUpdateCheck() const override { return lastUpdateCheck_; }
    void SetLastUpdateCheck(double when) override { lastUpdateCheck_ = when; }
    // An automatic check: nothing happens while the setting UpdateCheckUrl is empty.
    void StartUpdateCheck() override;
    // The action "Check For Updates", after it has shown the wait box and disabled the main
    // window: the last check is now, and a manual check starts; whenDone runs in the GUI
    // thread at its end.
    void StartManualUpdateCheck(std::function<void()> whenDone);

    // GUI thread: waits until every check started has ended (tests, shutdown).
    void WaitForAll() { checks_.WaitForAll(); }
    int RunningCount() const { return checks_.RunningCount(); }

private:
    void StartCheck(bool manual, std::function<void()> whenDone);

    const TWebUpdateLimits limits_;
    std::atomic<double> lastUpdateCheck_{0};
    TWorkerThreadList<TCheckWebUpdateThread> checks_;
};

} // namespace zt

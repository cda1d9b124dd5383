#include "console/core/FreezeWatchdog.h"

#include "common/FreezeToken.h"
#include "common/TextFile.h"
#include "console/core/RegistrySettings.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

extern char** environ;

namespace zt {

namespace {

bool SpawnNotifier(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

int FreezeSecondsFromText(const char* text) {
    if (!text || !*text)
        return DefaultFreezeSeconds;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 3600)
        return DefaultFreezeSeconds;
    return int(value);
}

TFreezeWatchdog::TFreezeWatchdog(TFreezeWatchdogSetup setup) : setup_(std::move(setup)) {
    if (!setup_.Folder.empty() && setup_.Folder.back() != '/')
        setup_.Folder += '/';
    heartbeat_ = Now();
}

TFreezeWatchdog::~TFreezeWatchdog() { Stop(); }

std::int64_t TFreezeWatchdog::Now() const {
    if (setup_.Clock)
        return setup_.Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TFreezeWatchdog::Start() {
    Beat();
    worker_.Start([this] { Execute(); });
}

void TFreezeWatchdog::Stop() { worker_.Stop(); }

void TFreezeWatchdog::Beat() { heartbeat_ = Now(); }

void TFreezeWatchdog::Suspend() { ++suspended_; }

void TFreezeWatchdog::Resume() {
    if (--suspended_ <= 0) {
        suspended_ = 0;
        Beat(); // the suspended time does not count
    }
}

void TFreezeWatchdog::Execute() {
    while (worker_.Sleep(std::chrono::seconds(1)))
        CheckOnce();
}

bool TFreezeWatchdog::CheckOnce() {
    if (suspended_ > 0)
        return false;
    const std::int64_t silent = Now() - heartbeat_;
    if (silent <= std::int64_t(setup_.ThresholdSeconds) * 1000) {
        notified_ = false; // the heartbeat came back: a later freeze is a new one
        return false;
    }
    if (notified_ || FreezeNotifierShowing(setup_.Folder))
        return false;
    notified_ = true;
    std::vector<std::string> args{FreezeStartToken, std::to_string(::getpid())};
    // A report that cannot be kept (something else in its place, a full disk) still leaves the
    // user a frozen program to end: the notifier starts all the same, told why it has none.
    if (std::string why; !WriteReport(Report(silent), why))
        args.push_back(why);
    const bool started = setup_.StartNotifier ? setup_.StartNotifier(setup_.NotifierPath, args)
                                              : SpawnNotifier(setup_.NotifierPath, args);
    if (started)
        ++starts_;
    return started;
}

std::string TFreezeWatchdog::Report(std::int64_t silentMs) const {
    char time[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(time, sizeof time, "%d/%m/%Y %H:%M:%S", &local);
    std::string report = "Zentharion " + std::string(ProductVersion) +
                         " stopped responding.\n"
                         "Time: " + time + "\n"
                         "Process: " + std::to_string(::getpid()) + "\n"
                         "Seconds without answer: " + std::to_string(silentMs / 1000) + "\n";
    if (setup_.ExtraReport)
        report += setup_.ExtraReport();
    return report;
}

bool TFreezeWatchdog::WriteReport(const std::string& text, std::string& why) const {
    // Through the one safe save: a fifo or a stranger's link in the report's place is refused,
    // never waited on or written through.
    return WriteFileAtomic(setup_.Folder + FreezeReportFileName, WithCrLf(text), &why);
}

} // namespace zt

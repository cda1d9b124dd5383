#pragma once
// Children the notifier tests start: stand-ins for the console (a copy of /bin/sleep named
// like it) and the notifier program itself. Each is ended and reaped by its destructor.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zt::test {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~ChildProcess() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Reaps the child; answers its wait status.
    int Wait() {
        if (!reaped_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
        return status_;
    }
    // True once the child has ended (reaping it); two minutes only guard against a hang.
    bool EndsInTime() {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!reaped_ && std::chrono::steady_clock::now() < guard) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_)
                reaped_ = true;
            else
                ::usleep(10000);
        }
        return reaped_;
    }
    // True while the child runs (not a zombie either).
    bool Running() const {
        siginfo_t info{};
        return !reaped_ &&
               ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// A long sleeper whose executable is folder/name.
inline std::string MakeStandIn(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

} // namespace zt::test

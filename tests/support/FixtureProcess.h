#pragma once
// A helper program of a test (a fake server, a test realm): it reports on its standard output
// once it serves and ends when the pipe to its standard input closes, so a test never guesses
// how long it takes to start and never kills it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace zt::test {

class FixtureProcess {
public:
    // argv[0] is the program's path. extraEnv: "NAME=value" entries over this process's own.
    FixtureProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<std::string> args(argv), env = Environment(extraEnv);
        const int failed = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, Pointers(args).data(),
                                       Pointers(env).data());
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        stdin_ = toChild[1];
        if (failed) {
            pid_ = -1;
            close(fromChild[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        // Blocks until the line comes or the program ends (end of file).
        for (char c = 0; read(fromChild[0], &c, 1) == 1 && c != '\n';)
            firstLine_ += c;
        close(fromChild[0]);
    }
    ~FixtureProcess() { Stop(); }
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    // What the program wrote first ("" when it ended without a word).
    const std::string& FirstLine() const { return firstLine_; }

    // Closes its standard input and waits for it to end.
    void Stop() {
        if (stdin_ >= 0)
            close(stdin_);
        stdin_ = -1;
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static std::vector<std::string> Environment(const std::vector<std::string>& extra) {
        std::vector<std::string> env(extra);
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& own : extra)
                replaced = replaced || own.rfind(name, 0) == 0;
            if (!replaced)
                env.push_back(text);
        }
        return env;
    }
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string firstLine_;
};

} // namespace zt::test

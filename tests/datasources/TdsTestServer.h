#pragma once
// Runs tests/fixtures/tds-server/tds_server.py on 127.0.0.1 for one test: a script of answers
// (JSON, rewritten whenever the test likes), a log of what the client sent, the port it listens
// on. The server ends when the pipe to its standard input closes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestPaths.h"

extern char** environ;

namespace zt::test {

class TdsTestServer {
public:
    // folder: a test folder for the script and the log.
    TdsTestServer(const std::string& folder, const std::string& scriptJson)
        : script_(folder + "/tds-script.json"), log_(folder + "/tds-log.txt") {
        SetScript(scriptJson);
        int toServer[2], fromServer[2];
        if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
        const std::string program = kFixtureDir + "/tds-server/tds_server.py";
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(program.c_str()),
                                   const_cast<char*>(script_.c_str()), const_cast<char*>(log_.c_str()), nullptr};
        int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toServer[0]);
        close(fromServer[1]);
        stdin_ = toServer[1];
        if (failed) {
            close(fromServer[0]);
            throw std::runtime_error("cannot start the TDS test server");
        }
        FILE* out = fdopen(fromServer[0], "r");
        int port = 0;
        if (!out || std::fscanf(out, "PORT %d", &port) != 1)
            throw std::runtime_error("the TDS test server did not report its port");
        std::fclose(out);
        port_ = port;
    }
    ~TdsTestServer() {
        close(stdin_);
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
    }
    TdsTestServer(const TdsTestServer&) = delete;
    TdsTestServer& operator=(const TdsTestServer&) = delete;

    int Port() const { return port_; }
    // The address as the datasource's SQLServer parameter takes it: numeric, explicit port.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    void SetScript(const std::string& json) const {
        const std::string temp = script_ + ".tmp";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << json;
        std::filesystem::rename(temp, script_);
    }
    // Every login ("LOGIN <user> <app>") and batch ("BATCH <sql>") so far, one a line.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Batches() const {
        std::vector<std::string> batches;
        for (const std::string& line : Log())
            if (line.rfind("BATCH ", 0) == 0)
                batches.push_back(line.substr(6));
        return batches;
    }

private:
    std::string script_, log_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

} // namespace zt::test

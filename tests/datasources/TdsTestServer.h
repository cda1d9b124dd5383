#pragma once
// Runs tests/fixtures/tds-server/tds_server.py on 127.0.0.1 for one test: a script of answers
// (JSON, rewritten whenever the test likes), a log of what the client sent, the port it listens
// on. The server ends when the pipe to its standard input closes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "tests/support/FixtureProcess.h"

namespace zt::test {

class TdsTestServer {
public:
    // folder: a test folder for the script and the log.
    TdsTestServer(const std::string& folder, const std::string& scriptJson)
        : script_(folder + "/tds-script.json"), log_(folder + "/tds-log.txt") {
        SetScript(scriptJson);
        process_ = std::make_unique<FixtureProcess>(std::vector<std::string>{
            "/usr/bin/python3", kFixtureDir + "/tds-server/tds_server.py", script_, log_});
        if (std::sscanf(process_->FirstLine().c_str(), "PORT %d", &port_) != 1)
            throw std::runtime_error("the TDS test server did not report its port");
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
    std::unique_ptr<FixtureProcess> process_;
    int port_ = 0;
};

} // namespace zt::test

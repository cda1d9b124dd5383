#pragma once
// Runs tests/fixtures/wsman-server for one test: the WS-Management test server on 127.0.0.1 (its
// control file rewritten whenever the test likes, its log of requests), and when asked the test's
// own Kerberos realm (kdc.py) and a certificate for HTTPS (certificate.py). The user "ZT\zt" with
// the password "secret" is known to NTLM, Basic and the realm ("zt@ZT.TEST").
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

inline const std::string kWsmanUser = "ZT\\zt";
inline const std::string kWsmanPassword = "secret";

// The realm ZT.TEST with its KDC on a loopback port; the service is HTTP/localhost. A client of
// the realm (this test process) takes KRB5_CONFIG=KerberosConfig() and KRB5CCNAME=TicketCache(),
// set before its first GSSAPI call.
class WsmanTestRealm {
public:
    explicit WsmanTestRealm(const std::string& folder) : folder_(folder + "/realm") {
        std::filesystem::create_directories(folder_);
        kdc_ = std::make_unique<FixtureProcess>(
            std::vector<std::string>{"/usr/bin/python3", kFixtureDir + "/wsman-server/kdc.py", folder_});
        if (kdc_->FirstLine().rfind("READY ", 0) != 0)
            throw std::runtime_error("the test's KDC did not start");
    }
    std::string KerberosConfig() const { return folder_ + "/krb5.conf"; }
    std::string TicketCache() const { return "FILE:" + folder_ + "/ccache"; }
    std::vector<std::string> ServerEnvironment() const {
        return {"KRB5_CONFIG=" + KerberosConfig(), "KRB5_KTNAME=FILE:" + folder_ + "/http.keytab"};
    }

private:
    std::string folder_;
    std::unique_ptr<FixtureProcess> kdc_;
};

struct TWsmanServerOptions {
    bool Https = false;                // with a certificate of its own (CertificateFile)
    bool AllowUnencrypted = false;     // clear messages after a login over HTTP
    const WsmanTestRealm* Realm = nullptr; // serves Kerberos for that realm
};

class WsmanTestServer {
public:
    // folder: a test folder for the server's state, users file and certificate.
    WsmanTestServer(const std::string& folder, const TWsmanServerOptions& options = {})
        : state_(folder + "/wsman-server"), https_(options.Https) {
        std::filesystem::create_directories(state_);
        std::ofstream(state_ + "/users") << "ZT:zt:secret\n";
        std::vector<std::string> argv = {"/usr/bin/python3", Fixture("wsman_server.py"), "--state", state_};
        if (options.Https) {
            FixtureProcess certificate({"/usr/bin/python3", Fixture("certificate.py"), state_});
            fingerprint_ = certificate.FirstLine();
            argv.insert(argv.end(), {"--https", CertificateFile(), state_ + "/key.pem"});
        }
        if (options.AllowUnencrypted)
            argv.push_back("--allow-unencrypted");
        std::vector<std::string> env = {"NTLM_USER_FILE=" + state_ + "/users", "NETBIOS_COMPUTER_NAME=WINSRV01",
                                        "NETBIOS_DOMAIN_NAME=ZT"};
        if (options.Realm)
            for (const std::string& entry : options.Realm->ServerEnvironment())
                env.push_back(entry);
        argv_ = argv;
        env_ = env;
        Start();
    }
    WsmanTestServer(const WsmanTestServer&) = delete;
    WsmanTestServer& operator=(const WsmanTestServer&) = delete;

    int Port() const { return port_; }
    // The Computer field of a connection to it: on 127.0.0.1, or on "localhost" (the name the
    // test realm knows) for Kerberos.
    std::string Computer(const std::string& host = "127.0.0.1") const {
        return (https_ ? "https://" : "") + host + ":" + std::to_string(port_);
    }
    std::string CertificateFile() const { return state_ + "/cert.pem"; }
    // The certificate's SHA-256 fingerprint, lower-case hex without separators.
    const std::string& Fingerprint() const { return fingerprint_; }

    // The control file (see wsman_server.py), e.g. {"render": "fragment", "max_items": 1}.
    void SetControl(const std::string& json) const {
        const std::string path = state_ + "/control.json";
        std::ofstream(path + ".tmp", std::ios::binary | std::ios::trunc) << json;
        std::filesystem::rename(path + ".tmp", path);
    }
    // Every request so far, one line each ("AUTH Negotiate ZT\zt", "ENUMERATE <class> <WQL>",
    // "PULL", "RELEASE", "EMPTY", "SEALED <protocol>", "REFUSED <why>").
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(state_ + "/requests.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines of the log that begin with prefix.
    std::vector<std::string> LogOf(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (std::string& line : Log())
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(std::move(line));
        return lines;
    }

    // The machine goes away; Restart brings it back on the same port, its log kept.
    void Stop() { process_.reset(); }
    void Restart() {
        Stop();
        Start();
    }

private:
    void Start() {
        std::vector<std::string> argv = argv_;
        if (port_)
            argv.insert(argv.end(), {"--port", std::to_string(port_)});
        process_ = std::make_unique<FixtureProcess>(argv, env_);
        if (std::sscanf(process_->FirstLine().c_str(), "PORT %d", &port_) != 1)
            throw std::runtime_error("the WS-Management test server did not report its port");
    }

    static std::string Fixture(const std::string& name) { return kFixtureDir + "/wsman-server/" + name; }

    std::string state_;
    bool https_;
    std::string fingerprint_;
    std::vector<std::string> argv_, env_;
    std::unique_ptr<FixtureProcess> process_;
    int port_ = 0;
};

} // namespace zt::test

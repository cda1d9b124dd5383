#pragma once
// Servers on 127.0.0.1 for the alarm e-mail tests (numeric loopback only: no name is looked up
// and no packet leaves the machine).
//  - LocalSmtpServer: a real SMTP server (Debian's aiosmtpd, run by tests/support/smtp_sink.py)
//    that stores every message it accepts in a folder of its own.
//  - SilentTcpServer: accepts connections and never says a word (an SMTP server that hangs).
//  - ClosedLoopbackPort: a port nobody listens on.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace zt::test {

struct TReceivedMail {
    std::string MailFrom;
    std::vector<std::string> RcptTo;
    std::string Data; // the message as received, CR LF line ends, dots already undoubled
};

class LocalSmtpServer {
public:
    LocalSmtpServer();  // throws std::runtime_error when the server cannot be started
    ~LocalSmtpServer(); // stops the server and removes its folder
    LocalSmtpServer(const LocalSmtpServer&) = delete;
    LocalSmtpServer& operator=(const LocalSmtpServer&) = delete;

    int Port() const { return port_; }
    // The messages received so far, in order.
    std::vector<TReceivedMail> Mails() const;
    // Waits until count messages have arrived (false when the time ran out).
    bool WaitForMails(size_t count, std::chrono::milliseconds timeout = std::chrono::minutes(2)) const;

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class SilentTcpServer {
public:
    SilentTcpServer();
    ~SilentTcpServer();
    SilentTcpServer(const SilentTcpServer&) = delete;
    SilentTcpServer& operator=(const SilentTcpServer&) = delete;

    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_; // the server thread's own
    std::thread thread_;
};

int ClosedLoopbackPort();

} // namespace zt::test

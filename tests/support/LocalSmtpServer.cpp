/*
 * Runs the loopback servers of the mail tests. LocalSmtpServer makes a private temporary folder
 * and spawns python3 on smtp_sink.py with that folder. It reads the port from the script's first
 * output line, and messages are later read back from numbered files in the folder. SilentTcpServer
 * listens on a free loopback port, and a thread accepts connections and holds them open without
 * writing. ClosedLoopbackPort gives a port that was free a moment ago and is no longer bound.
 */
#include "tests/support/LocalSmtpServer.h"

#include "TestPaths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace zt::test {

namespace {

// Reads the file whole, in binary, so CR LF line ends stay as received.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line the child writes, within the time given.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 50 ms steps, so the deadline is checked even while the child writes nothing.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char c = 0;
        // End of file or a read error ends the wait at once; any partial line is dropped and the
        // empty string returned.
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

int BindLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    return fd;
}

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

// ---- LocalSmtpServer -----------------------------------------------------------------------

LocalSmtpServer::LocalSmtpServer() {
    // mkdtemp replaces the six X's in place, so pattern holds the created folder's path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "zt-smtp-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the mail folder");
    folder_ = pattern;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the pipe; the child keeps this process's standard input and
    // error, and O_CLOEXEC keeps the pipe's original ends out of the script.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script = kSourceDir + "/tests/support/smtp_sink.py";
    std::vector<std::string> args{"/usr/bin/python3", script, folder_};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent then drops its write end, leaving the child as the only writer, so the read below
    // sees end of file if the script exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start /usr/bin/python3");
    }
    const std::string line = ReadFirstLine(out[0], std::chrono::minutes(2));
    ::close(out[0]);
    // atoi gives 0 for an empty or non-numeric line, so a timeout, an early exit and any other
    // first line all end in the throw below.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0)
        throw std::runtime_error("the SMTP server did not start (is python3-aiosmtpd installed?)");
}

// SIGTERM, then waitpid, so the child is reaped before its folder is removed; errors of remove_all
// are swallowed into ignored.
LocalSmtpServer::~LocalSmtpServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::vector<TReceivedMail> LocalSmtpServer::Mails() const {
    std::vector<TReceivedMail> mails;
    // The loop stops at the first missing .env, so with 1.env and 3.env only the first mail is
    // returned. The envelope's first line is the sender and each further line a recipient.
    for (int n = 1;; ++n) {
        const fs::path envelope = fs::path(folder_) / (std::to_string(n) + ".env");
        if (!fs::exists(envelope))
            return mails;
        TReceivedMail mail;
        std::istringstream lines(ReadWhole(envelope));
        std::getline(lines, mail.MailFrom);
        for (std::string line; std::getline(lines, line);)
            mail.RcptTo.push_back(line);
        mail.Data = ReadWhole(fs::path(folder_) / (std::to_string(n) + ".eml"));
        mails.push_back(std::move(mail));
    }
}

// Rereads the whole folder every 20 ms. The count is checked before the deadline, so mails already
// there return true even with a zero timeout.
bool LocalSmtpServer::WaitForMails(size_t count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Mails().size() < count) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- SilentTcpServer -----------------------------------------------------------------------

SilentTcpServer::SilentTcpServer() {
    listen_ = BindLoopback();
    // Up to 8 connections may wait unaccepted; the thread accepts them as poll reports them.
    if (::listen(listen_, 8) != 0)
        throw std::runtime_error("listen failed");
    port_ = PortOf(listen_);
    thread_ = std::thread([this] {
        // The 20 ms poll timeout bounds how long the destructor waits for stop_ to be seen.
        pollfd p{listen_, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Only this thread touches clients_ until the destructor has joined it. Accepted
                // connections stay open and are never read or written.
                clients_.push_back(client);
                ++accepted_;
            }
        }
    });
}

// The thread is joined before the sockets close, so it no longer uses clients_ or listen_.
SilentTcpServer::~SilentTcpServer() {
    stop_ = true;
    thread_.join();
    for (int client : clients_)
        ::close(client);
    ::close(listen_);
}

// The port was free when bound and is released at once, so a connection to it is refused unless
// another socket takes it meanwhile.
int ClosedLoopbackPort() {
    const int fd = BindLoopback();
    const int port = PortOf(fd);
    ::close(fd);
    return port;
}

} // namespace zt::test

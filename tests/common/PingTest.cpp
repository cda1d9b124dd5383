// The local-machine shortcut and the ICMP echo. Packets go only to loopback: in this process's own
// namespace, or in a fresh user + network namespace (only "lo" exists there) where a helper program
// also picks which kind of ICMP socket it may open.
#include "common/Ping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <climits>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zt {
namespace {

const char* Name(TPingResult r) {
    switch (r) {
    case TPingResult::Reachable: return "Reachable";
    case TPingResult::Unreachable: return "Unreachable";
    case TPingResult::Unknown: return "Unknown";
    }
    return "?";
}

std::string OwnHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

TEST(IsLocalMachine, NamesTheLocalMachine) {
    for (const char* host : {"", ".", "localhost", "LocalHost", "LOCALHOST", "127.0.0.1", "127.1.2.3",
                             "127.1", "::1", "[::1]", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(IsLocalMachine(host)) << '"' << host << '"';
    std::string own = OwnHostName();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(IsLocalMachine(own));
    EXPECT_TRUE(IsLocalMachine(Upper(own)));
}

TEST(IsLocalMachine, OtherMachinesAreNotLocal) {
    for (const char* host : {"10.0.0.1", "128.0.0.1", "::2", "fe80::1", "::ffff:10.0.0.1", "localhost2",
                             "..", "no-such-host.invalid"})
        EXPECT_FALSE(IsLocalMachine(host)) << '"' << host << '"';
}

// In this process's namespace: loopback answers when an ICMP socket can be opened at all.
TEST(Ping, LoopbackAnswersHere) {
    bool v6Loopback = std::ifstream("/proc/net/if_inet6").good();
    for (const char* host : {"127.0.0.1", "::1"}) {
        if (std::string(host) == "::1" && !v6Loopback) {
            std::cout << "[ SKIPPED  ] ::1: IPv6 is off in this namespace\n";
            continue;
        }
        TPingResult r = Ping(host, 3000);
        if (r == TPingResult::Unknown) {
            std::cout << "[ SKIPPED  ] " << host << ": no ICMP socket can be opened here\n";
            continue;
        }
        EXPECT_EQ(r, TPingResult::Reachable) << host << " gave " << Name(r);
    }
}

// Refresh threads ping at the same time: each call must take its own reply only.
TEST(Ping, ConcurrentCallsEachGetTheirReply) {
    if (Ping("127.0.0.1", 3000) == TPingResult::Unknown)
        GTEST_SKIP() << "no ICMP socket can be opened here";
    std::vector<std::thread> threads;
    std::atomic<int> reachable{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (Ping("127.0.0.1", 3000) == TPingResult::Reachable)
                    ++reachable;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(reachable.load(), 40);
}

// ".invalid" names are refused before any lookup, so nothing leaves the machine.
TEST(Ping, UnresolvableAndEmptyNamesAreUnreachable) {
    for (const char* host : {"no-such-host.invalid", "NO-SUCH-HOST.INVALID.", "invalid", ""})
        EXPECT_EQ(Ping(host, 200), TPingResult::Unreachable) << '"' << host << '"';
}

// ---- fresh namespaces -----------------------------------------------------------------------------
// The helper program is started through util-linux "unshare", which makes the user and network
// namespace for it (a sanitized test process has helper threads, and unshare(2) of a user
// namespace needs a single-threaded caller).

struct TNamespaceSetup {
    bool loUp = true;
    bool datagramAllowed = false; // ping_group_range covers our group
    bool rawAllowed = true;       // CAP_NET_RAW kept
    bool ignoreEchoes = false;    // the kernel answers no echo request
};

struct TNamespaceRun {
    std::string unavailable; // non-empty: the namespace could not be made (the reason)
    bool icmpPossible = false;
    std::vector<TPingResult> results;
};

std::string RunHelper(const TNamespaceSetup& setup, const std::vector<std::string>& hosts,
                      int timeoutMs) {
    std::vector<std::string> args = {"unshare", "--user", "--map-root-user", "--net", "--",
                                     ZT_PING_HELPER};
    args.push_back(std::string(setup.loUp ? "L" : "l") + (setup.datagramAllowed ? "D" : "d") +
                   (setup.rawAllowed ? "R" : "r") + (setup.ignoreEchoes ? "I" : "i"));
    args.push_back(std::to_string(timeoutMs));
    args.insert(args.end(), hosts.begin(), hosts.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    pid_t child = 0;
    int failed = posix_spawnp(&child, "unshare", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string report;
    char buffer[256];
    ssize_t got;
    while (!failed && (got = read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, size_t(got));
    close(channel[0]);
    if (!failed)
        waitpid(child, nullptr, 0);
    return report;
}

TNamespaceRun PingInNamespace(const TNamespaceSetup& setup, const std::vector<std::string>& hosts,
                              int timeoutMs) {
    std::string report = RunHelper(setup, hosts, timeoutMs);
    size_t eol = report.find('\n');
    if (eol == std::string::npos)
        return {"unshare failed or is missing", false, {}};
    if (report.compare(0, eol, "ok") != 0)
        return {report.substr(0, eol), false, {}};
    std::string codes = report.substr(eol + 1);
    if (codes.size() != hosts.size() + 1)
        return {"short report from the helper", false, {}};
    TNamespaceRun run;
    run.icmpPossible = codes[0] == '1';
    for (size_t k = 1; k < codes.size(); ++k)
        run.results.push_back(static_cast<TPingResult>(codes[k] - '0'));
    return run;
}

bool KernelHasIpv6EchoSwitch() { return access("/proc/sys/net/ipv6/icmp/echo_ignore_all", F_OK) == 0; }

class PingInNamespaceTest : public ::testing::Test {
protected:
    // Runs the hosts in a fresh namespace; false (with the test skipped) when none can be made.
    bool Run(const TNamespaceSetup& setup, const std::vector<std::string>& hosts, int timeoutMs,
             TNamespaceRun& run) {
        run = PingInNamespace(setup, hosts, timeoutMs);
        if (!run.unavailable.empty()) {
            skipped_ = "no user and network namespace here (" + run.unavailable + ")";
            return false;
        }
        return true;
    }
    std::string skipped_;
};

struct TPathCase {
    const char* what;
    TNamespaceSetup setup;
    bool icmpPossible;
    TPingResult loopbackAnswer;
};

TEST_F(PingInNamespaceTest, EachSocketPathAnswersForLoopback) {
    const TPathCase cases[] = {
        {"raw socket only", {true, false, true, false}, true, TPingResult::Reachable},
        {"datagram socket only", {true, true, false, false}, true, TPingResult::Reachable},
        {"neither socket", {true, false, false, false}, false, TPingResult::Unknown},
    };
    for (const TPathCase& c : cases) {
        TNamespaceRun run;
        if (!Run(c.setup, {"127.0.0.1", "::1", "127.0.0.1"}, 3000, run))
            GTEST_SKIP() << skipped_;
        EXPECT_EQ(run.icmpPossible, c.icmpPossible) << c.what;
        for (TPingResult r : run.results)
            EXPECT_EQ(r, c.loopbackAnswer) << c.what << " gave " << Name(r);
    }
}

TEST_F(PingInNamespaceTest, IgnoredEchoIsUnreachableWithinTheTimeOut) {
    for (bool datagram : {false, true}) {
        TNamespaceSetup setup{true, datagram, !datagram, true};
        std::vector<std::string> hosts = {"127.0.0.1"};
        if (KernelHasIpv6EchoSwitch())
            hosts.push_back("::1");
        TNamespaceRun run;
        if (!Run(setup, hosts, 300, run))
            GTEST_SKIP() << skipped_;
        for (size_t i = 0; i < hosts.size(); ++i)
            EXPECT_EQ(run.results[i], TPingResult::Unreachable)
                << hosts[i] << (datagram ? " over datagram" : " over raw") << " gave "
                << Name(run.results[i]);
    }
}

// Without a working interface the send fails at once: Unreachable, never Unknown.
TEST_F(PingInNamespaceTest, LoopbackDownIsUnreachable) {
    TNamespaceRun run;
    if (!Run({false, false, true, false}, {"127.0.0.1", "::1"}, 300, run))
        GTEST_SKIP() << skipped_;
    for (TPingResult r : run.results)
        EXPECT_EQ(r, TPingResult::Unreachable) << Name(r);
}

} // namespace
} // namespace zt

// The update check against a small HTTP server on 127.0.0.1 that this test runs itself: every
// URL is a numeric loopback address, so no name is looked up and no packet leaves the machine.
#include "console/core/CheckWebUpdateThread.h"

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/HistoryCutOffThread.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/core/StdGuiBridge.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/WriteTargets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace zt {
namespace {

// ---- A loopback HTTP server ------------------------------------------------------------------

struct TReply {
    std::string Bytes;  // sent as they are, then the connection is closed
    bool Stall = false; // keeps the connection open without a word until the server stops
};

// Serves one connection at a time on its own thread: each request head is recorded, passed to the
// handler, and the handler's reply is sent before the connection is closed. Because serving is
// sequential, a stalled reply holds back every later connection until the server is destroyed.
class LoopbackHttpServer {
public:
    using THandler = std::function<TReply(const std::string& request)>;

    // The socket is bound and listening and port_ is known before the thread starts, so Serve
    // never sees a half-built server. A client can connect as soon as the constructor returns.
    explicit LoopbackHttpServer(THandler handler) : handler_(std::move(handler)) {
        listen_ = BindLoopback();
        if (::listen(listen_, 8) != 0)
            throw std::runtime_error("listen failed");
        port_ = PortOf(listen_);
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set first so that WaitReadable and a stalled reply both return within one poll or
    // sleep slice. The join comes before the close so the serving thread never polls a descriptor
    // that has already been closed.
    ~LoopbackHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }

    std::string Url(const std::string& path = "/updates.txt") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Port() const { return port_; }
    // Counts accepted connections, stalled ones included; it is atomic because tests read it while
    // the serving thread writes it.
    int Connections() const { return connections_; }
    // Returns a copy taken under the lock, since the serving thread may append at the same moment.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Port 0 asks the kernel for any free port, which PortOf then reads back. When socket() fails,
    // the short-circuit skips bind and the same error is thrown.
    static int BindLoopback() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0; // an ephemeral port
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind a loopback socket");
        return fd;
    }
    static int PortOf(int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The port is stored in network byte order and is turned back into a host integer here.
        return ntohs(address.sin_port);
    }
    // A loopback port nobody listens on: connecting to it is refused.
    static int ClosedPort() {
        // The port was free a moment ago and nothing listens on it once the descriptor is closed,
        // so it serves as a down server.
        const int fd = BindLoopback();
        const int port = PortOf(fd);
        ::close(fd);
        return port;
    }

private:
    // Polls in 20 ms slices so that a stop request is noticed within about that long. It returns
    // true on any event on fd, including hang-up, which recv then reports as 0 or an error; it
    // returns false only once stop_ is set.
    bool WaitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_)
            if (::poll(&p, 1, 20) > 0)
                return true;
        return false;
    }

    // A failed accept is skipped and the loop waits again; the loop ends only when WaitReadable
    // sees stop_.
    void Serve() {
        while (WaitReadable(listen_)) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // The count rises before the answer is given, so a test that waits for Connections() >
            // 0 knows the client is already inside a stalled request.
            ++connections_;
            Answer(client);
            ::close(client);
        }
    }

    // Reads only up to the blank line that ends the headers, which is all a GET request sends. A
    // connection closed or failing before that is dropped without being recorded or answered.
    void Answer(int client) {
        std::string request;
        char buffer[4096];
        // When the server stops mid-read, the loop ends and the partial request is still recorded
        // and handled.
        while (request.find("\r\n\r\n") == request.npos && WaitReadable(client)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // The handler is called outside the lock, so a handler that takes long never blocks
        // Requests().
        const TReply reply = handler_(request);
        // A stalled reply sends nothing at all, so the client sees an open, silent connection
        // until stop_ is set and Serve closes it.
        if (reply.Stall) {
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        // send may write only part of the buffer, so the loop resumes at the offset already sent.
        // MSG_NOSIGNAL turns a client that has gone into an error here instead of a SIGPIPE that
        // would end the test process.
        for (size_t sent = 0; sent < reply.Bytes.size();) {
            const ssize_t n = ::send(client, reply.Bytes.data() + sent, reply.Bytes.size() - sent,
                                     MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client gave up
            // After the last byte, shutting down the write side marks the end of a body that has
            // no Content-Length.
            sent += static_cast<size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
    }

    THandler handler_;
    int listen_ = -1;
    int port_ = 0;
    // Shared between the destructor and the serving thread; every wait loop checks it.
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    // Mutable so that the const Requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Declared last and joined in the destructor before any other member goes away.
    std::thread thread_;
};

// The length is counted from the body: for "Console=3.2.1" it announces "Content-Length: 13".
TReply Ok(const std::string& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
}

// A body whose end is the end of the connection: no length announced.
TReply OkUntilClose(const std::string& body) {
    // The client can only find the body's end when the server shuts down the connection.
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body};
}

// The location goes into the header as it is given, so it may be relative, such as "/again", or a
// full URL. The body is empty.
TReply Redirect(const std::string& location) {
    return {"HTTP/1.1 302 Found\r\nLocation: " + location +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
}

// ---- The notice ------------------------------------------------------------------------------

const std::string NoticeStart = "<HTML>The following updates are available for download:<BR>";
// The notice file must be exactly NoticeStart, then one item per newer version in the server's
// order, then NoticeEnd.
const std::string NoticeEnd =
    "<BR><a href=\"Update\">Click here</a> to go to the download web page.</HTML>\r\n";

// For example, ConsoleItem("3.2.2") is the item expected when the server offers console version
// 3.2.2.
std::string ConsoleItem(const std::string& version) {
    return "&nbsp;&nbsp;&nbsp;&#149; <B>Zentharion Console</B> version " + version + "<BR>";
}
std::string PackageItem(const std::string& name, const std::string& version) {
    return "&nbsp;&nbsp;&nbsp;&#149; <B>" + name + " Package</B> version " + version + "<BR>";
}

// Only the start of a connection error; the client's own reason or a limit's message follows it.
const std::string ConnectFailure = "Could not connect to web server.\r\n\r\n";
const std::string ParseFailure = "Could not parse data retrieved from web server.";

// ---- Fixture ---------------------------------------------------------------------------------

class CheckWebUpdateThreadTest : public ::testing::Test {
protected:
    // Installs the GUI bridge, error logs and program locks that the check thread reaches through
    // global setters. The updater is set to a path relative to the program folder.
    void SetUp() override {
        SetGuiBridgePort(&bridge_);
        SetErrorLogs(&logs_);
        SetProgramLocks(&locks_);
        SetUpdater("bin/updater");
    }
    // Undoes SetUp in reverse order and resets every setting to its default, so a URL or updater
    // from one test never reaches the next.
    void TearDown() override {
        SetProgramLocks(nullptr);
        SetErrorLogs(nullptr);
        SetGuiBridgePort(nullptr);
        SetSettings(TSettings{});
    }

    static void SetUrl(const std::string& url) {
        ChangeSettings([&](TSettings& s) { s.UpdateCheckUrl = url; });
    }
    static void SetUpdater(const std::string& command) {
        ChangeSettings([&](TSettings& s) { s.UpdaterCommand = command; });
    }
    // Stores the value "base;" plus the version under the package's name;
    // InstallPackage("Windows", "1.0.0") stores "base;1.0.0", which the check compares with the
    // server's line for that name.
    static void InstallPackage(const std::string& name, const std::string& version) {
        TRegStore().SetString(PackagesKeyPath, name, "base;" + version);
    }

    // One run against url; answers its ErrorText.
    std::string Run(const std::string& url, bool manual = false, TWebUpdateLimits limits = {}) {
        // Start runs the check on its own thread and WaitFor blocks until it ends. ErrorText is ""
        // when the check succeeded.
        SetUrl(url);
        TCheckWebUpdateThread check(manual, [this] { NoteManualEnd(); }, limits);
        check.Start();
        check.WaitFor();
        return check.ErrorText();
    }
    // The answer served once from a fresh server.
    std::string RunAgainst(const std::string& answer, bool manual = false) {
        // The server lives only for this call, and its destructor joins the serving thread after
        // Run has returned.
        LoopbackHttpServer server([&](const std::string&) { return Ok(answer); });
        return Run(server.Url(), manual);
    }

    // Records whether the end-of-manual-run callback ran on the GUI thread, which is where the
    // tests expect it.
    void NoteManualEnd() {
        ++manualEnds_;
        manualEndInGuiThread_ = bridge_.IsGuiThread();
    }

    // Each notice helper works on the same file inside the temporary program folder.
    bool NoticeWritten() const { return fs::exists(folder_.File(WebUpdateFileName)); }
    std::string Notice() const { return folder_.ReadFile(WebUpdateFileName); }
    void RemoveNotice() const { fs::remove(folder_.File(WebUpdateFileName)); }
    // Collects the lines the logs hold for this run; several tests expect none at all.
    std::vector<std::string> GeneralLog() const {
        std::vector<std::string> lines;
        logs_.CopyTo(false, lines);
        return lines;
    }

    // Declared first, so it is destroyed last, after everything that may write into the folder.
    test::TempProgramFolder folder_;
    StdGuiBridge bridge_;
    ProgramLocks locks_;
    TErrorLogs logs_;
    test::FakeLauncher launcher_;
    test::FakeNotifier notifier_;
    // Counts calls to the manual-end callback; tests reset it when they loop over cases.
    int manualEnds_ = 0;
    bool manualEndInGuiThread_ = false;
};

// ---- Versions --------------------------------------------------------------------------------

TEST(IsNewerVersion, ComparesThreeNumbersInTurn) {
    const struct {
        const char* offered;
        const char* installed;
        bool newer;
    } cases[] = {
        {"3.10.0", "3.2.1", true}, // numbers, not texts
        {"3.2.1", "3.2.1", false},  {"3.2.2", "3.2.1", true},   {"3.2.0", "3.2.1", false},
        {"3.3.0", "3.2.9", true},   {"3.1.99", "3.2.1", false}, {"4.0.0", "3.99.99", true},
        {"2.99.99", "3.0.0", false}, {"03.002.1", "3.2.1", false}, {"0.0.1", "0.0.0", true},
    };
    // Each part is compared as a number, in order. For "3.10.0" against "3.2.1", 10 > 2 gives
    // true, although the text "3.1" sorts before "3.2". "03.002.1" equals 3.2.1, so it is not
    // newer.
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.offered, c.installed), c.newer) << c.offered << " vs " << c.installed;
}

TEST(IsNewerVersion, AnythingButThreeDecimalNumbersIsRefused) {
    // Exactly three unsigned decimal numbers with no spaces, signs or prefixes are accepted. A
    // part too large for its integer is refused as well.
    for (const char* bad : {"", "3", "3.2", "3.2.1.4", "3..1", "3.2.", ".2.1", "a.b.c", "3.2.x", "-1.2.3",
                            "+3.2.1", " 3.2.1", "3.2.1 ", "0x3.2.1", "99999999999999999999.0.0"}) {
        // The installed side is checked just as strictly as the offered one.
        EXPECT_THROW(IsNewerVersion(bad, "3.2.1"), std::invalid_argument) << '"' << bad << '"';
        EXPECT_THROW(IsNewerVersion("3.2.1", bad), std::invalid_argument) << '"' << bad << '"';
    }
}

// ---- Answers ---------------------------------------------------------------------------------

TEST_F(CheckWebUpdateThreadTest, TheRequestIsAPlainGetWithTheProgramsHeaders) {
    LoopbackHttpServer server([](const std::string&) { return Ok("Console=3.2.1"); });
    // A path below the root checks that the URL's path reaches the request line unchanged.
    EXPECT_EQ(Run(server.Url("/check/updates.txt")), "");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_THAT(request, StartsWith("GET /check/updates.txt HTTP/1.1\r\n"));
    EXPECT_THAT(request, HasSubstr("\r\nUser-Agent: Mozilla/5.001 (windows; U; NT4.0; en-us) Gecko/25250101\r\n"));
    EXPECT_THAT(request, HasSubstr("\r\nContent-Type: text/plain\r\n"));
}

TEST_F(CheckWebUpdateThreadTest, NewerVersionsAreListedInTheServersOrder) {
    // The console's own version is 3.2.1, as the cases below assume; packages come from the
    // registry.
    InstallPackage("Windows", "1.0.0");
    InstallPackage("SQL Server", "2.5.0");
    InstallPackage("Current", "1.0.0");
    const struct {
        const char* name;
        std::string answer;
        std::string items; // "" when nothing is newer
    } cases[] = {
        {"newer console", "Console=3.10.0\r\n", ConsoleItem("3.10.0")},
        {"newer package", "Console=3.2.1\r\nCurrent=1.0.0\r\nWindows=1.0.1\r\n", PackageItem("Windows", "1.0.1")},
        {"both, server order", "Console=3.2.2\nSQL Server=2.10.0\nWindows=1.1.0\n",
         ConsoleItem("3.2.2") + PackageItem("SQL Server", "2.10.0") + PackageItem("Windows", "1.1.0")},
        {"names ignore case", "CONSOLE=3.2.1\r\nwINDOWS=2.0.0", PackageItem("wINDOWS", "2.0.0")},
        {"nothing newer", "Console=3.2.1\r\nWindows=1.0.0\r\nSQL Server=2.4.9\r\n", ""},
        {"older console", "Console=3.1.9", ""},
        {"no installed package named", "Console=3.2.1\r\nLinux=9.9.9\r\nOther=not a version\r\n", ""},
        {"empty lines pass", "Console=3.2.1\r\n\r\nWindows=1.0.1\r\n\r\n", PackageItem("Windows", "1.0.1")},
    };
    // The notice is removed before each case so that "not written" really means this run wrote
    // nothing. In "names ignore case", CONSOLE matches the console and wINDOWS matches Windows,
    // and the item keeps the server's spelling.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveNotice();
        EXPECT_EQ(RunAgainst(c.answer), "");
        if (c.items.empty()) {
            EXPECT_FALSE(NoticeWritten());
        } else {
            ASSERT_TRUE(NoticeWritten());
            EXPECT_EQ(Notice(), NoticeStart + c.items + NoticeEnd);
        }
    }
}

TEST_F(CheckWebUpdateThreadTest, AMalformedAnswerIsAParseFailureAndWritesNothing) {
    // Windows is installed so that "Windows=1.x.0" reaches an installed package; an unreadable
    // version for a package that is not installed passes, as the earlier test shows.
    InstallPackage("Windows", "1.0.0");
    const char* answers[] = {
        "",                                    // empty body
        "Windows=1.0.1\r\nConsole=4.0.0\r\n",  // the console line must come first
        "Console\r\n",                         // no value
        "Console=3.2\r\n",                     // two numbers
        "Console=4.0.0.1\r\n",                 // four numbers
        "Console=4.0.0\r\nWindows=1.x.0\r\n",  // an installed package's version
        "<html><body>Not here</body></html>",  // a page instead of the list
    };
    // Every answer fails before anything is saved, and no updater is started for any of them.
    for (const char* answer : answers) {
        EXPECT_EQ(RunAgainst(answer), ParseFailure) << answer;
        EXPECT_FALSE(NoticeWritten()) << answer;
    }
    EXPECT_TRUE(launcher_.Programs().empty());
}

TEST_F(CheckWebUpdateThreadTest, ServerTextIsEscapedInTheNotice) {
    // The name carries each of & < > " and ', and each must come out as its entity in the notice.
    const std::string name = "Tom & Jerry <script>alert(\"x\")</script>'s";
    InstallPackage(name, "1.0.0");
    EXPECT_EQ(RunAgainst("Console=3.2.1\r\n" + name + "=1.0.1\r\n"), "");
    EXPECT_EQ(Notice(), NoticeStart +
                            PackageItem("Tom &amp; Jerry &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39;s",
                                        "1.0.1") +
                            NoticeEnd);
}

TEST_F(CheckWebUpdateThreadTest, TheNoticeReplacesAnOlderOne) {
    // An older and longer file must be fully replaced, with no leftover tail after the new text.
    folder_.WriteFile(WebUpdateFileName, "an old notice that is longer than the new one ........"
                                         "..........................................................");
    EXPECT_EQ(RunAgainst("Console=3.2.2"), "");
    EXPECT_EQ(Notice(), NoticeStart + ConsoleItem("3.2.2") + NoticeEnd);
    // A save that writes beside the notice and then renames it must leave only the notice and
    // directories in the folder.
    for (const auto& entry : fs::directory_iterator(folder_.Path())) // no temp file left behind
        EXPECT_TRUE(entry.path().filename() == WebUpdateFileName || entry.is_directory())
            << entry.path();
}

TEST_F(CheckWebUpdateThreadTest, ANoticeThatCannotBeSavedIsReportedAsSuch) {
    // A directory in the file's place makes the save fail. The error then carries a reason after
    // the fixed prefix, and no updater is started.
    fs::create_directories(folder_.File(WebUpdateFileName)); // a folder where the file belongs
    const std::string error = RunAgainst("Console=4.0.0");
    EXPECT_THAT(error, StartsWith("Could not save 'WebUpdate.dat'.\r\n\r\n"));
    EXPECT_GT(error.size(), std::string("Could not save 'WebUpdate.dat'.\r\n\r\n").size());
    EXPECT_TRUE(launcher_.Programs().empty());
}

// A fifo in the notice's place never holds the check, and a link is followed only as any save
// follows one: the user's own in a folder no other user may write.
TEST_F(CheckWebUpdateThreadTest, TheNoticeIsWrittenOnlyWhereAnySaveMayWrite) {
    const std::string outside = folder_.File("outside/file.txt");
    fs::create_directories(folder_.File("outside"));
    // WriteTargets places each kind of file or link in the notice's place. A kind with a non-empty
    // Skip() cannot be set up on this machine and is passed over.
    for (const test::TWriteTarget& target : test::WriteTargets) {
        SCOPED_TRACE(target.Name);
        const test::TPlacedTarget placed(folder_.File(WebUpdateFileName), target.Kind, outside);
        if (!placed.Skip().empty())
            continue;
        std::string error;
        ASSERT_TRUE(placed.Run([&] { error = RunAgainst("Console=4.0.0"); }));
        // Replaces tells Outcome that the notice is written the way a replacing save writes, and
        // Outcome answers whether such a save follows, replaces or refuses this target.
        const test::TTargetOutcome outcome = placed.Outcome(test::TWriterKind::Replaces);
        if (outcome != test::TTargetOutcome::Refused) {
            EXPECT_EQ(error, "");
            if (outcome == test::TTargetOutcome::Followed)
                placed.ExpectFollowed();
            else
                placed.ExpectReplacedByOwn();
            continue;
        }
        EXPECT_THAT(error, StartsWith("Could not save 'WebUpdate.dat'.\r\n\r\n"));
        placed.ExpectUntouched();
    }
}

// ---- The request's limits --------------------------------------------------------------------

TEST_F(CheckWebUpdateThreadTest, AServerThatIsDownIsAConnectionFailure) {
    // A refused connection gives the fixed prefix plus the client's own reason.
    const std::string error = Run("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/");
    EXPECT_THAT(error, StartsWith(ConnectFailure));
    EXPECT_GT(error.size(), ConnectFailure.size()); // the client's own reason follows
    EXPECT_FALSE(NoticeWritten());
}

TEST_F(CheckWebUpdateThreadTest, AnHttpErrorIsAConnectionFailure) {
    // The body would parse as a newer console, so a notice here would show that an error status is
    // read as an answer.
    LoopbackHttpServer server([](const std::string&) {
        return TReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 13\r\nConnection: close\r\n\r\nConsole=9.0.0"};
    });
    EXPECT_THAT(Run(server.Url()), AllOf(StartsWith(ConnectFailure), HasSubstr("404")));
    EXPECT_FALSE(NoticeWritten());
}

TEST_F(CheckWebUpdateThreadTest, ASlowServerRunsIntoTheTimeOut) {
    // The server never answers, and the 300 ms total time-out ends the request with "timed out" in
    // the error.
    LoopbackHttpServer server([](const std::string&) { return TReply{"", true}; });
    TWebUpdateLimits limits;
    limits.TotalTimeoutMs = 300;
    EXPECT_THAT(Run(server.Url(), false, limits), AllOf(StartsWith(ConnectFailure), HasSubstr("timed out")));
}

TEST_F(CheckWebUpdateThreadTest, AnOversizeAnswerIsRefused) {
    TWebUpdateLimits limits;
    limits.MaxAnswerBytes = 1000;
    // 15 bytes of list plus 5000 filler bytes make 5015, more than the 1000 allowed, both when the
    // size is announced in advance and when it is found only by reading.
    const std::string big = "Console=4.0.0\r\n" + std::string(5000, 'x');
    for (bool announced : {true, false}) {
        LoopbackHttpServer server([&](const std::string&) { return announced ? Ok(big) : OkUntilClose(big); });
        EXPECT_EQ(Run(server.Url(), false, limits), ConnectFailure + "The answer is larger than 1000 bytes.")
            << (announced ? "with a length" : "without a length");
        EXPECT_FALSE(NoticeWritten());
    }
    // Right at the limit is still an answer.
    const std::string exact = "Console=4.0.0" + std::string(1000 - 13, '\n');
    // "Console=4.0.0" is 13 bytes, and 987 newlines bring the body to exactly 1000, which is
    // accepted.
    LoopbackHttpServer server([&](const std::string&) { return OkUntilClose(exact); });
    EXPECT_EQ(Run(server.Url(), false, limits), "");
    EXPECT_TRUE(NoticeWritten());
}

TEST_F(CheckWebUpdateThreadTest, OnlyHttpIsFollowedAndOnlyHttpIsAsked) {
    LoopbackHttpServer target([](const std::string&) { return Ok("Console=4.0.0"); });
    // Host, port and path without a scheme, so each refused scheme can be put in front of it.
    const std::string elsewhere = "127.0.0.1:" + std::to_string(target.Port()) + "/updates.txt";
    const std::string refused[] = {"ftp://" + elsewhere, "gopher://" + elsewhere, "dict://" + elsewhere,
                                   "file:///etc/passwd"};
    for (const std::string& location : refused) {
        LoopbackHttpServer redirecting([&](const std::string&) { return Redirect(location); });
        // Each refused scheme is checked twice, once reached by a redirect and once asked for
        // directly. Both must fail with "Protocol" in the client's reason.
        EXPECT_THAT(Run(redirecting.Url()), AllOf(StartsWith(ConnectFailure), HasSubstr("Protocol")))
            << "redirect to " << location;
        EXPECT_THAT(Run(location), AllOf(StartsWith(ConnectFailure), HasSubstr("Protocol")))
            << "asked directly: " << location;
    }
    // Had any refused scheme been followed, it would have reached target and raised this count.
    EXPECT_EQ(target.Connections(), 0);
    EXPECT_FALSE(NoticeWritten());

    // Another http address is followed.
    LoopbackHttpServer redirecting([&](const std::string&) { return Redirect("http://" + elsewhere); });
    // A redirect to http on another port is followed, and exactly one connection reaches target.
    EXPECT_EQ(Run(redirecting.Url()), "");
    EXPECT_EQ(target.Connections(), 1);
    EXPECT_TRUE(NoticeWritten());
}

TEST_F(CheckWebUpdateThreadTest, EndlessRedirectsEnd) {
    // Every answer redirects to "/again" on the same server, so only the redirect limit ends the
    // chain.
    LoopbackHttpServer server([](const std::string&) { return Redirect("/again"); });
    EXPECT_THAT(Run(server.Url()), StartsWith(ConnectFailure));
    // The first request plus at most MaxRedirects followed redirects: with a limit of 5, no more
    // than 6 connections.
    EXPECT_LE(server.Connections(), TWebUpdateLimits{}.MaxRedirects + 1);
}

TEST_F(CheckWebUpdateThreadTest, TerminateCutsAStalledRequestShort) {
    LoopbackHttpServer server([](const std::string&) { return TReply{"", true}; });
    SetUrl(server.Url());
    // No limits are passed, so the program's own time-outs apply, and only Terminate can end the
    // stalled request within the test.
    TCheckWebUpdateThread check(true, [this] { NoteManualEnd(); }); // the program's time-outs
    check.Start();
    // Waits until the request is inside the stalled server, so Terminate cuts a running request
    // and not one that has not started.
    while (server.Connections() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    check.Terminate();
    check.WaitFor();
    EXPECT_EQ(check.ErrorText(), ConnectFailure + "The check was cancelled.");
    // Even a cancelled manual run calls its callback exactly once; no box is shown for the
    // cancellation.
    EXPECT_EQ(manualEnds_, 1); // the main window is enabled again
    EXPECT_TRUE(notifier_.Boxes().empty());
}

// ---- The updater -----------------------------------------------------------------------------

TEST_F(CheckWebUpdateThreadTest, TheUpdaterStartsWithoutArgumentsFromTheProgramFolder) {
    // A relative setting is joined to AppFolder(). An absolute one is passed on as a single path,
    // spaces and all, with no arguments split off.
    const struct {
        const char* setting;
        std::string program;
    } cases[] = {
        {"bin/updater", AppFolder() + "bin/updater"},
        {"/opt/zentharion/updater --all", "/opt/zentharion/updater --all"}, // one path, not a command line
    };
    for (const auto& c : cases) {
        SetUpdater(c.setting);
        test::FakeLauncher launcher;
        EXPECT_EQ(RunAgainst("Console=3.2.2"), "");
        // One launch, of one program, with no arguments.
        EXPECT_EQ(launcher.Programs(), (std::vector<std::vector<std::string>>{{c.program}}));
    }
}

TEST_F(CheckWebUpdateThreadTest, NoUpdaterIsStartedWhenNothingIsNewer) {
    EXPECT_EQ(RunAgainst("Console=3.2.1"), "");
    EXPECT_TRUE(launcher_.Programs().empty());
}

TEST_F(CheckWebUpdateThreadTest, UpdaterProblemsAreReportedAfterTheNoticeIsWritten) {
    // The launcher is made to fail; the notice is written before the updater runs, so it remains.
    launcher_.Succeed = false;
    launcher_.FailureText = "No such file or directory";
    EXPECT_EQ(RunAgainst("Console=3.2.2"), "Could not run 'updater'.\r\n\r\nNo such file or directory");
    EXPECT_TRUE(NoticeWritten());

    RemoveNotice();
    // With no updater set, nothing is launched and the error names the setting that is missing.
    SetUpdater("");
    test::FakeLauncher launcher;
    EXPECT_EQ(RunAgainst("Console=3.2.2"),
              "Could not run the updater.\r\n\r\nNo updater program is set (setting UpdaterCommand).");
    EXPECT_TRUE(launcher.Programs().empty());
    EXPECT_TRUE(NoticeWritten());
}

// ---- What the user is told -------------------------------------------------------------------

TEST_F(CheckWebUpdateThreadTest, AManualRunEndsInTheGuiThreadAndQueuesItsBox) {
    // The expected box for each manual run; "" means the run ends without a box.
    const struct {
        const char* name;
        std::string answer; // "" : the server is down
        TBoxKind kind;
        std::string text; // "" : no box
    } cases[] = {
        {"nothing newer", "Console=3.2.1", TBoxKind::Information, "There are no new updates available."},
        {"parse failure", "garbage", TBoxKind::Error, ParseFailure},
        {"updater started", "Console=3.2.2", TBoxKind::Information, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifier_.Clear();
        manualEnds_ = 0;
        manualEndInGuiThread_ = false;
        // Every case must call the callback once, on the GUI thread, and queue at most one box.
        RunAgainst(c.answer, true);
        EXPECT_EQ(manualEnds_, 1);
        EXPECT_TRUE(manualEndInGuiThread_);
        const auto boxes = notifier_.Boxes();
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, c.kind);
        EXPECT_EQ(boxes[0].Text, c.text);
        EXPECT_TRUE(boxes[0].Queued);
    }
    // Manual runs show their failures in boxes and add nothing to the log.
    EXPECT_TRUE(GeneralLog().empty());
}

TEST_F(CheckWebUpdateThreadTest, AManualRunWithoutNetworkShowsTheClientsReason) {
    const std::string error =
        Run("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/", true);
    EXPECT_EQ(manualEnds_, 1);
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(notifier_.Boxes()[0].Text, error);
    EXPECT_THAT(error, StartsWith(ConnectFailure));
}

TEST_F(CheckWebUpdateThreadTest, AnAutomaticRunShowsNothingAndLogsItsFailure) {
    EXPECT_EQ(RunAgainst("Console=3.2.1"), "");
    // Only the failing run logs a line, and it carries the thread's name before the message.
    EXPECT_EQ(RunAgainst("Console=x"), ParseFailure);
    EXPECT_EQ(manualEnds_, 0);
    EXPECT_TRUE(notifier_.Boxes().empty());
    const auto log = GeneralLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr(";;TCheckWebUpdateThread: Could not parse data retrieved from web server."));
}

TEST_F(CheckWebUpdateThreadTest, WithoutAnUpdateServerNothingIsAsked) {
    // An empty URL ends the check before any request, and the default settings leave it empty.
    EXPECT_EQ(Run("", true), ConnectFailure + "No update server is set (setting UpdateCheckUrl).");
    EXPECT_EQ(TSettings{}.UpdateCheckUrl, ""); // automatic checks are off by default
}

// ---- The program's update check behind its port ----------------------------------------------

TEST_F(CheckWebUpdateThreadTest, TheDailyPassStartsACheckThroughThePort) {
    LoopbackHttpServer server([](const std::string&) { return Ok("Console=3.2.2"); });
    SetUrl(server.Url());
    // Times are counted in days: the last check at now - 1.5 is a day and a half ago, so the first
    // pass starts a check.
    const TDateTime now = 45000.5;
    TUpdateCheck updateCheck;
    // Constructing TUpdateCheck registers it, so the history pass can reach it through
    // UpdateCheckOrNull().
    ASSERT_EQ(UpdateCheckOrNull(), &updateCheck);
    updateCheck.SetLastUpdateCheck(now - 1.5);
    THistoryCutOffSetup setup;
    // There are no stores to walk, so the pass does only its update-check part.
    setup.WalkStores = [](const std::function<bool(THistoryData&)>&) {};
    setup.Now = [now] { return now; };
    THistoryCutOffThread cutOff(setup);

    cutOff.RunPass();
    updateCheck.WaitForAll();
    // The pass stores now as the time of the last check, so the second pass, zero days later,
    // starts none.
    EXPECT_EQ(updateCheck.LastUpdateCheck(), now);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(Notice(), NoticeStart + ConsoleItem("3.2.2") + NoticeEnd);
    EXPECT_EQ(launcher_.Programs().size(), 1u);

    cutOff.RunPass(); // less than a day since
    updateCheck.WaitForAll();
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(CheckWebUpdateThreadTest, AutomaticChecksAreOffWithoutAnUpdateServer) {
    LoopbackHttpServer server([](const std::string&) { return Ok("Console=3.2.2"); });
    SetUrl("");
    TUpdateCheck updateCheck;
    // With no URL, StartUpdateCheck starts no thread at all, which RunningCount shows at once.
    updateCheck.StartUpdateCheck();
    EXPECT_EQ(updateCheck.RunningCount(), 0);
    updateCheck.WaitForAll();
    EXPECT_TRUE(GeneralLog().empty());
    EXPECT_FALSE(NoticeWritten());
}

TEST_F(CheckWebUpdateThreadTest, AManualCheckNotesItsTimeAndRunsBesideAnAutomaticOne) {
    LoopbackHttpServer server([](const std::string&) { return Ok("Console=3.2.1"); });
    SetUrl(server.Url());
    TUpdateCheck updateCheck;
    const TDateTime before = Now();
    // One automatic and one manual check run side by side: two connections, but only the manual
    // one shows a box.
    updateCheck.StartUpdateCheck();
    updateCheck.StartManualUpdateCheck([this] { NoteManualEnd(); });
    // The manual start records the time of the check before it returns.
    EXPECT_GE(updateCheck.LastUpdateCheck(), before);
    updateCheck.WaitForAll();
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(manualEnds_, 1);
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"There are no new updates available."});
}

TEST_F(CheckWebUpdateThreadTest, UnregisteringCutsRunningChecksShort) {
    LoopbackHttpServer server([](const std::string&) { return TReply{"", true}; });
    SetUrl(server.Url());
    {
        // Leaving this scope destroys updateCheck while its check is stalled; destruction
        // unregisters it and cuts the check short.
        TUpdateCheck updateCheck; // the program's time-outs
        updateCheck.StartUpdateCheck();
        while (server.Connections() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(UpdateCheckOrNull(), nullptr);
    // A cancelled check leaves nothing in the log.
    EXPECT_TRUE(GeneralLog().empty()); // a cancelled check is no failure
}

} // namespace
} // namespace zt

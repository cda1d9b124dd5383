#include "console/core/Logs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zt {
namespace {

std::vector<std::string> Lines(const TErrorLogs& logs, bool dataRetrieval) {
    std::vector<std::string> lines;
    logs.CopyTo(dataRetrieval, lines);
    return lines;
}

// The message part of each line (after the second ";").
std::vector<std::string> Messages(const TErrorLogs& logs, bool dataRetrieval) {
    std::vector<std::string> messages;
    for (const std::string& line : Lines(logs, dataRetrieval)) {
        const size_t first = line.find(';');
        messages.push_back(line.substr(line.find(';', first + 1) + 1));
    }
    return messages;
}

TEST(TErrorLogs, LineHoldsDayNumberConnectionAndWholeMessage) {
    TErrorLogs logs([] { return 10; });
    logs.Add("S1", "a;b", false, 45000.5);
    logs.Add("", "no connection", true, 45000.25);
    EXPECT_EQ(Lines(logs, false), std::vector<std::string>{"45000.5;S1;a;b"});
    EXPECT_EQ(Lines(logs, true), std::vector<std::string>{"45000.25;;no connection"});
}

struct CapCase {
    int max;
    bool dataRetrieval;
    int added;
    std::vector<std::string> kept;
};

void PrintTo(const CapCase& c, std::ostream* os) {
    *os << "max " << c.max << (c.dataRetrieval ? " data retrieval " : " general ") << c.added;
}

class TErrorLogsCap : public ::testing::TestWithParam<CapCase> {};

// Once a log is full the newest entries are dropped: the data-retrieval log keeps Max lines,
// the general log falls back to Max - 1 at each overflow.
TEST_P(TErrorLogsCap, KeepsTheOldestEntries) {
    const CapCase& c = GetParam();
    TErrorLogs logs([&] { return c.max; });
    for (int i = 1; i <= c.added; ++i)
        logs.Add("C", std::to_string(i), c.dataRetrieval, 45000);
    EXPECT_EQ(Messages(logs, c.dataRetrieval), c.kept);
    EXPECT_TRUE(Lines(logs, !c.dataRetrieval).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TErrorLogsCap,
    ::testing::Values(CapCase{3, true, 5, {"1", "2", "3"}},
                      CapCase{3, false, 4, {"1", "2"}},
                      CapCase{3, false, 5, {"1", "2", "5"}},
                      CapCase{3, false, 3, {"1", "2", "3"}},
                      // With a cap of one the general log alternates between one line and none.
                      CapCase{1, false, 4, {}},
                      CapCase{1, false, 3, {"3"}},
                      CapCase{1, true, 4, {"1"}},
                      // A cap below one (a hand-edited store) counts as one and still ends.
                      CapCase{0, false, 3, {"3"}},
                      CapCase{-5, true, 3, {"1"}}));

TEST(TErrorLogs, ReadsTheCapAtEveryAddAndClearsOneLogOnly) {
    int max = 5;
    TErrorLogs logs([&] { return max; });
    for (int i = 1; i <= 4; ++i) {
        logs.Add("C", std::to_string(i), false, 45000);
        logs.Add("C", std::to_string(i), true, 45000);
    }
    max = 2;
    logs.Add("C", "5", false, 45000);
    EXPECT_EQ(Messages(logs, false), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Messages(logs, true).size(), 4u);

    logs.Clear(true);
    EXPECT_TRUE(Lines(logs, true).empty());
    EXPECT_EQ(Lines(logs, false).size(), 1u);

    std::vector<std::string> target{"old", "lines"};
    logs.CopyTo(true, target);
    EXPECT_TRUE(target.empty());
}

TEST(TErrorLogs, AddsFromManyThreadsWhileTheLogIsReadAndCleared) {
    constexpr int kThreads = 8, kPerThread = 200;
    TErrorLogs logs([] { return 100000; });
    std::atomic<bool> stop{false};
    // The reader reads again only once a writer has added since its last read: a reader going
    // round with nothing between its holds of the lock can keep the writers from it for good
    // (the lock is not fair, and the thread sanitizer slows each hold).
    std::atomic<int> added{0};
    std::thread reader([&] {
        std::vector<std::string> copy;
        int seen = 0;
        while (!stop) {
            const int now = added.load();
            if (now == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = now;
            logs.CopyTo(false, copy);
            logs.Clear(true);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            std::string connection = "T";
            connection += std::to_string(t);
            for (int i = 0; i < kPerThread; ++i) {
                logs.Add(connection, std::to_string(i), false, 45000 + i);
                logs.Add(connection, std::to_string(i), true, 45000 + i);
                ++added;
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    stop = true;
    reader.join();

    const auto lines = Lines(logs, false);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread));
    // Each thread's lines arrive whole and in the order it added them.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        const size_t first = line.find(';'), second = line.find(';', first + 1);
        const int thread = std::stoi(line.substr(first + 2, second - first - 2));
        EXPECT_EQ(line.substr(second + 1), std::to_string(next[thread]++));
    }
}

TEST(TErrorLogs, CapHoldsUnderConcurrentAdds) {
    TErrorLogs logs([] { return 7; });
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                logs.Add("C", "m", i % 2 == 0, 45000);
        });
    for (std::thread& writer : writers)
        writer.join();
    // 1200 general entries: full at 7, then each overflow falls back to 6 and the next fills it.
    EXPECT_EQ(Lines(logs, false).size(), 6u);
    EXPECT_EQ(Lines(logs, true).size(), 7u);
}

class Secrets : public ::testing::Test {
protected:
    const std::string settings_ = "Computer=db-host\r\nUsername=bob\r\nPassword=s3cr3t!";
    void SetUp() override { RegisterConnectionSecrets(settings_); }
    void TearDown() override { UnregisterConnectionSecrets(settings_); }
};

TEST_F(Secrets, NeverReachALogLine) {
    TErrorLogs logs([] { return 10; });
    logs.Add("C", "Login with s3cr3t! on db-host failed", false, 45000);
    logs.Add("C", "Connect(Computer=db-host;Username=bob;PWD = other;x=1)", true, 45000);
    EXPECT_EQ(Messages(logs, false),
              std::vector<std::string>{"Login with **** on db-host failed"});
    EXPECT_EQ(Messages(logs, true),
              std::vector<std::string>{"Connect(Computer=db-host;Username=bob;PWD = ****;x=1)"});
}

struct RedactCase {
    std::string text, expected;
};

void PrintTo(const RedactCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class RedactSecretsCases : public Secrets, public ::testing::WithParamInterface<RedactCase> {};

TEST_P(RedactSecretsCases, MasksRegisteredSecretsAndPasswordValues) {
    EXPECT_EQ(RedactSecrets(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactSecretsCases,
    ::testing::Values(RedactCase{"nothing here", "nothing here"},
                      RedactCase{"s3cr3t!s3cr3t!", "********"},
                      RedactCase{"Password=abc\r\nUser=x", "Password=****\r\nUser=x"},
                      RedactCase{"password=", "password=****"},
                      RedactCase{"DB_PASSWD=xyz;next", "DB_PASSWD=****;next"},
                      RedactCase{"secret = a b c\nrest", "secret = ****\nrest"},
                      RedactCase{"Password is wrong", "Password is wrong"},
                      RedactCase{"user bob", "user bob"}));

// Lines as the refresh thread, the connect run, the datasource calls and the package layer
// write them, for a connection "Server" whose password (one to eight characters) lies inside
// their words: a password under four characters leaves them as they are, a longer one is cut
// out of the word that holds it. Where the password stands as a whole value it is masked.
struct PasswordCase {
    std::string Password;
    std::string Connection, Message;       // as written
    std::string ShownConnection, ShownMessage; // as kept in the log
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Password) << " in " << ::testing::PrintToString(c.Message);
}

const char RefreshAllFailed[] = "An error occured while refreshing all metrics: The RPC server is unavailable.";
const char BoundsFailed[] =
    "An error occured while retrieving metric bounds (max):\r\nThe bound \"n/a\" is not a number.";
const char GivenUp[] = "Connect did not return within 30 s: datasource \"WMI\" is given up and gets "
                       "no further calls until the program ends.";
const char NoIcmp[] = "No ICMP socket can be opened (net.ipv4.ping_group_range excludes this user and "
                      "CAP_NET_RAW is not held): machines count as reachable, and a lost connection "
                      "shows only as failed reads.";
const char ValueLine[] = "Server; Performance; Processor; PercentProcessorTime; _Total = 12.5";

class ShortPasswords : public ::testing::TestWithParam<PasswordCase> {
protected:
    void SetUp() override { RegisterConnectionSecrets(Settings()); }
    void TearDown() override { UnregisterConnectionSecrets(Settings()); }
    std::string Settings() const {
        return "Computer=localhost\r\nUsername=\r\nPassword=" + GetParam().Password;
    }
};

TEST_P(ShortPasswords, ShortOnesLeaveWordsWholeAndEveryOccurrenceIsMasked) {
    const PasswordCase& c = GetParam();
    TErrorLogs logs([] { return 10; });
    logs.Add(c.Connection, c.Message, true, 45000);
    EXPECT_EQ(Lines(logs, true), std::vector<std::string>{"45000;" + c.ShownConnection + ";" + c.ShownMessage});
    EXPECT_EQ(RedactSecrets(c.Message), c.ShownMessage);
}

std::vector<PasswordCase> ShortPasswordCases() {
    std::vector<PasswordCase> cases;
    // Inside words only: a short password changes nothing.
    const std::vector<std::pair<std::string, std::string>> inside = {
        {"e", RefreshAllFailed}, {"er", RefreshAllFailed}, {"rve", GivenUp}, {"etrieva", BoundsFailed},
        {"e", BoundsFailed}, {"o", NoIcmp}, {"1", ValueLine}, {"W", GivenUp},
    };
    for (const auto& [password, line] : inside)
        cases.push_back({password, "Server", line, "Server", line});
    // A longer one is masked inside the word too.
    cases.push_back({"erve", "Server", RefreshAllFailed, "S****r",
                     "An error occured while refreshing all metrics: The RPC s****r is unavailable."});
    cases.push_back({"Serve", "Server", ValueLine, "****r",
                     "****r; Performance; Processor; PercentProcessorTime; _Total = 12.5"});
    cases.push_back({"efresh", "Server", RefreshAllFailed, "Server",
                     "An error occured while r****ing all metrics: The RPC server is unavailable."});
    cases.push_back({"oces", "Server", ValueLine, "Server",
                     "Server; Performance; Pr****sor; PercentPr****sorTime; _Total = 12.5"});
    cases.push_back({"achable", "Server", NoIcmp, "Server",
                     "No ICMP socket can be opened (net.ipv4.ping_group_range excludes this user and "
                     "CAP_NET_RAW is not held): machines count as re****, and a lost connection "
                     "shows only as failed reads."});
    cases.push_back({"ping_gr", "Server", NoIcmp, "Server",
                     "No ICMP socket can be opened (net.ipv4.****oup_range excludes this user and "
                     "CAP_NET_RAW is not held): machines count as reachable, and a lost connection "
                     "shows only as failed reads."});
    cases.push_back({"xcludes ", "Server", NoIcmp, "Server",
                     "No ICMP socket can be opened (net.ipv4.ping_group_range e****this user and "
                     "CAP_NET_RAW is not held): machines count as reachable, and a lost connection "
                     "shows only as failed reads."});
    cases.push_back({"navailab", "Server", RefreshAllFailed, "Server",
                     "An error occured while refreshing all metrics: The RPC server is u****le."});
    cases.push_back({"ocket", "Server", NoIcmp, "Server",
                     "No ICMP s**** can be opened (net.ipv4.ping_group_range excludes this user and "
                     "CAP_NET_RAW is not held): machines count as reachable, and a lost connection "
                     "shows only as failed reads."});
    // Standing whole: masked, and only there.
    cases.push_back({"e", "e", "Login failed for 'e'.", "****", "Login failed for '****'."});
    cases.push_back({"ab", "Server", "Connect(Server=x;User=bob;Password=ab)", "Server",
                     "Connect(Server=x;User=bob;Password=****)"});
    cases.push_back({"abc", "Server", "user bob with abc rejected", "Server", "user bob with **** rejected"});
    cases.push_back({"x1", "Server", "key=x1;next", "Server", "key=****;next"});
    cases.push_back({"Server", "Server", "Server refused Server:1433", "****", "**** refused ****:1433"});
    cases.push_back({"s3cr3t!x", "Server", "wrong password s3cr3t!x.", "Server", "wrong password ****."});
    cases.push_back({"s3cret", "Server", "cannot open tds://bob:s3cret@db1/x&pwd=s3cret", "Server",
                     "cannot open tds://bob:****@db1/x&pwd=****"});
    // A full stop touches no letter or digit: "12" of "12.5" stands apart.
    cases.push_back({"12", "Server", ValueLine, "Server",
                     "Server; Performance; Processor; PercentProcessorTime; _Total = ****.5"});
    cases.push_back({"12.5", "Server", ValueLine, "Server",
                     "Server; Performance; Processor; PercentProcessorTime; _Total = ****"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OneToEightCharacters, ShortPasswords, ::testing::ValuesIn(ShortPasswordCases()));

// The mask compares under full case folding (dotted and dotless i one letter) and reads the
// text also with SQL's doubled quotes, XML's entities and backslash escapes undone. Each case
// says whether the mask is meant to catch the form, or masks more than the secret and why
// the rule accepts that (a secret shown is worse than a word cut), or leaves it and why.
TEST(SecretMask, CaseFormsAndEscapedFormsAndWhatTheRuleAccepts) {
    struct Case {
        const char* Password;
        const char* Text;
        const char* Kept;
        const char* Why;
    };
    const Case cases[] = {
        {"stra\xC3\x9F" "e", "Login STRASSE failed", "Login **** failed", "meant: \xC3\x9F upper-cases to SS"},
        {"STRASSE", "Login stra\xC3\x9F" "e failed", "Login **** failed", "meant: the other way round"},
        {"Gr\xC3\xBC\xC3\x9F" "e1", "GR\xC3\x9C" "SSE1 and GR\xC3\x9C\xE1\xBA\x9E" "E1", "**** and ****",
         "meant: capital sharp s too"},
        {"\xC3\x87" "a\xC4\x9Fr\xC4\xB1\xC4\xB0\xC5\x9E" "1", "Login failed: \xC3\x87" "A\xC4\x9ER" "I\xC4\xB0\xC5\x9E" "1.",
         "Login failed: ****.", "meant: Turkish upper case"},
        {"Kilo", "k\xC4\xB1lo, K\xC4\xB0LO, ki\xCC\x87lo, KILO", "****, ****, ****, ****",
         "accepted: dotted and dotless i are one letter to the mask"},
        {"ss12", "Ma\xC3\x9F" "12 l", "Ma**** l", "accepted: a character whose folding holds the secret's edge is masked whole"},
        {"O'Brien1", "Login failed for 'O''Brien1'.", "Login failed for '****'.", "meant: SQL-quoted"},
        {"a'b1", "path 'a''b1' of a text that is no SQL", "path '****' of a text that is no SQL",
         "accepted: a doubled quote reads as one wherever it stands"},
        {"a&b<1>", "<value>a&amp;b&lt;1&gt;</value>", "<value>****</value>", "meant: XML-escaped"},
        {"a&b<1>", "<value>a&#38;b&#x3C;1&#62;</value>", "<value>****</value>", "meant: numeric references"},
        {"x&y1", "x&amp;y1 in a URL", "**** in a URL", "accepted: an entity reads as its character in any text"},
        {"say \"hi\"", "password: \"say \\\"hi\\\"\"", "password: \"****\"", "meant: backslash-escaped"},
        {"1000", "Refresh took 10000 ms", "Refresh took ****0 ms",
         "accepted: a secret of four characters or more is masked wherever it stands"},
        {"10", "Refresh took 100 ms", "Refresh took 100 ms", "left: a shorter one only where it stands apart"},
        {"one1", "path c:\\lo\\ne1", "path c:\\lo\\ne1", "left: a backslash before a letter is no escape of it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Why) + ": " + c.Password + " in " + c.Text);
        RegisterSecret(c.Password);
        EXPECT_EQ(RedactSecrets(c.Text), c.Kept);
        UnregisterSecret(c.Password);
    }
}

TEST(SecretRegistry, CountsRegistrationsAndIgnoresEmptyValues) {
    RegisterSecret("twice-used");
    RegisterSecret("twice-used");
    RegisterSecret("");
    UnregisterSecret("twice-used");
    EXPECT_EQ(RedactSecrets("a twice-used b"), "a **** b");
    UnregisterSecret("twice-used");
    EXPECT_EQ(RedactSecrets("a twice-used b"), "a twice-used b");
    EXPECT_EQ(RedactSecrets("empty stays"), "empty stays");
}

} // namespace
} // namespace zt

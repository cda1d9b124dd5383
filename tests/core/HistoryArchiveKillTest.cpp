// A history store killed at random moments of its roll-overs: in a child process it rolls its
// text file over into the archive again and again, telling the parent through a pipe of every
// piece of archive data that reaches the file and of every entry done. The parent kills it at
// a random one of those signs, either while the child waits at that point or while it runs
// on. What is left must open through the history reader's own opening with every entry that
// was done before the kill, each whole, and `unzip -t` must find the archive whole.
#include "console/core/DateTime.h"
#include "console/core/HistoryData.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ZipArchive.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr int RollOvers = 3;
constexpr double FirstTime = 45000.5;

// The value of the one reading that makes up entry n, long enough to pass the roll-over size
// on its own: printable noise, which deflates quickly and to many write pieces.
std::string Value(int chunk) {
    std::minstd_rand random(static_cast<unsigned>(chunk + 1));
    std::string value(2100000, ' ');
    for (char& c : value)
        c = char('!' + random() % 94);
    return value;
}

double Time(int chunk) { return FirstTime + chunk / 1440.0; }

std::string EntryText(int chunk) {
    return "99 " + DayNumberText(Time(chunk)) + " 0 " + Value(chunk) + "\r\n";
}

void Say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
        ::_exit(3);
}

// The child: a store that rolls over RollOvers times. Stepwise, it waits for a byte from the
// parent after each piece, so a kill lands exactly there.
[[noreturn]] void RunWriter(const std::string& folder, int progressFd, int goFd, bool stepwise) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    THistorySetup setup;
    setup.DataFolder = folder;
    setup.Now = [] { return FirstTime; };
    setup.RecordingWindow = [] { return 1.0; };
    setup.LogGeneralError = [&](const std::string&, const std::string& text) {
        Say(progressFd, "log " + text);
    };
    setup.ArchiveWriteObserver = [&](std::uint64_t) {
        Say(progressFd, "piece");
        char go;
        if (stepwise && ::read(goFd, &go, 1) != 1)
            ::_exit(4);
    };
    THistoryData store("Killed", setup);
    for (int chunk = 0; chunk < RollOvers; ++chunk) {
        store.Add(99, true, QString::fromLatin1(Value(chunk).c_str()), 0, Time(chunk));
        store.Flush();
        Say(progressFd, store.LastChunk() == chunk ? "entry" : "failed");
    }
    Say(progressFd, "done");
    ::_exit(0);
}

// One line from the child; false at its end or after a minute without one (a hung child).
bool ReadLine(int fd, std::string& line) {
    line.clear();
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 60000) != 1)
            return false;
        char c;
        if (::read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

struct TKillResult {
    int EntriesDone = 0;
    bool Killed = false;
    std::vector<std::string> Problems; // lines the child said that it should not have
};

TKillResult KillWriterAtSign(const std::string& folder, bool stepwise, int killAtSign) {
    int progress[2], go[2];
    if (::pipe(progress) != 0 || ::pipe(go) != 0)
        ADD_FAILURE() << "pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(progress[0]);
        ::close(go[1]);
        RunWriter(folder, progress[1], go[0], stepwise);
    }
    ::close(progress[1]);
    ::close(go[0]);
    TKillResult result;
    std::string line;
    for (int sign = 0; ReadLine(progress[0], line); ++sign) {
        if (line == "entry")
            ++result.EntriesDone;
        else if (line != "piece" && line != "done")
            result.Problems.push_back(line);
        if (sign == killAtSign) {
            ::kill(child, SIGKILL);
            result.Killed = true;
            break;
        }
        if (stepwise && line == "piece" && ::write(go[1], "g", 1) != 1)
            break;
        if (line == "done")
            break;
    }
    ::close(go[1]);
    ::close(progress[0]);
    if (!result.Killed && line != "done") {
        ::kill(child, SIGKILL); // hung or broken: the test fails below
        result.Problems.push_back("the writer stopped giving signs");
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

int UnzipTest(const std::string& archive) {
    const std::string command = "unzip -tqq '" + archive + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HistoryArchiveKill, AWriterKilledDuringRollOversLeavesEveryDoneEntryReadableAndTheArchiveWhole) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The first entry is one sign, each later one about 28; some kills come after the last.
    std::uniform_int_distribution<int> signs(0, 60);
    for (int run = 0; run < 10; ++run) {
        const bool stepwise = run % 2 == 0;
        const int killAt = signs(random);
        SCOPED_TRACE("run " + std::to_string(run) + (stepwise ? ", stepwise" : ", running") +
                     ", kill at sign " + std::to_string(killAt));
        test::TempProgramFolder folder;
        const std::string data = folder.File("Data");
        fs::create_directories(data);
        const std::string file = data + "/Killed.dat";

        const TKillResult result = KillWriterAtSign(data, stepwise, killAt);
        EXPECT_TRUE(result.Problems.empty()) << result.Problems.front();
        if (!fs::exists(file)) {
            EXPECT_EQ(result.EntriesDone, 0);
            continue;
        }

        ZipArchive archive;
        ASSERT_NO_THROW(OpenHistoryArchive(archive, file));
        const std::vector<TZipEntryInfo> entries = archive.ListEntries();
        // The entry in progress may have been written whole just before the kill.
        ASSERT_GE(int(entries.size()), result.EntriesDone);
        ASSERT_LE(int(entries.size()), result.EntriesDone + 1);
        for (int chunk = 0; chunk < int(entries.size()); ++chunk) {
            EXPECT_EQ(entries[chunk].Name, std::to_string(chunk) + ".dat");
            EXPECT_TRUE(archive.ReadEntry(entries[chunk].Name) == EntryText(chunk)) << chunk;
        }
        archive.Discard();
        EXPECT_EQ(UnzipTest(file), 0);

        // The archive goes on growing from where the kill left it.
        ASSERT_NO_THROW(ZipArchive::AppendEntry(file, "next.dat", "after the kill"));
        EXPECT_EQ(UnzipTest(file), 0);
        archive.Open(file, ZipArchive::TOpenMode::ReadOnly);
        EXPECT_EQ(archive.ReadEntry("next.dat"), "after the kill");
        EXPECT_EQ(archive.ListEntries().size(), entries.size() + 1);
    }
    SetProgramLocks(nullptr);
}

} // namespace
} // namespace zt

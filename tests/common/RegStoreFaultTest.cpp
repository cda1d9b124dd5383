// The settings store when writers die or race: other processes, killed at random moments.
#include "common/RegStore.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>

#include <sys/wait.h>
#include <unistd.h>

namespace zt {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    std::string Registry() const { return dir_.Path() + "/registry.reg"; }

private:
    test::TempDir dir_{"regfault"};
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// State n of the writer: a counter, a text that grows with it and a binary copy, written in
// one change, so a torn or mixed file cannot pass for any state.
void WriteState(TRegTree& tree, uint32_t n) {
    tree.SetValue("State", TRegValue::Dw("Counter", n));
    tree.SetValue("State", TRegValue::Sz("Text", std::string(100 + n % 900, 'a' + n % 26)));
    tree.SetValue("State\\Copy", TRegValue::Binary("Counter", std::string(reinterpret_cast<char*>(&n), 4)));
}

// The state a parsed file holds, or -1 when it is none of the written ones.
int64_t StateOf(const TRegTree& tree) {
    const TRegValue* counter = tree.FindValue("State", "Counter");
    const TRegValue* text = tree.FindValue("State", "Text");
    const TRegValue* copy = tree.FindValue("State\\Copy", "Counter");
    if (!counter || !text || !copy)
        return -1;
    const uint32_t n = counter->Dword;
    TRegTree expected;
    WriteState(expected, n);
    return expected == tree ? n : -1;
}

// Writes state after state until killed; after each committed change it writes that state's
// number to `commits`, so the parent knows what the file must hold at least.
[[noreturn]] void WriteForever(const std::string& file, int commits) {
    try {
        TRegStore store(file);
        while (true) {
            uint32_t written = 0;
            store.Update([&](TRegTree& tree) {
                const TRegValue* counter = tree.FindValue("State", "Counter");
                written = counter ? counter->Dword + 1 : 0;
                WriteState(tree, written);
            });
            if (::write(commits, &written, sizeof written) != sizeof written)
                break;
        }
    } catch (...) {
    }
    ::_exit(1);
}

using Clock = std::chrono::steady_clock;

// The next commit a writer reports, or nothing when it reports none within a minute (a hang:
// a healthy writer commits many times a second even on a slow machine).
std::optional<uint32_t> NextCommit(int commits) {
    pollfd ready{commits, POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1)
        return std::nullopt;
    uint32_t state = 0;
    if (::read(commits, &state, sizeof state) != sizeof state)
        return std::nullopt;
    return state;
}

// The last state a killed writer reported before it died (or `known`).
uint32_t LastReported(int commits, uint32_t known) {
    uint32_t state = 0;
    while (::read(commits, &state, sizeof state) == sizeof state)
        known = state;
    return known;
}

// Each round starts a writer, waits for two of its commits to learn how long one takes on this
// machine now, then kills it at a random moment within the next two commit times: kills land
// before, during and after the rename whatever the machine's speed.
TEST(RegStoreFaults, WritersKilledAtRandomAlwaysLeaveAWrittenState) {
    TempFolder folder;
    TRegStore(folder.Registry()).Update([](TRegTree& tree) { WriteState(tree, 0); });
    std::mt19937 random(7);
    int64_t last = 0;
    int advancedAfterKill = 0;
    for (int round = 0; round < 200; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            WriteForever(folder.Registry(), pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        const int commits = pipeEnds[0];
        const std::optional<uint32_t> first = NextCommit(commits);
        const auto firstAt = Clock::now();
        const std::optional<uint32_t> second = first ? NextCommit(commits) : std::nullopt;
        const auto commitTime = Clock::now() - firstAt;
        if (second) {
            std::uniform_int_distribution<int64_t> pick(0, 2 * commitTime.count());
            std::this_thread::sleep_for(Clock::duration(pick(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(second) << "round " << round << ": the writer committed nothing within a minute";
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself";
        ::fcntl(commits, F_SETFL, O_NONBLOCK);
        const uint32_t reported = LastReported(commits, *second);
        ::close(commits);

        const std::string text = ReadFile(folder.Registry());
        TRegTree tree;
        ASSERT_NO_THROW(tree = TRegTree::FromText(text)) << "round " << round;
        const int64_t state = StateOf(tree);
        ASSERT_GE(state, 0) << "round " << round << ": the file holds no written state";
        ASSERT_GE(state, static_cast<int64_t>(reported)) << "round " << round << ": a committed state was lost";
        ASSERT_GE(state, last) << "round " << round << ": the state went back";
        // The writer was killed while it had a later state in hand (it wrote it or not).
        advancedAfterKill += state > static_cast<int64_t>(reported);
        last = state;
    }
    RecordProperty("states_written", static_cast<int>(last));
    RecordProperty("kills_after_rename", advancedAfterKill);
    // What a killed writer left half-done is cleared by the next one.
    TRegStore(folder.Registry()).Update([](TRegTree& tree) { WriteState(tree, 0); });
    for (const auto& entry : fs::directory_iterator(fs::path(folder.Registry()).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST(RegStoreFaults, TwoProcessesWritingAtOnceLoseNeither) {
    TempFolder folder;
    const int perWriter = 40;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            try {
                TRegStore store(folder.Registry());
                for (int i = 0; i < perWriter; ++i)
                    store.SetDword("Shared", "w" + std::to_string(w) + "-" + std::to_string(i),
                                   static_cast<uint32_t>(i));
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const TRegTree tree = TRegTree::FromText(ReadFile(folder.Registry()));
    EXPECT_EQ(tree.Values("Shared").size(), 2u * perWriter);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < perWriter; ++i)
            EXPECT_NE(tree.FindValue("Shared", "w" + std::to_string(w) + "-" + std::to_string(i)), nullptr);
}

} // namespace
} // namespace zt

// The settings store when writers die or race: other processes, killed at random moments.
#include "common/RegStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace zt {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zt-regfault-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(root_); }
    std::string Registry() const { return root_ + "/registry.reg"; }

private:
    std::string root_;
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

[[noreturn]] void WriteForever(const std::string& file) {
    try {
        TRegStore store(file);
        while (true)
            store.Update([](TRegTree& tree) {
                const TRegValue* counter = tree.FindValue("State", "Counter");
                WriteState(tree, counter ? counter->Dword + 1 : 0);
            });
    } catch (...) {
    }
    ::_exit(1);
}

TEST(RegStoreFaults, WritersKilledAtRandomAlwaysLeaveAWrittenState) {
    TempFolder folder;
    TRegStore(folder.Registry()).Update([](TRegTree& tree) { WriteState(tree, 0); });
    std::mt19937 random(7);
    int64_t last = 0;
    int advanced = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            WriteForever(folder.Registry());
        const timespec delay{0, static_cast<long>(random() % 3000) * 1000};
        ::nanosleep(&delay, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself";

        const std::string text = ReadFile(folder.Registry());
        TRegTree tree;
        ASSERT_NO_THROW(tree = TRegTree::FromText(text)) << "round " << round;
        const int64_t state = StateOf(tree);
        ASSERT_GE(state, last) << "round " << round << ": not a written state, or one lost";
        advanced += state > last;
        last = state;
    }
    EXPECT_GT(advanced, 0); // the writers did get to write
    RecordProperty("states_written", static_cast<int>(last));
    RecordProperty("rounds_advanced", advanced);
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

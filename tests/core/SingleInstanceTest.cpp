// One console per program folder: the lock, the hand-over socket and its peer filter.
#include "console/core/SingleInstance.h"
#include "tests/support/TempProgramFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>

namespace zt::test {
namespace {

// The second lock reports HeldElsewhere while the first holds the folder, and it gets the lock
// once the first releases.
TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempProgramFolder folder;
    TInstanceLock first, second;
    std::string reason;
    ASSERT_EQ(first.Acquire(folder.Path(), reason), TInstanceLock::TResult::Held) << reason;
    EXPECT_EQ(second.Acquire(folder.Path(), reason), TInstanceLock::TResult::HeldElsewhere);
    // The lock descriptor must carry close-on-exec, or a program started from here would keep the
    // lock held after this one ends.
    EXPECT_TRUE(fcntl(first.Descriptor(), F_GETFD) & FD_CLOEXEC) << "a started program would inherit the lock";
    first.Release();
    EXPECT_EQ(second.Acquire(folder.Path(), reason), TInstanceLock::TResult::Held);
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockFileIsUnusable) {
    TInstanceLock lock;
    std::string reason;
    // No folder can be created under /proc/self, so Acquire fails as Unusable and must fill in a
    // reason.
    EXPECT_EQ(lock.Acquire("/proc/self/no-such-folder", reason), TInstanceLock::TResult::Unusable);
    EXPECT_FALSE(reason.empty());
}

TEST(SingleInstance, TheSocketNameFollowsTheCanonicalFolder) {
    TempProgramFolder folder;
    // A trailing slash and a "/Data/.." detour give the same name, so the name follows the
    // resolved folder rather than the text passed.
    EXPECT_EQ(HandOverSocketName(folder.Path()), HandOverSocketName(folder.Path() + "/"));
    EXPECT_EQ(HandOverSocketName(folder.Path()), HandOverSocketName(folder.Path() + "/Data/.."));
    EXPECT_NE(HandOverSocketName(folder.Path()), HandOverSocketName(folder.Path() + "/Data"));
    // The effective user id sits between dashes in the name, so each user gets a different socket
    // for the same folder.
    EXPECT_NE(HandOverSocketName(folder.Path()).find("-" + std::to_string(geteuid()) + "-"),
              std::string::npos);
}

// Waits up to 60 s for a pending connection, and returns false on timeout or error.
bool WaitReadable(int fd) {
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, 60000) > 0;
}

TEST(SingleInstance, OnlyTheShowLineReachesTheHolder) {
    TempProgramFolder folder;
    const std::string name = HandOverSocketName(folder.Path());
    THandOverListener listener;
    std::string reason;
    ASSERT_TRUE(listener.Listen(name, reason)) << reason;
    EXPECT_TRUE(fcntl(listener.Descriptor(), F_GETFD) & FD_CLOEXEC);

    ASSERT_TRUE(SendShowRequest(name));
    ASSERT_TRUE(WaitReadable(listener.Descriptor()));
    EXPECT_TRUE(listener.AcceptShowRequest());

    struct Case {
        const char* Line;
        bool Show;
    };
    // Only the exact line "show\n" counts: other text, extra words, or a peer that writes nothing
    // all give false.
    for (const Case& c : {Case{"hide\n", false}, Case{"show please\n", false}, Case{"", false},
                          Case{"show\n", true}}) {
        std::thread peer([&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // address{} leaves sun_path[0] zero, which puts the name in the abstract namespace.
            // The length counts that byte plus the name and no terminator, so it must match how
            // the listener binds.
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
                (void)!write(fd, c.Line, strlen(c.Line));
            close(fd);
        });
        // Waiting for the peer first means AcceptShowRequest always has a connection to take.
        ASSERT_TRUE(WaitReadable(listener.Descriptor()));
        EXPECT_EQ(listener.AcceptShowRequest(), c.Show) << '"' << c.Line << '"';
        peer.join();
    }
    listener.Close();
    EXPECT_FALSE(SendShowRequest(name)) << "nobody listens any more";
}

TEST(SingleInstance, PeersOfOtherUsersAreRefused) {
    // Equal user ids are allowed, while a root id on either side or two different ids are refused.
    EXPECT_TRUE(HandOverPeerAllowed(1000, 1000));
    EXPECT_FALSE(HandOverPeerAllowed(0, 1000));
    EXPECT_FALSE(HandOverPeerAllowed(1000, 0));
    EXPECT_FALSE(HandOverPeerAllowed(1001, 1000));
}

TEST(SingleInstance, ARealPeerOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    TempProgramFolder folder;
    const std::string name = HandOverSocketName(folder.Path());
    THandOverListener listener;
    std::string reason;
    ASSERT_TRUE(listener.Listen(name, reason)) << reason;
    const pid_t child = fork();
    if (child == 0) {
        // The gid is dropped before the uid, since after setuid the process may no longer change
        // its group. Exit code 3 marks a failed drop.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        _exit(SendShowRequest(name) ? 0 : 4);
    }
    ASSERT_TRUE(WaitReadable(listener.Descriptor()));
    EXPECT_FALSE(listener.AcceptShowRequest());
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
}

} // namespace
} // namespace zt::test

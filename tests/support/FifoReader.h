#pragma once
// A reader that opens a fifo with no writer waits in open() until one comes, and so does a
// writer: a test of one that must refuse a fifo runs it here. A watchdog thread waits for it
// to end; when it has not ended within the guard it is held up by the fifo, and the watchdog
// opens the fifo's other end so that it goes on and the test fails instead of hanging.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zt::test {

// Runs work on this thread while a watchdog waits for it to end; when it has not ended within
// the guard, release runs (again every 100 ms) until it has. Whether it ended without that help.
inline bool EndsWithoutHelp(const std::function<void()>& work, const std::function<void()>& release,
                            std::chrono::seconds guard) {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false, released = false;
    std::thread watchdog([&] {
        std::unique_lock hold(lock);
        if (changed.wait_for(hold, guard, [&] { return ended; }))
            return;
        released = true;
        do
            release();
        while (!changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return ended; }));
    });
    work();
    {
        std::lock_guard hold(lock);
        ended = true;
    }
    changed.notify_one();
    watchdog.join();
    return !released;
}

// Runs read on this thread; whether it ended without the watchdog's help.
inline bool ReadEndsWithoutAWriter(const std::string& fifo, const std::function<void()>& read,
                                   std::chrono::seconds guard = std::chrono::seconds(60)) {
    // The reader may open the fifo again (to keep a copy of it, say): it is let go each time
    // until the read has ended. Without waiting: a reader blocked in open() counts as the
    // fifo's reader, so the open succeeds and lets it go.
    return EndsWithoutHelp(read, [&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }, guard);
}

// The same for a writer that must refuse a fifo: held up, it is let go by a reader that takes
// what it writes, and stays open until the write has ended (a writer left without a reader
// would get SIGPIPE).
inline bool WriteEndsWithoutAReader(const std::string& fifo, const std::function<void()>& write,
                                    std::chrono::seconds guard = std::chrono::seconds(60)) {
    int reader = -1;
    const bool alone = EndsWithoutHelp(write, [&] {
        if (reader < 0)
            reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[65536];
        while (reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0) {
        }
    }, guard);
    if (reader >= 0)
        ::close(reader);
    return alone;
}

} // namespace zt::test

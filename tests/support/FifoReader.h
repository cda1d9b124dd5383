#pragma once
// A reader that opens a fifo with no writer waits in open() until one comes: a test of a
// reader that must refuse a fifo runs it here. A watchdog thread waits for the read to end;
// when it has not ended within the guard the reader is held up by the fifo, and the watchdog
// opens the fifo's other end (and closes it) so that the read goes on and the test fails
// instead of hanging.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zt::test {

// Runs read on this thread; whether it ended without the watchdog's help.
inline bool ReadEndsWithoutAWriter(const std::string& fifo, const std::function<void()>& read,
                                   std::chrono::seconds guard = std::chrono::seconds(60)) {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false, released = false;
    std::thread watchdog([&] {
        std::unique_lock hold(lock);
        if (changed.wait_for(hold, guard, [&] { return ended; }))
            return;
        released = true;
        // The reader may open the fifo again (to keep a copy of it, say): it is let go each time
        // until the read has ended. Without waiting: a reader blocked in open() counts as the
        // fifo's reader, so the open succeeds and lets it go.
        do {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        } while (!changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return ended; }));
    });
    read();
    {
        std::lock_guard hold(lock);
        ended = true;
    }
    changed.notify_one();
    watchdog.join();
    return !released;
}

} // namespace zt::test

#pragma once
// Joining a worker thread from the GUI thread: the worker may be waiting in a synchronised
// call, so the GUI thread keeps serving those calls until the worker says it has finished.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zt {

// Joins thread (when joinable). In the GUI thread it first serves the GUI bridge until
// finished holds; the worker sets finished under mutex and notifies changed.
void JoinServingGui(std::thread& thread, const std::atomic<bool>& finished, std::mutex& mutex,
                    std::condition_variable& changed);

} // namespace zt

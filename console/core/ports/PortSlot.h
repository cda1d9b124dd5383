#pragma once
// One registered implementation of a port, set once at start-up by the program (or a test)
// and read from any thread.
#include <atomic>
#include <stdexcept>
#include <string>

namespace zt {

template <class Port>
class PortSlot {
public:
    explicit PortSlot(const char* name) : name_(name) {}
    void Set(Port* port) { port_.store(port, std::memory_order_release); }
    Port* Get() const { return port_.load(std::memory_order_acquire); }
    Port& Required() const {
        Port* port = Get();
        if (!port)
            throw std::logic_error(std::string(name_) + ": no implementation registered");
        return *port;
    }

private:
    const char* name_;
    std::atomic<Port*> port_{nullptr};
};

} // namespace zt

#pragma once
// DatasourceCallLock: the one lock around every call into a datasource plug-in.
//
// It is re-entrant like TLock (a call and the GetLastError that follows it share one hold) and
// it knows which datasource the holder is calling. A thread can hang inside a plug-in, and a
// thread cannot be killed here; so a hung call is given up instead: its datasource is poisoned,
// the hold is taken from the hung thread and the lock handed on. Every later call to that
// datasource answers False with NotRespondingText without entering the library, and the
// library is never unloaded (the hung thread may still be running in it). Each hand-on starts
// a new generation: the hung thread's late Leave, if it ever returns, is ignored.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zt {

class TDatasourceCallLock {
public:
    TDatasourceCallLock() = default;
    TDatasourceCallLock(const TDatasourceCallLock&) = delete;
    TDatasourceCallLock& operator=(const TDatasourceCallLock&) = delete;

    // A plain hold, as TLock: several calls in a row, or a pass that must keep every plug-in
    // out (unloading). Leave from a thread whose hold was given up is ignored.
    void Enter();
    bool TryEnter();
    void Leave();

    // For std::lock_guard / std::unique_lock.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

    // Runs call (one call into the datasource's library) inside a hold, recording the
    // datasource as the one being called (by reference: the name outlives the call). When the
    // datasource is poisoned the call is not run: the answer is false and *error (when given)
    // gets NotRespondingText. Entering and leaving take the inner mutex once each.
    template <class Call>
    bool Run(const std::string& datasource, Call&& call, std::string* error = nullptr) {
        TCallTicket ticket = BeginCall(datasource, error);
        if (!ticket.Entered)
            return false;
        struct TEnd {
            TDatasourceCallLock& Lock;
            TCallTicket Ticket;
            ~TEnd() { Lock.EndCall(Ticket); }
        } end{*this, ticket};
        call();
        return true;
    }

    // Runs count calls into the datasource's library in one hold recorded as one call: the
    // inner mutex is taken once to enter and once to leave, not twice a call (a refresh cycle
    // reads a hundred values in a row). call(i) runs while the hold is still this thread's;
    // once it was taken away (a hung call given up, the datasource poisoned), every call left
    // goes to alone(i), which makes it as Run would (and so answers "not responding").
    template <class Call, class Alone>
    void RunSeveral(const std::string& datasource, size_t count, Call&& call, Alone&& alone) {
        TCallTicket ticket = BeginCall(datasource, nullptr);
        size_t i = 0;
        if (ticket.Entered) {
            struct TEnd {
                TDatasourceCallLock& Lock;
                TCallTicket Ticket;
                ~TEnd() { Lock.EndCall(Ticket); }
            } end{*this, ticket};
            for (; i < count && generation_.load(std::memory_order_acquire) == ticket.Generation; ++i)
                call(i);
        }
        for (; i < count; ++i)
            alone(i);
    }

    // Gives up the thread's hold when that thread is inside a call: its datasource is poisoned
    // and the lock handed on. Answers the poisoned datasource, or "" when the thread was not
    // inside a call (then nothing changes).
    std::string GiveUp(std::thread::id thread);
    // Poisons a datasource by name; a thread inside a call to it loses its hold as in GiveUp.
    void Poison(const std::string& datasource);

    bool IsPoisoned(const std::string& datasource) const;
    bool AnyPoisoned() const; // the process must then end with _exit
    std::vector<std::string> PoisonedDatasources() const;

    // The datasource being called now ("" when none) and the thread holding the lock.
    std::string CurrentDatasource() const;
    std::thread::id Holder() const;
    // Rises each time a hold is taken from a hung thread.
    std::uint64_t Generation() const;
    // Rises each time a thread takes the lock while no one holds it (each hand-over between
    // threads costs a switch when they take turns).
    std::uint64_t Holds() const;

    static std::string NotRespondingText(const std::string& datasource);

private:
    struct TCallTicket {
        bool Entered = false;
        std::uint64_t Generation = 0;
        const std::string* Previous = nullptr; // the datasource recorded before this call
    };
    TCallTicket BeginCall(const std::string& datasource, std::string* error);
    void EndCall(const TCallTicket& ticket);
    void Release();        // mutex_ held, the last hold left
    void TakeFromHolder(); // mutex_ held
    void Take();           // mutex_ held, by the calling thread

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id holder_;
    unsigned depth_ = 0;
    std::atomic<std::uint64_t> generation_{0}; // changed under mutex_; RunSeveral reads it without
    std::uint64_t holds_ = 0;
    const std::string* current_ = nullptr; // the name the calling thread passed; null: none
    std::set<std::string> poisoned_;
};

// Scoped hold of the DatasourceCallLock.
class TDatasourceCallGuard {
public:
    explicit TDatasourceCallGuard(TDatasourceCallLock& lock) : lock_(lock) { lock_.Enter(); }
    ~TDatasourceCallGuard() { lock_.Leave(); }
    TDatasourceCallGuard(const TDatasourceCallGuard&) = delete;
    TDatasourceCallGuard& operator=(const TDatasourceCallGuard&) = delete;

private:
    TDatasourceCallLock& lock_;
};

} // namespace zt

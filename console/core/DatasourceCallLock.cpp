/*
 * Implements a re-entrant lock whose state is one mutex guarding a holder thread id, a nesting
 * depth and a condition variable that waiters sleep on. BeginCall and EndCall bracket one plug-in
 * call: current_ points at the caller's datasource name, and a ticket carries the previous name
 * back so nested calls restore it. GiveUp and Poison take the hold from a hung holder and move the
 * generation on. A late EndCall or Leave from that thread then finds the depth or the holder
 * changed and does nothing.
 */
#include "console/core/DatasourceCallLock.h"

namespace zt {

void TDatasourceCallLock::Enter() {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    // The wait passes when the lock is free or already this thread's, so nested Enter calls on one
    // thread go straight through.
    released_.wait(lock, [&] { return depth_ == 0 || holder_ == self; });
    Take();
}

bool TDatasourceCallLock::TryEnter() {
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    if (depth_ != 0 && holder_ != self)
        return false;
    Take();
    return true;
}

void TDatasourceCallLock::Leave() {
    std::lock_guard lock(mutex_);
    if (depth_ == 0 || holder_ != std::this_thread::get_id())
        return; // this thread's hold was given up meanwhile
    if (--depth_ == 0)
        Release();
}

TDatasourceCallLock::TCallTicket TDatasourceCallLock::BeginCall(const std::string& datasource,
                                                                std::string* error) {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return depth_ == 0 || holder_ == self; });
    if (!poisoned_.empty() && poisoned_.count(datasource)) {
        released_.notify_one(); // the release that woke this thread is another waiter's
        lock.unlock();
        if (error)
            *error = NotRespondingText(datasource);
        return {};
    }
    Take();
    // A nested call to B inside a call to A gets a ticket whose Previous points at A's name, and
    // EndCall puts A back.
    TCallTicket ticket{true, generation_, current_};
    current_ = &datasource;
    return ticket;
}

void TDatasourceCallLock::EndCall(const TCallTicket& ticket) {
    std::lock_guard lock(mutex_);
    if (depth_ == 0 || holder_ != std::this_thread::get_id())
        return; // this thread's hold was given up meanwhile
    // A changed generation means the hold was taken away since this ticket was made, so the name
    // it saved is not this call's to restore.
    if (generation_ == ticket.Generation)
        current_ = ticket.Previous;
    if (--depth_ == 0)
        Release();
}

void TDatasourceCallLock::Take() {
    // holds_ counts only entries from depth 0. For example, Enter, BeginCall, EndCall, Leave on
    // one thread raises it by one.
    if (depth_++ == 0)
        ++holds_;
    holder_ = std::this_thread::get_id();
}

// Every waiter waits for the same free lock, so one is woken: waking them all had each of
// twenty refresh threads whose cycles fall together wake and sleep again at every hand-over.
void TDatasourceCallLock::Release() {
    holder_ = {};
    current_ = nullptr;
    released_.notify_one();
}

// The depth is cleared whatever the hung thread's nesting was. The generation rises, which also
// stops a RunSeveral loop reading it without the mutex.
void TDatasourceCallLock::TakeFromHolder() {
    holder_ = {};
    depth_ = 0;
    current_ = nullptr;
    ++generation_;
    released_.notify_all();
}

std::string TDatasourceCallLock::GiveUp(std::thread::id thread) {
    std::lock_guard lock(mutex_);
    // A plain Enter hold with no call running, or an empty name, answers "" and leaves everything
    // as it was.
    if (depth_ == 0 || holder_ != thread || !current_ || current_->empty())
        return {};
    // The name is copied before TakeFromHolder clears current_, which points at the hung caller's
    // string.
    std::string datasource = *current_;
    poisoned_.insert(datasource);
    TakeFromHolder();
    return datasource;
}

void TDatasourceCallLock::Poison(const std::string& datasource) {
    std::lock_guard lock(mutex_);
    poisoned_.insert(datasource);
    if (depth_ != 0 && current_ && *current_ == datasource)
        TakeFromHolder();
}

bool TDatasourceCallLock::IsPoisoned(const std::string& datasource) const {
    std::lock_guard lock(mutex_);
    return poisoned_.count(datasource) != 0;
}

bool TDatasourceCallLock::AnyPoisoned() const {
    std::lock_guard lock(mutex_);
    return !poisoned_.empty();
}

std::vector<std::string> TDatasourceCallLock::PoisonedDatasources() const {
    std::lock_guard lock(mutex_);
    return {poisoned_.begin(), poisoned_.end()};
}

std::string TDatasourceCallLock::CurrentDatasource() const {
    std::lock_guard lock(mutex_);
    return current_ ? *current_ : std::string();
}

std::thread::id TDatasourceCallLock::Holder() const {
    std::lock_guard lock(mutex_);
    return depth_ ? holder_ : std::thread::id{};
}

std::uint64_t TDatasourceCallLock::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::uint64_t TDatasourceCallLock::Holds() const {
    std::lock_guard lock(mutex_);
    return holds_;
}

std::string TDatasourceCallLock::NotRespondingText(const std::string& datasource) {
    return "Datasource \"" + datasource + "\" is not responding.";
}

} // namespace zt

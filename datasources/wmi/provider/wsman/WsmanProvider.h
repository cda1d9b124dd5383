#pragma once
// The WMI provider of a machine reached over WS-Management: each WQL query is one Enumerate of
// WMI's resource URI with the query as its filter, Pulls until the end of the sequence, and a
// Release when the enumeration is abandoned. One channel (one keep-alive session) per
// connection.
//
// Threads: one thread at a time (the datasource's calls never overlap for one connection).
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"
#include "datasources/wmi/provider/wsman/WsmanChannel.h"
#include "datasources/wmi/provider/wsman/WsmanSoap.h"

namespace zt {

using TWsmanChannelFactory =
    std::function<std::unique_ptr<IWsmanChannel>(const TWsmanEndpoint&, const TWmiLogin&)>;
using TWsmanClock = std::function<TWsmanDeadline()>;

// The contract's bound on Connect and on every query.
inline constexpr std::chrono::seconds kWsmanCallBound{20};
// Of that bound, what is kept for the Release of an abandoned enumeration.
inline constexpr std::chrono::seconds kWsmanReleaseShare{2};
// Windows' processor and process times advance by its clock interrupt, 64 times a second
// (15.625 ms, in 100 ns units) unless a program asks for a finer one.
inline constexpr int64_t kWindowsTimerStep100ns = 156250;

class TWsmanProvider : public IWmiProvider {
public:
    TWsmanProvider(TWsmanEndpoint endpoint, TWmiLogin login, TWsmanChannelFactory makeChannel,
                   TWsmanClock now = std::chrono::steady_clock::now);

    // Opens the session anew and proves the login with one small query.
    void Connect() override;
    std::vector<TWmiObject> ExecQuery(const TWqlQuery& query) override;
    int64_t TimerResolution100ns() const override { return kWindowsTimerStep100ns; }

private:
    IWsmanChannel& Channel();
    TWsmanAddress Address(TWsmanDeadline deadline);
    TWsmanPage Exchange(const std::string& envelope, const TWqlQuery& query,
                        TWsmanDeadline deadline);
    std::vector<TWmiObject> Enumerate(const TWqlQuery& query, TWsmanDeadline deadline);
    void Release(const std::string& context, TWsmanDeadline deadline);
    void DropSession();
    [[noreturn]] void TimedOut() const;

    const TWsmanEndpoint endpoint_;
    const TWmiLogin login_;
    const TWsmanChannelFactory makeChannel_;
    const TWsmanClock now_;
    std::unique_ptr<IWsmanChannel> channel_;
    bool sessionLost_ = false; // the query's exchange failed: no Release goes after it
    std::mt19937_64 random_;
};

// Hands every remote connection a provider over a channel that makeChannel makes.
TWmiProviderFactory WsmanProviderFactory(TWsmanChannelFactory makeChannel = MakeWsmanChannel);

} // namespace zt

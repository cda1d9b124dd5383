#include "datasources/wmi/provider/wsman/WsmanProvider.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zt {

namespace {

using std::chrono::milliseconds;

// The small query Connect proves the login with: one object on every Windows machine.
const char* const kConnectProbe = "SELECT Name FROM Win32_OperatingSystem";
const char* const kTimedOut = "Connection timed out.";
// Less time than this left, and a request would only be cut by the bound: the call times out.
constexpr milliseconds kLeastOperationTimeout{500};
// Kept between the service's own time limit and the bound, for the answer to travel.
constexpr milliseconds kAnswerTravel{1000};

// The subcode of a fault the user mends on the machine, and what to do.
struct TFaultAdvice {
    const char* Subcode;
    const char* Advice;
};
const TFaultAdvice kFaultAdvice[] = {
    {"AccessDenied", " The user must be an administrator of the machine or a member of its "
                     "Remote Management Users group."},
    {"QuotaLimit", " The machine's WS-Management service has reached its limit of sessions or "
                   "requests for this user; try again later."},
};

std::string FaultText(const TWsmanEndpoint& endpoint, const EWsmanFault& fault) {
    std::string text = "The WS-Management service at " + endpoint.Display() +
                       " answered with a fault: " + fault.what();
    for (const TFaultAdvice& advice : kFaultAdvice)
        if (fault.Subcode == advice.Subcode)
            text += advice.Advice;
    return text;
}

} // namespace

TWsmanProvider::TWsmanProvider(TWsmanEndpoint endpoint, TWmiLogin login,
                               TWsmanChannelFactory makeChannel, TWsmanClock now)
    : endpoint_(std::move(endpoint)), login_(std::move(login)),
      makeChannel_(std::move(makeChannel)), now_(std::move(now)),
      random_(std::random_device{}()) {}

IWsmanChannel& TWsmanProvider::Channel() {
    if (!channel_)
        channel_ = makeChannel_(endpoint_, login_);
    if (!channel_)
        throw TWmiError("No WS-Management channel could be made for " + endpoint_.Display() + ".");
    return *channel_;
}

void TWsmanProvider::DropSession() {
    // The session may have been cut mid-answer: the next request starts a new one.
    if (channel_)
        channel_->Reset();
    sessionLost_ = true;
}

void TWsmanProvider::TimedOut() const { throw TWmiConnectionLost(kTimedOut); }

TWsmanAddress TWsmanProvider::Address(TWsmanDeadline deadline) {
    const milliseconds left = std::chrono::duration_cast<milliseconds>(deadline - now_());
    const milliseconds operation = std::min(kWsmanOperationTimeout, left - kAnswerTravel);
    if (operation < kLeastOperationTimeout)
        TimedOut();
    // A random (version 4) UUID: message IDs need only be unique.
    const uint64_t high = random_(), low = random_();
    char id[48];
    std::snprintf(id, sizeof id, "uuid:%08llX-%04llX-4%03llX-%04llX-%012llX",
                  static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFF),
                  static_cast<unsigned long long>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return {endpoint_.Url(), id, operation};
}

TWsmanPage TWsmanProvider::Exchange(const std::string& envelope, const TWqlQuery& query,
                                    TWsmanDeadline deadline) {
    std::string response;
    try {
        response = Channel().Exchange(envelope, deadline);
    } catch (const EWsmanUnusableAnswer& unusable) {
        DropSession();
        // The machine answered, if unusably: its other classes are still asked.
        throw TWmiError(unusable.what());
    } catch (const TWmiError& failure) {
        DropSession();
        throw TWmiConnectionLost(now_() >= deadline ? kTimedOut : failure.what());
    }
    return ParseWsmanResponse(response, query);
}

void TWsmanProvider::Release(const std::string& context, TWsmanDeadline deadline) {
    try {
        std::string response =
            Channel().Exchange(WsmanReleaseEnvelope(Address(deadline), context), deadline);
        ParseWsmanReleaseResponse(response);
    } catch (const TWmiError&) {
        // The abandoned query's own failure is what the caller reports; a context the service
        // keeps expires there by itself.
        if (channel_)
            channel_->Reset();
    }
}

std::vector<TWmiObject> TWsmanProvider::Enumerate(const TWqlQuery& query,
                                                  TWsmanDeadline deadline) {
    const TWsmanDeadline pullDeadline = deadline - kWsmanReleaseShare;
    TWsmanPage page =
        Exchange(WsmanEnumerateEnvelope(Address(pullDeadline), query.Text), query, pullDeadline);
    std::vector<TWmiObject> objects;
    std::string context;
    try {
        for (;;) {
            for (TWmiObject& object : page.Objects)
                objects.push_back(SelectProperties(object, query));
            if (objects.size() > kWsmanMaxObjects)
                throw EWsmanBadAnswer("holds more than " + std::to_string(kWsmanMaxObjects) +
                                      " objects of " + query.ClassName);
            context = page.Context;
            if (page.EndOfSequence)
                return objects;
            try {
                page = Exchange(WsmanPullEnvelope(Address(pullDeadline), context), query,
                                pullDeadline);
            } catch (const EWsmanFault& fault) {
                if (!fault.IsTimedOut())
                    throw;
                // No items yet: the same context is pulled again while there is time.
                page = TWsmanPage{{}, context, false};
            }
        }
    } catch (const TWmiError&) {
        if (!sessionLost_ && !context.empty())
            Release(context, deadline);
        throw;
    }
}

void TWsmanProvider::Connect() {
    if (channel_)
        channel_->Reset();
    ExecQuery(ParseWql(kConnectProbe));
}

std::vector<TWmiObject> TWsmanProvider::ExecQuery(const TWqlQuery& query) {
    sessionLost_ = false;
    try {
        return Enumerate(query, now_() + kWsmanCallBound);
    } catch (const EWsmanFault& fault) {
        throw TWmiError(FaultText(endpoint_, fault));
    } catch (const EWsmanBadAnswer& bad) {
        throw TWmiError(bad.TextFrom(endpoint_.Display()));
    }
}

TWmiProviderFactory WsmanProviderFactory(TWsmanChannelFactory makeChannel) {
    return [makeChannel](const TWmiLogin& login) -> std::shared_ptr<IWmiProvider> {
        return std::make_shared<TWsmanProvider>(ParseWsmanEndpoint(login.Server), login,
                                                makeChannel);
    };
}

} // namespace zt

#pragma once
// A provider for tests: classes hold whatever objects the test sets, every query is recorded,
// and performance classes get their timing properties from a clock the test moves.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"

namespace zt {

struct TFakePerfClock {
    uint64_t PerfTime = 0;
    uint64_t PerfFrequency = 1000000000;
    uint64_t Sys100NS = 0;
    uint64_t Object = 0;
    uint64_t ObjectFrequency = 10000000;
};

class TFakeWmiProvider : public IWmiProvider {
public:
    // The objects a class answers from now on (any properties; the query selects from them).
    void SetObjects(const std::string& className, std::vector<TWmiObject> objects);
    // The class answers zero objects.
    void RemoveClass(const std::string& className);
    // Queries of the class throw TWmiError(text); an empty text ends that.
    void FailQueries(const std::string& className, const std::string& text);
    // Connect throws TWmiError(text); an empty text ends that.
    void FailConnect(const std::string& text) { connectFailure_ = text; }
    // Every query throws TWmiConnectionLost(text), as a machine that stopped answering; an empty
    // text ends that.
    void LoseMachine(const std::string& text) { lostText_ = text; }

    // Timing properties that an object of a performance class does not hold come from here.
    void SetClock(const TFakePerfClock& clock) { clock_ = clock; }
    // Moves every clock on by the given 100 ns units.
    void Advance(uint64_t units100ns);

    const std::vector<std::string>& Queries() const { return queries_; }
    void ClearQueries() { queries_.clear(); }
    int ConnectCount() const { return connects_; }

    void Connect() override;
    std::vector<TWmiObject> ExecQuery(const TWqlQuery& query) override;

private:
    struct TFakeClass {
        std::vector<TWmiObject> Objects;
        std::string Failure;
    };
    TFakeClass* FindClass(const std::string& className);
    TWmiObject WithClock(const TWmiObject& object) const;

    std::map<std::string, TFakeClass> classes_; // by upper-cased name
    std::vector<std::string> queries_;
    std::string connectFailure_;
    std::string lostText_;
    TFakePerfClock clock_;
    int connects_ = 0;
};

// Shorthand for a test object: MakeWmiObject({{"Name", TWmiValue::Text("x")}, ...}).
TWmiObject MakeWmiObject(std::vector<TWmiProperty> properties);

// A factory that hands out the given fake and remembers the last login it was given.
TWmiProviderFactory FakeWmiFactory(std::shared_ptr<TFakeWmiProvider> fake,
                                   std::shared_ptr<TWmiLogin> lastLogin = nullptr);

} // namespace zt

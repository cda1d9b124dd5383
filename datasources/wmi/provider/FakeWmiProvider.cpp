/*
 * Test provider that answers WQL queries from objects a test stores for each class. It records the
 * text of every query, and it can be told to refuse connects, fail one class or behave like a
 * machine that stopped answering. Classes are kept under upper-cased names, so a lookup ignores
 * case the same way SameWmiName does. ExecQuery checks the lost-machine text first, then whether
 * the class exists, then the class's failure text. Objects of performance classes get any timing
 * properties they lack from a clock the test moves, and SelectProperties then trims each object to
 * the query.
 */
#include "datasources/wmi/provider/FakeWmiProvider.h"

#include <algorithm>
#include <cctype>

namespace zt {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsPerformanceClass(const std::string& className) {
    // Both sides are upper-cased, so the test ignores case: "Win32_PerfRawData_Tcpip_TCPv4"
    // matches as well as "win32_perfrawdata_x".
    return Upper(className).find("_PERFRAWDATA_") != std::string::npos;
}

} // namespace

void TFakeWmiProvider::SetObjects(const std::string& className, std::vector<TWmiObject> objects) {
    // Creates the class entry when it is absent. A failure text set earlier for the class stays in
    // force.
    classes_[Upper(className)].Objects = std::move(objects);
}

void TFakeWmiProvider::RemoveClass(const std::string& className) {
    if (TFakeClass* fake = FindClass(className))
        fake->Objects.clear();
}

void TFakeWmiProvider::FailQueries(const std::string& className, const std::string& text) {
    classes_[Upper(className)].Failure = text;
}

void TFakeWmiProvider::Advance(uint64_t units100ns) {
    clock_.Sys100NS += units100ns;
    // Each counter moves at its own frequency, multiplying before dividing. With 5000 units and
    // ObjectFrequency 10000000, Object moves by 5000; with PerfFrequency 1000000000, PerfTime
    // moves by 500000.
    clock_.Object += units100ns * clock_.ObjectFrequency / 10000000;
    clock_.PerfTime += units100ns * clock_.PerfFrequency / 10000000;
}

void TFakeWmiProvider::Connect() {
    // Counted before the failure check, so a refused connect still shows in ConnectCount.
    ++connects_;
    if (!connectFailure_.empty())
        throw TWmiError(connectFailure_);
}

TFakeWmiProvider::TFakeClass* TFakeWmiProvider::FindClass(const std::string& className) {
    auto found = classes_.find(Upper(className));
    return found == classes_.end() ? nullptr : &found->second;
}

TWmiObject TFakeWmiProvider::WithClock(const TWmiObject& object) const {
    TWmiObject stamped = object;
    auto stamp = [&](const char* name, uint64_t value) {
        // A timing property the object already holds wins over the clock, so a test can fix a
        // timestamp for one object.
        if (!stamped.Find(name))
            stamped.Properties.push_back({name, TWmiValue::UInt(value)});
    };
    stamp("Timestamp_PerfTime", clock_.PerfTime);
    stamp("Frequency_PerfTime", clock_.PerfFrequency);
    stamp("Timestamp_Sys100NS", clock_.Sys100NS);
    stamp("Frequency_Sys100NS", 10000000);
    stamp("Timestamp_Object", clock_.Object);
    stamp("Frequency_Object", clock_.ObjectFrequency);
    return stamped;
}

std::vector<TWmiObject> TFakeWmiProvider::ExecQuery(const TWqlQuery& query) {
    // Recorded before any throw, so failed and lost queries also appear in Queries().
    queries_.push_back(query.Text);
    if (!lostText_.empty())
        throw TWmiConnectionLost(lostText_);
    std::vector<TWmiObject> answer;
    TFakeClass* fake = FindClass(query.ClassName);
    if (!fake)
        return answer;
    if (!fake->Failure.empty())
        throw TWmiError(fake->Failure);
    bool performance = IsPerformanceClass(query.ClassName);
    for (const TWmiObject& object : fake->Objects)
        answer.push_back(SelectProperties(performance ? WithClock(object) : object, query));
    return answer;
}

TWmiObject MakeWmiObject(std::vector<TWmiProperty> properties) {
    return TWmiObject{std::move(properties)};
}

TWmiProviderFactory FakeWmiFactory(std::shared_ptr<TFakeWmiProvider> fake,
                                   std::shared_ptr<TWmiLogin> lastLogin) {
    return [fake, lastLogin](const TWmiLogin& login) -> std::shared_ptr<IWmiProvider> {
        if (lastLogin)
            *lastLogin = login;
        return fake;
    };
}

} // namespace zt

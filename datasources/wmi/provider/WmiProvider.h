#pragma once
// The backend contract of the WMI datasource: whatever answers WQL queries for one machine.
//
// The datasource builds WQL text (Wql.h), parses it and hands the parsed query to the provider
// of the connection's machine. A provider answers the objects (instances) of one class, each as
// a row of typed properties. Backends: provider/linux (this machine's /proc and /sys) and the
// fake (FakeWmiProvider.h) for tests.
//
// What a provider must do:
// - ExecQuery answers one TWmiObject per instance of the class, in a stable order. Each object
//   holds exactly the query's properties, once each (a property listed twice is answered once,
//   under its first spelling), in the query's order. A property without a value, or one the
//   class does not have, is Null.
// - A class the provider does not serve answers zero objects. That is not a failure: the
//   datasource then drops the class's table and its metrics show no data.
// - A real failure (a source that cannot be read, a query outside the WQL subset) throws
//   TWmiError (or EWqlError) whose text ends in ".". The datasource reports the query failed.
// - Names: classes and properties compare case-insensitively (SameWmiName).
// - The instance name: performance classes (name containing "_PerfRawData_") are named by
//   "Name"; others by their key property (Handle for Win32_Process and Win32_Thread, DeviceID
//   for devices and disks, Index for network adapters...). The datasource always selects the
//   name property first. A singleton class (one object, e.g. memory or system) answers Name
//   Null. A total instance is named "_Total".
// - Performance classes answer the six timing properties whenever they are selected, all
//   objects of one answer stamped from one snapshot:
//     Timestamp_PerfTime  (UInt) ticks of Frequency_PerfTime, from a clock that never goes back
//     Frequency_PerfTime  (UInt) ticks per second
//     Timestamp_Sys100NS  (UInt) the same instant in 100 ns units
//     Frequency_Sys100NS  (UInt) 10000000
//     Timestamp_Object    (UInt) counter-specific; for SystemUpTime 100 ns since 1601-01-01 UTC
//     Frequency_Object    (UInt) ticks per second of Timestamp_Object (10000000 there)
//   Raw counters are cumulative integers (UInt); the datasource computes rates from two samples.
// - Values: integers as Int or UInt, reals as Double, strings as UTF-8 Text, booleans as Bool,
//   arrays as Array; dates as DMTF text "yyyymmddHHMMSS.ffffff+UUU".
// - Connect proves that the machine answers and accepts the login; it throws TWmiError with the
//   failure text ("Connection timed out." when the time bound passed). A local provider has
//   nothing to prove. The datasource calls it when it connects and when it reconnects a lost
//   connection, never before a class query: a remote provider keeps its session between queries.
// - A query that fails because the machine no longer answers (no answer, the session cut, the
//   login refused) throws TWmiConnectionLost: the refresh's other classes would fail alike, so
//   the datasource stops there rather than wait for each in turn. An answer that came but
//   cannot be used (too large, malformed, a broken encryption envelope, a number out of range)
//   is a plain TWmiError: the machine still answers, so only that class fails.
// - Time: no call blocks longer than 20 s (remote providers bound their I/O; nothing is ever
//   killed). Calls come from one thread at a time, not always the same thread.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datasources/wmi/provider/WmiValue.h"
#include "datasources/wmi/provider/Wql.h"

namespace zt {

class TWmiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWmiConnectionLost : public TWmiError {
public:
    using TWmiError::TWmiError;
};

struct TWmiProperty {
    std::string Name;
    TWmiValue Value;
};

// One object of a class: its properties in answer order.
struct TWmiObject {
    std::vector<TWmiProperty> Properties;

    // The property of that name (case-insensitive), or nullptr.
    const TWmiValue* Find(const std::string& name) const;
};

class IWmiProvider {
public:
    virtual ~IWmiProvider() = default;
    virtual void Connect() = 0;
    virtual std::vector<TWmiObject> ExecQuery(const TWqlQuery& query) = 0;
    // The step, in 100 ns units, in which the timer counters (busy and idle times) advance.
    virtual int64_t TimerResolution100ns() const { return 1; }
    // Whole megabytes of a logical disk (named as its performance row) that are free but kept
    // for the system, so that no user can write them; a machine without such a reserve answers 0.
    virtual int64_t ReservedMegabytes(const std::string& /*disk*/) const { return 0; }
};

// Parses the text and runs it.
std::vector<TWmiObject> ExecWql(IWmiProvider& provider, const std::string& wql);

// For backends: the answer object for one query from an object holding any properties: exactly
// the query's properties (UniqueProperties), in its order and spelling, Null where absent.
TWmiObject SelectProperties(const TWmiObject& source, const TWqlQuery& query);

// What a connection hands to the factory of its machine's provider. The password is a secret:
// a provider never writes it to a log or an error text.
struct TWmiLogin {
    std::string Server;
    std::string User;
    std::string Password;
};

// Makes the provider for one connection; nullptr when this machine has none.
using TWmiProviderFactory = std::function<std::shared_ptr<IWmiProvider>(const TWmiLogin&)>;

} // namespace zt

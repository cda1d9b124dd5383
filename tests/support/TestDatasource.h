#pragma once
// Driving the scriptable test datasource (tests/fixtures/test-datasource, README.md there) from a
// test: where the library is, writing its control file, and reading back its call counts and
// call log. One object stands for one folder holding a copy of the library.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zt::test {

class TestDatasource {
public:
    // The built library.
    static std::string LibraryPath();

    explicit TestDatasource(std::string folder); // the folder the library copy lives in
    const std::string& Folder() const { return folder_; }

    // Replaces the control file at once (temp file and rename), so a running call never reads
    // half of it. Any control file switches the counts file and call log on.
    void Script(const std::string& controlText) const;
    // Counts of calls: Count("RefreshAll") over all connections, Count("RefreshAll", "A") for one.
    std::uint64_t Count(const std::string& operation) const;
    std::uint64_t Count(const std::string& operation, const std::string& connection) const;
    std::map<std::string, std::uint64_t> Counts() const;
    // The call log: per call the fields folder name, operation, connection, arguments...
    std::vector<std::vector<std::string>> Calls() const;
    // Only the calls of one operation.
    std::vector<std::vector<std::string>> Calls(const std::string& operation) const;
    // The arguments of each call of one operation, joined by ";".
    std::vector<std::string> CallArguments(const std::string& operation) const;
    // Parses a log in the same format (a shared journal file).
    static std::vector<std::vector<std::string>> ReadLog(const std::string& path);

private:
    std::string folder_;
};

} // namespace zt::test

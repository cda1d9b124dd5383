/*
 * Talks to the test datasource only through files in its folder. It writes control.txt for the
 * library to read, and parses the counts.txt and calls.log that the library writes back. Counts
 * and the call log are reread on every query, so each result reflects the files at that moment.
 * ReadLog parses the log lines, and the Calls and CallArguments filters build on it.
 */
#include "tests/support/TestDatasource.h"

#include "TestPaths.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zt::test {

namespace {

// A missing file reads as an empty string, so an unwritten counts file or log gives no counts or
// no calls.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reverses backslash escapes: t, r and n after a backslash become a tab, a carriage return and a
// newline. Any other escaped character stands for itself, and a lone trailing backslash is kept.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        switch (field[++i]) {
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        default: out += field[i];
        }
    }
    return out;
}

} // namespace

std::string TestDatasource::LibraryPath() { return kFixtureDir + "/TestDatasource.so"; }

TestDatasource::TestDatasource(std::string folder) : folder_(std::move(folder)) {}

void TestDatasource::Script(const std::string& controlText) const {
    std::string path = folder_ + "/control.txt";
    std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << controlText;
        if (!out)
            throw std::runtime_error("TestDatasource: cannot write " + temp);
    }
    // rename swaps in the new control file in one step, replacing the old one.
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("TestDatasource: cannot replace " + path);
}

std::map<std::string, std::uint64_t> TestDatasource::Counts() const {
    std::map<std::string, std::uint64_t> counts;
    std::istringstream lines(ReadAll(folder_ + "/counts.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the last '='. Example: RefreshAll/A=3 gives the key RefreshAll/A with count 3;
        // lines without '=' are skipped.
        size_t equals = line.rfind('=');
        if (equals != std::string::npos)
            counts[line.substr(0, equals)] = std::stoull(line.substr(equals + 1));
    }
    return counts;
}

std::uint64_t TestDatasource::Count(const std::string& operation) const {
    auto counts = Counts();
    auto it = counts.find(operation);
    return it == counts.end() ? 0 : it->second;
}

std::uint64_t TestDatasource::Count(const std::string& operation,
                                    const std::string& connection) const {
    // Per-connection counts are stored under the key operation/connection.
    return Count(operation + "/" + connection);
}

std::vector<std::vector<std::string>> TestDatasource::ReadLog(const std::string& path) {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(ReadAll(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            // When no tab is left, tab is npos and the substring takes the rest of the line, so
            // the last field needs no special case. An empty line yields one empty field.
            size_t tab = line.find('\t', start);
            fields.push_back(Unescape(line.substr(start, tab - start)));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        calls.push_back(std::move(fields));
    }
    return calls;
}

std::vector<std::vector<std::string>> TestDatasource::Calls() const {
    return ReadLog(folder_ + "/calls.log");
}

std::vector<std::vector<std::string>> TestDatasource::Calls(const std::string& operation) const {
    std::vector<std::vector<std::string>> chosen;
    for (auto& call : Calls())
        if (call.size() > 1 && call[1] == operation)
            chosen.push_back(std::move(call));
    return chosen;
}

std::vector<std::string> TestDatasource::CallArguments(const std::string& operation) const {
    std::vector<std::string> lines;
    for (const auto& call : Calls(operation)) {
        std::string line;
        // Arguments start at field 3, after the folder name, operation and connection. A call
        // without arguments gives an empty line.
        for (size_t i = 3; i < call.size(); ++i)
            line += (i > 3 ? ";" : "") + call[i];
        lines.push_back(line);
    }
    return lines;
}

} // namespace zt::test

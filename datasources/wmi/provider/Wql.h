#pragma once
// The WQL subset the WMI datasource sends: SELECT <property> {, <property>} FROM <class>.
// Keywords, class and property names are case-insensitive; a property may be listed more than
// once; there is no WHERE clause, no "*" and nothing after the class name.
#include <stdexcept>
#include <string>
#include <vector>

namespace zt {

// A query the parser refuses; its text ends in "." like every provider failure.
class EWqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TWqlQuery {
    std::string Text;                    // the query as sent
    std::string ClassName;               // as written
    std::vector<std::string> Properties; // as written, in order, repeats kept

    // Properties without repeats (compared case-insensitively), first spelling and order kept.
    std::vector<std::string> UniqueProperties() const;
};

// Throws EWqlError for anything outside the subset.
TWqlQuery ParseWql(const std::string& text);

// WMI names (classes, properties) compare case-insensitively (ASCII).
bool SameWmiName(const std::string& a, const std::string& b);

} // namespace zt

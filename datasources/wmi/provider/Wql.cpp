/*
 * Parses the single query shape the datasource sends, using a small reader that skips blanks and
 * reads names, keywords and commas in turn. ParseWql drives the reader through SELECT, one or more
 * comma-separated property names, FROM, a class name and then the end of the text. Any departure
 * from that shape throws EWqlError with one fixed text. SameWmiName, the ASCII case-insensitive
 * comparison defined here, is the one that providers and the parser use for names.
 */
#include "datasources/wmi/provider/Wql.h"

#include <cctype>

namespace zt {

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Walks the query text one token at a time.
class TWqlReader {
public:
    explicit TWqlReader(const std::string& text) : text_(text) {}

    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

    std::string Name() {
        SkipBlanks();
        if (pos_ == text_.size() || !IsNameStart(text_[pos_]))
            Fail();
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    void Keyword(const char* word) {
        // Keywords are read as whole names, so "SELECT" and "select" pass, while "selectName" is
        // read as one name and fails.
        if (!SameWmiName(Name(), word))
            Fail();
    }

    bool Comma() {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            return true;
        }
        return false;
    }

    [[noreturn]] static void Fail() { throw EWqlError("Invalid query."); }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && IsBlank(text_[pos_]))
            ++pos_;
    }

    // Held by reference: the reader must not outlive the text it was given.
    const std::string& text_;
    size_t pos_ = 0;
};

} // namespace

bool SameWmiName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> TWqlQuery::UniqueProperties() const {
    std::vector<std::string> unique;
    for (const std::string& property : Properties) {
        // Comparison ignores case, so "Name, NAME" keeps one entry, spelled "Name".
        bool seen = false;
        for (const std::string& kept : unique)
            seen = seen || SameWmiName(kept, property);
        if (!seen)
            unique.push_back(property);
    }
    return unique;
}

TWqlQuery ParseWql(const std::string& text) {
    TWqlReader reader(text);
    TWqlQuery query;
    query.Text = text;
    reader.Keyword("SELECT");
    do {
        std::string property = reader.Name();
        // A property called FROM is refused, so "SELECT FROM FROM X" fails instead of selecting a
        // property named FROM.
        if (SameWmiName(property, "FROM"))
            TWqlReader::Fail();
        query.Properties.push_back(property);
    } while (reader.Comma());
    reader.Keyword("FROM");
    query.ClassName = reader.Name();
    if (!reader.AtEnd())
        TWqlReader::Fail();
    return query;
}

} // namespace zt

/*
 * Splits, joins and tidies console text whose lines end in CR LF, LF or CR, with ASCII-only
 * trimming, case mapping and case-blind comparison, and looks up values in name=value lines.
 * SplitLines and JoinLines are the general pair. CrLfLines gives the same result as joining split
 * lines, but without building a vector of lines. It keeps a text whose every break is already CR
 * LF and only adds the final break when one is missing.
 */
#include "common/TextUtil.h"

#include <unordered_set>

#include <algorithm>

namespace zt {

namespace {

// The byte is read unsigned so that UTF-8 bytes from 0x80 up, which a signed char would make
// negative, are never counted as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A lone LF followed by a lone CR counts as two breaks: "a\n\rb" gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // A CR directly followed by LF is one break, so the LF is skipped here rather than
        // starting an empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

namespace {

// Every CR of the text followed by LF and every LF preceded by CR.
bool OnlyCrLfBreaks(std::string_view text) {
    // After a good CR LF the search resumes two bytes on. Any LF found then had no CR before it.
    // For "a\r\nb\n", the pair at 1 passes, and the LF at 4 fails.
    for (size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", at + 2))
        if (text[at] != '\r' || at + 1 >= text.size() || text[at + 1] != '\n')
            return false;
    return true;
}

// JoinLines(SplitLines(text)) in one pass: a text of a million short lines is copied once
// rather than held again as a million strings.
std::string JoinedCrLfLines(std::string_view text) {
    std::string joined;
    // Each lone CR or LF grows by one byte, and a final break may be added. The extra reserve is
    // an estimate only; going past it just makes the string grow.
    joined.reserve(text.size() + text.size() / 16 + 2);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        // With no break left, the rest of the text is the last line, and it still gets its CR LF
        // below.
        joined.append(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        joined += "\r\n";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return joined;
}

} // namespace

std::string CrLfLines(std::string_view text) { return CrLfLines(std::string(text)); }

// A file of CR LF lines is the common case: it stays as it is, with a last break added.
std::string CrLfLines(std::string&& text) {
    if (!OnlyCrLfBreaks(text))
        return JoinedCrLfLines(text);
    // An empty text stays empty, matching SplitLines, which gives no lines for it.
    if (!text.empty() && !text.ends_with("\r\n"))
        text += "\r\n";
    return std::move(text);
}

std::string NormalizeLineBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR already before the LF means CR LF, which is left alone; lone CRs are kept as they
        // are. "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

std::string TrimLeft(std::string_view text) {
    auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    return std::string(first, text.end());
}

std::string TrimRight(std::string_view text) {
    auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    return std::string(text.begin(), last);
}

std::string_view TrimmedView(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    // The backward scan stops at first, so an all-blank text is scanned only once and gives an
    // empty view.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), IsBlank).base();
    return text.substr(size_t(first - text.begin()), size_t(last - first));
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

std::string UpperCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
    return result;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
    return result;
}

bool SameText(std::string_view a, std::string_view b) {
    // Only ASCII letters fold; any other byte, including each byte of a UTF-8 character, must
    // match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

std::string LineName(std::string_view line) {
    size_t equals = line.find('=');
    // Only the first "=" splits the line: "a=b=c" has name "a" and value "b=c".
    return equals == std::string_view::npos ? std::string() : std::string(line.substr(0, equals));
}

std::string LineValue(std::string_view line) {
    size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
}

std::string ValueOfName(const std::vector<std::string>& lines, std::string_view name) {
    for (const auto& line : lines) {
        size_t equals = line.find('=');
        // An empty name matches a line that starts with "=". The empty result also stands for a
        // found line whose value is empty.
        if (equals != std::string::npos && SameText(std::string_view(line).substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return {};
}

void RemoveDuplicateStrings(std::vector<std::string>& list) {
    // Duplicates are exact byte matches, case included. The set holds its own copies, so moving
    // lines into kept leaves it intact.
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    for (auto& line : list)
        if (seen.insert(line).second)
            kept.push_back(std::move(line));
    list = std::move(kept);
}

} // namespace zt

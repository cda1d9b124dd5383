#include "console/core/Logs.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/RegistrySettings.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace zt {

namespace {

std::atomic<TErrorLogs*> g_errorLogs{nullptr};

std::mutex g_secretsMutex;
std::map<std::string, int> g_secrets; // secret -> number of registrations

const char* const kPasswordNames[] = {"password", "passwd", "pwd", "secret"};
const char kMask[] = "****";

bool IsPasswordName(const std::string& name) {
    const std::string lower = LowerCase(name);
    return std::any_of(std::begin(kPasswordNames), std::end(kPasswordNames),
                       [&](const char* word) { return lower.find(word) != std::string::npos; });
}

// Calls fn(name, value) for every "name=value" line of a settings text (CR LF, LF or CR).
template <class Fn>
void ForEachSetting(const std::string& text, Fn fn) {
    for (const std::string& line : SplitLines(text))
        if (line.find('=') != std::string::npos)
            fn(LineName(line), LineValue(line));
}

// A character of a text as the mask compares it: one code of its folded form (case, and for
// the form-decoded reading "+" as the blank it stands for; a character folds to up to three
// codes, each kept with the same origin), the bytes it came from in the original text, and
// whether it is a letter or digit (of any script).
struct TChar {
    unsigned Folded;
    size_t Begin, End;
    bool Word;
};

// Bytes that begin no valid UTF-8 sequence stand for themselves, above every code point.
constexpr unsigned kStrayByte = 0x110000;

// Turkish writes i and I as dotted i, dotless I and their dotless and dotted twins; full
// folding keeps dotless i apart and gives dotted I a combining dot. A secret typed in one
// of them and written back in another is the same to the mask: all four are "i".
unsigned MergeTurkishI(unsigned code) { return code == 0x130 || code == 0x131 ? 'i' : code; }

// Appends the codes code folds to. Full case folding, from Qt's Unicode tables: simple folding
// first ("ẞ" to "ß"), then the full upper case, which carries every folding of one character
// into several ("ß" to "SS", "ﬁ" to "FI"), then simple folding of each: a character and each
// of its case forms give the same codes ("straße", "STRASSE" and "STRAẞE" all "strasse").
template <class Append>
void Fold(unsigned code, bool formDecoded, Append append) {
    if (code >= kStrayByte)
        return append(code);
    if (formDecoded && code == '+')
        return append(' ');
    if (code < 0x80)
        return append(code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code);
    // Punctuation, symbols and the like have no case (the characters whose full case forms are
    // several are all letters): the common case of a message's quotes and dashes, kept cheap.
    if (!QChar::isLetter(char32_t(code)) && QChar::toCaseFolded(char32_t(code)) == code &&
        QChar::toUpper(char32_t(code)) == code)
        return append(code);
    const char32_t simple = QChar::toCaseFolded(char32_t(MergeTurkishI(code)));
    const QString upper = QString::fromUcs4(&simple, 1).toUpper();
    if (upper.size() == 1 || (upper.size() == 2 && upper[0].isHighSurrogate())) {
        // One character either way: its simple folding is its full one.
        return append(MergeTurkishI(simple));
    }
    for (const char32_t c : upper.toUcs4())
        append(MergeTurkishI(QChar::toCaseFolded(c)));
}

bool IsWordCode(unsigned code) {
    if (code < 0x80)
        return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    return code < kStrayByte && QChar::isLetterOrNumber(char32_t(code));
}

// The characters of bytes, folded. spans gives where each byte came from in the original text
// (null: byte k is the text's byte k).
std::vector<TChar> ReadChars(std::string_view bytes, const std::vector<std::pair<size_t, size_t>>* spans,
                             bool formDecoded) {
    std::vector<TChar> chars;
    chars.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        unsigned code = 0;
        size_t length = Utf8SequenceLength(bytes.substr(i), &code);
        if (length == 0) {
            code = kStrayByte + static_cast<unsigned char>(bytes[i]);
            length = 1;
        }
        const size_t begin = spans ? (*spans)[i].first : i;
        const size_t end = spans ? (*spans)[i + length - 1].second : i + length;
        i += length;
        // The combining dot of a dotted i written as two characters ("i" and U+0307, as the
        // dotted capital I lower-cases) belongs to its i.
        if (code == 0x307 && !chars.empty() && chars.back().Folded == 'i') {
            chars.back().End = end;
            continue;
        }
        const bool word = IsWordCode(code);
        Fold(code, formDecoded, [&](unsigned folded) { chars.push_back({folded, begin, end, word}); });
    }
    return chars;
}

// How many characters of the text chars were read from (a character folded to several codes
// counts once).
size_t SourceCharCount(const std::vector<TChar>& chars) {
    size_t count = 0;
    for (size_t i = 0; i < chars.size(); ++i)
        count += i == 0 || chars[i].Begin != chars[i - 1].Begin ? 1 : 0;
    return count;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A reading of a text in which a secret may stand encoded: its bytes, where each came from in
// the text, filled by a decoder that answers false when the text holds nothing it decodes.
using TSpans = std::vector<std::pair<size_t, size_t>>;

// Appends text[at, at + length) decoded as the bytes of decoded.
void AppendDecoded(std::string& bytes, TSpans& spans, std::string_view decoded, size_t at, size_t length) {
    for (const char c : decoded) {
        bytes += c;
        spans.emplace_back(at, at + length);
    }
}

// Decodes text through step, which answers how many of the text's bytes at i it took and what
// they decode to (0 where nothing is encoded: the byte stands for itself).
template <class Step>
bool DecodeWith(std::string_view text, std::string& bytes, TSpans& spans, Step step) {
    bool encoded = false;
    bytes.reserve(text.size());
    spans.reserve(text.size());
    std::string decoded;
    for (size_t i = 0; i < text.size();) {
        decoded.clear();
        const size_t taken = step(text, i, decoded);
        if (taken == 0) {
            AppendDecoded(bytes, spans, text.substr(i, 1), i, 1);
            ++i;
            continue;
        }
        AppendDecoded(bytes, spans, decoded, i, taken);
        encoded = true;
        i += taken;
    }
    return encoded;
}

// URL encoding: every "%XX" (either case of hex) taken as the byte it encodes; "+" is read as a
// blank by the form-decoded patterns themselves.
bool PercentDecoded(std::string_view text, std::string& bytes, TSpans& spans) {
    if (text.find_first_of("%+") == std::string_view::npos)
        return false; // the common case: nothing to decode, nothing to copy
    const bool plus = text.find('+') != std::string_view::npos;
    return DecodeWith(text, bytes, spans, [](std::string_view t, size_t i, std::string& out) -> size_t {
               if (t[i] != '%' || i + 2 >= t.size() || HexDigit(t[i + 1]) < 0 || HexDigit(t[i + 2]) < 0)
                   return 0;
               out += char(HexDigit(t[i + 1]) * 16 + HexDigit(t[i + 2]));
               return 3;
           }) ||
           plus;
}

// XML and HTML escapes: the five named entities and numeric character references.
bool XmlDecoded(std::string_view text, std::string& bytes, TSpans& spans) {
    // Nothing to read anew (the common case) unless an "&" has a ";" close after it.
    bool entity = false;
    for (size_t at = text.find('&'); at != std::string_view::npos && !entity; at = text.find('&', at + 1))
        entity = text.substr(at, 11).find(';') != std::string_view::npos;
    if (!entity)
        return false;
    return DecodeWith(text, bytes, spans, [](std::string_view t, size_t i, std::string& out) -> size_t {
        if (t[i] != '&')
            return 0;
        const size_t semicolon = t.find(';', i);
        if (semicolon == std::string_view::npos || semicolon - i > 10)
            return 0;
        const std::string_view name = t.substr(i + 1, semicolon - i - 1);
        static const std::pair<std::string_view, char> named[] = {
            {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
        for (const auto& [entity, c] : named)
            if (name == entity) {
                out += c;
                return semicolon + 1 - i;
            }
        if (name.size() < 2 || name[0] != '#')
            return 0;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        char32_t code = 0;
        for (const char c : name.substr(hex ? 2 : 1)) {
            const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0 || code > 0x10FFFF)
                return 0;
            code = code * (hex ? 16 : 10) + char32_t(digit);
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        out += QString::fromUcs4(&code, 1).toStdString();
        return semicolon + 1 - i;
    });
}

// SQL's (and CSV's) quoting: a quote inside a quoted text is written twice ('O''Brien').
bool DoubledQuotesDecoded(std::string_view text, std::string& bytes, TSpans& spans) {
    if (text.find("''") == std::string_view::npos && text.find("\"\"") == std::string_view::npos)
        return false;
    return DecodeWith(text, bytes, spans, [](std::string_view t, size_t i, std::string& out) -> size_t {
        if ((t[i] != '\'' && t[i] != '"') || i + 1 >= t.size() || t[i + 1] != t[i])
            return 0;
        out += t[i];
        return 2;
    });
}

// C-like escapes of what quotes a text (\" \' \\); a backslash before anything else is read as
// written ("\n" is another escape, "\!" a path's backslash before a "!").
bool BackslashDecoded(std::string_view text, std::string& bytes, TSpans& spans) {
    if (text.find('\\') == std::string_view::npos)
        return false;
    return DecodeWith(text, bytes, spans, [](std::string_view t, size_t i, std::string& out) -> size_t {
        if (t[i] != '\\' || i + 1 >= t.size() || (t[i + 1] != '\\' && t[i + 1] != '"' && t[i + 1] != '\''))
            return 0;
        out += t[i + 1];
        return 2;
    });
}

// The readings the mask searches besides the text as written, and whether "+" reads as a blank
// in each: the forms a server's, a library's or a URL's text may quote a password in.
struct TReading {
    bool (*Decode)(std::string_view text, std::string& bytes, TSpans& spans);
    bool FormDecoded;
};
constexpr TReading kReadings[] = {
    {PercentDecoded, true},
    {XmlDecoded, false},
    {DoubledQuotesDecoded, false},
    {BackslashDecoded, false},
};

// A registered secret as the mask looks for it: its characters folded for the plain and the
// form-decoded reading, each with the failure table of a linear (Knuth-Morris-Pratt) search.
struct TPattern {
    std::vector<unsigned> Codes;
    std::vector<size_t> Fallback; // length of the longest proper border of Codes[0..i]
};

struct TSecret {
    TPattern Plain, FormDecoded;
    // Shorter secrets are kept only where no letter or digit touches them: a password "e"
    // would otherwise cut every word of every message.
    bool Short = false;
    bool StartsWord = false, EndsWord = false;
};

constexpr size_t kShortSecret = 4; // characters

TPattern MakePattern(const std::vector<TChar>& chars) {
    TPattern pattern;
    for (const TChar& c : chars)
        pattern.Codes.push_back(c.Folded);
    pattern.Fallback.assign(pattern.Codes.size(), 0);
    for (size_t i = 1, k = 0; i < pattern.Codes.size(); ++i) {
        while (k > 0 && pattern.Codes[i] != pattern.Codes[k])
            k = pattern.Fallback[k - 1];
        if (pattern.Codes[i] == pattern.Codes[k])
            ++k;
        pattern.Fallback[i] = k;
    }
    return pattern;
}

TSecret MakeSecret(const std::string& secret) {
    const std::vector<TChar> plain = ReadChars(secret, nullptr, false);
    TSecret made;
    made.Plain = MakePattern(plain);
    made.FormDecoded = MakePattern(ReadChars(secret, nullptr, true));
    made.Short = SourceCharCount(plain) < kShortSecret;
    made.StartsWord = plain.front().Word;
    made.EndsWord = plain.back().Word;
    return made;
}

// Calls found(first) for every occurrence of pattern in text, overlapping ones too.
template <class Fn>
void FindAll(const std::vector<TChar>& text, const TPattern& pattern, Fn found) {
    const size_t m = pattern.Codes.size();
    for (size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i].Folded != pattern.Codes[k])
            k = pattern.Fallback[k - 1];
        if (text[i].Folded == pattern.Codes[k])
            ++k;
        if (k == m) {
            found(i + 1 - m);
            k = pattern.Fallback[m - 1];
        }
    }
}

// A password glued to its command-line switch ("-Pdb", "/pdb", as database tools take it): the
// switch's letter does not make it part of a word.
bool AfterPasswordSwitch(const std::vector<TChar>& text, size_t first) {
    return first >= 2 && text[first - 1].Folded == 'p' &&
           (text[first - 2].Folded == '-' || text[first - 2].Folded == '/') &&
           (first == 2 || !text[first - 3].Word);
}

bool StandsApart(const std::vector<TChar>& text, size_t first, size_t count, const TSecret& secret) {
    const size_t after = first + count;
    const bool left = first == 0 || !secret.StartsWord || !text[first - 1].Word ||
                      AfterPasswordSwitch(text, first);
    const bool right = after == text.size() || !secret.EndsWord || !text[after].Word;
    return left && right;
}

struct TSecretRange {
    size_t Begin, End;
};

void AddOccurrences(const std::vector<TChar>& text, const TSecret& secret, const TPattern& pattern,
                    std::vector<TSecretRange>& ranges) {
    const size_t count = pattern.Codes.size();
    FindAll(text, pattern, [&](size_t first) {
        if (!secret.Short || StandsApart(text, first, count, secret))
            ranges.push_back({text[first].Begin, text[first + count - 1].End});
    });
}

// The places of every registered secret in text: as written, in any letter case, and in each
// encoded reading.
std::vector<TSecretRange> SecretRanges(const std::string& text, const std::vector<TSecret>& secrets) {
    std::vector<TSecretRange> ranges;
    if (secrets.empty() || text.empty())
        return ranges;
    const std::vector<TChar> plain = ReadChars(text, nullptr, false);
    for (const TSecret& secret : secrets)
        AddOccurrences(plain, secret, secret.Plain, ranges);
    for (const TReading& reading : kReadings) {
        std::string bytes;
        TSpans spans;
        if (!reading.Decode(text, bytes, spans))
            continue;
        const std::vector<TChar> decoded = ReadChars(bytes, &spans, reading.FormDecoded);
        for (const TSecret& secret : secrets)
            AddOccurrences(decoded, secret, reading.FormDecoded ? secret.FormDecoded : secret.Plain, ranges);
    }
    return ranges;
}

// The value after "<password name> =" up to the next ";" or line break (over-masking is the
// safe side: a password may hold blanks and brackets). A value that begins with a secret found
// already ends with it: what follows is no part of it.
void AddPasswordValues(const std::string& text, std::vector<TSecretRange>& ranges) {
    const std::string lower = LowerCase(text);
    std::vector<size_t> secretBegins;
    secretBegins.reserve(ranges.size());
    for (const TSecretRange& range : ranges)
        secretBegins.push_back(range.Begin);
    std::sort(secretBegins.begin(), secretBegins.end());
    for (const char* word : kPasswordNames) {
        const std::string name(word);
        for (size_t at = lower.find(name); at != std::string::npos;) {
            size_t eq = at + name.size();
            while (eq < lower.size() && lower[eq] == ' ')
                ++eq;
            if (eq >= lower.size() || lower[eq] != '=') {
                at = lower.find(name, at + 1);
                continue;
            }
            size_t valueStart = eq + 1;
            while (valueStart < lower.size() && lower[valueStart] == ' ')
                ++valueStart;
            if (std::binary_search(secretBegins.begin(), secretBegins.end(), valueStart)) {
                at = lower.find(name, at + 1);
                continue;
            }
            size_t valueEnd = lower.find_first_of(";\r\n", valueStart);
            if (valueEnd == std::string::npos)
                valueEnd = lower.size();
            ranges.push_back({valueStart, valueEnd});
            // A name inside the value is masked with it.
            at = lower.find(name, std::max(at + 1, valueEnd));
        }
    }
}

// Each run of overlapping ranges becomes one mask; ranges back to back keep a mask each.
std::string Masked(const std::string& text, std::vector<TSecretRange> ranges) {
    if (ranges.empty())
        return text;
    std::sort(ranges.begin(), ranges.end(), [](const TSecretRange& a, const TSecretRange& b) {
        return a.Begin != b.Begin ? a.Begin < b.Begin : a.End > b.End;
    });
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    for (size_t i = 0; i < ranges.size();) {
        size_t end = ranges[i].End;
        size_t next = i + 1;
        while (next < ranges.size() && ranges[next].Begin < end) {
            end = std::max(end, ranges[next].End);
            ++next;
        }
        result.append(text, copied, ranges[i].Begin - copied);
        result += kMask;
        copied = end;
        i = next;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// The registered secrets ready for searching, remade under g_secretsMutex at every change and
// shared with the texts being masked meanwhile.
std::shared_ptr<const std::vector<TSecret>> g_searchable = std::make_shared<std::vector<TSecret>>();

void RemakeSearchableLocked() {
    auto searchable = std::make_shared<std::vector<TSecret>>();
    for (const auto& entry : g_secrets)
        searchable->push_back(MakeSecret(entry.first));
    g_searchable = std::move(searchable);
}

} // namespace

TErrorLogs::TErrorLogs(std::function<int()> maxCount) : maxCount_(std::move(maxCount)) {}

int TErrorLogs::Max() const {
    const int max = maxCount_ ? maxCount_() : GetSettings().MaxErrorCount;
    // A cap below one would keep nothing and, trimmed line by line, never end.
    return std::max(max, 1);
}

std::vector<std::string>& TErrorLogs::Log(bool isDataRetrieval) {
    return isDataRetrieval ? dataRetrieval_ : general_;
}

void TErrorLogs::Add(const std::string& connection, const std::string& message,
                     bool isDataRetrieval, TDateTime time) {
    std::string line = DayNumberText(time) + ";" + RedactSecrets(connection) + ";" +
                       RedactSecrets(message);
    const size_t max = static_cast<size_t>(Max());
    TLockGuard hold(lock_);
    std::vector<std::string>& log = Log(isDataRetrieval);
    log.push_back(std::move(line));
    // Once full, the newest lines go: the oldest entries of a run are the ones kept. The
    // general log falls back one line further, so its next entry is still kept.
    if (log.size() > max)
        log.resize(isDataRetrieval ? max : max - 1);
}

void TErrorLogs::CopyTo(bool isDataRetrieval, std::vector<std::string>& strings) const {
    TLockGuard hold(lock_);
    strings = isDataRetrieval ? dataRetrieval_ : general_;
}

void TErrorLogs::Clear(bool isDataRetrieval) {
    TLockGuard hold(lock_);
    Log(isDataRetrieval).clear();
}

TErrorLogs* ErrorLogsOrNull() { return g_errorLogs.load(std::memory_order_acquire); }

void SetErrorLogs(TErrorLogs* logs) { g_errorLogs.store(logs, std::memory_order_release); }

void RegisterSecret(const std::string& secret) {
    if (secret.empty())
        return;
    std::lock_guard hold(g_secretsMutex);
    if (++g_secrets[secret] == 1)
        RemakeSearchableLocked();
}

void UnregisterSecret(const std::string& secret) {
    std::lock_guard hold(g_secretsMutex);
    auto found = g_secrets.find(secret);
    if (found != g_secrets.end() && --found->second <= 0) {
        g_secrets.erase(found);
        RemakeSearchableLocked();
    }
}

void RegisterConnectionSecrets(const std::string& settingsText) {
    ForEachSetting(settingsText, [](const std::string& name, const std::string& value) {
        if (IsPasswordName(name))
            RegisterSecret(value);
    });
}

void UnregisterConnectionSecrets(const std::string& settingsText) {
    ForEachSetting(settingsText, [](const std::string& name, const std::string& value) {
        if (IsPasswordName(name))
            UnregisterSecret(value);
    });
}

std::string RedactSecrets(const std::string& text) {
    std::shared_ptr<const std::vector<TSecret>> secrets;
    {
        std::lock_guard hold(g_secretsMutex);
        secrets = g_searchable;
    }
    std::vector<TSecretRange> ranges = SecretRanges(text, *secrets);
    AddPasswordValues(text, ranges);
    return Masked(text, std::move(ranges));
}

} // namespace zt

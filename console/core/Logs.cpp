#include "console/core/Logs.h"

#include "common/TextUtil.h"
#include "console/core/RegistrySettings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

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

// Characters that end a value in a log text. A secret is a value: it is masked where it stands
// whole between two of these (or the text's ends), never inside a longer word, so a short
// password does not cut every name and message that happens to contain it.
bool IsValueDelimiter(char c) {
    // "@", "/", "\\" and "&" part the fields of addresses and paths ("user:secret@host").
    static constexpr std::string_view delimiters = " \t\r\n=;:,'\"()[]{}<>|@/\\&";
    return delimiters.find(c) != std::string_view::npos;
}

// A full stop, question or exclamation mark that ends a sentence also ends the value before it.
bool EndsValue(const std::string& text, size_t at) {
    if (at >= text.size() || IsValueDelimiter(text[at]))
        return true;
    const bool sentenceMark = text[at] == '.' || text[at] == '!' || text[at] == '?';
    return sentenceMark && (at + 1 == text.size() || IsValueDelimiter(text[at + 1]));
}

// Masks each run of back-to-back occurrences of secret that stands whole.
void MaskWholeValues(std::string& text, const std::string& secret) {
    size_t at = text.find(secret);
    while (at != std::string::npos) {
        size_t end = at + secret.size();
        while (text.compare(end, secret.size(), secret) == 0)
            end += secret.size();
        const bool whole = (at == 0 || IsValueDelimiter(text[at - 1])) && EndsValue(text, end);
        if (!whole) {
            at = text.find(secret, at + 1);
            continue;
        }
        const size_t count = (end - at) / secret.size();
        std::string masks;
        for (size_t i = 0; i < count; ++i)
            masks += kMask;
        text.replace(at, end - at, masks);
        at = text.find(secret, at + masks.size());
    }
}

// The value after "<password name> =" up to the next ";" or line break becomes the mask
// (over-masking is the safe side: a password may hold blanks and brackets).
void MaskPasswordValues(std::string& text) {
    std::string lower = LowerCase(text);
    for (const char* word : kPasswordNames) {
        const std::string name(word);
        for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
            size_t eq = at + name.size();
            while (eq < lower.size() && lower[eq] == ' ')
                ++eq;
            if (eq >= lower.size() || lower[eq] != '=')
                continue;
            size_t valueStart = eq + 1;
            while (valueStart < lower.size() && lower[valueStart] == ' ')
                ++valueStart;
            size_t valueEnd = lower.find_first_of(";\r\n", valueStart);
            if (valueEnd == std::string::npos)
                valueEnd = lower.size();
            // A registered secret already masked here: what follows it is no part of it.
            if (text.compare(valueStart, std::strlen(kMask), kMask) == 0)
                continue;
            text.replace(valueStart, valueEnd - valueStart, kMask);
            lower.replace(valueStart, valueEnd - valueStart, kMask);
        }
    }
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
    ++g_secrets[secret];
}

void UnregisterSecret(const std::string& secret) {
    std::lock_guard hold(g_secretsMutex);
    auto found = g_secrets.find(secret);
    if (found != g_secrets.end() && --found->second <= 0)
        g_secrets.erase(found);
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
    std::string result = text;
    {
        std::lock_guard hold(g_secretsMutex);
        // Longest first, so a secret that contains another is masked whole.
        std::vector<const std::string*> secrets;
        for (const auto& entry : g_secrets)
            secrets.push_back(&entry.first);
        std::sort(secrets.begin(), secrets.end(),
                  [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
        for (const std::string* secret : secrets)
            MaskWholeValues(result, *secret);
    }
    MaskPasswordValues(result);
    return result;
}

} // namespace zt

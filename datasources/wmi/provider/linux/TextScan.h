#pragma once
// Small allocation-free helpers for the line-and-column texts of /proc and /sys.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zt::linuxwmi {

// Calls f(line) for every line, without its line break.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        f(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whitespace-separated fields of a line.
inline std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The first fields of a line into fields (as many as it holds); answers how many were found.
template <size_t N>
size_t FirstFields(std::string_view line, std::array<std::string_view, N>& fields) {
    size_t count = 0, i = 0;
    while (count < N) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i == start)
            break;
        fields[count++] = line.substr(start, i - start);
    }
    return count;
}

template <class T>
std::optional<T> ParseNumber(std::string_view text, int base = 10) {
    T value {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

inline uint64_t NumberOr0(std::string_view text) { return ParseNumber<uint64_t>(text).value_or(0); }

} // namespace zt::linuxwmi

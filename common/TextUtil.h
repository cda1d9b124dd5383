#pragma once
// Small text routines the console and the plug-ins share. Text is UTF-8; case folding is
// ASCII only, which is all that names, keys and keywords need.
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// The lines of a text, broken at CR LF, a lone LF or a lone CR. A break at the very end
// gives no empty last line ("a\r\n" is one line, "a\r\n\r\n" two, "" none).
std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF, the last one too.
std::string JoinLines(const std::vector<std::string>& lines);

// The text as the console reads and writes files: its lines, each ended by CR LF
// (JoinLines(SplitLines(text))).
std::string CrLfLines(std::string_view text);
// The same, taking the text over: a file read whose breaks are all CR LF is not copied.
std::string CrLfLines(std::string&& text);

// Every LF that does not follow a CR becomes CR LF; nothing else changes.
std::string NormalizeLineBreaks(std::string_view text);

// Without blanks and control characters (anything up to ' ') at either end.
std::string Trim(std::string_view text);
// Trim's text as a part of the given one, for a reader that only looks at it.
std::string_view TrimmedView(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// Lines of the form name=value: the name is the text before the first "=", the value the
// text after it. A line without "=" has an empty name and value.
std::string LineName(std::string_view line);
std::string LineValue(std::string_view line);

// The value of the first line whose name equals name, ignoring case; empty when none.
std::string ValueOfName(const std::vector<std::string>& lines, std::string_view name);

// Later copies removed, the first occurrence kept in place.
void RemoveDuplicateStrings(std::vector<std::string>& list);

} // namespace zt

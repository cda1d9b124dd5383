/*
 * Turns doubles into text without the C locale. ToDecimal writes a value as up to 15 significant
 * digits and an exponent, RoundDigits cuts that digit string with half-up rounding, and DigitAt
 * reads it with zeros padded on both sides. FormatFloat splits the pattern into sections on
 * unquoted semicolons, picks one by the value's sign, parses it into a TSection and lays the
 * digits out in fixed or scientific form between the section's literal text. FloatToStr is the
 * fallback for empty patterns, non-finite values and fixed values of 1E18 or more.
 */
#include "console/widgets/FormatFloat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

namespace zt {

namespace {

constexpr int SignificantDigits = 15;

// A non-negative finite value as decimal digits: value = 0.Digits x 10^Exponent.
struct TDecimal {
    // Example: 123.45 is Digits "12345" with Exponent 3; 0.005 is "5" with Exponent -2.
    std::string Digits; // no leading zero; empty for zero
    int Exponent = 0;
};

TDecimal ToDecimal(double value) {
    TDecimal result;
    if (value == 0)
        return result;
    // to_chars rounds as printf's "%.14e" does, without the locale and format parsing: every
    // value a widget shows comes through here.
    char text[40];
    // Precision 14 after the point gives 15 significant digits; the last byte is kept free for the
    // terminator written next.
    const auto written = std::to_chars(text, text + sizeof text - 1, std::fabs(value),
                                       std::chars_format::scientific, SignificantDigits - 1);
    *written.ptr = '\0';
    const char* e = std::strchr(text, 'e');
    result.Digits.reserve(SignificantDigits);
    for (const char* c = text; c < e; ++c)
        if (*c != '.')
            result.Digits += *c;
    // to_chars writes d.ddde+x, which is 0.dddd x 10^(x+1): 1.2345e+02 gives Exponent 3.
    result.Exponent = std::atoi(e + 1) + 1;
    // An exact value such as 100 ends as Digits "1" with Exponent 3.
    while (!result.Digits.empty() && result.Digits.back() == '0')
        result.Digits.pop_back();
    return result;
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundDigits(TDecimal& d, int keep) {
    // A negative keep means the value lies wholly below the last kept place, so it rounds to zero.
    if (keep < 0) {
        d = {};
        return;
    }
    if (keep >= int(d.Digits.size()))
        return;
    // Only the first dropped digit decides: "125" kept to 2 digits gives "13".
    const bool up = d.Digits[size_t(keep)] >= '5';
    d.Digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        // Carry: trailing 9s turn to 0 and the next digit up is incremented; "999" kept to 2
        // becomes "1" with Exponent one higher.
        while (i >= 0 && d.Digits[size_t(i)] == '9')
            d.Digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.Digits[size_t(i)];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    // Zero has one form, empty digits with Exponent 0, which callers test through Digits.empty().
    if (d.Digits.empty())
        d.Exponent = 0;
}

// Digit i of the number counted from the first digit of 0.Digits (0 beyond the digits).
char DigitAt(const TDecimal& d, int i) { return i >= 0 && i < int(d.Digits.size()) ? d.Digits[size_t(i)] : '0'; }

// Example: "1234567" gives "1,234,567"; a comma goes before each digit whose remaining count is a
// multiple of three.
std::string GroupThousands(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Trailing zeros go only down to minDigits, the fraction place of the last '0' placeholder.
std::string TrimFraction(std::string fraction, int minDigits) {
    while (int(fraction.size()) > minDigits && fraction.back() == '0')
        fraction.pop_back();
    return fraction;
}

// One parsed section of a pattern.
struct TSection {
    std::string Prefix, Suffix; // text before the first and after the last number part
    // MinInt counts integer places from the first '0' to the point: "#0#" gives 3 placeholders and
    // MinInt 2.
    int IntPlaceholders = 0, MinInt = 0;
    // MinFrac is the place of the last '0' after the point: ".0#0#" gives 4 placeholders and
    // MinFrac 3.
    int FracPlaceholders = 0, MinFrac = 0;
    bool Thousands = false;
    bool Scientific = false;
    bool ExpPlusSign = false;
    char ExpLetter = 'E';
    int ExpDigits = 0;
};

TSection ParseSection(const std::string& s) {
    TSection section;
    bool seenNumber = false, seenPoint = false;
    int firstZeroBeforePoint = -1, placeholdersBeforePoint = 0;
    // Literal text goes to Prefix until the first placeholder or point, then to Suffix, so text
    // between number parts also lands in Suffix.
    std::string* text = &section.Prefix;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            // An unclosed quote takes the rest of the section as literal text.
            const size_t end = s.find(c, i + 1);
            *text += s.substr(i + 1, (end == std::string::npos ? s.size() : end) - i - 1);
            i = end == std::string::npos ? s.size() : end;
        } else if (c == '0' || c == '#') {
            // Once the exponent is parsed, further '0' or '#' are not counted as digit places.
            if (!section.Scientific) {
                if (seenPoint) {
                    ++section.FracPlaceholders;
                    if (c == '0')
                        section.MinFrac = section.FracPlaceholders;
                } else {
                    if (c == '0' && firstZeroBeforePoint < 0)
                        firstZeroBeforePoint = placeholdersBeforePoint;
                    ++placeholdersBeforePoint;
                }
            }
            seenNumber = true;
            text = &section.Suffix;
        } else if (c == '.' && !seenPoint && !section.Scientific) {
            seenPoint = seenNumber = true;
            text = &section.Suffix;
        } else if (c == ',' && !section.Scientific) {
            section.Thousands = true;
        } else if ((c == 'E' || c == 'e') && seenNumber && !section.Scientific && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            // 'E' or 'e' is an exponent only after a placeholder and when a sign follows;
            // otherwise it falls through as literal text.
            section.Scientific = true;
            section.ExpLetter = c;
            section.ExpPlusSign = s[i + 1] == '+';
            i += 2;
            while (i < s.size() && s[i] == '0') {
                ++section.ExpDigits;
                ++i;
            }
            // Steps back one because the loop's ++i then lands on the first character after the
            // exponent zeros.
            --i;
        } else {
            *text += c;
        }
    }
    section.IntPlaceholders = placeholdersBeforePoint;
    // Example: "#,##0" has 4 placeholders with the first '0' at index 3, so MinInt is 1.
    section.MinInt = firstZeroBeforePoint < 0 ? 0 : placeholdersBeforePoint - firstZeroBeforePoint;
    return section;
}

std::string FixedNumber(const TSection& section, double value) {
    TDecimal d = ToDecimal(value);
    // Rounds at the last fraction place: 3.14159 with "0.00" has Exponent 1, keeps 3 digits and
    // gives "314".
    RoundDigits(d, d.Exponent + section.FracPlaceholders);
    std::string whole;
    // A value below 1 has Exponent 0 or less, so whole is empty until MinInt zeros fill it.
    for (int i = 0; i < d.Exponent; ++i)
        whole += DigitAt(d, i);
    while (int(whole.size()) < section.MinInt)
        whole.insert(whole.begin(), '0');
    if (section.Thousands)
        whole = GroupThousands(whole);
    std::string fraction;
    for (int i = 0; i < section.FracPlaceholders; ++i)
        fraction += DigitAt(d, d.Exponent + i);
    fraction = TrimFraction(fraction, section.MinFrac);
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::string ScientificNumber(const TSection& section, double value) {
    // A pattern with no integer placeholder still shows one digit before the point.
    const int intDigits = std::max(1, section.IntPlaceholders);
    TDecimal d = ToDecimal(value);
    RoundDigits(d, intDigits + section.FracPlaceholders);
    // Example: 12345 with "0.00E+00" keeps "123" with Exponent 5, so the exponent is 5-1 = 4 and
    // the text 1.23E+04.
    const int exponent = d.Digits.empty() ? 0 : d.Exponent - intDigits;
    std::string whole, fraction;
    for (int i = 0; i < intDigits; ++i)
        whole += DigitAt(d, i);
    for (int i = 0; i < section.FracPlaceholders; ++i)
        fraction += DigitAt(d, intDigits + i);
    fraction = TrimFraction(fraction, section.MinFrac);
    std::string expText = std::to_string(std::abs(exponent));
    // Zero-padded to the count of exponent '0's, but never beyond 4 places.
    while (int(expText.size()) < std::min(section.ExpDigits, 4))
        expText.insert(expText.begin(), '0');
    const char* sign = exponent < 0 ? "-" : section.ExpPlusSign ? "+" : "";
    return (fraction.empty() ? whole : whole + "." + fraction) + section.ExpLetter + sign + expText;
}

// Only the mantissa counts, so a negative value that rounds to all zeros, such as -0.001 with
// "0.00", gets no minus sign.
bool AllZero(const std::string& number) {
    for (char c : number)
        if (c >= '1' && c <= '9')
            return false;
        else if (c == 'E' || c == 'e')
            break;
    return true;
}

std::vector<std::string> SplitSections(const std::string& format) {
    // Starts with one empty section, so a pattern without ';' yields exactly one.
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : format) {
        if (quote != 0) {
            // Inside quotes a ';' is literal; quote characters are kept so ParseSection still sees
            // the quoted text.
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

} // namespace

std::string FloatToStr(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    const TDecimal d = ToDecimal(value);
    if (d.Digits.empty())
        return "0";
    const std::string sign = value < 0 ? "-" : "";
    // Example: 1.5e20 has Exponent 21, above 15, so it gives "1.5E20".
    if (d.Exponent > SignificantDigits || std::fabs(value) < 0.00001) {
        const std::string rest = d.Digits.substr(1);
        const int exponent = d.Exponent - 1;
        return sign + d.Digits.substr(0, 1) + (rest.empty() ? "" : "." + rest) + "E" + std::to_string(exponent);
    }
    // Example: 0.00012 has Digits "12" with Exponent -3, giving "0.00012".
    if (d.Exponent <= 0)
        return sign + "0." + std::string(size_t(-d.Exponent), '0') + d.Digits;
    std::string whole, fraction;
    for (int i = 0; i < d.Exponent; ++i)
        whole += DigitAt(d, i);
    if (int(d.Digits.size()) > d.Exponent)
        fraction = d.Digits.substr(size_t(d.Exponent));
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

std::string FormatFloat(const std::string& format, double value) {
    if (format.empty() || !std::isfinite(value))
        return FloatToStr(value);
    const std::vector<std::string> sections = SplitSections(format);
    size_t index = 0;
    // A zero value with only two sections uses section 0, never the negative one.
    if (value < 0 && sections.size() > 1 && !sections[1].empty())
        index = 1;
    else if (value == 0 && sections.size() > 2 && !sections[2].empty())
        index = 2;
    const TSection section = ParseSection(sections[index]);
    if (!section.Scientific && std::fabs(value) >= 1e18)
        return FloatToStr(value);
    const std::string number = section.Scientific ? ScientificNumber(section, value) : FixedNumber(section, value);
    // The minus comes only with section 0; a chosen negative section supplies its own sign text.
    const bool minus = value < 0 && index == 0 && !AllZero(number);
    return (minus ? "-" : "") + section.Prefix + number + section.Suffix;
}

} // namespace zt

/*
 * Supplies a table of passwords, message templates with a slot for the password, and the text a
 * log writer must produce from each pair. SecretSamples ties these together: for each context it
 * fills every form from SecretForms into the template with FillSlot, and pairs the result with
 * ExpectedMasked. ExpectedMasked masks each slot as four stars unless a short password sits glued
 * inside a word. The tables are function-local statics, built on the first call and shared by
 * reference.
 */
#include "tests/support/SecretTable.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

namespace zt::test {

// Text outside ASCII is written as UTF-8 byte escapes, with the readable form given in the comment
// beside it.
const std::vector<std::string>& TablePasswords() {
    static const std::vector<std::string> passwords = {
        "q", "7", "db", "42", "a.b", "\xC2\xABx\xC2\xBB" /* «x» */, "p@ss", "1234", "abab",
        "^$|\\", "a$b#c", "x y%z", "dragon", "123456", "letmein", "p\xC3\xA4ssw\xC3\xB6rd" /* pässwörd */,
        "p4ss.w0rd", "0123456789", "Tr0ub4dor&3", "hunter2hunt3", "s3cr3t-s3cr3t", "a.b*c+d?(e)[f]",
        "!#$%&'()*+,-./:", "correcthorsebatt",
        // Case forms of several characters (ß upper-cases to SS), Turkish dotted and dotless i,
        // and quotes and ampersands that SQL, XML and C-like texts escape.
        "Gr\xC3\xBC\xC3\x9F" "e1" /* Grüße1 */, "stra\xC3\x9F" "e" /* straße */,
        "\xC3\x87" "a\xC4\x9Fr\xC4\xB1\xC4\xB0\xC5\x9E" "1" /* ÇağrıİŞ1 */, "O'Brien1", "say \"no\" & <go>"};
    return passwords;
}

// Each template marks the password with the slot, some of them several times. The last three set
// Glued and put the slot between letters or digits on both sides.
const std::vector<TSecretContext>& SecretContexts() {
    static const std::vector<TSecretContext> contexts = {
        {"<P>"},
        {"Login failed for user 'bob' with '<P>'."},
        {"Login failed: \"<P>\""},
        {"the password <P>..."},
        {"tried \xE2\x80\x98<P>\xE2\x80\x99 and \xE2\x80\x9C<P>\xE2\x80\x9D"}, // ‘ ’ “ ”
        {"\xC2\xAB<P>\xC2\xBB"},                                                  // « »
        {"\xE2\x80\x9E<P>\xE2\x80\x9C \xE2\x80\xB9<P>\xE2\x80\xBA"},              // „ “ ‹ ›
        {"run `<P>` again"},
        {"run -U bob -P<P> -S srv1"},
        {"run -U bob -P <P> -S srv1"},
        {"run /U bob /p<P>"},
        {"*<P>*"},
        {"<P>-1"},
        {"$<P>"},
        {"#<P>"},
        {"~<P>"},
        {"+<P>"},
        {"%<P>"},
        {"_<P>_"},
        {"=<P>|<P>|<P>^"},
        {"(<P>) [<P>] {<P>} <<P>>"},
        {"<P>! <P>? <P>. <P>, <P>; <P>:"},
        {"\\<P>\\ /<P>/"},
        {"tds://bob:<P>@srv1/x"},
        {"tds://bob%3A<P>%40srv1/x"},
        {"GET /login?user=bob&pwd=<P>"},
        {"Refresh took <P> s"},
        {"\t<P>\t"},
        {"\xC2\xA0<P>\xC2\xA0 \xE2\x80\x94<P>\xE2\x80\x94 \xC2\xB7<P>\xC2\xB7"}, // nbsp, em dash, middle dot
        {"\xE3\x80\x8C<P>\xE3\x80\x8D"},                                          // 「 」
        {"abc<P>xyz", true},
        {"2<P>2", true},
        {"\xC3\xA9<P>\xC3\xA9", true}, // é on both sides
    };
    return contexts;
}

namespace {

// Encodes byte by byte, so a multi-byte UTF-8 character becomes several %XX groups. Example: a
// blank becomes %20, or + when plusForBlank is set; '@' (0x40) becomes %40.
std::string PercentEncoded(const std::string& text, bool upperHex, bool plusForBlank) {
    const char* digits = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved)
            encoded += c;
        else if (plusForBlank && byte == ' ')
            encoded += '+';
        else
            encoded += {'%', digits[byte >> 4], digits[byte & 15]};
    }
    return encoded;
}

// Checks the character through QChar, so letters and digits outside ASCII count as word characters
// too.
bool IsWordStart(const std::string& text, bool atEnd) {
    const QString s = QString::fromStdString(text);
    const QChar c = atEnd ? s.back() : s.front();
    return c.isLetterOrNumber();
}

} // namespace

// Every character of text found in escapes replaced by its escape.
std::string Escaped(const std::string& text, const std::vector<std::pair<char, std::string>>& escapes) {
    std::string escaped;
    for (const char c : text) {
        // Does a linear search of the escape list for each character, and characters not listed
        // pass through unchanged. Example: O'Brien with the SQL pair becomes O''Brien.
        const auto found = std::find_if(escapes.begin(), escapes.end(), [c](const auto& e) { return e.first == c; });
        escaped += found == escapes.end() ? std::string(1, c) : found->second;
    }
    return escaped;
}

// Case mapping goes through QString, so letters outside ASCII change case as well. A digits-only
// password such as 1234 yields a single form, because its case forms, encodings and escapes all
// equal the typed text.
std::vector<std::string> SecretForms(const std::string& password) {
    const QString typed = QString::fromStdString(password);
    std::vector<std::string> forms = {password,
                                      typed.toUpper().toStdString(),
                                      typed.toLower().toStdString(),
                                      PercentEncoded(password, true, false),
                                      PercentEncoded(password, false, true),
                                      Escaped(password, {{'\'', "''"}}),
                                      Escaped(password, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"},
                                                         {'"', "&quot;"}, {'\'', "&apos;"}}),
                                      Escaped(password, {{'\\', "\\\\"}, {'"', "\\\""}, {'\'', "\\'"}})};
    // Removes repeats while keeping the first occurrence of each form in its original order.
    std::vector<std::string> unique;
    for (const std::string& form : forms)
        if (std::find(unique.begin(), unique.end(), form) == unique.end())
            unique.push_back(form);
    return unique;
}

// Searches the template, not the growing output, so a value that itself holds <P> is never
// replaced. Example: "(<P>) [<P>]" filled with "ab" gives "(ab) [ab]", and a template without a
// slot comes back unchanged.
std::string FillSlot(const std::string& templ, const std::string& value) {
    std::string filled;
    const std::string slot = SecretSlot;
    size_t from = 0;
    for (size_t at = templ.find(slot); at != std::string::npos; at = templ.find(slot, from)) {
        filled.append(templ, from, at - from);
        filled += value;
        from = at + slot.size();
    }
    filled.append(templ, from, std::string::npos);
    return filled;
}

std::string ExpectedMasked(const TSecretContext& context, const std::string& password,
                           const std::string& form) {
    // Counts code points rather than bytes, so a short password made of multi-byte letters still
    // counts as short.
    const bool shortOne = QString::fromStdString(password).toUcs4().size() < 4;
    const bool partOfWord = shortOne && (IsWordStart(password, false) || IsWordStart(password, true));
    std::string templ = context.Template;
    // Accepted: a password ending in a backslash, written as typed (not escaped) before a
    // backslash of the text, reads as its own backslash-escaped form there: the mask takes that
    // backslash too.
    if (form.ends_with('\\') && !form.ends_with("\\\\"))
        for (size_t at = templ.find("<P>\\"); at != std::string::npos; at = templ.find("<P>\\", at))
            templ.erase(at + 3, 1);
    // Only a glued context with a short password whose first or last character is a letter or
    // digit keeps the form as written. Example: q in abc<P>xyz stays abcqxyz, while dragon there
    // gives abc****xyz.
    return FillSlot(templ, context.Glued && partOfWord ? form : "****");
}

std::vector<TSecretSample> SecretSamples(const std::string& password) {
    std::vector<TSecretSample> samples;
    for (const TSecretContext& context : SecretContexts()) {
        const QString fixed = QString::fromStdString(FillSlot(context.Template, ""));
        // This check is non-fatal: it marks the running test as failed, but the samples are still
        // built and returned.
        EXPECT_FALSE(fixed.contains(QString::fromStdString(password), Qt::CaseInsensitive))
            << "template " << context.Template << " holds " << password;
        // Produces one sample per context and form. The Name quotes all three parts so that a
        // failure points at the exact combination.
        for (const std::string& form : SecretForms(password))
            samples.push_back({"password \"" + password + "\" as \"" + form + "\" in \"" + context.Template + "\"",
                               FillSlot(context.Template, form), ExpectedMasked(context, password, form)});
    }
    return samples;
}

// Every writer must return each line unchanged. The quotes, the percent-encoded URL, the word
// Password and the empty line show that masking touches nothing but known passwords.
const std::vector<std::string>& LinesWithoutSecrets() {
    static const std::vector<std::string> lines = {
        "An error occured while refreshing all metrics: The RPC server is unavailable.",
        "An error occured while retrieving metric bounds (max):\r\nThe bound \"n/a\" is not a number.",
        "Connect did not return within 30 s: datasource \"WMI\" is given up and gets no further calls "
        "until the program ends.",
        "Server; Performance; Processor; PercentProcessorTime; _Total = 12.5",
        "[GetValue]; E2E; TestDatasource; Data;CPU;Load; = 89.5",
        "Password is wrong",
        "Login for user 'bob' on srv1:1433 refused (code 18456, state 8).",
        "\xC2\xAB" "Fen\xC3\xAAtre\xC2\xBB ferm\xC3\xA9" "e \xE2\x80\x94 \xE2\x80\x98ok\xE2\x80\x99",
        "http://srv1/x?user=bob&mode=ro%20only+fast",
        "",
    };
    return lines;
}

} // namespace zt::test

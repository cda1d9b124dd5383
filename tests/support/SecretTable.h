#pragma once
// Passwords and the texts they turn up in, for the tests that pass them through every writer of
// logs and reports: passwords of 1 to 16 characters (common words, digits only, punctuation and
// letters outside ASCII), each in the forms a message may carry it, and message templates of
// every kind of punctuation and quote around it.
#include <string>
#include <vector>

namespace zt::test {

// Stands for the password in a template.
inline constexpr char SecretSlot[] = "<P>";

struct TSecretContext {
    std::string Template;
    // The password glued between letters or digits: a short one (under four characters, its own
    // edges letters or digits) is then left as it is, as part of the word.
    bool Glued = false;
};

const std::vector<std::string>& TablePasswords();
const std::vector<TSecretContext>& SecretContexts();

// The password as typed, in upper and in lower case (full case mapping: "ß" upper-cases to
// "SS"), URL-encoded with upper- and lower-case hex (the second with "+" for a blank), and with
// its quotes doubled as SQL quotes them, XML-escaped and backslash-escaped, without repeats.
std::vector<std::string> SecretForms(const std::string& password);

// The template with every slot replaced by value.
std::string FillSlot(const std::string& templ, const std::string& value);

// What a writer must keep of the template filled with a form of password.
std::string ExpectedMasked(const TSecretContext& context, const std::string& password,
                           const std::string& form);

struct TSecretSample {
    std::string Name;     // password, form and template, for a failure message
    std::string Message;  // as written
    std::string Expected; // as a writer must keep it
};
// Every form of password in every context (a template that holds a copy of the password of its
// own fails the calling test: the table would be unsound).
std::vector<TSecretSample> SecretSamples(const std::string& password);

// Messages that hold none of the table's passwords: every writer keeps them as they are.
const std::vector<std::string>& LinesWithoutSecrets();

} // namespace zt::test

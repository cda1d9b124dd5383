#pragma once
// What a call throws, as text: the tests of failures that read the message.
#include <exception>
#include <functional>
#include <string>

namespace zt::test {

// The exception's text, or "(no failure)" when the call returned.
inline std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace zt::test

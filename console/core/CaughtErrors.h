#pragma once
// For the few catch-all blocks that must not let an error go on (a teardown that has to reach
// its end, a step a cycle always completes): the error is logged, never dropped unseen.
#include <string>

namespace zt {

// Inside a catch block: adds "<where>: <what>" to the general error log under the connection's
// name ("" for none); an error that is no std::exception reads "unknown error". Never throws.
void LogCaughtError(const std::string& where, const std::string& connection = "") noexcept;

} // namespace zt

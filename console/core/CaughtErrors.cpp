#include "console/core/CaughtErrors.h"

#include "console/core/MiscFuncts.h"

#include <exception>

namespace zt {

void LogCaughtError(const std::string& where, const std::string& connection) noexcept {
    try {
        std::string what = "unknown error";
        try {
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            // what says "unknown error"
        }
        TMiscFuncts::LogGeneralErrorFor(connection, where + ": " + what);
    } catch (...) {
        // The log itself failed (out of memory, say): there is nowhere left to report it.
    }
}

} // namespace zt

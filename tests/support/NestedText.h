#pragma once
// Text nested deeper than any real file: for the readers' refusals and their timing.
#include <string>

namespace zt::test {

// open depth times, then close as often.
inline std::string Nested(const std::string& open, const std::string& close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace zt::test

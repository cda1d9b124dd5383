#pragma once
// The one check for file and key names made from outside text (connection names, package
// names, archive entries): such a name must stay a single component inside its folder.
#include <string>

namespace zt {

// True when name is a single, harmless path component. Otherwise false, with the reason
// (a sentence ending in ".") in *why when given: empty, an absolute path, a separator
// ("/" or "\"), "..", a control character, or a leading dot.
bool IsSafeFileName(const std::string& name, std::string* why = nullptr);

} // namespace zt

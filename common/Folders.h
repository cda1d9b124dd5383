#pragma once
// Folders every deliverable may need, without Qt.
#include <string>

namespace zt {

// The folder for temporary files, ending in "/": $TMPDIR, else /tmp, else /var/tmp, the first
// that exists or can be created. Throws std::runtime_error "TempFolder: <reason>" when none
// can be had.
std::string TempFolder();

} // namespace zt

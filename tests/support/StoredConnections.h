#pragma once
// How a test's failure message shows a stored connection: name and package apart, so a name
// holding "=" reads as what it is.
#include "console/core/RegistrySettings.h"

#include <ostream>

namespace zt {

inline void PrintTo(const TStoredConnection& connection, std::ostream* out) {
    *out << "{\"" << connection.Name << "\", \"" << connection.Package << "\"}";
}

} // namespace zt

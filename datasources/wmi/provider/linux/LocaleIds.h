#pragma once
// The Windows language identifier (LCID) of a POSIX locale name ("de_CH.UTF-8" -> 0x0807), for
// the languages whose names the datasource shows. A locale with a language but an unlisted
// territory gets the language's first listed identifier; "C", "POSIX" and unknown languages get
// none.
#include <optional>
#include <string>

namespace zt::linuxwmi {

std::optional<int> LcidOfLocale(const std::string& locale);

} // namespace zt::linuxwmi

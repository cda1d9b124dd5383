/*
 * Checks a name from outside text against its rules in a fixed order, so the reason given is that
 * of the first rule the name breaks.
 */
#include "common/FileNameCheck.h"

namespace zt {

namespace {

// Stores the reason only when the caller asked for one and always answers false, so each check can
// return through it.
bool Refuse(std::string* why, const char* reason) {
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool IsSafeFileName(const std::string& name, std::string* why) {
    if (name.empty())
        return Refuse(why, "The name is empty.");
    if (name.front() == '/' || name.front() == '\\')
        return Refuse(why, "The name is an absolute path.");
    if (name.find_first_of("/\\") != std::string::npos)
        return Refuse(why, "The name contains a path separator.");
    if (name.find("..") != std::string::npos)
        return Refuse(why, "The name contains \"..\".");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return Refuse(why, "The name contains a control character.");
    if (name.front() == '.')
        return Refuse(why, "The name begins with a dot.");
    return true;
}

} // namespace zt

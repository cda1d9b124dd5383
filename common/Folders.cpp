#include "common/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace zt {

namespace {

// True when path is a folder now, creating it (and missing parents) when needed.
bool HaveFolder(const std::string& path, int& code) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        code = ENOTDIR;
        return false;
    }
    size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !HaveFolder(path.substr(0, slash), code))
        return false;
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    code = errno;
    return false;
}

} // namespace

std::string TempFolder() {
    std::vector<std::string> candidates;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        candidates.emplace_back(tmpdir);
    candidates.emplace_back("/tmp");
    candidates.emplace_back("/var/tmp");
    int code = ENOENT;
    for (std::string folder : candidates) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (HaveFolder(folder, code))
            return folder == "/" ? folder : folder + "/";
    }
    throw std::runtime_error(std::string("TempFolder: ") + std::strerror(code));
}

} // namespace zt

/*
 * Finds a shared temporary folder, makes this user's private folder inside it, and writes files
 * there by creating a new file and renaming it over the target. Each writer reopens the private
 * folder through OpenPrivateFolder, which refuses a link, another user's folder, and one it cannot
 * close to others, so the checks are made again at each use and not only when the folder is made.
 * FolderTakesFiles probes any folder with an exclusively created file of unforeseeable name.
 */
#include "common/Folders.h"

#include "common/Fd.h"
#include "common/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zt {

namespace {

// True when path is a folder now, creating it (and missing parents) when needed.
bool HaveFolder(const std::string& path, int& code) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        // The path exists but is not a folder; ENOTDIR stays in code for TempFolder to report if
        // no candidate works.
        code = ENOTDIR;
        return false;
    }
    // The search starts before the last character, so a trailing slash is skipped: "/a/b/" finds
    // index 2 and the parent "/a" is made first; a slash at index 0 means the parent is the root,
    // which is not recursed into.
    size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !HaveFolder(path.substr(0, slash), code))
        return false;
    // EEXIST counts as success, so a folder made meanwhile by another process does not fail the
    // call.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    code = errno;
    return false;
}

// The private folder opened for use: a real folder (a link is refused by O_NOFOLLOW) owned by
// this user, closed to everyone else. -1 with the reason when it is not such a folder.
int OpenPrivateFolder(const std::string& folder, std::string& reason) {
    // The later checks use this descriptor, so they apply to what was opened and not to whatever
    // the path names afterwards.
    TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int code = errno;
        reason = "\"" + folder + "\" " +
                 (code == ELOOP || code == ENOTDIR ? std::string("is not a folder") : std::strerror(code));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        reason = "\"" + folder + "\" " + std::strerror(errno);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        reason = "\"" + folder + "\" belongs to another user";
        return -1;
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0) {
        reason = "\"" + folder + "\" cannot be closed to other users: " + std::strerror(errno);
        return -1;
    }
    return fd.Release();
}

std::string PrivateFolderPath() {
    return TempFolder() + "zentharion-" + std::to_string(::geteuid());
}

} // namespace

std::string TempFolder() {
    std::vector<std::string> candidates;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        candidates.emplace_back(tmpdir);
    candidates.emplace_back("/tmp");
    candidates.emplace_back("/var/tmp");
    // code ends holding the last candidate's failure, which the exception reports.
    int code = ENOENT;
    for (std::string folder : candidates) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (HaveFolder(folder, code))
            return folder == "/" ? folder : folder + "/";
    }
    throw std::runtime_error(std::string("TempFolder: ") + std::strerror(code));
}

std::string PrivateTempFolder() {
    const std::string folder = PrivateFolderPath();
    // EEXIST is accepted here; OpenPrivateFolder then decides whether what exists is a folder of
    // ours.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("TempFolder: \"" + folder + "\" " + std::strerror(errno));
    std::string reason;
    TFd fd(OpenPrivateFolder(folder, reason));
    if (fd.Get() < 0)
        throw std::runtime_error("TempFolder: " + reason);
    return folder + "/";
}

bool WritePrivateFile(const std::string& folder, const std::string& name, std::string_view bytes,
                      std::string* error) {
    std::string reason;
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    TFd dir(OpenPrivateFolder(path, reason));
    if (dir.Get() < 0)
        return fail(reason);
    // Made under a name of its own and renamed over: a reader never sees half a file.
    const std::string temp = AtomicWriteTempName(name);
    TFd out(::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return fail(std::strerror(errno));
    bool ok = WriteAllToFd(out.Get(), bytes);
    // errno is saved at once because close and renameat below overwrite it.
    int code = errno;
    if (::close(out.Release()) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::renameat(dir.Get(), temp.c_str(), dir.Get(), name.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        // When no call left an error number, EIO is reported.
        return fail(std::strerror(code ? code : EIO));
    }
    return true;
}

bool FolderTakesFiles(const std::string& folder, std::string* reason) {
    std::string probe = folder;
    if (!probe.empty() && probe.back() != '/')
        probe += '/';
    probe += ".write-test-XXXXXX";
    TFd fd(::mkostemp(probe.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        if (reason)
            *reason = std::strerror(errno);
        return false;
    }
    fd.Close();
    ::unlink(probe.c_str());
    return true;
}

} // namespace zt

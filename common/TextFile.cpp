/*
 * Reads and writes whole files on POSIX, and turns stored text into UTF-8. Reading takes a regular
 * file's bytes, then decodes them: UTF-8 with or without a BOM stays as it is, and anything else
 * is read as Windows-1252. Writing either replaces a file through a temp file and a rename, or
 * opens it in place. Before either kind of write, ResolveWriteTarget follows symbolic links one at
 * a time and refuses links another user owns or could have changed. Temp names carry the process
 * id and a counter, which RemoveStaleWriteTemps and IsAtomicWriteTemp read back. Failures come
 * back as false or -1, with a reason in the optional error string.
 */
#include "common/TextFile.h"

#include "common/Fd.h"
#include "common/TextUtil.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace zt {

namespace {

// Stores the system text for code when error is given and returns false, so every failure path can
// end in one return Fail(error, errno).
bool Fail(std::string* error, int code) {
    if (error)
        *error = std::strerror(code);
    return false;
}

// Gives the folder part of a path: "a/b.reg" gives "a", "/b.reg" gives "/", and "b.reg" gives ".".
// It is used for syncing the folder and for resolving relative link targets.
std::string FolderOf(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// A rename is only durable once the folder's entry is on disk too.
void SyncFolder(const std::string& folder) {
    // A failure to open the folder is ignored: the rename has already taken effect, so only
    // durability is lost.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Like Fail, but with a reason already in words instead of an errno code.
bool Refuse(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// Only this user (or the system) may change what a folder holds: a link there stays as this
// user made it.
bool FolderClosedToOthers(const std::string& folder) {
    // stat follows links, so the folder checked is the one reached. It must be a folder owned by
    // this user or root, with no group or other write bit set.
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Encodes code points below U+10000 only, which covers every caller's single-byte values. For
// example, 0xE9 gives C3 A9.
void AppendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | codePoint >> 6);
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xE0 | codePoint >> 12);
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

bool IsAscii(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

// O_NONBLOCK keeps an open of a FIFO from waiting for a writer; ReadFdBytes then rejects it
// because it is not a regular file.
int OpenForReading(const std::string& fileName) {
    return ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Reads until end of file instead of trusting st_size, so the size only sizes the reservation. On
// any failure bytes are left empty. Folders and other non-regular files are refused before
// anything is read.
bool ReadFdBytes(int fd, std::string& bytes, std::string* error) {
    bytes.clear();
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Fail(error, errno);
    if (S_ISDIR(status.st_mode))
        return Fail(error, EISDIR);
    if (!S_ISREG(status.st_mode)) {
        if (error)
            *error = "Not a regular file";
        return false;
    }
    // Read into room for the whole file at once: a file of megabytes grown chunk by chunk is
    // copied and given fresh memory at every doubling.
    if (status.st_size > 0)
        bytes.reserve(size_t(status.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved at once, before any further call could overwrite it.
            int code = errno;
            bytes.clear();
            return Fail(error, code);
        }
        if (got == 0)
            return true;
        bytes.append(buffer, size_t(got));
    }
}

bool ReadFileBytes(const std::string& fileName, std::string& bytes, std::string* error) {
    bytes.clear();
    const TFd fd(OpenForReading(fileName));
    if (fd.Get() < 0)
        return Fail(error, errno);
    return ReadFdBytes(fd.Get(), bytes, error);
}

// write may accept fewer bytes than asked, so the loop continues from where the last write stopped
// and retries EINTR. On false, errno still holds the write's error.
bool WriteAllToFd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

std::string AtomicWriteTempName(const std::string& fileName) {
    static std::atomic<unsigned> sequence{0};
    return fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1));
}

// Follows links one hop at a time, using lstat and readlink. It answers true with target set to a
// regular file or to a path where nothing exists yet. A folder, a device, or a link that another
// user owns or that sits in a folder others may write is refused. In InPlace mode a regular file
// of another user is refused too.
bool ResolveWriteTarget(const std::string& fileName, std::string& target, std::string* error, TWriteMode mode) {
    constexpr int MaxLinks = 40; // the kernel's own limit on links followed in one path
    target = fileName;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0)
            // Nothing there yet: the save makes it (a folder missing on the way fails it then).
            return errno == ENOENT || Fail(error, errno);
        if (S_ISREG(info.st_mode)) {
            if (mode == TWriteMode::InPlace && info.st_uid != ::geteuid())
                return Refuse(error, target == fileName ? std::string(ForeignFileText)
                                                        : Quoted(target) + ", where the link " + Quoted(fileName) +
                                                              " leads: " + ForeignFileText);
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            const std::string what = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
            if (target == fileName)
                return Refuse(error, what);
            return Refuse(error, Quoted(target) + ", where the link " + Quoted(fileName) +
                                     " leads: " + what);
        }
        if (links == MaxLinks)
            return Fail(error, ELOOP);
        // A link's st_size is the length of its text. Some file systems report 0, so PATH_MAX is
        // used then. readlink adds no terminator, so the returned length sets the size.
        std::string to(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), to.data(), to.size());
        if (length < 0)
            return Fail(error, errno);
        to.resize(size_t(length));
        const std::string folder = FolderOf(target);
        const std::string link = Quoted(target) + " is a link to " + Quoted(to);
        if (info.st_uid != ::geteuid())
            return Refuse(error, link + " that another user owns; the save does not follow it");
        if (!FolderClosedToOthers(folder))
            return Refuse(error, link + " in a folder other users may write; the save does not follow it");
        // A relative link is taken from the link's own folder: "/h/u/s.reg" pointing to
        // "real/s.reg" gives "/h/u/real/s.reg".
        target = !to.empty() && to[0] == '/' ? to : folder + "/" + to;
    }
}

// The temp file goes beside the resolved target, so the rename stays within one file system. On
// any failure the temp is unlinked and the old file is left as it was.
bool WriteFileAtomic(const std::string& fileName, std::string_view bytes, std::string* error) {
    std::string target;
    if (!ResolveWriteTarget(fileName, target, error))
        return false;
    struct stat info {};
    // Only an existing regular file passes its mode on; a new file gets 0666 less the process
    // umask.
    const bool exists = ::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);

    const std::string temp = AtomicWriteTempName(target);
    // O_EXCL and O_NOFOLLOW make the open fail instead of reusing or following anything already at
    // the temp name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(error, errno);
    // The new file keeps the old one's permissions (a settings file is private), but never those
    // another user gave a file of theirs put in its place (0666 would open the user's new file
    // to every other user).
    const mode_t keptMode = info.st_uid == ::geteuid() ? info.st_mode & 07777 : 0600;
    bool ok = (!exists || ::fchmod(fd, keptMode) == 0) && WriteAllToFd(fd, bytes) && ::fsync(fd) == 0;
    // errno is read right after the write chain; it matters only when ok is false.
    int code = errno;
    // A close error counts only when nothing failed before, so the first failure's code is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // rename never follows a link in target's place: whatever took the file's place since
    // the check is replaced, never written through.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(error, code);
    }
    SyncFolder(FolderOf(target));
    return true;
}

// Opens target without following a link. O_CREAT, O_EXCL and O_TRUNC are handled here rather than
// passed to open: truncation happens only after the file is shown to be regular and owned by this
// user, so another user's file is never emptied. *refused is true for refusals and false for
// system errors. The answer is the descriptor, or -1.
int OpenInPlace(const std::string& target, int flags, mode_t mode, std::string* error, bool* refused) {
    const auto fail = [&](std::string reason, bool refusal) {
        if (error)
            *error = std::move(reason);
        if (refused)
            *refused = refusal;
        return -1;
    };
    const bool create = flags & O_CREAT, truncate = flags & O_TRUNC;
    const int open = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    int opened = ::open(target.c_str(), open);
    // A missing file is made new, never one another user made meanwhile: an exclusive create,
    // and a file that appeared since is taken as found.
    for (int tries = 0; opened < 0 && errno == ENOENT && create && tries < 2; ++tries) {
        // With two tries, a file that is deleted between the exclusive create failing and the
        // plain open is still looked for once more.
        opened = ::open(target.c_str(), open | O_CREAT | O_EXCL, mode);
        if (opened < 0 && errno == EEXIST)
            opened = ::open(target.c_str(), open);
    }
    if (opened < 0) // a link put in the target's place since the check is refused, not followed
        return errno == ELOOP ? fail("Not a regular file", true) : fail(std::strerror(errno), false);
    TFd fd(opened);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return fail(std::strerror(errno), false);
    if (!S_ISREG(info.st_mode))
        return fail(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file", true);
    if (info.st_uid != ::geteuid())
        return fail(ForeignFileText, true);
    if (truncate && ::ftruncate(fd.Get(), 0) != 0)
        return fail(std::strerror(errno), false);
    return fd.Release();
}

// Resolves links in InPlace mode, then appends to the file, creating it with mode 0600 when it is
// missing.
int OpenForAppend(const std::string& fileName, std::string* error) {
    std::string target;
    if (!ResolveWriteTarget(fileName, target, error, TWriteMode::InPlace))
        return -1;
    return OpenInPlace(target, O_WRONLY | O_APPEND | O_CREAT, 0600, error);
}

// Parses the last dash and the ".tmp-" before it. For example, "x.tmp-12-3" gives pid 12. An empty
// file part, an empty number or a number that does not fit a long gives false.
bool IsAtomicWriteTemp(std::string_view name, long* pid) {
    // "<file>.tmp-<pid>-<n>": both numbers plain digits.
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == name.size())
        return false;
    for (char c : name.substr(dash + 1))
        if (c < '0' || c > '9')
            return false;
    const std::string_view head = name.substr(0, dash);
    const size_t mark = head.rfind(".tmp-");
    if (mark == std::string_view::npos || mark == 0 || mark + 5 == head.size())
        return false;
    long number = 0;
    for (char c : head.substr(mark + 5)) {
        // Stopping at (LONG_MAX - 9) / 10 keeps the next multiply-and-add from overflowing.
        if (c < '0' || c > '9' || number > (LONG_MAX - 9) / 10)
            return false;
        number = number * 10 + (c - '0');
    }
    if (pid)
        *pid = number;
    return true;
}

// Deletes regular files named like this process's temps that carry another process id. This
// process's own temps may belong to a save still in progress, so they stay. lstat keeps links to
// folders from being walked. An unreadable folder adds 0 to the count.
int RemoveStaleWriteTemps(const std::string& folder, int depth) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        long pid = 0;
        if (S_ISDIR(info.st_mode))
            folders.push_back(path);
        else if (S_ISREG(info.st_mode) && IsAtomicWriteTemp(name, &pid) && pid != long(::getpid()) &&
                 ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    // Subfolders are gathered first and walked after closedir, so only one directory handle is
    // open at each level.
    if (depth > 0)
        for (const std::string& sub : folders)
            removed += RemoveStaleWriteTemps(sub, depth - 1);
    return removed;
}

// bytes must not be empty. The answer is 0 for a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate or a value above U+10FFFF. For example, E2 82 AC gives 3 and U+20AC.
size_t Utf8SequenceLength(std::string_view bytes, unsigned* codePointOut) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        if (codePointOut)
            *codePointOut = lead;
        return 1;
    }
    size_t length;
    unsigned codePoint, minimum;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    else
        return 0;
    if (length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = bytes[k];
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    if (codePointOut)
        *codePointOut = codePoint;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Each byte that does not start a valid sequence becomes U+FFFD on its own, and the scan resumes
// at the next byte. For example, "A\xFFB" gives "A", U+FFFD, "B".
std::string ValidUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
            text += "\xEF\xBF\xBD"; // U+FFFD for this byte
            ++i;
        } else {
            text.append(bytes.substr(i, length));
            i += length;
        }
    }
    return text;
}

// ASCII is returned as it is, without opening a converter.
std::string Windows1252ToUtf8(std::string_view bytes) {
    if (IsAscii(bytes))
        return std::string(bytes);
    iconv_t converter = ::iconv_open("UTF-8", "WINDOWS-1252");
    if (converter == iconv_t(-1)) {
        // No converter installed: Latin-1 is Windows-1252 but for 0x80..0x9F.
        std::string out;
        for (unsigned char c : bytes)
            AppendUtf8(out, c);
        return out;
    }
    // Every character of the code page lies below U+10000, so three output bytes per input byte
    // always suffice.
    std::string out(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (::iconv(converter, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // cannot happen: three output bytes per input byte always suffice
        // A byte the code page leaves undefined: keep it as the C1 control of that value.
        std::string c1;
        // A byte b that the code page does not define becomes U+00bb, written in two UTF-8 bytes.
        AppendUtf8(c1, static_cast<unsigned char>(*in));
        std::memcpy(outPtr, c1.data(), c1.size());
        outPtr += c1.size();
        outLeft -= c1.size();
        ++in;
        --inLeft;
    }
    ::iconv_close(converter);
    // The unused tail of the buffer, still counted in outLeft, is cut off.
    out.resize(out.size() - outLeft);
    return out;
}

// After a BOM the rest is taken as UTF-8 without checking. Valid UTF-8, ASCII included, is kept as
// it is; anything else is read as Windows-1252.
std::string DecodeWindowsText(std::string_view bytes) {
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(Bom))
        return std::string(bytes.substr(Bom.size()));
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

// Same as the view overload, but valid UTF-8 is moved out instead of copied.
std::string DecodeWindowsText(std::string&& bytes) {
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    if (std::string_view(bytes).starts_with(Bom))
        bytes.erase(0, Bom.size());
    if (IsValidUtf8(bytes))
        return std::move(bytes);
    return Windows1252ToUtf8(bytes);
}

// text stays empty when the file cannot be read. Line ends are passed through CrLfLines after
// decoding.
bool LoadTextFromFile(const std::string& fileName, std::string& text, std::string* error) {
    text.clear();
    std::string bytes;
    if (!ReadFileBytes(fileName, bytes, error))
        return false;
    text = CrLfLines(DecodeWindowsText(std::move(bytes)));
    return true;
}

// Line ends go through CrLfLines before the atomic save, matching what LoadTextFromFile returns.
bool SaveTextToFile(const std::string& text, const std::string& fileName, std::string* error) {
    return WriteFileAtomic(fileName, CrLfLines(text), error);
}

} // namespace zt

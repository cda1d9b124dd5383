/*
 * Wraps one libzip handle for opening, listing, reading, adding, deleting and extracting entries,
 * and turns each libzip failure into an EZipError carrying a TZipFault. Open drops any handle
 * already held and records the file name that later messages mention; the routines that touch
 * entries fail when no archive is open. Changes from AddEntry and DeleteEntry reach the file only
 * when Close succeeds, while Discard and the destructor throw them away. All reads go through
 * ReadPieces, which checks the entry's size and streams 64 KiB pieces into a sink: ReadEntry
 * appends them to a string, and ExtractEntry writes them into a TPartFile that is renamed into
 * place only after every piece has arrived.
 */
#include "console/core/ZipArchive.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace zt {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// zip_open reports a failure only as an int code, so an error is built from that code to get its
// text and then finalized.
std::string OpenErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// CreateNew truncates an existing file. ReadWrite passes no flags, so the file must already exist.
// A value outside the listed cases falls back to read-only.
int OpenFlags(ZipArchive::TOpenMode mode) {
    switch (mode) {
    case ZipArchive::TOpenMode::CreateNew:
        return ZIP_CREATE | ZIP_TRUNCATE;
    case ZipArchive::TOpenMode::ReadWrite:
        return 0;
    case ZipArchive::TOpenMode::ReadOnly:
        return ZIP_RDONLY;
    }
    return ZIP_RDONLY;
}

// Only bytes below 0x20 and DEL count, so bytes of 0x80 and above, and with them UTF-8 names,
// pass.
bool HasControlCharacter(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Splits on both '/' and '\\', and flags a component only when it is exactly "..". For example,
// "a/..b" is not flagged, but "a\\..\\b" is.
bool HasParentComponent(const std::string& name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::size_t stop = end == std::string::npos ? name.size() : end;
        if (name.compare(start, stop - start, "..") == 0 && stop - start == 2)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Needs a non-empty name, because front() is read without a check. Any second character ':'
// counts, so "C:x" and "a:b" are both treated as absolute.
bool IsAbsoluteName(const std::string& name) {
    if (name.front() == '/' || name.front() == '\\')
        return true;
    return name.size() >= 2 && name[1] == ':'; // a drive letter
}

// Returns false so that a check can end with "return Refuse(...)". why may be null.
bool Refuse(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

// The fault a libzip error code stands for; while opening, damage means no usable archive.
TZipFault FaultOf(int code, bool opening) {
    // ZIP_ER_CRC, for example, becomes NotAnArchive during Open but Damaged during ReadEntry.
    switch (code) {
    case ZIP_ER_NOPASSWD:
        return TZipFault::NoPassword;
    case ZIP_ER_WRONGPASSWD:
        return TZipFault::WrongPassword;
    case ZIP_ER_NOZIP:
        return TZipFault::NotAnArchive;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
        return opening ? TZipFault::NotAnArchive : TZipFault::Damaged;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
        return TZipFault::Unsupported;
    default:
        return TZipFault::Other;
    }
}

// The temporary file an entry is streamed into; removed unless Commit renamed it into place.
class TPartFile {
public:
    // mkstemp fills in the six X's inside path_ itself, so path_ ends up naming the real file.
    // That file sits beside the target, which lets rename replace the target.
    explicit TPartFile(const std::string& target) : target_(target), path_(target + ".part-XXXXXX") {
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0)
            Fail("Cannot create " + Quoted(path_), errno);
    }
    // After Commit, fd_ is -1 and committed_ is true, so nothing is closed or removed twice.
    ~TPartFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            std::remove(path_.c_str());
    }
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    // Loops over short writes and retries on EINTR. A write that moves nothing is reported as EIO.
    void Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail("Cannot write " + Quoted(target_), n < 0 ? errno : EIO);
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // fchmod needs the descriptor, so it runs before close. fd_ is cleared before close so the
    // destructor never closes it again, even when close fails. committed_ is set only after
    // rename, so any failure leaves the part file to be removed.
    void Commit() {
        if (::fchmod(fd_, 0644) != 0)
            Fail("Cannot write " + Quoted(target_), errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Fail("Cannot write " + Quoted(target_), errno);
        if (std::rename(path_.c_str(), target_.c_str()) != 0)
            Fail("Cannot write " + Quoted(target_), errno);
        committed_ = true;
    }

private:
    [[noreturn]] static void Fail(const std::string& what, int error) {
        EZipError failure("ZipArchive.ExtractEntry: " + what + ": " + std::strerror(error),
                          TZipFault::CannotWrite);
        failure.Reason = std::strerror(error);
        throw failure;
    }

    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace

// Unsaved changes are dropped unless Close succeeded first.
ZipArchive::~ZipArchive() { Discard(); }

// An empty detail with an open archive takes libzip's last error instead. FailCode always passes a
// non-empty detail, so the two never recurse.
void ZipArchive::Fail(const char* routine, const std::string& detail, TZipFault fault,
                      const std::string& reason) {
    if (detail.empty() && archive_)
        FailCode(routine, zip_error_code_zip(zip_get_error(archive_)), zip_strerror(archive_));
    std::string text = std::string("ZipArchive.") + routine + ": " + detail;
    if (!fileName_.empty())
        text += " (" + fileName_ + ")";
    EZipError failure(text, fault);
    failure.Reason = reason.empty() ? detail : reason;
    throw failure;
}

// "Unknown error" keeps the detail non-empty, which stops Fail from calling back here. Only the
// routine "Open" counts as opening for FaultOf.
void ZipArchive::FailCode(const char* routine, int code, const std::string& text) {
    Fail(routine, text.empty() ? "Unknown error" : text, FaultOf(code, std::strcmp(routine, "Open") == 0));
}

// fileName_ is set before zip_open, so even a failure to open names the file. If setting the
// password fails, archive_ stays set, and a later Discard frees it.
void ZipArchive::Open(const std::string& fileName, TOpenMode mode, const std::string& password) {
    Discard();
    fileName_ = fileName;
    int code = 0;
    zip_t* archive = zip_open(fileName.c_str(), OpenFlags(mode), &code);
    if (!archive)
        FailCode("Open", code, OpenErrorText(code));
    archive_ = archive;
    if (!password.empty() && zip_set_default_password(archive_, password.c_str()) != 0)
        Fail("Open");
}

// A negative answer means no entry has that name.
std::int64_t ZipArchive::IndexOf(const std::string& name, const char* routine) {
    if (!archive_)
        Fail(routine, "The archive is not open");
    return zip_name_locate(archive_, name.c_str(), 0);
}

// Any name ending in '/' counts as a directory. IsLink is set only for Unix attributes whose upper
// 16 bits hold the symlink file type; entries from other systems keep the default.
TZipEntryInfo ZipArchive::InfoAt(std::uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) != 0)
        Fail("ListEntries");
    TZipEntryInfo info;
    info.Name = stat.name ? stat.name : "";
    info.Size = stat.size;
    info.CompressedSize = stat.comp_size;
    info.CompressionMethod = stat.comp_method;
    info.Encrypted = stat.encryption_method != ZIP_EM_NONE;
    info.IsDirectory = !info.Name.empty() && info.Name.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX)
        info.IsLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    return info;
}

std::vector<TZipEntryInfo> ZipArchive::ListEntries() {
    if (!archive_)
        Fail("ListEntries", "The archive is not open");
    std::vector<TZipEntryInfo> entries;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue; // deleted in this session
        entries.push_back(InfoAt(static_cast<zip_uint64_t>(i)));
    }
    return entries;
}

bool ZipArchive::HasEntry(const std::string& name) { return IndexOf(name, "HasEntry") >= 0; }

// The stated size is checked against maxSize before anything is read. Each piece is counted before
// it reaches the sink, so the sink never gets bytes past the stated size. For example, with a
// stated size of 100, a first piece of 150 bytes fails with SizeMismatch and is never passed on.
// The unique_ptr closes the file on every exit, throws included.
template <class Sink>
void ZipArchive::ReadPieces(const std::string& name, std::uint64_t maxSize, const char* routine, Sink&& sink) {
    const std::int64_t index = IndexOf(name, routine);
    if (index < 0)
        Fail(routine, "No entry " + Quoted(name));
    const TZipEntryInfo info = InfoAt(static_cast<zip_uint64_t>(index));
    if (info.Size > maxSize)
        Fail(routine, "Entry " + Quoted(name) + " is larger than " + std::to_string(maxSize) + " bytes",
             TZipFault::TooLarge);
    struct TCloser {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    const std::unique_ptr<zip_file_t, TCloser> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        Fail(routine);
    char piece[64 * 1024];
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), piece, sizeof piece);
        if (n < 0)
            FailCode(routine, zip_error_code_zip(zip_file_get_error(file.get())), zip_file_strerror(file.get()));
        if (n == 0)
            return;
        total += static_cast<std::uint64_t>(n);
        // The stated size was checked against maxSize; data beyond it is a lie, not a larger file.
        if (total > info.Size)
            Fail(routine, "Entry " + Quoted(name) + " holds more data than its stated " +
                              std::to_string(info.Size) + " bytes",
                 TZipFault::SizeMismatch);
        sink(piece, static_cast<std::size_t>(n));
    }
}

std::string ZipArchive::ReadEntry(const std::string& name, std::uint64_t maxSize) {
    std::string data;
    ReadPieces(name, maxSize, "ReadEntry", [&](const char* piece, std::size_t size) { data.append(piece, size); });
    return data;
}

// ZIP_FL_OVERWRITE replaces an entry that already has the same name. If zip_file_add fails,
// freeing the source also frees copy, because it was handed over with freep set to 1.
void ZipArchive::AddEntry(const std::string& name, std::string_view data, int level) {
    if (!archive_)
        Fail("AddEntry", "The archive is not open");
    // libzip reads the source only at Close: it gets a copy of its own, freed by libzip
    // (an empty entry needs no buffer; libzip would not free one of length 0).
    void* copy = nullptr;
    if (!data.empty()) {
        copy = std::malloc(data.size());
        if (!copy)
            Fail("AddEntry", "Out of memory");
        std::memcpy(copy, data.data(), data.size());
    }
    zip_source_t* source = zip_source_buffer(archive_, copy, data.size(), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        Fail("AddEntry");
    }
    const zip_int64_t index =
        zip_file_add(archive_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        Fail("AddEntry");
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0)
        Fail("AddEntry");
}

// The entry is only marked here; it leaves the file when Close succeeds.
void ZipArchive::DeleteEntry(const std::string& name) {
    const std::int64_t index = IndexOf(name, "DeleteEntry");
    if (index < 0)
        Fail("DeleteEntry", "No entry " + Quoted(name));
    if (zip_delete(archive_, static_cast<zip_uint64_t>(index)) != 0)
        Fail("DeleteEntry");
}

// *written is reset first, so it reads 0 after any failure. The fault is chosen by size alone: an
// oversized entry gives TooLarge even when its name was the reason for refusal.
std::string ZipArchive::ExtractEntry(const std::string& name, const std::string& folder,
                                     std::uint64_t maxSize, std::uint64_t* written) {
    if (written)
        *written = 0;
    const std::int64_t index = IndexOf(name, "ExtractEntry");
    if (index < 0)
        Fail("ExtractEntry", "No entry " + Quoted(name));
    const TZipEntryInfo info = InfoAt(static_cast<zip_uint64_t>(index));
    std::string why;
    if (!IsSafeArchiveEntry(info, maxSize, &why))
        Fail("ExtractEntry", "Entry " + Quoted(name) + " refused: " + why,
             info.Size > maxSize ? TZipFault::TooLarge : TZipFault::Refused, why);
    // Backslashes become separators only after the safety check, which already treated them as
    // separators for "..", so "a\\b" is extracted to a/b.
    std::string relative = info.Name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::filesystem::path target = std::filesystem::path(folder) / relative;
    std::error_code error;
    // A directory entry creates itself; a file entry creates only its parent.
    const std::filesystem::path made = info.IsDirectory ? target : target.parent_path();
    std::filesystem::create_directories(made, error);
    if (error)
        Fail("ExtractEntry", "Cannot create " + Quoted(made.string()) + ": " + error.message(),
             TZipFault::CannotWrite, error.message());
    if (info.IsDirectory)
        return target.string();
    TPartFile part(target.string());
    std::uint64_t count = 0;
    ReadPieces(name, maxSize, "ExtractEntry", [&](const char* piece, std::size_t size) {
        part.Write(piece, size);
        count += size;
    });
    // If ReadPieces throws, this line is never reached, the part file is removed, and any existing
    // target stays untouched.
    part.Commit();
    if (written)
        *written = count;
    return target.string();
}

// If zip_close fails, archive_ stays set, so Discard can still free the handle later.
void ZipArchive::Close() {
    if (!archive_)
        return;
    if (zip_close(archive_) != 0)
        Fail("Close");
    archive_ = nullptr;
}

void ZipArchive::Discard() {
    if (archive_)
        zip_discard(archive_);
    archive_ = nullptr;
}

// The empty check must come before IsAbsoluteName, which reads name.front().
bool IsSafeArchiveEntry(const TZipEntryInfo& entry, std::uint64_t maxSize, std::string* why) {
    const std::string& name = entry.Name;
    if (name.empty())
        return Refuse(why, "The name is empty.");
    if (IsAbsoluteName(name))
        return Refuse(why, "The name is an absolute path.");
    if (HasParentComponent(name))
        return Refuse(why, "The name contains \"..\".");
    if (HasControlCharacter(name))
        return Refuse(why, "The name contains a control character.");
    if (entry.IsLink)
        return Refuse(why, "The entry is a link.");
    if (entry.Size > maxSize)
        return Refuse(why, "The entry is larger than " + std::to_string(maxSize) + " bytes.");
    return true;
}

} // namespace zt

#include "console/core/ZipArchive.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zt {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string OpenErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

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

bool HasControlCharacter(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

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

bool IsAbsoluteName(const std::string& name) {
    if (name.front() == '/' || name.front() == '\\')
        return true;
    return name.size() >= 2 && name[1] == ':'; // a drive letter
}

bool Refuse(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

// Writes data to a temporary file beside target and renames it over target.
void WriteFileReplacing(const std::string& target, const std::string& data) {
    std::string pattern = target + ".part-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw EZipError("ZipArchive.ExtractEntry: Cannot create " + Quoted(pattern) + ": " +
                        std::strerror(errno));
    std::size_t written = 0;
    int error = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0 && error == 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(pattern.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        std::remove(pattern.c_str());
        throw EZipError("ZipArchive.ExtractEntry: Cannot write " + Quoted(target) + ": " +
                        std::strerror(error));
    }
}

} // namespace

ZipArchive::~ZipArchive() { Discard(); }

void ZipArchive::Fail(const char* routine, const std::string& detail) {
    std::string text = std::string("ZipArchive.") + routine + ": ";
    text += detail.empty() && archive_ ? zip_strerror(archive_) : detail;
    if (!fileName_.empty())
        text += " (" + fileName_ + ")";
    throw EZipError(text);
}

void ZipArchive::Open(const std::string& fileName, TOpenMode mode, const std::string& password) {
    Discard();
    fileName_ = fileName;
    int code = 0;
    zip_t* archive = zip_open(fileName.c_str(), OpenFlags(mode), &code);
    if (!archive)
        Fail("Open", OpenErrorText(code));
    archive_ = archive;
    if (!password.empty() && zip_set_default_password(archive_, password.c_str()) != 0)
        Fail("Open");
}

std::int64_t ZipArchive::IndexOf(const std::string& name, const char* routine) {
    if (!archive_)
        Fail(routine, "The archive is not open");
    return zip_name_locate(archive_, name.c_str(), 0);
}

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

std::string ZipArchive::ReadEntry(const std::string& name, std::uint64_t maxSize) {
    const std::int64_t index = IndexOf(name, "ReadEntry");
    if (index < 0)
        Fail("ReadEntry", "No entry " + Quoted(name));
    const TZipEntryInfo info = InfoAt(static_cast<zip_uint64_t>(index));
    if (info.Size > maxSize)
        Fail("ReadEntry", "Entry " + Quoted(name) + " is larger than " + std::to_string(maxSize) +
                              " bytes");
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        Fail("ReadEntry");
    std::string data;
    data.reserve(static_cast<std::size_t>(info.Size));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            const std::string text = zip_file_strerror(file);
            zip_fclose(file);
            Fail("ReadEntry", text);
        }
        if (n == 0)
            break;
        data.append(chunk, static_cast<std::size_t>(n));
        if (data.size() > maxSize) { // the stated size may lie
            zip_fclose(file);
            Fail("ReadEntry", "Entry " + Quoted(name) + " is larger than " +
                                  std::to_string(maxSize) + " bytes");
        }
    }
    zip_fclose(file);
    return data;
}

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

void ZipArchive::DeleteEntry(const std::string& name) {
    const std::int64_t index = IndexOf(name, "DeleteEntry");
    if (index < 0)
        Fail("DeleteEntry", "No entry " + Quoted(name));
    if (zip_delete(archive_, static_cast<zip_uint64_t>(index)) != 0)
        Fail("DeleteEntry");
}

std::string ZipArchive::ExtractEntry(const std::string& name, const std::string& folder,
                                     std::uint64_t maxSize) {
    const std::int64_t index = IndexOf(name, "ExtractEntry");
    if (index < 0)
        Fail("ExtractEntry", "No entry " + Quoted(name));
    const TZipEntryInfo info = InfoAt(static_cast<zip_uint64_t>(index));
    std::string why;
    if (!IsSafeArchiveEntry(info, maxSize, &why))
        Fail("ExtractEntry", "Entry " + Quoted(name) + " refused: " + why);
    std::string relative = info.Name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::filesystem::path target = std::filesystem::path(folder) / relative;
    std::error_code error;
    if (info.IsDirectory) {
        std::filesystem::create_directories(target, error);
        if (error)
            Fail("ExtractEntry", "Cannot create " + Quoted(target.string()) + ": " +
                                     error.message());
        return target.string();
    }
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        Fail("ExtractEntry", "Cannot create " + Quoted(target.parent_path().string()) + ": " +
                                 error.message());
    WriteFileReplacing(target.string(), ReadEntry(name, maxSize));
    return target.string();
}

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

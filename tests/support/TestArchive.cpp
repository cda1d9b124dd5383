/*
 * Builds zip archives with libzip from in-memory items, either to a file or, through a temporary
 * file, as bytes. It can also patch the stated size of one entry in a finished archive. AddItem
 * turns each item into a folder, file or link entry and applies encryption. Fail is the common
 * error exit: it discards the unfinished archive and then throws. The little-endian read and write
 * helpers serve WithStatedSize.
 */
#include "tests/support/TestArchive.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zt::test {

namespace {

[[noreturn]] void Fail(zip_t* archive, const std::string& what) {
    // The libzip message is read before zip_discard, because the archive handle is freed by the
    // discard.
    std::string text = "WriteZip: " + what + ": " + (archive ? zip_strerror(archive) : "");
    if (archive)
        zip_discard(archive);
    throw std::runtime_error(text);
}

zip_uint16_t Method(TZipCipher cipher) {
    switch (cipher) {
    case TZipCipher::Traditional:
        return ZIP_EM_TRAD_PKWARE;
    case TZipCipher::Aes256:
        return ZIP_EM_AES_256;
    case TZipCipher::None:
        // None falls through to ZIP_EM_NONE below, along with any value not listed.
        break;
    }
    return ZIP_EM_NONE;
}

void AddItem(zip_t* archive, const TZipItem& item, const std::string& password, TZipCipher cipher) {
    // A trailing slash marks a folder entry, which gets no data and no encryption.
    if (!item.Name.empty() && item.Name.back() == '/') {
        if (zip_dir_add(archive, item.Name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
            Fail(archive, "folder " + item.Name);
        return;
    }
    // libzip frees the copy once written; an empty entry needs none (it would not free it).
    void* copy = nullptr;
    if (!item.Data.empty()) {
        copy = std::malloc(item.Data.size());
        std::memcpy(copy, item.Data.data(), item.Data.size());
    }
    zip_source_t* source = zip_source_buffer(archive, copy, item.Data.size(), 1);
    const zip_int64_t index = zip_file_add(archive, item.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A failed zip_file_add leaves the source unowned by the archive, so it is freed here
        // before Fail throws.
        zip_source_free(source);
        Fail(archive, "entry " + item.Name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The Unix mode sits in the high 16 bits of the external attributes. S_IFLNK | 0777 marks the
    // entry as a link, and its data is the link target.
    if (item.Link &&
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16) != 0)
        Fail(archive, "link " + item.Name);
    // Encryption is applied only when there is both a password and a cipher other than None.
    if (!password.empty() && cipher != TZipCipher::None &&
        zip_file_set_encryption(archive, at, Method(cipher), password.c_str()) != 0)
        Fail(archive, "encryption of " + item.Name);
}

} // namespace

void WriteZip(const std::string& path, const std::vector<TZipItem>& items, const std::string& password,
              TZipCipher cipher) {
    int code = 0;
    // ZIP_TRUNCATE discards whatever archive is already at path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw std::runtime_error("WriteZip: cannot create " + path + " (libzip error " + std::to_string(code) + ")");
    for (const TZipItem& item : items)
        AddItem(archive, item, password, cipher);
    // libzip writes the entries only at close, so errors from adding the items can first surface
    // here.
    if (zip_close(archive) != 0)
        Fail(archive, "close");
}

std::string ZipBytes(const std::vector<TZipItem>& items, const std::string& password, TZipCipher cipher) {
    std::string path = (std::filesystem::temp_directory_path() / "zt-zip-XXXXXX").string();
    // mkstemp reserves a unique name. The descriptor is closed at once because libzip opens the
    // file by path, and ZIP_TRUNCATE accepts the empty file.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("ZipBytes: cannot create a temporary file");
    ::close(fd);
    // The temporary file is removed both on success and on any exception.
    try {
        WriteZip(path, items, password, cipher);
        std::string bytes = FileBytes(path);
        std::remove(path.c_str());
        return bytes;
    } catch (...) {
        std::remove(path.c_str());
        throw;
    }
}

namespace {

std::uint32_t Read32(const std::string& bytes, size_t at) {
    if (at + 4 > bytes.size())
        throw std::runtime_error("WithStatedSize: the archive is cut");
    std::uint32_t value = 0;
    // Reads little-endian: the byte at at+3 is shifted in first and ends up highest. Example:
    // bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Keeps the low 16 bits of the four bytes at at, which are the two bytes at at and at+1.
std::uint16_t Read16(const std::string& bytes, size_t at) { return static_cast<std::uint16_t>(Read32(bytes, at) & 0xffff); }

void Write32(std::string& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

} // namespace

// Finds the last end-of-central-directory record and reads the entry count at offset 10 and the
// directory's start at offset 16. It then steps header by header: each central header is 46 bytes
// plus its name, extra field and comment, whose lengths sit at offsets 28, 30 and 32.
std::string WithStatedSize(std::string archive, const std::string& entry, std::uint32_t size) {
    // The end of central directory record: its size and offset (no archive comment, no zip64).
    const size_t end = archive.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        throw std::runtime_error("WithStatedSize: no central directory");
    size_t at = Read32(archive, end + 16);
    for (unsigned count = Read16(archive, end + 10); count > 0; --count) {
        const std::uint16_t nameLength = Read16(archive, at + 28);
        const size_t next = at + 46 + nameLength + Read16(archive, at + 30) + Read16(archive, at + 32);
        if (archive.compare(at + 46, nameLength, entry) == 0) {
            // Offset 24 of the central header is the uncompressed size. Offset 42 holds the local
            // header's position, and the size field there is 22 bytes in. The data and CRC are
            // left as they were.
            Write32(archive, at + 24, size);
            Write32(archive, Read32(archive, at + 42) + 22, size);
            return archive;
        }
        at = next;
    }
    throw std::runtime_error("WithStatedSize: no entry " + entry);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("FileBytes: cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace zt::test

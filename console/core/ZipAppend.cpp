// ZipArchive's in-place half: entries appended to an archive that only grows, with a new
// central directory after them. libzip does the encoding (deflate, CRC, headers) of each entry
// in memory; this file only places the bytes. Layouts read and written here are plain zip
// without Zip64: the end record "PK\5\6" (22 bytes and a comment) and directory records
// "PK\1\2" (46 bytes, then name, extra field and comment).
#include "console/core/ZipArchive.h"

#include "common/Fd.h"
#include "common/TextFile.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace zt {

namespace {

constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t DirectorySignature = 0x02014b50;
constexpr std::uint32_t LocalSignature = 0x04034b50;
constexpr std::uint32_t DescriptorSignature = 0x08074b50;
constexpr std::size_t EndBytes = 22;
constexpr std::size_t RecordBytes = 46;
constexpr std::size_t LocalHeaderBytes = 30;
constexpr std::uint64_t MaxOffset = 0xffffffffu; // beyond it an archive needs Zip64
constexpr std::uint64_t MaxEntries = 0xffffu;
// Unused bytes are tolerated up to the entries' own size, and always up to this much.
constexpr std::uint64_t UnusedBytesAllowance = 1u << 20;

[[noreturn]] void FailAt(const char* routine, const std::string& fileName, const std::string& detail,
                       TZipFault fault = TZipFault::Other, const std::string& reason = {}) {
    EZipError failure(std::string("ZipArchive.") + routine + ": " + detail + " (" + fileName + ")",
                      fault);
    failure.Reason = reason.empty() ? detail : reason;
    throw failure;
}

[[noreturn]] void FailErrno(const char* routine, const std::string& fileName, const char* what,
                            int error) {
    FailAt(routine, fileName, std::string(what) + ": " + std::strerror(error),
         TZipFault::CannotWrite, std::strerror(error));
}

std::uint16_t Get16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(u[0] | u[1] << 8);
}
std::uint32_t Get32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}
void Put16(char* p, std::uint64_t value) {
    p[0] = char(value & 0xff);
    p[1] = char(value >> 8 & 0xff);
}
void Put32(char* p, std::uint64_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = char(value >> (8 * i) & 0xff);
}

// Repeats step(done), a pread or pwrite of what is left after done bytes, until size bytes
// have moved; answers 0 or errno (a call that moves nothing, a file that ends, is EIO).
template <class Step>
int MoveAll(std::size_t size, Step&& step) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size) {
    return MoveAll(size, [&](std::size_t done) {
        return ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    });
}

// Writes in pieces of at most AppendPieceBytes, telling the observer after each.
int WriteAt(int fd, std::uint64_t offset, std::string_view data,
            const ZipArchive::TWriteObserver& observer) {
    for (std::size_t written = 0; written < data.size();) {
        const std::string_view piece = data.substr(written, ZipArchive::AppendPieceBytes);
        const std::uint64_t at = offset + written;
        if (const int error = MoveAll(piece.size(), [&](std::size_t done) {
                return ::pwrite(fd, piece.data() + done, piece.size() - done,
                                static_cast<off_t>(at + done));
            });
            error != 0)
            return error;
        written += piece.size();
        if (observer)
            observer(written);
    }
    return 0;
}

// The end record of a whole archive and the directory it points to.
struct TArchiveEnd {
    std::uint64_t Position = 0; // of the end record
    std::uint64_t ValidLength = 0; // the end record and its comment end here
    std::uint64_t DirectoryOffset = 0;
    std::uint64_t DirectorySize = 0;
    std::uint64_t Entries = 0;
};

// Whether pos holds an end record whose directory lies just before it, on one disk.
bool EndRecordAt(int fd, std::uint64_t pos, std::uint64_t fileSize, TArchiveEnd& end) {
    char record[EndBytes];
    if (pos + EndBytes > fileSize || ReadAt(fd, pos, record, EndBytes) != 0)
        return false;
    if (Get32(record) != EndSignature || Get16(record + 4) != 0 || Get16(record + 6) != 0 ||
        Get16(record + 8) != Get16(record + 10))
        return false;
    end.Position = pos;
    end.Entries = Get16(record + 10);
    end.DirectorySize = Get32(record + 12);
    end.DirectoryOffset = Get32(record + 16);
    end.ValidLength = pos + EndBytes + Get16(record + 20);
    return end.ValidLength <= fileSize && end.DirectoryOffset + end.DirectorySize == pos;
}

// The directory's records, one string each, checked against the end record.
bool ReadDirectory(int fd, const TArchiveEnd& end, std::vector<std::string>& records) {
    std::string directory(end.DirectorySize, '\0');
    if (ReadAt(fd, end.DirectoryOffset, directory.data(), directory.size()) != 0)
        return false;
    records.clear();
    std::size_t at = 0;
    while (at < directory.size()) {
        if (directory.size() - at < RecordBytes || Get32(&directory[at]) != DirectorySignature)
            return false;
        const std::size_t size = RecordBytes + Get16(&directory[at + 28]) +
                                 Get16(&directory[at + 30]) + Get16(&directory[at + 32]);
        if (size > directory.size() - at || Get32(&directory[at + 42]) >= end.DirectoryOffset)
            return false;
        records.push_back(directory.substr(at, size));
        at += size;
    }
    return records.size() == end.Entries;
}

bool WholeArchiveEndingAt(int fd, std::uint64_t pos, std::uint64_t fileSize, TArchiveEnd& end,
                          std::vector<std::string>& records) {
    return EndRecordAt(fd, pos, fileSize, end) && ReadDirectory(fd, end, records);
}

// The last end record, searched from the file's end backwards, that closes a whole archive.
// Only a torn tail makes the search go further than the last 22 bytes.
bool FindArchiveEnd(int fd, std::uint64_t fileSize, TArchiveEnd& end,
                    std::vector<std::string>& records) {
    if (fileSize < EndBytes)
        return false;
    if (WholeArchiveEndingAt(fd, fileSize - EndBytes, fileSize, end, records))
        return true;
    constexpr std::size_t Block = 256 * 1024;
    std::string block;
    std::uint64_t blockEnd = fileSize; // the block covers [blockEnd - size, blockEnd)
    while (blockEnd >= 4) {
        const std::uint64_t start = blockEnd > Block ? blockEnd - Block : 0;
        block.resize(blockEnd - start);
        if (ReadAt(fd, start, block.data(), block.size()) != 0)
            return false;
        for (std::size_t i = block.size() - 4 + 1; i-- > 0;) {
            if (Get32(&block[i]) == EndSignature &&
                WholeArchiveEndingAt(fd, start + i, fileSize, end, records))
                return true;
        }
        if (start == 0)
            break;
        blockEnd = start + 3; // a signature may straddle two blocks
    }
    return false;
}

std::string RecordName(const std::string& record) {
    return record.substr(RecordBytes, Get16(&record[28]));
}

// Bytes an entry takes in front of the directory: local header, name, extra field and data.
std::uint64_t EntrySpan(const std::string& record) {
    return LocalHeaderBytes + Get16(&record[28]) + Get16(&record[30]) + Get32(&record[20]);
}

std::string EndRecord(std::uint64_t entries, std::uint64_t directorySize,
                      std::uint64_t directoryOffset) {
    std::string end(EndBytes, '\0');
    Put32(&end[0], EndSignature);
    Put16(&end[8], entries);
    Put16(&end[10], entries);
    Put32(&end[12], directorySize);
    Put32(&end[16], directoryOffset);
    return end;
}

// One entry encoded by libzip as a whole archive in memory.
std::string EncodeArchive(const std::string& fileName, const std::string& name,
                          std::string_view data, int level) {
    zip_error_t error;
    zip_error_init(&error);
    struct TSourceFree {
        void operator()(zip_source_t* source) const { zip_source_free(source); }
    };
    std::unique_ptr<zip_source_t, TSourceFree> memory(zip_source_buffer_create(nullptr, 0, 0, &error));
    const auto failLibzip = [&](zip_error_t* why) {
        const std::string text = zip_error_strerror(why);
        zip_error_fini(&error);
        FailAt("AppendEntry", fileName, text);
    };
    if (!memory)
        failLibzip(&error);
    zip_source_keep(memory.get()); // zip_close would free it otherwise
    zip_t* archive = zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error);
    if (!archive)
        failLibzip(&error);
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index =
        source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 && source)
        zip_source_free(source);
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                              ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level)) != 0 ||
        zip_close(archive) != 0) {
        const std::string text = zip_strerror(archive);
        zip_discard(archive);
        zip_error_fini(&error);
        FailAt("AppendEntry", fileName, text);
    }
    zip_error_fini(&error);

    zip_stat_t stat;
    zip_stat_init(&stat);
    std::string bytes;
    if (zip_source_stat(memory.get(), &stat) != 0 || zip_source_open(memory.get()) != 0)
        failLibzip(zip_source_error(memory.get()));
    bytes.resize(stat.size);
    const zip_int64_t n = zip_source_read(memory.get(), bytes.data(), bytes.size());
    zip_source_close(memory.get());
    if (n != static_cast<zip_int64_t>(bytes.size()))
        FailAt("AppendEntry", fileName, "The encoded entry could not be read back");
    return bytes;
}

// Splits a one-entry archive into the entry's bytes (local header and data) and its
// directory record.
void SplitEncoded(const std::string& fileName, const std::string& encoded, std::string_view& entry,
                  std::string& record) {
    const char* end = encoded.data() + encoded.size() - EndBytes;
    if (encoded.size() < EndBytes || Get32(end) != EndSignature || Get16(end + 10) != 1)
        FailAt("AppendEntry", fileName, "The encoded entry has an unexpected layout");
    const std::uint64_t offset = Get32(end + 16), size = Get32(end + 12);
    if (offset + size + EndBytes != encoded.size())
        FailAt("AppendEntry", fileName, "The encoded entry has an unexpected layout");
    entry = std::string_view(encoded).substr(0, offset);
    record = encoded.substr(offset, size);
}

// The archive's file, opened for changing, its end and directory (a torn tail cut off).
struct TOpenArchive {
    std::string Target; // the file changed: the archive's, or where its link leads (ResolveWriteTarget)
    std::unique_ptr<TFd> Fd;
    TArchiveEnd End;
    std::vector<std::string> Records;
};

TOpenArchive OpenForAppending(const char* routine, const std::string& fileName) {
    TOpenArchive open;
    // Changed in place: only the user's own archive, never another user's put in its place.
    if (std::string why; !ResolveWriteTarget(fileName, open.Target, &why, TWriteMode::InPlace))
        FailAt(routine, fileName, "Cannot write: " + why, TZipFault::CannotWrite, why);
    // Whatever took the file's place since the check is refused, never waited on.
    std::string why;
    bool refused = false;
    open.Fd = std::make_unique<TFd>(OpenInPlace(open.Target, O_RDWR, 0, &why, &refused));
    if (open.Fd->Get() < 0) {
        if (refused && why != ForeignFileText)
            FailAt(routine, fileName, why, TZipFault::NotAnArchive);
        FailAt(routine, fileName, (refused ? "Cannot write: " : "Cannot open: ") + why, TZipFault::CannotWrite, why);
    }
    struct stat info;
    if (::fstat(open.Fd->Get(), &info) != 0)
        FailErrno(routine, fileName, "Cannot open", errno);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (!FindArchiveEnd(open.Fd->Get(), size, open.End, open.Records))
        FailAt(routine, fileName, "Not a zip archive", TZipFault::NotAnArchive);
    if (open.End.ValidLength < size && ::ftruncate(open.Fd->Get(), off_t(open.End.ValidLength)) != 0)
        FailErrno(routine, fileName, "Cannot write", errno);
    return open;
}

// Writes entry bytes, then the directory of records and its end record, after the archive's
// valid end; a failure cuts the file back to it.
void WriteTail(const char* routine, const std::string& fileName, TOpenArchive& open,
               std::string_view entry, const std::vector<std::string>& records,
               const ZipArchive::TWriteObserver& observer) {
    const std::uint64_t at = open.End.ValidLength;
    std::string tail(entry);
    const std::uint64_t directoryOffset = at + entry.size();
    std::uint64_t directorySize = 0;
    for (const std::string& record : records) {
        tail += record;
        directorySize += record.size();
    }
    if (records.size() > MaxEntries || directoryOffset + directorySize > MaxOffset)
        FailAt(routine, fileName, "The archive would need Zip64 extensions");
    tail += EndRecord(records.size(), directorySize, directoryOffset);
    if (const int error = WriteAt(open.Fd->Get(), at, tail, observer); error != 0) {
        if (::ftruncate(open.Fd->Get(), off_t(at)) != 0) {
            // The torn tail stays; the next opening cuts it off (RecoverAppended).
        }
        FailErrno(routine, fileName, "Cannot write", error);
    }
    // The superseded end record loses its signature, so that no reader (libzip looks at every
    // end record near the file's end) takes the old directory for the archive's.
    const char none[4] = {};
    if (WriteAt(open.Fd->Get(), open.End.Position, std::string_view(none, 4), {}) != 0) {
        // A reader that still finds it compares both and finds the entries intact either way.
    }
    const int fd = open.Fd->Release();
    if (::close(fd) != 0)
        FailErrno(routine, fileName, "Cannot write", errno);
}

// Bytes an entry takes from its local header on: header, name, extra field, data and a data
// descriptor when its flags say it has one.
std::uint64_t LocalSpan(const char* routine, const std::string& fileName, int fd,
                        const std::string& record) {
    const std::uint64_t at = Get32(&record[42]);
    char header[LocalHeaderBytes];
    if (ReadAt(fd, at, header, sizeof header) != 0 || Get32(header) != LocalSignature)
        FailAt(routine, fileName, "An entry's local header is damaged", TZipFault::NotAnArchive);
    std::uint64_t span =
        LocalHeaderBytes + Get16(header + 26) + Get16(header + 28) + Get32(&record[20]);
    if (Get16(&record[8]) & 8) {
        char signature[4];
        span += ReadAt(fd, at + span, signature, 4) == 0 && Get32(signature) == DescriptorSignature
                    ? 16
                    : 12;
    }
    return span;
}

// Copies the kept entries as they are into a new file, with a directory of their new places,
// and renames it over the archive.
void WriteCompacted(const std::string& fileName, const std::string& target, int fd, std::vector<std::string> kept) {
    const std::string temp = AtomicWriteTempName(target);
    TFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.Get() < 0)
        FailErrno("DropEntries", fileName, "Cannot write", errno);
    struct TRemoveUnlessRenamed {
        const std::string& Path;
        bool Renamed = false;
        ~TRemoveUnlessRenamed() {
            if (!Renamed)
                ::unlink(Path.c_str());
        }
    } remove{temp};
    std::uint64_t to = 0;
    std::string piece;
    std::string directory;
    for (std::string& record : kept) {
        const std::uint64_t span = LocalSpan("DropEntries", fileName, fd, record);
        const std::uint64_t from = Get32(&record[42]);
        for (std::uint64_t done = 0; done < span;) {
            piece.resize(std::min<std::uint64_t>(span - done, 1u << 20));
            if (const int error = ReadAt(fd, from + done, piece.data(), piece.size()); error != 0)
                FailErrno("DropEntries", fileName, "Cannot read", error);
            if (const int error = WriteAt(out.Get(), to + done, piece, {}); error != 0)
                FailErrno("DropEntries", fileName, "Cannot write", error);
            done += piece.size();
        }
        Put32(&record[42], to);
        to += span;
        directory += record;
    }
    directory += EndRecord(kept.size(), directory.size(), to);
    if (const int error = WriteAt(out.Get(), to, directory, {}); error != 0)
        FailErrno("DropEntries", fileName, "Cannot write", error);
    if (::fsync(out.Get()) != 0 || ::close(out.Release()) != 0 ||
        std::rename(temp.c_str(), target.c_str()) != 0)
        FailErrno("DropEntries", fileName, "Cannot write", errno);
    remove.Renamed = true;
}

} // namespace

void ZipArchive::CreateWithEntry(const std::string& fileName, const std::string& name,
                                 std::string_view data, int level) {
    const std::string encoded = EncodeArchive(fileName, name, data, level);
    std::string why;
    if (!WriteFileAtomic(fileName, encoded, &why))
        FailAt("CreateWithEntry", fileName, "Cannot write: " + why, TZipFault::CannotWrite, why);
}

void ZipArchive::AppendEntry(const std::string& fileName, const std::string& name,
                             std::string_view data, int level, const TWriteObserver& observer) {
    const std::string encoded = EncodeArchive(fileName, name, data, level);
    std::string_view entry;
    std::string record;
    SplitEncoded(fileName, encoded, entry, record);

    TOpenArchive open = OpenForAppending("AppendEntry", fileName);
    for (const std::string& old : open.Records)
        if (RecordName(old) == name)
            FailAt("AppendEntry", fileName, "The archive holds \"" + name + "\" already");
    if (open.End.ValidLength > MaxOffset)
        FailAt("AppendEntry", fileName, "The archive would need Zip64 extensions");
    Put32(&record[42], open.End.ValidLength); // where the local header now lies
    open.Records.push_back(std::move(record));
    WriteTail("AppendEntry", fileName, open, entry, open.Records, observer);
}

void ZipArchive::DropEntries(const std::string& fileName, const std::vector<std::string>& names) {
    TOpenArchive open = OpenForAppending("DropEntries", fileName);
    const std::set<std::string> dropped(names.begin(), names.end());
    std::vector<std::string> kept;
    std::uint64_t keptBytes = 0;
    for (std::string& record : open.Records) {
        if (dropped.count(RecordName(record)))
            continue;
        keptBytes += EntrySpan(record);
        kept.push_back(std::move(record));
    }
    if (kept.size() == open.End.Entries)
        return;
    if (kept.empty()) {
        open.Fd.reset();
        if (std::remove(open.Target.c_str()) != 0 && errno != ENOENT)
            FailErrno("DropEntries", fileName, "Cannot delete", errno);
        return;
    }
    const std::uint64_t unused = open.End.ValidLength - keptBytes;
    if (unused > std::max(keptBytes, UnusedBytesAllowance)) {
        WriteCompacted(fileName, open.Target, open.Fd->Get(), std::move(kept));
        return;
    }
    WriteTail("DropEntries", fileName, open, {}, kept, {});
}

bool ZipArchive::RecoverAppended(const std::string& fileName) {
    std::string target;
    if (!ResolveWriteTarget(fileName, target, nullptr, TWriteMode::InPlace))
        return false;
    TFd fd(OpenInPlace(target, O_RDWR, 0, nullptr));
    struct stat info;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0)
        return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    TArchiveEnd end;
    // The usual case, a whole archive, costs one read of 22 bytes.
    if (size >= EndBytes && EndRecordAt(fd.Get(), size - EndBytes, size, end))
        return false;
    std::vector<std::string> records;
    if (!FindArchiveEnd(fd.Get(), size, end, records) || end.ValidLength >= size)
        return false;
    return ::ftruncate(fd.Get(), off_t(end.ValidLength)) == 0;
}

} // namespace zt

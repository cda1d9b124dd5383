#pragma once
// ZipArchive: the program's zip archive layer over libzip, used for the history archives and
// for package archives. One object handles one archive at a time; nothing here locks: the
// history stores use it under HistoryArchiveLock.
//
// Changes (added and deleted entries) reach the file only at Close, which libzip writes to a
// temporary file and renames over the archive; an archive left without entries is removed.
//
// Archives that only grow (the history archives) are changed in place instead, without an open
// object (ZipArchive::AppendEntry and its neighbours): what the file holds is never rewritten.
// The new data and a new central directory with its end record are written after the last
// end record, so a writer killed half way leaves the old directory whole in front of a torn
// tail; RecoverAppended cuts that tail off, and every opening of such an archive runs it first.
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace zt {

// What went wrong, for callers that tell a user in words of their own.
enum class TZipFault {
    Other,
    NotAnArchive,   // not a zip archive, or its directory is damaged
    NoPassword,     // an encrypted entry and no password
    WrongPassword,  // the password does not open the entry
    Damaged,        // the entry's data does not decompress or fails its check
    SizeMismatch,   // the entry holds more data than its stated size
    TooLarge,       // the entry is larger than the caller allows
    Unsupported,    // a compression or encryption method libzip cannot read
    Refused,        // an entry that may not be extracted (see IsSafeArchiveEntry)
    CannotWrite,    // writing the extracted file failed (a full disk, a folder in the way)
};

// Every failure of the layer; the text begins with the routine, then libzip's own text.
class EZipError : public std::runtime_error {
public:
    explicit EZipError(const std::string& text, TZipFault fault = TZipFault::Other)
        : std::runtime_error(text), Fault(fault) {}
    TZipFault Fault;
    std::string Reason; // the cause alone (libzip's text, or the system's), without routine or file
};

struct TZipEntryInfo {
    std::string Name;
    std::uint64_t Size = 0;           // uncompressed size as the archive states it
    std::uint64_t CompressedSize = 0;
    std::uint16_t CompressionMethod = 0; // ZIP_CM_* (0 stored, 8 deflate, 12 bzip2)
    bool Encrypted = false;
    bool IsDirectory = false; // the name ends with "/"
    bool IsLink = false;      // a symbolic link stored by a Unix zip tool
};

class ZipArchive {
public:
    enum class TOpenMode {
        CreateNew, // an empty archive that replaces any file of that name at Close
        ReadWrite, // an existing archive, to change
        ReadOnly,  // an existing archive, to read
    };
    static constexpr std::uint64_t NoSizeLimit = std::numeric_limits<std::uint64_t>::max();

    ZipArchive() = default;
    ~ZipArchive(); // discards changes not yet closed
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // password: for reading encrypted entries (package archives); empty for none.
    void Open(const std::string& fileName, TOpenMode mode, const std::string& password = {});
    bool IsOpen() const { return archive_ != nullptr; }
    const std::string& FileName() const { return fileName_; }

    std::vector<TZipEntryInfo> ListEntries();
    bool HasEntry(const std::string& name);
    // The whole content of an entry; refused when it holds more than maxSize bytes or more than
    // it states.
    std::string ReadEntry(const std::string& name, std::uint64_t maxSize = NoSizeLimit);
    // Adds (or replaces) an entry, deflated at the given level (9: highest).
    void AddEntry(const std::string& name, std::string_view data, int level = 9);
    void DeleteEntry(const std::string& name);

    // Writes an entry below folder, after IsSafeArchiveEntry; folders on its path are made.
    // The data is streamed in fixed-size pieces to a temporary name and renamed into place, so
    // memory does not grow with the entry; more data than the entry states, or than maxSize, is
    // refused (stated sizes can lie). Directory entries only create their folder. Answers the
    // path written; *written gets the number of bytes written.
    std::string ExtractEntry(const std::string& name, const std::string& folder,
                             std::uint64_t maxSize, std::uint64_t* written = nullptr);

    // Writes the changes and closes. On failure the archive stays open (Discard it).
    void Close();
    // Closes without writing anything.
    void Discard();

    // ---- In place, for archives that only grow; each call opens and closes the file itself.
    // Called with the bytes of the current write that have reached the file so far.
    using TWriteObserver = std::function<void(std::uint64_t written)>;
    static constexpr std::size_t AppendPieceBytes = 64 * 1024; // one write call at most

    // A new archive holding one entry (deflated at level), written to a temporary file and
    // renamed over fileName: an older file stays whole until it is replaced.
    static void CreateWithEntry(const std::string& fileName, const std::string& name,
                                std::string_view data, int level = 9);
    // Adds an entry after what the archive holds, then a central directory that lists the old
    // entries and the new one, then its end record; nothing written before is changed. A
    // failed write is cut off again. The old directory stays behind as unused bytes.
    static void AppendEntry(const std::string& fileName, const std::string& name,
                            std::string_view data, int level = 9,
                            const TWriteObserver& observer = {});
    // Takes entries out of the directory. When the unused bytes would then outweigh the
    // entries' own, the archive is written anew (temporary file and rename) without them; else
    // a shorter directory is appended as AppendEntry does. An archive left without entries is
    // removed.
    static void DropEntries(const std::string& fileName, const std::vector<std::string>& names);
    // Cuts off whatever follows the last whole end record (what a killed append leaves); true
    // when it cut. An archive with no whole end record at all is left alone.
    static bool RecoverAppended(const std::string& fileName);

private:
    std::int64_t IndexOf(const std::string& name, const char* routine);
    TZipEntryInfo InfoAt(std::uint64_t index);
    // Reads an entry's data in pieces into sink, refusing more than it states or than maxSize.
    template <class Sink>
    void ReadPieces(const std::string& name, std::uint64_t maxSize, const char* routine, Sink&& sink);
    // detail empty: libzip's last error on the archive. reason: EZipError::Reason when it is
    // not the whole detail.
    [[noreturn]] void Fail(const char* routine, const std::string& detail = {},
                           TZipFault fault = TZipFault::Other, const std::string& reason = {});
    // A failure of libzip: its error code (ZIP_ER_*) decides the fault.
    [[noreturn]] void FailCode(const char* routine, int code, const std::string& text);

    zip* archive_ = nullptr;
    std::string fileName_;
};

// Whether an entry may be extracted: false, with the reason in *why, for an entry whose name
// is empty, absolute (also "C:..."), has a ".." component or a control character, that is a
// link, or that states more than maxSize bytes.
bool IsSafeArchiveEntry(const TZipEntryInfo& entry, std::uint64_t maxSize,
                        std::string* why = nullptr);

} // namespace zt

#include "console/core/HistoryData.h"

#include "common/FileNameCheck.h"
#include "common/TextFile.h"
#include "console/core/DateTime.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ZipArchive.h"
#include "console/core/ports/INotifierPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace zt {

namespace {

constexpr int FlushEveryTicks = 10; // a flush when the count exceeds this: every eleventh tick
constexpr std::uint64_t RollOverKilobytes = 2048;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string EntryName(int chunk) { return std::to_string(chunk) + ".dat"; }

TLock& ArchiveLock() { return Locks().HistoryArchiveLock; }

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads a whole regular file; answers 0 or the errno of the failure.
int ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = OpenForReading(path);
    if (fd < 0)
        return errno;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return EINVAL; // a device or a folder: never read it to its (missing) end
    }
    text.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

bool IsNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

void AppendWithoutLineBreaks(std::string& text, std::string_view value) {
    const std::size_t start = text.size();
    text.append(value);
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
}

// The lines of a file's text, CR LF (or LF) ended, without their ends; views, not copies,
// since a read scans every archive entry.
std::vector<std::string_view> LineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The time of a reading "<time> <severity> <value>" (a result line, without its id).
bool ReadingTime(std::string_view reading, TDateTime& time) {
    return DayNumberFromText(reading.substr(0, reading.find(' ')), time);
}

// Appends what follows the id of every line of ids, last line first.
void CollectLines(const std::vector<std::string_view>& lines, const std::vector<std::string>& ids,
                  std::vector<std::string>& list) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::size_t blank = line->find(' ');
        if (blank == std::string_view::npos)
            continue;
        const std::string_view id = line->substr(0, blank);
        bool wanted = false;
        for (const std::string& candidate : ids)
            wanted = wanted || id == candidate;
        TDateTime time = 0;
        const std::string_view reading = line->substr(blank + 1);
        if (wanted && ReadingTime(reading, time)) // a torn or foreign line is no reading
            list.emplace_back(reading);
    }
}

// The time of the last reading in an entry's text.
bool LastReadingTime(std::string_view text, TDateTime& time) {
    const std::vector<std::string_view> lines = LineViews(text);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->empty())
            continue;
        const std::size_t blank = line->find(' ');
        return blank != std::string_view::npos && ReadingTime(line->substr(blank + 1), time);
    }
    return false;
}

} // namespace

void OpenHistoryArchive(ZipArchive& archive, const std::string& fileName) {
    ZipArchive::RecoverAppended(fileName);
    archive.Open(fileName, ZipArchive::TOpenMode::ReadOnly);
}

double HistoryRecordingWindow() { return TimeSpanToDays(GetSettings().HistoryRecording); }

THistoryData::THistoryData(const std::string& name, THistorySetup setup)
    : setup_(std::move(setup)), name_(name) {
    std::string why;
    if (!IsSafeFileName(name, &why))
        throw std::invalid_argument("THistoryData.Create: " + Quoted(name) +
                                    " cannot name a file. " + why);
    if (!setup_.RecordingWindow)
        setup_.RecordingWindow = HistoryRecordingWindow;
    if (!setup_.Now)
        setup_.Now = [] { return zt::Now(); };
    if (setup_.DataFolder.empty())
        setup_.DataFolder = AppFolder() + "Data";
    const std::filesystem::path folder(setup_.DataFolder);
    tmpFile_ = (folder / (name + ".tmp")).string();
    datFile_ = (folder / (name + ".dat")).string();
}

bool THistoryData::RewriteNext() const {
    TLockGuard guard(lock_);
    return rewriteNext_;
}

int THistoryData::LastChunk() const {
    TLockGuard guard(lock_);
    return lastChunk_;
}

int THistoryData::FirstChunk() const {
    TLockGuard guard(lock_);
    return firstChunk_;
}

int THistoryData::TickCount() const {
    TLockGuard guard(lock_);
    return tickCount_;
}

std::size_t THistoryData::BufferCount() const {
    TLockGuard guard(lock_);
    return bufferLines_;
}

bool THistoryData::NeedsRollOver(std::uint64_t fileSize) {
    const std::uint64_t blocks = fileSize / 128 * 128;
    std::uint64_t kilobytes = blocks / 1024;
    const std::uint64_t rest = blocks % 1024;
    if (rest > 512 || (rest == 512 && kilobytes % 2 == 1))
        ++kilobytes;
    return kilobytes > RollOverKilobytes;
}

char* THistoryData::WriteTime(char* out, TDateTime time) {
    const auto bits = std::bit_cast<std::uint64_t>(time); // -0 and 0 read differently
    if (bits != timeBits_ || timeLength_ == 0) {
        timeLength_ = std::size_t(WriteDayNumberText(timeText_, time) - timeText_);
        timeBits_ = bits;
    }
    return std::copy_n(timeText_, timeLength_, out);
}

// The line is made in room of its own and appended at once: each piece appended to the string
// cost more than making the piece.
void THistoryData::AppendLine(std::string& text, int historyId, bool textual,
                              const QVariant& value, int severity, TDateTime time) {
    char line[LineRoom];
    char* at = std::to_chars(line, line + IntegerRoom, historyId).ptr;
    *at++ = ' ';
    at = WriteTime(at, time);
    *at++ = ' ';
    at = std::to_chars(at, at + IntegerRoom, severity).ptr;
    *at++ = ' ';
    if (value.typeId() == QMetaType::Double) { // a reading's usual form, without a conversion
        at = WriteDayNumberText(at, *static_cast<const double*>(value.constData()));
    } else if (IsNumber(value)) {
        at = WriteDayNumberText(at, value.toDouble());
    } else if (!value.isValid() || value.isNull()) {
        if (!textual)
            *at++ = '0'; // an empty reading counts as zero
    } else {
        const std::string valueText = value.toString().toStdString();
        double number = 0;
        if (!textual && DayNumberFromText(valueText, number)) {
            at = WriteDayNumberText(at, number);
        } else {
            text.append(line, std::size_t(at - line));
            AppendWithoutLineBreaks(text, valueText);
            text.append("\r\n");
            return;
        }
    }
    *at++ = '\r';
    *at++ = '\n';
    text.append(line, std::size_t(at - line));
}

void THistoryData::Add(int historyId, bool textual, const QVariant& value,
                       std::uint8_t severity, TDateTime time) {
    const THistoryReading reading{historyId, textual, severity, &value, time};
    AddAll(&reading, 1);
}

void THistoryData::AddAll(const THistoryReading* readings, std::size_t count) {
    TLockGuard guard(lock_);
    for (std::size_t i = 0; i < count; ++i) {
        const THistoryReading& reading = readings[i];
        const std::size_t before = buffer_.size();
        try {
            AppendLine(buffer_, reading.HistoryId, reading.Textual, *reading.Value,
                       reading.Severity, reading.Time);
        } catch (...) {
            buffer_.resize(before); // no torn line
            TrimBuffer();
            throw;
        }
        ++bufferLines_;
    }
    TrimBuffer();
    PrefetchTail();
}

// The next readings' lines go where the buffer was last written a flush ago (ten cycles and
// more), long out of the cache; each line's first write waited for its memory. Asked for
// now, they come while the refresh goes on to its next holders.
void THistoryData::PrefetchTail() const {
    const char* const tail = buffer_.data() + buffer_.size();
    const char* const room = buffer_.data() + buffer_.capacity();
    for (const char* line = tail + 64; line < room && line <= tail + 256; line += 64)
        __builtin_prefetch(line, 1);
}

// Only a disk that keeps refusing the flush lets the buffer grow; the oldest readings go. While
// the disk takes them, none: the flush that NearlyFull asks for comes at the end of the cycle.
void THistoryData::TrimBuffer() {
    if (!failureLogged_ || buffer_.size() - bufferHead_ <= setup_.MaxBufferBytes)
        return;
    while (buffer_.size() - bufferHead_ > setup_.MaxBufferBytes && bufferLines_ > 1) {
        bufferHead_ = buffer_.find('\n', bufferHead_) + 1; // a line's only LF is its end
        --bufferLines_;
        ++droppedLines_;
    }
    if (bufferHead_ > buffer_.size() / 2) { // the dropped lines go once they are the most
        buffer_.erase(0, bufferHead_);
        bufferHead_ = 0;
    }
    if (!overflowLogged_) {
        overflowLogged_ = true;
        Log("THistoryData.Add: History could not be written; the oldest unwritten readings "
            "were dropped.");
        // Lost readings are shown where the user looks, not only in the log.
        Notifier().QueueBox(TBoxKind::Warning, HistoryDroppedText(name_, lastWriteError_));
    }
}

std::string HistoryDroppedText(const std::string& connection, const std::string& reason) {
    return "The history of connection " + Quoted(connection) + " cannot be written" +
           (reason.empty() ? std::string() : " (" + reason + ")") +
           ": its oldest readings not yet written are being dropped until it can be written again.";
}

std::string HistoryResumedText(const std::string& connection, std::uint64_t dropped) {
    return "The history of connection " + Quoted(connection) + " is being written again. " +
           std::to_string(dropped) + (dropped == 1 ? " reading was" : " readings were") +
           " dropped while it could not be written.";
}

std::string HistoryRefusedText(const std::string& connection, const std::string& file,
                               const std::string& reason) {
    return "The history of connection " + Quoted(connection) + " cannot be written to " + Quoted(file) +
           ": " + reason + ". Its readings are kept until it can be written.";
}

void THistoryData::Refused(const std::string& routine, const std::string& file, const std::string& reason) {
    LogOnce(routine + ": Cannot write " + Quoted(file) + ": " + reason);
    if (refusalShown_)
        return;
    refusalShown_ = true;
    Notifier().QueueBox(TBoxKind::Warning, HistoryRefusedText(name_, file, reason));
}

void THistoryData::Tick() {
    TLockGuard guard(lock_);
    if (CountTick())
        Flush();
}

bool THistoryData::CountTick() {
    TLockGuard guard(lock_);
    if (++tickCount_ <= FlushEveryTicks)
        return NearlyFullLocked();
    tickCount_ = 0;
    return true;
}

bool THistoryData::NearlyFull() const {
    TLockGuard guard(lock_);
    return NearlyFullLocked();
}

// Half the cap leaves the other half for what the cycle adds before its flush. A disk that
// refuses is tried again only at the eleventh cycle, as before.
bool THistoryData::NearlyFullLocked() const {
    return !failureLogged_ && BufferText().size() >= setup_.MaxBufferBytes / 2;
}

void THistoryData::Flush() {
    TLockGuard guard(lock_);
    std::uint64_t fileSize = 0;
    if (!WriteBuffer(fileSize))
        return;
    if (NeedsRollOver(fileSize) && !RollOver())
        return;
    if (overflowLogged_)
        Notifier().QueueBox(TBoxKind::Information, HistoryResumedText(name_, droppedLines_));
    failureLogged_ = false;
    overflowLogged_ = false;
    refusalShown_ = false;
    droppedLines_ = 0;
    lastWriteError_.clear();
}

// Appends the buffer to the text file (or starts it anew). A failed write is cut off again,
// so the file never holds half a batch, and the buffer keeps every line for the next try.
bool THistoryData::WriteBuffer(std::uint64_t& fileSize) {
    const std::string_view text = BufferText();
    // Never opened for writing unless a regular file (or none yet) is there: a fifo in its
    // place would hold the GUI thread in open() or write() until something read it.
    // Another user's file in its place is never added to: the readings are the user's.
    std::string target, why;
    if (!ResolveWriteTarget(tmpFile_, target, &why, TWriteMode::InPlace)) {
        Refused("THistoryData.Flush", tmpFile_, why);
        return false;
    }
    bool refused = false;
    const int fd = OpenInPlace(target, O_WRONLY | O_CREAT | (rewriteNext_ ? O_TRUNC : O_APPEND), 0644, &why, &refused);
    if (fd < 0) {
        if (refused) // put there since the check
            Refused("THistoryData.Flush", tmpFile_, why);
        else
            LogOnce("THistoryData.Flush: Cannot open " + Quoted(tmpFile_) + ": " + why);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        LogOnce("THistoryData.Flush: Cannot open " + Quoted(tmpFile_) + ": " + reason);
        return false;
    }
    const off_t sizeBefore = info.st_size;
    int error = WriteAll(fd, text);
    if (error == 0 && ::fstat(fd, &info) == 0)
        fileSize = static_cast<std::uint64_t>(info.st_size);
    if (error != 0 && ::ftruncate(fd, sizeBefore) != 0) {
        // Nothing more to do: the lines stay buffered and the next flush appends them.
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        LogOnce("THistoryData.Flush: Cannot write " + Quoted(tmpFile_) + ": " +
                std::strerror(error));
        return false;
    }
    buffer_.clear(); // keeps its room for the next batch
    bufferHead_ = 0;
    bufferLines_ = 0;
    rewriteNext_ = false;
    return true;
}

// Moves the text file into the archive as the next entry. The entry counts, and the text
// file goes, only once the archive has been written and closed.
bool THistoryData::RollOver() {
    const int next = lastChunk_ + 1;
    std::string text;
    if (const int error = ReadWholeFile(tmpFile_, text); error != 0) {
        LogOnce("THistoryData.Flush: Cannot read " + Quoted(tmpFile_) + ": " +
                std::strerror(error));
        return false;
    }
    // A new archive replaces what is there; an entry is added only to the user's own archive.
    const TWriteMode mode = next == 0 ? TWriteMode::Replace : TWriteMode::InPlace;
    if (std::string target, why; !ResolveWriteTarget(datFile_, target, &why, mode)) {
        Refused("THistoryData.Flush", datFile_, why);
        return false;
    }
    bool createdAnew = false;
    try {
        TLockGuard archiveGuard(ArchiveLock());
        createdAnew = next == 0 || !IsRegularFile(datFile_);
        if (createdAnew)
            ZipArchive::CreateWithEntry(datFile_, EntryName(next), text, 9);
        else
            ZipArchive::AppendEntry(datFile_, EntryName(next), text, 9,
                                    setup_.ArchiveWriteObserver);
    } catch (const EZipError& e) {
        LogOnce(std::string("THistoryData.Flush: ") + e.what());
        return false;
    }
    lastChunk_ = next;
    if (createdAnew)
        firstChunk_ = next; // a new archive holds nothing older
    std::remove(tmpFile_.c_str()); // when this fails, the next flush starts the file anew
    rewriteNext_ = true;
    return true;
}

void THistoryData::ReadHistory(const std::vector<int>& ids, std::vector<std::string>& list) {
    list.clear();
    std::vector<std::string> idTexts;
    for (int id : ids)
        idTexts.push_back(std::to_string(id));
    TLockGuard guard(lock_);
    CollectLines(LineViews(BufferText()), idTexts, list);
    std::string text;
    const int error = ReadWholeFile(tmpFile_, text);
    if (error == 0)
        CollectLines(LineViews(text), idTexts, list);
    else if (error != ENOENT && error != EINVAL)
        Log("THistoryData.ReadHistory: Cannot read " + Quoted(tmpFile_) + ": " +
            std::strerror(error));
    text.clear();
    CollectArchive(idTexts, list);

    const TDateTime windowStart = setup_.Now() - setup_.RecordingWindow();
    TDateTime time = 0;
    while (!list.empty() && ReadingTime(list.back(), time) && time < windowStart)
        list.pop_back();
}

// Entries newest first; a missing or unreadable entry is skipped, not the whole history.
void THistoryData::CollectArchive(const std::vector<std::string>& ids,
                                  std::vector<std::string>& list) {
    if (lastChunk_ < 0 || !IsRegularFile(datFile_))
        return;
    TLockGuard archiveGuard(ArchiveLock());
    ZipArchive archive;
    try {
        OpenHistoryArchive(archive, datFile_);
    } catch (const EZipError& e) {
        Log(std::string("THistoryData.ReadHistory: ") + e.what());
        return;
    }
    for (int chunk = lastChunk_; chunk >= firstChunk_; --chunk) {
        try {
            if (!archive.HasEntry(EntryName(chunk)))
                continue;
            const std::string entry = archive.ReadEntry(EntryName(chunk));
            CollectLines(LineViews(entry), ids, list);
        } catch (const EZipError& e) {
            Log(std::string("THistoryData.ReadHistory: ") + e.what());
        }
    }
}

void THistoryData::CutOff(TDateTime time) {
    TLockGuard guard(lock_);
    if (lastChunk_ < 0 || !IsRegularFile(datFile_))
        return;
    TLockGuard archiveGuard(ArchiveLock());
    try {
        ZipArchive archive;
        OpenHistoryArchive(archive, datFile_);
        std::vector<std::string> dropped;
        int chunk = firstChunk_;
        for (; chunk <= lastChunk_; ++chunk) {
            const std::string name = EntryName(chunk);
            if (!archive.HasEntry(name))
                continue;
            std::string text;
            try {
                text = archive.ReadEntry(name);
            } catch (const EZipError& e) {
                Log(std::string("THistoryData.CutOff: ") + e.what());
                break; // cannot tell its age: keep it and what follows
            }
            TDateTime lastTime = 0;
            if (!LastReadingTime(text, lastTime) || lastTime >= time)
                break;
            dropped.push_back(name);
        }
        archive.Discard();
        if (!dropped.empty())
            ZipArchive::DropEntries(datFile_, dropped); // an archive left empty is removed
        firstChunk_ = chunk;
    } catch (const EZipError& e) {
        Log(std::string("THistoryData.CutOff: ") + e.what());
    }
}

void THistoryData::DeleteFiles() {
    TLockGuard guard(lock_);
    TLockGuard archiveGuard(ArchiveLock());
    for (const std::string* file : {&tmpFile_, &datFile_}) {
        if (std::remove(file->c_str()) == 0)
            continue;
        const int error = errno;
        if (error != ENOENT)
            Log("THistoryData.DeleteFiles: Cannot delete " + Quoted(*file) + ": " +
                std::strerror(error));
    }
}

void THistoryData::LogOnce(const std::string& message) {
    const size_t routineEnd = message.find(": "); // the text after the routine's name
    lastWriteError_ = routineEnd == std::string::npos ? message : message.substr(routineEnd + 2);
    if (failureLogged_)
        return;
    failureLogged_ = true;
    Log(message);
}

void THistoryData::Log(const std::string& message) {
    if (setup_.LogGeneralError)
        setup_.LogGeneralError(name_, message);
    else if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->Add(name_, message, false, setup_.Now());
}

} // namespace zt

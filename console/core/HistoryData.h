#pragma once
// THistoryData: the on-disk history of one live connection.
//
// Readings are buffered in memory (Add, from the refresh thread), appended to
// "<Data>/<connection>.tmp" every eleventh refresh cycle (Tick), and sooner when the unwritten
// readings reach half of MaxBufferBytes (large texts fill it in a few cycles), and the text file is moved
// into the zip archive "<Data>/<connection>.dat" as entry "<n>.dat" once it has grown past
// 2048 KB. Every file and archive operation (Tick, Flush, ReadHistory, CutOff, DeleteFiles)
// is made in the GUI thread: the refresh thread and the cut-off thread reach them through
// IGuiBridgePort. Lock order: the store's own lock, then HistoryArchiveLock.
//
// .tmp line (ended by CR LF): "<historyId> <time> <severity> <value>", the time a day number
// (days since 1899-12-30, local time) and numbers in the shortest general form with up to 15
// significant digits and "." as decimal point, e.g. "17 45000.5 3 12.5". A textual value runs
// to the end of the line; line breaks inside it are written as blanks.
//
// A write error never stops the caller: it is logged once per run of failures, the buffer
// keeps the readings (up to MaxBufferBytes, the oldest going first) and the next flush tries
// again. Only a run of failures drops readings: while the disk takes them the buffer holds a
// cycle's readings however large, to be written at the cycle's end. Readings dropped from a
// full buffer are told to the user in a box (queued, so the refresh thread never waits) once per
// run of failures, with the failure's reason, and so is the flush that writes again. An archive
// entry is counted only once it has been written and the archive closed.
// One text reading is kept as it came, whatever its length.
//
// A roll-over appends its entry to the archive in place (ZipArchive::AppendEntry): it writes
// the new entry and a new directory, never what the archive holds already, and the archive is
// whole, or made whole when it is next opened, whenever the program is killed.
#include "console/core/DateTime.h"
#include "console/core/Lock.h"
#include "console/core/ports/IHistoryPort.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// The recording window in force (the setting HistoryRecording), in days.
double HistoryRecordingWindow();

// What a store needs from the program; what is left empty takes the program's own.
struct THistorySetup {
    std::string DataFolder;                   // empty: the program's "Data" folder
    std::function<TDateTime()> Now;           // empty: the local time
    std::function<double()> RecordingWindow;  // in days; empty: HistoryRecordingWindow
    // The general error log: (connection name, message). The live connection passes its
    // TMiscFuncts::LogGeneralError; empty: the program's error logs directly.
    std::function<void(const std::string&, const std::string&)> LogGeneralError;
    std::size_t MaxBufferBytes = 8u << 20;    // readings kept while the disk refuses them
    // Told of each piece of a roll-over's archive write as it reaches the file (bytes of that
    // write so far); empty in the program. Tests stop a writer there.
    std::function<void(std::uint64_t)> ArchiveWriteObserver;
};

// The boxes of a store whose readings are dropped (reason: the last write error, may be
// empty) and of one that writes again after dropping some.
std::string HistoryDroppedText(const std::string& connection, const std::string& reason);
std::string HistoryResumedText(const std::string& connection, std::uint64_t dropped);
// The box of a store whose text file or archive is refused (ResolveWriteTarget's reason).
std::string HistoryRefusedText(const std::string& connection, const std::string& file,
                               const std::string& reason);

class ZipArchive;
// Opens a history archive for reading, after cutting off what a roll-over killed half way
// left behind its last whole directory. Throws EZipError.
void OpenHistoryArchive(ZipArchive& archive, const std::string& fileName);

class THistoryData final : public IHistoryPort {
public:
    // The file names come from name, which must pass IsSafeFileName (std::invalid_argument).
    THistoryData(const std::string& name, THistorySetup setup);
    ~THistoryData() override = default;
    THistoryData(const THistoryData&) = delete;
    THistoryData& operator=(const THistoryData&) = delete;

    // Any thread: one reading into the buffer. A number is written in the form of the time; a
    // textual value as its text, also when it holds a number.
    void Add(int historyId, bool textual, const QVariant& value, std::uint8_t severity,
             TDateTime time) override;
    // Any thread: the readings in one hold of the store's lock.
    void AddAll(const THistoryReading* readings, std::size_t count) override;
    // GUI thread, once per refresh cycle: every eleventh call flushes.
    void Tick();
    // Any thread: Tick's count alone; true when the flush is due, by the count or because the
    // buffer is NearlyFull (the caller then has the GUI thread Flush), so the refresh thread
    // reaches the GUI thread for history only then.
    bool CountTick();
    // Any thread: the unwritten readings have reached half the buffer's cap while the disk takes
    // them; whoever added them has the GUI thread Flush before adding more.
    bool NearlyFull() const;
    // GUI thread: writes the buffer and rolls the text file over when it has grown too big.
    void Flush();
    // GUI thread, refresh thread paused: the readings of ids, newest first, each as
    // "<time> <severity> <value>", from the buffer, the text file and the archive, without
    // those before the recording window.
    void ReadHistory(const std::vector<int>& ids, std::vector<std::string>& list);
    // GUI thread: deletes the archive entries, oldest first, whose last reading is before
    // time; stops at the first that is not.
    void CutOff(TDateTime time);
    // GUI thread: deletes the text file and the archive; missing files are no error.
    void DeleteFiles();

    const std::string& Name() const { return name_; }
    const std::string& TmpFileName() const { return tmpFile_; }
    const std::string& DatFileName() const { return datFile_; }
    double RecordingWindow() const { return setup_.RecordingWindow(); }
    TDateTime Now() const { return setup_.Now(); }

    // State, for callers that show it and for tests.
    bool RewriteNext() const;
    int LastChunk() const;
    int FirstChunk() const;
    int TickCount() const;
    std::size_t BufferCount() const;

    // The roll-over rule: the size in KB (bytes cut to a multiple of 128, over 1024, rounded
    // half to even) is above 2048.
    static bool NeedsRollOver(std::uint64_t fileSize);

private:
    // Appends the reading's line, ended by CR LF.
    void AppendLine(std::string& text, int historyId, bool textual, const QVariant& value,
                    int severity, TDateTime time);
    // Writes time's text at out, kept from the reading before when the time is the same;
    // answers its end.
    char* WriteTime(char* out, TDateTime time);
    std::string_view BufferText() const { return std::string_view(buffer_).substr(bufferHead_); }
    void TrimBuffer();
    bool NearlyFullLocked() const;
    void PrefetchTail() const;
    bool WriteBuffer(std::uint64_t& fileSize);
    bool RollOver();
    void CollectArchive(const std::vector<std::string>& ids, std::vector<std::string>& list);
    void LogOnce(const std::string& message);
    // A file the store writes that is no file of its own to write (a fifo, a folder, a link
    // another could have put there): logged and told in one box per run of failures.
    void Refused(const std::string& routine, const std::string& file, const std::string& reason);
    void Log(const std::string& message);

    THistorySetup setup_;
    std::string name_;
    std::string tmpFile_;
    std::string datFile_;
    mutable TLock lock_;
    bool rewriteNext_ = true;
    int lastChunk_ = -1;
    int firstChunk_ = 0;
    int tickCount_ = 0;
    // The lines not yet written, as the text file will hold them, from bufferHead_ on (the
    // lines before it were dropped); one string, so a reading costs no allocation of its own.
    std::string buffer_;
    std::size_t bufferHead_ = 0;
    std::size_t bufferLines_ = 0;
    // The last reading's time and its text: a cycle's readings mostly share their millisecond.
    std::uint64_t timeBits_ = 0;
    char timeText_[DayNumberTextRoom];
    std::size_t timeLength_ = 0;
    // A line's room: its id and severity, its time and (a number's) value, blanks and CR LF.
    static constexpr std::size_t IntegerRoom = 12;
    static constexpr std::size_t LineRoom = 2 * IntegerRoom + 2 * DayNumberTextRoom + 5;
    bool failureLogged_ = false;  // a run of write failures is logged once
    bool overflowLogged_ = false; // so is a run of dropped readings, and told in a box
    bool refusalShown_ = false;   // and a file refused, in a box of its own
    std::uint64_t droppedLines_ = 0;  // readings dropped in this run of failures
    std::string lastWriteError_;      // why the last write failed, for the box
};

} // namespace zt

/*
 * Checks the history store. Readings added through Add or AddAll wait in a buffer, and every
 * eleventh Tick or an explicit Flush appends them as "id time severity value" lines ending in CRLF
 * to a .tmp file in the data folder. When that file passes the roll-over size it becomes the next
 * numbered entry of the .dat zip archive, and the text file starts anew. CutOff drops old entries,
 * and ReadHistory merges archive, text file and buffer from the most recently added back, within
 * the recording window. The fixture gives each store a settable clock, window and log collector;
 * full-disk and file-size-limit helpers check that failed writes lose no buffered reading, stay
 * within the buffer cap and are reported once.
 */
#include "console/core/HistoryData.h"

#include "console/core/Logs.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/core/StdGuiBridge.h"
#include "console/core/ZipArchive.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zt {

namespace fs = std::filesystem;

namespace {

using test::TFullDisk;

// One hour as a fraction of a day; times and windows in these tests are day numbers.
constexpr double Hour = 1.0 / 24;

class HistoryDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramLocks(&locks_);
        fs::create_directories(DataFolder());
    }
    void TearDown() override { SetProgramLocks(nullptr); }

    std::string DataFolder() const { return folder_.File("Data"); }

    // The default cap of 8 MiB (8u << 20) is far above what most tests buffer; the cap tests pass
    // a few hundred bytes.
    std::unique_ptr<THistoryData> MakeStore(const std::string& name = "Server 1",
                                            std::size_t maxBufferBytes = 8u << 20) {
        THistorySetup setup;
        setup.DataFolder = DataFolder();
        // Captures this, so assigning now_ or window_ inside a test moves the store's clock and
        // window at once.
        setup.Now = [this] { return now_; };
        setup.RecordingWindow = [this] { return window_; };
        // Collects failures as "connection: text" under a mutex, so Logs can copy them while other
        // threads use the store.
        setup.LogGeneralError = [this](const std::string& connection, const std::string& text) {
            std::lock_guard lock(logMutex_);
            logs_.push_back(connection + ": " + text);
        };
        setup.MaxBufferBytes = maxBufferBytes;
        return std::make_unique<THistoryData>(name, setup);
    }

    std::vector<std::string> Logs() {
        std::lock_guard lock(logMutex_);
        return logs_;
    }

    // Eleven calls make one full flush cycle: ten leave the buffer unwritten, and the eleventh
    // writes it.
    static void Ticks(THistoryData& store, int count) {
        for (int i = 0; i < count; ++i)
            store.Tick();
    }

    // A missing file reads as size 0, so callers can ask before the first flush or right after a
    // roll-over.
    static std::uint64_t FileSize(const std::string& path) {
        std::error_code error;
        const auto size = fs::file_size(path, error);
        return error ? 0 : size;
    }

    // One textual reading under id 99 that brings the text file to exactly size bytes when
    // it is appended (or, after a roll-over, when the file starts anew), then a flush.
    static void FlushToSize(THistoryData& store, std::uint64_t size, double time) {
        // After a roll-over the next flush starts the file anew, so the size before it counts as 0
        // rather than the old file's size.
        const std::uint64_t before = store.RewriteNext() ? 0 : FileSize(store.TmpFileName());
        const std::string prefix = "99 " + DayNumberText(time) + " 0 ";
        // Filler is the target minus the current size, the prefix and the two CRLF bytes, so size
        // must exceed these. Example: from an empty file at time 45000.5, the prefix "99 45000.5 0
        // " is 13 bytes, so a target of 2097792 needs 2097777 characters.
        const std::uint64_t filler = size - before - prefix.size() - 2;
        store.Add(99, true, QString(qsizetype(filler), QChar(u'f')), 0, time);
        store.Flush();
    }

    // Flushes lines into a new archive entry whose last reading is at lastTime.
    static void RollOver(THistoryData& store, double lastTime) {
        const int before = store.LastChunk();
        // The first flush writes any readings already added, so the filler line alone brings the
        // file to 2097792 bytes, the smallest size that rolls over.
        store.Flush();
        FlushToSize(store, 2097792, lastTime);
        ASSERT_EQ(store.LastChunk(), before + 1);
    }

    std::vector<std::string> EntryNames(const THistoryData& store) {
        ZipArchive archive;
        archive.Open(store.DatFileName(), ZipArchive::TOpenMode::ReadOnly);
        std::vector<std::string> names;
        for (const TZipEntryInfo& entry : archive.ListEntries())
            names.push_back(entry.Name);
        return names;
    }

    std::string Entry(const THistoryData& store, const std::string& name) {
        ZipArchive archive;
        archive.Open(store.DatFileName(), ZipArchive::TOpenMode::ReadOnly);
        return archive.ReadEntry(name);
    }

    std::vector<std::string> Read(THistoryData& store, const std::vector<int>& ids) {
        // Starts with a stale element, so every read also checks that ReadHistory replaces the
        // list rather than appending to it.
        std::vector<std::string> list{"stale"};
        store.ReadHistory(ids, list);
        return list;
    }

    test::TempProgramFolder folder_;
    ProgramLocks locks_;
    double now_ = 45000.5;
    double window_ = 2 * Hour;
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};

// The size is cut to whole 128-byte blocks, turned into kilobytes and rounded half to even before
// the compare with 2048. For example, 2097791 bytes is 16388 blocks, 2048.5 KB, which rounds to
// 2048, while 2097792 is 16389 blocks, 2048.625 KB, which rounds to 2049 and rolls over.
TEST(THistoryDataFormat, RollsOverAboveTwoThousandFortyEightKilobytesRoundedHalfToEven) {
    const std::pair<std::uint64_t, bool> cases[] = {
        {0, false},
        {2097152, false}, // exactly 2048 KB
        {2097663, false},
        {2097664, false}, // 2048.5 KB rounds to the even 2048
        {2097791, false}, // still 2048.5 KB once cut to whole 128-byte blocks
        {2097792, true},  // 2048.625 KB
        {2098176, true},
        {10000000, true},
    };
    for (const auto& [size, rolls] : cases)
        EXPECT_EQ(THistoryData::NeedsRollOver(size), rolls) << size;
}

// Ten ticks write nothing, and the eleventh writes all eight buffered lines, empties the buffer
// and resets the tick count.
TEST_F(HistoryDataTest, WritesExactLinesOnEveryEleventhTick) {
    auto store = MakeStore();
    EXPECT_EQ(store->TmpFileName(), DataFolder() + "/Server 1.tmp");
    EXPECT_EQ(store->DatFileName(), DataFolder() + "/Server 1.dat");
    store->Add(17, false, 12.5, 3, 45000.5);
    store->Add(18, true, QString("Running fine"), 0, 45000.5);
    store->Add(19, true, QString("two\r\nlines\nhere"), 2, 45000.25);
    store->Add(20, false, QString("7.250"), 1, 45000.75);
    store->Add(21, true, 3.5, 6, 45001);
    IHistoryPort& sink = *store; // as the metric model sees the store
    sink.Add(22, false, QVariant(qint64(1234567)), 0, 45001);
    sink.Add(23, false, QVariant(), 0, 45001);
    sink.Add(24, true, QVariant(), 0, 45001);

    Ticks(*store, 10);
    EXPECT_FALSE(fs::exists(store->TmpFileName()));
    EXPECT_EQ(store->BufferCount(), 8u);
    store->Tick();
    // Lines keep the order of addition, not of time. Each line-break character in text becomes one
    // space, so \r\n gives two. A non-textual "7.250" is rewritten as the number 7.25. An empty
    // variant writes 0 when numeric and nothing when textual.
    const std::string first = "17 45000.5 3 12.5\r\n"
                              "18 45000.5 0 Running fine\r\n"
                              "19 45000.25 2 two  lines here\r\n"
                              "20 45000.75 1 7.25\r\n"
                              "21 45001 6 3.5\r\n"
                              "22 45001 0 1234567\r\n"
                              "23 45001 0 0\r\n"
                              "24 45001 0 \r\n";
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), first);
    EXPECT_EQ(store->BufferCount(), 0u);
    EXPECT_EQ(store->TickCount(), 0);

    // A new cycle starts after the flush: the added reading appears only on the eleventh tick
    // again, appended after the first batch.
    store->Add(17, false, 13.0, 4, 45000.5001);
    Ticks(*store, 10);
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), first);
    store->Tick();
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), first + "17 45000.5001 4 13\r\n");
    EXPECT_TRUE(Logs().empty());
}

// Times and values are written as printf's %.15g would write them: fifteen significant digits, no
// trailing zeros, and exponent form for very large or small magnitudes.
TEST_F(HistoryDataTest, NumbersAreWrittenInTheShortestGeneralFormWithFifteenDigits) {
    const std::pair<double, const char*> cases[] = {
        {42, "42"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {45000.123456789012, "45000.123456789"},
        {1e15, "1e+15"},
        {0.00001, "1e-05"},
    };
    auto store = MakeStore();
    std::string expected;
    for (const auto& [value, text] : cases) {
        // Each value also serves as its time, so both fields go through the same formatting.
        store->Add(1, false, value, 0, value);
        expected += std::string("1 ") + text + " 0 " + text + "\r\n";
    }
    store->Flush();
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), expected);
}

// Integers of any width, bools and floats are written as doubles in the %.15g form, keeping -0,
// inf and nan. A non-textual string is rewritten as a number only when it reads as nothing but one
// ("1e3" gives 1000); otherwise it is written as given, leading spaces included. Textual values
// keep their text apart from line-break characters; tabs stay.
TEST_F(HistoryDataTest, TheTextFileHoldsTheSameBytesForEveryKindOfReading) {
    struct Reading {
        int id;
        bool textual;
        QVariant value;
        std::uint8_t severity;
        double time;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Reading readings[] = {
        {1, false, 42.5, 1, 46004.981234567891},
        {2, false, 0.0, 0, 46004.0},
        {3, false, -0.0, 0, 46004.5},
        {4, false, QVariant(float(0.1f)), 2, 46004.25},
        {5, false, QVariant(int(-7)), 3, 46004.125},
        {6, false, QVariant(uint(4000000000u)), 4, 46004.0625},
        {7, false, QVariant(qint64(-9007199254740993)), 5, 46004.03125},
        {8, false, QVariant(quint64(18446744073709551615u)), 6, 46004.015625},
        {9, false, QVariant(true), 0, 46004.0078125},
        {10, false, QVariant(inf), 0, 46004.1},
        {11, false, QVariant(std::numeric_limits<double>::quiet_NaN()), 0, 46004.2},
        {12, false, 1e300, 0, 46004.3},
        {13, false, 5e-324, 0, 46004.4},
        {14, false, 123456789012345678.0, 0, 46004.6},
        {15, false, QString("  3.5"), 0, 46004.7},
        {16, false, QString("12abc"), 0, 46004.8},
        {17, false, QString("nan"), 0, 46004.9},
        {18, false, QString("1e3"), 0, -1.25},
        {19, false, QString(""), 0, -0.5},
        {20, false, QVariant(QMetaType(QMetaType::Double)), 0, 0},
        {26, false, 3.0, 0, -0.0}, // equal to the time before, yet not written alike
        {21, true, QString("7.250"), 1, 1e-5},
        {22, true, QString(" leading and trailing "), 0, 2958465.99998843},
        {23, true, QString("tab\there\rcr"), 0, 46004.1},
        {24, true, QVariant(qint64(5)), 0, 46004.1},
        {25, true, QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"), 0, 46004.1},
        {2147483647, false, 1.0, 0, 46004.1},
        {-3, false, 2.0, 0, 46004.1},
    };
    auto store = MakeStore();
    for (const Reading& r : readings)
        store->Add(r.id, r.textual, r.value, r.severity, r.time);
    store->Flush();
    const std::string expected = "1 46004.9812345679 1 42.5\r\n"
                                 "2 46004 0 0\r\n"
                                 "3 46004.5 0 -0\r\n"
                                 "4 46004.25 2 0.100000001490116\r\n"
                                 "5 46004.125 3 -7\r\n"
                                 "6 46004.0625 4 4000000000\r\n"
                                 "7 46004.03125 5 -9.00719925474099e+15\r\n"
                                 "8 46004.015625 6 1.84467440737096e+19\r\n"
                                 "9 46004.0078125 0 1\r\n"
                                 "10 46004.1 0 inf\r\n"
                                 "11 46004.2 0 nan\r\n"
                                 "12 46004.3 0 1e+300\r\n"
                                 "13 46004.4 0 4.94065645841247e-324\r\n"
                                 "14 46004.6 0 1.23456789012346e+17\r\n"
                                 "15 46004.7 0   3.5\r\n"
                                 "16 46004.8 0 12abc\r\n"
                                 "17 46004.9 0 nan\r\n"
                                 "18 -1.25 0 1000\r\n"
                                 "19 -0.5 0 \r\n"
                                 "20 0 0 0\r\n"
                                 "26 -0 0 3\r\n"
                                 "21 1e-05 1 7.250\r\n"
                                 "22 2958465.99998843 0  leading and trailing \r\n"
                                 "23 46004.1 0 tab\there cr\r\n"
                                 "24 46004.1 0 5\r\n"
                                 "25 46004.1 0 \xc3\xa9t\xc3\xa9 \xe2\x82\xac\r\n"
                                 "2147483647 46004.1 0 1\r\n"
                                 "-3 46004.1 0 2\r\n";
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), expected);
    // The buffer reads back the same readings before they are written.
    for (const Reading& r : readings)
        store->Add(r.id, r.textual, r.value, r.severity, r.time);
    // A clock of 46005 with a window of ten million days puts every reading, even those at
    // negative times, inside the window.
    now_ = 46005;
    window_ = 1e7;
    std::vector<std::string> readBack = Read(*store, {1, 23, -3});
    // Ids 1, 23 and -3 were each added twice, once written and once still buffered. Lines come
    // back without the id, in reverse order of addition: the buffered copies first, then the
    // written ones, which here is not time order.
    EXPECT_EQ(readBack, (std::vector<std::string>{"46004.1 0 2", "46004.1 0 tab\there cr",
                                                  "46004.9812345679 1 42.5", "46004.1 0 2",
                                                  "46004.1 0 tab\there cr",
                                                  "46004.9812345679 1 42.5"}));
}

// A text file left from an earlier run is overwritten, not appended to, by the store's first
// flush.
TEST_F(HistoryDataTest, TheFirstFlushStartsALeftoverTextFileAnew) {
    folder_.WriteFile("Data/Server 1.tmp", "1 40000 0 from an earlier run\r\n");
    auto store = MakeStore();
    store->Add(2, false, 1.0, 0, 45000.5);
    store->Flush();
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), "2 45000.5 0 1\r\n");
}

// A fresh store for each case starts from an empty file. At the threshold the file goes to the
// archive as entry 0, and RewriteNext marks the next flush as a new file.
TEST_F(HistoryDataTest, RollsTheTextFileOverAtTheThreshold) {
    const std::pair<std::uint64_t, bool> cases[] = {
        {2097152, false}, {2097791, false}, {2097792, true}};
    int n = 0;
    for (const auto& [size, rolls] : cases) {
        auto store = MakeStore("Server " + std::to_string(++n));
        FlushToSize(*store, size, now_);
        EXPECT_EQ(fs::exists(store->DatFileName()), rolls) << size;
        EXPECT_EQ(fs::exists(store->TmpFileName()), !rolls) << size;
        EXPECT_EQ(store->LastChunk(), rolls ? 0 : -1) << size;
        EXPECT_EQ(store->RewriteNext(), rolls) << size;
        if (!rolls) {
            EXPECT_EQ(FileSize(store->TmpFileName()), size);
        }
    }
}

TEST_F(HistoryDataTest, RollOversNumberTheEntriesAndStartTheTextFileAnew) {
    { // an archive of an earlier run is replaced by the first roll-over
        ZipArchive old;
        old.Open(DataFolder() + "/Server 1.dat", ZipArchive::TOpenMode::CreateNew);
        old.AddEntry("7.dat", "old");
        old.Close();
    }
    auto store = MakeStore();
    store->Add(5, false, 1.0, 1, now_);
    store->Flush();
    const std::string head = "5 45000.5 1 1\r\n";
    // The filler line takes the file from its 15-byte head to 2097792 bytes, so the whole file,
    // head first, becomes 0.dat.
    FlushToSize(*store, 2097792, now_);
    EXPECT_EQ(EntryNames(*store), std::vector<std::string>{"0.dat"});
    const std::string entry = Entry(*store, "0.dat");
    EXPECT_EQ(entry.size(), 2097792u);
    EXPECT_EQ(entry.substr(0, head.size()), head);
    // The entry ends with the last filler character and CRLF, so the roll-over neither loses nor
    // adds a byte.
    EXPECT_EQ(entry.substr(entry.size() - 3), "f\r\n");
    EXPECT_FALSE(fs::exists(store->TmpFileName()));

    store->Add(6, false, 2.0, 2, now_);
    store->Flush();
    // After the roll-over the text file holds only the newly flushed line.
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"), "6 45000.5 2 2\r\n");
    FlushToSize(*store, 2097792, now_);
    EXPECT_EQ(EntryNames(*store), (std::vector<std::string>{"0.dat", "1.dat"}));
    EXPECT_EQ(Entry(*store, "1.dat").substr(0, 15), "6 45000.5 2 2\r\n");
    EXPECT_EQ(store->LastChunk(), 1);
    // FirstChunk stays 0 while nothing is cut off; LastChunk follows the newest entry's number.
    EXPECT_EQ(store->FirstChunk(), 0);
    EXPECT_FALSE(fs::exists(store->TmpFileName()));
}

// Puts readings of id 5 in every source: two archive entries, the text file and the buffer.
// Alongside them are one reading outside the window and readings of other ids that must not show.
TEST_F(HistoryDataTest, ReadHistoryMergesAllSourcesNewestFirstWithinTheWindow) {
    auto store = MakeStore();
    store->Add(5, false, 1.0, 1, now_ - 3 * Hour); // outside the window
    store->Add(6, false, 9.0, 0, now_ - 1 * Hour);
    store->Add(5, false, 2.0, 2, now_ - 1.5 * Hour);
    // RollOver's filler lines carry id 99, so they never appear in reads of ids 5, 6 or 7.
    RollOver(*store, now_ - 1.4 * Hour); // 0.dat
    store->Add(5, false, 3.0, 3, now_ - 1.2 * Hour);
    RollOver(*store, now_ - 1.1 * Hour); // 1.dat
    store->Add(5, true, QString("all is well"), 0, now_ - 0.5 * Hour);
    store->Add(7, false, 4.5, 4, now_ - 0.4 * Hour);
    store->Flush(); // the text file
    store->Add(5, false, 5.0, 5, now_ - 0.1 * Hour);
    store->Add(6, false, 9.0, 0, now_ - 0.1 * Hour); // the buffer

    const auto at = [this](double hoursAgo) { return DayNumberText(now_ - hoursAgo * Hour); };
    EXPECT_EQ(Read(*store, {5}), (std::vector<std::string>{
                                     at(0.1) + " 5 5",
                                     at(0.5) + " 0 all is well",
                                     at(1.2) + " 3 3",
                                     at(1.5) + " 2 2",
                                 }));
    // Two ids merge into one list: id 7's reading of 0.4 hours ago falls between the buffered and
    // the text-file readings of id 5.
    EXPECT_EQ(Read(*store, {7, 5}).size(), 5u);
    EXPECT_EQ(Read(*store, {7, 5})[1], at(0.4) + " 4 4.5");
    EXPECT_TRUE(Read(*store, {8}).empty());
    // Widening the window to four hours brings the three-hour-old reading back as the last line.
    window_ = 4 * Hour;
    EXPECT_EQ(Read(*store, {5}).back(), at(3) + " 1 1");
}

// Trimming drops old readings from the oldest forward only until the first one inside the window.
// The five-hour-old reading added after that is kept, so two lines come back.
TEST_F(HistoryDataTest, TrimmingStopsAtTheFirstReadingInsideTheWindow) {
    auto store = MakeStore();
    store->Add(1, false, 1.0, 0, now_ - 5 * Hour);
    store->Add(1, false, 2.0, 0, now_ - 1 * Hour);
    store->Add(1, false, 3.0, 0, now_ - 5 * Hour); // a clock set back
    EXPECT_EQ(Read(*store, {1}).size(), 2u);
}

// Archive entries are cut the same way: 0.dat and 1.dat go, 2.dat is inside, and 3.dat stays
// although it is wholly old, because it follows 2.dat.
TEST_F(HistoryDataTest, CutOffDropsOldEntriesUntilTheFirstInsideTheWindow) {
    auto store = MakeStore();
    store->Add(5, false, 0.0, 0, now_ - 9 * Hour);
    RollOver(*store, now_ - 8 * Hour); // 0.dat: old
    store->Add(5, false, 1.0, 0, now_ - 7 * Hour);
    RollOver(*store, now_ - 6 * Hour); // 1.dat: old
    store->Add(5, false, 2.0, 0, now_ - 2 * Hour);
    RollOver(*store, now_ - 1 * Hour); // 2.dat: inside
    store->Add(5, false, 3.0, 0, now_ - 5 * Hour);
    RollOver(*store, now_ - 5 * Hour); // 3.dat: old again

    // now_ - window_ is two hours ago; 2.dat, with readings from two hours to one hour ago, is the
    // first entry not wholly before that cut.
    store->CutOff(now_ - window_);
    EXPECT_EQ(EntryNames(*store), (std::vector<std::string>{"2.dat", "3.dat"}));
    EXPECT_EQ(store->FirstChunk(), 2);
    EXPECT_EQ(store->LastChunk(), 3);
    // A 100-hour window makes every kept reading readable; only the id 5 values of 3.dat and 2.dat
    // come back, latest added first.
    window_ = 100 * Hour;
    std::vector<std::string> values;
    for (const std::string& line : Read(*store, {5}))
        values.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(values, (std::vector<std::string>{"3", "2"}));

    store->CutOff(now_ + 1); // everything: the empty archive goes
    EXPECT_FALSE(fs::exists(store->DatFileName()));
    // Entry numbers keep counting after everything is cut: FirstChunk becomes 4, one past the last
    // entry, and the next roll-over writes 4.dat into a new archive.
    EXPECT_EQ(store->FirstChunk(), 4);
    RollOver(*store, now_);
    EXPECT_EQ(EntryNames(*store), std::vector<std::string>{"4.dat"});
    EXPECT_EQ(store->FirstChunk(), 4);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(HistoryDataTest, AMissingArchiveEntryIsSkippedByReadsAndCutOffs) {
    auto store = MakeStore();
    for (int chunk = 0; chunk < 3; ++chunk) {
        store->Add(5, false, double(chunk), 0, now_ - (5 - chunk) * Hour);
        RollOver(*store, now_ - (5 - chunk) * Hour);
    }
    {
        ZipArchive archive;
        archive.Open(store->DatFileName(), ZipArchive::TOpenMode::ReadWrite);
        archive.DeleteEntry("1.dat");
        archive.Close();
    }
    window_ = 100 * Hour;
    EXPECT_EQ(Read(*store, {5}).size(), 2u);
    store->CutOff(now_ - 3.5 * Hour);
    EXPECT_EQ(EntryNames(*store), std::vector<std::string>{"2.dat"});
    EXPECT_EQ(store->FirstChunk(), 2);
    EXPECT_EQ(Read(*store, {5}).size(), 1u);
}

// The readings of a failed flush stay buffered and readable, and the failure is logged once while
// the disk keeps refusing. Once writes work again, the next eleventh tick writes them in order;
// the log shows that TFullDisk fails writes with EFBIG.
TEST_F(HistoryDataTest, AFailingDiskLosesNoReadingAndTheNextFlushWritesThem) {
    auto store = MakeStore();
    store->Add(5, false, 1.0, 1, now_ - 1 * Hour);
    RollOver(*store, now_ - 1 * Hour); // flushed and archived
    // Held in an optional, so reset() can end the full disk in the middle of the test.
    std::optional<TFullDisk> full(std::in_place);

    store->Add(5, false, 2.0, 2, now_ - 0.5 * Hour);
    store->Add(5, false, 3.0, 3, now_ - 0.2 * Hour);
    EXPECT_NO_THROW(Ticks(*store, 11));
    ASSERT_EQ(Logs().size(), 1u);
    EXPECT_NE(Logs()[0].find("Server 1: THistoryData.Flush: Cannot write"), std::string::npos);
    EXPECT_NE(Logs()[0].find(std::strerror(EFBIG)), std::string::npos);
    EXPECT_EQ(store->BufferCount(), 2u);
    const std::vector<std::string> all = Read(*store, {5});
    EXPECT_EQ(all.size(), 3u);

    EXPECT_NO_THROW(Ticks(*store, 11)); // fails again, logged once
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_EQ(store->LastChunk(), 0);

    full.reset();
    // Removes the text file, so the check below sees only what the next flush writes.
    fs::remove(store->TmpFileName());
    Ticks(*store, 11);
    EXPECT_EQ(folder_.ReadFile("Data/Server 1.tmp"),
              "5 " + DayNumberText(now_ - 0.5 * Hour) + " 2 2\r\n" + "5 " +
                  DayNumberText(now_ - 0.2 * Hour) + " 3 3\r\n");
    EXPECT_EQ(store->BufferCount(), 0u);
    // Reads give the same three lines after the flush as before, so writing moved readings from
    // buffer to file without loss or duplicates.
    EXPECT_EQ(Read(*store, {5}), all);
    EXPECT_EQ(Logs().size(), 1u);
}

// A directory in the archive's place makes the roll-over fail: LastChunk stays -1, the full-size
// text file is kept, one log line names the archive path, and its reading stays readable.
TEST_F(HistoryDataTest, AFailedRollOverCountsNoEntryAndKeepsTheTextFile) {
    auto store = MakeStore();
    fs::create_directories(store->DatFileName()); // the archive cannot be written
    store->Add(5, false, 1.0, 1, now_);
    store->Flush();
    FlushToSize(*store, 2097792, now_);
    EXPECT_EQ(store->LastChunk(), -1);
    EXPECT_EQ(FileSize(store->TmpFileName()), 2097792u);
    ASSERT_EQ(Logs().size(), 1u);
    EXPECT_NE(Logs()[0].find("THistoryData.Flush: Cannot write \"" + store->DatFileName() + "\": Is a directory"),
              std::string::npos)
        << Logs()[0];
    EXPECT_EQ(Read(*store, {5}).size(), 1u);

    fs::remove(store->DatFileName());
    store->Add(5, false, 2.0, 2, now_);
    store->Flush(); // appends, then rolls over
    EXPECT_EQ(store->LastChunk(), 0);
    EXPECT_EQ(EntryNames(*store), std::vector<std::string>{"0.dat"});
    EXPECT_FALSE(fs::exists(store->TmpFileName()));
    EXPECT_EQ(Read(*store, {5}).size(), 2u);
}

// A child process limited to 50 bytes beyond the flushed size makes the next flush write only part
// of its batch. The child exits 0 only if the store cut the file back to the flushed size and kept
// all 100 readings buffered.
TEST_F(HistoryDataTest, APartlyWrittenBatchIsCutOffAgain) {
    auto store = MakeStore();
    store->Add(5, false, 1.0, 1, now_);
    store->Flush();
    const std::uint64_t flushed = FileSize(store->TmpFileName());
    for (int i = 0; i < 100; ++i)
        store->Add(5, false, double(i), 1, now_);

    const pid_t child = ::fork();
    if (child == 0) { // the file may grow by a few bytes only: the write stops half-way
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{flushed + 50, flushed + 50};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        store->Flush();
        const bool restored = FileSize(store->TmpFileName()) == flushed;
        ::_exit(restored && store->BufferCount() == 100 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file on disk, checked from the parent, is back at the flushed size.
    EXPECT_EQ(FileSize(store->TmpFileName()), flushed);
}

// With a 200-byte cap and a refusing disk, the oldest readings are dropped so the buffered lines
// stay within 200 bytes; the newest, value 49, is kept.
TEST_F(HistoryDataTest, TheBufferStaysBoundedWhileTheDiskFails) {
    auto store = MakeStore("Server 1", 200);
    std::optional<TFullDisk> full(std::in_place);
    for (int i = 0; i < 50; ++i) {
        store->Add(5, false, double(i), 0, now_);
        store->Tick();
    }
    // The value-49 line is 16 bytes, the longest of values 0 to 49, so count times 16 bounds the
    // buffered bytes.
    EXPECT_LE(store->BufferCount() * std::string("5 45000.5 0 49\r\n").size(), 200u);
    const std::vector<std::string> kept = Read(*store, {5});
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), "45000.5 0 49");
    EXPECT_EQ(Logs().size(), 2u); // the write failure and the dropped readings, once each

    full.reset();
    fs::remove(store->TmpFileName());
    store->Flush();
    // After the disk recovers, the flush writes the kept readings, and reads return the same list
    // as before.
    EXPECT_EQ(Read(*store, {5}), kept);
}

// Readings dropped while the disk refuses them are told to the user once per run of failures,
// in a box queued from the refresh thread; the flush that writes again says so with the count
// of readings lost. A disk that fails again later starts a new run.
TEST_F(HistoryDataTest, DroppedReadingsAreToldOnceAndTheResumedWritingToo) {
    test::FakeNotifier notifier;
    auto store = MakeStore("Server 1", 200);
    const std::string line = "5 45000.5 0 49\r\n";
    const auto fill = [&](int readings) {
        for (int i = 0; i < readings; ++i) {
            store->Add(5, false, double(i % 50), 0, now_);
            store->Tick();
        }
    };
    const auto boxes = [&](TBoxKind kind) {
        int count = 0;
        for (const test::TRecordedBox& box : notifier.Boxes())
            count += box.Kind == kind;
        return count;
    };
    // Two runs of failures: each must add exactly one warning, and one information box once the
    // disk recovers, so after run r there are 2r boxes.
    for (int run = 1; run <= 2; ++run) {
        fs::remove(store->TmpFileName());
        std::optional<TFullDisk> full(std::in_place);
        const std::size_t before = store->BufferCount();
        fill(100); // far more than the buffer holds
        ASSERT_EQ(boxes(TBoxKind::Warning), run);
        EXPECT_EQ(notifier.Boxes().back().Text,
                  HistoryDroppedText("Server 1", "Cannot write \"" + store->TmpFileName() +
                                                     "\": " + std::strerror(EFBIG)));
        EXPECT_TRUE(notifier.Boxes().back().Queued);
        EXPECT_EQ(boxes(TBoxKind::Information), run - 1); // nothing written yet

        full.reset();
        fs::remove(store->TmpFileName());
        const std::size_t kept = store->BufferCount();
        store->Flush();
        ASSERT_EQ(boxes(TBoxKind::Information), run);
        // Readings lost are those buffered before the run plus the 100 added minus those still
        // kept; for example, 0 + 100 - 12 would report 88.
        EXPECT_EQ(notifier.Boxes().back().Text, HistoryResumedText("Server 1", before + 100 - kept));
        store->Flush(); // writing on: nothing more to say
        fill(3);
        // Three more readings while the disk works raise no box, leaving one warning and one
        // information box per run.
        EXPECT_EQ(notifier.Boxes().size(), size_t(2 * run));
    }
    EXPECT_LE(store->BufferCount() * line.size(), 200u);
}

// A refresh's readings handed over together leave the same lines as one by one, the buffer's
// cap dropping the same oldest ones while the disk refuses them.
TEST_F(HistoryDataTest, ReadingsHandedOverTogetherLeaveTheSameLines) {
    // Six values cycle through a number, a multi-line text, an empty variant, an integer, a
    // numeric string and another number; every fourth reading starting at index 1 is textual.
    const QVariant values[] = {12.5, QString("two\r\nlines"), QVariant(), QVariant(qint64(-7)),
                               QString("7.250"), 3.25};
    std::vector<THistoryReading> readings;
    for (int i = 0; i < 60; ++i)
        readings.push_back({i, i % 4 == 1, std::uint8_t(i % 7), &values[i % 6], now_ + i * 1e-6});
    auto oneByOne = MakeStore("Server 1", 400);
    auto together = MakeStore("Server 2", 400);
    std::optional<TFullDisk> full(std::in_place);
    for (const THistoryReading& r : readings) {
        oneByOne->Add(r.HistoryId, r.Textual, *r.Value, r.Severity, r.Time);
        if (&r == &readings.front())
            oneByOne->Flush(); // refused: the cap applies from here on
    }
    // Batches of 1, then a refused flush, then 19 and 40 match the one-by-one store, whose refused
    // flush also comes after its first reading.
    together->AddAll(readings.data(), 1);
    together->Flush();
    together->AddAll(readings.data() + 1, 19);
    together->AddAll(readings.data() + 20, 40);
    EXPECT_EQ(together->BufferCount(), oneByOne->BufferCount());
    EXPECT_LT(together->BufferCount(), readings.size());
    full.reset();
    oneByOne->Flush();
    together->Flush();
    // Both stores end with byte-identical text files, so batching drops the same readings and
    // formats them alike.
    EXPECT_EQ(folder_.ReadFile("Data/Server 2.tmp"), folder_.ReadFile("Data/Server 1.tmp"));
    EXPECT_EQ(Logs().size(), 4u); // each store's write failure and dropped readings, once each
}

// Large texts fill the buffer in a few cycles, or in one: while the disk takes them, every
// reading reaches the file, in its order, and nothing tells the user of readings dropped.
TEST_F(HistoryDataTest, LargeTextReadingsAreAllWrittenWhileTheDiskTakesThem) {
    struct Case {
        const char* what;
        std::size_t textBytes;
        int perCycle;
        int cycles;
    } cases[] = {
        {"the cap passed within the flush period", 10'000, 3, 15},
        {"one cycle bigger than the cap", 40'000, 3, 4},
        {"one reading bigger than the cap", 100'000, 1, 3},
    };
    for (const Case& c : cases) {
        test::FakeNotifier notifier;
        const std::string name = "Server " + std::to_string(&c - cases);
        // With an 80,000-byte cap, 30,000 bytes a cycle pass half the cap within two cycles, well
        // before the eleventh tick. A 120,000-byte cycle or a single 100,000-byte reading passes
        // the whole cap at once, yet none is dropped while writes succeed.
        auto store = MakeStore(name, 80'000);
        std::string expected;
        for (int cycle = 0; cycle < c.cycles; ++cycle) {
            for (int widget = 0; widget < c.perCycle; ++widget) {
                // Each reading gets its own letter, so the expected text shows any loss or
                // reordering.
                const std::string text(c.textBytes, char('a' + (cycle * c.perCycle + widget) % 26));
                store->Add(widget, true, QString::fromStdString(text), 0, now_);
                expected += std::to_string(widget) + " " + DayNumberText(now_) + " 0 " + text + "\r\n";
            }
            store->Tick();
        }
        store->Flush();
        EXPECT_TRUE(folder_.ReadFile("Data/" + name + ".tmp") == expected)
            << c.what;
        EXPECT_TRUE(notifier.Boxes().empty()) << c.what;
        EXPECT_TRUE(Logs().empty()) << c.what;
    }
}

// A flush is asked for as soon as the unwritten readings reach half the cap, whatever the cycle
// count; a disk that refuses is not asked again before the eleventh cycle.
TEST_F(HistoryDataTest, AFlushIsDueWhenTheBufferNearsItsCap) {
    // With a 1000-byte cap, the 400-character reading alone stays below half. The added 100
    // characters bring the buffer to half, so NearlyFull turns true and CountTick reports a flush
    // due at once.
    auto store = MakeStore("Server 1", 1000);
    store->Add(5, true, QString(400, QChar(u'x')), 0, now_);
    EXPECT_FALSE(store->NearlyFull());
    EXPECT_FALSE(store->CountTick());
    store->Add(5, true, QString(100, QChar(u'x')), 0, now_);
    EXPECT_TRUE(store->NearlyFull());
    EXPECT_TRUE(store->CountTick());
    {
        TFullDisk full;
        store->Flush();
    }
    // After a refused flush, the buffer is not NearlyFull and CountTick is false, so the failing
    // disk is not asked again until the normal eleventh cycle.
    EXPECT_FALSE(store->NearlyFull());
    EXPECT_FALSE(store->CountTick());
}

// The second DeleteFiles, with both files already gone, must leave no log entry.
TEST_F(HistoryDataTest, DeleteFilesRemovesBothFilesAndMissingOnesAreNoError) {
    auto store = MakeStore();
    RollOver(*store, now_);
    store->Add(5, false, 1.0, 1, now_);
    store->Flush();
    ASSERT_TRUE(fs::exists(store->TmpFileName()) && fs::exists(store->DatFileName()));
    store->DeleteFiles();
    EXPECT_FALSE(fs::exists(store->TmpFileName()));
    EXPECT_FALSE(fs::exists(store->DatFileName()));
    store->DeleteFiles();
    EXPECT_TRUE(Logs().empty());
}

// Names that are empty, contain a path separator, start with a dot or hold a control character
// throw in the constructor before any file is made.
TEST_F(HistoryDataTest, ANameThatCannotNameAFileNeverReachesTheStore) {
    for (const char* name : {"", "../up", "a/b", "a\\b", ".hidden", "tab\there"})
        EXPECT_THROW(MakeStore(name), std::invalid_argument) << name;
    EXPECT_TRUE(fs::is_empty(DataFolder()));
}

// An empty THistorySetup falls back to the program folder's Data folder, the real clock and the
// HistoryRecording setting. That setting is read on each call, so changing it to three days
// changes RecordingWindow at once.
TEST_F(HistoryDataTest, ByDefaultAStoreUsesTheDataFolderTheClockAndTheRecordingSetting) {
    const TSettings saved = GetSettings();
    THistoryData store("Server 1", THistorySetup{});
    EXPECT_EQ(store.TmpFileName(), folder_.Path() + "/Data/Server 1.tmp");
    EXPECT_EQ(store.DatFileName(), folder_.Path() + "/Data/Server 1.dat");
    EXPECT_DOUBLE_EQ(store.RecordingWindow(), 2 * Hour);
    ChangeSettings([](TSettings& settings) { settings.HistoryRecording = MakeTimeSpan(3, tuDays); });
    EXPECT_DOUBLE_EQ(store.RecordingWindow(), 3);
    SetSettings(saved);
    // The default clock is compared with zt::Now within one second, 1/86400 of a day.
    EXPECT_NEAR(store.Now(), zt::Now(), 1.0 / 86400);
}

// Without LogGeneralError, the failure goes to the general error log as "time;store name;text",
// stamped with the store's clock, and nothing goes to the data-retrieval log.
TEST_F(HistoryDataTest, WithoutALoggerFailuresGoToTheGeneralErrorLog) {
    TErrorLogs logs([] { return 10; });
    SetErrorLogs(&logs);
    THistorySetup setup;
    setup.Now = [this] { return now_; };
    THistoryData store("Server 1", setup);
    {
        TFullDisk full;
        store.Add(1, false, 1.0, 0, now_);
        store.Flush();
    }
    std::vector<std::string> general, dataRetrieval;
    logs.CopyTo(false, general);
    logs.CopyTo(true, dataRetrieval);
    SetErrorLogs(nullptr);
    ASSERT_EQ(general.size(), 1u);
    EXPECT_EQ(general[0].rfind("45000.5;Server 1;THistoryData.Flush: Cannot write", 0), 0u)
        << general[0];
    EXPECT_TRUE(dataRetrieval.empty());
}

// Two refresh threads add two readings per cycle for 60 cycles while the GUI thread runs their
// ticks through the bridge and reads id 1 in between; afterwards all 240 readings read back.
TEST_F(HistoryDataTest, RefreshThreadsAddWhileTheGuiThreadFlushesAndReads) {
    StdGuiBridge bridge;
    SetGuiBridgePort(&bridge);
    auto store = MakeStore();
    // A window of 1000 days keeps every reading readable.
    window_ = 1000;
    constexpr int Cycles = 60;
    std::atomic<int> running{2};
    auto refreshThread = [&](int id) {
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            store->Add(id, false, double(cycle), 1, now_);
            store->Add(id, true, QString("text %1").arg(cycle), 0, now_);
            // Tick runs on the GUI thread through Synchronize, so flushes happen there while Add
            // runs on the refresh threads.
            bridge.Synchronize([&] { store->Tick(); });
        }
        --running;
    };
    std::thread first(refreshThread, 1), second(refreshThread, 2);
    std::vector<std::string> list;
    while (running > 0) {
        bridge.WaitAndProcess(std::chrono::milliseconds(5));
        store->ReadHistory({1}, list);
    }
    first.join();
    second.join();
    store->Flush();
    store->ReadHistory({1, 2}, list);
    EXPECT_EQ(list.size(), 4u * Cycles);
    SetGuiBridgePort(nullptr);
}

} // namespace
} // namespace zt

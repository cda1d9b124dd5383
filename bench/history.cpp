// Bytes written per history roll-over against the archive's size. A roll-over adds one entry
// of 2 MB of history lines to an archive of N entries: in place (ZipArchive::AppendEntry, the
// program's way) and, as the baseline measured in the same run, by libzip's rewrite of the
// whole archive at close (the earlier way). The bytes are what the process handed to write
// calls (/proc/self/io "wchar"); "ratio" is those bytes over the new entry's own (its local
// header and deflated data), which should stay near 1 however large the archive grows.
#include "console/core/DateTime.h"
#include "console/core/ZipArchive.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A roll-over's text: lines of a busy connection, just past the 2048 KB roll-over size.
std::string RollOverText(int chunk) {
    std::minstd_rand random(static_cast<unsigned>(chunk + 1));
    std::string text;
    double time = 45000.5 + chunk / 144.0;
    while (text.size() <= 2097792) {
        const int id = int(random() % 200);
        text += std::to_string(id) + " " + zt::DayNumberText(time) + " " +
                std::to_string(random() % 7) + " " + std::to_string(random() % 100000 / 100.0) +
                "\r\n";
        time += 1.0 / 86400 / 50;
    }
    return text;
}

std::uint64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

std::uint64_t EntryBytes(const std::string& file, const std::string& name) {
    zt::ZipArchive archive;
    archive.Open(file, zt::ZipArchive::TOpenMode::ReadOnly);
    for (const zt::TZipEntryInfo& entry : archive.ListEntries())
        if (entry.Name == name)
            return entry.CompressedSize + 30 + name.size();
    return 0;
}

class TArchiveFolder {
public:
    TArchiveFolder() {
        char pattern[] = "/tmp/zt-bench-history-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        file_ = folder_ + "/Server.dat";
    }
    ~TArchiveFolder() { fs::remove_all(folder_); }
    const std::string& File() const { return file_; }

private:
    std::string folder_;
    std::string file_;
};

enum class TWay { InPlace, Rewrite };

void RollOver(TWay way, const std::string& file, const std::string& name, const std::string& text) {
    if (way == TWay::InPlace) {
        zt::ZipArchive::AppendEntry(file, name, text, 9);
        return;
    }
    zt::ZipArchive archive;
    archive.Open(file, zt::ZipArchive::TOpenMode::ReadWrite);
    archive.AddEntry(name, text, 9);
    archive.Close();
}

void RollOvers(benchmark::State& state, TWay way) {
    const int entries = int(state.range(0));
    TArchiveFolder folder;
    // The archive is grown in place from copies of a few texts: its size, not its content,
    // is what the figure is measured against.
    const std::string texts[] = {RollOverText(0), RollOverText(1), RollOverText(2)};
    zt::ZipArchive::CreateWithEntry(folder.File(), "0.dat", texts[0]);
    for (int chunk = 1; chunk < entries; ++chunk)
        zt::ZipArchive::AppendEntry(folder.File(), std::to_string(chunk) + ".dat",
                                    texts[chunk % 3]);
    const std::uint64_t archiveBytes = fs::file_size(folder.File());

    int chunk = entries;
    std::uint64_t written = 0, entryBytes = 0;
    for (auto _ : state) {
        const std::string name = std::to_string(chunk) + ".dat";
        const std::uint64_t before = BytesWritten();
        RollOver(way, folder.File(), name, texts[chunk % 3]);
        written += BytesWritten() - before;
        state.PauseTiming();
        entryBytes += EntryBytes(folder.File(), name);
        state.ResumeTiming();
        ++chunk;
    }
    const double rollOvers = double(state.iterations());
    state.counters["archive_MB"] = double(archiveBytes) / 1e6;
    state.counters["entry_kB"] = double(entryBytes) / rollOvers / 1e3;
    state.counters["written_kB"] = double(written) / rollOvers / 1e3;
    state.counters["ratio"] = double(written) / double(entryBytes);
}

void BM_RollOverInPlace(benchmark::State& state) { RollOvers(state, TWay::InPlace); }
void BM_RollOverRewrite(benchmark::State& state) { RollOvers(state, TWay::Rewrite); }

// 1, 40 and 160 entries: about 0.3, 13 and 50 MB of archive.
BENCHMARK(BM_RollOverInPlace)->Arg(1)->Arg(40)->Arg(160)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RollOverRewrite)->Arg(1)->Arg(40)->Arg(160)->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

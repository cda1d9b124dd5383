// Masking the connections' passwords in a log line (every error log line, every debug log line
// and every bug report passes it). MaskLine: a log line of about 200 characters with three
// passwords registered, as a console with three connections has them. MaskLongLine: a line of
// N characters (N = 64 Ki and 640 Ki) that is one run of overlapping occurrences of a password
// "aaaa", the worst case for a search that starts again after each occurrence. Prints the time
// per line and how the long line grows from 64 Ki to 640 Ki (near 10 for a mask linear in the
// line's length; 100 for one that is quadratic).
#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "console/core/Logs.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace zt;

const char* const kPasswords[] = {"hunter2hunt3", "db", "p@ss"};

void MaskLine(benchmark::State& state) {
    for (const char* password : kPasswords)
        RegisterSecret(password);
    const std::string line =
        "E2E; Data; CPU; Load; [NONE] = Login failed: \xE2\x80\x98hunter2hunt3\xE2\x80\x99 rejected... "
        "run -U bob -PHUNTER2HUNT3 -S srv1; *db* db-1 tds://bob:p%40ss@srv1/x?user=bob&pwd=db "
        "(The RPC server is unavailable.)";
    for (auto _ : state)
        benchmark::DoNotOptimize(RedactSecrets(line));
    for (const char* password : kPasswords)
        UnregisterSecret(password);
    state.counters["length"] = double(line.size());
}

void MaskLongLine(benchmark::State& state) {
    RegisterSecret("aaaa");
    const std::string line = "x" + std::string(size_t(state.range(0)), 'a') + "y";
    for (auto _ : state)
        benchmark::DoNotOptimize(RedactSecrets(line));
    UnregisterSecret("aaaa");
    state.counters["length"] = double(state.range(0));
}

BENCHMARK(MaskLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(MaskLongLine)->Arg(64 << 10)->Arg(640 << 10)->Unit(benchmark::kMillisecond);

void PrintFigures(const std::vector<bench::TRun>& runs) {
    const auto times = bench::TimesByName(runs, bench::TClock::Cpu);
    if (const auto line = times.find("MaskLine"); line != times.end())
        std::printf("\nA log line of about 200 characters, three passwords: %.2f us\n", line->second);
    std::map<double, double> milliseconds;
    for (const auto& run : runs)
        if (!run.error_occurred && run.run_name.function_name == "MaskLongLine")
            milliseconds[run.counters.at("length").value] = run.GetAdjustedCPUTime();
    for (const auto& [length, ms] : milliseconds)
        std::printf("One run of overlapping occurrences, N = %7.0f: %8.2f ms, %6.1f ns per character\n",
                    length, ms, ms * 1e6 / length);
    if (const auto growth = bench::Growth(milliseconds, 64 << 10, 640 << 10))
        std::printf("Growth, N = 640 Ki / N = 64 Ki: %.1f (near 10 wanted: linear in N)\n", *growth);
}

} // namespace

int main(int argc, char** argv) { return zt::bench::BenchMain(argc, argv, PrintFigures); }

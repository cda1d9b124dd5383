// Throughput of the enciphered envelope (EncryptLongText + DecryptLongText) against nettle's
// own Twofish CFB over the same bytes, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <nettle/cfb.h>
#include <nettle/twofish.h>

#include "common/TextCipher.h"

namespace {

std::string RandomBytes(size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

void Envelope(benchmark::State& state) {
    const std::string plain = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const std::string sealed = zt::EncryptLongText(plain, "9A7C0D4", "Start Block");
        std::string back = zt::DecryptLongText(sealed, "9A7C0D4", "Start Block");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void NettleCfb(benchmark::State& state) {
    const std::string plain = RandomBytes(static_cast<size_t>(state.range(0)));
    uint8_t key[TWOFISH128_KEY_SIZE] = "9A7C0D4";
    uint8_t iv[TWOFISH_BLOCK_SIZE] = "Start Block";
    std::string sealed(plain.size(), '\0'), back(plain.size(), '\0');
    for (auto _ : state) {
        twofish_ctx ctx;
        twofish128_set_key(&ctx, key);
        uint8_t chain[TWOFISH_BLOCK_SIZE];
        std::copy(iv, iv + sizeof iv, chain);
        cfb_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), TWOFISH_BLOCK_SIZE,
                    chain, plain.size(), reinterpret_cast<uint8_t*>(sealed.data()),
                    reinterpret_cast<const uint8_t*>(plain.data()));
        std::copy(iv, iv + sizeof iv, chain);
        cfb_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), TWOFISH_BLOCK_SIZE,
                    chain, sealed.size(), reinterpret_cast<uint8_t*>(back.data()),
                    reinterpret_cast<const uint8_t*>(sealed.data()));
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Sizes: a registry value, a catalogue, a large pages file.
BENCHMARK(Envelope)->Arg(80)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(NettleCfb)->Arg(80)->Arg(16 << 10)->Arg(1 << 20);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\nEnvelope / nettle CFB time ratio (encipher + decipher, same bytes):\n");
        for (const char* size : {"80", "16384", "1048576"}) {
            const auto ours = times_.find(std::string("Envelope/") + size);
            const auto base = times_.find(std::string("NettleCfb/") + size);
            if (ours != times_.end() && base != times_.end() && base->second > 0)
                std::printf("  %8s bytes: %.2f\n", size, ours->second / base->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

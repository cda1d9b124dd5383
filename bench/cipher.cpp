// Throughput of the enciphered envelope (EncryptLongText + DecryptLongText) against nettle's
// own Twofish CFB over the same bytes, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <nettle/cfb.h>
#include <nettle/twofish.h>

#include "bench/BenchReport.h"
#include "common/TextCipher.h"

namespace {

// Seeded with a fixed value, so equal sizes give equal bytes and both benchmarks work on the same
// input.
std::string RandomBytes(size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    // Each draw keeps only its low byte.
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Each iteration makes a full round trip over the buffer, but the bytes processed count the input
// once per iteration.
void Envelope(benchmark::State& state) {
    const std::string plain = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const std::string sealed = zt::EncryptLongText(plain, "9A7C0D4", "Start Block");
        std::string back = zt::DecryptLongText(sealed, "9A7C0D4", "Start Block");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The Twofish context is keyed again in each iteration, so key setup is part of the measured time.
void NettleCfb(benchmark::State& state) {
    const std::string plain = RandomBytes(static_cast<size_t>(state.range(0)));
    uint8_t key[TWOFISH128_KEY_SIZE] = "9A7C0D4";
    uint8_t iv[TWOFISH_BLOCK_SIZE] = "Start Block";
    std::string sealed(plain.size(), '\0'), back(plain.size(), '\0');
    for (auto _ : state) {
        twofish_ctx ctx;
        twofish128_set_key(&ctx, key);
        uint8_t chain[TWOFISH_BLOCK_SIZE];
        // The chain is reset to the IV before each direction because cfb_encrypt advances it in
        // place, and decrypting from the advanced chain would not return the plain bytes.
        std::copy(iv, iv + sizeof iv, chain);
        cfb_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), TWOFISH_BLOCK_SIZE,
                    chain, plain.size(), reinterpret_cast<uint8_t*>(sealed.data()),
                    reinterpret_cast<const uint8_t*>(plain.data()));
        std::copy(iv, iv + sizeof iv, chain);
        // CFB deciphers with the block cipher's encrypt function, so twofish_encrypt is passed to
        // both calls.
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

// Pairs runs by name plus Arg, e.g. "Envelope/16384" for 16 << 10; a ratio above 1 means the
// envelope is slower. A size is skipped when either run is missing or the baseline time is zero.
void PrintRatios(const std::vector<zt::bench::TRun>& runs) {
    const auto times = zt::bench::TimesByName(runs, zt::bench::TClock::Real);
    std::printf("\nEnvelope / nettle CFB time ratio (encipher + decipher, same bytes):\n");
    for (const char* size : {"80", "16384", "1048576"}) {
        const auto ours = times.find(std::string("Envelope/") + size);
        const auto base = times.find(std::string("NettleCfb/") + size);
        if (ours != times.end() && base != times.end() && base->second > 0)
            std::printf("  %8s bytes: %.2f\n", size, ours->second / base->second);
    }
}

} // namespace

int main(int argc, char** argv) { return zt::bench::BenchMain(argc, argv, PrintRatios); }

// A driver for libFuzzer-style targets that needs no fuzzing engine (the tree is built by GCC):
// feeds the target every file of the corpus folders named on the command line, then -runs=N
// inputs made from them by a fixed series of mutations (-seed=S, 1 by default). Inputs that the
// target handles end quietly; a fault is the sanitizer's report, and the same seed repeats it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Pieces that parsers of XML and numbers meet at their edges.
const char* const kTokens[] = {"<!DOCTYPE x [<!ENTITY e 'eee'>]>", "&e;", "&amp;", "&#0;", "&#x110000;",
                               "<![CDATA[", "]]>", "xsi:nil=\"true\"", "</", "/>", "<", ">", "=\"",
                               "99999999999999999999", "-1", "18446744073709551616", "P1Y",
                               "9999-99-99T99:99:99", "<w:EndOfSequence/>", "<n:Items>", "\xff\xfe",
                               "<s:Fault>", ":", "\0"};

std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

class TMutator {
public:
    TMutator(const std::vector<std::string>& seeds, uint64_t seed) : seeds_(seeds), random_(seed) {}

    std::string Next() {
        std::string input = seeds_[Below(seeds_.size())];
        const size_t edits = 1 + Below(4);
        for (size_t i = 0; i < edits; ++i)
            Edit(input);
        return input;
    }

private:
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }

    void Edit(std::string& input) {
        const size_t at = Below(input.size() + 1);
        switch (Below(6)) {
        case 0: // flip a byte
            if (at < input.size())
                input[at] = static_cast<char>(input[at] ^ (1 << Below(8)));
            break;
        case 1: // cut the rest
            input.resize(at);
            break;
        case 2: // drop a run
            input.erase(at, Below(64));
            break;
        case 3: // repeat a run
            input.insert(at, input.substr(at, Below(256)));
            break;
        case 4: // a token
            input.insert(at, kTokens[Below(std::size(kTokens))]);
            break;
        default: { // a run of another seed
            const std::string& other = seeds_[Below(seeds_.size())];
            const size_t from = Below(other.size());
            input.insert(at, other.substr(from, Below(512)));
        }
        }
    }

    const std::vector<std::string>& seeds_;
    std::mt19937_64 random_;
};

} // namespace

int main(int argc, char** argv) {
    long runs = 0;
    uint64_t seed = 1;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0)
            runs = std::atol(arg.c_str() + 6);
        else if (arg.rfind("-seed=", 0) == 0)
            seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
        else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(Read(entry.path()));
        } else {
            seeds.push_back(Read(arg));
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "usage: %s [-runs=N] [-seed=S] <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    std::printf("%zu seeds, %ld runs, seed %llu\n", seeds.size(), runs,
                static_cast<unsigned long long>(seed));
    for (const std::string& input : seeds)
        Run(input);
    TMutator mutator(seeds, seed);
    for (long i = 0; i < runs; ++i)
        Run(mutator.Next());
    std::printf("done\n");
    return 0;
}

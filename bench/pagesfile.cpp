// Pages files nested far past any real set (pages inside pages, elements inside a component):
// the time the reader and a custom set's connection pass take to refuse them, against parsing
// the same text alone. A flat ratio as the depth grows by ten says the refusal is linear.
#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "console/widgets/PagesFile.h"
#include "tests/support/NestedText.h"

#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace zt;

std::string NestedPages(int depth) {
    return "<TEMPLATES>" + test::Nested("<TEMPLATE NAME=\"N\">", "</TEMPLATE>", depth) + "</TEMPLATES>";
}

std::string NestedElements(int depth) {
    return "<TEMPLATES><TEMPLATE NAME=\"R\"><TEXT LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\">" +
           test::Nested("<DATA CONNECTION=\"Gone\" PACKAGE=\"P\">", "</DATA>", depth) + "</TEXT></TEMPLATE></TEMPLATES>";
}

std::string Nested(const benchmark::State& state) {
    const int depth = int(state.range(1));
    return state.range(0) == 0 ? NestedPages(depth) : NestedElements(depth);
}

void Parse(benchmark::State& state) {
    const std::string xml = Nested(state);
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_string(xml.c_str()));
    }
}

// The reader: parsed, checked and refused before a page is made.
void ReaderRefuses(benchmark::State& state) {
    const std::string xml = Nested(state);
    for (auto _ : state) {
        TPageSetReader reader; // no canvas: a refused set never reaches it
        try {
            LoadPageSetXml(reader, xml);
            state.SkipWithError("taken");
        } catch (const EPagesFileError&) {
        }
    }
}

// A custom set's connection pass on the parsed document, before any question.
void ConnectionPassRefuses(benchmark::State& state) {
    const std::string xml = Nested(state);
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        std::vector<TLiveConnection*> used;
        try {
            ResolvePageConnections(document.document_element().child("TEMPLATE"), used, {});
            state.SkipWithError("taken");
        } catch (const EPagesFileError&) {
        }
    }
}

void Depths(benchmark::internal::Benchmark* bench) {
    for (int form : {0, 1})
        for (int depth : {1000, 10000, 100000})
            bench->Args({form, depth});
    bench->ArgNames({"elements", "depth"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Parse)->Apply(Depths);
BENCHMARK(ReaderRefuses)->Apply(Depths);
BENCHMARK(ConnectionPassRefuses)->Apply(Depths);

void PrintRatios(const std::vector<bench::TRun>& runs) {
    const auto times = bench::TimesByName(runs, bench::TClock::Real);
    std::printf("\nRefusal time / parse time of the same text (flat = linear in the depth):\n");
    for (const char* form : {"0", "1"})
        for (const char* depth : {"1000", "10000", "100000"}) {
            const std::string args = std::string("/elements:") + form + "/depth:" + depth;
            const auto base = times.find("Parse" + args);
            const auto reader = times.find("ReaderRefuses" + args);
            const auto pass = times.find("ConnectionPassRefuses" + args);
            if (base == times.end() || reader == times.end() || pass == times.end() || base->second <= 0)
                continue;
            std::printf("  %-8s nested %6s deep: reader %.2f, connection pass %.2f\n",
                        *form == '0' ? "pages" : "elements", depth, reader->second / base->second,
                        pass->second / base->second);
        }
}

} // namespace

int main(int argc, char** argv) { return bench::BenchMain(argc, argv, PrintRatios); }

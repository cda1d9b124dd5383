// The field list the metric copies walk names every field of TMetric: a field added to TMetric
// without a line in MetricFields() (and so without a decision whether a copy takes it) fails here.
#include "console/core/MetricCopy.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace zt {
namespace {

struct TByteRange {
    std::size_t Begin, End, Align;
    const char* Name;
};

// Where each listed field lies inside metric, by offset.
std::vector<TByteRange> ListedRanges(const TMetric& metric) {
    std::vector<TByteRange> ranges;
    const auto* base = reinterpret_cast<const unsigned char*>(&metric);
    for (const TMetricField& field : MetricFields()) {
        const auto offset =
            static_cast<std::size_t>(static_cast<const unsigned char*>(field.Address(metric)) - base);
        ranges.push_back({offset, offset + field.Size, field.Align, field.Name});
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const TByteRange& a, const TByteRange& b) { return a.Begin < b.Begin; });
    return ranges;
}

class MetricCopy : public ::testing::Test {
protected:
    MetricCopy() { SetProgramLocks(&locks_); }
    ~MetricCopy() override { SetProgramLocks(nullptr); }

    ProgramLocks locks_;
};

TEST_F(MetricCopy, FieldListEntriesAreDistinctAndLieInsideTheMetric) {
    TMetric metric;
    std::set<std::string> names;
    const std::vector<TByteRange> ranges = ListedRanges(metric);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_TRUE(names.insert(ranges[i].Name).second) << ranges[i].Name << " listed twice";
        EXPECT_LE(ranges[i].End, sizeof(TMetric)) << ranges[i].Name;
        if (i > 0) {
            EXPECT_LE(ranges[i - 1].End, ranges[i].Begin) << ranges[i - 1].Name << " overlaps " << ranges[i].Name;
        }
    }
    for (const TMetricField& field : MetricFields()) {
        const bool copied = field.Copy == TMetricFieldCopy::Setting || field.Copy == TMetricFieldCopy::CatalogueFact;
        EXPECT_EQ(field.CopyField != nullptr, copied) << field.Name;
    }
}

// Each listed field starts where the one before it ends, moved up to the field's alignment, and
// the metric ends after the last one, moved up to the metric's: an unlisted field between them
// would push the next one further. One that fits into such padding is left to the next test.
TEST_F(MetricCopy, EachListedFieldFollowsTheOneBefore) {
    const auto alignUp = [](std::size_t at, std::size_t align) { return (at + align - 1) / align * align; };
    TMetric metric;
    std::size_t end = 0;
    const char* previous = "the start";
    for (const TByteRange& range : ListedRanges(metric)) {
        EXPECT_EQ(range.Begin, alignUp(end, range.Align)) << "unlisted bytes between " << previous << " and "
                                                          << range.Name;
        end = range.End;
        previous = range.Name;
    }
    EXPECT_EQ(sizeof(TMetric), alignUp(end, alignof(TMetric))) << "unlisted bytes after " << previous;
}

// A small field can hide in padding before a field of wider alignment, which the test above
// cannot see. Every field of TMetric has an initialiser, so the constructor writes it: build a
// metric over bytes set to 0x00 and over bytes set to 0xFF, and a byte that comes out the same
// both times was written. Each written byte must lie in a listed field.
TEST_F(MetricCopy, EveryByteTheConstructorWritesLiesInAListedField) {
#ifdef __OPTIMIZE__
    // An optimised constructor may clear padding along with its fields in one wider store. The
    // debug trees (asan, tsan), where the test suite runs, compile it store by store.
    GTEST_SKIP() << "needs an unoptimised build";
#endif
    // For each byte, the listed field it lies in or, outside them, the one before it.
    std::vector<bool> listed(sizeof(TMetric), false);
    std::vector<const char*> near(sizeof(TMetric), "the start");
    {
        TMetric metric;
        for (const TByteRange& range : ListedRanges(metric)) {
            std::fill(listed.begin() + range.Begin, listed.begin() + range.End, true);
            std::fill(near.begin() + range.Begin, near.end(), range.Name);
        }
    }
    alignas(TMetric) unsigned char zeros[sizeof(TMetric)];
    alignas(TMetric) unsigned char ones[sizeof(TMetric)];
    std::memset(zeros, 0x00, sizeof zeros);
    std::memset(ones, 0xFF, sizeof ones);
    TMetric* a = new (zeros) TMetric;
    TMetric* b = new (ones) TMetric;
    std::vector<std::size_t> unlisted;
    for (std::size_t i = 0; i < sizeof(TMetric); ++i)
        if (zeros[i] == ones[i] && !listed[i])
            unlisted.push_back(i);
    a->~TMetric();
    b->~TMetric();
    for (std::size_t offset : unlisted)
        ADD_FAILURE() << "byte " << offset << " of TMetric (after " << near[offset]
                      << ") is written by its constructor but lies in no field that MetricFields() lists";
}

} // namespace
} // namespace zt

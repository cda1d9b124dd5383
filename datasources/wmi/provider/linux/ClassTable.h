#pragma once
// How one class of the Linux backend answers a query: a fixed list of columns, each a property
// name and a getter over the class's row type. A query is resolved to columns once, so a class
// with thousands of rows does no name lookups per row, and a row source can skip files that
// no selected column needs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasources/wmi/provider/WmiProvider.h"

namespace zt::linuxwmi {

// The six timing properties of one performance answer.
struct TPerfStamp {
    uint64_t PerfTime = 0;              // CLOCK_MONOTONIC in ns
    uint64_t PerfFrequency = 1000000000;
    uint64_t Sys100NS = 0;              // the same instant in 100 ns units
    uint64_t Object = 0;                // wall clock, 100 ns since 1601-01-01 UTC
    uint64_t ObjectFrequency = 10000000;
};

// 100 ns units between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kEpoch1601In100ns = 116444736000000000ULL;

// Clock ticks to 100 ns units. Whole seconds first: ticks times 1e7 passes 2^64 on a big
// machine that has been up for long (the "cpu" line adds every processor's ticks).
inline uint64_t TicksTo100ns(uint64_t ticks, long clockTicks) {
    const uint64_t perSecond = static_cast<uint64_t>(clockTicks);
    return ticks / perSecond * 10000000ULL + ticks % perSecond * 10000000ULL / perSecond;
}

template <class Row>
struct TColumn {
    std::string_view Name;
    TWmiValue (*Get)(const Row&);
    unsigned Needs = 0; // what the row source must read for this column (class-specific bits)
};

inline TWmiValue UIntOrNull(const std::optional<uint64_t>& v) {
    return v ? TWmiValue::UInt(*v) : TWmiValue::Null();
}
inline TWmiValue IntOrNull(const std::optional<int64_t>& v) {
    return v ? TWmiValue::Int(*v) : TWmiValue::Null();
}
inline TWmiValue TextOrNull(const std::optional<std::string>& v) {
    return v ? TWmiValue::Text(*v) : TWmiValue::Null();
}

template <class Row>
class TClassTable {
public:
    TClassTable(std::vector<TColumn<Row>> columns) : columns_(std::move(columns)) {}

    // The selected columns in query order (nullptr for a property the class does not have).
    struct TSelection {
        std::vector<std::string> Names;
        std::vector<const TColumn<Row>*> Columns;
        std::vector<int> Timing; // index into the six timing values, -1 for none
        unsigned Needs = 0;
    };

    TSelection Select(const TWqlQuery& query) const {
        TSelection selection;
        for (std::string& name : query.UniqueProperties()) {
            const TColumn<Row>* column = nullptr;
            for (const auto& candidate : columns_)
                if (!column && SameWmiName(std::string(candidate.Name), name))
                    column = &candidate;
            if (column)
                selection.Needs |= column->Needs;
            selection.Timing.push_back(TimingIndex(name));
            selection.Columns.push_back(column);
            selection.Names.push_back(std::move(name));
        }
        return selection;
    }

    // One object per row; stamp is given for performance classes only.
    std::vector<TWmiObject> Answer(const TSelection& selection, const std::vector<Row>& rows,
                                   const TPerfStamp* stamp) const {
        std::vector<TWmiObject> objects;
        objects.reserve(rows.size());
        for (const Row& row : rows) {
            TWmiObject object;
            object.Properties.reserve(selection.Names.size());
            for (size_t i = 0; i < selection.Names.size(); ++i)
                object.Properties.push_back(
                    {selection.Names[i], ValueOf(selection, i, row, stamp)});
            objects.push_back(std::move(object));
        }
        return objects;
    }

private:
    static int TimingIndex(const std::string& name) {
        static const char* const names[] = {"Timestamp_PerfTime", "Frequency_PerfTime",
                                            "Timestamp_Sys100NS", "Frequency_Sys100NS",
                                            "Timestamp_Object",   "Frequency_Object"};
        for (int i = 0; i < 6; ++i)
            if (SameWmiName(names[i], name))
                return i;
        return -1;
    }

    static TWmiValue ValueOf(const TSelection& selection, size_t i, const Row& row,
                             const TPerfStamp* stamp) {
        if (selection.Columns[i])
            return selection.Columns[i]->Get(row);
        if (stamp && selection.Timing[i] >= 0) {
            const uint64_t values[] = {stamp->PerfTime, stamp->PerfFrequency, stamp->Sys100NS,
                                       10000000,        stamp->Object,        stamp->ObjectFrequency};
            return TWmiValue::UInt(values[selection.Timing[i]]);
        }
        return TWmiValue::Null();
    }

    std::vector<TColumn<Row>> columns_;
};

} // namespace zt::linuxwmi

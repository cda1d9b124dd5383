#pragma once
// Copies of a metric's settings: the one place that says which fields of TMetric a copy takes.
// MetricFields() lists every field of TMetric with what a copy does with it, and the copies walk
// that list; MetricCopyTest checks that the list names every field, so a field added to TMetric
// fails that test until it has a line there.
//
// Threads: whichever thread may change the target (see Metrics.h); the source is only read.
#include <cstddef>
#include <span>

namespace zt {

class TMetric;
class TThresholds;

enum class TMetricFieldCopy {
    Setting,       // taken from the source by every copy
    CatalogueFact, // read from the catalogue when the target's name is set in a holder's list;
                   // CopyMetricWithCatalogueFacts takes the source's
    SetAlongside,  // set by the copy of another field (Format by the decimals, the instance list
                   // by the instance)
    HistoryMaster, // as the caller of CopyMetric asks
    Own,           // the metric's own: reading, history identity, list and alarm links
};

struct TMetricField {
    const char* Name;
    TMetricFieldCopy Copy;
    // Where the field lies in metric, and its size and alignment, for the test that checks
    // the list is complete.
    const void* (*Address)(const TMetric& metric);
    std::size_t Size, Align;
    // How Setting and CatalogueFact fields are copied (through the setter where there is one);
    // null for the others.
    void (*CopyField)(const TMetric& source, TMetric& target);
};

// Every field of TMetric, in the order a copy takes them: the name first, since setting it in a
// holder's list reads the catalogue facts that the later fields may then override.
std::span<const TMetricField> MetricFields();

enum class THistoryMasterCopy {
    Unchanged,     // the target keeps its history master
    TargetItself,  // the target becomes its own master
    SourcesMaster, // the target joins the source's history group
};

// Target takes source's settings (every Setting field). Its catalogue facts are the catalogue's,
// read again when the target is in a holder's list, else left as they were: a copy between
// holders (a pasted component, a replaced group member).
void CopyMetric(const TMetric& source, TMetric& target, THistoryMasterCopy master);

// Target takes source's settings and catalogue facts. For copies into or out of a list that
// has no holder (the metric dialog's working metrics), where no catalogue can be read: the
// display name, axis caption and warm-up counts would otherwise be lost. A target that then
// joins a holder's list reads the catalogue again over them. The history master is unchanged.
void CopyMetricWithCatalogueFacts(const TMetric& source, TMetric& target);

// Target's bands become source's, added in order (an open end is stored as an open end), with
// the percentage flag, start value and start flag.
void CopyThresholds(const TThresholds& source, TThresholds& target);

} // namespace zt

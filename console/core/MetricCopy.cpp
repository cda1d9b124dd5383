/*
 * Builds the table of every TMetric field with what a copy does with it, and runs the copies from
 * that table. Each entry gets the field's address, size and alignment from a member-pointer
 * template, plus a copy routine for Setting and CatalogueFact fields. CopyFields walks the table
 * in order and calls the routine of each entry the copy takes. CopyMetric then sets the history
 * master as asked, and CopyThresholds rebuilds the bands one by one.
 */
#include "console/core/MetricCopy.h"

#include "console/core/Metrics.h"
#include "console/core/Thresholds.h"

#include <array>
#include <type_traits>
#include <utility>

namespace zt {

namespace {

using enum TMetricFieldCopy;

// One instantiation per member pointer, so a plain function pointer with no captured state can
// find the field inside any given metric.
template <auto Member>
const void* AddressOf(const TMetric& metric) {
    return &(metric.*Member);
}

// A field the copy takes by plain assignment.
template <auto Member>
void Assign(const TMetric& source, TMetric& target) {
    target.*Member = source.*Member;
}

// Strips const and reference from the member access's type, so that sizeof and alignof measure the
// field itself rather than a reference to it.
template <auto Member>
using FieldType = std::remove_cvref_t<decltype(std::declval<const TMetric&>().*Member)>;

// copyField stays null for SetAlongside, HistoryMaster and Own entries. CopyFields calls only
// Setting and CatalogueFact entries, and each of those here is given a routine.
template <auto Member>
constexpr TMetricField Field(const char* name, TMetricFieldCopy copy,
                             void (*copyField)(const TMetric&, TMetric&) = nullptr) {
    return {name, copy, &AddressOf<Member>, sizeof(FieldType<Member>), alignof(FieldType<Member>), copyField};
}

// Plain assignment with no setter. Defaults to Setting, so only the catalogue facts pass their
// kind.
template <auto Member>
constexpr TMetricField Assigned(const char* name, TMetricFieldCopy copy = Setting) {
    return Field<Member>(name, copy, &Assign<Member>);
}

// The order is the copy order. Name goes first, so the catalogue facts its setter may read are
// overwritten by the CatalogueFact entries that follow when CopyMetricWithCatalogueFacts takes
// them. SetInstance and SetDecimals fill the SetAlongside fields, which is why those fields get no
// routine of their own.
constexpr auto kFields = std::to_array<TMetricField>({
    Field<&TMetric::Name>("Name", Setting,
                          [](const TMetric& s, TMetric& t) { t.SetName(s.Name); }),
    Assigned<&TMetric::Textual>("Textual"),
    Field<&TMetric::Instance>("Instance", Setting,
                              [](const TMetric& s, TMetric& t) { t.SetInstance(s.Instance); }),
    Field<&TMetric::AllInstances>("AllInstances", SetAlongside),
    Field<&TMetric::Instances>("Instances", SetAlongside),
    Assigned<&TMetric::Min>("Min"),
    Assigned<&TMetric::Max>("Max"),
    Assigned<&TMetric::MinAuto>("MinAuto"),
    Assigned<&TMetric::MaxAuto>("MaxAuto"),
    Assigned<&TMetric::MinThresholdsOnly>("MinThresholdsOnly"),
    Assigned<&TMetric::MaxThresholdsOnly>("MaxThresholdsOnly"),
    Assigned<&TMetric::MaxFromDatasource>("MaxFromDatasource"),
    Assigned<&TMetric::MinFromDatasource>("MinFromDatasource"),
    // Whether Min and Max are the datasource's answers travels with them.
    Assigned<&TMetric::MaxAnswered>("MaxAnswered"),
    Assigned<&TMetric::MinAnswered>("MinAnswered"),
    Assigned<&TMetric::MaxRefreshed>("MaxRefreshed"),
    Assigned<&TMetric::MinRefreshed>("MinRefreshed"),
    Field<&TMetric::Decimals>("Decimals", Setting,
                              [](const TMetric& s, TMetric& t) { t.SetDecimals(s.Decimals); }),
    Field<&TMetric::Format>("Format", SetAlongside),
    Assigned<&TMetric::GroupIndex>("GroupIndex"),
    Assigned<&TMetric::HasAssistance>("HasAssistance"),
    Assigned<&TMetric::RecordHistory>("RecordHistory"),
    Assigned<&TMetric::Suffix>("Suffix"),
    Field<&TMetric::Thresholds>("Thresholds", Setting,
                                [](const TMetric& s, TMetric& t) { CopyThresholds(s.Thresholds, t.Thresholds); }),
    Assigned<&TMetric::DisplayName>("DisplayName", CatalogueFact),
    Assigned<&TMetric::LeftAxisText>("LeftAxisText", CatalogueFact),
    Assigned<&TMetric::InitialRefreshes>("InitialRefreshes", CatalogueFact),
    Assigned<&TMetric::InitialRefreshesOnConnection>("InitialRefreshesOnConnection", CatalogueFact),
    Field<&TMetric::HistoryMaster>("HistoryMaster", HistoryMaster),
    Field<&TMetric::HasValue>("HasValue", Own),
    Field<&TMetric::LastHistoryCycle>("LastHistoryCycle", Own),
    Field<&TMetric::LastAlarmCycle>("LastAlarmCycle", Own),
    Field<&TMetric::History>("History", Own),
    Field<&TMetric::Owner>("Owner", Own),
    Field<&TMetric::ParentIndex>("ParentIndex", Own),
    Field<&TMetric::MaxStale>("MaxStale", Own),
    Field<&TMetric::MinStale>("MinStale", Own),
    Field<&TMetric::MaxFailureLogged>("MaxFailureLogged", Own),
    Field<&TMetric::MinFailureLogged>("MinFailureLogged", Own),
    Field<&TMetric::IsInstance>("IsInstance", Own),
    Field<&TMetric::RefreshCount>("RefreshCount", Own),
    Field<&TMetric::AnsweredNumber>("AnsweredNumber", Own),
    Field<&TMetric::HistoryId>("HistoryId", Own),
    Field<&TMetric::ExtraHistoryIds>("ExtraHistoryIds", Own),
    Field<&TMetric::Alarms>("Alarms", Own),
    Field<&TMetric::AlarmsLinked>("AlarmsLinked", Own),
    Field<&TMetric::AlarmsQuiet>("AlarmsQuiet", Own),
});

// With catalogueFacts false only Setting entries run. With it true, CatalogueFact entries run as
// well, in the same table order.
void CopyFields(const TMetric& source, TMetric& target, bool catalogueFacts) {
    for (const TMetricField& field : kFields)
        if (field.Copy == Setting || (catalogueFacts && field.Copy == CatalogueFact))
            field.CopyField(source, target);
}

} // namespace

// A view over the static table, so it stays valid for the program's whole run.
std::span<const TMetricField> MetricFields() { return kFields; }

// The fields are copied first and the history master is set afterwards. With Unchanged, neither
// branch runs and the target keeps its master.
void CopyMetric(const TMetric& source, TMetric& target, THistoryMasterCopy master) {
    CopyFields(source, target, false);
    if (master == THistoryMasterCopy::TargetItself)
        target.HistoryMaster = &target;
    else if (master == THistoryMasterCopy::SourcesMaster)
        target.HistoryMaster = source.HistoryMaster.Get();
}

void CopyMetricWithCatalogueFacts(const TMetric& source, TMetric& target) { CopyFields(source, target, true); }

// Clearing first means the target ends with exactly the source's bands. Without it, old bands
// would remain in front of the new ones.
void CopyThresholds(const TThresholds& source, TThresholds& target) {
    target.Clear();
    target.Percentage = source.Percentage;
    target.StartValue = source.StartValue;
    target.StartAuto = source.StartAuto;
    // Each band is re-added through Add with its end flag, severity and end value, in index order,
    // so band i of the target matches band i of the source.
    for (int i = 0; i < source.Count(); ++i) {
        const TThreshold& band = source.Get(i);
        target.Add(band.EndAuto, band.Severity, band.EndValue);
    }
}

} // namespace zt

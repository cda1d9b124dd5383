/*
 * Reads and writes the widget property records as attributes of pugixml elements. Each record type
 * has a table of TField entries giving the attribute name, the member pointer and how the value is
 * coded. WriteRecord appends the attributes in table order; ReadRecord reads them back through
 * TAttributeReader into a copy and replaces the record only once every attribute has been read.
 * Read failures throw EPropertiesError naming the routine, the attribute and its text, and for
 * integers the allowed range. WritePropertyRecord and ReadPropertyRecord pick the record by
 * component kind and return false for kinds without one.
 */
#include "console/widgets/WidgetProperties.h"

#include "common/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace zt {

// ---- Attribute values --------------------------------------------------------------------------

const char* BooleanText(bool value) { return value ? "True" : "False"; }

// Accepts the words true or false as SameText matches them, or any number, where nonzero means
// true. Example: "2.5" gives true, "0" gives false, and "yes" fails, leaving value untouched.
bool BooleanFromText(std::string_view text, bool& value) {
    const std::string_view trimmed = TrimmedView(text);
    if (SameText(trimmed, "true") || SameText(trimmed, "false")) {
        value = SameText(trimmed, "true");
        return true;
    }
    double number = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // std::from_chars rejects a leading plus, so it is skipped here; a lone "+" then leaves first
    // == last and fails below.
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, number);
    // The whole text must be the number; NaN is refused because it compares unequal to 0 and would
    // read as true.
    if (error != std::errc() || end != last || first == last || std::isnan(number))
        return false;
    value = number != 0;
    return true;
}

bool IntegerFromText(std::string_view text, int32_t& value, TIntRange range) {
    // The range is clamped to int32 first, so the cast below keeps the value; IntegerIn parses the
    // text and checks it against the range. Example: a range of 0 to 5000000000 becomes 0 to
    // 2147483647.
    range.Min = std::max<int64_t>(range.Min, INT32_MIN);
    range.Max = std::min<int64_t>(range.Max, INT32_MAX);
    const std::optional<int64_t> number = IntegerIn(text, range);
    if (!number)
        return false;
    value = int32_t(*number);
    return true;
}

namespace {

// The attribute's text as the element holds it (a set's open reads tens of thousands).
const char* ValueOf(const pugi::xml_attribute& attribute, const char* name, const char* routine) {
    // pugixml gives a null attribute for a missing one, which is refused here; an attribute that
    // is present but empty yields an empty string.
    if (!attribute)
        throw EPropertiesError(std::string(routine) + ": Attribute " + name + " missing");
    // The pointer lives only as long as the attribute in the document, so callers copy it or parse
    // it at once.
    return attribute.value();
}

const char* RequiredValue(const pugi::xml_node& element, const char* name, const char* routine) {
    return ValueOf(element.attribute(name), name, routine);
}

} // namespace

// Copies the text into a std::string, so the result outlives the document.
std::string RequiredAttribute(const pugi::xml_node& element, const char* name, const char* routine) {
    return RequiredValue(element, name, routine);
}

namespace {

[[noreturn]] void Unreadable(const char* routine, const char* name, const std::string& text,
                             const std::string& expected = {}) {
    // The expected form is added in parentheses only when given, so boolean and colour errors show
    // only the text.
    throw EPropertiesError(std::string(routine) + ": Attribute " + name + " has an invalid value \"" +
                           text + "\"" + (expected.empty() ? "" : " (" + expected + ")"));
}

std::string RangeText(TIntRange range) {
    // Example: a range of 1 to 10 gives "a whole number from 1 to 10".
    return "a whole number from " + std::to_string(range.Min) + " to " + std::to_string(range.Max);
}

} // namespace

namespace {

bool BooleanOf(const char* text, const char* name, const char* routine) {
    bool value = false;
    if (!BooleanFromText(text, value))
        Unreadable(routine, name, text);
    return value;
}

int32_t IntegerOf(const char* text, const char* name, const char* routine, TIntRange range) {
    int32_t value = 0;
    if (!IntegerFromText(text, value, range))
        Unreadable(routine, name, text, RangeText(range));
    return value;
}

} // namespace

bool RequiredBoolean(const pugi::xml_node& element, const char* name, const char* routine) {
    return BooleanOf(RequiredValue(element, name, routine), name, routine);
}

int32_t RequiredInteger(const pugi::xml_node& element, const char* name, const char* routine,
                        TIntRange range) {
    return IntegerOf(RequiredValue(element, name, routine), name, routine, range);
}

int TextHeightToPixels(int textHeight, int canvasHeight) {
    // Computed in double so nothing is truncated before rounding. Example: a result of 12.5 rounds
    // to 12 and 13.5 to 14; a height of kTextHeightUnitsPerCanvas fills the whole canvas height.
    double pixels = double(textHeight) * canvasHeight / kTextHeightUnitsPerCanvas;
    return int(std::nearbyint(pixels)); // the default rounding mode takes halves to even
}

namespace {

// ---- Writing helpers -------------------------------------------------------------------------

void Put(pugi::xml_node element, const char* name, const std::string& text) {
    // append_attribute does not check for an existing name, so writing the same record twice into
    // one element gives duplicate attributes.
    element.append_attribute(name).set_value(text.c_str());
}
void Put(pugi::xml_node element, const char* name, bool value) {
    element.append_attribute(name).set_value(BooleanText(value));
}
void Put(pugi::xml_node element, const char* name, int32_t value) {
    // Written in decimal by std::to_string, which the integer readers parse back.
    Put(element, name, std::to_string(value));
}
void PutColor(pugi::xml_node element, const char* name, TColor color) {
    Put(element, name, ColorToString(color));
}

// ---- Reading helpers -------------------------------------------------------------------------

// One element read for one routine, so every error names both.
class TAttributeReader {
public:
    TAttributeReader(const pugi::xml_node& element, const char* routine)
        : element_(element), routine_(routine) {}

    std::string Text(const char* name) const { return Value(name); }
    // Each accessor goes through Value, so a missing attribute throws with this reader's routine
    // name.
    bool Boolean(const char* name) const { return BooleanOf(Value(name), name, routine_); }
    int32_t Integer(const char* name, TIntRange range) const {
        return IntegerOf(Value(name), name, routine_, range);
    }

    int32_t OptionalInteger(const char* name, int32_t fallback, TIntRange range) const {
        const pugi::xml_attribute attribute = Find(name);
        // A missing attribute returns fallback unchecked; a present one must parse and lie within
        // range.
        return attribute ? IntegerOf(attribute.value(), name, routine_, range) : fallback;
    }

    uint16_t Word(const char* name, TIntRange range) const {
        // The range is clamped to 0..65535 so the narrowing to uint16_t keeps the value.
        range.Min = std::max<int64_t>(range.Min, 0);
        range.Max = std::min<int64_t>(range.Max, std::numeric_limits<uint16_t>::max());
        return uint16_t(Integer(name, range));
    }

    TColor Color(const char* name) const {
        std::string text = Text(name);
        bool ok = false;
        // An unparsable colour throws with its text but without an expected form.
        TColor color = StringToColor(text, &ok);
        if (!ok)
            Unreadable(routine_, name, text);
        return color;
    }

private:
    // A record is read in the order it was written: each look-up starts after the attribute
    // found last, so it is one comparison where a search from the first would be a dozen.
    pugi::xml_attribute Find(const char* name) const { return element_.attribute(name, hint_); }
    const char* Value(const char* name) const { return ValueOf(Find(name), name, routine_); }

    pugi::xml_node element_;
    const char* routine_;
    // Updated by the attribute(name, hint) overload to the attribute after the one found; mutable
    // because the lookups are const.
    mutable pugi::xml_attribute hint_;
};

// ---- Record tables -------------------------------------------------------------------------

// How a field is written and read: the member's type, and for the coded ones their names.
enum class TFieldKind : uint8_t {
    Boolean,         // bool: "True"/"False"
    Integer,         // int32_t
    OptionalInteger, // int32_t; a missing attribute keeps the value
    Text,            // std::string
    Color,           // TColor, as its colour name
    Word,            // uint16_t, written as a number
    TimeUnit,        // uint8_t TTimeUnit, by name
    ChartStyle,      // uint8_t, by name
    Alignment,       // uint8_t, by name
};

// One attribute of a record: its name, the member it holds and how, and for a number the
// range its dialog allows. A record's table lists its attributes in the pages file's order;
// reading and writing both follow it.
template <class R>
struct TField {
    const char* Name;
    TFieldKind Kind;
    // The alternative held must match Kind; on a mismatch std::get throws std::bad_variant_access
    // during a read or write.
    std::variant<bool R::*, int32_t R::*, std::string R::*, TColor R::*, uint16_t R::*, uint8_t R::*>
        Member;
    TIntRange Range{0, 0}; // Integer, OptionalInteger and Word only
};

template <class R>
void WriteRecord(pugi::xml_node element, const R& record, std::span<const TField<R>> fields) {
    // OptionalInteger is always written, so a record written here never relies on its fallback
    // when read back.
    for (const TField<R>& field : fields) {
        const char* name = field.Name;
        switch (field.Kind) {
        case TFieldKind::Boolean: Put(element, name, record.*std::get<bool R::*>(field.Member)); break;
        case TFieldKind::Integer:
        case TFieldKind::OptionalInteger: Put(element, name, record.*std::get<int32_t R::*>(field.Member)); break;
        case TFieldKind::Text: Put(element, name, record.*std::get<std::string R::*>(field.Member)); break;
        case TFieldKind::Color: PutColor(element, name, record.*std::get<TColor R::*>(field.Member)); break;
        // Widened to int32_t so the int32_t overload writes it as a number.
        case TFieldKind::Word: Put(element, name, int32_t(record.*std::get<uint16_t R::*>(field.Member))); break;
        case TFieldKind::TimeUnit:
            Put(element, name, TimeUnitName(record.*std::get<uint8_t R::*>(field.Member)));
            break;
        case TFieldKind::ChartStyle:
            Put(element, name, ChartStyleName(record.*std::get<uint8_t R::*>(field.Member)));
            break;
        case TFieldKind::Alignment:
            Put(element, name, AlignmentName(record.*std::get<uint8_t R::*>(field.Member)));
            break;
        }
    }
}

// All or nothing: the record changes only when every attribute could be read.
template <class R>
void ReadRecord(const pugi::xml_node& element, R& record, std::span<const TField<R>> fields,
                const char* routine) {
    TAttributeReader in(element, routine);
    // Starting from a copy also gives OptionalInteger the record's current value as its fallback.
    R read = record;
    for (const TField<R>& field : fields) {
        const char* name = field.Name;
        switch (field.Kind) {
        case TFieldKind::Boolean: read.*std::get<bool R::*>(field.Member) = in.Boolean(name); break;
        case TFieldKind::Integer:
            read.*std::get<int32_t R::*>(field.Member) = in.Integer(name, field.Range);
            break;
        case TFieldKind::OptionalInteger: {
            int32_t& value = read.*std::get<int32_t R::*>(field.Member);
            value = in.OptionalInteger(name, value, field.Range);
            break;
        }
        case TFieldKind::Text: read.*std::get<std::string R::*>(field.Member) = in.Text(name); break;
        case TFieldKind::Color: read.*std::get<TColor R::*>(field.Member) = in.Color(name); break;
        case TFieldKind::Word: read.*std::get<uint16_t R::*>(field.Member) = in.Word(name, field.Range); break;
        case TFieldKind::TimeUnit:
            // Coded fields are read as text and mapped back by the matching FromName function,
            // then narrowed to uint8_t.
            read.*std::get<uint8_t R::*>(field.Member) = uint8_t(TimeUnitFromName(in.Text(name)));
            break;
        case TFieldKind::ChartStyle:
            read.*std::get<uint8_t R::*>(field.Member) = uint8_t(ChartStyleFromName(in.Text(name)));
            break;
        case TFieldKind::Alignment:
            read.*std::get<uint8_t R::*>(field.Member) = uint8_t(AlignmentFromName(in.Text(name)));
            break;
        }
    }
    record = std::move(read); // a text may be megabytes long
}

using K = TFieldKind;

template <class R>
using TFields = std::vector<TField<R>>;

// Table order is the writing order and the order the reader's hint expects; LEGEND-PERCENT-WIDTH
// is the one chart attribute that may be missing when reading.
const TFields<TChartProperties> ChartFields = {
    {"TITLE-VISIBLE", K::Boolean, &TChartProperties::TitleVisible},
    {"TITLE", K::Text, &TChartProperties::Title},
    {"LEFT-AXIS-LABEL-VISIBLE", K::Boolean, &TChartProperties::LeftAxisLabelVisible},
    {"LEFT-AXIS-LABEL", K::Text, &TChartProperties::LeftAxisLabel},
    {"LEGEND-VISIBLE", K::Boolean, &TChartProperties::LegendVisible},
    {"TEXT-HEIGHT", K::Integer, &TChartProperties::TextHeight, kTextHeightRange},
    {"AXIS-VALUES-TEXT-HEIGHT", K::Integer, &TChartProperties::AxisValuesTextHeight,
     kChartSmallTextHeightRange},
    {"LEGEND-TEXT-HEIGHT", K::Integer, &TChartProperties::LegendTextHeight, kChartSmallTextHeightRange},
    {"BOTTOM-AXIS-TIME-SPAN-VALUE", K::Word, &TChartProperties::TimeSpanValue, kChartTimeSpanValueRange},
    {"BOTTOM-AXIS-TIME-SPAN-TYPE", K::TimeUnit, &TChartProperties::TimeSpanUnit},
    {"STYLE", K::ChartStyle, &TChartProperties::Style},
    {"CUSTOM-LEGEND", K::Boolean, &TChartProperties::CustomLegend},
    {"CUSTOM-LEGEND-TEXT", K::Text, &TChartProperties::CustomLegendText},
    {"LINE-WIDTH", K::Integer, &TChartProperties::LineWidth, kChartLineWidthRange},
    {"AUTOSIZE-MIN", K::Boolean, &TChartProperties::AutosizeMin},
    {"AUTOSIZE-MAX", K::Boolean, &TChartProperties::AutosizeMax},
    {"LEGEND-PERCENT-WIDTH", K::OptionalInteger, &TChartProperties::LegendPercentWidth,
     kLegendPercentWidthRange},
};

// Every grid attribute is required when reading.
const TFields<TGridProperties> GridFields = {
    {"CUSTOM-COL-TITLES", K::Boolean, &TGridProperties::CustomColTitles},
    {"COL-TITLES", K::Text, &TGridProperties::ColTitles},
    {"TEXT-HEIGHT", K::Integer, &TGridProperties::TextHeight, kTextHeightRange},
    {"AUTOSIZE-COLUMNS", K::Boolean, &TGridProperties::AutosizeColumns},
};

// The members TTextFuncts reads when it applies properties and composes the text.
const TFields<TTextProperties> TextFields = {
    {"TEXT-HEIGHT", K::Integer, &TTextProperties::TextHeight, kTextHeightRange},
    {"SHOW-DESCRIPTIVE-TEXT", K::Boolean, &TTextProperties::ShowDescriptiveText},
    {"TEXT-ALIGNMENT", K::Alignment, &TTextProperties::Alignment},
    {"USE-FORMATTED-STRING", K::Boolean, &TTextProperties::UseFormattedString},
    {"FORMATTED-STRING", K::Text, &TTextProperties::FormattedString},
    {"NON-METRIC-TEXT-COLOR", K::Color, &TTextProperties::NonMetricTextColor},
};

// Container, spinner, bouncer and speedometer share one layout; only the count's attribute and
// member differ (the speedometer's is MAX-GAUGES, like the gauge's).
template <class R>
TFields<R> ItemFields(const char* countName, int32_t R::*count) {
    // Each call builds a new table; only the count's name and member come from the caller, and its
    // range is kItemCountRange.
    return {
        {"VERTICAL", K::Boolean, &R::Vertical},
        {countName, K::Integer, count, kItemCountRange},
        {"TEXT-HEIGHT", K::Integer, &R::TextHeight, kTextHeightRange},
        {"SHOW-MAX-VALUE", K::Boolean, &R::ShowMaxValue},
        {"SHOW-INSTANCE-TEXT", K::Boolean, &R::ShowInstanceText},
        {"SHOW-CUSTOM-TEXT", K::Boolean, &R::ShowCustomText},
        {"CUSTOM-TEXT", K::Text, &R::CustomText},
    };
}

// The four item tables are built by ItemFields during static initialisation.
const TFields<TContainerProperties> ContainerFields =
    ItemFields("MAX-CONTAINERS", &TContainerProperties::MaxContainers);
const TFields<TSpinnerProperties> SpinnerFields = ItemFields("MAX-SPINNERS", &TSpinnerProperties::MaxSpinners);
const TFields<TBouncerProperties> BouncerFields = ItemFields("MAX-BOUNCERS", &TBouncerProperties::MaxBouncers);
const TFields<TSpeedometerProperties> SpeedometerFields =
    ItemFields("MAX-GAUGES", &TSpeedometerProperties::MaxGauges);

// Like the item layout but with MINMAX-TEXT-HEIGHT and without SHOW-MAX-VALUE, so it has its own
// table.
const TFields<TGaugeProperties> GaugeFields = {
    {"VERTICAL", K::Boolean, &TGaugeProperties::Vertical},
    {"MAX-GAUGES", K::Integer, &TGaugeProperties::MaxGauges, kItemCountRange},
    {"TEXT-HEIGHT", K::Integer, &TGaugeProperties::TextHeight, kTextHeightRange},
    {"MINMAX-TEXT-HEIGHT", K::Integer, &TGaugeProperties::MinMaxTextHeight, kTextHeightRange},
    {"SHOW-INSTANCE-TEXT", K::Boolean, &TGaugeProperties::ShowInstanceText},
    {"SHOW-CUSTOM-TEXT", K::Boolean, &TGaugeProperties::ShowCustomText},
    {"CUSTOM-TEXT", K::Text, &TGaugeProperties::CustomText},
};

// The label's colour is read with StringToColor and its alignment by name.
const TFields<TLabelProperties> LabelFields = {
    {"TEXT", K::Text, &TLabelProperties::Text},
    {"TEXT-HEIGHT", K::Integer, &TLabelProperties::TextHeight, kTextHeightRange},
    {"TEXT-COLOR", K::Color, &TLabelProperties::TextColor},
    {"TEXT-ALIGNMENT", K::Alignment, &TLabelProperties::Alignment},
};

// Both numbers are required and range-checked when reading.
const TFields<TListProperties> ListFields = {
    {"TEXT-HEIGHT", K::Integer, &TListProperties::TextHeight, kTextHeightRange},
    {"ROW-COUNT", K::Integer, &TListProperties::RowCount, kListRowCountRange},
    {"ENABLE-SORTING", K::Boolean, &TListProperties::EnableSorting},
    {"SORT-DESCENDING", K::Boolean, &TListProperties::SortDescending},
};

} // namespace

// ---- Records -----------------------------------------------------------------------------------

#define ZT_RECORD_IO(Kind, Record, Fields)                                                          \
    void Write##Kind##Properties(pugi::xml_node element, const Record& properties) {               \
        WriteRecord<Record>(element, properties, Fields);                                          \
    }                                                                                              \
    void Read##Kind##Properties(const pugi::xml_node& element, Record& properties) {               \
        ReadRecord<Record>(element, properties, Fields, "Read" #Kind "Properties");                \
    }

// Each line defines WriteXProperties and ReadXProperties, for example ReadChartProperties, whose
// errors name "ReadChartProperties" as the routine.
ZT_RECORD_IO(Chart, TChartProperties, ChartFields)
ZT_RECORD_IO(Grid, TGridProperties, GridFields)
ZT_RECORD_IO(Text, TTextProperties, TextFields)
ZT_RECORD_IO(Container, TContainerProperties, ContainerFields)
ZT_RECORD_IO(Spinner, TSpinnerProperties, SpinnerFields)
ZT_RECORD_IO(Bouncer, TBouncerProperties, BouncerFields)
ZT_RECORD_IO(Gauge, TGaugeProperties, GaugeFields)
ZT_RECORD_IO(Speedometer, TSpeedometerProperties, SpeedometerFields)
ZT_RECORD_IO(Label, TLabelProperties, LabelFields)
ZT_RECORD_IO(List, TListProperties, ListFields)

#undef ZT_RECORD_IO

// ---- By kind -----------------------------------------------------------------------------------

bool WritePropertyRecord(TComponentKind kind, pugi::xml_node element,
                         const TWidgetPropertyRecords& records) {
    // Kinds without a property record write nothing and return false; the return after the switch
    // covers values outside the enum.
    switch (kind) {
    case ckChart: WriteChartProperties(element, records.ChartProperties); return true;
    case ckTable: WriteGridProperties(element, records.GridProperties); return true;
    case ckText: WriteTextProperties(element, records.TextProperties); return true;
    case ckContainer: WriteContainerProperties(element, records.ContainerProperties); return true;
    case ckSpinner: WriteSpinnerProperties(element, records.SpinnerProperties); return true;
    case ckBouncer: WriteBouncerProperties(element, records.BouncerProperties); return true;
    case ckGauge: WriteGaugeProperties(element, records.GaugeProperties); return true;
    case ckSpeedometer: WriteSpeedometerProperties(element, records.SpeedometerProperties); return true;
    case ckLabel: WriteLabelProperties(element, records.LabelProperties); return true;
    case ckList: WriteListProperties(element, records.ListProperties); return true;
    case ckNone:
    case ckPanel: return false;
    }
    return false;
}

bool ReadPropertyRecord(TComponentKind kind, const pugi::xml_node& element,
                        TWidgetPropertyRecords& records) {
    // As in writing, only the kinds with a record read anything; any read error propagates as
    // EPropertiesError and leaves that record unchanged.
    switch (kind) {
    case ckChart: ReadChartProperties(element, records.ChartProperties); return true;
    case ckTable: ReadGridProperties(element, records.GridProperties); return true;
    case ckText: ReadTextProperties(element, records.TextProperties); return true;
    case ckContainer: ReadContainerProperties(element, records.ContainerProperties); return true;
    case ckSpinner: ReadSpinnerProperties(element, records.SpinnerProperties); return true;
    case ckBouncer: ReadBouncerProperties(element, records.BouncerProperties); return true;
    case ckGauge: ReadGaugeProperties(element, records.GaugeProperties); return true;
    case ckSpeedometer: ReadSpeedometerProperties(element, records.SpeedometerProperties); return true;
    case ckLabel: ReadLabelProperties(element, records.LabelProperties); return true;
    case ckList: ReadListProperties(element, records.ListProperties); return true;
    case ckNone:
    case ckPanel: return false;
    }
    return false;
}

} // namespace zt

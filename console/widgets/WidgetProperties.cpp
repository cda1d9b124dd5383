#include "console/widgets/WidgetProperties.h"

#include "common/TextUtil.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zt {

// ---- Attribute values --------------------------------------------------------------------------

const char* BooleanText(bool value) { return value ? "True" : "False"; }

bool BooleanFromText(const std::string& text, bool& value) {
    std::string trimmed = Trim(text);
    if (SameText(trimmed, "true") || SameText(trimmed, "false")) {
        value = SameText(trimmed, "true");
        return true;
    }
    double number = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || first == last || std::isnan(number))
        return false;
    value = number != 0;
    return true;
}

bool IntegerFromText(const std::string& text, int32_t& value) {
    std::string trimmed = Trim(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    int32_t number = 0;
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || first == last)
        return false;
    value = number;
    return true;
}

std::string RequiredAttribute(const pugi::xml_node& element, const char* name, const char* routine) {
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        throw EPropertiesError(std::string(routine) + ": Attribute " + name + " missing");
    return attribute.value();
}

namespace {

[[noreturn]] void Unreadable(const char* routine, const char* name, const std::string& text) {
    throw EPropertiesError(std::string(routine) + ": Attribute " + name + " has an invalid value \"" +
                           text + "\"");
}

} // namespace

bool RequiredBoolean(const pugi::xml_node& element, const char* name, const char* routine) {
    std::string text = RequiredAttribute(element, name, routine);
    bool value = false;
    if (!BooleanFromText(text, value))
        Unreadable(routine, name, text);
    return value;
}

int32_t RequiredInteger(const pugi::xml_node& element, const char* name, const char* routine) {
    std::string text = RequiredAttribute(element, name, routine);
    int32_t value = 0;
    if (!IntegerFromText(text, value))
        Unreadable(routine, name, text);
    return value;
}

int TextHeightToPixels(int textHeight, int canvasHeight) {
    double pixels = double(textHeight) * canvasHeight / kTextHeightUnitsPerCanvas;
    return int(std::nearbyint(pixels)); // the default rounding mode takes halves to even
}

namespace {

// ---- Writing helpers -------------------------------------------------------------------------

void Put(pugi::xml_node element, const char* name, const std::string& text) {
    element.append_attribute(name).set_value(text.c_str());
}
void Put(pugi::xml_node element, const char* name, bool value) {
    element.append_attribute(name).set_value(BooleanText(value));
}
void Put(pugi::xml_node element, const char* name, int32_t value) {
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

    std::string Text(const char* name) const { return RequiredAttribute(element_, name, routine_); }
    bool Boolean(const char* name) const { return RequiredBoolean(element_, name, routine_); }
    int32_t Integer(const char* name) const { return RequiredInteger(element_, name, routine_); }

    int32_t OptionalInteger(const char* name, int32_t fallback) const {
        return element_.attribute(name) ? Integer(name) : fallback;
    }

    uint16_t Word(const char* name) const {
        int32_t value = Integer(name);
        if (value < 0 || value > std::numeric_limits<uint16_t>::max())
            Unreadable(routine_, name, Text(name));
        return uint16_t(value);
    }

    TColor Color(const char* name) const {
        std::string text = Text(name);
        bool ok = false;
        TColor color = StringToColor(text, &ok);
        if (!ok)
            Unreadable(routine_, name, text);
        return color;
    }

private:
    pugi::xml_node element_;
    const char* routine_;
};

// Container, spinner and bouncer share one layout; only the item-count field and its
// attribute differ.
template <class TRecord>
void WriteItemProperties(pugi::xml_node element, const TRecord& properties, const char* maxName,
                         int32_t TRecord::*maxField) {
    Put(element, "VERTICAL", properties.Vertical);
    Put(element, maxName, properties.*maxField);
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "SHOW-MAX-VALUE", properties.ShowMaxValue);
    Put(element, "SHOW-INSTANCE-TEXT", properties.ShowInstanceText);
    Put(element, "SHOW-CUSTOM-TEXT", properties.ShowCustomText);
    Put(element, "CUSTOM-TEXT", properties.CustomText);
}

template <class TRecord>
void ReadItemProperties(const pugi::xml_node& element, TRecord& properties, const char* maxName,
                        int32_t TRecord::*maxField, const char* routine) {
    TAttributeReader in(element, routine);
    TRecord read = properties;
    read.Vertical = in.Boolean("VERTICAL");
    read.*maxField = in.Integer(maxName);
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.ShowMaxValue = in.Boolean("SHOW-MAX-VALUE");
    read.ShowInstanceText = in.Boolean("SHOW-INSTANCE-TEXT");
    read.ShowCustomText = in.Boolean("SHOW-CUSTOM-TEXT");
    read.CustomText = in.Text("CUSTOM-TEXT");
    properties = read;
}

} // namespace

// ---- Records -----------------------------------------------------------------------------------

void WriteChartProperties(pugi::xml_node element, const TChartProperties& properties) {
    Put(element, "TITLE-VISIBLE", properties.TitleVisible);
    Put(element, "TITLE", properties.Title);
    Put(element, "LEFT-AXIS-LABEL-VISIBLE", properties.LeftAxisLabelVisible);
    Put(element, "LEFT-AXIS-LABEL", properties.LeftAxisLabel);
    Put(element, "LEGEND-VISIBLE", properties.LegendVisible);
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "AXIS-VALUES-TEXT-HEIGHT", properties.AxisValuesTextHeight);
    Put(element, "LEGEND-TEXT-HEIGHT", properties.LegendTextHeight);
    Put(element, "BOTTOM-AXIS-TIME-SPAN-VALUE", int32_t(properties.TimeSpanValue));
    Put(element, "BOTTOM-AXIS-TIME-SPAN-TYPE", TimeUnitName(properties.TimeSpanUnit));
    Put(element, "STYLE", ChartStyleName(properties.Style));
    Put(element, "CUSTOM-LEGEND", properties.CustomLegend);
    Put(element, "CUSTOM-LEGEND-TEXT", properties.CustomLegendText);
    Put(element, "LINE-WIDTH", properties.LineWidth);
    Put(element, "AUTOSIZE-MIN", properties.AutosizeMin);
    Put(element, "AUTOSIZE-MAX", properties.AutosizeMax);
    Put(element, "LEGEND-PERCENT-WIDTH", properties.LegendPercentWidth);
}

void ReadChartProperties(const pugi::xml_node& element, TChartProperties& properties) {
    TAttributeReader in(element, "ReadChartProperties");
    TChartProperties read = properties;
    read.TitleVisible = in.Boolean("TITLE-VISIBLE");
    read.Title = in.Text("TITLE");
    read.LeftAxisLabelVisible = in.Boolean("LEFT-AXIS-LABEL-VISIBLE");
    read.LeftAxisLabel = in.Text("LEFT-AXIS-LABEL");
    read.LegendVisible = in.Boolean("LEGEND-VISIBLE");
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.AxisValuesTextHeight = in.Integer("AXIS-VALUES-TEXT-HEIGHT");
    read.LegendTextHeight = in.Integer("LEGEND-TEXT-HEIGHT");
    read.TimeSpanValue = in.Word("BOTTOM-AXIS-TIME-SPAN-VALUE");
    read.TimeSpanUnit = TimeUnitFromName(in.Text("BOTTOM-AXIS-TIME-SPAN-TYPE"));
    read.Style = uint8_t(ChartStyleFromName(in.Text("STYLE")));
    read.CustomLegend = in.Boolean("CUSTOM-LEGEND");
    read.CustomLegendText = in.Text("CUSTOM-LEGEND-TEXT");
    read.LineWidth = in.Integer("LINE-WIDTH");
    read.AutosizeMin = in.Boolean("AUTOSIZE-MIN");
    read.AutosizeMax = in.Boolean("AUTOSIZE-MAX");
    read.LegendPercentWidth = in.OptionalInteger("LEGEND-PERCENT-WIDTH", properties.LegendPercentWidth);
    properties = read;
}

void WriteGridProperties(pugi::xml_node element, const TGridProperties& properties) {
    Put(element, "CUSTOM-COL-TITLES", properties.CustomColTitles);
    Put(element, "COL-TITLES", properties.ColTitles);
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "AUTOSIZE-COLUMNS", properties.AutosizeColumns);
}

void ReadGridProperties(const pugi::xml_node& element, TGridProperties& properties) {
    TAttributeReader in(element, "ReadGridProperties");
    TGridProperties read = properties;
    read.CustomColTitles = in.Boolean("CUSTOM-COL-TITLES");
    read.ColTitles = in.Text("COL-TITLES");
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.AutosizeColumns = in.Boolean("AUTOSIZE-COLUMNS");
    properties = read;
}

void WriteTextProperties(pugi::xml_node element, const TTextProperties& properties) {
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "SHOW-DESCRIPTIVE-TEXT", properties.ShowDescriptiveText);
    Put(element, "TEXT-ALIGNMENT", AlignmentName(properties.Alignment));
    Put(element, "USE-FORMATTED-STRING", properties.UseFormattedString);
    Put(element, "FORMATTED-STRING", properties.FormattedString);
    PutColor(element, "NON-METRIC-TEXT-COLOR", properties.NonMetricTextColor);
}

void ReadTextProperties(const pugi::xml_node& element, TTextProperties& properties) {
    TAttributeReader in(element, "ReadTextProperties");
    TTextProperties read = properties;
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.ShowDescriptiveText = in.Boolean("SHOW-DESCRIPTIVE-TEXT");
    read.Alignment = uint8_t(AlignmentFromName(in.Text("TEXT-ALIGNMENT")));
    read.UseFormattedString = in.Boolean("USE-FORMATTED-STRING");
    read.FormattedString = in.Text("FORMATTED-STRING");
    read.NonMetricTextColor = in.Color("NON-METRIC-TEXT-COLOR");
    properties = read;
}

void WriteContainerProperties(pugi::xml_node element, const TContainerProperties& properties) {
    WriteItemProperties(element, properties, "MAX-CONTAINERS", &TContainerProperties::MaxContainers);
}

void ReadContainerProperties(const pugi::xml_node& element, TContainerProperties& properties) {
    ReadItemProperties(element, properties, "MAX-CONTAINERS", &TContainerProperties::MaxContainers,
                       "ReadContainerProperties");
}

void WriteSpinnerProperties(pugi::xml_node element, const TSpinnerProperties& properties) {
    WriteItemProperties(element, properties, "MAX-SPINNERS", &TSpinnerProperties::MaxSpinners);
}

void ReadSpinnerProperties(const pugi::xml_node& element, TSpinnerProperties& properties) {
    ReadItemProperties(element, properties, "MAX-SPINNERS", &TSpinnerProperties::MaxSpinners,
                       "ReadSpinnerProperties");
}

void WriteBouncerProperties(pugi::xml_node element, const TBouncerProperties& properties) {
    WriteItemProperties(element, properties, "MAX-BOUNCERS", &TBouncerProperties::MaxBouncers);
}

void ReadBouncerProperties(const pugi::xml_node& element, TBouncerProperties& properties) {
    ReadItemProperties(element, properties, "MAX-BOUNCERS", &TBouncerProperties::MaxBouncers,
                       "ReadBouncerProperties");
}

void WriteGaugeProperties(pugi::xml_node element, const TGaugeProperties& properties) {
    Put(element, "VERTICAL", properties.Vertical);
    Put(element, "MAX-GAUGES", properties.MaxGauges);
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "MINMAX-TEXT-HEIGHT", properties.MinMaxTextHeight);
    Put(element, "SHOW-INSTANCE-TEXT", properties.ShowInstanceText);
    Put(element, "SHOW-CUSTOM-TEXT", properties.ShowCustomText);
    Put(element, "CUSTOM-TEXT", properties.CustomText);
}

void ReadGaugeProperties(const pugi::xml_node& element, TGaugeProperties& properties) {
    TAttributeReader in(element, "ReadGaugeProperties");
    TGaugeProperties read = properties;
    read.Vertical = in.Boolean("VERTICAL");
    read.MaxGauges = in.Integer("MAX-GAUGES");
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.MinMaxTextHeight = in.Integer("MINMAX-TEXT-HEIGHT");
    read.ShowInstanceText = in.Boolean("SHOW-INSTANCE-TEXT");
    read.ShowCustomText = in.Boolean("SHOW-CUSTOM-TEXT");
    read.CustomText = in.Text("CUSTOM-TEXT");
    properties = read;
}

void WriteSpeedometerProperties(pugi::xml_node element, const TSpeedometerProperties& properties) {
    Put(element, "VERTICAL", properties.Vertical);
    Put(element, "MAX-GAUGES", properties.MaxGauges);
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "SHOW-MAX-VALUE", properties.ShowMaxValue);
    Put(element, "SHOW-INSTANCE-TEXT", properties.ShowInstanceText);
    Put(element, "SHOW-CUSTOM-TEXT", properties.ShowCustomText);
    Put(element, "CUSTOM-TEXT", properties.CustomText);
}

void ReadSpeedometerProperties(const pugi::xml_node& element, TSpeedometerProperties& properties) {
    TAttributeReader in(element, "ReadSpeedometerProperties");
    TSpeedometerProperties read = properties;
    read.Vertical = in.Boolean("VERTICAL");
    read.MaxGauges = in.Integer("MAX-GAUGES");
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.ShowMaxValue = in.Boolean("SHOW-MAX-VALUE");
    read.ShowInstanceText = in.Boolean("SHOW-INSTANCE-TEXT");
    read.ShowCustomText = in.Boolean("SHOW-CUSTOM-TEXT");
    read.CustomText = in.Text("CUSTOM-TEXT");
    properties = read;
}

void WriteLabelProperties(pugi::xml_node element, const TLabelProperties& properties) {
    Put(element, "TEXT", properties.Text);
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    PutColor(element, "TEXT-COLOR", properties.TextColor);
    Put(element, "TEXT-ALIGNMENT", AlignmentName(properties.Alignment));
}

void ReadLabelProperties(const pugi::xml_node& element, TLabelProperties& properties) {
    TAttributeReader in(element, "ReadLabelProperties");
    TLabelProperties read = properties;
    read.Text = in.Text("TEXT");
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.TextColor = in.Color("TEXT-COLOR");
    read.Alignment = uint8_t(AlignmentFromName(in.Text("TEXT-ALIGNMENT")));
    properties = read;
}

void WriteListProperties(pugi::xml_node element, const TListProperties& properties) {
    Put(element, "TEXT-HEIGHT", properties.TextHeight);
    Put(element, "ROW-COUNT", properties.RowCount);
    Put(element, "ENABLE-SORTING", properties.EnableSorting);
    Put(element, "SORT-DESCENDING", properties.SortDescending);
}

void ReadListProperties(const pugi::xml_node& element, TListProperties& properties) {
    TAttributeReader in(element, "ReadListProperties");
    TListProperties read = properties;
    read.TextHeight = in.Integer("TEXT-HEIGHT");
    read.RowCount = in.Integer("ROW-COUNT");
    read.EnableSorting = in.Boolean("ENABLE-SORTING");
    read.SortDescending = in.Boolean("SORT-DESCENDING");
    properties = read;
}

// ---- By kind -----------------------------------------------------------------------------------

bool WritePropertyRecord(TComponentKind kind, pugi::xml_node element,
                         const TWidgetPropertyRecords& records) {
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

#pragma once
// The visual property records of the widget kinds, and their PROPERTIES element in a pages
// file. A component carries all ten records; only the one of its kind is used, saved and read.
// The member initialisers are the defaults a new widget of that kind starts with.
#include "common/BoundedNumber.h"
#include "console/core/ColorNames.h"
#include "console/core/Misc.h"

#include <pugixml.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zt {

// ---- Ranges of the records' numbers ----------------------------------------------------------
// What the visual property dialogs let a user enter, and so all that a pages file may hold:
// the reader refuses a number outside its range. A text height is drawn at that many 1/500 of
// the canvas height, so one far beyond the dialog's makes a font of thousands of pixels.
inline constexpr TIntRange kTextHeightRange{1, 99};
// The chart's axis values and legend may be hidden behind a height of 0.
inline constexpr TIntRange kChartSmallTextHeightRange{0, 100};
inline constexpr TIntRange kChartLineWidthRange{0, 99};
inline constexpr TIntRange kChartTimeSpanValueRange{0, 9999};
inline constexpr TIntRange kLegendPercentWidthRange{5, 80};
// The most items a container, spinner, bouncer, gauge or speedometer shows for all instances.
inline constexpr TIntRange kItemCountRange{1, 99};
inline constexpr TIntRange kListRowCountRange{1, 99};

struct TChartProperties {
    std::string Title;
    bool TitleVisible = false;
    std::string LeftAxisLabel;
    bool LeftAxisLabelVisible = false;
    bool LegendVisible = false;
    uint16_t TimeSpanValue = 30;
    uint8_t TimeSpanUnit = tuMinutes; // TTimeUnit
    uint8_t Style = 0;                // 0 line, 1 area
    int32_t TextHeight = 12;
    int32_t AxisValuesTextHeight = 10;
    int32_t LegendTextHeight = 10;
    bool CustomLegend = false;
    std::string CustomLegendText; // one series name per line
    int32_t LineWidth = 2;
    int32_t LegendPercentWidth = 25;
    bool AutosizeMin = false;
    bool AutosizeMax = false;

    // The span of the time axis as one packed value (count and unit).
    TPackedTimeSpan TimeSpan() const { return MakeTimeSpan(TimeSpanValue, TimeSpanUnit); }
    void SetTimeSpan(TPackedTimeSpan span) {
        TimeSpanValue = TimeSpanCount(span);
        TimeSpanUnit = zt::TimeSpanUnit(span);
    }

    bool operator==(const TChartProperties&) const = default;
};

struct TGridProperties {
    bool CustomColTitles = false;
    std::string ColTitles; // one column title per line
    int32_t TextHeight = 12;
    bool AutosizeColumns = false;

    bool operator==(const TGridProperties&) const = default;
};

struct TTextProperties {
    int32_t TextHeight = 12;
    bool ShowDescriptiveText = false;
    uint8_t Alignment = 0; // 0 left, 1 right, 2 centre
    bool UseFormattedString = false;
    std::string FormattedString;
    TColor NonMetricTextColor = clWhite;

    bool operator==(const TTextProperties&) const = default;
};

struct TContainerProperties {
    bool Vertical = false;
    int32_t MaxContainers = 3;
    int32_t TextHeight = 12;
    bool ShowMaxValue = false;
    bool ShowCustomText = false;
    std::string CustomText;
    bool ShowInstanceText = false;

    bool operator==(const TContainerProperties&) const = default;
};

struct TSpinnerProperties {
    bool Vertical = false;
    int32_t MaxSpinners = 3;
    int32_t TextHeight = 12;
    bool ShowMaxValue = false;
    bool ShowCustomText = false;
    std::string CustomText;
    bool ShowInstanceText = false;

    bool operator==(const TSpinnerProperties&) const = default;
};

struct TBouncerProperties {
    bool Vertical = false;
    int32_t MaxBouncers = 3;
    int32_t TextHeight = 12;
    bool ShowMaxValue = false;
    bool ShowCustomText = false;
    std::string CustomText;
    bool ShowInstanceText = false;

    bool operator==(const TBouncerProperties&) const = default;
};

struct TGaugeProperties {
    bool Vertical = false;
    int32_t MaxGauges = 3;
    int32_t TextHeight = 12;
    int32_t MinMaxTextHeight = 10;
    bool ShowCustomText = false;
    std::string CustomText;
    bool ShowInstanceText = false;

    bool operator==(const TGaugeProperties&) const = default;
};

struct TSpeedometerProperties {
    bool Vertical = false;
    int32_t MaxGauges = 3;
    int32_t TextHeight = 12;
    bool ShowCustomText = false;
    std::string CustomText;
    bool ShowInstanceText = false;
    bool ShowMaxValue = false;

    bool operator==(const TSpeedometerProperties&) const = default;
};

struct TLabelProperties {
    std::string Text = "Label";
    int32_t TextHeight = 12;
    TColor TextColor = clWhite;
    uint8_t Alignment = 0; // 0 left, 1 right, 2 centre

    bool operator==(const TLabelProperties&) const = default;
};

struct TListProperties {
    int32_t TextHeight = 12;
    int32_t RowCount = 5;
    bool EnableSorting = false;
    bool SortDescending = false;

    bool operator==(const TListProperties&) const = default;
};

// The ten records a component holder carries, in their fixed order.
struct TWidgetPropertyRecords {
    TChartProperties ChartProperties;
    TGridProperties GridProperties;
    TTextProperties TextProperties;
    TContainerProperties ContainerProperties;
    TSpinnerProperties SpinnerProperties;
    TBouncerProperties BouncerProperties;
    TGaugeProperties GaugeProperties;
    TSpeedometerProperties SpeedometerProperties;
    TLabelProperties LabelProperties;
    TListProperties ListProperties;

    bool operator==(const TWidgetPropertyRecords&) const = default;
};

// ---- PROPERTIES element ----------------------------------------------------------------------

// A PROPERTIES element that cannot be read: a required attribute is missing or a value is
// unreadable. The text starts with the routine that failed.
class EPropertiesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Write appends the record's attributes to the element in their fixed order. Read takes them
// back; the record is changed only when every required attribute was there and readable,
// otherwise EPropertiesError. Attributes the record does not know are ignored.
void WriteChartProperties(pugi::xml_node element, const TChartProperties& properties);
void ReadChartProperties(const pugi::xml_node& element, TChartProperties& properties);
void WriteGridProperties(pugi::xml_node element, const TGridProperties& properties);
void ReadGridProperties(const pugi::xml_node& element, TGridProperties& properties);
void WriteTextProperties(pugi::xml_node element, const TTextProperties& properties);
void ReadTextProperties(const pugi::xml_node& element, TTextProperties& properties);
void WriteContainerProperties(pugi::xml_node element, const TContainerProperties& properties);
void ReadContainerProperties(const pugi::xml_node& element, TContainerProperties& properties);
void WriteSpinnerProperties(pugi::xml_node element, const TSpinnerProperties& properties);
void ReadSpinnerProperties(const pugi::xml_node& element, TSpinnerProperties& properties);
void WriteBouncerProperties(pugi::xml_node element, const TBouncerProperties& properties);
void ReadBouncerProperties(const pugi::xml_node& element, TBouncerProperties& properties);
void WriteGaugeProperties(pugi::xml_node element, const TGaugeProperties& properties);
void ReadGaugeProperties(const pugi::xml_node& element, TGaugeProperties& properties);
void WriteSpeedometerProperties(pugi::xml_node element, const TSpeedometerProperties& properties);
void ReadSpeedometerProperties(const pugi::xml_node& element, TSpeedometerProperties& properties);
void WriteLabelProperties(pugi::xml_node element, const TLabelProperties& properties);
void ReadLabelProperties(const pugi::xml_node& element, TLabelProperties& properties);
void WriteListProperties(pugi::xml_node element, const TListProperties& properties);
void ReadListProperties(const pugi::xml_node& element, TListProperties& properties);

// The record of the kind, by component kind. Kinds without a record (none, panel) write
// nothing, read nothing and answer false; the others answer true.
bool WritePropertyRecord(TComponentKind kind, pugi::xml_node element,
                         const TWidgetPropertyRecords& records);
bool ReadPropertyRecord(TComponentKind kind, const pugi::xml_node& element,
                        TWidgetPropertyRecords& records);

// ---- Attribute values, as pages files write and read them ------------------------------------

// "True" or "False".
const char* BooleanText(bool value);
// "true"/"false" in any letter case, or a number (non-zero is true); false for anything else.
bool BooleanFromText(std::string_view text, bool& value);
// A whole decimal number with an optional sign, blanks around it allowed; false when the text
// is not one or lies outside range (32 bits at most).
bool IntegerFromText(std::string_view text, int32_t& value,
                     TIntRange range = {INT32_MIN, INT32_MAX});

// The required attribute's text; EPropertiesError naming routine and attribute when missing.
std::string RequiredAttribute(const pugi::xml_node& element, const char* name, const char* routine);
bool RequiredBoolean(const pugi::xml_node& element, const char* name, const char* routine);
int32_t RequiredInteger(const pugi::xml_node& element, const char* name, const char* routine,
                        TIntRange range = {INT32_MIN, INT32_MAX});

// ---- Text heights ----------------------------------------------------------------------------

// Widget text heights are in 1/500 of the page canvas height; a widget without a frame takes
// 1000 as that height. The pixel height, halves rounded to the even neighbour.
constexpr int kTextHeightUnitsPerCanvas = 500;
constexpr int kFramelessCanvasHeight = 1000;
int TextHeightToPixels(int textHeight, int canvasHeight);

} // namespace zt

/*
 * Tests the property records of each widget kind. They check the defaults of a new record, the XML
 * attributes each kind writes and their order, and that reading those attributes back gives the
 * same record, straight from the element or after saving to text and parsing again. They also
 * check that a read is refused when an attribute is missing, unreadable or out of range, how named
 * values and booleans are parsed, and how text heights scale to pixels. Most tests write a record
 * into a pugi PROPERTIES element, edit one attribute, read it back and compare. RoundTripCases
 * gives one case per kind, and three tests share it.
 */
#include "console/widgets/WidgetProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zt {
namespace {

// Names come back in the order the element holds them, so comparing this vector with a case's
// Order checks both which attributes were written and their sequence.
std::vector<std::string> AttributeNames(const pugi::xml_node& element) {
    std::vector<std::string> names;
    for (pugi::xml_attribute attribute : element.attributes())
        names.push_back(attribute.name());
    return names;
}

// Saves and parses the document again, as a pages file goes to disk and back.
pugi::xml_node ThroughText(pugi::xml_document& document, pugi::xml_document& reread) {
    // The caller passes the second document in and keeps it, because the returned node belongs to
    // that document and is only valid while it lives; if parsing fails, the EXPECT records it and
    // the returned node is empty.
    std::ostringstream text;
    document.save(text, "  ");
    EXPECT_TRUE(reread.load_string(text.str().c_str()));
    return reread.child("PROPERTIES");
}

// Each record type is built with no arguments, and every field a new widget starts with is
// compared against its literal default.
TEST(WidgetPropertiesTest, NewRecordsHoldTheDefaultsOfANewWidget) {
    TChartProperties chart;
    EXPECT_EQ(chart.Title, "");
    EXPECT_FALSE(chart.TitleVisible || chart.LeftAxisLabelVisible || chart.LegendVisible);
    EXPECT_EQ(chart.TimeSpanValue, 30);
    EXPECT_EQ(chart.TimeSpanUnit, tuMinutes);
    EXPECT_EQ(chart.Style, 0);
    EXPECT_EQ(chart.TextHeight, 12);
    EXPECT_EQ(chart.AxisValuesTextHeight, 10);
    EXPECT_EQ(chart.LegendTextHeight, 10);
    EXPECT_FALSE(chart.CustomLegend);
    EXPECT_EQ(chart.LineWidth, 2);
    EXPECT_EQ(chart.LegendPercentWidth, 25);
    EXPECT_FALSE(chart.AutosizeMin || chart.AutosizeMax);

    TGridProperties grid;
    EXPECT_FALSE(grid.CustomColTitles || grid.AutosizeColumns);
    EXPECT_EQ(grid.TextHeight, 12);

    TTextProperties text;
    EXPECT_EQ(text.TextHeight, 12);
    EXPECT_EQ(text.Alignment, 0);
    EXPECT_EQ(text.NonMetricTextColor, TColor(0xFFFFFF));
    EXPECT_FALSE(text.ShowDescriptiveText || text.UseFormattedString);

    TContainerProperties container;
    TSpinnerProperties spinner;
    TBouncerProperties bouncer;
    EXPECT_EQ(container.MaxContainers, 3);
    EXPECT_EQ(spinner.MaxSpinners, 3);
    EXPECT_EQ(bouncer.MaxBouncers, 3);
    // Only the sum of the three text heights is checked, so 12 each passes, but so would any other
    // split that adds up to 36.
    EXPECT_EQ(container.TextHeight + spinner.TextHeight + bouncer.TextHeight, 36);
    EXPECT_FALSE(container.Vertical || container.ShowMaxValue || container.ShowCustomText ||
                 container.ShowInstanceText);

    TGaugeProperties gauge;
    EXPECT_EQ(gauge.MaxGauges, 3);
    EXPECT_EQ(gauge.TextHeight, 12);
    EXPECT_EQ(gauge.MinMaxTextHeight, 10);

    TSpeedometerProperties speedometer;
    EXPECT_EQ(speedometer.MaxGauges, 3);
    EXPECT_EQ(speedometer.TextHeight, 12);
    EXPECT_FALSE(speedometer.ShowMaxValue);

    TLabelProperties label;
    EXPECT_EQ(label.Text, "Label");
    EXPECT_EQ(label.TextHeight, 12);
    EXPECT_EQ(label.TextColor, clWhite);
    EXPECT_EQ(label.Alignment, 0);

    TListProperties list;
    EXPECT_EQ(list.TextHeight, 12);
    EXPECT_EQ(list.RowCount, 5);
    EXPECT_FALSE(list.EnableSorting || list.SortDescending);
}

// TimeSpan packs the value and unit fields into one span, and SetTimeSpan unpacks a span into both
// fields; the default 30 minutes must equal MakeTimeSpan(30, tuMinutes).
TEST(WidgetPropertiesTest, TimeSpanFieldsReadAsOnePackedSpan) {
    TChartProperties chart;
    EXPECT_EQ(chart.TimeSpan(), MakeTimeSpan(30, tuMinutes));
    chart.SetTimeSpan(MakeTimeSpan(6, tuHours));
    EXPECT_EQ(chart.TimeSpanValue, 6);
    EXPECT_EQ(chart.TimeSpanUnit, tuHours);
}

// One kind's record with every field off its default, the attributes it must write in
// order, and what those attributes say.
struct TRoundTripCase {
    TComponentKind Kind;
    std::vector<std::string> Order;
    // Sets every field of this kind's record away from its default, so a field that the writer or
    // reader drops shows up as a difference.
    std::function<void(TWidgetPropertyRecords&)> Change;
    // A few attribute texts checked exactly, not the full list; they pin the spelling of booleans,
    // enum names and colours.
    std::vector<std::pair<std::string, std::string>> Written;
};

// Builds a new vector on each call, and none of the lambdas capture anything, so every test gets
// the same cases and the tests share no state.
std::vector<TRoundTripCase> RoundTripCases() {
    return {
        {ckChart,
         {"TITLE-VISIBLE", "TITLE", "LEFT-AXIS-LABEL-VISIBLE", "LEFT-AXIS-LABEL", "LEGEND-VISIBLE",
          "TEXT-HEIGHT", "AXIS-VALUES-TEXT-HEIGHT", "LEGEND-TEXT-HEIGHT",
          "BOTTOM-AXIS-TIME-SPAN-VALUE", "BOTTOM-AXIS-TIME-SPAN-TYPE", "STYLE", "CUSTOM-LEGEND",
          "CUSTOM-LEGEND-TEXT", "LINE-WIDTH", "AUTOSIZE-MIN", "AUTOSIZE-MAX", "LEGEND-PERCENT-WIDTH"},
         [](TWidgetPropertyRecords& r) {
             auto& c = r.ChartProperties;
             // Angle brackets, an ampersand and double quotes in the title must survive XML
             // escaping on save and come back equal after ThroughText.
             c.Title = "CPU <all> & \"more\"";
             c.TitleVisible = true;
             c.LeftAxisLabel = "%";
             c.LeftAxisLabelVisible = true;
             c.LegendVisible = true;
             c.TimeSpanValue = 9999; // the most the chart's dialog takes
             c.TimeSpanUnit = tuDays;
             c.Style = 1;
             c.TextHeight = 14;
             c.AxisValuesTextHeight = 9;
             c.LegendTextHeight = 8;
             c.CustomLegend = true;
             // A title list with CR LF line breaks; the read == written check requires the breaks
             // to come back unchanged after the text round trip.
             c.CustomLegendText = "Read\r\nWrite";
             c.LineWidth = 3;
             c.LegendPercentWidth = 40;
             c.AutosizeMin = true;
             c.AutosizeMax = true;
         },
         {{"TITLE-VISIBLE", "True"}, {"BOTTOM-AXIS-TIME-SPAN-TYPE", "DAYS"}, {"STYLE", "Area"},
          {"BOTTOM-AXIS-TIME-SPAN-VALUE", "9999"}}},
        {ckTable,
         {"CUSTOM-COL-TITLES", "COL-TITLES", "TEXT-HEIGHT", "AUTOSIZE-COLUMNS"},
         [](TWidgetPropertyRecords& r) {
             // Brace initialisation fills the fields in declaration order; the expected
             // CUSTOM-COL-TITLES True and TEXT-HEIGHT 20 tie the first and third values to those
             // attributes.
             r.GridProperties = {true, "Name\r\nValue", 20, true};
         },
         {{"CUSTOM-COL-TITLES", "True"}, {"TEXT-HEIGHT", "20"}}},
        {ckText,
         {"TEXT-HEIGHT", "SHOW-DESCRIPTIVE-TEXT", "TEXT-ALIGNMENT", "USE-FORMATTED-STRING",
          "FORMATTED-STRING", "NON-METRIC-TEXT-COLOR"},
         [](TWidgetPropertyRecords& r) {
             // Alignment 2 is written as the name Center and clSilver as its colour name, while
             // the height 3 stays a plain number.
             r.TextProperties = {3, true, 2, true, "Load: [1]", clSilver};
         },
         {{"TEXT-ALIGNMENT", "Center"}, {"NON-METRIC-TEXT-COLOR", "clSilver"}, {"TEXT-HEIGHT", "3"}}},
        {ckContainer,
         {"VERTICAL", "MAX-CONTAINERS", "TEXT-HEIGHT", "SHOW-MAX-VALUE", "SHOW-INSTANCE-TEXT",
          "SHOW-CUSTOM-TEXT", "CUSTOM-TEXT"},
         [](TWidgetPropertyRecords& r) {
             r.ContainerProperties = {true, 7, 11, true, true, "Disk", true};
         },
         {{"MAX-CONTAINERS", "7"}, {"SHOW-CUSTOM-TEXT", "True"}}},
        {ckSpinner,
         {"VERTICAL", "MAX-SPINNERS", "TEXT-HEIGHT", "SHOW-MAX-VALUE", "SHOW-INSTANCE-TEXT",
          "SHOW-CUSTOM-TEXT", "CUSTOM-TEXT"},
         [](TWidgetPropertyRecords& r) {
             r.SpinnerProperties = {true, 8, 11, true, false, "Net", true};
         },
         {{"MAX-SPINNERS", "8"}, {"SHOW-CUSTOM-TEXT", "False"}}},
        {ckBouncer,
         {"VERTICAL", "MAX-BOUNCERS", "TEXT-HEIGHT", "SHOW-MAX-VALUE", "SHOW-INSTANCE-TEXT",
          "SHOW-CUSTOM-TEXT", "CUSTOM-TEXT"},
         [](TWidgetPropertyRecords& r) {
             r.BouncerProperties = {true, 9, 11, false, true, "Ball", true};
         },
         {{"MAX-BOUNCERS", "9"}, {"SHOW-MAX-VALUE", "False"}}},
        {ckGauge,
         {"VERTICAL", "MAX-GAUGES", "TEXT-HEIGHT", "MINMAX-TEXT-HEIGHT", "SHOW-INSTANCE-TEXT",
          "SHOW-CUSTOM-TEXT", "CUSTOM-TEXT"},
         [](TWidgetPropertyRecords& r) {
             r.GaugeProperties = {true, 4, 13, 7, true, "Bar", true};
         },
         {{"MINMAX-TEXT-HEIGHT", "7"}}},
        {ckSpeedometer,
         {"VERTICAL", "MAX-GAUGES", "TEXT-HEIGHT", "SHOW-MAX-VALUE", "SHOW-INSTANCE-TEXT",
          "SHOW-CUSTOM-TEXT", "CUSTOM-TEXT"},
         [](TWidgetPropertyRecords& r) {
             r.SpeedometerProperties = {true, 5, 15, true, "Needle", true, true};
         },
         {{"SHOW-MAX-VALUE", "True"}, {"MAX-GAUGES", "5"}}},
        {ckLabel,
         {"TEXT", "TEXT-HEIGHT", "TEXT-COLOR", "TEXT-ALIGNMENT"},
         [](TWidgetPropertyRecords& r) {
             // A colour with no name is written in the dollar hex form with eight digits,
             // $00123456, and alignment 1 as Right.
             r.LabelProperties = {"Servers", 30, TColor(0x123456), 1};
         },
         {{"TEXT-COLOR", "$00123456"}, {"TEXT-ALIGNMENT", "Right"}}},
        {ckList,
         {"TEXT-HEIGHT", "ROW-COUNT", "ENABLE-SORTING", "SORT-DESCENDING"},
         [](TWidgetPropertyRecords& r) {
             r.ListProperties = {16, 9, true, true};
         },
         {{"ROW-COUNT", "9"}, {"SORT-DESCENDING", "True"}}},
    };
}

// For each kind: write, check the attribute order and sample values, then save to text, parse
// again, read into a fresh record and compare the whole record.
TEST(WidgetPropertiesTest, EachRecordWritesItsAttributesInOrderAndReadsThemBack) {
    for (const TRoundTripCase& test : RoundTripCases()) {
        SCOPED_TRACE(ComponentKindName(test.Kind));
        TWidgetPropertyRecords written;
        test.Change(written);
        pugi::xml_document document;
        pugi::xml_node element = document.append_child("PROPERTIES");
        // ASSERT stops the whole test at the first kind whose write fails, so the later kinds are
        // not checked in that run.
        ASSERT_TRUE(WritePropertyRecord(test.Kind, element, written));
        EXPECT_EQ(AttributeNames(element), test.Order);
        for (const auto& [name, value] : test.Written)
            EXPECT_EQ(element.attribute(name.c_str()).value(), value) << name;

        pugi::xml_document reread;
        TWidgetPropertyRecords read;
        ASSERT_TRUE(ReadPropertyRecord(test.Kind, ThroughText(document, reread), read));
        EXPECT_TRUE(read == written);
    }
}

// Writing the defaults, reading them over a record full of changed values, and writing again must
// give exactly the default attributes. Any field the reader skipped would keep its changed value
// and show up as a differing attribute.
TEST(WidgetPropertiesTest, DefaultsSurviveTheRoundTripToo) {
    auto pairs = [](const pugi::xml_node& element) {
        std::vector<std::pair<std::string, std::string>> list;
        for (pugi::xml_attribute attribute : element.attributes())
            list.emplace_back(attribute.name(), attribute.value());
        return list;
    };
    for (const TRoundTripCase& test : RoundTripCases()) {
        SCOPED_TRACE(ComponentKindName(test.Kind));
        pugi::xml_document document;
        pugi::xml_node defaults = document.append_child("PROPERTIES");
        WritePropertyRecord(test.Kind, defaults, TWidgetPropertyRecords());
        TWidgetPropertyRecords read;
        test.Change(read);
        // The target starts from the changed values, not the defaults, so this read must overwrite
        // every field.
        ReadPropertyRecord(test.Kind, defaults, read);
        pugi::xml_node again = document.append_child("AGAIN");
        WritePropertyRecord(test.Kind, again, read);
        EXPECT_EQ(pairs(again), pairs(defaults));
    }
    TWidgetPropertyRecords records;
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("PROPERTIES");
    // Panels and the empty kind have no record: the writer returns false, adds no attribute, and
    // reading a panel also returns false.
    EXPECT_FALSE(WritePropertyRecord(ckPanel, element, records));
    EXPECT_FALSE(WritePropertyRecord(ckNone, element, records));
    EXPECT_FALSE(element.first_attribute());
    EXPECT_FALSE(ReadPropertyRecord(ckPanel, element, records));
}

// Removes each required attribute in turn. The read must throw EPropertiesError naming that
// attribute, and the target record must stay default.
TEST(WidgetPropertiesTest, AMissingRequiredAttributeRefusesTheReadAndKeepsTheRecord) {
    for (const TRoundTripCase& test : RoundTripCases()) {
        for (const std::string& missing : test.Order) {
            // LEGEND-PERCENT-WIDTH is optional for charts and is checked on its own below.
            if (test.Kind == ckChart && missing == "LEGEND-PERCENT-WIDTH")
                continue;
            SCOPED_TRACE(ComponentKindName(test.Kind) + " without " + missing);
            TWidgetPropertyRecords written;
            test.Change(written);
            pugi::xml_document document;
            pugi::xml_node element = document.append_child("PROPERTIES");
            WritePropertyRecord(test.Kind, element, written);
            element.remove_attribute(missing.c_str());

            TWidgetPropertyRecords read;
            try {
                ReadPropertyRecord(test.Kind, element, read);
                ADD_FAILURE() << "read without " << missing;
            } catch (const EPropertiesError& error) {
                EXPECT_NE(std::string(error.what()).find(": Attribute " + missing + " missing"),
                          std::string::npos)
                    << error.what();
            }
            // The element still holds all the other non-default values, so an equal default record
            // shows the failed read assigned nothing before it threw.
            EXPECT_TRUE(read == TWidgetPropertyRecords());
        }
    }
}

// A chart element without a legend width reads without error and leaves the target's own value,
// while a missing TITLE throws.
TEST(WidgetPropertiesTest, ChartWithoutLegendWidthKeepsItsOwnAndWithoutTitleFails) {
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("PROPERTIES");
    TChartProperties written;
    written.LegendPercentWidth = 60;
    WriteChartProperties(element, written);
    element.remove_attribute("LEGEND-PERCENT-WIDTH");
    TChartProperties read;
    ReadChartProperties(element, read);
    // 25 is the default of the fresh target, not the 60 that was written and then removed.
    EXPECT_EQ(read.LegendPercentWidth, 25);

    element.remove_attribute("TITLE");
    EXPECT_THROW(ReadChartProperties(element, read), EPropertiesError);
}

// BooleanFromText ignores case and surrounding blanks. It reads any number, whole or fractional,
// as true unless it is zero, so 0.5 gives true and 0.0 gives false. It refuses words other than
// true and false, the empty text, trailing characters, nan and the letter T.
TEST(WidgetPropertiesTest, BooleansReadInAnyCaseOrAsNumbers) {
    struct TCase {
        const char* Text;
        bool Readable;
        bool Value;
    };
    const TCase cases[] = {
        {"True", true, true},   {"TRUE", true, true},   {"tRuE", true, true},  {"False", true, false},
        {"false", true, false}, {"FALSE", true, false}, {"1", true, true},     {"0", true, false},
        {"-1", true, true},     {"2", true, true},      {"0.5", true, true},   {"0.0", true, false},
        {" True ", true, true}, {"yes", false, false},  {"", false, false},    {"1x", false, false},
        {"nan", false, false},  {"T", false, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text);
        // Starting from the opposite of the expected value means a read that leaves the variable
        // untouched fails the check.
        bool value = !test.Value;
        EXPECT_EQ(BooleanFromText(test.Text, value), test.Readable);
        if (test.Readable) {
            EXPECT_EQ(value, test.Value);
        }

        pugi::xml_document document;
        pugi::xml_node element = document.append_child("PROPERTIES");
        WriteListProperties(element, TListProperties());
        // The same text in a real record: every unreadable boolean must make the list read throw,
        // not fall back.
        element.attribute("ENABLE-SORTING").set_value(test.Text);
        TListProperties list;
        if (test.Readable) {
            ReadListProperties(element, list);
            EXPECT_EQ(list.EnableSorting, test.Value);
        } else {
            EXPECT_THROW(ReadListProperties(element, list), EPropertiesError);
        }
    }
}

// Each case puts text the reader cannot parse into one attribute and expects EPropertiesError
// whose message names that attribute. 5.5 is refused as an integer even though booleans accept
// fractions, 99999999999 does not fit 32 bits, 65536 and -1 fall outside the time span's 0 to
// 9999, and $12G is not hex.
TEST(WidgetPropertiesTest, UnreadableNumbersAndColoursRefuseTheRead) {
    struct TCase {
        TComponentKind Kind;
        const char* Attribute;
        const char* Text;
    };
    const TCase cases[] = {
        {ckList, "ROW-COUNT", "five"},
        {ckList, "ROW-COUNT", "5.5"},
        {ckList, "TEXT-HEIGHT", ""},
        {ckList, "TEXT-HEIGHT", "99999999999"},
        {ckChart, "BOTTOM-AXIS-TIME-SPAN-VALUE", "65536"},
        {ckChart, "BOTTOM-AXIS-TIME-SPAN-VALUE", "-1"},
        {ckText, "NON-METRIC-TEXT-COLOR", "clNotAColour"},
        {ckLabel, "TEXT-COLOR", "$12G"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Attribute) + "=" + test.Text);
        TWidgetPropertyRecords records;
        pugi::xml_document document;
        pugi::xml_node element = document.append_child("PROPERTIES");
        WritePropertyRecord(test.Kind, element, records);
        element.attribute(test.Attribute).set_value(test.Text);
        try {
            ReadPropertyRecord(test.Kind, element, records);
            ADD_FAILURE() << "read";
        } catch (const EPropertiesError& error) {
            EXPECT_NE(std::string(error.what()).find(test.Attribute), std::string::npos);
        }
    }
}

// Every number of every record is refused outside the range its dialog allows: a text height of
// 100000 is a font of thousands of pixels, rendered at every repaint. The range's own ends are
// read.
TEST(WidgetPropertiesTest, NumbersOutsideTheirDialogsRangeRefuseTheRead) {
    // Maps every numeric attribute name to the inclusive range the reader must accept; a numeric
    // attribute missing from this map fails the ASSERT below.
    const std::map<std::string, TIntRange> expected = {
        {"TEXT-HEIGHT", kTextHeightRange},
        {"MINMAX-TEXT-HEIGHT", kTextHeightRange},
        {"AXIS-VALUES-TEXT-HEIGHT", {0, 100}},
        {"LEGEND-TEXT-HEIGHT", {0, 100}},
        {"BOTTOM-AXIS-TIME-SPAN-VALUE", {0, 9999}},
        {"LINE-WIDTH", {0, 99}},
        {"LEGEND-PERCENT-WIDTH", {5, 80}},
        {"MAX-CONTAINERS", {1, 99}},
        {"MAX-SPINNERS", {1, 99}},
        {"MAX-BOUNCERS", {1, 99}},
        {"MAX-GAUGES", {1, 99}},
        {"ROW-COUNT", {1, 99}},
    };
    EXPECT_EQ(kTextHeightRange.Min, 1);
    EXPECT_EQ(kTextHeightRange.Max, 99);
    // Non-finite values, a fraction, both 32-bit extremes and huge values; each must be refused
    // whatever the attribute's range is.
    const char* hostile[] = {"-inf", "nan", "inf", "-1", "1e-9", "2147483647", "1e30", "100000", "-2147483648"};
    int numbers = 0;
    for (const TComponentKind kind : {ckChart, ckTable, ckText, ckContainer, ckSpinner, ckBouncer, ckGauge,
                                      ckSpeedometer, ckLabel, ckList}) {
        pugi::xml_document document;
        pugi::xml_node element = document.append_child("PROPERTIES");
        WritePropertyRecord(kind, element, TWidgetPropertyRecords{});
        for (pugi::xml_attribute attribute : element.attributes()) {
            int32_t written = 0;
            // Default values that are not integers, such as booleans, names, colours and titles,
            // are skipped, so only the numeric attributes are tested.
            if (!IntegerFromText(attribute.value(), written))
                continue; // not a number
            ++numbers;
            const std::string name = attribute.name();
            SCOPED_TRACE(std::string(ComponentKindName(kind)) + " " + name);
            ASSERT_TRUE(expected.count(name));
            const TIntRange range = expected.at(name);
            const std::string original = attribute.value();
            std::vector<std::string> refused(std::begin(hostile), std::end(hostile));
            // One step past each end: for a text height that is 0 and 100, for the legend width 4
            // and 81.
            refused.push_back(std::to_string(range.Min - 1));
            refused.push_back(std::to_string(range.Max + 1));
            for (const std::string& text : refused) {
                attribute.set_value(text.c_str());
                TWidgetPropertyRecords records;
                try {
                    ReadPropertyRecord(kind, element, records);
                    ADD_FAILURE() << text << " read";
                } catch (const EPropertiesError& error) {
                    EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
                    // The message must quote the refused text as well as the attribute name.
                    EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
                }
                EXPECT_EQ(records, TWidgetPropertyRecords{}) << text;
            }
            // Both ends of the range read without error and are written back as the same integer,
            // so the reader keeps edge values exactly as given instead of clamping them.
            for (const int64_t edge : {range.Min, range.Max}) {
                attribute.set_value(std::to_string(edge).c_str());
                TWidgetPropertyRecords records;
                EXPECT_NO_THROW(ReadPropertyRecord(kind, element, records)) << edge;
                pugi::xml_document back;
                WritePropertyRecord(kind, back.append_child("PROPERTIES"), records);
                EXPECT_EQ(back.child("PROPERTIES").attribute(name.c_str()).as_llong(), edge);
            }
            // Restores the default so that, when the next attribute is tested, this one reads
            // cleanly and any refusal comes from the attribute under test.
            attribute.set_value(original.c_str());
        }
    }
    // Guards against an attribute being skipped without notice: if a writer stops emitting a
    // number or starts writing one as text, the count changes.
    EXPECT_EQ(numbers, 22); // every number of the ten records
}

// Named attributes ignore case, and an unknown or empty name falls back rather than failing. An
// unknown style gives 0, an unknown unit gives minutes, and an unknown alignment gives 2. The
// singular hour reads as hours.
TEST(WidgetPropertiesTest, NamedValuesReadWithTheirFallbacks) {
    struct TCase {
        TComponentKind Kind;
        const char* Attribute;
        const char* Text;
        std::function<int(const TWidgetPropertyRecords&)> Field;
        int Expected;
    };
    auto style = [](const TWidgetPropertyRecords& r) { return int(r.ChartProperties.Style); };
    auto unit = [](const TWidgetPropertyRecords& r) { return int(r.ChartProperties.TimeSpanUnit); };
    auto textAlign = [](const TWidgetPropertyRecords& r) { return int(r.TextProperties.Alignment); };
    auto labelAlign = [](const TWidgetPropertyRecords& r) { return int(r.LabelProperties.Alignment); };
    auto colour = [](const TWidgetPropertyRecords& r) { return int(r.TextProperties.NonMetricTextColor); };
    // Each case sets one attribute on a default element and reads one field through its lambda, as
    // an int, so enums and colours compare the same way.
    const TCase cases[] = {
        {ckChart, "STYLE", "area", style, 1},
        {ckChart, "STYLE", "AREA", style, 1},
        {ckChart, "STYLE", "Bar", style, 0},
        {ckChart, "BOTTOM-AXIS-TIME-SPAN-TYPE", "hour", unit, tuHours},
        {ckChart, "BOTTOM-AXIS-TIME-SPAN-TYPE", "Seconds", unit, tuSeconds},
        {ckChart, "BOTTOM-AXIS-TIME-SPAN-TYPE", "fortnight", unit, tuMinutes},
        {ckText, "TEXT-ALIGNMENT", "left", textAlign, 0},
        {ckText, "TEXT-ALIGNMENT", "RIGHT", textAlign, 1},
        {ckText, "TEXT-ALIGNMENT", "middle", textAlign, 2},
        {ckLabel, "TEXT-ALIGNMENT", "", labelAlign, 2},
        {ckText, "NON-METRIC-TEXT-COLOR", "clsilver", colour, int(clSilver)},
        {ckText, "NON-METRIC-TEXT-COLOR", "$0000FF", colour, int(clRed)},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Attribute) + "=" + test.Text);
        TWidgetPropertyRecords records;
        pugi::xml_document document;
        pugi::xml_node element = document.append_child("PROPERTIES");
        WritePropertyRecord(test.Kind, element, records);
        element.attribute(test.Attribute).set_value(test.Text);
        ReadPropertyRecord(test.Kind, element, records);
        EXPECT_EQ(test.Field(records), test.Expected);
    }
}

// The gauge record has no SHOW-MAX-VALUE, so an extra attribute of that name is ignored: no throw
// and no field changed.
TEST(WidgetPropertiesTest, GaugeIgnoresAShowMaxValueAttribute) {
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("PROPERTIES");
    WriteGaugeProperties(element, TGaugeProperties());
    element.append_attribute("SHOW-MAX-VALUE").set_value("True");
    TGaugeProperties read;
    EXPECT_NO_THROW(ReadGaugeProperties(element, read));
    EXPECT_TRUE(read == TGaugeProperties());
}

// IntegerFromText trims blanks and accepts a leading plus sign. It reads INT32_MIN, refuses one
// past INT32_MAX, and refuses a thousands separator or a lone sign.
TEST(WidgetPropertiesTest, NumbersIgnoreBlanksAndSigns) {
    int32_t value = 0;
    EXPECT_TRUE(IntegerFromText(" 42 ", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(IntegerFromText("+7", value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(IntegerFromText("-2147483648", value));
    EXPECT_EQ(value, INT32_MIN);
    EXPECT_FALSE(IntegerFromText("2147483648", value));
    EXPECT_FALSE(IntegerFromText("1,000", value));
    EXPECT_FALSE(IntegerFromText("+", value));
}

// Pixels come from the text height times the canvas height divided by 500, with halves rounded to
// even. For example, 10 on a 250-pixel canvas gives 5, 3 gives 1.5 and so 2, 5 gives 2.5 and so 2,
// and 7 gives 3.5 and so 4. A zero height or canvas gives 0, and the frameless canvas height gives
// the same 24 as a 1000-pixel canvas.
TEST(WidgetPropertiesTest, TextHeightsScaleWithTheCanvasHalvesToEven) {
    struct TCase {
        int TextHeight, CanvasHeight, Pixels;
    };
    const TCase cases[] = {
        {12, 500, 12}, {12, 1000, 24}, {12, kFramelessCanvasHeight, 24}, {10, 250, 5},
        {1, 250, 0},   {3, 250, 2},    {5, 250, 2},                      {7, 250, 4},
        {0, 800, 0},   {12, 0, 0},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(TextHeightToPixels(test.TextHeight, test.CanvasHeight), test.Pixels)
            << test.TextHeight << " of " << test.CanvasHeight;
}

} // namespace
} // namespace zt

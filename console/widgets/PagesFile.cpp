/*
 * Reads a pages set (a tree of pages, each with positioned components, their metrics and threshold
 * bands) from its XML file onto a canvas and writes it back. A read goes from the file envelope
 * (ReadPagesFileXml decodes it and deciphers it when it starts with "ENC") through
 * LoadPageSetDocument, which checks nesting depth before ReadPageTree recurses into pages and
 * components. All state for a read is carried by one TPageSetReader: custom or package set,
 * connection, parsed thresholds overrides, pages made so far and missing objects. On any throw,
 * DiscardPages takes those pages back off the canvas. A write builds a TEMPLATES document, turns
 * it into CR LF text and enciphers it before WriteFileAtomic; a package connection's thresholds go
 * to a separate per-connection file.
 */
#include "console/widgets/PagesFile.h"

#include "common/BoundedNumber.h"
#include "common/FileNameCheck.h"
#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/LiveConnection.h"
#include "console/core/MetricCatalog.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/core/ports/INotifierPort.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/FormatFloat.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace zt {

namespace {

// The bound texts that stand for "automatic" and "taken from the datasource"; they are compared
// exactly, so "auto" in lower case is parsed as a number and refused.
constexpr char kAuto[] = "Auto";
constexpr char kDatasource[] = "Datasource";

// ASCII upper-casing; each char goes through unsigned char first, because std::toupper is
// undefined for negative values other than EOF.
std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Gives a view into the same text, so the caller's string must outlive it. For "  a b\t", first is
// 2 and the last kept index is 4, which gives "a b". CR and LF are not trimmed.
std::string_view TrimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// ---- Attribute values ----------------------------------------------------------------------

// The attribute's text as the document holds it: a set's open reads tens of thousands, most
// of them only looked at.
const char* Required(const pugi::xml_node& element, const char* name) {
    // The returned pointer lives inside the pugixml document and stays valid only as long as that
    // document does. An attribute that is present but empty passes and gives "".
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        throw EPagesFileError(std::string("Attribute ") + name + " missing from element " +
                              element.name() + ".");
    return attribute.value();
}

// Marked noreturn so callers can end a branch with it and need no return value after it; the
// message quotes the text and names the attribute.
[[noreturn]] void NotANumber(std::string_view text, const char* name, const char* what) {
    throw EPagesFileError("\"" + std::string(text) + "\" is not " + what + " (" + name + ").");
}

// Any text that ParseReal refuses becomes an EPagesFileError naming the attribute.
double RealFromText(std::string_view text, const char* name) {
    const std::optional<double> value = ParseReal(text);
    if (!value)
        NotANumber(text, name, "a valid number");
    return *value;
}

// A bound or band edge, held as a Single. The largest Single written with 15 digits reads a
// little above it and is taken as it; a number well past the range has no Single, and the
// infinities and NaN are no numbers at all (a bound of either breaks every scale drawn on it).
float SingleFromText(std::string_view text, const char* name) {
    const double value = RealFromText(text, name);
    constexpr double largest = double(std::numeric_limits<float>::max());
    // float's largest value plus half a unit in the last place. A double below this rounds to the
    // largest float rather than to infinity, so "3.40282346638529e38" is kept.
    constexpr double roundsToLargest = 0x1.ffffffp+127; // halfway to the next power of two
    // A NaN fails both comparisons and reaches the throw; an infinity fails them by size.
    if (std::fabs(value) <= largest)
        return float(value);
    if (std::fabs(value) < roundsToLargest)
        return float(std::copysign(largest, value));
    throw EPagesFileError("\"" + std::string(text) + "\" is too large (" + name + ").");
}

// A component's edge: a finite fraction of the page, not far off it.
double Fraction(const pugi::xml_node& element, const char* name) {
    // The view points into the document, so it can still be quoted in the error after parsing.
    const std::string_view text = Required(element, name);
    const double value = RealFromText(text, name);
    if (!kComponentFractionRange.Holds(value))
        throw EPagesFileError("\"" + std::string(text) + "\" is outside the page (" + name + ").");
    return value;
}

// The message names the range's Min and Max. The temporary string's c_str stays valid until the
// end of the full expression, which is long enough for NotANumber to copy it into the exception.
int IntegerValue(std::string_view text, const char* name, TIntRange range) {
    int32_t value = 0;
    if (!IntegerFromText(text, value, range))
        NotANumber(text, name,
                   ("a whole number from " + std::to_string(range.Min) + " to " + std::to_string(range.Max)).c_str());
    return value;
}

bool BooleanValue(std::string_view text, const char* name) {
    bool value = false;
    if (!BooleanFromText(text, value))
        throw EPagesFileError("\"" + std::string(text) + "\" is not a valid Boolean (" + name + ").");
    return value;
}

// An absent attribute gives the caller's default. One that is present but not a Boolean throws
// rather than falling back to the default.
bool OptionalBoolean(const pugi::xml_node& element, const char* name, bool absent) {
    const pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? BooleanValue(attribute.value(), name) : absent;
}

// Each call appends a new attribute, so writing the same name twice would give the element two of
// them.
void Add(pugi::xml_node element, const char* name, const std::string& value) {
    element.append_attribute(name) = value.c_str();
}

std::string RealText(double value) { return FloatToStr(value); }

// The list is indexed by the kind's value, so its order has to follow TComponentKind from ckNone
// (empty name) to ckLabel. A kind past ckLabel gives "". The strings are static, so the returned
// pointers stay valid for the whole run.
const char* ElementName(TComponentKind kind) {
    static const std::string names[] = {"", "CHART", "TEXT", "TABLE", "CONTAINER", "SPINNER",
                                        "BOUNCER", "GAUGE", "NEEDLEGAUGE", "LIST", "PANEL", "LABEL"};
    return kind <= ckLabel ? names[kind].c_str() : "";
}

// ---- Reading components --------------------------------------------------------------------

void ReadBound(const pugi::xml_node& element, bool max, TMetric& metric) {
    // An absent bound leaves the fresh metric's own values; ReadMetric calls this on a newly made
    // TMetric.
    const pugi::xml_attribute attribute = element.attribute(max ? "MAX" : "MIN");
    if (!attribute)
        return;
    const std::string_view text = attribute.value();
    bool& fromDatasource = max ? metric.MaxFromDatasource : metric.MinFromDatasource;
    bool& stale = max ? metric.MaxStale : metric.MinStale;
    bool& isAuto = max ? metric.MaxAuto : metric.MinAuto;
    // "Datasource" marks the bound as stale until the datasource supplies it. "Auto" sets only the
    // auto flag. Any other text must be a number that fits a float.
    if (text == kDatasource) {
        fromDatasource = stale = true;
        isAuto = false;
    } else if (text == kAuto) {
        isAuto = true;
    } else {
        (max ? metric.Max : metric.Min) = SingleFromText(text, max ? "MAX" : "MIN");
        isAuto = false;
        // THRESHOLDS-ONLY is read only next to a fixed bound, which is also the only case in which
        // WriteMetricElement writes it.
        const char* onlyName = max ? "MAX-THRESHOLDS-ONLY" : "MIN-THRESHOLDS-ONLY";
        (max ? metric.MaxThresholdsOnly : metric.MinThresholdsOnly) =
            OptionalBoolean(element, onlyName, false);
    }
}

// The thresholds file's THRESHOLDS for the component's metric; empty when it has none.
pugi::xml_node OverrideFor(const pugi::xml_document& overrides, const std::string& componentId,
                           const TMetric& metric) {
    // Every COMPONENT with the ID is searched, and the first METRIC that matches both name and
    // instance wins. ThresholdOverridesXml writes INSTANCE in its in-memory form, which is the
    // form compared here. The returned first child is the THRESHOLDS element that writer puts
    // there.
    for (pugi::xml_node component : overrides.document_element().children("COMPONENT")) {
        if (component.attribute("ID").value() != componentId)
            continue;
        for (pugi::xml_node entry : component.children("METRIC"))
            if (entry.attribute("ID").value() == metric.Name &&
                entry.attribute("INSTANCE").value() == metric.Instance)
                return entry.first_child();
    }
    return {};
}

// True for empty text, or text of only spaces, tabs and line ends once the outer spaces and tabs
// are trimmed; for example "  \r\n\t" trims to "\r\n" and counts as blank.
bool Blank(const std::string& text) { return TrimSpacesAndTabs(text).find_first_not_of("\r\n") == std::string::npos; }

void ReadMetric(TPageSetReader& reader, const pugi::xml_node& element, TComponentHolder& component) {
    // The unique_ptr owns the metric until it is handed to Metrics, so a throw from any parse in
    // between frees it.
    auto metric = std::make_unique<TMetric>();
    metric->SetName(Required(element, "ID"));
    // Textual is left to the catalogue read that naming the metric again in its component's list
    // makes (TMetrics::Insert): it looks up the same ID and sets Textual whenever it finds it,
    // and where it finds nothing an exact "TEXTUAL" test would have found nothing either.
    metric->SetInstance(ConvertInstanceBrackets(Required(element, "INSTANCE"), true));
    // Bounds are read before the thresholds: the default band is built from Min and Max, and
    // ReadThresholds may replace Max.
    ReadBound(element, false, *metric);
    ReadBound(element, true, *metric);
    if (const pugi::xml_attribute decimals = element.attribute("DECIMAL-PLACES"))
        metric->SetDecimals(uint8_t(IntegerValue(decimals.value(), "DECIMAL-PLACES", kDecimalPlacesRange)));
    if (const pugi::xml_attribute group = element.attribute("GROUP-INDEX"))
        metric->GroupIndex = IntegerValue(group.value(), "GROUP-INDEX", kGroupIndexRange);

    pugi::xml_node thresholds;
    // Thresholds come first from the connection's overrides file, then from the element's own
    // THRESHOLDS. The overrides are used only in a package set, only for components that are
    // neither decorations nor information objects, and only when that file parsed.
    if (!reader.Custom && !component.IsDecoration() && !component.IsInformationObject && reader.Overrides)
        thresholds = OverrideFor(*reader.Overrides, component.ID, *metric);
    if (!thresholds)
        thresholds = element.child("THRESHOLDS");
    if (thresholds) {
        ReadThresholds(thresholds, *metric);
    } else {
        // With no thresholds at all, one band of severity 1 runs from the start value to the end
        // value. MIN="0" MAX="100" gives a start of 0 and one band ending at 100; auto bounds stay
        // auto in the band.
        metric->Thresholds.Clear();
        metric->Thresholds.StartAuto = metric->MinAuto;
        metric->Thresholds.StartValue = metric->Min;
        metric->Thresholds.Add(metric->MaxAuto, 1, metric->Max);
    }
    component.Metrics->Add(metric.release());
}

void ReadBalloon(const pugi::xml_node& element, TComponentHolder& component) {
    // TITLE and TEXT are required. Group index and link page are optional and keep their previous
    // values when absent.
    component.BalloonTitle = Required(element, "TITLE");
    component.BalloonText = Required(element, "TEXT");
    if (const pugi::xml_attribute group = element.attribute("GROUP-INDEX"))
        component.BalloonGroupIndex = IntegerValue(group.value(), "GROUP-INDEX", kGroupIndexRange);
    if (const pugi::xml_attribute link = element.attribute("LINK-PAGE-ID"))
        component.BalloonLinkPageID = link.value();
    // The comparison is made in upper case, so "Large", "large" and "LARGE" all mean large. Any
    // other value, or none, means small.
    component.LargeBalloon = Upper(element.attribute("SIZE").value()) == "LARGE";
}

void ReadProperties(const pugi::xml_node& element, TComponentHolder& component) {
    // A property error is rethrown as EPagesFileError so that a page-set read has a single
    // exception type to catch.
    try {
        ReadPropertyRecord(component.Kind, element, component.Properties);
    } catch (const EPropertiesError& error) {
        throw EPagesFileError(error.what());
    }
    if (component.Kind != ckTable)
        return;
    // COL-SIZES is required for every table, even when no table widget is found to take it. A
    // value the widget refuses is reported with the text quoted.
    const std::string sizes = Required(element, "COL-SIZES");
    if (TGridComponentWidget* table = TGridFuncts::TableOf(component)) {
        try {
            table->SetColSizesStr(sizes);
        } catch (const std::invalid_argument&) {
            throw EPagesFileError("\"" + sizes + "\" is not a valid COL-SIZES.");
        }
    }
}

bool ReadData(TPageSetReader& reader, const pugi::xml_node& element, TComponentHolder& component) {
    // DATA has to come before the component's METRIC elements; once any metric is read, a DATA
    // element (including a second one) throws.
    if (component.Metrics->Count() > 0)
        throw EPagesFileError("DATA must come before the component's METRIC elements.");
    const std::string datasource = Required(element, "DATASOURCE");
    const std::string dataset = Required(element, "DATASET");
    const std::string object = Required(element, "OBJECT");
    // In a custom set each component names its own connection. PACKAGE only has to be present
    // here; the package check is done by ResolvePageConnections. Without FindConnection the
    // component gets no connection.
    if (reader.Custom) {
        const std::string connection = Required(element, "CONNECTION");
        Required(element, "PACKAGE");
        component.SetLiveConnection(reader.FindConnection ? reader.FindConnection(connection) : nullptr);
    }
    // Cleared first, so a component without a live connection ends with no datasource. A live
    // connection that lacks the named datasource stops the read.
    component.DatasourceConnection = nullptr;
    if (component.LiveConnection) {
        component.DatasourceConnection = component.LiveConnection->FindDatasourceConnection(datasource);
        if (!component.DatasourceConnection)
            throw EPagesFileError("Connection " + component.LiveConnection->Name +
                                  " has no datasource " + datasource + ".");
    }
    component.Dataset = dataset;
    // An object the catalogue does not know is not fatal. Its line is queued for one warning after
    // the read, and the false result keeps the component's metrics unregistered.
    try {
        component.SetAObject(object);
    } catch (const std::exception&) {
        std::string kind = ComponentKindName(component.Kind);
        for (char& c : kind)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        reader.MissingObjects.push_back("Object \"" + object + "\" not found for " + kind + " component.");
        return false;
    }
    return true;
}

void ReloadComponentInfo(TComponentHolder& component) {
    // The catalogue may rewrite the instance total, prefix and suffix; only those three are copied
    // back. Datasource stays empty when there is no datasource connection.
    TComponentCatalogInfo info;
    if (component.DatasourceConnection)
        info.Datasource = component.DatasourceConnection->DatasourceName;
    info.Dataset = component.Dataset;
    info.Object = component.AObject;
    info.HasMetrics = component.Metrics->Count() > 0;
    info.InstanceTotal = component.InstanceTotalText;
    info.InstancePrefix = component.InstancePrefix;
    info.InstanceSuffix = component.InstanceSuffix;
    Datasource_ReloadComponentInfo(info);
    component.InstanceTotalText = info.InstanceTotal;
    component.InstancePrefix = info.InstancePrefix;
    component.InstanceSuffix = info.InstanceSuffix;
}

void ReadComponent(TPageSetReader& reader, const pugi::xml_node& element, TVirtualTemplate& page) {
    // The component is on the page before anything is parsed, so a throw below leaves it for
    // DiscardPages to remove together with its page.
    TComponentHolder& component = page.AddComponent();
    component.SetKind(ComponentKindFromName(element.name()));
    // All four edges are required and each has to lie in kComponentFractionRange.
    component.Left = Fraction(element, "LEFT");
    component.Top = Fraction(element, "TOP");
    component.Right = Fraction(element, "RIGHT");
    component.Bottom = Fraction(element, "BOTTOM");
    if (!component.IsDecoration()) {
        const pugi::xml_attribute id = element.attribute("ID");
        // Decorations carry no ID. Other components without one get a fresh ID, which the next
        // save writes out.
        component.SetID(id ? id.value() : NewUniqueId());
    }
    // A package set's components share the reader's connection from the start; a custom set's get
    // theirs in ReadData.
    if (!reader.Custom)
        component.SetLiveConnection(reader.LiveConnection);

    bool hasData = false, sawData = false;
    // Children are matched by exact name, and unknown element names are skipped.
    for (pugi::xml_node child : element.children()) {
        const std::string name = child.name();
        if (name == "DATA") {
            hasData = ReadData(reader, child, component);
            sawData = true;
        }
        else if (name == "METRIC")
            ReadMetric(reader, child, component);
        else if (name == "BALLOON")
            ReadBalloon(child, component);
        else if (name == "PROPERTIES")
            ReadProperties(child, component);
    }
    // Without DATA the component has no connection, and a save would write one with an empty
    // name that stops the next open: such a component is refused here as the writer could not
    // give it back.
    if (!sawData && !component.IsDecoration() && component.Kind != ckNone)
        throw EPagesFileError(std::string("A ") + ElementName(component.Kind) + " component has no DATA element.");
    ReloadComponentInfo(component);
    // Decorations apply their properties once read, since they have no data to wait for.
    if (component.IsDecoration())
        component.ApplyProperties(true, true);
    // Metrics are registered only when the object was found, and an information object only when
    // its page refreshes on connect.
    if (hasData && (!component.IsInformationObject || page.RefreshOnConnect))
        component.RegisterMetrics(true);
}

// ---- Writing -------------------------------------------------------------------------------

std::string BoundText(bool fromDatasource, bool isAuto, float value) {
    if (fromDatasource)
        return kDatasource;
    if (isAuto)
        return kAuto;
    return RealText(double(value));
}

// Writes the component's element; false when it was left out for having no metrics.
bool WriteComponent(pugi::xml_node parent, const TComponentHolder& component, bool custom) {
    // A ckNone component writes nothing but counts as written. A data component without metrics is
    // left out and reported by the false result.
    if (component.Kind == ckNone)
        return true;
    if (!component.IsDecoration() && component.Metrics->Count() == 0)
        return false;
    // DATA is appended before the METRIC elements, which keeps the order ReadData insists on.
    pugi::xml_node element = parent.append_child(ElementName(component.Kind));
    if (!component.IsDecoration()) {
        WriteDataElement(element, component, custom);
        WriteComponentMetrics(element, component);
        WriteBalloonElement(element, component);
    }
    // Panels get no PROPERTIES element. A table whose widget is not found writes an empty
    // COL-SIZES.
    if (component.Kind != ckPanel) {
        pugi::xml_node properties = element.append_child("PROPERTIES");
        WritePropertyRecord(component.Kind, properties, component.Properties);
        if (component.Kind == ckTable) {
            const TGridComponentWidget* table = TGridFuncts::TableOf(component);
            Add(properties, "COL-SIZES", table ? table->ColSizesStr() : std::string());
        }
    }
    if (!component.IsDecoration())
        Add(element, "ID", component.ID);
    Add(element, "LEFT", RealText(component.Left));
    Add(element, "TOP", RealText(component.Top));
    Add(element, "RIGHT", RealText(component.Right));
    Add(element, "BOTTOM", RealText(component.Bottom));
    return true;
}

// The canvas's pages by tree item, looked up once per page written.
using TPagesByItem = std::unordered_map<const QTreeWidgetItem*, const TVirtualTemplate*>;

TPagesByItem PagesByItem(const TMonTemplateHolder& canvas) {
    TPagesByItem pages;
    for (const auto& page : canvas.Pages)
        pages.emplace(page->TreeItem, page.get()); // the first page of an item, as a search finds it
    return pages;
}

// One page of the tree and, below it, its children's; unlinked is set when a component was
// left out for having no metrics.
void WriteTreeLevel(const QTreeWidgetItem* item, pugi::xml_node parent, const TPagesByItem& pages,
                    bool custom, const TComponentReadGuard& guard, bool& unlinked) {
    // Every tree item becomes a TEMPLATE, even one without a page; it then carries only its NAME
    // and its children.
    pugi::xml_node element = parent.append_child("TEMPLATE");
    Add(element, "NAME", PageNameFromCaption(item->text(0).toStdString()));
    const auto found = pages.find(item);
    const TVirtualTemplate* page = found == pages.end() ? nullptr : found->second;
    if (page) {
        Add(element, "REFRESH-INFO-ON-STARTUP", BooleanText(page->RefreshOnConnect));
        Add(element, "PAGE-SELECTABLE", BooleanText(page->Selectable()));
        // A page without an ID gets a fresh one in the file only, because the page is const here,
        // so each such save writes a different ID.
        Add(element, "ID", page->ID.empty() ? NewUniqueId() : page->ID);
        for (const auto& component : page->Components) {
            // WriteComponent is evaluated before the OR, so every component is still written after
            // one has been left out.
            const auto write = [&] { unlinked = !WriteComponent(element, *component, custom) || unlinked; };
            // When a guard is set, it is handed the component together with the write to run.
            if (guard)
                guard(*component, write);
            else
                write();
        }
    }
    for (int i = 0; i < item->childCount(); ++i)
        WriteTreeLevel(item->child(i), element, pages, custom, guard, unlinked);
}

// Gathers pugixml's output in memory for DocumentText.
struct TStringWriter : pugi::xml_writer {
    std::string Text;
    void write(const void* data, size_t size) override {
        Text.append(static_cast<const char*>(data), size);
    }
};

// ---- Connections of a custom set -----------------------------------------------------------

void RemoveDuplicates(std::vector<TLiveConnection*>& list) {
    std::vector<TLiveConnection*> unique;
    for (TLiveConnection* live : list)
        if (std::find(unique.begin(), unique.end(), live) == unique.end())
            unique.push_back(live);
    list = std::move(unique);
}

// Walks a custom set's document and settles each DATA element's connection. Used collects the
// connections the set needs, SwapMap remembers each missing name's replacement so the question is
// asked once per name, and Cancelled stops the walk.
struct TResolver {
    const TSwapQuestion& AskSwap;
    std::vector<TLiveConnection*>& Used;
    std::map<std::string, std::string> SwapMap;
    bool Cancelled = false;

    void Visit(pugi::xml_node node) {
        // A DATA element is resolved before its children are walked, and Cancelled is checked
        // before each child.
        if (std::string(node.name()) == "DATA")
            ResolveData(node);
        for (pugi::xml_node child : node.children()) {
            if (Cancelled)
                return;
            if (child.type() == pugi::node_element)
                Visit(child);
        }
        // Runs at the end of every visited node, so Used has no duplicates once the walk
        // completes.
        RemoveDuplicates(Used);
    }

    void ResolveData(pugi::xml_node data) {
        const std::string connection = data.attribute("CONNECTION").value();
        const std::string package = data.attribute("PACKAGE").value();
        TLiveConnection* live = FindLiveConnection(connection);
        // A connection is kept only when the name exists and its package matches; otherwise it
        // counts as missing.
        if (live && live->PackageName == package) {
            Used.push_back(live);
            return;
        }
        // A name that was already swapped is rewritten silently. Its replacement went into Used
        // the first time.
        if (const auto swapped = SwapMap.find(connection); swapped != SwapMap.end()) {
            data.attribute("CONNECTION") = swapped->second.c_str();
            return;
        }
        // With no question function, or no answer, the user is told the set will not open and the
        // walk stops.
        TLiveConnection* chosen = AskSwap ? AskSwap(connection, package) : nullptr;
        if (!chosen) {
            Notifier().ShowBox(TBoxKind::Information, SetNotOpenedText);
            Cancelled = true;
            return;
        }
        // CONNECTION is rewritten in the document, so the later read finds the chosen connection
        // by name; PACKAGE is left as it was.
        data.attribute("CONNECTION") = chosen->Name.c_str();
        SwapMap[connection] = chosen->Name;
        Used.push_back(chosen);
    }
};

// The reason a set of more XML than any set holds is refused.
bool TooLarge(std::string* reason) {
    // Always false, so `fail(...) || TooLarge(reason)` runs both calls: the kind is set and the
    // reason is filled in. The MB figure is the limit shifted right by 20, which truncates.
    if (reason)
        *reason = "it is larger than " + std::to_string(kMaxPagesXmlSize >> 20) + " MB, more than any pages set holds";
    return false;
}

// The document from its text; false with the parser's reason.
bool LoadXml(pugi::xml_document& document, const std::string& xml, std::string* reason) {
    // The parser's offset and description go into the reason. load_string replaces whatever the
    // document held.
    const pugi::xml_parse_result result = document.load_string(xml.c_str());
    if (result)
        return true;
    if (reason)
        *reason = "its XML cannot be read at character " + std::to_string(result.offset) + " (" +
                  result.description() + ")";
    return false;
}

// Used by both the depth check and the tree read, so they agree on which elements are pages.
bool IsTemplate(const pugi::xml_node& node) { return SameText(node.name(), "TEMPLATE"); }

// Skips text, comments and other non-element nodes; a null node means no element follows.
pugi::xml_node ElementFrom(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// Takes the pages read so far off the canvas (their components unregistered, their
// connection's page list as before), last first.
void DiscardPages(TPageSetReader& reader) {
    // Pages are listed parents first, so going last first removes children before their parent.
    // The connection's list holds IPagePort pointers, hence the cast used for the match.
    for (auto page = reader.Pages.rbegin(); page != reader.Pages.rend(); ++page) {
        if (TLiveConnection* live = (*page)->LiveConnection)
            std::erase(live->Pages, static_cast<IPagePort*>(*page));
        reader.Canvas->DeletePage(*page);
    }
    // Cleared so a second call finds nothing to remove.
    reader.Pages.clear();
}

} // namespace

// ---- Envelope ------------------------------------------------------------------------------

bool ReadPagesFileXml(const std::string& fileName, std::string& xml, TPagesReadFailure* failure, std::string* reason) {
    // Records the failure kind when asked and always yields false.
    const auto fail = [failure](TPagesReadFailure kind) {
        if (failure)
            *failure = kind;
        return false;
    };
    if (failure)
        *failure = TPagesReadFailure::None;
    std::error_code error;
    // An error while checking existence also counts as Missing, which callers treat as silent.
    if (!std::filesystem::exists(fileName, error))
        return fail(TPagesReadFailure::Missing);
    const uintmax_t size = std::filesystem::file_size(fileName, error);
    // A size that cannot be read is let through here; the XML size check after decoding still
    // applies.
    if (!error && size > MaxPagesFileSize())
        return fail(TPagesReadFailure::TooLarge) || TooLarge(reason);
    std::string bytes, why;
    if (!ReadFileBytes(fileName, bytes, &why)) {
        if (reason)
            *reason = why;
        return fail(TPagesReadFailure::Unreadable);
    }
    // Decoded and given CR LF line ends in place where the text has them already; a plain
    // file's text is handed on rather than copied.
    std::string text = CrLfLines(DecodeWindowsText(std::move(bytes)));
    // Text starting with "ENC" is enciphered; any other text is taken as the XML itself.
    if (!text.starts_with("ENC")) {
        xml = std::move(text);
    } else if (!DecryptPagesText(text, ReadCipherKeys().PagesFileKey, &xml, ReadCipherKeys().CipherIV)) {
        if (reason)
            *reason = "its enciphered text is damaged (the checksum or the cipher text does not match)";
        return fail(TPagesReadFailure::Unreadable);
    }
    // The size is checked again after deciphering, against the XML limit, and nothing is handed
    // back when it is too large.
    if (xml.size() > kMaxPagesXmlSize) {
        xml.clear();
        return fail(TPagesReadFailure::TooLarge) || TooLarge(reason);
    }
    return true;
}

uintmax_t MaxPagesFileSize() {
    // A static local, computed from the XML limit on the first call and reused afterwards.
    static const uintmax_t size = PagesTextSizeBound(size_t(kMaxPagesXmlSize));
    return size;
}

std::string PagesFileText(const std::string& xml) {
    // Every save is enciphered, so a plain file that is opened and saved comes back enciphered.
    const TCipherKeys keys = ReadCipherKeys();
    return EncryptPagesText(xml, keys.PagesFileKey, keys.CipherIV);
}

bool PlausiblePagesFile(const std::string& fileName) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(fileName, error);
    if (error || size > MaxPagesFileSize())
        return false;
    std::ifstream file(fileName, std::ios::binary);
    // Only the first 64 bytes are looked at. A file that cannot be opened reads none, which leaves
    // start empty and gives false.
    char head[64] = {};
    file.read(head, sizeof head);
    std::string_view start(head, size_t(file.gcount()));
    // A UTF-8 byte-order mark is skipped before the check for "ENC" or "<".
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    start = TrimmedView(start);
    return start.starts_with("ENC") || start.starts_with("<");
}

std::string KeepBadCopy(const std::string& fileName) {
    namespace fs = std::filesystem;
    // Only files that look like a pages set are copied, so something unrelated at the path is not
    // duplicated.
    if (!PlausiblePagesFile(fileName))
        return {};
    std::string bytes;
    if (!ReadFileBytes(fileName, bytes, nullptr))
        return {};
    // Tries name.bad, then name.bad-2 up to name.bad-999. A target that already holds the same
    // bytes is reused, so repeated failed opens of the same file leave one copy.
    for (int n = 1; n < 1000; ++n) {
        std::string target = fileName + ".bad";
        if (n > 1) {
            target += '-';
            target += std::to_string(n);
        }
        std::error_code error;
        // A target whose existence cannot be checked is treated as taken.
        if (fs::exists(target, error) || error) {
            std::string kept;
            if (ReadFileBytes(target, kept, nullptr) && kept == bytes)
                return target;
            continue;
        }
        return WriteFileAtomic(target, bytes, nullptr) ? target : std::string();
    }
    return {};
}

std::string CouldNotReadPagesMessage(const std::string& fileName, const std::string& reason,
                                     const std::string& keptCopy) {
    // For file "a.xml" and reason "it is empty", this gives the base text, a blank line and
    // "\"a.xml\": it is empty.". A copy line follows when a copy was kept.
    std::string text = CouldNotReadPagesText;
    if (!fileName.empty() || !reason.empty())
        text += "\r\n\r\n";
    if (!fileName.empty())
        text += "\"" + fileName + "\"" + (reason.empty() ? "." : ": ");
    if (!reason.empty()) {
        std::string why = reason;
        // With no file name the reason opens the sentence, so its first letter is capitalised. The
        // branch only runs on a non-empty reason, so why[0] exists.
        if (fileName.empty())
            why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
        text += why + ".";
    }
    if (!keptCopy.empty())
        text += "\r\nA copy of it was kept as \"" + keptCopy + "\".";
    return text;
}

std::string CannotSavePagesMessage(const std::string& fileName, const std::string& reason) {
    // The reason follows after a blank line and gets a closing full stop.
    std::string text = "Cannot save \"" + fileName + "\".";
    if (!reason.empty())
        text += "\r\n\r\n" + reason + ".";
    return text;
}

// ---- Reading -------------------------------------------------------------------------------

void CheckPageSetDepth(const pugi::xml_node& root) {
    // Walks the tree without recursion, so no nesting can exhaust the stack before the limits are
    // checked. ReadPageTree and TResolver recurse, and they run only after this check.
    if (!root)
        return;
    // Down to the first child element, else on to the next sibling, climbing as far as needed;
    // the counts follow the path from the root.
    int pages = 0, elements = 0;
    // TEMPLATE elements and all other elements are counted separately. The first time either count
    // passes its limit, the check throws.
    const auto enter = [&](const pugi::xml_node& node) {
        ++(IsTemplate(node) ? pages : elements);
        if (pages > MaxPageDepth)
            throw EPagesFileError("Pages are nested more than " + std::to_string(MaxPageDepth) + " levels deep.");
        if (elements > MaxElementDepth)
            throw EPagesFileError("Elements are nested more than " + std::to_string(MaxElementDepth) +
                                  " levels deep.");
    };
    // Undoes what enter counted, so the two counts always describe the current path from the root.
    const auto leave = [&](const pugi::xml_node& node) { --(IsTemplate(node) ? pages : elements); };
    pugi::xml_node node = root;
    enter(node);
    for (;;) {
        if (const pugi::xml_node child = ElementFrom(node.first_child())) {
            node = child;
            enter(node);
            continue;
        }
        for (;;) {
            leave(node);
            // The root is left last, and its siblings are never visited.
            if (node == root)
                return;
            if (const pugi::xml_node next = ElementFrom(node.next_sibling())) {
                node = next;
                enter(node);
                break;
            }
            // Climbs one level; the next turn of the loop leaves the parent and looks at its
            // sibling.
            node = node.parent();
        }
    }
}

std::string MissingObjectsMessage(const std::vector<std::string>& lines) {
    // Duplicates are dropped and first-seen order is kept.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& line : lines)
        if (seen.insert(line).second)
            unique.push_back(line);
    // A single distinct line is shown alone. More get a header and at most MaxNamedMissingObjects
    // lines; with a limit of 3 and 5 lines, the text ends with "and 2 more."
    if (unique.size() == 1)
        return unique.front();
    std::string text = "Some objects were not found in the catalogue; their components show no values:\r\n";
    for (size_t i = 0; i < unique.size() && i < MaxNamedMissingObjects; ++i)
        text += "\r\n" + unique[i];
    if (unique.size() > MaxNamedMissingObjects)
        text += "\r\nand " + std::to_string(unique.size() - MaxNamedMissingObjects) + " more.";
    return text;
}

std::string ThresholdsFileName(const std::string& connectionName) {
    // An empty name means no thresholds file. The reader then reads nothing, and the saver reports
    // an error.
    if (!IsSafeFileName(connectionName))
        return {};
    return AppFolder() + "Thresholds/" + connectionName + ".mth";
}

std::string ReadThresholdsFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status makes a dangling link count as present, so it goes on to fail the read and is
    // reported.
    if (fileName.empty() || !fs::exists(fs::symlink_status(fileName, error)))
        return {};
    std::string text, reason;
    pugi::xml_document document;
    // Three failures lead to a set-aside: unreadable text, blank text, and text that is not XML or
    // whose root is not THRESHOLDS (LoadXml fills the reason in the XML case).
    if (!LoadTextFromFile(fileName, text, &reason))
        text.clear();
    else if (Blank(text))
        reason = "it is empty";
    else if (LoadXml(document, text, &reason) && !SameText(document.document_element().name(), "THRESHOLDS"))
        reason = "it holds no THRESHOLDS element";
    if (reason.empty())
        return text;
    // The bad file is moved out of the way, the user is told, and the empty result makes the
    // package's own thresholds apply.
    const std::string aside = SetAsideAsBad(fileName);
    Notifier().ShowBox(TBoxKind::Error,
                       "The thresholds file \"" + fileName + "\" cannot be read: " + reason + ".\r\n\r\n" +
                           (aside.empty() ? std::string("It could not be set aside")
                                          : "It was kept as \"" + aside + "\"") +
                           "; the package's thresholds are used.");
    return {};
}

bool ReadPagesDocument(const std::string& fileName, pugi::xml_document& document) {
    std::string xml, reason;
    TPagesReadFailure failure = TPagesReadFailure::None;
    if (!ReadPagesFileXml(fileName, xml, &failure, &reason)) {
        // A file refused for its size is no damaged set: it gets no copy (which would take as
        // much room again), whether enciphered or plain.
        if (failure != TPagesReadFailure::Missing)
            Notifier().ShowBox(TBoxKind::Error,
                               CouldNotReadPagesMessage(fileName, reason,
                                                        failure == TPagesReadFailure::TooLarge ? std::string()
                                                                                              : KeepBadCopy(fileName)));
        return false;
    }
    // The text goes once the document holds its own copy: a set is held twice at most.
    const bool loaded = LoadXml(document, xml, &reason);
    // Swapping with an empty string releases the buffer, which clear alone does not have to do.
    std::string().swap(xml);
    if (!loaded) {
        Notifier().ShowBox(TBoxKind::Error, CouldNotReadPagesMessage(fileName, reason, KeepBadCopy(fileName)));
        return false;
    }
    return true;
}

QTreeWidgetItem* LoadPageSet(TPageSetReader& reader, const std::string& fileName) {
    pugi::xml_document document;
    if (!ReadPagesDocument(fileName, document))
        return nullptr;
    // Read only for a package set with a connection, and only when the caller has not already
    // supplied the text.
    if (!reader.Custom && reader.LiveConnection && reader.ThresholdsText.empty())
        reader.ThresholdsText = ReadThresholdsFile(ThresholdsFileName(reader.LiveConnection->Name));
    return LoadPageSetDocument(reader, document);
}

QTreeWidgetItem* LoadPageSetXml(TPageSetReader& reader, const std::string& xml) {
    // Parses XML that is already in memory. On failure the message has no file name and no copy is
    // kept.
    pugi::xml_document document;
    std::string reason;
    if (!LoadXml(document, xml, &reason)) {
        Notifier().ShowBox(TBoxKind::Error, CouldNotReadPagesMessage("", reason, ""));
        return nullptr;
    }
    return LoadPageSetDocument(reader, document);
}

QTreeWidgetItem* LoadPageSetDocument(TPageSetReader& reader, const pugi::xml_document& document) {
    // The first TEMPLATE under the root element is taken, whatever the root is called. A document
    // without one throws instead of showing a box, so the caller must catch it.
    const pugi::xml_node root = document.document_element().child("TEMPLATE");
    if (!root)
        throw EPagesFileError("The pages file holds no TEMPLATE.");
    // Checked before any page is made, so a rejected depth leaves nothing to undo.
    CheckPageSetDepth(root);
    reader.Pages.clear();
    reader.MissingObjects.clear();
    // A package set's thresholds file, parsed once for all its metrics; one that cannot be
    // parsed changes nothing.
    pugi::xml_document overrides;
    // A thresholds text that does not parse just leaves Overrides null.
    const bool overridden = !reader.Custom && !Blank(reader.ThresholdsText) &&
                            overrides.load_string(reader.ThresholdsText.c_str());
    // Points at this local document, so it is reset before both the normal return and the rethrow.
    reader.Overrides = overridden ? &overrides : nullptr;
    QTreeWidgetItem* item = nullptr;
    try {
        item = ReadPageTree(reader, root, nullptr);
    } catch (...) {
        reader.Overrides = nullptr;
        DiscardPages(reader);
        throw;
    }
    reader.Overrides = nullptr;
    // Groups are linked only after the whole tree is read, because a group can span pages.
    LinkGroupIndexes(reader.Pages);
    if (!reader.MissingObjects.empty())
        Notifier().ShowBox(TBoxKind::Warning, MissingObjectsMessage(reader.MissingObjects));
    return item;
}

QTreeWidgetItem* ReadPageTree(TPageSetReader& reader, const pugi::xml_node& element,
                              QTreeWidgetItem* parent) {
    // NAME is required even on a package set's root, where the caption then comes from the
    // connection's name.
    std::string caption = Required(element, "NAME");
    if (!parent && !reader.Custom && reader.LiveConnection)
        caption = reader.LiveConnection->Name;
    // A sub-page's item belongs to its parent from the start; the root's is freed here when
    // the read fails, after the pages that point at the items are gone.
    auto* item = new QTreeWidgetItem;
    std::unique_ptr<QTreeWidgetItem> ownedRoot;
    if (parent)
        parent->addChild(item);
    else
        ownedRoot.reset(item);
    item->setText(0, QString::fromStdString(caption));

    auto owned = std::make_unique<TVirtualTemplate>();
    owned->TreeItem = item;
    owned->IsCustom = reader.Custom;
    // The set's root scopes its history groups from the first component read.
    if (reader.Custom)
        owned->CustomSetRoot = parent && !reader.Pages.empty() ? reader.Pages.front()->CustomSetRoot : item;
    owned->SetCaption(caption);
    // The canvas takes ownership of the page; the reference stays valid for the rest of the read.
    TVirtualTemplate& page = reader.Canvas->AddPage(std::move(owned));
    // Known to the clean-up before anything below can fail.
    reader.Pages.push_back(&page);
    try {
        // A package set's page joins its connection's page list, and DiscardPages takes it out
        // again when the read fails.
        if (!reader.Custom && reader.LiveConnection) {
            page.LiveConnection = reader.LiveConnection;
            reader.LiveConnection->Pages.push_back(&page);
        }
        // Both flags default to true when absent.
        page.RefreshOnConnect = OptionalBoolean(element, "REFRESH-INFO-ON-STARTUP", true);
        page.SetSelectable(OptionalBoolean(element, "PAGE-SELECTABLE", true));
        const pugi::xml_attribute id = element.attribute("ID");
        page.ID = id ? id.value() : NewUniqueId();

        // Non-element children are skipped. TEMPLATE recurses into a sub-page; every other element
        // is read as a component.
        for (pugi::xml_node child : element.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (IsTemplate(child))
                ReadPageTree(reader, child, item);
            else
                ReadComponent(reader, child, page);
        }
    } catch (...) {
        // Only the root discards. A sub-page's failure unwinds to the root call, which discards
        // every page read so far.
        if (!parent)
            DiscardPages(reader);
        throw;
    }
    // On success the root item passes to the caller.
    ownedRoot.release();
    return item;
}

void ReadThresholds(const pugi::xml_node& element, TMetric& metric) {
    TThresholds& thresholds = metric.Thresholds;
    thresholds.Clear();
    // PERCENTAGE and START-VALUE are required; bands follow in document order, each with a
    // required END-VALUE and a SEVERITY in kSeverityRange.
    thresholds.Percentage = BooleanValue(Required(element, "PERCENTAGE"), "PERCENTAGE");
    const std::string_view start = Required(element, "START-VALUE");
    thresholds.StartAuto = start == kAuto;
    if (!thresholds.StartAuto)
        thresholds.StartValue = SingleFromText(start, "START-VALUE");
    for (pugi::xml_node band : element.children("THRESHOLD")) {
        const std::string_view end = Required(band, "END-VALUE");
        const int severity = IntegerValue(Required(band, "SEVERITY"), "SEVERITY", kSeverityRange);
        if (end == kAuto)
            thresholds.Add(true, uint8_t(severity), 0);
        else
            thresholds.Add(false, uint8_t(severity), SingleFromText(end, "END-VALUE"));
    }
    const int count = thresholds.Count();
    // Only an automatic maximum is taken from the bands. For bands ending at 50 and 80, Max
    // becomes 80; for 50 then Auto, Max becomes 50; a single Auto band leaves Max alone.
    if (!metric.MaxAuto || count == 0)
        return;
    if (!thresholds.Get(count - 1).EndAuto)
        metric.Max = thresholds.Get(count - 1).EndValue;
    else if (count > 1)
        metric.Max = thresholds.Get(count - 2).EndValue;
}

// One group per index and group scope: a custom set showing two connections' components
// has one group 3 per connection. (Pages read without a connection, as tools do, still link.)
void LinkGroupIndexes(const std::vector<TVirtualTemplate*>& pages) {
    using TKey = std::tuple<int, const void*, const void*, bool>;
    // The key is the index plus the component's group scope, so equal indexes in different scopes
    // form separate groups.
    std::map<TKey, std::vector<TMetric*>> groups;
    for (const TVirtualTemplate* page : pages)
        for (const auto& component : page->Components) {
            const TGroupScope scope = component->GetGroupScope();
            for (int i = 0; i < component->Metrics->Count(); ++i)
                if (TMetric* metric = component->Metrics->Get(i); metric->GroupIndex > 0)
                    groups[{metric->GroupIndex, scope.Root, scope.Connection, scope.Custom}].push_back(metric);
        }
    // Every member, the last one included, gets the group's last metric in read order as
    // HistoryMaster; three metrics with index 3 in one scope all point at the third.
    for (auto& [key, members] : groups)
        for (TMetric* metric : members)
            metric->HistoryMaster = members.back();
}

std::string SwapQuestionText(const std::string& connection, const std::string& package) {
    return "This custom pages set contains one or more visual components that\r\n"
           "correspond with a connection that either does not exist or is not\r\n"
           "currently connected.\r\n\r\nThe offending connection is \"" +
           connection + "\" (" + package + ").\r\n\r\nDo you want to swap this connection for another one?";
}

bool ResolvePageConnections(pugi::xml_node root, std::vector<TLiveConnection*>& used,
                            const TSwapQuestion& askSwap) {
    // The depth check comes first because Visit recurses.
    CheckPageSetDepth(root);
    // Cancelled starts false. Used is filled in place, and swaps made before a refusal stay in the
    // document.
    TResolver resolver{askSwap, used, {}};
    resolver.Visit(root);
    return !resolver.Cancelled;
}

// ---- Writing -------------------------------------------------------------------------------

void WriteDataElement(pugi::xml_node element, const TComponentHolder& component, bool custom) {
    pugi::xml_node data = element.append_child("DATA");
    // A missing datasource or connection is written as an empty string. CONNECTION and PACKAGE
    // appear only in custom sets, where ReadData requires them.
    Add(data, "DATASOURCE", component.DatasourceConnection ? component.DatasourceConnection->DatasourceName
                                                           : std::string());
    Add(data, "DATASET", component.Dataset);
    Add(data, "OBJECT", component.AObject);
    if (custom) {
        Add(data, "CONNECTION", component.LiveConnection ? component.LiveConnection->Name : std::string());
        Add(data, "PACKAGE", component.LiveConnection ? component.LiveConnection->PackageName : std::string());
    }
}

void WriteComponentMetrics(pugi::xml_node element, const TComponentHolder& component) {
    for (int i = 0; i < component.Metrics->Count(); ++i)
        WriteMetricElement(element, *component.Metrics->Get(i));
}

void WriteMetricElement(pugi::xml_node element, const TMetric& metric) {
    pugi::xml_node node = element.append_child("METRIC");
    Add(node, "ID", metric.Name);
    // Instance brackets are converted back, the reverse of the conversion made on reading.
    Add(node, "INSTANCE", ConvertInstanceBrackets(metric.Instance, false));
    const bool minFixed = !metric.MinFromDatasource && !metric.MinAuto;
    const bool maxFixed = !metric.MaxFromDatasource && !metric.MaxAuto;
    Add(node, "MIN", BoundText(metric.MinFromDatasource, metric.MinAuto, metric.Min));
    // THRESHOLDS-ONLY goes out only next to a fixed bound, where ReadBound looks for it.
    if (minFixed)
        Add(node, "MIN-THRESHOLDS-ONLY", BooleanText(metric.MinThresholdsOnly));
    Add(node, "MAX", BoundText(metric.MaxFromDatasource, metric.MaxAuto, metric.Max));
    if (maxFixed)
        Add(node, "MAX-THRESHOLDS-ONLY", BooleanText(metric.MaxThresholdsOnly));
    Add(node, "DECIMAL-PLACES", std::to_string(metric.Decimals));
    Add(node, "GROUP-INDEX", std::to_string(metric.GroupIndex));
    // When there are no bands, THRESHOLDS is left out; reading then builds the default band from
    // MIN and MAX.
    if (metric.Thresholds.Count() > 0)
        WriteThresholdsElement(node, metric.Thresholds);
}

void WriteThresholdsElement(pugi::xml_node element, const TThresholds& thresholds) {
    pugi::xml_node node = element.append_child("THRESHOLDS");
    Add(node, "PERCENTAGE", BooleanText(thresholds.Percentage));
    // Auto ends are written as "Auto" and fixed ones as numbers, the forms ReadThresholds accepts.
    Add(node, "START-VALUE", thresholds.StartAuto ? std::string(kAuto) : RealText(thresholds.StartValue));
    for (const TThreshold& band : thresholds.Items) {
        pugi::xml_node threshold = node.append_child("THRESHOLD");
        Add(threshold, "END-VALUE", band.EndAuto ? std::string(kAuto) : RealText(band.EndValue));
        Add(threshold, "SEVERITY", std::to_string(band.Severity));
    }
}

void WriteBalloonElement(pugi::xml_node element, const TComponentHolder& component) {
    // Written for every data component, even when empty, since ReadBalloon requires TITLE and
    // TEXT.
    pugi::xml_node balloon = element.append_child("BALLOON");
    Add(balloon, "TITLE", component.BalloonTitle);
    Add(balloon, "TEXT", component.BalloonText);
    Add(balloon, "GROUP-INDEX", std::to_string(component.BalloonGroupIndex));
    Add(balloon, "LINK-PAGE-ID", component.BalloonLinkPageID);
    // "Large" and "Small" are read back through the upper-case comparison.
    Add(balloon, "SIZE", component.LargeBalloon ? "Large" : "Small");
}

void WritePageTree(const QTreeWidgetItem* item, pugi::xml_node parent,
                   const TMonTemplateHolder& canvas, bool custom, const TComponentReadGuard& guard) {
    // One warning covers the whole tree, however many components were left out.
    bool unlinked = false;
    WriteTreeLevel(item, parent, PagesByItem(canvas), custom, guard, unlinked);
    if (unlinked)
        Notifier().ShowBox(TBoxKind::Warning, UnlinkedComponentsText);
}

pugi::xml_document PageSetDocument(const QTreeWidgetItem* root, const TMonTemplateHolder& canvas,
                                   bool custom, const TComponentReadGuard& guard) {
    pugi::xml_document document;
    // The root element is named TEMPLATES; reading only looks for the TEMPLATE inside it.
    WritePageTree(root, document.append_child("TEMPLATES"), canvas, custom, guard);
    return document;
}

std::string DocumentText(const pugi::xml_document& document) {
    TStringWriter writer;
    // Indented with two spaces and written without an XML declaration.
    document.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration);
    std::string text;
    std::istringstream lines(writer.Text);
    // getline drops each LF, so every line, the last included, ends in CR LF.
    for (std::string line; std::getline(lines, line);)
        text += line + "\r\n";
    return text;
}

bool SavePageSet(const QTreeWidgetItem* root, const TMonTemplateHolder& canvas, bool custom,
                 const std::string& fileName, std::string* error, const TComponentReadGuard& guard) {
    const std::string xml = DocumentText(PageSetDocument(root, canvas, custom, guard));
    // The size is checked before enciphering, so a set that could not be opened again is never
    // written.
    if (xml.size() > kMaxPagesXmlSize) { // it would never be opened again
        if (error) {
            // Tenths of a MB, rounded up: a set just over the limit never reads as at it.
            const uintmax_t tenths = (uintmax_t(xml.size()) * 10 + (uintmax_t(1) << 20) - 1) >> 20;
            *error = "The set takes " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                     " MB, more than the " + std::to_string(kMaxPagesXmlSize >> 20) +
                     " MB a pages set may hold";
        }
        return false;
    }
    return WriteFileAtomic(fileName, PagesFileText(xml), error);
}

std::string ThresholdOverridesXml(const TLiveConnection& live, const TComponentReadGuard& guard) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("THRESHOLDS");
    for (const auto& datasourceConnection : live.DatasourceConnections)
        for (IHolderPort* port : datasourceConnection->Components) {
            // Ports that are not component holders are skipped, as are information objects, whose
            // thresholds are never overridden on reading.
            auto* component = dynamic_cast<TComponentHolder*>(port);
            if (!component || component->IsInformationObject)
                continue;
            // The COMPONENT element is written outside the guard; only its metrics are read inside
            // it.
            pugi::xml_node node = root.append_child("COMPONENT");
            Add(node, "ID", component->ID);
            const auto write = [&] {
                for (int i = 0; i < component->Metrics->Count(); ++i) {
                    const TMetric& metric = *component->Metrics->Get(i);
                    pugi::xml_node entry = node.append_child("METRIC");
                    Add(entry, "ID", metric.Name);
                    // INSTANCE stays in its in-memory form, which is the form OverrideFor
                    // compares.
                    Add(entry, "INSTANCE", metric.Instance);
                    // Written even with no bands, so a metric's empty thresholds also override the
                    // package's.
                    WriteThresholdsElement(entry, metric.Thresholds);
                }
            };
            if (guard)
                guard(*component, write);
            else
                write();
        }
    return DocumentText(document);
}

bool SaveThresholdOverrides(const TLiveConnection& live, std::string* error, const TComponentReadGuard& guard) {
    const std::string fileName = ThresholdsFileName(live.Name);
    // A connection name that cannot be a file name stops the save with an error.
    if (fileName.empty()) {
        if (error)
            *error = "\"" + live.Name + "\" cannot be used in a file name.";
        return false;
    }
    std::error_code made;
    // A failure to create the folder is ignored here; WriteFileAtomic then reports the write
    // failure.
    std::filesystem::create_directories(AppFolder() + "Thresholds", made);
    return WriteFileAtomic(fileName, ThresholdOverridesXml(live, guard), error);
}


} // namespace zt

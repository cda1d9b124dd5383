/*
 * Builds the SOAP envelopes of WS-Management Enumerate, Pull and Release requests and reads their
 * responses into pages of WMI objects. All three requests share the header StartEnvelope fills
 * from a TWsmanAddress, and every response passes through LoadBody, which bounds its size, refuses
 * a document type declaration, finds the body by local name and throws EWsmanFault for a SOAP
 * fault. ParseWsmanResponse turns each item into a TWmiObject through ReadObject and TValueReader,
 * which type each value by the class and property as WsmanPropertyType describes them. Content
 * that cannot be used goes to Refuse, which throws EWsmanBadAnswer with a detail that reads on
 * from "The answer". Datetime and interval values are turned from their XML Schema forms into
 * DMTF's 25-character forms.
 */
#include "datasources/wmi/provider/wsman/WsmanSoap.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "common/BoundedNumber.h"
#include "common/TextUtil.h"
#include "datasources/wmi/provider/wsman/WsmanTypes.h"

namespace zt {

namespace {

const char* const kSoapNs = "http://www.w3.org/2003/05/soap-envelope";
const char* const kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
const char* const kWsmanNs = "http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd";
const char* const kEnumerationNs = "http://schemas.xmlsoap.org/ws/2004/09/enumeration";
const char* const kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
const char* const kEnumerateAction = "http://schemas.xmlsoap.org/ws/2004/09/enumeration/Enumerate";
const char* const kPullAction = "http://schemas.xmlsoap.org/ws/2004/09/enumeration/Pull";
const char* const kReleaseAction = "http://schemas.xmlsoap.org/ws/2004/09/enumeration/Release";
// Bounds IntegerIn for UInt properties and for the numbers of a duration; the top is INT64_MAX
// because the value is read through an int64_t.
constexpr TIntRange kUnsignedRange{0, INT64_MAX};
// What a value is shown as in an error text at the most: an answer may hold anything.
constexpr size_t kShownValueLength = 40;

// "PT15.000S": whole milliseconds, the form [MS-WSMV]'s examples use.
std::string XsDuration(std::chrono::milliseconds span) {
    // A negative span is written as zero; 15000 ms gives "PT15.000S" and 1500 ms gives "PT1.500S".
    const long long ms = span.count() < 0 ? 0 : span.count();
    char text[48];
    std::snprintf(text, sizeof text, "PT%lld.%03lldS", ms / 1000, ms % 1000);
    return text;
}

// Without text the element stays empty, as w:OptimizeEnumeration must be.
pugi::xml_node Child(pugi::xml_node parent, const char* name, const char* text = nullptr) {
    pugi::xml_node node = parent.append_child(name);
    if (text)
        node.text().set(text);
    return node;
}

// The "s:" prefix resolves only because StartEnvelope binds it on the envelope element.
void MustUnderstand(pugi::xml_node node, const char* value = "true") {
    node.append_attribute("s:mustUnderstand") = value;
}

// The envelope of one request with its header filled; answers its body to fill.
pugi::xml_node StartEnvelope(pugi::xml_document& doc, const TWsmanAddress& address,
                             const char* action) {
    // Element names below are written with their prefixes as literal text, so these four
    // declarations must stay on the root for the names to resolve.
    pugi::xml_node envelope = doc.append_child("s:Envelope");
    envelope.append_attribute("xmlns:s") = kSoapNs;
    envelope.append_attribute("xmlns:a") = kAddressingNs;
    envelope.append_attribute("xmlns:w") = kWsmanNs;
    envelope.append_attribute("xmlns:n") = kEnumerationNs;
    pugi::xml_node header = Child(envelope, "s:Header");
    Child(header, "a:To", address.To.c_str());
    // ResourceURI, ReplyTo's Address, Action and MaxEnvelopeSize must be understood by the
    // service; Locale is marked "false" so a service may ignore it; MessageID and OperationTimeout
    // carry no such mark.
    MustUnderstand(Child(header, "w:ResourceURI", kWsmanWmiResourceUri));
    MustUnderstand(Child(Child(header, "a:ReplyTo"), "a:Address", kAnonymous));
    MustUnderstand(Child(header, "a:Action", action));
    // The same bound LoadBody enforces on every response, so asking for more here would only bring
    // answers that are refused.
    MustUnderstand(
        Child(header, "w:MaxEnvelopeSize", std::to_string(kWsmanMaxEnvelopeSize).c_str()));
    Child(header, "a:MessageID", address.MessageId.c_str());
    pugi::xml_node locale = Child(header, "w:Locale");
    locale.append_attribute("xml:lang") = "en-US";
    MustUnderstand(locale, "false");
    // The time the service may spend before it answers with a timed-out fault, in the form
    // XsDuration writes.
    Child(header, "w:OperationTimeout", XsDuration(address.OperationTimeout).c_str());
    return Child(envelope, "s:Body");
}

std::string Text(const pugi::xml_document& doc) {
    std::ostringstream out;
    // format_raw writes no indentation or line breaks, and no XML declaration is put in front.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// Cuts at the first colon: "s:Body" gives "Body", and a name without a prefix is answered whole.
std::string_view LocalName(pugi::xml_node node) {
    std::string_view name = node.name();
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first child element of that local name, whatever its prefix: services differ in the
// prefixes they bind, never in the names.
pugi::xml_node Find(pugi::xml_node parent, std::string_view localName) {
    // Only element children count, so text and comments between them are skipped; an absent child
    // answers pugixml's null node, whose children are empty and whose text is empty, so chained
    // Finds need no checks between them.
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && LocalName(child) == localName)
            return child;
    return {};
}

std::string TrimmedText(pugi::xml_node node) { return Trim(node.text().get()); }

std::string Shown(const std::string& text) {
    // A text of 50 characters is shown as its first 40 followed by "...".
    return text.size() <= kShownValueLength ? text : text.substr(0, kShownValueLength) + "...";
}

// Provider texts end in "." (the contract's rule).
std::string Sentence(const std::string& text) {
    // An empty text becomes ".", and a text already ending in "." is kept as it is.
    return !text.empty() && text.back() == '.' ? text : text + ".";
}

[[noreturn]] void Refuse(const std::string& detail) { throw EWsmanBadAnswer(detail); }

// The body of a response, the document kept in doc.
pugi::xml_node LoadBody(pugi::xml_document& doc, const std::string& response) {
    // Checked on the raw bytes before any parsing, so an oversized answer is never loaded.
    if (response.size() > kWsmanMaxEnvelopeSize)
        Refuse("is larger than the " + std::to_string(kWsmanMaxEnvelopeSize) +
               " bytes asked for");
    // parse_doctype keeps a document type declaration in the tree, so it can be refused; pugixml
    // itself expands no entity but the five predefined ones and character references.
    pugi::xml_parse_result parsed =
        doc.load_buffer(response.data(), response.size(), pugi::parse_default | pugi::parse_doctype,
                        pugi::encoding_utf8);
    if (!parsed)
        Refuse(std::string("is not well-formed XML (") + parsed.description() +
               " at byte " + std::to_string(parsed.offset) + ")");
    // Only the document's top-level nodes are scanned, which is where a document type node is
    // kept.
    for (pugi::xml_node node : doc.children())
        if (node.type() == pugi::node_doctype)
            Refuse("holds a document type declaration, which is refused");
    pugi::xml_node envelope = doc.document_element();
    // The root must have the local name Envelope; its namespace is not checked, only names.
    pugi::xml_node body = LocalName(envelope) == "Envelope" ? Find(envelope, "Body") : pugi::xml_node();
    if (!body)
        Refuse("is not a SOAP envelope");
    if (pugi::xml_node fault = Find(body, "Fault")) {
        // The subcode's prefix is cut, so "w:AccessDenied" becomes "AccessDenied". The reason
        // falls back from Reason/Text to Detail/WSManFault/Message, then to the subcode, then to
        // "no reason given".
        std::string subcode = TrimmedText(Find(Find(Find(fault, "Code"), "Subcode"), "Value"));
        if (size_t colon = subcode.find(':'); colon != std::string::npos)
            subcode.erase(0, colon + 1);
        std::string reason = TrimmedText(Find(Find(fault, "Reason"), "Text"));
        if (reason.empty())
            reason = TrimmedText(Find(Find(Find(fault, "Detail"), "WSManFault"), "Message"));
        if (reason.empty())
            reason = subcode.empty() ? std::string("no reason given") : subcode;
        throw EWsmanFault(subcode, reason);
    }
    return body;
}

// Matches an attribute named "nil" or ending in ":nil" under any prefix, and only when its value
// is exactly "true".
bool IsNil(pugi::xml_node node) {
    for (pugi::xml_attribute attribute : node.attributes()) {
        std::string_view name = attribute.name();
        if ((name == "nil" || (name.size() > 4 && name.substr(name.size() - 4) == ":nil")) &&
            std::string_view(attribute.value()) == "true")
            return true;
    }
    return false;
}

// Reads the values of one property, typed by the catalogue's entry for its class and property. It
// keeps references to both names, so it must not outlive the strings it was given.
class TValueReader {
public:
    TValueReader(const std::string& className, const std::string& property)
        : className_(className), property_(property),
          type_(WsmanPropertyType(className, property)) {}

    bool IsArray() const { return type_.IsArray; }

    // Nil is tested first, so a nil element is Null whatever its declared type. With
    // parse_default, whitespace-only text is dropped, so an element value is its first child.
    TWmiValue Read(pugi::xml_node node) const {
        if (IsNil(node))
            return TWmiValue::Null();
        if (pugi::xml_node inner = node.first_child(); inner.type() == pugi::node_element) {
            // DSP0227's typed forms of a datetime; anything else (an embedded object, a
            // reference) is no value of the catalogue's.
            if (LocalName(inner) == "Datetime")
                return TWmiValue::Text(DmtfFromXsDateTime(TrimmedText(inner)));
            if (LocalName(inner) == "Interval")
                return TWmiValue::Text(DmtfFromXsDuration(TrimmedText(inner)));
            Refuse("holds an element <" + std::string(inner.name()) + "> in " + Where() +
                   " where a value was expected");
        }
        // The text goes untrimmed to Typed: Text values keep their whitespace, while Bool and
        // Datetime trim before reading.
        return Typed(node.text().get());
    }

private:
    TWmiValue Typed(const std::string& text) const {
        switch (type_.Type) {
        // A UInt property accepts 0 to INT64_MAX only, the range IntegerIn is given.
        case TCimType::UInt:
            // Counters of 64 bits reach 2^63 only after centuries of counting.
            if (std::optional<int64_t> value = IntegerIn(text, kUnsignedRange))
                return TWmiValue::UInt(static_cast<uint64_t>(*value));
            // Refuse never returns, so no case falls through into the next one.
            Refuse(NotA("a whole number from 0 to 9223372036854775807", text));
        case TCimType::Int:
            if (std::optional<int64_t> value = ParseInteger(text))
                return TWmiValue::Int(*value);
            Refuse(NotA("a whole number of 64 bits", text));
        case TCimType::Real:
            if (std::optional<double> value = ParseReal(text))
                return TWmiValue::Double(*value);
            Refuse(NotA("a finite number", text));
        // Accepts the four spellings of xs:boolean after trimming; "True" or "yes" is refused.
        case TCimType::Bool: {
            const std::string word = Trim(text);
            if (word == "true" || word == "1")
                return TWmiValue::Bool(true);
            if (word == "false" || word == "0")
                return TWmiValue::Bool(false);
            Refuse(NotA("true or false", text));
        }
        case TCimType::Datetime:
            // A datetime in plain text goes through the same conversion as the typed Datetime
            // form.
            return TWmiValue::Text(DmtfFromXsDateTime(Trim(text)));
        case TCimType::Text:
            break;
        }
        return TWmiValue::Text(text);
    }

    std::string Where() const { return className_ + "." + property_; }

    std::string NotA(const char* what, const std::string& text) const {
        return "holds \"" + Shown(text) + "\" in " + Where() + ", which is not " + what;
    }

    // These refer to the caller's strings; in ReadObject they are the className argument and the
    // property's Name, neither of which changes while the reader lives.
    const std::string& className_;
    const std::string& property_;
    // Looked up once per property, not once per element.
    const TCimProperty type_;
};

// The element that holds an item's properties: the class element itself, or the fragment of
// a projection (DSP0227 8.1), or either inside the wsman:Item of an object-and-reference answer.
pugi::xml_node PropertiesElement(pugi::xml_node item) {
    // Inside an Item, the first element that is not the EndpointReference holds the properties; an
    // Item holding only an EndpointReference is read as the properties element itself.
    if (LocalName(item) == "Item")
        for (pugi::xml_node child : item.children())
            if (child.type() == pugi::node_element && LocalName(child) != "EndpointReference")
                return child;
    return item;
}

// Properties are gathered by local name in the order of their first appearance, with each name's
// elements collected in document order; the search is linear per element.
TWmiObject ReadObject(pugi::xml_node item, const std::string& className) {
    TWmiObject object;
    std::vector<std::vector<pugi::xml_node>> elements; // the elements of each property, in order
    for (pugi::xml_node child : PropertiesElement(item).children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string name(LocalName(child));
        size_t index = 0;
        while (index < object.Properties.size() && object.Properties[index].Name != name)
            ++index;
        if (index == object.Properties.size()) {
            object.Properties.push_back({name, TWmiValue()});
            elements.emplace_back();
        }
        elements[index].push_back(child);
    }
    for (size_t i = 0; i < object.Properties.size(); ++i) {
        TValueReader reader(className, object.Properties[i].Name);
        // One element is a scalar unless the catalogue calls the property an array; a single nil
        // element of an array property becomes Null, not an array of one Null. Two or more
        // elements always make an array: two <Name> elements give an Array of two values.
        if (elements[i].size() == 1 && (!reader.IsArray() || IsNil(elements[i][0]))) {
            object.Properties[i].Value = reader.Read(elements[i][0]);
            continue;
        }
        std::vector<TWmiValue> items;
        for (pugi::xml_node element : elements[i])
            items.push_back(reader.Read(element));
        object.Properties[i].Value = TWmiValue::Array(std::move(items));
    }
    return object;
}

// Reads "digits" of exactly count characters at text[at], moving at past them.
bool Digits(const std::string& text, size_t& at, size_t count, int& value) {
    // Exactly count digits are required; "0815" with count 4 gives 815 and moves at by 4, while a
    // short text or any non-digit fails without moving at.
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Expect(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// ".ffffff" after the seconds, as microseconds (more digits are cut, fewer filled with zeros).
bool Fraction(const std::string& text, size_t& at, int& microseconds) {
    // No '.' at all is accepted as zero microseconds; a '.' without digits fails. ".5" gives
    // 500000 and ".1234567" gives 123456.
    microseconds = 0;
    if (at >= text.size() || text[at] != '.')
        return true;
    ++at;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (digits < 6)
            microseconds = microseconds * 10 + (text[at] - '0');
        ++digits;
        ++at;
    }
    for (size_t d = digits; d < 6; ++d)
        microseconds *= 10;
    return digits > 0;
}

// The DMTF form "yyyymmddHHMMSS.mmmmmmsUUU": 25 characters, '.' at 14, a sign at 21, digits
// elsewhere; the fields' ranges are not checked here.
bool IsDmtfDateTime(const std::string& text) {
    if (text.size() != 25 || text[14] != '.' || (text[21] != '+' && text[21] != '-'))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 14 && i != 21 && (text[i] < '0' || text[i] > '9'))
            return false;
    return true;
}

} // namespace

// Detail is kept without the leading "The answer" so TextFrom can name the source in its place.
EWsmanBadAnswer::EWsmanBadAnswer(const std::string& detail)
    : TWmiError(Sentence("The answer " + detail)), Detail(detail) {}

std::string EWsmanBadAnswer::TextFrom(const std::string& source) const {
    return Sentence("The answer of " + source + " " + Detail);
}

// The subcode is kept apart from the text so a caller can match it against known values.
EWsmanFault::EWsmanFault(std::string subcode, std::string reason)
    : TWmiError(Sentence(reason)), Subcode(std::move(subcode)), Reason(std::move(reason)) {}

// OptimizeEnumeration asks for items in the Enumerate response itself, MaxElements bounds the
// items of each page, and Filter carries the WQL text in WMI's WQL dialect.
std::string WsmanEnumerateEnvelope(const TWsmanAddress& address, const std::string& wql) {
    pugi::xml_document doc;
    pugi::xml_node enumerate = Child(StartEnvelope(doc, address, kEnumerateAction), "n:Enumerate");
    Child(enumerate, "w:OptimizeEnumeration");
    Child(enumerate, "w:MaxElements", std::to_string(kWsmanMaxElements).c_str());
    Child(enumerate, "w:Filter", wql.c_str()).append_attribute("Dialect") = kWsmanWqlDialect;
    return Text(doc);
}

std::string WsmanPullEnvelope(const TWsmanAddress& address, const std::string& context) {
    pugi::xml_document doc;
    pugi::xml_node pull = Child(StartEnvelope(doc, address, kPullAction), "n:Pull");
    Child(pull, "n:EnumerationContext", context.c_str());
    Child(pull, "n:MaxElements", std::to_string(kWsmanMaxElements).c_str());
    return Text(doc);
}

std::string WsmanReleaseEnvelope(const TWsmanAddress& address, const std::string& context) {
    pugi::xml_document doc;
    pugi::xml_node release = Child(StartEnvelope(doc, address, kReleaseAction), "n:Release");
    Child(release, "n:EnumerationContext", context.c_str());
    return Text(doc);
}

// An EnumerateResponse is looked for first, then a PullResponse; both are read the same way.
TWsmanPage ParseWsmanResponse(const std::string& response, const TWqlQuery& query) {
    pugi::xml_document doc;
    pugi::xml_node body = LoadBody(doc, response);
    pugi::xml_node answer = Find(body, "EnumerateResponse");
    if (!answer)
        answer = Find(body, "PullResponse");
    if (!answer)
        Refuse("is neither an EnumerateResponse nor a PullResponse");
    TWsmanPage page;
    page.Context = TrimmedText(Find(answer, "EnumerationContext"));
    page.EndOfSequence = static_cast<bool>(Find(answer, "EndOfSequence"));
    // The context is cleared at the end of the sequence so callers see it empty; without the end,
    // an empty context leaves no way to pull on, so the answer is refused.
    if (page.EndOfSequence)
        page.Context.clear();
    else if (page.Context.empty())
        Refuse("neither ends the enumeration nor says where it goes on");
    // An answer without Items gives a page of no objects, as Find's null node has no children.
    for (pugi::xml_node item : Find(answer, "Items").children())
        if (item.type() == pugi::node_element)
            page.Objects.push_back(ReadObject(item, query.ClassName));
    return page;
}

// Only size, well-formedness, the envelope and a fault are checked; the body's content is ignored.
void ParseWsmanReleaseResponse(const std::string& response) {
    pugi::xml_document doc;
    LoadBody(doc, response);
}

// A text already in DMTF form passes unchanged; otherwise "yyyy-mm-ddThh:mm:ss" is read with an
// optional fraction and an optional "Z" or "+hh:mm"/"-hh:mm" zone.
std::string DmtfFromXsDateTime(const std::string& text) {
    if (IsDmtfDateTime(text))
        return text;
    size_t at = 0;
    int year, month, day, hour, minute, second, microseconds;
    bool ok = Digits(text, at, 4, year) && Expect(text, at, '-') && Digits(text, at, 2, month) &&
              Expect(text, at, '-') && Digits(text, at, 2, day) && Expect(text, at, 'T') &&
              Digits(text, at, 2, hour) && Expect(text, at, ':') && Digits(text, at, 2, minute) &&
              Expect(text, at, ':') && Digits(text, at, 2, second) &&
              Fraction(text, at, microseconds);
    int offset = 0;
    // No zone at all leaves the offset at zero, the same as "Z".
    if (ok && at < text.size()) {
        if (text[at] == 'Z') {
            ++at;
        } else {
            const char sign = text[at];
            int hours = 0, minutes = 0;
            ok = (Expect(text, at, '+') || Expect(text, at, '-')) && Digits(text, at, 2, hours) && Expect(text, at, ':') &&
                 Digits(text, at, 2, minutes) && hours <= 14 && minutes < 60;
            // The offset is in minutes: "+05:30" gives 330 and "-08:00" gives -480.
            offset = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
        }
    }
    // Day 31 is allowed in every month and second 60 for a leap second; at must reach the end, so
    // trailing text is refused.
    ok = ok && at == text.size() && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
         hour <= 23 && minute <= 59 && second <= 60;
    if (!ok)
        Refuse("holds \"" + Shown(text) + "\", which is not a date and time");
    char dmtf[40];
    // The offset fits three digits as hours stop at 14: at most 14 * 60 + 59 = 899, and 330 is
    // written "+330".
    std::snprintf(dmtf, sizeof dmtf, "%04d%02d%02d%02d%02d%02d.%06d%c%03d", year, month, day, hour,
                  minute, second, microseconds, offset < 0 ? '-' : '+', offset < 0 ? -offset : offset);
    return dmtf;
}

// Reads "P[nD][T[nH][nM][n[.f]S]]" into seconds and microseconds. "P1DT2H3M4.5S" gives 86400 +
// 7200 + 180 + 4 = 93784 seconds and 500000 microseconds, written "00000001020304.500000:000".
std::string DmtfFromXsDuration(const std::string& text) {
    size_t at = 0;
    bool ok = Expect(text, at, 'P');
    uint64_t seconds = 0;
    int microseconds = 0;
    bool inTime = false, any = false;
    while (ok && at < text.size()) {
        // The "T" that opens the time part is taken only once; after it, H, M and S are the units
        // allowed.
        if (text[at] == 'T' && !inTime) {
            inTime = true;
            ++at;
            continue;
        }
        size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        std::optional<int64_t> number =
            IntegerIn(std::string_view(text).substr(start, at - start), kUnsignedRange);
        int fraction = 0;
        // A number that runs to the end of the text has no unit letter and is refused.
        if (!number || !Fraction(text, at, fraction) || at >= text.size()) {
            ok = false;
            break;
        }
        const char unit = text[at++];
        const uint64_t scale = !inTime && unit == 'D' ? 86400
                               : inTime && unit == 'H' ? 3600
                               : inTime && unit == 'M' ? 60
                               : inTime && unit == 'S' ? 1
                                                       : 0; // years and months have no fixed length
        // A fraction is allowed only on seconds, and each number is capped at 99999999 days' worth
        // of seconds, which keeps the multiplication below within 64 bits.
        if (scale == 0 || (fraction != 0 && unit != 'S') ||
            static_cast<uint64_t>(*number) > 99999999ULL * 86400) {
            ok = false;
            break;
        }
        seconds += static_cast<uint64_t>(*number) * scale;
        microseconds = fraction;
        any = true;
    }
    // DMTF's days field has eight digits, so a total above 99999999 days is refused.
    const uint64_t days = seconds / 86400;
    if (!ok || !any || days > 99999999)
        Refuse("holds \"" + Shown(text) + "\", which is not a span of days and time");
    char dmtf[40];
    // The ":000" suffix is what marks a DMTF interval rather than a datetime.
    std::snprintf(dmtf, sizeof dmtf, "%08llu%02llu%02llu%02llu.%06d:000",
                  static_cast<unsigned long long>(days),
                  static_cast<unsigned long long>(seconds % 86400 / 3600),
                  static_cast<unsigned long long>(seconds % 3600 / 60),
                  static_cast<unsigned long long>(seconds % 60), microseconds);
    return dmtf;
}

} // namespace zt

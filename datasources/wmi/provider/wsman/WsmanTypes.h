#pragma once
// The CIM type of every property the datasource's catalogue reads, for the WS-Management
// provider: an instance over WS-Management carries its values as bare text, so the type comes
// from here, never from the look of the text ("007" stays a name, "1" stays a name).
#include <string>
#include <vector>

namespace zt {

enum class TCimType {
    UInt,     // uint8 .. uint64
    Int,      // sint8 .. sint64
    Real,     // real32, real64
    Text,     // string, char16, a reference
    Bool,     // boolean
    Datetime, // datetime: answered as DMTF text
};

struct TCimProperty {
    const char* Name;
    TCimType Type;
    bool IsArray = false;
};

struct TCimClass {
    const char* Name;
    std::vector<TCimProperty> Properties;
};

// Every class the catalogue maps, with its key and every property it reads. The six timing
// properties of a performance class are not listed per class (WsmanPropertyType knows them).
const std::vector<TCimClass>& WsmanTypeTable();

// The type of a property of a class (names compared as WMI compares them). A property the table
// does not list is Text: WS-Management answered it as text, and text is all that is known.
TCimProperty WsmanPropertyType(const std::string& className, const std::string& property);

} // namespace zt

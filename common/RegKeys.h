#pragma once
// Where the program keeps its settings in the store, and the cipher keys and passwords that
// live there as settings (subkey "Keys"). Their defaults sit here so a plug-in has them
// even before the console has written the subkey.
#include <string>

namespace zt {

class TRegTree;

inline constexpr char MakerName[] = "Tavrel Software";
inline constexpr char ProductName[] = "Zentharion";
inline constexpr char ProductKeyPath[] = "Software\\Tavrel Software\\Zentharion";
inline constexpr char KeysKeyPath[] = "Software\\Tavrel Software\\Zentharion\\Keys";
// One subkey per connection (its package, enciphered parameters and refresh intervals).
inline constexpr char ConnectionsKeyPath[] = "Software\\Tavrel Software\\Zentharion\\Connections";
// One text value per installed datasource: its name -> the file name of its library, which
// lies in AppFolder + "Datasources/" + the datasource's name.
inline constexpr char DatasourcesKeyPath[] = "Software\\Tavrel Software\\Zentharion\\Datasources";
// One text value per installed package: its name -> base file name ";" version.
inline constexpr char PackagesKeyPath[] = "Software\\Tavrel Software\\Zentharion\\Packages";
inline constexpr char PackagesExtraKeyPath[] = "Software\\Tavrel Software\\Zentharion\\Packages\\Extra";

// Value names in "Keys" and their defaults.
inline constexpr char ConnectionSettingsKeyName[] = "ConnectionSettingsKey";
inline constexpr char PagesFileKeyName[] = "PagesFileKey";
inline constexpr char CatalogKeyName[] = "CatalogKey";
inline constexpr char QueryFileKeyName[] = "QueryFileKey";
inline constexpr char CipherIVName[] = "CipherIV";
inline constexpr char PackagePasswordName[] = "PackagePassword";

inline constexpr char ConnectionSettingsKeyDefault[] = "KeyPlot";
inline constexpr char PagesFileKeyDefault[] = "9A7C0D4";
inline constexpr char CatalogKeyDefault[] = "3B7D02C58F4A";
inline constexpr char QueryFileKeyDefault[] = "K7TW3RM8";
inline constexpr char CipherIVDefault[] = "Start Block";
inline constexpr char PackagePasswordDefault[] = "7F41A0E6-5BD2";

struct TKeySetting {
    const char* Name;
    const char* Default;
};
// Every value of "Keys", in the order they are written.
inline constexpr TKeySetting KeySettings[] = {
    {ConnectionSettingsKeyName, ConnectionSettingsKeyDefault},
    {PagesFileKeyName, PagesFileKeyDefault},
    {CatalogKeyName, CatalogKeyDefault},
    {QueryFileKeyName, QueryFileKeyDefault},
    {CipherIVName, CipherIVDefault},
    {PackagePasswordName, PackagePasswordDefault},
};

// The stored "Keys" value, or its default when the store, the subkey or the value is
// missing, not a text, or empty. Read-only: safe for plug-ins. Unknown names give "".
std::string ReadKeySetting(const std::string& name);

// All six at once (one read of the store).
struct TCipherKeys {
    std::string ConnectionSettingsKey = ConnectionSettingsKeyDefault;
    std::string PagesFileKey = PagesFileKeyDefault;
    std::string CatalogKey = CatalogKeyDefault;
    std::string QueryFileKey = QueryFileKeyDefault;
    std::string CipherIV = CipherIVDefault;
    std::string PackagePassword = PackagePasswordDefault;
};
TCipherKeys ReadCipherKeys();
// The same from a tree already in hand (inside a store update).
TCipherKeys CipherKeysFrom(const TRegTree& tree);

} // namespace zt

/*
 * Reads the cipher keys and passwords stored under the Keys subkey, using each one's built-in
 * default when the value is missing, not text, or empty. ReadKeySetting matches one name
 * case-insensitively and reads a fresh snapshot, while CipherKeysFrom fills all six fields from
 * one tree, which ReadCipherKeys supplies.
 */
#include "common/RegKeys.h"

#include "common/RegStore.h"

namespace zt {

namespace {

std::string StoredOrDefault(const TRegTree& tree, const TKeySetting& key) {
    const TRegValue* value = tree.FindValue(KeysKeyPath, key.Name);
    if (value && value->Type == TRegType::SZ && !value->Data.empty())
        return value->Data;
    return key.Default;
}

} // namespace

std::string ReadKeySetting(const std::string& name) {
    for (const auto& key : KeySettings)
        if (SameRegName(name, key.Name))
            return StoredOrDefault(TRegStore().Snapshot(), key);
    return {};
}

TCipherKeys ReadCipherKeys() { return CipherKeysFrom(TRegStore().Snapshot()); }

TCipherKeys CipherKeysFrom(const TRegTree& tree) {
    TCipherKeys keys;
    // The indexes follow the KeySettings order, so reordering that table would mix up these
    // fields.
    keys.ConnectionSettingsKey = StoredOrDefault(tree, KeySettings[0]);
    keys.PagesFileKey = StoredOrDefault(tree, KeySettings[1]);
    keys.CatalogKey = StoredOrDefault(tree, KeySettings[2]);
    keys.QueryFileKey = StoredOrDefault(tree, KeySettings[3]);
    keys.CipherIV = StoredOrDefault(tree, KeySettings[4]);
    keys.PackagePassword = StoredOrDefault(tree, KeySettings[5]);
    return keys;
}

} // namespace zt

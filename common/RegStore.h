#pragma once
// The settings store: a tree of keys holding named values, kept in one UTF-8 text file shaped
// like a registry export. Key and value names compare case-insensitively and keep their case;
// values keep their insertion order; subkeys list sorted case-insensitively.
//
// File format:
//   ZentharionRegistry 2
//   [Software\Tavrel Software\Zentharion]
//   "Name"="text"                 escapes \\ \" \n \r \t \xHH
//   "Count"=dword:0000000a        always eight digits
//   "Space"=hex:00,00,00,00,00,00,00,40
//   ZentharionRegistry end
// Every key has its own header, empty keys too. The end mark, a whole last line, tells a file
// cut short (by a full disk, a copy broken off) from a whole one. A file under the first line
// "ZentharionRegistry 1" has no end mark and takes dwords of 1 to 8 digits; it reads as
// before and is saved in the form above.
//
// Writers change the file in one locked cycle (process mutex, flock on "registry.lock" beside
// the file, reload when changed, apply, write a temp file, fsync, rename, fsync the folder).
// Readers just read: the rename is atomic, so they never see half a file.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace zt {

enum class TRegType { SZ, DWORD, BINARY };

struct TRegValue {
    std::string Name;
    TRegType Type = TRegType::SZ;
    std::string Data;   // SZ: the text; BINARY: the bytes
    uint32_t Dword = 0; // DWORD

    static TRegValue Sz(std::string name, std::string text);
    static TRegValue Dw(std::string name, uint32_t value);
    static TRegValue Binary(std::string name, std::string bytes);
    bool operator==(const TRegValue&) const = default;
};

// Text that is not a settings file; What() names the line.
class ERegParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Names compare like this (ASCII letters without case); also the order of subkeys.
bool SameRegName(const std::string& a, const std::string& b);
bool RegNameLess(const std::string& a, const std::string& b);

// The whole tree in memory. Key paths are segments joined by "\" (a leading or trailing "\"
// is ignored; "" is the root, which holds no values). A segment may not be empty nor hold a
// control character: such paths throw std::invalid_argument.
class TRegTree {
public:
    TRegTree();
    ~TRegTree();
    TRegTree(const TRegTree& other);
    TRegTree& operator=(const TRegTree& other);
    TRegTree(TRegTree&&) noexcept;
    TRegTree& operator=(TRegTree&&) noexcept;

    bool KeyExists(const std::string& path) const;
    void CreateKey(const std::string& path);      // with every missing parent
    bool DeleteTree(const std::string& path);     // false when it did not exist
    std::vector<std::string> Subkeys(const std::string& path) const; // sorted; {} when missing
    std::vector<TRegValue> Values(const std::string& path) const;    // insertion order
    const TRegValue* FindValue(const std::string& path, const std::string& name) const;
    // Creates the key when missing; an existing value (any case) is replaced in its place
    // and keeps the case of its name.
    void SetValue(const std::string& path, TRegValue value);
    bool DeleteValue(const std::string& path, const std::string& name);
    // Copy, then delete the old key. False, with nothing changed, when the old key does not
    // exist, the new one does, or the new one would lie inside the old one.
    bool RenameKey(const std::string& oldPath, const std::string& newPath);

    std::string ToText() const;
    static TRegTree FromText(const std::string& text); // throws ERegParseError

    bool operator==(const TRegTree& other) const;

    struct TNode;

private:
    std::unique_ptr<TNode> root_;
};

// Where the settings live: $ZENTHARION_REGISTRY, else
// ${XDG_CONFIG_HOME:-~/.config}/Tavrel Software/Zentharion/registry.reg.
std::string RegistryFilePath();

// Problems of the settings (a file set aside, a mistyped value) are reported here; until a
// log is registered they go to standard error. The hook may be called from any thread, also
// while a change holds the store's lock: it must not change the settings store itself.
void SetSettingsLog(std::function<void(const std::string&)> log);
void LogSettingsProblem(const std::string& message);

class TRegStore {
public:
    explicit TRegStore(std::string filePath = RegistryFilePath());
    const std::string& FilePath() const { return path_; }

    // Reading: the file as it is now. A missing file, or one that cannot be read or parsed,
    // reads as an empty store (the next change sets a damaged file aside).
    TRegTree Snapshot() const;
    bool KeyExists(const std::string& path) const;
    std::vector<std::string> Subkeys(const std::string& path) const;
    std::vector<TRegValue> Values(const std::string& path) const;
    std::optional<TRegValue> GetValue(const std::string& path, const std::string& name) const;

    // Changing: one locked cycle. change(tree) edits the current tree; when it throws, nothing
    // is written. The file is rewritten only when its text changes. Throws std::runtime_error
    // when the file cannot be written. Answers what change answers.
    template <class F>
    auto Update(F&& change) {
        using R = std::invoke_result_t<F&, TRegTree&>;
        if constexpr (std::is_void_v<R>) {
            Apply([&](TRegTree& tree) { change(tree); });
        } else {
            std::optional<R> result;
            Apply([&](TRegTree& tree) { result.emplace(change(tree)); });
            return std::move(*result);
        }
    }

    void CreateKey(const std::string& path);
    bool DeleteTree(const std::string& path);
    void SetValue(const std::string& path, TRegValue value);
    void SetString(const std::string& path, const std::string& name, const std::string& text);
    void SetDword(const std::string& path, const std::string& name, uint32_t value);
    void SetBinary(const std::string& path, const std::string& name, const std::string& bytes);
    bool DeleteValue(const std::string& path, const std::string& name);
    bool RenameKey(const std::string& oldPath, const std::string& newPath);

    // Where the last change through this object kept a damaged file it set aside ("" when it
    // found none). An empty file counts as damaged once a file had been written in its folder.
    const std::string& KeptDamagedFile() const { return kept_; }

private:
    struct TFileId {
        uint64_t Dev = 0, Ino = 0, Size = 0;
        int64_t MtimeNs = 0;
        bool Exists = false;
        bool operator==(const TFileId&) const = default;
    };
    static TFileId Identify(int fd);
    void Apply(const std::function<void(TRegTree&)>& change);
    void LoadLocked(bool setAsideDamaged, bool writtenBefore = false) const;
    void WriteLocked(const std::string& text);

    std::string path_;
    mutable std::mutex cacheLock_;
    mutable TRegTree tree_;
    mutable std::string text_; // what the file held when tree_ was read
    mutable TFileId id_;
    mutable bool loaded_ = false;
    mutable std::string kept_; // where the last change set a damaged file aside
};

// Read-only access for plug-ins: the text value (SZ) name of keyPath in the settings file.
// False, with *out untouched, when the file, key or value is missing or not a text.
bool ReadRegString(const std::string& keyPath, const std::string& name, std::string* out);

} // namespace zt

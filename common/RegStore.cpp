/*
 * Keeps the settings as a registry-like tree of keys and typed values in one text file. TRegTree
 * holds keys with case-insensitive names; ToText writes it out and FromText reads it back,
 * checking a version line and, in the current form, an end mark. TRegStore caches one tree per
 * file and reloads it only when the file's device, inode, size or modification time changes. Every
 * write goes through Apply, which takes a process mutex, the cache lock and an exclusive flock,
 * reloads, changes a copy, then renames a synced temp file over the file.
 */
#include "common/RegStore.h"

#include "common/Fd.h"
#include "common/TextFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt {

// ---------------------------------------------------------------------------------------------
// Names and paths

namespace {

// Only ASCII letters fold, so 'q' becomes 'Q' while any byte of 0x80 or above stays as it is.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Covers the C0 controls and DEL. These may not appear in key names, and AppendQuoted writes them
// as \x escapes.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t begin = 0, end = path.size();
    if (begin < end && path[begin] == '\\')
        ++begin;
    if (end > begin && path[end - 1] == '\\')
        --end;
    if (begin == end)
        return parts;
    while (true) {
        const size_t sep = path.find('\\', begin);
        // A separator at or past end can only be the trailing one already dropped, so the last
        // name stops at end.
        const size_t stop = (sep == std::string::npos || sep >= end) ? end : sep;
        std::string part = path.substr(begin, stop - begin);
        if (part.empty())
            throw std::invalid_argument("Settings key path \"" + path + "\" has an empty name");
        for (unsigned char c : part)
            if (IsControl(c))
                throw std::invalid_argument("Settings key name contains a control character");
        parts.push_back(std::move(part));
        if (stop == end)
            break;
        begin = stop + 1;
    }
    return parts;
}

} // namespace

// Needs equal length plus ASCII case folding: "Keys" matches "KEYS" but not "Keys ".
bool SameRegName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

// Compares byte by byte after ASCII upper-casing, with a shorter prefix first: "ab" sorts before
// "ABC", and "abc" before "ABD" because 'C' < 'D'. Two names are equivalent here exactly when
// SameRegName holds, so the subkey map treats them as one key.
bool RegNameLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(UpperAscii(a[i]));
        const auto y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Sz and Binary both keep their payload in Data; only Type tells AppendValue whether to write
// quoted text or hex bytes.
TRegValue TRegValue::Sz(std::string name, std::string text) {
    TRegValue v;
    v.Name = std::move(name);
    v.Type = TRegType::SZ;
    v.Data = std::move(text);
    return v;
}

TRegValue TRegValue::Dw(std::string name, uint32_t value) {
    TRegValue v;
    v.Name = std::move(name);
    v.Type = TRegType::DWORD;
    v.Dword = value;
    return v;
}

TRegValue TRegValue::Binary(std::string name, std::string bytes) {
    TRegValue v;
    v.Name = std::move(name);
    v.Type = TRegType::BINARY;
    v.Data = std::move(bytes);
    return v;
}

// ---------------------------------------------------------------------------------------------
// The tree

struct TRegTree::TNode {
    // Makes the subkey map case-insensitive, so a lookup of "keys" finds a child stored as "Keys".
    struct TNameLess {
        bool operator()(const std::string& a, const std::string& b) const { return RegNameLess(a, b); }
    };

    // Holds the spelling given when the key was created; the map entry's key is the same string,
    // both here and in RenameKey.
    std::string Name;
    // Kept in insertion order. Names stay unique under SameRegName because SetValue replaces a
    // match instead of adding a second one.
    std::vector<TRegValue> Values;
    std::map<std::string, std::unique_ptr<TNode>, TNameLess> Subkeys;

    // Makes a deep copy of the whole subtree, which TRegTree's copy operations rely on so that two
    // trees never share nodes.
    std::unique_ptr<TNode> Clone() const {
        auto copy = std::make_unique<TNode>();
        copy->Name = Name;
        copy->Values = Values;
        for (const auto& [name, child] : Subkeys)
            copy->Subkeys.emplace(name, child->Clone());
        return copy;
    }

    TNode* Child(const std::string& name) const {
        auto it = Subkeys.find(name);
        return it == Subkeys.end() ? nullptr : it->second.get();
    }

    // When a name matches case-insensitively, returns the existing child with its original
    // spelling; only a new name adds a node.
    TNode* AddChild(const std::string& name) {
        if (TNode* found = Child(name))
            return found;
        auto node = std::make_unique<TNode>();
        node->Name = name;
        TNode* raw = node.get();
        Subkeys.emplace(name, std::move(node));
        return raw;
    }

    // Searches linearly without regard to case, and returns Values.end() when no value matches.
    std::vector<TRegValue>::iterator FindValue(const std::string& name) {
        for (auto it = Values.begin(); it != Values.end(); ++it)
            if (SameRegName(it->Name, name))
                return it;
        return Values.end();
    }

    // Compares names and values exactly, case included, then the subkeys pairwise in map order;
    // the equal sizes let both iterators advance together.
    bool operator==(const TNode& other) const {
        if (Name != other.Name || Values != other.Values || Subkeys.size() != other.Subkeys.size())
            return false;
        auto a = Subkeys.begin();
        for (auto b = other.Subkeys.begin(); b != other.Subkeys.end(); ++a, ++b)
            if (!(*a->second == *b->second))
                return false;
        return true;
    }
};

namespace {

using TNode = TRegTree::TNode;

// Walks one name per level. An empty list returns the root itself, and any missing level returns
// nullptr.
const TNode* Find(const TNode* root, const std::vector<std::string>& parts) {
    const TNode* node = root;
    for (const auto& part : parts) {
        node = node->Child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

// Reuses the const walk. The nodes are owned non-const by the tree, so casting the result back is
// valid.
TNode* Find(TNode* root, const std::vector<std::string>& parts) {
    return const_cast<TNode*>(Find(static_cast<const TNode*>(root), parts));
}

// Creates every missing level along the path, reuses existing ones, and returns the last node.
TNode* Make(TNode* root, const std::vector<std::string>& parts) {
    TNode* node = root;
    for (const auto& part : parts)
        node = node->AddChild(part);
    return node;
}

} // namespace

TRegTree::TRegTree() : root_(std::make_unique<TNode>()) {}
TRegTree::~TRegTree() = default;
// Copies deep-clone the tree. A move leaves the source with a fresh empty root, so root_ is never
// null afterwards.
TRegTree::TRegTree(const TRegTree& other) : root_(other.root_->Clone()) {}
TRegTree& TRegTree::operator=(const TRegTree& other) {
    if (this != &other)
        root_ = other.root_->Clone();
    return *this;
}
TRegTree::TRegTree(TRegTree&& other) noexcept : root_(std::move(other.root_)) {
    other.root_ = std::make_unique<TNode>();
}
// Swapping hands the old tree to other, which destroys it along with itself.
TRegTree& TRegTree::operator=(TRegTree&& other) noexcept {
    std::swap(root_, other.root_);
    return *this;
}

bool TRegTree::operator==(const TRegTree& other) const { return *root_ == *other.root_; }

bool TRegTree::KeyExists(const std::string& path) const {
    return Find(root_.get(), SplitPath(path)) != nullptr;
}

void TRegTree::CreateKey(const std::string& path) { Make(root_.get(), SplitPath(path)); }

// Removes the key and everything below it. Returns false when the parent or the key is missing;
// the root is refused with an exception.
bool TRegTree::DeleteTree(const std::string& path) {
    auto parts = SplitPath(path);
    if (parts.empty())
        throw std::invalid_argument("The settings root cannot be deleted");
    const std::string last = parts.back();
    parts.pop_back();
    TNode* parent = Find(root_.get(), parts);
    return parent && parent->Subkeys.erase(last) > 0;
}

// Names come back in RegNameLess order with their stored spelling; a missing key gives an empty
// list.
std::vector<std::string> TRegTree::Subkeys(const std::string& path) const {
    std::vector<std::string> names;
    if (const TNode* node = Find(root_.get(), SplitPath(path)))
        for (const auto& entry : node->Subkeys)
            names.push_back(entry.second->Name);
    return names;
}

std::vector<TRegValue> TRegTree::Values(const std::string& path) const {
    const TNode* node = Find(root_.get(), SplitPath(path));
    return node ? node->Values : std::vector<TRegValue>{};
}

// The const_cast only reaches the non-const FindValue helper on the node; the value is still
// handed out as a pointer to const.
const TRegValue* TRegTree::FindValue(const std::string& path, const std::string& name) const {
    TNode* node = const_cast<TNode*>(Find(root_.get(), SplitPath(path)));
    if (!node)
        return nullptr;
    auto it = node->FindValue(name);
    return it == node->Values.end() ? nullptr : &*it;
}

// Creates the key path when needed. An existing name is overwritten but keeps its stored spelling:
// setting "PORT" over "Port" leaves the name "Port" with the new type and data.
void TRegTree::SetValue(const std::string& path, TRegValue value) {
    const auto parts = SplitPath(path);
    if (parts.empty())
        throw std::invalid_argument("The settings root holds no values");
    TNode* node = Make(root_.get(), parts);
    auto it = node->FindValue(value.Name);
    if (it == node->Values.end()) {
        node->Values.push_back(std::move(value));
    } else {
        value.Name = it->Name;
        *it = std::move(value);
    }
}

bool TRegTree::DeleteValue(const std::string& path, const std::string& name) {
    TNode* node = Find(root_.get(), SplitPath(path));
    if (!node)
        return false;
    auto it = node->FindValue(name);
    if (it == node->Values.end())
        return false;
    node->Values.erase(it);
    return true;
}

// Clones the subtree under the new path, then deletes the old one. Refuses the root, a missing
// source, a target that exists (including the source itself spelled in another case), and a target
// inside the source such as A to A\B, whose copy the delete would remove.
bool TRegTree::RenameKey(const std::string& oldPath, const std::string& newPath) {
    const auto from = SplitPath(oldPath);
    const auto to = SplitPath(newPath);
    if (from.empty() || to.empty())
        return false;
    const TNode* source = Find(root_.get(), from);
    if (!source || Find(root_.get(), to))
        return false;
    bool inside = to.size() > from.size();
    for (size_t i = 0; inside && i < from.size(); ++i)
        inside = SameRegName(from[i], to[i]);
    if (inside)
        return false;
    auto copy = source->Clone();
    // The last name of the new path becomes both the node's spelling and its map key.
    copy->Name = to.back();
    auto parentPath = to;
    parentPath.pop_back();
    TNode* parent = Make(root_.get(), parentPath);
    parent->Subkeys.emplace(to.back(), std::move(copy));
    // oldPath still names the source, because the copy went elsewhere and the target was checked
    // not to lie inside it.
    return DeleteTree(oldPath);
}

// ---------------------------------------------------------------------------------------------
// Text form

namespace {

// The first line of the files written now; their last line is the end mark, so a file cut
// anywhere (even at a line end, or inside a dword's digits) never reads as whole.
constexpr char kVersionLine[] = "ZentharionRegistry 2";
// Written as the last line. FromText counts it only as a whole line that ends in a newline.
constexpr char kEndLine[] = "ZentharionRegistry end";
// Files written before the end mark are read as they always were, and saved in the new form.
constexpr char kOldVersionLine[] = "ZentharionRegistry 1";

// Length of the valid UTF-8 sequence starting at s[i] (2..4), or 0.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t min = 0;
    // The lead byte sets the length and the smallest code point that length may carry, which
    // rejects overlong forms; bytes C0, C1 and F5 to FF never start a sequence.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; }
    else return 0;
    if (i + len > s.size())
        return 0;
    // Keeps the lead byte's payload bits (0x7F >> 2 is 0x1F for two bytes). For C3 A9 the code is
    // 0x03 << 6 | 0x29 = 0xE9, which is at least 0x80, so the length is 2.
    uint32_t code = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (cc & 0x3F);
    }
    // Code points above U+10FFFF and surrogates are refused even when the bytes are well formed.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}

// Writes two lowercase digits, high nibble first: 0x0A gives "0a".
void AppendHexByte(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Quoted, escaped; bytes that are not valid UTF-8 are escaped so the file stays UTF-8.
void AppendQuoted(std::string& out, const std::string& s) {
    out += '"';
    // The index moves by one byte, or by a whole valid multi-byte sequence, where continue skips
    // the ++i. A stray byte such as 0xFF becomes \xff, which Quoted reads back as that same byte.
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (IsControl(c)) { out += "\\x"; AppendHexByte(out, c); }
        else if (c < 0x80) out += static_cast<char>(c);
        else if (size_t len = Utf8SequenceLength(s, i)) { out.append(s, i, len); i += len; continue; }
        else { out += "\\x"; AppendHexByte(out, c); }
        ++i;
    }
    out += '"';
}

// Writes one line: the quoted name, '=', then a quoted text, "dword:" with eight lowercase hex
// digits, or "hex:" with comma-separated byte pairs (nothing follows "hex:" for an empty value).
void AppendValue(std::string& out, const TRegValue& value) {
    AppendQuoted(out, value.Name);
    out += '=';
    switch (value.Type) {
    case TRegType::SZ:
        AppendQuoted(out, value.Data);
        break;
    case TRegType::DWORD: {
        char buf[16];
        // Sixteen bytes fit "dword:", eight digits and the terminator.
        std::snprintf(buf, sizeof buf, "dword:%08x", value.Dword);
        out += buf;
        break;
    }
    case TRegType::BINARY:
        out += "hex:";
        for (size_t i = 0; i < value.Data.size(); ++i) {
            if (i)
                out += ',';
            AppendHexByte(out, static_cast<unsigned char>(value.Data[i]));
        }
        break;
    }
    out += '\n';
}

// Each key becomes its own section, after a blank line, headed by its full path built from stored
// names. Its values come first, then its subkeys depth-first in map order; FromText rebuilds the
// nesting from the paths alone.
void AppendKey(std::string& out, const TNode& node, const std::string& path) {
    out += "\n[" + path + "]\n";
    for (const auto& value : node.Values)
        AppendValue(out, value);
    for (const auto& entry : node.Subkeys)
        AppendKey(out, *entry.second, path + "\\" + entry.second->Name);
}

// Reads one trimmed line left to right, with at_ as the read position. It keeps a reference to the
// line, so it must not outlive it. Every failure throws ERegParseError carrying the line number.
class TLineParser {
public:
    TLineParser(const std::string& line, size_t number) : s_(line), number_(number) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ERegParseError("Line " + std::to_string(number_) + ": " + what);
    }
    bool AtEnd() const { return at_ >= s_.size(); }
    // Consumes the token only when it matches at the current position; otherwise the position does
    // not move.
    bool Take(const char* token) {
        const size_t n = std::strlen(token);
        if (s_.compare(at_, n, token) != 0)
            return false;
        at_ += n;
        return true;
    }
    void Expect(const char* token) {
        if (!Take(token))
            Fail(std::string("\"") + token + "\" expected");
    }

    // Undoes AppendQuoted's escapes; \x takes exactly two hex digits of either case. Reaching the
    // end of the line before the closing quote fails.
    std::string Quoted() {
        Expect("\"");
        std::string text;
        while (true) {
            if (AtEnd())
                Fail("unterminated text");
            const char c = s_[at_++];
            if (c == '"')
                return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (AtEnd())
                Fail("unterminated escape");
            const char e = s_[at_++];
            switch (e) {
            case '\\': text += '\\'; break;
            case '"': text += '"'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'x': text += static_cast<char>(HexByte()); break;
            default: Fail(std::string("unknown escape \\") + e);
            }
        }
    }

    int HexDigit() {
        if (AtEnd())
            Fail("hexadecimal digit expected");
        const char c = s_[at_++];
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        Fail("hexadecimal digit expected");
    }
    int HexByte() {
        const int high = HexDigit();
        return high << 4 | HexDigit();
    }

    // Our writer always gives eight digits; an old file may hold fewer where it was edited.
    uint32_t Dword(bool allDigits) {
        uint32_t value = 0;
        int digits = 0;
        // Reads up to nine digits so that a ninth fails here with the dword message, not later as
        // trailing text. With allDigits (current files) 00000001 passes and 1 fails; old files
        // accept 1 to 8 digits, so 1 reads as value 1.
        while (!AtEnd() && digits < 9 && std::isxdigit(static_cast<unsigned char>(s_[at_]))) {
            value = value << 4 | static_cast<uint32_t>(HexDigit());
            ++digits;
        }
        if (allDigits && digits != 8)
            Fail("dword needs 8 hexadecimal digits");
        if (digits == 0 || digits > 8)
            Fail("dword needs 1 to 8 hexadecimal digits");
        return value;
    }

    // Nothing after "hex:" gives an empty value. Otherwise it reads byte pairs separated by
    // commas, with blanks allowed around them; a trailing comma fails because a byte must follow
    // it.
    std::string Bytes() {
        std::string bytes;
        SkipBlanks();
        if (AtEnd())
            return bytes;
        while (true) {
            SkipBlanks();
            bytes += static_cast<char>(HexByte());
            SkipBlanks();
            if (AtEnd())
                return bytes;
            Expect(",");
        }
    }

    void SkipBlanks() {
        while (!AtEnd() && (s_[at_] == ' ' || s_[at_] == '\t'))
            ++at_;
    }
    void ExpectEnd() {
        SkipBlanks();
        if (!AtEnd())
            Fail("unexpected text after the value");
    }

private:
    const std::string& s_;
    size_t number_;
    size_t at_ = 0;
};

// Strips spaces and tabs at both ends plus a trailing \r, so files with CRLF line ends parse the
// same way.
std::string Trimmed(const std::string& line) {
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.substr(begin, end - begin);
}

// The text after '=' picks the type: "dword:", "hex:", and otherwise a quoted text. allDwordDigits
// is true only for current-form files.
TRegValue ParseValueLine(const std::string& line, size_t number, bool allDwordDigits) {
    TLineParser p(line, number);
    TRegValue value;
    value.Name = p.Quoted();
    p.SkipBlanks();
    p.Expect("=");
    p.SkipBlanks();
    if (p.Take("dword:")) {
        value.Type = TRegType::DWORD;
        value.Dword = p.Dword(allDwordDigits);
    } else if (p.Take("hex:")) {
        value.Type = TRegType::BINARY;
        value.Data = p.Bytes();
    } else {
        value.Type = TRegType::SZ;
        value.Data = p.Quoted();
    }
    p.ExpectEnd();
    return value;
}

} // namespace

// Values on the root are never written, matching SetValue's refusal of the root. The text starts
// with the version line and ends with a blank line and the end mark.
std::string TRegTree::ToText() const {
    std::string out = kVersionLine;
    out += '\n';
    for (const auto& entry : root_->Subkeys)
        AppendKey(out, *entry.second, entry.second->Name);
    out += '\n';
    out += kEndLine;
    out += '\n';
    return out;
}

TRegTree TRegTree::FromText(const std::string& text) {
    TRegTree tree;
    size_t at = 0, number = 0;
    bool versionSeen = false;
    bool endMarked = false; // the file says where it ends
    bool endSeen = false;
    std::string key;
    bool inKey = false;
    // A UTF-8 byte order mark at the very start is skipped before the first line is read.
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    at = bom;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        ++number;
        // Blank lines and lines starting with ';' are skipped everywhere, even before the version
        // line and after the end mark.
        if (line.empty() || line[0] == ';')
            continue;
        if (!versionSeen) {
            // The first meaningful line picks the form: the current version needs an end mark and
            // eight-digit dwords, and the old version needs neither.
            endMarked = line == kVersionLine;
            if (!endMarked && line != kOldVersionLine)
                throw ERegParseError("Line " + std::to_string(number) + ": \"" + kVersionLine +
                                     "\" expected");
            versionSeen = true;
            continue;
        }
        if (endSeen)
            throw ERegParseError("Line " + std::to_string(number) + ": text after the end mark");
        if (endMarked && line == kEndLine) {
            // at is end + 1, so it passes text.size() only when the end line had no newline. If
            // the text stops right after the end mark with no \n, end equals the size and at is
            // one more, so the file counts as cut short.
            endSeen = at <= text.size(); // only a whole last line ends the file
            continue;
        }
        // A section header creates its key even when no values follow. A repeated header adds to
        // the same key, and a later value line with the same name replaces the earlier one.
        if (line[0] == '[') {
            if (line.back() != ']')
                throw ERegParseError("Line " + std::to_string(number) + ": \"]\" expected");
            key = line.substr(1, line.size() - 2);
            try {
                // Refuses "[]" and "[\]", which name no key, and rethrows SplitPath's own errors
                // with the line number.
                if (SplitPath(key).empty())
                    throw std::invalid_argument("empty key path");
                tree.CreateKey(key);
            } catch (const std::invalid_argument& e) {
                throw ERegParseError("Line " + std::to_string(number) + ": " + e.what());
            }
            inKey = true;
            continue;
        }
        if (!inKey)
            throw ERegParseError("Line " + std::to_string(number) + ": value outside a key");
        tree.SetValue(key, ParseValueLine(line, number, endMarked));
    }
    if (endMarked && !endSeen)
        throw ERegParseError("Line " + std::to_string(number) + ": the file ends before \"" +
                             kEndLine + "\": it was cut short");
    // A blank file is an empty store; anything else must say what it is.
    if (!versionSeen && text.find_first_not_of(" \t\r\n", bom) != std::string::npos)
        throw ERegParseError("Line 1: \"" + std::string(kVersionLine) + "\" expected");
    return tree;
}

// ---------------------------------------------------------------------------------------------
// The file

namespace {

// The hook and its lock are function statics, built on first use.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& LogHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// One writer at a time inside this process; flock keeps other processes out.
std::mutex& WriterLock() {
    static std::mutex lock;
    return lock;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// The user's words for a failed step: what cannot be done to which file, and the system's reason.
[[noreturn]] void FailIo(const std::string& what, const std::string& file, int err) {
    throw std::runtime_error(what + " \"" + file + "\": " + ErrnoText(err) + ".");
}

// Every step of a write names the settings file itself, never its temp file.
[[noreturn]] void FailWrite(const std::string& file, int err) {
    FailIo("Cannot write the settings file", file, err);
}

// Returns the parent folder of a path: "registry.reg" gives ".", "/x" gives "/", and "/a/b" gives
// "/a".
std::string Folder(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string BaseName(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Creates missing folders with mode 0700 (the file holds enciphered passwords); folders that
// exist keep their mode.
void MakeFolders(const std::string& folder) {
    // Recurses to the parent first, so folders are made top-down; a successful stat on any
    // existing entry stops the walk. EEXIST is accepted when another process creates the folder in
    // between.
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return;
    MakeFolders(Folder(folder));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        FailIo("Cannot create the settings folder", folder, errno);
}

// Loops because write may take fewer bytes than asked, and retries a call interrupted by a signal.
void WriteAll(int fd, const std::string& text, const std::string& file) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailWrite(file, errno);
        done += static_cast<size_t>(n);
    }
}

// Gives local time as year, month and day, a hyphen, then hour, minute and second.
std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &parts);
    return buf;
}

// Keeps a damaged file for the user; never overwritten by the next write.
std::string SetAside(const std::string& file) {
    const std::string base = file + ".bad-" + TimeStamp();
    std::string target = base;
    struct stat st {};
    // When a kept file with this stamp already exists, it tries -2, -3 and so on; lstat also
    // counts a dangling link as taken.
    for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n)
        target = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), target.c_str()) != 0)
        FailIo("Cannot set aside the damaged settings file", file, errno);
    return target;
}

// Temp files of writers that died (any that exist while we hold the lock are stale).
void RemoveStaleTempFiles(const std::string& file) {
    // Removes only entries in the file's folder whose names start with its base name plus ".tmp-".
    // A folder that cannot be opened is skipped without error.
    const std::string folder = Folder(file);
    const std::string prefix = BaseName(file) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            ::unlink((folder + "/" + entry->d_name).c_str());
    ::closedir(dir);
}

} // namespace

// A non-empty environment override wins. Otherwise XDG_CONFIG_HOME is used only when it is
// absolute, then $HOME/.config, and last a .config relative to the working folder.
std::string RegistryFilePath() {
    if (const char* path = std::getenv("ZENTHARION_REGISTRY"); path && *path)
        return path;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = ".config";
    return config + "/Tavrel Software/Zentharion/registry.reg";
}

// An empty function brings back the default of printing to stderr.
void SetSettingsLog(std::function<void(const std::string&)> log) {
    std::lock_guard guard(LogLock());
    LogHook() = std::move(log);
}

void LogSettingsProblem(const std::string& message) {
    // Copies the hook under the lock and calls it outside, so a hook that calls SetSettingsLog
    // does not deadlock on the non-recursive mutex.
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard guard(LogLock());
        hook = LogHook();
    }
    if (hook)
        hook(message);
    else
        std::fprintf(stderr, "Zentharion settings: %s\n", message.c_str());
}

TRegStore::TRegStore(std::string filePath) : path_(std::move(filePath)) {}

namespace {

// Device, inode, size and nanosecond modification time mark one version of the file; a rename that
// replaces it gives a new inode even when the time matches. Returns false for a descriptor that
// was not opened.
bool IdentifyFile(int fd, uint64_t& dev, uint64_t& ino, uint64_t& size, int64_t& mtimeNs) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    dev = static_cast<uint64_t>(st.st_dev);
    ino = static_cast<uint64_t>(st.st_ino);
    size = static_cast<uint64_t>(st.st_size);
    mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

TRegStore::TFileId TRegStore::Identify(int fd) {
    TFileId id;
    id.Exists = IdentifyFile(fd, id.Dev, id.Ino, id.Size, id.MtimeNs);
    return id;
}

// Brings tree_ up to the file's state; cacheLock_ is held. With setAsideDamaged (only under
// the writer's lock) a file that does not parse is renamed away and reported; readers take
// it as empty and leave it for the writer.
void TRegStore::LoadLocked(bool setAsideDamaged, bool writtenBefore) const {
    TFd fd(OpenForReading(path_));
    // A reader that cannot open an existing file empties the cache and marks it unloaded, so the
    // next call tries again; a writer fails instead. A missing file (ENOENT) is read as an empty
    // store.
    if (fd.Get() < 0 && errno != ENOENT && !setAsideDamaged) {
        tree_ = TRegTree();
        text_.clear();
        loaded_ = false;
        return;
    }
    if (fd.Get() < 0 && errno != ENOENT)
        FailIo("Cannot read the settings file", path_, errno);
    const TFileId id = Identify(fd.Get());
    // When the identity is unchanged, the cached tree is already current.
    if (loaded_ && id == id_)
        return;
    std::string text;
    TRegTree tree;
    try {
        // Anything but a regular file (a fifo, a device, a folder) is refused as an unreadable one.
        if (std::string why; id.Exists && !ReadFdBytes(fd.Get(), text, &why))
            throw ERegParseError(why);
        // Our own writes never leave an empty file: one where a file was written before is
        // what a crash of the file system or another program left.
        if (id.Exists && text.empty() && writtenBefore)
            throw ERegParseError("the file is empty");
        tree = TRegTree::FromText(text);
    } catch (const ERegParseError& e) {
        tree_ = TRegTree();
        text_.clear();
        loaded_ = false;
        // Readers leave the damaged file in place and keep an empty, unloaded cache, so each read
        // tries the file again.
        if (!setAsideDamaged)
            return;
        fd.Close();
        const std::string kept = SetAside(path_);
        kept_ = kept;
        LogSettingsProblem("The settings file \"" + path_ + "\" could not be read (" + e.what() +
                           "); it was kept as \"" + kept + "\" and the defaults are used.");
        // After the file is set aside, id_ names no file and loaded_ is true, so the empty tree
        // stands, and Apply writes even an empty tree because id_.Exists is false.
        id_ = TFileId{};
        loaded_ = true;
        return;
    }
    tree_ = std::move(tree);
    text_ = std::move(text);
    id_ = id;
    loaded_ = true;
}

// Returns a copy, which stays usable after the lock is released.
TRegTree TRegStore::Snapshot() const {
    std::lock_guard guard(cacheLock_);
    LoadLocked(false);
    return tree_;
}

bool TRegStore::KeyExists(const std::string& path) const {
    std::lock_guard guard(cacheLock_);
    LoadLocked(false);
    return tree_.KeyExists(path);
}

std::vector<std::string> TRegStore::Subkeys(const std::string& path) const {
    std::lock_guard guard(cacheLock_);
    LoadLocked(false);
    return tree_.Subkeys(path);
}

std::vector<TRegValue> TRegStore::Values(const std::string& path) const {
    std::lock_guard guard(cacheLock_);
    LoadLocked(false);
    return tree_.Values(path);
}

std::optional<TRegValue> TRegStore::GetValue(const std::string& path, const std::string& name) const {
    std::lock_guard guard(cacheLock_);
    LoadLocked(false);
    const TRegValue* value = tree_.FindValue(path, name);
    return value ? std::optional<TRegValue>(*value) : std::nullopt;
}

void TRegStore::WriteLocked(const std::string& text) {
    const std::string folder = Folder(path_);
    const std::string temp = AtomicWriteTempName(path_);
    // O_EXCL refuses to reuse an existing temp name, and mode 0600 keeps other users out from the
    // start.
    TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0)
        FailWrite(path_, errno);
    // On any failure in this block the temp file is unlinked and the error rethrown, so no
    // half-written temp file stays behind.
    try {
        // fchmod sets 0600 whatever the umask made of the mode given to open.
        if (::fchmod(fd.Get(), 0600) != 0)
            FailWrite(path_, errno);
        WriteAll(fd.Get(), text, path_);
        // Syncs the data before the rename, so the name is switched only to a complete file.
        if (::fsync(fd.Get()) != 0)
            FailWrite(path_, errno);
        fd.Close();
        // rename replaces the file in one step, so readers see either the old text or the new one.
        if (::rename(temp.c_str(), path_.c_str()) != 0)
            FailWrite(path_, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Syncing the folder records the rename itself; if the folder cannot be opened, this step is
    // skipped.
    TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

void TRegStore::Apply(const std::function<void(TRegTree&)>& change) {
    // Lock order is the process mutex, the cache lock, then the flock; reads take only the cache
    // lock.
    std::lock_guard writer(WriterLock());
    std::lock_guard guard(cacheLock_);
    const std::string folder = Folder(path_);
    MakeFolders(folder);
    const std::string lockFile = folder + "/registry.lock";
    // The lock file comes with the first write and stays: it tells that a file was written.
    struct stat lockState {};
    // Checked before open, because the open below creates the file.
    const bool writtenBefore = ::stat(lockFile.c_str(), &lockState) == 0;
    TFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0)
        FailIo("Cannot open the settings lock file", lockFile, errno);
    // flock is retried when a signal interrupts it.
    while (::flock(lock.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            FailIo("Cannot lock the settings lock file", lockFile, errno);
    // Holding the flock, no other writer is in the middle of a write, so any temp files left now
    // are stale.
    RemoveStaleTempFiles(path_);
    // kept_ reports only a file set aside by this write.
    kept_.clear();
    // Reloads under the flock, so the change applies to the file's latest state and a damaged file
    // is set aside first.
    LoadLocked(true, writtenBefore);
    // The change works on a copy; if it throws, tree_, text_ and the file stay as they were.
    TRegTree changed = tree_;
    change(changed);
    std::string text = changed.ToText();
    // When the text is unchanged and the file exists, nothing is written and the file's identity
    // stays the same.
    if (text == text_ && id_.Exists)
        return;
    WriteLocked(text);
    tree_ = std::move(changed);
    text_ = std::move(text);
    // Takes the written file's identity so the next read reuses the cache instead of parsing
    // again; if reopening fails, loaded_ is false and the next read reloads.
    TFd written(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    id_ = Identify(written.Get());
    loaded_ = id_.Exists;
}

void TRegStore::CreateKey(const std::string& path) {
    Update([&](TRegTree& tree) { tree.CreateKey(path); });
}

bool TRegStore::DeleteTree(const std::string& path) {
    return Update([&](TRegTree& tree) { return tree.DeleteTree(path); });
}

// tree.SetValue takes its argument by value, so the captured value is copied into it and the
// caller's argument stays intact.
void TRegStore::SetValue(const std::string& path, TRegValue value) {
    Update([&](TRegTree& tree) { tree.SetValue(path, value); });
}

// Each convenience setter builds a typed value; an existing value of the same name is replaced
// whatever its type.
void TRegStore::SetString(const std::string& path, const std::string& name, const std::string& text) {
    SetValue(path, TRegValue::Sz(name, text));
}

void TRegStore::SetDword(const std::string& path, const std::string& name, uint32_t value) {
    SetValue(path, TRegValue::Dw(name, value));
}

void TRegStore::SetBinary(const std::string& path, const std::string& name, const std::string& bytes) {
    SetValue(path, TRegValue::Binary(name, bytes));
}

bool TRegStore::DeleteValue(const std::string& path, const std::string& name) {
    return Update([&](TRegTree& tree) { return tree.DeleteValue(path, name); });
}

bool TRegStore::RenameKey(const std::string& oldPath, const std::string& newPath) {
    return Update([&](TRegTree& tree) { return tree.RenameKey(oldPath, newPath); });
}

// Reads through a default-constructed store. Returns false for a missing value, a value that is
// not text, or any std::exception such as a path with an empty name; out may be null to test only
// that the value is there.
bool ReadRegString(const std::string& keyPath, const std::string& name, std::string* out) {
    try {
        const auto value = TRegStore().GetValue(keyPath, name);
        if (!value || value->Type != TRegType::SZ)
            return false;
        if (out)
            *out = value->Data;
        return true;
    } catch (const std::exception&) {
        return false; // an invalid path names nothing
    }
}

} // namespace zt

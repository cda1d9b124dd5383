#include "common/TextCipher.h"

#include <algorithm>
#include <cstdint>

#include "common/Twofish.h"

namespace zt {

namespace {

constexpr size_t kPieceBytes = 80;
constexpr char kMarker[] = "ENC";
constexpr char kCheckedMarker[] = "ENC ";

// A cipher object per call: nothing is shared between threads and no key outlives the call.
// Every piece restarts from the IV, so one key schedule serves all pieces of a long text.
class TPieceCipher {
public:
    TPieceCipher(const std::string& keyText, const std::string& ivText) {
        cipher_.CipherMode = TCipherMode::CFB;
        cipher_.KeySize = TKeySize::Small128;
        cipher_.StringMode = TStringMode::smEncode;
        cipher_.SetKey(keyText);
        cipher_.SetIV(ivText);
    }
    std::string Encrypt(const std::string& piece) { return cipher_.EncryptString(piece); }
    std::string Decrypt(const std::string& line) { return cipher_.DecryptString(line); }

private:
    TTwofish cipher_; // burnt by its destructor
};

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The text after "ENC" and its line break. Texts read through LoadTextFromFile end lines
// with CR LF, making this the five characters the stored files expect; a lone LF or CR is
// taken as the line break too, so a text that was not normalised still loses only the marker.
std::string AfterMarkerLine(const std::string& fileText) {
    size_t at = 3;
    if (fileText.compare(at, 2, "\r\n") == 0)
        at += 2;
    else if (at < fileText.size() && (fileText[at] == '\n' || fileText[at] == '\r'))
        at += 1;
    else
        at = std::min<size_t>(5, fileText.size());
    return fileText.substr(at);
}

} // namespace

std::string EncryptText(const std::string& text, const std::string& keyText,
                        const std::string& ivText) {
    return TPieceCipher(keyText, ivText).Encrypt(text);
}

std::string DecryptText(const std::string& text, const std::string& keyText,
                        const std::string& ivText) {
    return TPieceCipher(keyText, ivText).Decrypt(text);
}

std::string EncryptLongText(const std::string& text, const std::string& keyText,
                            const std::string& ivText) {
    if (text.empty())
        return {};
    TPieceCipher cipher(keyText, ivText);
    std::string out;
    out.reserve(text.size() / kPieceBytes * 130 + 130);
    for (size_t at = 0; at < text.size(); at += kPieceBytes) {
        if (at > 0)
            out += "\r\n";
        out += cipher.Encrypt(text.substr(at, kPieceBytes));
    }
    return out;
}

std::string DecryptLongText(std::string_view text, const std::string& keyText,
                            const std::string& ivText) {
    if (text.empty())
        return {};
    TPieceCipher cipher(keyText, ivText);
    std::string out;
    out.reserve(text.size() / 130 * kPieceBytes + kPieceBytes);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        out += cipher.Decrypt(std::string(text.substr(at, end - at)));
        at = end;
        if (text.compare(at, 2, "\r\n") == 0)
            at += 2;
        else if (at < text.size())
            at += 1;
    }
    return out;
}

std::string TextChecksum(std::string_view text) {
    uint64_t sum = 0;
    for (unsigned char c : text)
        sum += c;
    return std::to_string(sum);
}

std::string EncryptMarkedText(const std::string& text, const std::string& keyText,
                              const std::string& ivText) {
    return std::string(kMarker) + "\r\n" + EncryptLongText(text, keyText, ivText);
}

std::string DecryptMarkedText(const std::string& fileText, const std::string& keyText,
                              const std::string& ivText) {
    if (!StartsWith(fileText, kMarker))
        return fileText;
    return DecryptLongText(AfterMarkerLine(fileText), keyText, ivText);
}

std::string EncryptPagesText(const std::string& text, const std::string& keyText,
                             const std::string& ivText) {
    const std::string cipher = EncryptLongText(text, keyText, ivText);
    return std::string(kCheckedMarker) + TextChecksum(cipher) + "\r\n" + cipher;
}

namespace {

// The length of EncryptText's text for a piece of bytes bytes: padded to whole blocks (a whole
// block more when full), then four characters for three bytes.
size_t EncipheredPieceSize(size_t bytes) {
    const size_t padded = (bytes / 16 + 1) * 16;
    const size_t rest = padded % 3;
    return padded / 3 * 4 + (rest == 0 ? 0 : rest + 1);
}

} // namespace

size_t PagesTextSizeBound(size_t plainBytes) {
    constexpr size_t WidestChecksum = 20; // the digits of any 64-bit sum
    const size_t head = sizeof kCheckedMarker - 1 + WidestChecksum + 2;
    if (plainBytes == 0)
        return head;
    const size_t pieces = (plainBytes + kPieceBytes - 1) / kPieceBytes;
    const size_t rest = plainBytes % kPieceBytes;
    return head + plainBytes / kPieceBytes * EncipheredPieceSize(kPieceBytes) +
           (rest ? EncipheredPieceSize(rest) : 0) + (pieces - 1) * 2;
}

bool DecryptPagesText(const std::string& fileText, const std::string& keyText, std::string* plain,
                      const std::string& ivText) {
    try {
        if (!StartsWith(fileText, kCheckedMarker)) {
            *plain = DecryptMarkedText(fileText, keyText, ivText);
            return true;
        }
        const size_t lineEnd = fileText.find("\r\n");
        if (lineEnd == std::string::npos)
            return false;
        const std::string checksum = fileText.substr(4, lineEnd - 4);
        std::string_view cipher = std::string_view(fileText).substr(lineEnd + 2);
        while (!cipher.empty() && (cipher.back() == '\r' || cipher.back() == '\n'))
            cipher.remove_suffix(1);
        if (TextChecksum(cipher) != checksum)
            return false;
        *plain = DecryptLongText(cipher, keyText, ivText);
        return true;
    } catch (const EInputError&) {
        return false;
    } catch (const EKeyError&) {
        return false;
    }
}

} // namespace zt

#pragma once
// Enciphered text as the program stores it: single pieces (registry values), the line
// envelope of long texts (catalogues, query files, pages files) and the pages-file checksum.
// All of it works on bytes; an "80-character piece" is 80 bytes of the UTF-8 text.
// With the shipped keys and one fixed IV this keeps text from casual reading and editing;
// it is not confidentiality (equal texts give equal cipher text). The stored files depend on
// exactly this form, so it stays.
#include <string>
#include <string_view>

#include "common/RegKeys.h"

namespace zt {

// One piece: Twofish-128 in CFB from keyText and ivText, always padded, XX text.
// The empty text maps to itself both ways.
std::string EncryptText(const std::string& text, const std::string& keyText,
                        const std::string& ivText = CipherIVDefault);
// Throws EInputError for text that decodes to fewer than 16 bytes.
std::string DecryptText(const std::string& text, const std::string& keyText,
                        const std::string& ivText = CipherIVDefault);

// Pieces of 80 bytes, each enciphered on its own, joined by CR LF.
std::string EncryptLongText(const std::string& text, const std::string& keyText,
                            const std::string& ivText = CipherIVDefault);
// Lines split at CR LF, LF or CR, each deciphered, joined with nothing between.
std::string DecryptLongText(std::string_view text, const std::string& keyText,
                            const std::string& ivText = CipherIVDefault);

// The byte sum of the text in decimal ("abc" gives "294").
std::string TextChecksum(std::string_view text);

// Catalogues and query files: "ENC" and a line break, then the line envelope.
std::string EncryptMarkedText(const std::string& text, const std::string& keyText,
                              const std::string& ivText = CipherIVDefault);
// Text that begins with "ENC" loses the marker line and is deciphered (throws like
// DecryptText on damage); any other text is plain and returned as it is.
std::string DecryptMarkedText(const std::string& fileText, const std::string& keyText,
                              const std::string& ivText = CipherIVDefault);

// Pages files: "ENC ", the checksum of the envelope, CR LF, the envelope.
std::string EncryptPagesText(const std::string& text, const std::string& keyText,
                             const std::string& ivText = CipherIVDefault);
// The size EncryptPagesText's text takes for a text of plainBytes bytes, at most (the checksum
// counted at its widest).
size_t PagesTextSizeBound(size_t plainBytes);
// Reads all three forms: checked ("ENC "), old ("ENC" and a line break, no checksum) and
// plain. False when the checksum does not match or the text cannot be deciphered.
bool DecryptPagesText(const std::string& fileText, const std::string& keyText,
                      std::string* plain, const std::string& ivText = CipherIVDefault);

} // namespace zt

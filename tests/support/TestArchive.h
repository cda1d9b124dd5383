#pragma once
// Real zip archives made by tests (package archives and the archives nested in them), written
// with libzip: plain, or each entry encrypted with a password by the traditional or the AES
// method, links and hostile names included.
#include <cstdint>
#include <string>
#include <vector>

namespace zt::test {

enum class TZipCipher { None, Traditional, Aes256 };

struct TZipItem {
    std::string Name; // a name ending in "/" is a folder entry
    std::string Data; // a link's target when Link is set
    bool Link = false; // stored as a Unix symbolic link
};

// Writes the archive (replacing the file) with the items in order; with a password every file
// entry is encrypted by cipher.
void WriteZip(const std::string& path, const std::vector<TZipItem>& items,
              const std::string& password = {}, TZipCipher cipher = TZipCipher::Aes256);
// The bytes of such an archive (for an archive nested in another one).
std::string ZipBytes(const std::vector<TZipItem>& items, const std::string& password = {},
                     TZipCipher cipher = TZipCipher::Aes256);
// The archive's bytes with the named entry stating another uncompressed size, in its local
// header and in the central directory, than the data it holds (what a hostile archive does).
std::string WithStatedSize(std::string archive, const std::string& entry, std::uint32_t size);
// The whole file as bytes; throws when it cannot be read.
std::string FileBytes(const std::string& path);

} // namespace zt::test

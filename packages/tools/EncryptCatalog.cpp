// Build tool: writes a catalogue (or query file) in the enciphered form the packages ship, the
// marker line "ENC" followed by the line envelope under the default catalogue key.
//   EncryptCatalog <plain file> <enciphered file>
#include <cstdio>
#include <string>

#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: EncryptCatalog <plain file> <enciphered file>\n");
        return 2;
    }
    std::string plain, error;
    if (!zt::ReadFileBytes(argv[1], plain, &error)) {
        std::fprintf(stderr, "EncryptCatalog: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string enciphered = zt::EncryptMarkedText(plain, zt::CatalogKeyDefault);
    if (!zt::WriteFileAtomic(argv[2], enciphered, &error)) {
        std::fprintf(stderr, "EncryptCatalog: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}

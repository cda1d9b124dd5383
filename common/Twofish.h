#pragma once
// The text cipher: the Twofish block function (from nettle) with our own chaining modes,
// always-pad padding and the XX text alphabet. Everything works on bytes (std::string).
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nettle/twofish.h>

namespace zt {

enum class TCipherMode { ECB, CBC, CFB, OFB };
enum class TKeySize { Small128, Med192, Large256 };
enum class TStringMode {
    smEncode, // cipher bytes are written as XX text
    smNormal  // cipher bytes are returned as they are
};

// Key or IV problems.
class EKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input that cannot be deciphered.
class EInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TTwofish {
public:
    static constexpr size_t BlockSize = TWOFISH_BLOCK_SIZE;
    static constexpr size_t MaxKeyText = 156;

    TCipherMode CipherMode = TCipherMode::CFB;
    TKeySize KeySize = TKeySize::Small128;
    TStringMode StringMode = TStringMode::smEncode;

    TTwofish() = default;
    ~TTwofish() { Burn(); }
    TTwofish(const TTwofish&) = delete;
    TTwofish& operator=(const TTwofish&) = delete;

    // Key text of 1 to 156 bytes; only the first 16/24/32 (by KeySize) count, shorter ones
    // are padded with zero bytes. Clears the chaining register.
    void SetKey(const std::string& keyText);
    // Any length: byte i is folded into register[i mod 16] by XOR.
    void SetIV(const std::string& ivText);

    std::string EncryptString(const std::string& text);
    std::string DecryptString(const std::string& text);

    // Wipes key schedule and register; back to "no key, no IV".
    void Burn();

    bool HasKey() const { return keySet_; }
    bool HasIV() const { return ivSet_; }

private:
    void CheckState() const;
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;
    void EncipherBlocks(std::string& bytes) const;
    void DecipherBlocks(std::string& bytes) const;

    twofish_ctx ctx_{};
    uint8_t iv_[BlockSize]{};
    bool keySet_ = false;
    bool ivSet_ = false;
};

// The 64-character XX alphabet "+-0-9A-Za-z", packed like Base64 without padding characters,
// line breaks or length prefix. Characters outside the alphabet decode as 0.
std::string XXEncode(const std::string& bytes);
std::string XXDecode(const std::string& text);

} // namespace zt

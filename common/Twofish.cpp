/*
 * Encrypts and decrypts strings with a Twofish context, chaining blocks in ECB, CBC, CFB or OFB
 * mode as CipherMode says. SetKey must come first, and SetIV must also come first unless the mode
 * is ECB. CheckState throws EKeyError otherwise. EncryptString pads the text to whole blocks,
 * enciphers it, and unless StringMode is smNormal turns the result into text with XXEncode.
 * DecryptString reverses these steps. Burn wipes the key schedule and IV and returns the object to
 * the unkeyed state.
 */
#include "common/Twofish.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string.h> // explicit_bzero

namespace zt {

namespace {

// Sixty-four characters, one for each six-bit value, in the order of their value.
constexpr char kXXAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr std::array<uint8_t, 256> MakeXXValues() {
    std::array<uint8_t, 256> values{}; // characters outside the alphabet count as 0
    for (int i = 0; i < 64; ++i)
        values[static_cast<uint8_t>(kXXAlphabet[i])] = static_cast<uint8_t>(i);
    return values;
}
constexpr std::array<uint8_t, 256> kXXValues = MakeXXValues();

size_t KeyBytes(TKeySize size) {
    // Small128 and any value not named here use the 128-bit key length.
    switch (size) {
    case TKeySize::Med192: return TWOFISH192_KEY_SIZE;
    case TKeySize::Large256: return TWOFISH256_KEY_SIZE;
    case TKeySize::Small128: break;
    }
    return TWOFISH128_KEY_SIZE;
}

uint8_t* Bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

void XorInto(uint8_t* target, const uint8_t* other) {
    for (size_t i = 0; i < TTwofish::BlockSize; ++i)
        target[i] ^= other[i];
}

// Wipes a local block when it goes out of scope (it may hold key stream).
struct TScratch {
    uint8_t bytes[TTwofish::BlockSize]{};
    ~TScratch() { explicit_bzero(bytes, sizeof bytes); }
};

} // namespace

void TTwofish::SetKey(const std::string& keyText) {
    if (keyText.empty() || keyText.size() > MaxKeyText)
        throw EKeyError("Twofish: Key must be between 1 and 156 bytes");
    // The key text is copied into a zeroed buffer up to the key length of KeySize. A shorter text
    // leaves zeros after it, and a longer one is cut off.
    uint8_t key[TWOFISH256_KEY_SIZE] = {};
    const size_t used = KeyBytes(KeySize);
    std::memcpy(key, keyText.data(), std::min(keyText.size(), used));
    switch (KeySize) {
    case TKeySize::Small128: twofish128_set_key(&ctx_, key); break;
    case TKeySize::Med192: twofish192_set_key(&ctx_, key); break;
    case TKeySize::Large256: twofish256_set_key(&ctx_, key); break;
    }
    explicit_bzero(key, sizeof key);
    // A new key also clears the IV bytes.
    explicit_bzero(iv_, sizeof iv_);
    keySet_ = true;
}

void TTwofish::SetIV(const std::string& ivText) {
    explicit_bzero(iv_, sizeof iv_);
    for (size_t i = 0; i < ivText.size(); ++i)
        iv_[i % BlockSize] ^= static_cast<uint8_t>(ivText[i]);
    ivSet_ = true;
}

void TTwofish::Burn() {
    explicit_bzero(&ctx_, sizeof ctx_);
    explicit_bzero(iv_, sizeof iv_);
    keySet_ = false;
    ivSet_ = false;
}

void TTwofish::CheckState() const {
    if (!keySet_)
        throw EKeyError("Twofish: Key not set");
    if (CipherMode != TCipherMode::ECB && !ivSet_)
        throw EKeyError("Twofish: IV not set");
}

void TTwofish::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    twofish_encrypt(&ctx_, BlockSize, out, in);
}

void TTwofish::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    twofish_decrypt(&ctx_, BlockSize, out, in);
}

// Every call starts its chain from the IV, so calls do not depend on each other.
void TTwofish::EncipherBlocks(std::string& bytes) const {
    TScratch reg, work;
    std::memcpy(reg.bytes, iv_, BlockSize);
    // Only whole blocks are changed; a tail shorter than a block is left as it is. EncryptString
    // always passes whole blocks.
    for (size_t at = 0; at + BlockSize <= bytes.size(); at += BlockSize) {
        uint8_t* block = Bytes(bytes) + at;
        switch (CipherMode) {
        case TCipherMode::ECB:
            EncryptBlock(block, block);
            break;
        case TCipherMode::CBC:
            XorInto(block, reg.bytes);
            EncryptBlock(block, block);
            // In CBC the ciphertext just made is XORed into the next plaintext block.
            std::memcpy(reg.bytes, block, BlockSize);
            break;
        case TCipherMode::CFB:
            EncryptBlock(reg.bytes, work.bytes);
            XorInto(block, work.bytes);
            std::memcpy(reg.bytes, block, BlockSize);
            break;
        case TCipherMode::OFB:
            // In OFB the register is encrypted again for each block without looking at the data,
            // so enciphering and deciphering are the same steps.
            EncryptBlock(reg.bytes, reg.bytes);
            XorInto(block, reg.bytes);
            break;
        }
    }
}

void TTwofish::DecipherBlocks(std::string& bytes) const {
    TScratch reg, work;
    std::memcpy(reg.bytes, iv_, BlockSize);
    for (size_t at = 0; at + BlockSize <= bytes.size(); at += BlockSize) {
        uint8_t* block = Bytes(bytes) + at;
        switch (CipherMode) {
        case TCipherMode::ECB:
            DecryptBlock(block, block);
            break;
        case TCipherMode::CBC:
            // The ciphertext is saved before it is decrypted in place, because it becomes the
            // register for the next block.
            std::memcpy(work.bytes, block, BlockSize);
            DecryptBlock(block, block);
            XorInto(block, reg.bytes);
            std::memcpy(reg.bytes, work.bytes, BlockSize);
            break;
        case TCipherMode::CFB:
            // CFB encrypts the register in both directions. The ciphertext is copied into the
            // register before the XOR overwrites it.
            EncryptBlock(reg.bytes, work.bytes);
            std::memcpy(reg.bytes, block, BlockSize);
            XorInto(block, work.bytes);
            break;
        case TCipherMode::OFB:
            EncryptBlock(reg.bytes, reg.bytes);
            XorInto(block, reg.bytes);
            break;
        }
    }
}

std::string TTwofish::EncryptString(const std::string& text) {
    CheckState();
    if (text.empty())
        return {};
    // A 5-byte text gets 11 bytes of value 11, making 16 bytes. A 16-byte text gets a whole block
    // of value 16, making 32.
    const size_t pad = BlockSize - text.size() % BlockSize; // 1..16, a whole block when full
    std::string bytes = text;
    bytes.append(pad, static_cast<char>(pad));
    EncipherBlocks(bytes);
    if (StringMode == TStringMode::smNormal)
        return bytes;
    std::string encoded = XXEncode(bytes);
    // Only the encoded text leaves this method, so the raw ciphertext copy is wiped.
    explicit_bzero(bytes.data(), bytes.size());
    return encoded;
}

std::string TTwofish::DecryptString(const std::string& text) {
    CheckState();
    if (text.empty())
        return {};
    std::string bytes = text;
    if (StringMode == TStringMode::smEncode)
        bytes = XXDecode(text);
    // After decoding, fewer than one block of bytes cannot hold any padded text.
    if (bytes.size() < BlockSize)
        throw EInputError("Twofish: Input not valid - too short");
    bytes.erase(bytes.size() - bytes.size() % BlockSize); // a broken tail is dropped
    DecipherBlocks(bytes);
    // Lax removal, as the stored data expects: only the last byte is looked at.
    const auto last = static_cast<uint8_t>(bytes.back());
    // A last byte of 11 removes eleven bytes. A last byte of 0 or above BlockSize removes just
    // that one byte.
    const size_t strip = (last >= 1 && last <= BlockSize) ? last : 1;
    bytes.erase(bytes.size() - strip);
    return bytes;
}

std::string XXEncode(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + 3);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    // Each three bytes become four characters, high bits first; no padding characters are added.
    for (; i + 3 <= n; i += 3) {
        const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out += kXXAlphabet[group >> 18 & 63];
        out += kXXAlphabet[group >> 12 & 63];
        out += kXXAlphabet[group >> 6 & 63];
        out += kXXAlphabet[group & 63];
    }
    if (n - i == 1) {
        // One leftover byte gives two characters: its top six bits, then its low two bits moved up
        // four places.
        out += kXXAlphabet[in[i] >> 2];
        out += kXXAlphabet[(in[i] & 3) << 4];
    } else if (n - i == 2) {
        // Two leftover bytes give three characters, the last one carrying the final four bits
        // moved up two places.
        const uint32_t group = uint32_t(in[i]) << 8 | in[i + 1];
        out += kXXAlphabet[group >> 10 & 63];
        out += kXXAlphabet[group >> 4 & 63];
        out += kXXAlphabet[(group & 15) << 2];
    }
    return out;
}

std::string XXDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    const size_t n = text.size();
    auto value = [&](size_t at) -> uint32_t { return kXXValues[static_cast<uint8_t>(text[at])]; };
    size_t i = 0;
    // Each four characters give three bytes. 23 characters give five groups and a three-character
    // tail, which is 17 bytes, the reverse of XXEncode on 17 bytes.
    for (; i + 4 <= n; i += 4) {
        const uint32_t group = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
        out += static_cast<char>(group >> 16 & 0xFF);
        out += static_cast<char>(group >> 8 & 0xFF);
        out += static_cast<char>(group & 0xFF);
    }
    // A two-character tail gives one byte and a three-character tail two bytes. A single leftover
    // character gives nothing.
    if (n - i == 2) {
        out += static_cast<char>((value(i) << 2 | value(i + 1) >> 4) & 0xFF);
    } else if (n - i == 3) {
        const uint32_t group = value(i) << 12 | value(i + 1) << 6 | value(i + 2);
        out += static_cast<char>(group >> 10 & 0xFF);
        out += static_cast<char>(group >> 2 & 0xFF);
    }
    return out;
}

} // namespace zt

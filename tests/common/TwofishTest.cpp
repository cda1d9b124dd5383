/*
 * Checks the Twofish string interface against known-answer blocks, round trips in all four modes,
 * padding, key and IV folding, error texts and the XX text encoding. FromHex and ToHex convert
 * between the table's hex and raw bytes. EcbBlock keys a fresh cipher in ECB with smNormal and
 * keeps only the first block of output, because EncryptString adds a whole pad block to a 16-byte
 * input. Tests that leave CipherMode unset behave as CFB and need an IV. Tests that leave
 * StringMode unset compare outputs only with each other, never with raw bytes.
 */
#include "common/Twofish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zt {
namespace {

// Reads two hex digits per byte; the loop needs i + 1 < size, so a lone trailing digit is dropped:
// "9F5" gives the single byte 0x9F.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Upper-case digits, high nibble first, so results compare directly with the table's upper-case
// strings.
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// One block through ECB without padding: encipher 16 bytes, keep the first block.
std::string EcbBlock(const std::string& key, const std::string& plain) {
    // A fresh cipher per block, so no chaining or key state from an earlier call can leak into the
    // answer.
    TTwofish cipher;
    cipher.CipherMode = TCipherMode::ECB;
    cipher.StringMode = TStringMode::smNormal;
    cipher.SetKey(key);
    // A 16-byte input comes back as 32 bytes, the block plus a pad block; the first 16 are the
    // plain ECB result.
    return cipher.EncryptString(plain).substr(0, 16);
}

// The published 128-bit known-answer table (ECB_TBL, I=1..3 and I=49).
TEST(Twofish, PublishedKnownAnswersInEcb) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000",
         "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A",
         "D491DB16E7B1C39E86CB086B789F5419"},
        {"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419",
         "019F9809DE1711858FAAC3A3BA20FBC3"},
        {"BCA724A54533C6987E14AA827952F921", "6B459286F3FFD28D49F15B1581B08E42",
         "5D9D4EEFFA9151575524F115815A12E0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(EcbBlock(FromHex(c.key), FromHex(c.plain))), c.cipher) << c.key;
        // A second cipher with the same key checks the way back, since EcbBlock's cipher is
        // already gone.
        TTwofish cipher;
        cipher.CipherMode = TCipherMode::ECB;
        cipher.StringMode = TStringMode::smNormal;
        cipher.SetKey(FromHex(c.key));
        // Deciphering the block followed by a whole pad block gives the plain block back.
        const std::string padded = cipher.EncryptString(FromHex(c.plain));
        EXPECT_EQ(ToHex(cipher.DecryptString(padded)), c.plain);
    }
}

// The table's chain: each step keys with the previous plain text and enciphers the previous
// cipher text; step 49 is the last entry of the table.
TEST(Twofish, PublishedTableChainReachesStep49) {
    // Key and plain text both start as 16 zero bytes, the first row of the table.
    std::string key(16, '\0'), plain(16, '\0'), cipher;
    for (int i = 1; i <= 49; ++i) {
        cipher = EcbBlock(key, plain);
        // The shift is skipped on the last pass so key still holds the key used for step 49, which
        // the table lists beside the cipher text.
        if (i < 49) {
            key = plain;
            plain = cipher;
        }
    }
    EXPECT_EQ(ToHex(key), "BCA724A54533C6987E14AA827952F921");
    EXPECT_EQ(ToHex(cipher), "5D9D4EEFFA9151575524F115815A12E0");
}

TEST(Twofish, LongerKeySizesUseTheirOwnSchedule) {
    // The 192-bit table's last entry (I=49).
    TTwofish cipher;
    cipher.CipherMode = TCipherMode::ECB;
    cipher.StringMode = TStringMode::smNormal;
    // KeySize is set before SetKey here, so all 24 key bytes count; the default schedule uses only
    // 16, as a later test shows.
    cipher.KeySize = TKeySize::Med192;
    cipher.SetKey(FromHex("FB66522C332FCC4C042ABE32FA9E902FDEA4F3DA75EC7A8E"));
    EXPECT_EQ(ToHex(cipher.EncryptString(FromHex("F0AB73301125FA21EF70BE5385FB76B6")).substr(0, 16)),
              "E75449212BEEF9F4A390BD860A640941");
}

TEST(Twofish, EveryModeRoundTripsAndPadsAWholeBlock) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (auto mode : {TCipherMode::ECB, TCipherMode::CBC, TCipherMode::CFB, TCipherMode::OFB}) {
        // Lengths straddle block edges, and 43 is the whole sentence.
        for (size_t n : {0u, 1u, 15u, 16u, 17u, 32u, 43u}) {
            TTwofish cipher;
            cipher.CipherMode = mode;
            cipher.StringMode = TStringMode::smNormal;
            cipher.SetKey("KeyPlot");
            cipher.SetIV("Start Block");
            const std::string plain = text.substr(0, n);
            const std::string sealed = cipher.EncryptString(plain);
            // Output is always padded to the next whole block: 15 gives 16, 16 gives 32, 43 gives
            // 48. Only empty input stays empty.
            EXPECT_EQ(sealed.size(), n == 0 ? 0 : (n / 16 + 1) * 16) << n;
            EXPECT_EQ(cipher.DecryptString(sealed), plain) << static_cast<int>(mode) << " " << n;
        }
    }
}

// CFB: C = P xor E(IV) for the first block, and E is the ECB block function.
TEST(Twofish, CfbFirstBlockIsPlainXorEncipheredIv) {
    const std::string key = "KeyPlot", iv = "Start Block";
    // Rebuilds the IV register as the fold test implies SetIV builds it, XORing byte i into
    // position i % 16; these 11 bytes simply land in place.
    std::string register_(16, '\0');
    for (size_t i = 0; i < iv.size(); ++i)
        register_[i % 16] ^= iv[i];
    const std::string stream = EcbBlock(key, register_);
    TTwofish cipher;
    cipher.StringMode = TStringMode::smNormal;
    cipher.SetKey(key);
    cipher.SetIV(iv);
    const std::string sealed = cipher.EncryptString("a");
    // One byte of input gets 15 pad bytes, each holding the pad length 15.
    std::string expected = "a" + std::string(15, '\x0f');
    for (size_t i = 0; i < 16; ++i)
        expected[i] ^= stream[i];
    EXPECT_EQ(ToHex(sealed), ToHex(expected));
}

TEST(Twofish, KeyTextRulesAndStateErrors) {
    TTwofish cipher;
    // Turns any thrown exception into its what() text, or "no error", so exact messages can be
    // compared.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { cipher.SetKey(""); }), "Twofish: Key must be between 1 and 156 bytes");
    EXPECT_EQ(message([&] { cipher.SetKey(std::string(157, 'k')); }),
              "Twofish: Key must be between 1 and 156 bytes");
    EXPECT_THROW(cipher.SetKey(""), EKeyError);
    EXPECT_NO_THROW(cipher.SetKey(std::string(156, 'k')));
    // Burn clears the key, and the checks at the end show it clears the IV too, so both calls
    // report the missing key first.
    cipher.Burn();
    EXPECT_EQ(message([&] { cipher.EncryptString("x"); }), "Twofish: Key not set");
    EXPECT_EQ(message([&] { cipher.DecryptString("x"); }), "Twofish: Key not set");
    cipher.SetKey("KeyPlot");
    // The default mode needs an IV, while ECB, set just below, encrypts with the key alone.
    EXPECT_EQ(message([&] { cipher.EncryptString("x"); }), "Twofish: IV not set");
    cipher.CipherMode = TCipherMode::ECB;
    EXPECT_NO_THROW(cipher.EncryptString("x"));
    cipher.CipherMode = TCipherMode::CFB;
    cipher.SetIV("Start Block");
    EXPECT_EQ(cipher.EncryptString(""), "");
    EXPECT_EQ(cipher.DecryptString(""), "");
    // 20 XX characters decode to 15 bytes: less than one block.
    EXPECT_EQ(message([&] { cipher.DecryptString(std::string(20, 'A')); }),
              "Twofish: Input not valid - too short");
    EXPECT_THROW(cipher.DecryptString(std::string(20, 'A')), EInputError);
    cipher.Burn();
    EXPECT_FALSE(cipher.HasKey());
    EXPECT_FALSE(cipher.HasIV());
}

TEST(Twofish, OnlyTheFirstSixteenKeyBytesCountAndShortKeysArePaddedWithZeros) {
    auto seal = [](const std::string& key) {
        TTwofish cipher;
        cipher.SetKey(key);
        cipher.SetIV("Start Block");
        return cipher.EncryptString("secret");
    };
    // A 7-byte key seals the same as the key plus 9 zero bytes, and bytes past the 16th change
    // nothing.
    EXPECT_EQ(seal("KeyPlot"), seal(std::string("KeyPlot") + std::string(9, '\0')));
    EXPECT_EQ(seal("0123456789abcdef"), seal("0123456789abcdefIGNORED"));
    EXPECT_NE(seal("KeyPlot"), seal("KeyPlou"));
}

TEST(Twofish, IvLongerThanABlockIsFoldedByXor) {
    auto seal = [](const std::string& iv) {
        TTwofish cipher;
        cipher.SetKey("KeyPlot");
        cipher.SetIV(iv);
        return cipher.EncryptString("secret");
    };
    // The "A"s at positions 0 and 16 cancel out, leaving the register of "\0B".
    EXPECT_EQ(seal(std::string("AB") + std::string(14, '\0') + "A"), seal(std::string(1, '\0') + "B"));
}

TEST(Twofish, LaxPaddingRemoval) {
    TTwofish cipher;
    cipher.CipherMode = TCipherMode::ECB;
    cipher.StringMode = TStringMode::smNormal;
    cipher.SetKey("KeyPlot");
    // A block whose last byte is 3 loses three bytes, the others unchecked; a last byte
    // outside 1..16 loses one byte; trailing bytes after the last whole block are dropped.
    auto sealBlock = [&](std::string block) { return cipher.EncryptString(block).substr(0, 16); };
    // The last byte is 3, so three bytes go; the 0x07 and 0x09 before it are not checked against
    // it.
    const std::string endsIn3 = std::string("0123456789abc") + "\x07\x09\x03";
    EXPECT_EQ(cipher.DecryptString(sealBlock(endsIn3)), "0123456789abc");
    const std::string endsIn200 = std::string(15, 'x') + "\xc8";
    EXPECT_EQ(cipher.DecryptString(sealBlock(endsIn200)), std::string(15, 'x'));
    // The 4 bytes of "tail" after the last whole block are dropped before decryption.
    EXPECT_EQ(cipher.DecryptString(sealBlock(endsIn3) + "tail"), "0123456789abc");
}

TEST(Twofish, XXEncodingFacts) {
    // Three zero bytes make four copies of the alphabet's first character; each output character
    // carries 6 bits.
    EXPECT_EQ(XXEncode(std::string(3, '\0')), "++++");
    EXPECT_EQ(XXDecode("+-"), std::string(1, '\0'));
    EXPECT_EQ(XXEncode(""), "");
    EXPECT_EQ(XXEncode("\xff"), "zk");
    EXPECT_EQ(XXEncode("\xff\xff"), "zzw");
    EXPECT_EQ(XXEncode("\xff\xff\xff"), "zzzz");
    EXPECT_EQ(XXDecode("x"), "");          // a lone character gives nothing
    EXPECT_EQ(XXDecode("!!!!"), std::string(3, '\0')); // outside the alphabet counts as 0
    for (size_t n = 0; n < 40; ++n) {
        std::string bytes;
        for (size_t i = 0; i < n; ++i)
            bytes += static_cast<char>(i * 37 + n);
        const std::string text = XXEncode(bytes);
        // One leftover byte makes 2 characters and two make 3. For example, n = 5 gives 4 + 3 = 7,
        // and n = 4 gives 4 + 2 = 6. Bytes are i*37 + n, so every length has different content.
        EXPECT_EQ(text.size(), n / 3 * 4 + (n % 3 == 1 ? 2 : n % 3 == 2 ? 3 : 0));
        EXPECT_EQ(XXDecode(text), bytes);
    }
}

} // namespace
} // namespace zt

/*
 * Fixes the text cipher's exact output for known text and key pairs. Long texts are sealed in
 * pieces of at most 80 input bytes, one piece per line, joined by CR LF. In the pages-file
 * envelope, a first line "ENC" plus a byte-sum checksum comes before the sealed text. The older
 * form without a checksum and plain, unsealed text are still accepted. Decryption accepts CR, LF
 * or CR LF between lines, while a wrong key yields other text without any error.
 */
#include "common/TextCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/Twofish.h"

namespace zt {
namespace {

// The expected ciphertexts are exact, so values sealed by this scheme keep decrypting. Passing
// "Start Block" as the third argument gives the same output as leaving it out.
TEST(TextCipher, StoredValuesOfThePreviousVersionsAreReproduced) {
    struct Case {
        std::string text, key, cipher;
    };
    const Case cases[] = {
        {"a", "KeyPlot", "A0Vn5-0BX4mNV-LrYZvS4U"},
        {"secret", "KeyPlot", "6Y5LOMdxWLuAVE9lVruA3r"},
        {"0123456789abcdef", "KeyPlot", "MFNC60irhJGigbiOzXKoQkUk-cCaZXmPWob2q5hQ5i+"},
        {"<TEMPLATES>", "9A7C0D4", "frBjJ24aqDOJDfhxFlfQNU"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncryptText(c.text, c.key), c.cipher) << c.text;
        EXPECT_EQ(EncryptText(c.text, c.key, "Start Block"), c.cipher) << c.text;
        EXPECT_EQ(DecryptText(c.cipher, c.key), c.text) << c.text;
    }
}

TEST(TextCipher, PagesFileEnvelope) {
    const std::string xml = "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Package\"/>\r\n</TEMPLATES>";
    const std::string file =
        "ENC 7239\r\n"
        "frBjJ24aqDOJDfhpG1ztLszWlDAyg+UJWZ20iX+XCk4-aVuPdybz399N1e6SWZxMViLcQAQ2tIYGEqLH3JvjbE";
    // The envelope is "ENC", the checksum, CR LF, then the sealed text.
    EXPECT_EQ(EncryptPagesText(xml, "9A7C0D4"), file);

    std::string plain;
    ASSERT_TRUE(DecryptPagesText(file, "9A7C0D4", &plain));
    EXPECT_EQ(plain, xml);
    // As read through LoadTextFromFile: every line ends in CR LF.
    ASSERT_TRUE(DecryptPagesText(file + "\r\n", "9A7C0D4", &plain));
    EXPECT_EQ(plain, xml);

    std::string damaged = file;
    // Offset 4 is just after "ENC ", so this changes the checksum, and a checksum that does not
    // match fails the decrypt.
    damaged.replace(4, 4, "7240"); // checksum off by one
    EXPECT_FALSE(DecryptPagesText(damaged, "9A7C0D4", &plain));
    EXPECT_FALSE(DecryptPagesText("ENC 7239", "9A7C0D4", &plain)); // no line break
    // The checksum matches but the text cannot be deciphered.
    EXPECT_FALSE(DecryptPagesText("ENC " + TextChecksum("short") + "\r\nshort\r\n", "9A7C0D4", &plain));

    // The old form without checksum, and plain XML.
    ASSERT_TRUE(DecryptPagesText("ENC\r\n" + EncryptLongText(xml, "9A7C0D4"), "9A7C0D4", &plain));
    EXPECT_EQ(plain, xml);
    ASSERT_TRUE(DecryptPagesText(xml, "9A7C0D4", &plain));
    EXPECT_EQ(plain, xml);
}

TEST(TextCipher, LengthsOfPiecesAndLines) {
    EXPECT_EQ(EncryptText("", "KeyPlot"), "");
    EXPECT_EQ(DecryptText("", "KeyPlot"), "");
    EXPECT_EQ(EncryptLongText("", "KeyPlot"), "");
    EXPECT_EQ(DecryptLongText("", "KeyPlot"), "");
    // One byte seals to 22 characters, 16 bytes to 43 and 80 bytes to 128; the same text with the
    // same key always gives the same output.
    EXPECT_EQ(EncryptText("x", "KeyPlot").size(), 22u);
    EXPECT_EQ(EncryptText(std::string(16, 'x'), "KeyPlot").size(), 43u);
    EXPECT_EQ(EncryptText(std::string(80, 'x'), "KeyPlot").size(), 128u);
    EXPECT_EQ(EncryptText("same", "KeyPlot"), EncryptText("same", "KeyPlot"));

    const std::string long81 = EncryptLongText(std::string(81, 'x'), "KeyPlot");
    // 81 bytes split into an 80-byte line and a 1-byte line: 128 + 2 for CR LF + 22 = 152
    // characters.
    ASSERT_EQ(long81.size(), 128u + 2 + 22);
    EXPECT_EQ(long81, EncryptText(std::string(80, 'x'), "KeyPlot") + "\r\n" + EncryptText("x", "KeyPlot"));
    EXPECT_EQ(DecryptLongText(long81, "KeyPlot"), std::string(81, 'x'));

    struct Case {
        size_t length, lines;
    };
    for (const Case c : {Case{0, 0}, Case{80, 1}, Case{160, 2}, Case{161, 3}}) {
        const std::string sealed = EncryptLongText(std::string(c.length, 'y'), "9A7C0D4");
        size_t breaks = 0;
        for (size_t at = sealed.find("\r\n"); at != std::string::npos; at = sealed.find("\r\n", at + 2))
            ++breaks;
        // A non-empty text has one more line than it has line breaks: 80 bytes make one line, 160
        // make two full lines, and 161 need a third.
        EXPECT_EQ(c.length ? breaks + 1 : 0, c.lines) << c.length;
    }
}

TEST(TextCipher, LongTextLinesSplitAtAnyLineBreak) {
    const std::string a = EncryptText(std::string(80, 'a'), "KeyPlot");
    const std::string b = EncryptText("bc", "KeyPlot");
    const std::string expected = std::string(80, 'a') + "bc";
    for (const char* br : {"\r\n", "\n", "\r"})
        EXPECT_EQ(DecryptLongText(a + br + b, "KeyPlot"), expected) << br;
    EXPECT_EQ(DecryptLongText(a + "\r\n\r\n" + b + "\r\n", "KeyPlot"), expected); // empty lines
    // A line too short to be a sealed piece throws EInputError instead of decrypting to garbage.
    EXPECT_THROW(DecryptLongText(a + "\r\nshort", "KeyPlot"), EInputError);
}

TEST(TextCipher, RandomBytesRoundTripThroughTheEnvelope) {
    std::mt19937 random(20240611);
    for (size_t length = 0; length <= 1000; ++length) {
        std::string bytes(length, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        const std::string sealed = EncryptLongText(bytes, "3B7D02C58F4A");
        EXPECT_EQ(DecryptLongText(sealed, "3B7D02C58F4A"), bytes) << length;
    }
}

TEST(TextCipher, WrongKeyGivesNoErrorButOtherText) {
    const std::string sealed = EncryptText("password", "KeyPlot");
    // A wrong key is not detected; decryption simply gives different text.
    EXPECT_NE(DecryptText(sealed, "KeyPlot2"), "password");
}

TEST(TextCipher, ChecksumSumsBytes) {
    // The checksum is the decimal sum of the unsigned bytes: "abc" is 97+98+99 = 294, an added
    // space brings it to 326, and two 0xFF bytes give 510.
    EXPECT_EQ(TextChecksum(""), "0");
    EXPECT_EQ(TextChecksum("abc"), "294");
    EXPECT_EQ(TextChecksum("abc "), "326");
    EXPECT_EQ(TextChecksum("\xff\xff"), "510");
    // Past the 32-bit range the sum goes on in 64 bits.
    EXPECT_EQ(TextChecksum(std::string(8421505, '\xff')), "2147483775");
}

TEST(TextCipher, MarkedTextOfCataloguesAndQueryFiles) {
    const std::string text = "<METRICS>\r\n</METRICS>\r\n";
    const std::string sealed = EncryptMarkedText(text, "3B7D02C58F4A");
    // Marked text starts with "ENC" and CR LF. Decryption also accepts a trailing CR LF, returns
    // unmarked text as it is and throws on a damaged body.
    EXPECT_EQ(sealed.substr(0, 5), "ENC\r\n");
    EXPECT_EQ(DecryptMarkedText(sealed, "3B7D02C58F4A"), text);
    EXPECT_EQ(DecryptMarkedText(sealed + "\r\n", "3B7D02C58F4A"), text);
    // A text that was not normalised to CR LF loses only its marker line.
    EXPECT_EQ(DecryptMarkedText("ENC\n" + sealed.substr(5), "3B7D02C58F4A"), text);
    EXPECT_EQ(DecryptMarkedText(text, "3B7D02C58F4A"), text); // plain stays plain
    EXPECT_THROW(DecryptMarkedText("ENC\r\nbroken", "3B7D02C58F4A"), EInputError);
}

} // namespace
} // namespace zt

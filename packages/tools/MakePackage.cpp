// Build tool for the package archives: the pieces a ".zpk" is made of, each protected or
// enciphered with the defaults the console reads them with.
//   MakePackage archive <archive> <file>...   a zip archive of the files (by bare name), every
//                                             entry encrypted (AES-256) with the package password
//   MakePackage empty-archive <archive>       a zip archive without entries
//   MakePackage pages <plain XML> <pages file> the enciphered pages file of an XML page set
//   MakePackage icon <bitmap> <size>          a size x size icon (24-bit BMP, purple background)
#include "common/RegKeys.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& text) {
    std::fprintf(stderr, "MakePackage: %s\n", text.c_str());
    return 1;
}

std::string BareName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int MakeArchive(const std::string& target, const std::vector<std::string>& files) {
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        return Fail("this libzip cannot write AES-encrypted entries");
    std::remove(target.c_str());
    int code = 0;
    zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        return Fail("cannot create " + target + " (libzip error " + std::to_string(code) + ")");
    for (const std::string& file : files) {
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(archive, BareName(file).c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, zt::PackagePasswordDefault) != 0) {
            const std::string error = zip_strerror(archive);
            if (source && index < 0)
                zip_source_free(source);
            zip_discard(archive);
            return Fail(file + ": " + error);
        }
    }
    if (zip_close(archive) != 0) {
        const std::string error = zip_strerror(archive);
        zip_discard(archive);
        return Fail(target + ": " + error);
    }
    return 0;
}

int Write(const std::string& target, const std::string& bytes) {
    std::string error;
    return zt::WriteFileAtomic(target, bytes, &error) ? 0 : Fail(target + ": " + error);
}

// libzip leaves no file for an archive without entries; the end record alone is one.
int MakeEmptyArchive(const std::string& target) {
    std::string record = "PK\x05\x06";
    record.append(18, '\0');
    return Write(target, record);
}

int MakePages(const std::string& plainFile, const std::string& target) {
    std::string plain, error;
    if (!zt::ReadFileBytes(plainFile, plain, &error))
        return Fail(plainFile + ": " + error);
    std::string text = zt::CrLfLines(plain);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return Write(target, zt::CrLfLines(zt::EncryptPagesText(text, zt::PagesFileKeyDefault)));
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// A small monitor: grey case, blue screen, grey stand, on purple (the transparent colour).
std::uint32_t IconPixel(int x, int y, int size) {
    const std::uint32_t purple = 0x800080, grey = 0x808080, dark = 0x404040, blue = 0x3070d0;
    const int unit = size / 16;
    const int left = 1 * unit, right = 15 * unit, top = 2 * unit, bottom = 11 * unit;
    const bool inCase = x >= left && x < right && y >= top && y < bottom;
    const bool inScreen = x >= left + unit && x < right - unit && y >= top + unit && y < bottom - unit;
    const bool inNeck = x >= 7 * unit && x < 9 * unit && y >= bottom && y < 13 * unit;
    const bool inFoot = x >= 4 * unit && x < 12 * unit && y >= 13 * unit && y < 14 * unit;
    if (inScreen)
        return blue;
    if (inCase)
        return grey;
    if (inNeck || inFoot)
        return dark;
    return purple;
}

int MakeIcon(const std::string& target, int size) {
    if (size < 16 || size % 16 != 0 || size > 256)
        return Fail("an icon is 16, 32, ... or 256 pixels wide");
    const int stride = (3 * size + 3) & ~3;
    const std::uint32_t pixels = std::uint32_t(stride * size);
    std::string bmp = "BM";
    PutLittleEndian(bmp, 54 + pixels, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 54, 4);
    for (std::uint32_t field : {40u, std::uint32_t(size), std::uint32_t(size)})
        PutLittleEndian(bmp, field, 4);
    PutLittleEndian(bmp, 1, 2);  // planes
    PutLittleEndian(bmp, 24, 2); // bits per pixel
    for (std::uint32_t field : {0u, pixels, 2835u, 2835u, 0u, 0u})
        PutLittleEndian(bmp, field, 4);
    for (int row = size - 1; row >= 0; --row) { // bottom row first
        std::string line;
        for (int x = 0; x < size; ++x)
            PutLittleEndian(line, IconPixel(x, row, size), 3); // blue, green, red
        line.resize(size_t(stride), '\0');
        bmp += line;
    }
    return Write(target, bmp);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "archive")
        return MakeArchive(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() == 2 && args[0] == "empty-archive")
        return MakeEmptyArchive(args[1]);
    if (args.size() == 3 && args[0] == "pages")
        return MakePages(args[1], args[2]);
    if (args.size() == 3 && args[0] == "icon")
        return MakeIcon(args[1], std::atoi(args[2].c_str()));
    std::fprintf(stderr, "usage: MakePackage archive <archive> <file>... | empty-archive <archive> |\n"
                         "       pages <plain XML> <pages file> | icon <bitmap> <size>\n");
    return 2;
}

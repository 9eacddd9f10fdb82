/*
 * Finds a file's media type from its bytes first, and from its name only when the bytes match no
 * known image. One function compares the opening bytes with the image signatures in turn and
 * returns an empty string when none fits; the other takes that empty answer as its cue to look up
 * the extension.
 */
#include "vantled/links/LinkFileTypes.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace link_files {

namespace {

// Content shorter than the prefix is unequal to it, since substr stops at the end of the content.
bool startsWith(std::string_view content, std::string_view prefix)
{
    return content.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string imageType(std::string_view content)
{
    using namespace std::string_view_literals;
    if (startsWith(content, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (startsWith(content, "\xff\xd8\xff"sv))
        return "image/jpeg";
    if (startsWith(content, "GIF87a"sv) || startsWith(content, "GIF89a"sv))
        return "image/gif";
    if (content.size() >= 12 && startsWith(content, "RIFF"sv) && content.substr(8, 4) == "WEBP"sv)
        return "image/webp";
    // "BM", the file's size, four reserved bytes, then where the pixels start: past the 14-byte
    // header and a header of the picture (12 bytes at least).
    if (content.size() >= 26 && startsWith(content, "BM"sv)) {
        // Without the unsigned char step, a byte of 0x80 or more could be sign-extended and spoil
        // the upper bits.
        const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(content[i])); };
        const uint32_t pixels = byte(10) | byte(11) << 8 | byte(12) << 16 | byte(13) << 24;
        const uint32_t header = byte(14) | byte(15) << 8 | byte(16) << 16 | byte(17) << 24;
        // Two letters are a weak signature, so the numbers must fit too. Pixels at 54 with a
        // header of 40 pass; a text with four spaces at offset 14 gives 0x20202020, far above 124.
        if (pixels >= 26 && header >= 12 && header <= 124)
            return "image/bmp";
    }
    // The sv suffix counts the zero byte; as a C string "MM\0*" would end after "MM".
    if (startsWith(content, "II*\0"sv) || startsWith(content, "MM\0*"sv))
        return "image/tiff";
    // An ISO media file whose brand is one of HEIF's.
    if (content.size() >= 12 && content.substr(4, 4) == "ftyp"sv) {
        const std::string_view brand = content.substr(8, 4);
        for (std::string_view heif : {"heic"sv, "heix"sv, "hevc"sv, "hevx"sv, "heim"sv, "heis"sv, "mif1"sv, "msf1"sv})
            if (brand == heif)
                return "image/heic";
    }
    return {};
}

std::string typeOf(const std::string &name, std::string_view content)
{
    if (std::string image = imageType(content); !image.empty())
        return image;
    const size_t dot = name.find_last_of('.');
    // "notes.old.TXT" gives "txt"; a name without a dot gives an empty extension, which no entry
    // matches.
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char *, const char *> types[] = {
        {"txt", "text/plain"},        {"md", "text/markdown"},    {"csv", "text/csv"},        {"html", "text/html"},
        {"json", "application/json"}, {"pdf", "application/pdf"}, {"zip", "application/zip"},
    };
    for (const auto &[known, type] : types)
        if (extension == known)
            return type;
    return "application/octet-stream";
}

} // namespace link_files

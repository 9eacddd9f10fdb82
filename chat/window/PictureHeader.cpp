#include "chat/window/PictureHeader.h"

namespace {

quint32 bigEndian16(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

quint32 bigEndian32(const QByteArray &b, qsizetype at)
{
    return (bigEndian16(b, at) << 16) | bigEndian16(b, at + 2);
}

quint32 littleEndian16(const QByteArray &b, qsizetype at)
{
    return quint8(b[at]) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 littleEndian24(const QByteArray &b, qsizetype at)
{
    return littleEndian16(b, at) | (quint32(quint8(b[at + 2])) << 16);
}

std::optional<PictureHeader> sized(PictureHeader::Format format, quint32 width, quint32 height)
{
    // Sizes beyond what a QSize holds are refused like empty ones.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return std::nullopt;
    return PictureHeader{format, QSize(int(width), int(height))};
}

std::optional<PictureHeader> png(const QByteArray &b)
{
    // The signature, then the IHDR chunk first: its length, its type, width and height.
    if (b.size() < 24 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return std::nullopt;
    return sized(PictureHeader::Format::png, bigEndian32(b, 16), bigEndian32(b, 20));
}

std::optional<PictureHeader> gif(const QByteArray &b)
{
    // The logical screen's width and height follow the six bytes of the signature.
    if (b.size() < 10 || !(b.startsWith("GIF87a") || b.startsWith("GIF89a")))
        return std::nullopt;
    return sized(PictureHeader::Format::gif, littleEndian16(b, 6), littleEndian16(b, 8));
}

std::optional<PictureHeader> webp(const QByteArray &b)
{
    if (b.size() < 30 || !b.startsWith("RIFF") || b.mid(8, 4) != "WEBP")
        return std::nullopt;
    const QByteArray chunk = b.mid(12, 4);
    if (chunk == "VP8 ") {
        // Lossy: a key frame's start code, then 14 bits each of width and height.
        if (quint8(b[23]) != 0x9d || quint8(b[24]) != 0x01 || quint8(b[25]) != 0x2a)
            return std::nullopt;
        return sized(PictureHeader::Format::webp, littleEndian16(b, 26) & 0x3fff, littleEndian16(b, 28) & 0x3fff);
    }
    if (chunk == "VP8L") {
        // Lossless: a signature byte, then 14 bits each of width - 1 and height - 1.
        if (quint8(b[20]) != 0x2f)
            return std::nullopt;
        const quint32 bits = quint32(quint8(b[21])) | quint32(quint8(b[22])) << 8 | quint32(quint8(b[23])) << 16
            | quint32(quint8(b[24])) << 24;
        return sized(PictureHeader::Format::webp, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (chunk == "VP8X") {
        // Extended: 24 bits each of the canvas's width - 1 and height - 1.
        return sized(PictureHeader::Format::webp, littleEndian24(b, 24) + 1, littleEndian24(b, 27) + 1);
    }
    return std::nullopt;
}

std::optional<PictureHeader> jpeg(const QByteArray &b)
{
    if (b.size() < 4 || quint8(b[0]) != 0xff || quint8(b[1]) != 0xd8)
        return std::nullopt;
    // The segments up to the first frame header, whose height and width are the picture's.
    qsizetype at = 2;
    while (at + 1 < b.size()) {
        if (quint8(b[at]) != 0xff)
            return std::nullopt;
        const quint8 marker = quint8(b[at + 1]);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        // Markers that stand alone: restart markers, TEM, a second start of image.
        if ((marker >= 0xd0 && marker <= 0xd8) || marker == 0x01)
            continue;
        // The end of the image or the scan before any frame header: no size.
        if (marker == 0xd9 || marker == 0xda || at + 2 > b.size())
            return std::nullopt;
        const quint32 length = bigEndian16(b, at);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Precision, then height and width.
            if (length < 7 || at + 7 > b.size())
                return std::nullopt;
            return sized(PictureHeader::Format::jpeg, bigEndian16(b, at + 5), bigEndian16(b, at + 3));
        }
        at += qsizetype(length);
    }
    return std::nullopt;
}

} // namespace

std::optional<PictureHeader> PictureHeader::read(const QByteArray &bytes)
{
    for (const auto reader : {png, jpeg, gif, webp})
        if (auto header = reader(bytes))
            return header;
    return std::nullopt;
}

QByteArray PictureHeader::readerFormat() const
{
    switch (format) {
    case Format::png:
        return QByteArrayLiteral("png");
    case Format::jpeg:
        return QByteArrayLiteral("jpeg");
    case Format::gif:
        return QByteArrayLiteral("gif");
    case Format::webp:
        return QByteArrayLiteral("webp");
    }
    return {};
}

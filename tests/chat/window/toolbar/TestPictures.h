#pragma once

// Picture bytes for the tests of chat pictures: plain PNGs of a size, and a well-formed PNG header
// that declares a huge size.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace test_pictures {

inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian(QByteArray &data, int at, quint32 value)
{
    for (int b = 0; b < 4; ++b)
        data[at + b] = char((value >> (24 - 8 * b)) & 0xff);
}

// The picture in another format Qt writes ("JPEG", "GIF" cannot be written, "WEBP", "BMP", ...).
inline QByteArray encoded(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A GIF of one frame that declares `width` × `height` for its screen and its frame but carries no
// pixel data: 26 bytes.
inline QByteArray bareGif(quint16 width, quint16 height)
{
    QByteArray data("GIF89a");
    const auto little = [&data](quint16 v) {
        data.append(char(v & 0xff));
        data.append(char(v >> 8));
    };
    little(width);
    little(height);
    data.append("\0\0\0", 3); // no colour table, background, aspect
    data.append(',');
    little(0);
    little(0);
    little(width);
    little(height);
    data.append("\0\2\0;", 4); // no local table, code size 2, no data, the end
    return data;
}

// A well-formed PNG header that declares 60000 × 60000 pixels; the pixels never follow.
inline QByteArray hugePngHeader()
{
    QByteArray data = png(1, 1);
    // The IHDR chunk: type at 12, width and height at 16 and 20, its CRC at 29.
    putBigEndian(data, 16, 60000);
    putBigEndian(data, 20, 60000);
    putBigEndian(data, 29, crc32(data.mid(12, 17)));
    return data;
}

} // namespace test_pictures

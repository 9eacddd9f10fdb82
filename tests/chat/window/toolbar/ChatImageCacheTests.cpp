// Decoding chat pictures: the declared size is checked before any decoding, thumbnails are
// reduced, and decoded images are kept by key.

#include "chat/window/ChatPictureFiles.h"
#include "chat/transcript/views/ChatImageCache.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray &data, int at, quint32 value)
{
    for (int b = 0; b < 4; ++b)
        data[at + b] = char((value >> (24 - 8 * b)) & 0xff);
}

// A well-formed PNG header that declares 60000 × 60000 pixels; the pixels never follow.
QByteArray hugePngHeader()
{
    QByteArray data = png(1, 1);
    // The IHDR chunk: type at 12, width and height at 16 and 20, its CRC at 29.
    putBigEndian(data, 16, 60000);
    putBigEndian(data, 20, 60000);
    putBigEndian(data, 29, crc32(data.mid(12, 17)));
    return data;
}

} // namespace

TEST(ChatImageCache, SizesAreCheckedBeforeDecoding)
{
    {
        QByteArray header = hugePngHeader();
        QBuffer buffer(&header);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_EQ(QImageReader(&buffer).size(), QSize(60000, 60000)) << "the header declares its size";
    }
    EXPECT_EQ(ChatImageCache::decode(png(40, 20)).size(), QSize(40, 20));
    EXPECT_EQ(ChatImageCache::decode(png(1440, 360)).size(), QSize(720, 180)) << "reduced to 720 on the longer side";
    EXPECT_TRUE(ChatImageCache::decode(hugePngHeader()).isNull()) << "60000 × 60000 is refused from its header";
    EXPECT_TRUE(ChatImageCache::decode(QByteArray("not an image")).isNull());
    EXPECT_TRUE(ChatImageCache::decode(QByteArray()).isNull());
}

TEST(ChatImageCache, DecodedPicturesAreKeptByKey)
{
    ChatImageCache cache;
    const ChatPicture picture{QStringLiteral("image/png"), ChatPicture::Base64{QString::fromLatin1(png(8, 8).toBase64())}};
    EXPECT_FALSE(cache.contains(pictureKey(picture)));
    EXPECT_EQ(cache.image(picture).size(), QSize(8, 8));
    EXPECT_TRUE(cache.contains(pictureKey(picture)));
    const ChatPicture bad{QStringLiteral("image/png"), ChatPicture::Base64{QStringLiteral("bm90IGFuIGltYWdl")}};
    EXPECT_TRUE(cache.image(bad).isNull());
    EXPECT_FALSE(cache.contains(pictureKey(bad))) << "failures are not kept";
}

// Decoding chat pictures: the declared size is checked before any decoding, thumbnails are
// reduced, and decoded images are kept by key.

#include "chat/window/ChatPictureFiles.h"
#include "chat/transcript/views/ChatImageCache.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace test_pictures;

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

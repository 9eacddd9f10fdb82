// Decoding chat pictures: only four formats, read from the bytes; the declared size is checked
// before any decoding, within a time budget; thumbnails are reduced, and decoded images are kept
// by key.

#include "chat/window/ChatPictureFiles.h"
#include "chat/window/PictureHeader.h"
#include "chat/transcript/views/ChatImageCache.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

using namespace test_pictures;

// A plain 40 × 20 picture comes back at its own size, so the bound of 720 only shrinks and never
// enlarges.
TEST(ChatImageCache, SizesAreCheckedBeforeDecoding)
{
    {
        QByteArray header = hugePngHeader();
        QBuffer buffer(&header);
        buffer.open(QIODevice::ReadOnly);
        // This shows that Qt itself accepts the patched header, CRC included. The refusal below
        // therefore comes from the declared size and not from a damaged file.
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
    // The key is asked for before and after image(), which shows that fetching the picture is what
    // fills the cache.
    EXPECT_FALSE(cache.contains(pictureKey(picture)));
    EXPECT_EQ(cache.image(picture).size(), QSize(8, 8));
    EXPECT_TRUE(cache.contains(pictureKey(picture)));
    const ChatPicture bad{QStringLiteral("image/png"), ChatPicture::Base64{QStringLiteral("bm90IGFuIGltYWdl")}};
    EXPECT_TRUE(cache.image(bad).isNull());
    EXPECT_FALSE(cache.contains(pictureKey(bad))) << "failures are not kept";
}

TEST(ChatImageCache, OnlyPngJpegGifAndWebpAreDecodedWhateverTheDeclaredType)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                           "<rect width='40' height='20' fill='red'/></svg>";
    // The expected size also chooses the check: QSize() counts as empty and stands for a null
    // image.
    struct Case {
        const char *name;
        QByteArray bytes;
        QSize decoded; // empty: refused
    };
    const Case cases[] = {
        {"png", png(40, 20), QSize(40, 20)},
        {"jpeg", encoded(40, 20, "JPEG"), QSize(40, 20)},
        {"gif", bareGif(40, 20), QSize(40, 20)},
        {"webp", encoded(40, 20, "WEBP"), QSize(40, 20)},
        {"svg", svg, QSize()},
        {"bmp", encoded(40, 20, "BMP"), QSize()},
        {"xpm", encoded(4, 2, "XPM"), QSize()},
        {"tiff", encoded(40, 20, "TIFF"), QSize()},
    };
    for (const Case &c : cases) {
        // Qt gives no bytes for a format it has no writer for, and empty bytes decode to a null
        // image. Without this check a refused format would pass without having been tried.
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name << " could not be made";
        const QImage image = ChatImageCache::decode(c.bytes);
        if (c.decoded.isEmpty())
            EXPECT_TRUE(image.isNull()) << c.name << " was decoded";
        else
            EXPECT_EQ(image.size(), c.decoded) << c.name;
        // The type a daemon declares changes nothing.
        const ChatPicture declared{QStringLiteral("image/png"), ChatPicture::Bytes{c.bytes}};
        // A new cache for each case, so no image kept from an earlier one can answer. Only the
        // bytes differ between cases, as all are declared as PNG.
        EXPECT_EQ(ChatImageCache().image(declared).isNull(), c.decoded.isEmpty()) << c.name << " sent as image/png";
    }
}

TEST(ChatImageCache, APictureLinkingToAPipeIsRefusedAtOnce)
{
    // An SVG whose image is a pipe nobody writes to: a reader that follows the link waits for good.
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("never")));
    // Without the pipe the link would lead nowhere and a quick refusal would prove nothing, so the
    // test stops here if it can't be made.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='8' height='8'><image width='8' height='8' xlink:href='"
        + fifo + "'/></svg>";
    // Decoding runs on its own thread so that the wait can be bounded. The lambda holds its own
    // copy of the bytes.
    auto decoded = std::async(std::launch::async, [svg] { return ChatImageCache::decode(svg); });
    const bool finished = decoded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The future of std::async waits for its thread when destroyed. A stuck reader must therefore
    // be released before the assertion below returns from the test. Opening the writing end and
    // closing it gives the reader an end of file; O_NONBLOCK makes the open fail instead of
    // waiting when nobody is reading.
    if (!finished) {
        // Lets a reader stuck on the pipe go, so that the test ends.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    ASSERT_TRUE(finished) << "decoding waited on the pipe";
    EXPECT_TRUE(decoded.get().isNull());
}

TEST(ChatImageCache, ThumbnailsKeepTheirBoundWhereTheReaderCannotScale)
{
    // The GIF reader decodes at full size whatever it is asked: the thumbnail is reduced after.
    const QImage wide = ChatImageCache::decode(bareGif(11478, 26));
    // 26 × 720 / 11478 is about 1.6, and the height expected below is 1. The turned picture gives
    // the same numbers the other way round.
    ASSERT_FALSE(wide.isNull());
    EXPECT_EQ(wide.width(), 720);
    EXPECT_EQ(wide.height(), 1) << "never reduced to nothing";
    EXPECT_EQ(ChatImageCache::decode(bareGif(26, 11478)).size(), QSize(1, 720));
    EXPECT_TRUE(ChatImageCache::decode(bareGif(0, 26)).isNull()) << "no declared size";
}

TEST(ChatImageCache, DecodingStopsWhenItsTimeIsUp)
{
    const QByteArray picture = png(1200, 900);
    int reads = 0;
    // Answers false the first time it is asked and true from the second on, so the time runs out
    // after decoding has begun.
    const auto afterFirstRead = [&reads] { return ++reads > 1; };
    EXPECT_TRUE(ChatImageCache::decode(picture, 720, afterFirstRead).isNull());
    // A null image alone could also mean an early refusal. More than one question shows that
    // decoding got as far as its budget.
    EXPECT_GT(reads, 1) << "the budget was asked while reading";
    // The same picture with time to spare: 1200 is reduced to 720, a factor of 0.6, so 900 becomes
    // 540.
    EXPECT_EQ(ChatImageCache::decode(picture, 720, [] { return false; }).size(), QSize(720, 540));
    // One byte over the limit, with a whole valid PNG at the front, so only the length can be the
    // reason for refusal. The replacement swaps equal lengths and keeps the total size.
    QByteArray tooLarge(ChatPictureFiles::maxBytes + 1, '\0');
    tooLarge.replace(0, picture.size(), picture);
    EXPECT_TRUE(ChatImageCache::decode(tooLarge).isNull()) << "more bytes than any picture is refused unread";
}

TEST(PictureHeader, FormatAndDeclaredSizeFromTheFirstBytes)
{
    using F = PictureHeader::Format;
    // The segment goes in at 2, just after the start marker. Its stated length of 16 counts the
    // two length bytes and the 14 bytes of filling, but not the marker before them.
    QByteArray exifFirst = encoded(33, 17, "JPEG");
    // An APP1 segment of 16 bytes before the frame header, as cameras write.
    exifFirst.insert(2, QByteArray("\xff\xe1\x00\x10", 4) + QByteArray(14, 'x'));
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<PictureHeader> header;
    };
    // Width and height differ so that a swap would show. The PNG cut to 20 bytes still holds its
    // width, at 16 to 19, but not its height, which starts at 20.
    const Case cases[] = {
        {"png", png(33, 17), PictureHeader{F::png, QSize(33, 17)}},
        {"huge png", hugePngHeader(), PictureHeader{F::png, QSize(60000, 60000)}},
        {"jpeg", encoded(33, 17, "JPEG"), PictureHeader{F::jpeg, QSize(33, 17)}},
        {"jpeg after exif", exifFirst, PictureHeader{F::jpeg, QSize(33, 17)}},
        {"gif", bareGif(33, 17), PictureHeader{F::gif, QSize(33, 17)}},
        {"webp", encoded(33, 17, "WEBP"), PictureHeader{F::webp, QSize(33, 17)}},
        {"svg", QByteArray("<svg width='3' height='3'/>"), std::nullopt},
        {"png cut short", png(33, 17).left(20), std::nullopt},
        {"jpeg without frame", QByteArray("\xff\xd8\xff\xd9", 4), std::nullopt},
        {"gif of no size", bareGif(0, 0), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PictureHeader::read(c.bytes), c.header) << c.name;
    // Lossless and extended WebP: the sizes are stored less one.
    QByteArray lossless("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f", 21);
    // Width less one takes the low 14 bits and height less one the next 14: 32 | (16 << 14) =
    // 262176, appended lowest byte first as 20 00 04 00 in hex.
    const quint32 bits = (33 - 1) | (quint32(17 - 1) << 14);
    for (int i = 0; i < 4; ++i)
        lossless.append(char((bits >> (8 * i)) & 0xff));
    lossless.append(QByteArray(8, '\0'));
    EXPECT_EQ(PictureHeader::read(lossless), (PictureHeader{F::webp, QSize(33, 17)}));
    QByteArray extended("RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0", 24);
    // Here each side takes three bytes, lowest first: 0x20 is 32 for a width of 33, and 0x10 is 16
    // for a height of 17.
    extended.append(QByteArray("\x20\0\0\x10\0\0", 6));
    EXPECT_EQ(PictureHeader::read(extended), (PictureHeader{F::webp, QSize(33, 17)}));
}

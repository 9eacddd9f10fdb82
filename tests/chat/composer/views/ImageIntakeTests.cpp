// Reading images for the composer: downscaled, PNG kept as PNG and the rest made JPEG, and
// files too big or images with too many pixels refused with a clear sentence instead of decoded.

#include "chat/composer/views/AttachmentThumbnail.h"
#include "chat/composer/views/ComposerIntake.h"
#include "chat/composer/views/ImageIntake.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims a huge picture: decoding it would take gigabytes.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encoded(picture(4, 4), "png");
    // The IHDR chunk starts after the 8-byte signature: length(4) "IHDR"(4) width(4) height(4) ...
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

TEST(ImageIntake, PreparesImagesForSending)
{
    const struct {
        QByteArray bytes;
        QString mimeType;
        QSize size;
    } cases[] = {
        {encoded(picture(800, 600), "png"), "image/png", {800, 600}},
        {encoded(picture(4000, 3000), "png"), "image/png", {1568, 1176}},
        {encoded(picture(300, 2000), "bmp"), "image/jpeg", {235, 1568}},
        {encoded(picture(50, 40), "jpeg"), "image/jpeg", {50, 40}},
        // TIFF (a screenshot tool's copy) and WebP (a browser's) become JPEG.
        {encoded(picture(64, 48), "tiff"), "image/jpeg", {64, 48}},
        {encoded(picture(640, 480), "webp"), "image/jpeg", {640, 480}},
    };
    for (const char *format : {"tiff", "webp"})
        ASSERT_FALSE(encoded(picture(4, 4), format).isEmpty()) << format << ": the image format plugins are missing";
    for (const auto &c : cases) {
        const auto prepared = ImageIntake::prepare(ImageSource{c.bytes, {}});
        ASSERT_TRUE(prepared.image) << c.mimeType.toStdString();
        EXPECT_EQ(prepared.image->mimeType, c.mimeType);
        EXPECT_EQ(QImage::fromData(prepared.image->data).size(), c.size);
    }
}

TEST(ImageIntake, RefusesWhatItCannotOrShouldNotDecode)
{
    QTemporaryDir dir;
    const auto refused = [](const ImageSource &source) { return ImageIntake::prepare(source); };

    auto notImage = refused(ImageSource{"plain words, no picture", {}});
    EXPECT_FALSE(notImage.image);
    EXPECT_EQ(notImage.problem, QStringLiteral("That file isn't an image Vantle can send."));

    auto bomb = refused(ImageSource{pngClaiming(60000, 60000), {}});
    EXPECT_FALSE(bomb.image);
    EXPECT_EQ(bomb.problem, ImagePreparation::tooManyPixels());

    // A file over the byte cap is not read at all.
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(ImagePreparation::maxSourceBytes + 1));
    huge.close();
    auto tooBig = refused(ImageSource{{}, huge.fileName()});
    EXPECT_FALSE(tooBig.image);
    EXPECT_EQ(tooBig.problem, ImagePreparation::tooLarge());

    // A file gone meanwhile is left out without a word.
    auto gone = refused(ImageSource{{}, dir.filePath("gone.png")});
    EXPECT_FALSE(gone.image);
    EXPECT_FALSE(gone.problem);
}

TEST(ImageIntake, APasteTakesTheFirstOfferedImageThatDecodes)
{
    const QByteArray jpeg = encoded(picture(30, 20), "jpeg");
    const QByteArray png = encoded(picture(10, 10), "png");
    // A TIFF this system cannot read gives way to the JPEG offered after it.
    QMimeData broken;
    broken.setData(QStringLiteral("image/tiff"), "II*\0 not a picture");
    broken.setData(QStringLiteral("image/jpeg"), jpeg);
    EXPECT_EQ(ComposerIntake::offeredImage(broken), jpeg);
    // PNG is preferred when it reads.
    QMimeData both;
    both.setData(QStringLiteral("image/jpeg"), jpeg);
    both.setData(QStringLiteral("image/png"), png);
    EXPECT_EQ(ComposerIntake::offeredImage(both), png);
    // Nothing readable: no image, so the text is pasted.
    QMimeData none;
    none.setData(QStringLiteral("image/png"), "garbage");
    none.setText(QStringLiteral("words"));
    EXPECT_EQ(ComposerIntake::offeredImage(none), std::nullopt);
}

TEST(AttachmentThumbnail, DecodesSmallAndLeavesNonImagesBlank)
{
    EXPECT_EQ(AttachmentThumbnail::decode(encoded(picture(1000, 500), "png")).size(), QSize(168, 84));
    EXPECT_TRUE(AttachmentThumbnail::decode("not an image").isNull());
    EXPECT_TRUE(AttachmentThumbnail::decode(pngClaiming(60000, 60000)).isNull());
}

} // namespace

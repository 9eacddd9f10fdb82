/*
 * Turns a file or raw bytes into an attachment ready to send, or into a message saying why that
 * failed. prepare() checks byte size, format and pixel memory before decoding, then shrinks and
 * re-encodes the picture; it works on its own locals, so several runs can overlap. install() sets
 * the decoder's memory limit and then registers prepare() as the composer's preparer, run on Qt's
 * thread pool.
 */
#include "chat/composer/views/ImageIntake.h"

#include "chat/composer/ComposerBar.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

PreparedImage ImageIntake::prepare(const ImageSource &source)
{
    QByteArray bytes = source.data;
    if (!source.path.isEmpty()) {
        const QFileInfo info(source.path);
        if (info.isFile() && info.size() > ImagePreparation::maxSourceBytes)
            return {std::nullopt, ImagePreparation::tooLarge()};
        QFile file(source.path);
        if (!file.open(QIODevice::ReadOnly))
            return {}; // gone or not readable: left out without a word
        // Reads one byte beyond the cap, so the check below can tell a file exactly at the cap
        // from a longer one; this also catches a file that grew after its size was checked.
        bytes = file.read(ImagePreparation::maxSourceBytes + 1);
    }
    if (bytes.size() > ImagePreparation::maxSourceBytes)
        return {std::nullopt, ImagePreparation::tooLarge()};

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return {std::nullopt, ImagePreparation::notAnImage()};
    // The reader refuses to decode anything that would take more than the limit; say why.
    const QSize declared = reader.size();
    // Counted in 64 bits at four bytes a pixel: 40000 by 20000 gives 3,200,000,000 bytes, which
    // would overflow an int.
    if (declared.isValid()
        && qint64(declared.width()) * declared.height() * 4 > qint64(ImagePreparation::allocationLimitMB) * 1024 * 1024)
        return {std::nullopt, ImagePreparation::tooManyPixels()};
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::InvalidDataError && declared.isValid())
            return {std::nullopt, ImagePreparation::tooManyPixels()};
        return {std::nullopt, ImagePreparation::notAnImage()};
    }
    // Shrinks but never enlarges: an image twice the cap wide and one cap high ends up one cap
    // wide and half a cap high.
    const int longer = std::max(image.width(), image.height());
    if (longer > ImagePreparation::maxPixelSize)
        image = image.scaled(image.size() * (double(ImagePreparation::maxPixelSize) / longer), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    const bool png = format == "png";
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, png ? "png" : "jpeg");
    if (!png) {
        writer.setQuality(85);
        // JPEG has no alpha channel, so the image is made opaque first; PNG keeps its
        // transparency.
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(image))
        return {std::nullopt, ImagePreparation::notAnImage()};
    return {ImageAttachment{QUuid::createUuid(), png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"), out},
            std::nullopt};
}

void ImageIntake::install(QObject *bar)
{
    install(qobject_cast<ComposerBar *>(bar));
}

void ImageIntake::install(ComposerBar *bar)
{
    if (!bar)
        return;
    // This limit is process-wide: it holds for other QImageReader users too, not just for
    // prepare().
    QImageReader::setAllocationLimit(ImagePreparation::allocationLimitMB);
    bar->attachments().setImagePreparer([](ImageSource source) { return QtConcurrent::run(&ImageIntake::prepare, source); });
}

/*
 * Sorts drops and clipboard contents into files and images and passes them to the composer's
 * attachments. For a paste the order decides: local files first, then rich text, which is left to
 * the text field, then encoded image bytes, and last a bare picture object. offersAttachments
 * answers for a drag by URLs and format names alone, before any data is read. A false answer from
 * paste means nothing was attached.
 */
#include "chat/composer/views/ComposerIntake.h"

#include "chat/composer/ComposerBar.h"
#include "chat/composer/DroppedItems.h"
#include "chat/composer/FileAttachmentReader.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

namespace {
// The image types taken from a clipboard, in order of preference.
const QStringList imageTypes{QStringLiteral("image/png"),  QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
                             QStringLiteral("image/heic"), QStringLiteral("image/gif"),  QStringLiteral("image/webp")};

bool isRichText(const QMimeData &data)
{
    return data.hasFormat(QStringLiteral("text/rtf")) || data.hasFormat(QStringLiteral("application/rtf"))
        || data.hasFormat(QStringLiteral("text/richtext"));
}

QList<QUrl> fileURLs(const QList<QUrl> &urls)
{
    QList<QUrl> out;
    // Web links are dropped here, so a copied link does not count as a file.
    for (const auto &url : urls)
        if (url.isLocalFile())
            out.append(url);
    return out;
}
} // namespace

bool ComposerIntake::takeDrop(QObject *bar, const QList<QUrl> &urls, const QByteArray &imageData)
{
    auto *composer = qobject_cast<ComposerBar *>(bar);
    if (!composer)
        return false;
    QList<DroppedItem> items;
    for (const auto &url : urls)
        items.append(DroppedItem{url, false, std::nullopt});
    // Image data counts only when no URL came along, so a dropped file that also carries its
    // picture is not added twice.
    if (urls.isEmpty() && !imageData.isEmpty())
        items.append(DroppedItem{std::nullopt, false, imageData});
    return composer->attachments().takeDrop(items);
}

bool ComposerIntake::offersAttachments(const QList<QUrl> &urls, const QStringList &formats)
{
    const auto files = fileURLs(urls);
    // Local files outrank the formats: one file among folders is enough for true, while folders
    // alone give false even if an image format is offered.
    if (!files.isEmpty()) {
        for (const auto &url : files)
            if (FileAttachmentReader::isImageFile(url) || !QFileInfo(url.toLocalFile()).isDir())
                return true;
        return false;
    }
    return std::any_of(imageTypes.cbegin(), imageTypes.cend(), [&](const QString &t) { return formats.contains(t); });
}

std::optional<QByteArray> ComposerIntake::offeredImage(const QMimeData &data)
{
    for (const auto &type : imageTypes) {
        if (!data.hasFormat(type))
            continue;
        QByteArray bytes = data.data(type);
        // A type can be announced without data behind it; the next one is then tried.
        if (bytes.isEmpty())
            continue;
        // Only the header is read here; the whole picture is decoded once, when it is prepared.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The bytes go back in the type they were offered in, without being encoded again.
        if (QImageReader(&buffer).canRead())
            return bytes;
    }
    return std::nullopt;
}

bool ComposerIntake::paste(QObject *bar)
{
    return paste(bar, QGuiApplication::clipboard()->mimeData());
}

bool ComposerIntake::paste(QObject *bar, const QMimeData *data)
{
    auto *composer = qobject_cast<ComposerBar *>(bar);
    // The clipboard can return no data object at all, which ends here as nothing to attach.
    if (!composer || !data)
        return false;
    const auto files = fileURLs(data->urls());
    QList<QUrl> images;
    QList<QUrl> others;
    for (const auto &url : files) {
        // Tested before the folder check and collected apart, so the order changes: a.txt, b.png
        // is attached as b.png, a.txt.
        if (FileAttachmentReader::isImageFile(url))
            images.append(url);
        else if (!QFileInfo(url.toLocalFile()).isDir())
            others.append(url);
    }
    // Once there are local files this branch always returns, so a picture offered beside them,
    // such as a file's icon, is not pasted as well.
    if (!files.isEmpty()) {
        // The files decide: image files become images, the rest files; a folder alone is nothing.
        if (images.isEmpty() && others.isEmpty())
            return false;
        composer->attachments().attachURLs(images + others);
        return true;
    }
    if (isRichText(*data))
        return false; // rich text that carries a picture of itself is pasted as text
    // Tried before the picture object below, because this keeps the original encoding.
    if (auto bytes = offeredImage(*data)) {
        composer->attachments().takeImageData({*bytes});
        return true;
    }
    if (data->hasImage()) {
        // An image the platform offers only as a picture object: handed on as PNG.
        const auto image = qvariant_cast<QImage>(data->imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A picture that cannot be fetched or written as PNG is not taken, and the paste falls
        // back to the field.
        if (image.isNull() || !image.save(&buffer, "png"))
            return false;
        composer->attachments().takeImageData({bytes});
        return true;
    }
    return false;
}

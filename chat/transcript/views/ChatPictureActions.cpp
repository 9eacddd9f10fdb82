/*
 * Turns picture values handed over from QML into file URLs, clipboard images and saved copies. The
 * methods unwrap their QVariant through asPicture first, so a value that holds no picture ends in
 * a fallback such as an empty string or false. The viewer and fileURL get paths from the shared
 * ChatPictureFiles, while copy and saveAs work on the bytes directly. Nothing is kept here between
 * calls.
 */
#include "chat/transcript/views/ChatPictureActions.h"

#include "chat/session/ChatPicture.h"
#include "chat/transcript/views/ChatImageCache.h"
#include "chat/transcript/views/ChatImageFile.h"
#include "chat/window/ChatPictureFiles.h"
#include "core/SaveFailures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcChatPictures, "chat.pictures")

namespace {

std::optional<ChatPicture> asPicture(const QVariant &value)
{
    // Asked first because value() gives a default-built ChatPicture on a mismatch, which callers
    // could not tell from a real one.
    if (!value.canConvert<ChatPicture>())
        return std::nullopt;
    return value.value<ChatPicture>();
}

QString fileUrlText(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

QVariantMap ChatPictureActions::openViewer(const QVariantList &pictures, int index) const
{
    QList<ChatPicture> list;
    // A value that is no picture still gets an entry, since `index` counts positions in the
    // incoming list: with [A, unknown, C] and index 2, dropping the middle one would leave index 2
    // past the end.
    for (const QVariant &value : pictures)
        list.append(asPicture(value).value_or(ChatPicture{QString(), ChatPicture::Omitted{-1}}));
    const ChatPictureFiles::Viewer viewer = ChatPictureFiles::shared().openViewer(list, index);
    QStringList files;
    for (const QString &path : viewer.files)
        files.append(fileUrlText(path));
    return {{QStringLiteral("files"), files}, {QStringLiteral("shown"), viewer.shown ? fileUrlText(*viewer.shown) : QString()}};
}

QString ChatPictureActions::fileURL(const QVariant &value) const
{
    const auto picture = asPicture(value);
    if (!picture)
        return {};
    const auto path = ChatPictureFiles::shared().fileURL(*picture);
    return path ? fileUrlText(*path) : QString();
}

bool ChatPictureActions::copy(const QVariant &value) const
{
    const auto picture = asPicture(value);
    const auto bytes = picture ? pictureBytes(*picture) : std::nullopt;
    if (!bytes)
        return false;
    // Decoded on the pictures' pool; the clipboard takes the image on the main thread once it is
    // there, and stays as it was when the bytes are no acceptable image.
    const QByteArray data = *bytes;
    QtConcurrent::run(&ChatImageCache::pool(), [data] {
        return ChatImageCache::decode(data, ChatImageFile::longestSide);
    }).then(QGuiApplication::instance(), [](const QImage &image) {
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
    });
    // True only says that there were bytes: the decoding may still be under way, and its failure
    // is not reported to the caller.
    return true;
}

bool ChatPictureActions::saveAs(const QVariant &value, const QUrl &target) const
{
    const auto picture = asPicture(value);
    const auto bytes = picture ? pictureBytes(*picture) : std::nullopt;
    if (!bytes || !target.isLocalFile())
        return false;
    QSaveFile file(target.toLocalFile());
    // The steps run left to right and stop at the first failure. A short write counts as one, and
    // leaving before the commit makes QSaveFile discard its temporary file, so an existing target
    // keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !commitSaveFile(file)) {
        qCWarning(lcChatPictures) << "could not save a picture:" << file.errorString();
        return false;
    }
    return true;
}

QString ChatPictureActions::suggestedName(const QVariant &value) const
{
    const auto picture = asPicture(value);
    return QStringLiteral("Image.") + pictureExtension(picture ? picture->mimeType : QString());
}

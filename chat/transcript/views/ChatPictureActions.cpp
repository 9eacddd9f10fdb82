#include "chat/transcript/views/ChatPictureActions.h"

#include "chat/session/ChatPicture.h"
#include "chat/transcript/views/ChatImageCache.h"
#include "chat/transcript/views/ChatImageFile.h"
#include "chat/window/ChatPictureFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcChatPictures, "chat.pictures")

namespace {

std::optional<ChatPicture> asPicture(const QVariant &value)
{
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
    for (const QVariant &value : pictures)
        list.append(asPicture(value).value_or(ChatPicture{QString(), ChatPicture::Omitted{-1}}));
    const ChatPictureFiles::Viewer viewer = ChatPictureFiles::shared().openViewer(list, index);
    QStringList files;
    for (const QString &path : viewer.files)
        files.append(fileUrlText(path));
    return {{QStringLiteral("files"), files},
            {QStringLiteral("shown"), viewer.shown ? fileUrlText(*viewer.shown) : QString()}};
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
    const QImage image = ChatImageCache::decode(*bytes, ChatImageFile::longestSide);
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

bool ChatPictureActions::saveAs(const QVariant &value, const QUrl &target) const
{
    const auto picture = asPicture(value);
    const auto bytes = picture ? pictureBytes(*picture) : std::nullopt;
    if (!bytes || !target.isLocalFile())
        return false;
    QSaveFile file(target.toLocalFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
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

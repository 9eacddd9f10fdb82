/*
 * Turns the pictures of a chat into files on disk that a viewer can open, and gives the sizes and
 * labels for showing them. A picture's content yields a key, the key and MIME type yield a path,
 * and the bytes are written there the first time the path is asked for. The set of written paths
 * is shared state: a file counts as reusable only if this object wrote it and it still exists. The
 * folder is checked before each write, and emptied once before the first.
 */
#include "chat/window/ChatPictureFiles.h"

#include "core/SaveFailures.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QSaveFile>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> pictureBytes(const ChatPicture &picture)
{
    if (const auto *bytes = std::get_if<ChatPicture::Bytes>(&picture.source))
        return bytes->data;
    if (const auto *text = std::get_if<ChatPicture::Base64>(&picture.source)) {
        // Decoding below is strict and would fail on a line break, so characters outside the
        // standard Base64 alphabet are dropped first.
        QByteArray clean;
        clean.reserve(text->data.size());
        for (const QChar c : text->data) {
            const char16_t u = c.unicode();
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=')
                clean.append(char(u));
        }
        const auto decoded = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return std::nullopt;
        return decoded.decoded;
    }
    return std::nullopt;
}

// The prefix keeps the kinds of source apart, so the same image as Base64 and as raw bytes gets
// two keys. The hash seed normally differs between processes, so a key must not be stored beyond
// this run.
QString pictureKey(const ChatPicture &picture)
{
    const size_t seed = QHashSeed::globalSeed();
    if (const auto *text = std::get_if<ChatPicture::Base64>(&picture.source))
        return QStringLiteral("b%1-%2").arg(text->data.toUtf8().size()).arg(qint64(qHash(text->data, seed)));
    if (const auto *bytes = std::get_if<ChatPicture::Bytes>(&picture.source))
        return QStringLiteral("d%1-%2").arg(bytes->data.size()).arg(qint64(qHash(bytes->data, seed)));
    return QStringLiteral("o%1").arg(std::get<ChatPicture::Omitted>(picture.source).seq);
}

QString pictureExtension(const QString &mimeType)
{
    if (mimeType == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    if (mimeType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    if (mimeType == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    return QStringLiteral("png");
}

// Fits a picture into 480 by 240 without enlarging it: 2000 x 500 has aspect 4, so the height
// drops to 240, then to 480 / 4 = 120, giving 480 x 120. The 0.01 test avoids dividing by zero.
QSizeF thumbnailSize(QSizeF points)
{
    const double w = points.width();
    const double h = points.height();
    const double aspect = w / std::max(h, 1.0);
    double shown = std::min(h, 240.0);
    if (aspect > 0.01)
        shown = std::min(shown, 480.0 / aspect);
    return QSizeF(aspect * shown, shown);
}

QString pictureAccessibilityLabel(int index, int count)
{
    if (count < 2)
        return QStringLiteral("Image");
    return QStringLiteral("Image, %1 of %2").arg(index + 1).arg(count);
}

ChatPictureFiles::ChatPictureFiles(QString folder)
    : m_folder(folder.isEmpty() ? AppPaths::privateTemp() + QStringLiteral("/chat-images") : std::move(folder))
{}

ChatPictureFiles &ChatPictureFiles::shared()
{
    static ChatPictureFiles files;
    return files;
}

bool ChatPictureFiles::preparedFolder()
{
    const QByteArray path = QFile::encodeName(m_folder);
    QDir().mkpath(QFileInfo(m_folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat doesn't follow a symbolic link, so a link in the folder's place is refused even when
    // it leads to a directory.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        qCWarning(lcChat, "the folder for chat pictures is not a folder of this user; no picture files are written");
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    if (!m_purged) {
        // Files of earlier runs, finished or not, are never reused.
        m_purged = true;
        QDir dir(m_folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(name);
    }
    return true;
}

std::optional<QString> ChatPictureFiles::fileURL(const ChatPicture &picture)
{
    const QString key = pictureKey(picture);
    const QString path = m_folder + QLatin1Char('/') + key + QLatin1Char('.') + pictureExtension(picture.mimeType);
    if (m_written.contains(path) && QFile::exists(path))
        return path;
    const auto bytes = pictureBytes(picture);
    if (!bytes || !preparedFolder())
        return std::nullopt;
    QSaveFile file(path);
    // A short write counts as failure, and the path is remembered only after the commit, so a
    // later call tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !commitSaveFile(file)) {
        qCWarning(lcChat, "couldn't write a chat picture's file: %s", qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_written.insert(path);
    return path;
}

ChatPictureFiles::Viewer ChatPictureFiles::openViewer(const QList<ChatPicture> &pictures, int index)
{
    Viewer viewer;
    for (int i = 0; i < pictures.size(); ++i) {
        const auto url = fileURL(pictures[i]);
        if (url)
            viewer.files << *url;
        // Pictures without a file are left out of the list, so positions can shift; the chosen one
        // is therefore given by path. If it has no file, shown is empty.
        if (i == index)
            viewer.shown = url;
    }
    return viewer;
}

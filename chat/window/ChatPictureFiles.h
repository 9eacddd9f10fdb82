#pragma once

// A chat picture's bytes, key and temporary file, and the rules of its thumbnail: the files the
// full-size view, copying and sharing need live in a private folder of the user's cache (mode
// 0700, owned by the user, emptied at the first use in each run), written atomically and only
// reused once written whole in this run.

#include "chat/session/ChatPicture.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

// The picture's bytes; none for a picture the daemon left out. Base64 text is decoded with
// characters outside the alphabet ignored; text that does not decode gives none.
std::optional<QByteArray> pictureBytes(const ChatPicture &picture);
// "b<UTF-8 length>-<hash>", "d<byte count>-<hash>" or "o<seq>": stable while the app runs.
QString pictureKey(const ChatPicture &picture);
// The file extension for a MIME type (exact, case-sensitive): jpg, gif, webp, else png.
QString pictureExtension(const QString &mimeType);
// The shown size of a thumbnail of an image `points` big: at most 480 × 240, never enlarged.
QSizeF thumbnailSize(QSizeF points);
// "Image", or "Image, 2 of 3" in a list of two or more.
QString pictureAccessibilityLabel(int index, int count);

class ChatPictureFiles {
public:
    // The files under `folder` (the private cache folder's "chat-images" by default).
    explicit ChatPictureFiles(QString folder = QString());

    static ChatPictureFiles &shared();

    QString folder() const { return m_folder; }
    // The picture's file, written when missing; none when it has no bytes, the folder is not
    // private to this user, or the write fails.
    std::optional<QString> fileURL(const ChatPicture &picture);
    // The files of a list of pictures, without gaps, and the one of `index` (none when that
    // picture has none or the index lies outside the list).
    struct Viewer {
        QList<QString> files;
        std::optional<QString> shown;
    };
    Viewer openViewer(const QList<ChatPicture> &pictures, int index);

    // Largest image accepted for decoding, in pixels on each side and in total.
    static constexpr int maxSide = 16384;
    static constexpr qint64 maxPixels = 50'000'000;
    // Largest picture accepted for decoding, in bytes of its file.
    static constexpr qsizetype maxBytes = 64 * 1024 * 1024;
    // Thumbnails are reduced to this many pixels on their longer side.
    static constexpr int thumbnailPixels = 720;

private:
    bool preparedFolder();

    QString m_folder;
    bool m_purged = false;
    QSet<QString> m_written;
};

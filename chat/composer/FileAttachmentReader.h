#pragma once

// Turns chosen or dropped files into the composer's file attachments, within what one message
// may carry and only for a daemon that takes files.

#include "chat/session/ComposerAttachments.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class FileAttachmentReader {
public:
    static constexpr int maxFiles = 10;
    static constexpr qint64 maxFileBytes = 25LL * 1024 * 1024;
    // The daemon version from which messages carry files.
    static inline const QString filesSince = QStringLiteral("0.5.25");

    struct Result {
        QList<FileAttachment> attachments;
        std::optional<QString> problem;
    };

    // Reads the files in order. Without a daemon that takes files it reads nothing and says so;
    // files beyond the tenth of the message and files over 25 MiB are left out with a sentence;
    // what cannot be read (a folder, a missing file, not a local file) is left out with one too.
    static Result make(const QList<QUrl> &urls, const QString &serverName, bool daemonTakesFiles, int alreadyAttached);

    // Whether the URL names an image file, by its name's extension only.
    static bool isImageFile(const QUrl &url);
};

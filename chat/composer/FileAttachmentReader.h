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
    static constexpr qint64 maxFileBytes = 26'214'400;
    // The daemon version from which messages carry files.
    static inline const QString filesSince = QStringLiteral("0.5.25");

    struct Result {
        QList<FileAttachment> attachments;
        std::optional<QString> problem;
    };

    // Reads the files in order (file_attachments::make). Without a daemon that takes files it reads
    // nothing and says so; it stops at the tenth file of the message, and at the first file over
    // 25 MB or that can't be read, with a sentence, keeping the files before it.
    static Result make(const QList<QUrl> &urls, const QString &serverName, bool daemonTakesFiles, int alreadyAttached);

    // Whether the URL names an image file, by its name's extension only.
    static bool isImageFile(const QUrl &url);
};

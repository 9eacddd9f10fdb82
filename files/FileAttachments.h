#pragma once

// Files of this computer read into a message's attachments within what one message carries: at
// most 10 files on a message and 26,214,400 bytes per file, and only for a daemon that takes
// files. The first file that can't be attached ends the run; the files before it are kept.

#include "chat/session/ComposerAttachments.h"
#include "core/Errors.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class FileAttachmentTooLarge : public UserError {
public:
    explicit FileAttachmentTooLarge(const QString &name);
};

namespace file_attachments {
inline constexpr int maxFiles = 10;
inline constexpr qint64 maxFileBytes = 26'214'400;
inline const QString filesSince = QStringLiteral("0.5.25");

struct Result {
    QList<FileAttachment> attachments;
    std::optional<QString> problem;
};

Result make(const QList<QUrl> &urls, const QString &serverName, bool daemonTakesFiles, int alreadyAttached);
// The media type of a file name by its extension; "application/octet-stream" when unknown.
QString mediaType(const QString &name);
} // namespace file_attachments

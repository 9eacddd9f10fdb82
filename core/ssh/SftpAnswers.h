#pragma once

// What the SFTP channel and its jobs share of the file service's words: the requests' payloads,
// what an answer says, and the error a failed request stands for (each names the file it was
// for, as the person knows it).

#include "core/Errors.h"
#include "core/ssh/FileEntry.h"
#include "core/ssh/SftpBatch.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sftp_answers {
// The channel's texts, translated as the file browser's.
QString text(const char *source);
// A name as an error names it: a long one is cut short.
QString quotedName(const QString &name);

QByteArray pathPayload(const QString &path);
QByteArray handlePayload(const QByteArray &handle);
bool isOk(const SftpBatch::Answer &answer);
bool isFolderMode(const std::optional<quint32> &permissions);
CoreError unreadableReply();

// The error of a failed request on `path`; `changing` when it would have changed it.
CoreError errorFor(int code, const QString &detail, const QString &path, bool changing);
// After a failed request that makes or renames `path`: says so when its name or the path is
// longer than servers take.
std::optional<CoreError> tooLong(int code, const QString &path);
// The error a batch's failed answer to a request on `path` stands for.
CoreError answerError(const SftpBatch::Answer &answer, const QString &path);
// The same for a file being read: a failure the server gives no reason for names the file.
CoreError readError(const SftpBatch::Answer &answer, const QString &path);
// The same for a file being written.
CoreError writeError(const SftpBatch::Answer &answer, const QString &path);
// A folder that could not be made: taken by something else, too long, or what the server said.
CoreError folderError(const SftpBatch::Answer &refusal, bool taken, const QString &path);

// An entry from the attributes a batch's answer gives for `path`.
FileEntry fromBatch(const QString &path, const SftpBatch::Attributes &attributes);
// An entry listed in `folder`: named as the listing names it.
FileEntry listed(const QString &folder, const SftpBatch::Name &name);
} // namespace sftp_answers

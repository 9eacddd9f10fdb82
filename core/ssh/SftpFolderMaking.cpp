#include "core/ssh/SftpFolderMaking.h"

#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <libssh/sftp.h>


namespace {
using Batch = SftpBatch;
using remote_paths::joined;
using sftp_answers::answerError;
using sftp_answers::fromBatch;
using sftp_answers::handlePayload;
using sftp_answers::isFolderMode;
using sftp_answers::isOk;
using sftp_answers::pathPayload;
} // namespace

void SftpFolderMaking::run(const QList<std::pair<QString, quint32>> &folders)
{
    SftpBatch &batch = m_channel.batch();
    m_channel.beginBatch();
    std::optional<CoreError> first;
    for (const auto &[path, mode] : folders) {
        QByteArray making = pathPayload(path);
        making.append(Batch::permissions(mode & 0777));
        batch.send(Batch::mkdir, making, [&, path](const Batch::Answer &answer) {
            if (isOk(answer))
                return;
            // One there already is fine when it is a folder.
            const Batch::Answer refusal = answer;
            batch.send(Batch::lstat, pathPayload(path), [&, path, refusal](const Batch::Answer &there) {
                const std::optional<Batch::Attributes> a = Batch::attributes(there);
                if ((a && isFolderMode(a->permissions)) || first)
                    return;
                first = sftp_answers::folderError(refusal, bool(a), path);
            });
        });
    }
    m_channel.runBatch();
    if (first)
        throw *first;
}

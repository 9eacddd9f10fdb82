#include "core/ssh/SftpLookups.h"

#include "core/Log.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <libssh/sftp.h>

namespace {
using Batch = SftpBatch;
using sftp_answers::answerError;
using sftp_answers::fromBatch;
using sftp_answers::isFolderMode;
using sftp_answers::pathPayload;
using sftp_answers::tooLong;
} // namespace

QList<EntryFound> SftpLookups::entries(const QStringList &paths, bool followLinks)
{
    SftpBatch &batch = m_channel.batch();
    m_channel.beginBatch();
    QList<EntryFound> out(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        batch.send(Batch::lstat, pathPayload(paths[i]), [&batch, &out, &paths, i, followLinks](const Batch::Answer &answer) {
            const std::optional<Batch::Attributes> a = Batch::attributes(answer);
            if (!a) {
                const std::optional<Batch::Status> status = Batch::status(answer);
                const int code = status ? int(status->code) : SSH_FX_FAILURE;
                if (code != SSH_FX_NO_SUCH_FILE && code != SSH_FX_NO_SUCH_PATH)
                    out[i].failure = tooLong(code, paths[i]).value_or(answerError(answer, paths[i]));
                return;
            }
            out[i].entry = fromBatch(paths[i], *a);
            if (!followLinks || out[i].entry->kind != FileEntry::Kind::link)
                return;
            // What a copy of it gets is what it leads to: its size and its mode, never the link's own 0777.
            batch.send(Batch::stat, pathPayload(paths[i]), [&out, i](const Batch::Answer &target) {
                FileEntry &e = *out[i].entry;
                if (const std::optional<Batch::Attributes> t = Batch::attributes(target)) {
                    e.isFolder = isFolderMode(t->permissions);
                    e.size = t->size.value_or(e.size);
                    if (t->permissions)
                        e.mode = *t->permissions & 07777;
                    return;
                }
                // Nothing at the end of it, or a loop (which servers report as nothing there).
                const std::optional<Batch::Status> status = Batch::status(target);
                e.isBroken = status && (status->code == SSH_FX_NO_SUCH_FILE || status->code == SSH_FX_NO_SUCH_PATH);
            });
        });
    }
    m_channel.runBatch();
    return out;
}

QList<bool> SftpLookups::exist(const QStringList &paths)
{
    SftpBatch &batch = m_channel.batch();
    m_channel.beginBatch();
    QList<bool> there(paths.size(), false);
    int unanswered = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        batch.send(Batch::lstat, pathPayload(paths[i]), [&, i](const Batch::Answer &answer) {
            if (Batch::attributes(answer)) {
                there[i] = true;
                return;
            }
            const std::optional<Batch::Status> status = Batch::status(answer);
            if (!(status && (status->code == SSH_FX_NO_SUCH_FILE || status->code == SSH_FX_NO_SUCH_PATH)))
                ++unanswered;
        });
    }
    m_channel.runBatch();
    if (unanswered)
        qCInfo(lcSsh) << "paths the server would not say anything about, counted as nothing there:" << unanswered;
    return there;
}

#include "core/ssh/SftpTreeRemoval.h"

#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <libssh/sftp.h>

#include <deque>
#include <vector>

namespace {
using Batch = SftpBatch;
using remote_paths::joined;
using sftp_answers::answerError;
using sftp_answers::errorFor;
using sftp_answers::fromBatch;
using sftp_answers::handlePayload;
using sftp_answers::isFolderMode;
using sftp_answers::isOk;
using sftp_answers::pathPayload;
using sftp_answers::unreadableReply;
} // namespace

void SftpTreeRemoval::run(const QStringList &paths, qsizetype *failedAt)
{
    SftpBatch &batch = m_channel.batch();
    const auto failAt = [failedAt](qsizetype top, const CoreError &error) {
        if (failedAt)
            *failedAt = top;
        throw error;
    };
    if (failedAt)
        *failedAt = 0;
    // What each path is, asked together. Those before the first that can't be asked about go.
    m_channel.beginBatch();
    std::vector<std::optional<bool>> folder(size_t(paths.size()));
    std::optional<std::pair<qsizetype, CoreError>> missing;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        batch.send(Batch::lstat, pathPayload(paths[i]), [&, i](const Batch::Answer &answer) {
            if (const std::optional<Batch::Attributes> a = Batch::attributes(answer)) {
                folder[size_t(i)] = isFolderMode(a->permissions);
                return;
            }
            if (missing && missing->first < i)
                return;
            const std::optional<Batch::Status> status = Batch::status(answer);
            const bool gone = status && (status->code == SSH_FX_NO_SUCH_FILE || status->code == SSH_FX_NO_SUCH_PATH);
            missing.emplace(i,
                            gone ? CoreError::failed(sftp_answers::text("There's nothing at %1 on the server.").arg(paths[i]))
                                 : answerError(answer, paths[i]));
        });
    }
    m_channel.runBatch();
    const qsizetype asked = missing ? missing->first : paths.size();

    // The rest goes in one stream of requests: a folder is listed as soon as it is found (as many
    // open at once as the channel keeps files open), each file (or link, never followed) is
    // removed as soon as its name comes, and a folder once everything in it has gone. Nothing
    // waits for a level of the tree to be done.
    struct Folder {
        QString path;
        qsizetype top = 0; // the path it came under
        qsizetype parent = -1;
        int pending = 1; // its listing, then each thing in it not yet gone
    };
    std::vector<Folder> folders;
    std::deque<qsizetype> unlisted;
    struct Failure {
        qsizetype top = 0;
        CoreError error;
    };
    std::optional<Failure> first;
    int active = 0; // requests in flight whose answers matter
    int open = 0;   // folders being listed
    const auto failWith = [&](qsizetype top, const Batch::Answer &answer, const QString &path) {
        if (first)
            return;
        const std::optional<Batch::Status> status = Batch::status(answer);
        first = Failure{top, status ? errorFor(int(status->code), status->message, path, true) : unreadableReply()};
    };
    const auto send = [&](uint8_t request, const QByteArray &payload, std::function<void(const Batch::Answer &)> then) {
        ++active;
        batch.send(request, payload, [&active, then = std::move(then)](const Batch::Answer &answer) {
            --active;
            then(answer);
        });
    };
    std::function<void(qsizetype)> gone; // one thing in the folder has gone
    std::function<void()> listMore;
    const auto removeFile = [&](const QString &file, qsizetype top, qsizetype parent) {
        send(Batch::remove, pathPayload(file), [&, file, top, parent](const Batch::Answer &answer) {
            if (!isOk(answer))
                return failWith(top, answer, file);
            if (parent >= 0)
                gone(parent);
        });
    };
    gone = [&](qsizetype f) {
        if (--folders[size_t(f)].pending > 0 || first)
            return;
        const QString path = folders[size_t(f)].path;
        send(Batch::rmdir, pathPayload(path), [&, f, path](const Batch::Answer &answer) {
            if (!isOk(answer))
                return failWith(folders[size_t(f)].top, answer, path);
            if (folders[size_t(f)].parent >= 0)
                gone(folders[size_t(f)].parent);
        });
    };
    const auto found = [&](const QString &path, qsizetype top, qsizetype parent) {
        folders.push_back(Folder{path, top, parent, 1});
        unlisted.push_back(qsizetype(folders.size()) - 1);
        if (parent >= 0)
            ++folders[size_t(parent)].pending;
    };
    // Reads of names kept in flight as a listing keeps them: more while the answers come full.
    std::function<void(qsizetype, QByteArray, std::shared_ptr<int>)> readOn = [&](qsizetype f, QByteArray handle,
                                                                                  std::shared_ptr<int> ahead) {
        send(Batch::readdir, handlePayload(handle), [&, f, handle, ahead](const Batch::Answer &answer) {
            if (*ahead < 0)
                return; // the folder's end has come already
            const std::optional<QList<Batch::Name>> names = Batch::names(answer);
            if (!names) {
                *ahead = -1;
                --open;
                const std::optional<Batch::Status> status = Batch::status(answer);
                if (!(status && status->code == Batch::endOfFile))
                    failWith(folders[size_t(f)].top, answer, folders[size_t(f)].path);
                // Its answer is not waited for: it goes to no one.
                batch.send(Batch::close, handlePayload(handle), [](const Batch::Answer &) {});
                listMore();
                gone(f);
                return;
            }
            if (first) {
                // Stopped: the folder is left as it is, and its handle closed.
                *ahead = -1;
                --open;
                batch.send(Batch::close, handlePayload(handle), [](const Batch::Answer &) {});
                return;
            }
            for (const Batch::Name &n : *names) {
                if (n.name.isEmpty() || n.name == "." || n.name == ".." || n.name.contains('/'))
                    continue; // a name with a slash, which no server should send, would lead elsewhere
                const QString path = joined(folders[size_t(f)].path, remote_names::fromBytes(n.name));
                const qsizetype top = folders[size_t(f)].top;
                if (isFolderMode(n.attributes.permissions)) {
                    found(path, top, f);
                } else {
                    ++folders[size_t(f)].pending;
                    removeFile(path, top, f);
                }
            }
            const int more = names->size() >= SftpChannel::listBatch / 2 && *ahead < SftpChannel::mostReadsAhead ? *ahead : 0;
            *ahead += more;
            for (int r = 0; r <= more; ++r)
                readOn(f, handle, ahead);
            listMore();
        });
    };
    listMore = [&] {
        while (!first && !unlisted.empty() && open < m_channel.filesInFlight()) {
            const qsizetype f = unlisted.front();
            unlisted.pop_front();
            ++open;
            send(Batch::opendir, pathPayload(folders[size_t(f)].path), [&, f](const Batch::Answer &answer) {
                const std::optional<QByteArray> handle = Batch::handle(answer);
                if (!handle) {
                    --open;
                    failWith(folders[size_t(f)].top, answer, folders[size_t(f)].path);
                    return;
                }
                if (first) {
                    --open;
                    batch.send(Batch::close, handlePayload(*handle), [](const Batch::Answer &) {});
                    return;
                }
                auto ahead = std::make_shared<int>(2);
                readOn(f, *handle, ahead);
                readOn(f, *handle, ahead);
            });
        }
    };
    m_channel.beginBatch();
    for (qsizetype i = 0; i < asked; ++i) {
        if (*folder[size_t(i)])
            found(paths[i], i, -1);
        else
            removeFile(paths[i], i, -1);
    }
    listMore();
    // Only the folders' closes may be left in flight: their answers go to no one.
    m_channel.runBatch([&] { return active == 0; });
    if (first)
        failAt(first->top, first->error);
    if (missing)
        failAt(missing->first, missing->second);
}

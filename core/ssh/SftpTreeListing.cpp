#include "core/ssh/SftpTreeListing.h"

#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <libssh/sftp.h>

#include <vector>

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

QList<QList<FileEntry>> SftpTreeListing::run(const QStringList &folders)
{
    SftpBatch &batch = m_channel.batch();
    m_channel.beginBatch();
    QList<QList<FileEntry>> out(folders.size());
    std::optional<CoreError> first;
    const auto failureOf = [this](const Batch::Answer &answer, const QString &path) { return answerError(answer, path); };
    qsizetype next = 0;
    int active = 0;
    std::function<void()> more;
    const auto finish = [&] {
        --active;
        more();
    };
    // Reads of a folder are kept in flight as a single folder's listing keeps them (two at first,
    // more while its answers come full); the first end closes it.
    std::vector<char> ended(size_t(folders.size()), 0);
    std::vector<int> ahead(size_t(folders.size()), 2);
    int following = 0; // links whose ends are being asked for
    int reading = 0;   // reads of folders in flight
    std::function<void(qsizetype, QByteArray)> readOn = [&](qsizetype i, QByteArray handle) {
        ++reading;
        batch.send(Batch::readdir, handlePayload(handle), [&, i, handle](const Batch::Answer &answer) {
            --reading;
            if (ended[size_t(i)])
                return;
            if (const std::optional<QList<Batch::Name>> names = Batch::names(answer)) {
                for (const Batch::Name &n : *names) {
                    if (n.name.isEmpty() || n.name == "." || n.name == "..")
                        continue;
                    FileEntry entry = fromBatch(joined(folders[i], remote_names::fromBytes(n.name)), n.attributes);
                    entry.name = remote_names::fromBytes(n.name);
                    const qsizetype k = out[i].size();
                    out[i].append(entry);
                    if (entry.kind != FileEntry::Kind::link)
                        continue;
                    ++following;
                    batch.send(Batch::stat, pathPayload(entry.path), [&, i, k](const Batch::Answer &target) {
                        --following;
                        FileEntry &e = out[i][k];
                        if (const std::optional<Batch::Attributes> a = Batch::attributes(target)) {
                            e.isFolder = isFolderMode(a->permissions);
                            e.size = a->size.value_or(0);
                            if (a->permissions)
                                e.mode = *a->permissions & 07777;
                            return;
                        }
                        // Nothing at the end of it, or a loop (which servers report as nothing there).
                        const std::optional<Batch::Status> status = Batch::status(target);
                        e.isBroken = status && (status->code == SSH_FX_NO_SUCH_FILE || status->code == SSH_FX_NO_SUCH_PATH);
                    });
                }
                int &reads = ahead[size_t(i)];
                const int more = names->size() >= SftpChannel::listBatch / 2 && reads < SftpChannel::mostReadsAhead ? reads : 0;
                reads += more;
                for (int r = 0; r <= more; ++r)
                    readOn(i, handle);
                return;
            }
            ended[size_t(i)] = 1;
            const std::optional<Batch::Status> status = Batch::status(answer);
            if (!(status && status->code == Batch::endOfFile) && !first)
                first = failureOf(answer, folders[i]);
            // Its answer is not waited for: it comes while the copy goes on (and to no one).
            batch.send(Batch::close, handlePayload(handle), [](const Batch::Answer &) {});
            finish();
        });
    };
    const auto start = [&](qsizetype i) {
        ++active;
        batch.send(Batch::opendir, pathPayload(folders[i]), [&, i](const Batch::Answer &answer) {
            const std::optional<QByteArray> handle = Batch::handle(answer);
            if (!handle) {
                if (!first)
                    first = failureOf(answer, folders[i]);
                finish();
                return;
            }
            readOn(i, *handle);
            readOn(i, *handle);
        });
    };
    more = [&] {
        while (!first && next < folders.size() && active < m_channel.filesInFlight())
            start(next++);
    };
    more();
    // Only the folders' closes may be left in flight: their answers go to no one.
    m_channel.runBatch([&] { return active == 0 && following == 0 && reading == 0; });
    if (first)
        throw *first;
    return out;
}

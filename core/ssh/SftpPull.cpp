#include "core/ssh/SftpPull.h"

#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"
#include "core/ssh/SftpFileFetch.h"

#include <QDeadlineTimer>

#include <libssh/sftp.h>

#include <algorithm>

namespace {
using Batch = SftpBatch;
using sftp_answers::answerError;
using sftp_answers::handlePayload;
using sftp_answers::isFolderMode;
using sftp_answers::pathPayload;
using sftp_answers::readError;

qint64 pullNowMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

// A folder being listed for a pull: its reads of names are kept in flight as a single folder's
// listing keeps them (eight at first for the top folder, as the pane's listing begins, and two for
// each folder below it, where most are short; more while its answers come full); the first end
// closes it.
struct SftpPull::Listing {
    qsizetype index = 0;
    QString path;
    QByteArray handle;
    int ahead = 2;
    bool ended = false;
};

// A small file being read whole for a pull.
struct SftpPull::File {
    qsizetype found = 0;
    quint64 size = 0;
    QString path;
    FileFetched fetched;
};

PullStream::Step SftpPull::step(qint64 stretchMs) const
{
    SftpChannel &channel = *m_channel;
    channel.beginBatch();
    PullStream &s = *m_stream;
    const qint64 deadline = pullNowMs() + std::max<qint64>(stretchMs, 1);
    s.running = true;
    struct Pause {
        PullStream &s;
        ~Pause() { s.running = false; }
    } pause{s};
    channel.quietFromNow();
    try {
        for (;;) {
            more();
            if (channel.sendBatch())
                continue;
            // Nothing in flight: the stream has ended, or what it read waits to be taken.
            if (s.idle() || pullNowMs() >= deadline || s.readBytes >= s.heldBytes())
                break;
            // What is in flight waits for answers: none can come to a batch with nothing in
            // flight (its answers went with a call that failed).
            if (channel.batch().idle())
                throw CoreError::notConnected();
            channel.pump();
        }
    } catch (...) {
        channel.batch().abandon();
        s.stop();
        throw;
    }
    return s.take();
}

// Folders start before files, so that what is still to be found is asked for first; each holds
// one of the server's handles until its listing ends, as a file does until its close is answered.
// Folders and files start only while a stretch runs; answers that come between stretches go on
// with what they are for.
void SftpPull::more() const
{
    PullStream &s = *m_stream;
    while (s.running && !s.drained() && s.holding < m_channel->filesInFlight()) {
        if (!s.foldersToList.empty()) {
            const qsizetype folder = s.foldersToList.front();
            s.foldersToList.pop_front();
            this->folder(folder);
            continue;
        }
        if (s.filesToRead.empty() || s.readBytes >= s.heldBytes())
            return;
        const qsizetype file = s.filesToRead.front();
        if (s.reading > 0 && s.bytesInFlight + s.item(file).size > SftpChannel::batchBytesInFlight)
            return;
        s.filesToRead.pop_front();
        this->file(file);
    }
}

void SftpPull::folder(qsizetype index) const
{
    const std::shared_ptr<PullStream> &stream = m_stream;
    auto listing = std::make_shared<Listing>();
    listing->index = index;
    listing->ahead = index == 0 ? SftpChannel::SftpChannel::firstReadsAhead : 2;
    listing->path = stream->serverPath(index);
    ++stream->holding;
    m_channel->batch().send(Batch::opendir, pathPayload(listing->path),
                            [job = *this, stream, listing](const Batch::Answer &answer) {
                                const std::optional<QByteArray> handle = Batch::handle(answer);
                                if (!handle) {
                                    --stream->holding;
                                    stream->fail(answerError(answer, listing->path));
                                    return;
                                }
                                listing->handle = *handle;
                                for (int r = 0; r < listing->ahead; ++r)
                                    job.names(listing);
                            });
}

void SftpPull::names(const std::shared_ptr<Listing> &listing) const
{
    m_channel->batch().send(
        Batch::readdir, handlePayload(listing->handle), [job = *this, stream = m_stream, listing](const Batch::Answer &answer) {
            PullStream &s = *stream;
            Listing &l = *listing;
            if (l.ended)
                return;
            if (const std::optional<QList<Batch::Name>> names = Batch::names(answer)) {
                for (const Batch::Name &n : *names) {
                    if (n.name == "." || n.name == "..")
                        continue;
                    FileEntry entry = sftp_answers::listed(l.path, n);
                    if (entry.kind != FileEntry::Kind::link) {
                        s.add(l.index, entry);
                        continue;
                    }
                    // A link is found as what it leads to, once that is known.
                    ++s.following;
                    job.m_channel->batch().send(Batch::stat, pathPayload(entry.path),
                                                [stream, folder = l.index, entry](const Batch::Answer &target) mutable {
                                                    --stream->following;
                                                    if (const std::optional<Batch::Attributes> a = Batch::attributes(target)) {
                                                        entry.isFolder = isFolderMode(a->permissions);
                                                        entry.size = a->size.value_or(0);
                                                        if (a->permissions)
                                                            entry.mode = *a->permissions & 07777;
                                                    } else {
                                                        // Nothing at the end of it, or a loop (which servers report as nothing there).
                                                        const std::optional<Batch::Status> status = Batch::status(target);
                                                        entry.isBroken = status
                                                            && (status->code == SSH_FX_NO_SUCH_FILE
                                                                || status->code == SSH_FX_NO_SUCH_PATH);
                                                    }
                                                    stream->add(folder, entry);
                                                });
                }
                const int more = names->size() >= SftpChannel::listBatch / 2 && l.ahead < SftpChannel::SftpChannel::mostReadsAhead
                    ? l.ahead
                    : 0;
                l.ahead += more;
                for (int r = 0; r <= more; ++r)
                    job.names(listing);
                return;
            }
            l.ended = true;
            --s.holding;
            const std::optional<Batch::Status> status = Batch::status(answer);
            if (!(status && status->code == Batch::endOfFile))
                s.fail(answerError(answer, l.path));
            // Its answer is not waited for: it comes while the stream goes on (and to no one).
            job.m_channel->batch().send(Batch::close, handlePayload(l.handle), [](const Batch::Answer &) {});
        });
}

void SftpPull::file(qsizetype index) const
{
    const std::shared_ptr<PullStream> &stream = m_stream;
    PullStream &s = *stream;
    auto file = std::make_shared<File>();
    file->found = index;
    file->size = s.item(index).size;
    file->path = s.serverPath(index);
    ++s.holding;
    ++s.reading;
    s.bytesInFlight += file->size;
    const auto finish = [stream, file] {
        PullStream &s = *stream;
        --s.holding;
        --s.reading;
        s.bytesInFlight -= file->size;
        FileFetched &f = file->fetched;
        if (f.failure) {
            s.fail(*f.failure);
            return;
        }
        if (f.changed)
            f.bytes.clear();
        s.readBytes += quint64(f.bytes.size());
        s.read.append(PullStream::Read{file->found, std::move(f.bytes), f.changed});
    };
    QByteArray opening = pathPayload(file->path);
    Batch::appendU32(opening, Batch::readFlag);
    opening.append(Batch::permissions(std::nullopt));
    m_channel->batch().send(Batch::open, opening, [channel = m_channel, file, finish](const Batch::Answer &answer) {
        const std::optional<QByteArray> handle = Batch::handle(answer);
        if (!handle) {
            file->fetched.failure = readError(answer, file->path);
            finish();
            return;
        }
        SftpFileFetch::readWhole(*channel, *handle, file->size, file->path, [file]() -> FileFetched & { return file->fetched; });
        channel->batch().send(Batch::close, handlePayload(*handle), [finish](const Batch::Answer &) { finish(); });
    });
}

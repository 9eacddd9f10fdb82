/*
 * Uploads files and makes folders over SFTP, writing a file under its part name first and renaming
 * it to its target once it is whole. When files are to be replaced and the server can't rename
 * over an existing one, entries go one after another through the channel's blocking calls.
 * Otherwise requests for many entries are queued at once, and the answers' callbacks drive each
 * entry on to its next request. Progress lives in the shared PushStream: an entry is taken from
 * its queue, stays in inFlight under its index, and ends as a record in done. The first failure
 * stops the stream, while entries already in flight still run to their own end.
 */
#include "core/ssh/SftpPush.h"

#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"
#include "core/ssh/SftpLane.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <array>
#include <limits>

namespace {
using Batch = SftpBatch;
using remote_paths::lastName;
using sftp_answers::handlePayload;
using sftp_answers::isFolderMode;
using sftp_answers::isOk;
using sftp_answers::pathPayload;

// Milliseconds on QDeadlineTimer's clock, to be compared with other values from here and not with
// a time of day.
qint64 pushNowMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

// Pushes a fixed list in one unlimited step. Results arrive in the order entries finish, so each
// is put back by its index, which has to match the file's place in the list. A file that never got
// as far as done, as after another's failure, keeps its default FilePushed.
QList<FilePushed> SftpPush::files(SftpChannel &channel, const QList<FilePush> &files, bool replace)
{
    auto stream = std::make_shared<PushStream>(replace, std::numeric_limits<quint64>::max(),
                                               std::numeric_limits<qsizetype>::max());
    for (const FilePush &file : files)
        stream->add(file, QString());
    // The step below has no deadline and returns once nothing is in flight and the stream is
    // drained, so the end is marked before it runs.
    stream->end();
    const PushStream::Step step = SftpPush(channel, stream).step(-1);
    QList<FilePushed> out(files.size());
    for (const PushStream::Done &done : step.done) {
        out[done.index].started = true;
        out[done.index].failure = done.failure;
    }
    return out;
}

PushStream::Step SftpPush::step(qint64 stretchMs) const
{
    SftpChannel &channel = *m_channel;
    const std::shared_ptr<PushStream> &stream = m_stream;
    channel.beginBatch();
    PushStream &s = *stream;
    // Zero stands for no deadline. A stretch of 200 begun at 5000 ends at 5200; a stretch of -1
    // gives 0, and timeUp() then stays false.
    const qint64 deadline = stretchMs < 0 ? 0 : pushNowMs() + stretchMs;
    const auto timeUp = [&] { return deadline && pushNowMs() >= deadline; };
    const auto ended = [&] { return s.inFlight.empty() && s.drained(); };
    // Waits no longer than the stretch has left: with a deadline of 5200 at 5150 that is 50 ms.
    // The lower bound of 1 covers a deadline that passed since the last check. Without a deadline
    // it waits 100 ms at a time and the loop looks again.
    const auto waitForMore = [&] {
        s.waitForMore(deadline ? int(std::clamp<qint64>(deadline - pushNowMs(), 1, stretchMs)) : 100);
        // Waiting for the disk is not the server going quiet.
        channel.quietFromNow();
    };
    // The results are moved out, so a step reports an entry once; those finished by answers
    // between steps wait in s.done for the next.
    const auto stepDone = [&] { return PushStream::Step{std::exchange(s.done, {}), ended()}; };
    // A rename over a file that is there already is OpenSSH's extension; without it the old file
    // goes first, one file at a time.
    if (s.replace() && !channel.renamesOver()) {
        while (!ended() && !timeUp()) {
            std::optional<PushStream::Queued> next = s.take(0, true);
            if (!next) {
                waitForMore();
                continue;
            }
            const FilePush &p = next->file;
            PushStream::Done done{next->index, next->source, quint64(p.bytes.size()), std::nullopt, next->folder};
            if (next->folder) {
                try {
                    channel.makeFolder(p.target, p.mode);
                } catch (const CoreError &error) {
                    // One there already is fine when it is a folder.
                    const std::optional<FileEntry> there = channel.find(p.target);
                    // A folder already there counts as made. Anything else there is named as the
                    // reason, and with nothing there makeFolder's own error stands.
                    if (!there || !there->isFolder) {
                        done.failure = there
                            ? CoreError::failed(sftp_answers::text("“%1” already exists.").arg(lastName(p.target)))
                            : error;
                        s.stop();
                    }
                }
                s.done.append(std::move(done));
                continue;
            }
            try {
                // Created 0600, so other users can't open the file while it fills. Its real mode
                // is set before commit, so it has that mode when it takes the target's name.
                const int handle = channel.createNew(p.part, 0600, p.target);
                try {
                    channel.write(handle, 0, p.bytes.constData(), p.bytes.size());
                    channel.closeFile(handle);
                } catch (...) {
                    channel.closeFile(handle);
                    throw;
                }
                channel.setPermissions(p.part, p.mode & 0777);
                channel.commit(p.part, p.target, true);
            } catch (const CoreError &error) {
                done.failure = error;
                channel.removeQuietly(p.part);
                s.stop();
            }
            s.done.append(std::move(done));
        }
        return stepDone();
    }
    s.running = true;
    // Clears the flag on every way out, a throw included, so that more() starts nothing when an
    // answer is handled between steps.
    struct Pause {
        PushStream &s;
        ~Pause() { s.running = false; }
    } pause{s};
    channel.quietFromNow();
    try {
        for (;;) {
            // Comes before more(), which asks for the stream's lane and deals files to it. The
            // lane is looked up again in each round, not kept from the last.
            channel.tendLane(stream);
            more();
            SftpLane *lane = channel.laneFor(stream);
            if (lane && !lane->flush())
                throw CoreError::notConnected();
            // After sending, the loop goes round again before it looks at the clock, so even a
            // very short stretch sends what it has started.
            if (channel.sendBatch())
                continue;
            if (ended() || timeUp())
                break;
            // Nothing is in flight, yet the stream has not ended: it has no entry ready, and there
            // is no answer to wait for.
            if (s.inFlight.empty()) {
                waitForMore();
                continue;
            }
            // Every file in flight waits for an answer: none can come to a batch with nothing
            // in flight (its answers went with a call that failed).
            if (channel.batch().idle() && (!lane || lane->batch.idle()))
                throw CoreError::notConnected();
            channel.pump();
        }
    } catch (...) {
        channel.batch().abandon();
        channel.dropLaneOf(stream);
        s.stop();
        throw;
    }
    // A step that ran out of time keeps the lane, since requests on it may still await answers the
    // next step needs.
    if (ended())
        channel.dropLaneOf(stream);
    return stepDone();
}

// A file holds one of the server's handles from its open until its close is answered; its
// rename, a round trip of the three a file takes, holds none, so more files are in flight than
// handles are open. Files start only while a stretch runs; answers that come between stretches
// go on with the files they are for.
void SftpPush::more() const
{
    PushStream &s = *m_stream;
    // Each lane counts its own open handles, so the limit holds per lane: with a limit of 32, two
    // lanes may hold 64 together.
    std::array<Lane, 2> lanes{Lane{&m_channel->batch(), &s.holding}, Lane{}};
    int count = 1;
    if (SftpLane *lane = m_channel->laneFor(m_stream))
        lanes[count++] = Lane{&lane->batch, &lane->holding};
    // The lanes take files in turn, so that both of the server's processes have their share.
    for (int turn = 0, full = 0; s.running && full < count; turn = (turn + 1) % count) {
        const Lane &to = lanes[turn];
        // Counts lanes found full in a row, and a lane with room sets it back to 0. If the first
        // is full and the second is not, files go on to the second until both are full one after
        // the other.
        if (*to.holding >= m_channel->filesInFlight()) {
            ++full;
            continue;
        }
        full = 0;
        // The min keeps the unsigned subtraction from wrapping: with a limit of 100 and a lone
        // file of 150 in flight, the room left is 0. Such a file gets through because take() is
        // told when nothing is in flight; otherwise it would wait for room that never comes.
        const quint64 left = SftpChannel::batchBytesInFlight - std::min(s.bytesInFlight, SftpChannel::batchBytesInFlight);
        std::optional<PushStream::Queued> next = s.take(left, s.inFlight.empty());
        if (!next)
            return;
        ++s.started;
        if (turn == 1)
            ++s.startedOnLane;
        start(to, std::move(*next));
    }
}

// Puts an entry in flight and queues its open. The handle lets writes, mode and close be queued
// together; the close's answer leads to rename() or dropPart(), and those to finish(). Callbacks
// look the entry up by its index instead of holding a reference to it.
void SftpPush::start(Lane lane, PushStream::Queued queued) const
{
    if (queued.folder) {
        folder(lane, std::move(queued));
        return;
    }
    PushStream &s = *m_stream;
    const qsizetype i = queued.index;
    const quint64 size = quint64(queued.file.bytes.size());
    PushStream::InFlight &f = s.inFlight[i];
    f.file = std::move(queued.file);
    f.source = std::move(queued.source);
    // Kept apart from the file's bytes, which are given up once the writes are queued; finish()
    // needs the same number to take it off bytesInFlight.
    f.bytes = size;
    s.bytesInFlight += size;
    // Counted before the open is answered, so that a run of queued opens can't pass the handle
    // limit.
    ++*lane.holding;
    // Created with its own mode: where the server is seen to keep that mode whole, no request
    // sets it afterwards.
    const quint32 mode = f.file.mode & 0777;
    QByteArray opening = pathPayload(f.file.part);
    // With the exclusive flag the open fails if the part name is taken, so a file already there is
    // not written into.
    Batch::appendU32(opening, Batch::writeFlag | Batch::createFlag | Batch::exclusiveFlag);
    opening.append(Batch::permissions(mode));
    lane.batch->send(Batch::open, opening, [job = *this, lane, i, mode](const Batch::Answer &answer) {
        const std::shared_ptr<PushStream> &stream = job.m_stream;
        PushStream &s = *stream;
        PushStream::InFlight &f = s.inFlight.at(i);
        const std::optional<QByteArray> handle = Batch::handle(answer);
        if (!handle) {
            f.failure = sftp_answers::writeError(answer, f.file.target);
            // Let go before finish(), which calls more() and may use the place at once. No part
            // file was opened, so none is removed.
            --*lane.holding;
            job.finish(i);
            return;
        }
        const QString folder = CreationModes::folderOf(f.file.target);
        const bool kept = s.creation.keeps(folder, mode) == CreationModes::Keeps::yes;
        // Queued ahead of the fsetstat below, so that it sees the mode the server gave at
        // creation: where 0664 was asked and 0644 came out, the mode was not kept.
        if (!kept && s.creation.startLearning(folder, mode))
            lane.batch->send(Batch::fstat, handlePayload(*handle), [stream, folder, mode](const Batch::Answer &a) {
                const std::optional<Batch::Attributes> got = Batch::attributes(a);
                stream->creation.learnt(folder, mode, got ? got->permissions : std::nullopt);
            });
        const uint32_t chunk = job.m_channel->writeChunk();
        const QByteArray body = std::exchange(f.file.bytes, {});
        // A body of 70000 bytes in chunks of 32768 goes out at offsets 0, 32768 and 65536, the
        // last with 4464 bytes. An empty file gets no write but is still created by its open.
        for (qsizetype offset = 0; offset < body.size(); offset += chunk) {
            QByteArray writing = handlePayload(*handle);
            Batch::appendU64(writing, quint64(offset));
            Batch::appendString(writing, body.mid(offset, chunk));
            lane.batch->send(Batch::write, writing, [job, i](const Batch::Answer &a) { job.keepFirst(i, a); });
        }
        if (!kept) {
            QByteArray setting = handlePayload(*handle);
            setting.append(Batch::permissions(mode));
            lane.batch->send(Batch::fsetstat, setting, [job, i](const Batch::Answer &a) { job.keepFirst(i, a); });
        }
        // Whether the file is renamed is decided at this answer, from the failures kept by then,
        // so the close is queued after the writes and the mode.
        lane.batch->send(Batch::close, handlePayload(*handle), [job, lane, i](const Batch::Answer &a) {
            job.keepFirst(i, a);
            if (job.m_stream->inFlight.at(i).failure)
                job.dropPart(lane, i);
            else
                job.rename(lane, i);
            // After the file's next request is queued: one started by letting go goes after it.
            --*lane.holding;
            job.more();
        });
    });
}

// Makes a folder. It holds no handle, so the lane's count is left alone.
void SftpPush::folder(Lane lane, PushStream::Queued queued) const
{
    PushStream &s = *m_stream;
    const qsizetype i = queued.index;
    const QString path = queued.file.target;
    PushStream::InFlight &f = s.inFlight[i];
    f.file = std::move(queued.file);
    f.folder = true;
    s.foldersMaking.insert(path);
    // The path leaves foldersMaking before finish(), because finish() asks the stream for more
    // entries straight away.
    const auto made = [job = *this, i, path] {
        job.m_stream->foldersMaking.remove(path);
        job.finish(i);
    };
    QByteArray making = pathPayload(path);
    making.append(Batch::permissions(f.file.mode & 0777));
    lane.batch->send(Batch::mkdir, making, [stream = m_stream, lane, i, path, made](const Batch::Answer &answer) {
        if (isOk(answer)) {
            stream->creation.made(path, CreationModes::folderOf(path));
            made();
            return;
        }
        // One there already is fine when it is a folder.
        const Batch::Answer refusal = answer;
        // The look does not follow links, so a link to a folder is not taken for one. The refusal
        // of mkdir is carried along because it gives the reason to report.
        lane.batch->send(Batch::lstat, pathPayload(path), [stream, i, path, made, refusal](const Batch::Answer &there) {
            const std::optional<Batch::Attributes> a = Batch::attributes(there);
            if (!(a && isFolderMode(a->permissions)))
                stream->inFlight.at(i).failure = sftp_answers::folderError(refusal, bool(a), path);
            made();
        });
    });
}

// Keeps the first failure of an entry: when a write fails and the close then fails too, the
// write's error is reported. An answer for an entry already finished is ignored.
void SftpPush::keepFirst(qsizetype i, const SftpBatch::Answer &answer) const
{
    PushStream &stream = *m_stream;
    const auto it = stream.inFlight.find(i);
    if (it != stream.inFlight.end() && !isOk(answer) && !it->second.failure)
        it->second.failure = sftp_answers::writeError(answer, it->second.file.target);
}

void SftpPush::rename(Lane lane, qsizetype i) const
{
    const std::shared_ptr<PushStream> &stream = m_stream;
    const bool replace = stream->replace();
    const FilePush &file = stream->inFlight.at(i).file;
    QByteArray renaming;
    uint8_t type = Batch::rename;
    // The extension's name comes before the two paths in its payload; a plain rename carries just
    // the paths.
    if (replace) {
        type = Batch::extended;
        Batch::appendString(renaming, QByteArrayLiteral("posix-rename@openssh.com"));
    }
    renaming.append(pathPayload(file.part));
    renaming.append(pathPayload(file.target));
    lane.batch->send(type, renaming, [job = *this, lane, i, replace](const Batch::Answer &answer) {
        if (isOk(answer)) {
            job.finish(i);
            return;
        }
        // Here a taken name is no ground for refusal, so the server's answer is kept as the reason
        // without a further look.
        if (replace) {
            job.keepFirst(i, answer);
            job.dropPart(lane, i);
            return;
        }
        // A plain rename refuses a name that is taken: say so when that is why.
        const Batch::Answer refusal = answer;
        lane.batch->send(Batch::lstat, pathPayload(job.m_stream->inFlight.at(i).file.target),
                         [job, lane, i, refusal](const Batch::Answer &there) {
                             PushStream::InFlight &f = job.m_stream->inFlight.at(i);
                             if (Batch::attributes(there))
                                 f.failure = CoreError::failed(
                                     sftp_answers::text("“%1” already exists.").arg(lastName(f.file.target)));
                             else
                                 job.keepFirst(i, refusal);
                             job.dropPart(lane, i);
                         });
    });
}

// A file that failed loses its part file before it counts as done.
void SftpPush::dropPart(Lane lane, qsizetype i) const
{
    // The removal's own answer is not examined, as the entry already carries the failure to
    // report.
    lane.batch->send(Batch::remove, pathPayload(m_stream->inFlight.at(i).file.part),
                     [job = *this, i](const Batch::Answer &) { job.finish(i); });
}

// Ends an entry, file or folder. It may be erased here, so callers must not touch it afterwards.
void SftpPush::finish(qsizetype i) const
{
    PushStream &s = *m_stream;
    const auto it = s.inFlight.find(i);
    PushStream::InFlight &f = it->second;
    s.bytesInFlight -= f.bytes;
    if (f.failure)
        s.stop();
    // The source and failure are moved out before the erase, which leaves f dangling.
    s.done.append(PushStream::Done{i, std::move(f.source), f.bytes, std::move(f.failure), f.folder});
    s.inFlight.erase(it);
    // Comes last, so that more() sees the freed bytes and the entry gone.
    more();
}

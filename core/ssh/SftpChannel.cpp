/*
 * Runs an SFTP session over libssh in which libssh's own calls, streamed reads (`m_reads`) and
 * batched requests (`m_batch`) share one channel. `onData` gives incoming bytes to whichever is in
 * flight, so one kind is settled before another starts: `sftp()` settles the batch and the reads,
 * `beginBatch` the reads and the writes. `pump` is the waiting step of those loops and turns
 * silence or a lost connection into an error. Long uploads and pushes of many files may add a
 * second lane; when it is refused, the channel carries on alone. Lookups, listings and transfers
 * are handed to helpers working on this object.
 */
#include "core/ssh/SftpChannel.h"

#include "core/Errors.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpFileFetch.h"
#include "core/ssh/SftpFolderListing.h"
#include "core/ssh/SftpPull.h"
#include "core/ssh/SftpPush.h"
#include "core/ssh/SftpSizes.h"
#include "core/ssh/SftpFolderMaking.h"
#include "core/ssh/SftpLookups.h"
#include "core/ssh/SftpPathCalls.h"
#include "core/ssh/SftpTreeListing.h"
#include "core/ssh/SftpTreeRemoval.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
using remote_paths::joined;
using remote_paths::lastName;
using sftp_answers::answerError;
using sftp_answers::errorFor;
using sftp_answers::fromBatch;
using sftp_answers::handlePayload;
using sftp_answers::isFolderMode;
using sftp_answers::isOk;
using sftp_answers::pathPayload;
using sftp_answers::quotedName;
using sftp_answers::readError;
using sftp_answers::tooLong;
using sftp_answers::unreadableReply;
const auto sftpChannelText = sftp_answers::text;

// How long reads in flight may go without a byte before the server counts as gone.
constexpr qint64 quietLimitMs = 30 * 1000;

// Milliseconds of a steady clock, good for differences only: its zero has no meaning.
qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

struct AttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
using Attributes = std::unique_ptr<std::remove_pointer_t<sftp_attributes>, AttributesFree>;
} // namespace

SftpChannel::~SftpChannel()
{
    // Released already, on the I/O thread, unless it never became a job there (its opening failed).
    release();
}

// Releases the session once closing is asked for, and returns true only while there is still a
// session.
bool SftpChannel::step(SshIo &)
{
    if (m_closing)
        release();
    return m_sftp != nullptr;
}

// Throws when the service can't be opened or started; the shared pointer then destroys the
// half-made channel, whose destructor releases what there is.
std::shared_ptr<SftpChannel> SftpChannel::open(SshIo &io)
{
    std::shared_ptr<SftpChannel> channel(new SftpChannel);
    channel->m_io = &io;
    channel->m_session = io.session();
    // The opening's small packets each way are acknowledged at once: a server that holds a
    // small packet back until its last one is acknowledged (Nagle's algorithm, as OpenSSH's
    // does for sessions without a terminal) would otherwise wait out our delayed acknowledgement
    // (40 ms or more) at one of the opening's steps.
    // (A server on this machine has every read acknowledged at once anyway.)
    struct QuickAcks {
        ssh_session session;
        bool after;
        QuickAcks(ssh_session s, bool local) : session(s), after(local) { ssh_set_quick_acks(session, 1); }
        ~QuickAcks() { ssh_set_quick_acks(session, after ? 1 : 0); }
    } quickAcks(io.session(), io.serverOnThisMachine());
    channel->m_sftp = sftp_new(io.session());
    if (!channel->m_sftp)
        throw CoreError::failed(
            sftpChannelText("The server's file service (SFTP) couldn't be opened: %1").arg(sshErrorText(io.session())));
    // The start-up's duration stands in for the link's delay: the window and the number of files
    // in flight are chosen from it below.
    const qint64 starting = nowMs();
    if (sftp_init(channel->m_sftp) != SSH_OK) {
        // Read before `release()`, whose calls on the same session could replace the error text.
        const QString detail = sshErrorText(io.session());
        channel->release();
        throw CoreError::failed(sftpChannelText("The server's file service (SFTP) couldn't be started: %1").arg(detail));
    }
    channel->m_channel = channel->m_sftp->channel;
    // Installed after `sftp_init` has had its answers. The init call fills in the structure's
    // size, which libssh checks before it uses the callbacks.
    ssh_callbacks_init(&channel->m_callbacks);
    // A plain pointer: the callbacks must be removed before this object goes, which `release()`
    // does.
    channel->m_callbacks.userdata = channel.get();
    channel->m_callbacks.channel_data_function = onData;
    ssh_set_channel_callbacks(channel->m_channel, &channel->m_callbacks);
    const uint32_t window = sftp_sizes::windowFor(nowMs() - starting);
    // Reads are allowed more in flight only if the window was really enlarged. The two extra
    // requests give the server work beyond a full window.
    if (ssh_channel_set_window_max(channel->m_channel, window) == SSH_OK)
        channel->m_reads.setBytesInFlight(window + 2 * SftpReads::requestLength);
    channel->m_filesInFlight = sftp_sizes::filesInFlightFor(nowMs() - starting, channel->m_sftp);
    // Taken from the window the server grants for sending, unlike the one set above, which is for
    // receiving.
    channel->m_writeLimit = sftp_sizes::writesInFlightFor(ssh_channel_window_size(channel->m_channel));
    return channel;
}

// The return value tells libssh how many bytes were consumed; with 0 they stay in its buffer for
// its own calls. Batch and reads take everything they are given, so neither may be in flight while
// libssh waits for an answer.
int SftpChannel::onData(ssh_session, ssh_channel, void *data, uint32_t size, int isStderr, void *self)
{
    auto *channel = static_cast<SftpChannel *>(self);
    // With no read in flight the bytes are answers to libssh's own calls: they stay with it.
    if (isStderr)
        return 0;
    if (!channel->m_batch.idle()) {
        channel->m_batch.take(static_cast<const char *>(data), qsizetype(size));
        return int(size);
    }
    if (channel->m_reads.idle())
        return 0;
    channel->m_reads.take(static_cast<const char *>(data), qsizetype(size));
    return int(size);
}

// Can be called again: without a session it only drops lanes, and those are gone after the first
// time. It waits for no lane's opening.
void SftpChannel::release()
{
    dropLane(false);
    dropWriteLane(false);
    if (!m_sftp)
        return;
    // From here libssh reads the channel itself (closing the files waits for its answers).
    ssh_remove_channel_callbacks(m_channel, &m_callbacks);
    m_channel = nullptr;
    // Unanswered writes are freed without waiting, then their file is closed. Both need the
    // session, so it is freed last.
    for (auto &[handle, file] : m_files) {
        for (const OpenFile::Write &w : file.writes)
            sftp_aio_free(w.aio);
        if (file.file)
            sftp_close(file.file);
    }
    m_files.clear();
    sftp_free(m_sftp);
    m_sftp = nullptr;
}

// The way to the session for libssh's own calls: it finishes the batch and the reads first, since
// `onData` would otherwise take the call's answer. Writes may stay in flight, as libssh handles
// their answers itself.
sftp_session SftpChannel::sftp()
{
    if (!m_sftp || m_closing)
        throw CoreError::notConnected();
    settleBatch();
    settle();
    return m_sftp;
}

// A broken batch counts as idle, so a loop waiting for idle ends as if all went well; this check
// turns that into an error.
void SftpChannel::throwIfBroken() const
{
    if (const std::optional<QString> broken = m_reads.broken())
        throw CoreError::failed(*broken);
    if (const std::optional<QString> broken = m_batch.broken())
        throw CoreError::failed(*broken);
}

// Waits once, briefly, for the channel to bring something. Callers loop on it and set
// `m_quietSince` to 0 first, so an earlier pause doesn't count against them.
void SftpChannel::pump()
{
    throwIfBroken();
    const auto lost = [this] {
        return !ssh_is_connected(m_session) || ssh_channel_is_closed(m_channel) || ssh_channel_is_eof(m_channel);
    };
    if (lost())
        throw CoreError::notConnected();
    const int rc = m_io->eventsStarted() ? m_io->pollOnce(100) : ssh_channel_poll_timeout(m_channel, 10, 0);
    // A poll error alone isn't fatal; it counts only when the connection or channel is really
    // gone.
    if (rc == SSH_ERROR && lost())
        throw CoreError::notConnected();
    if (m_lane && m_lane->ready() && m_lane->lost() && !m_lane->batch.idle())
        throw CoreError::notConnected();
    // Added up rather than joined with `||`, which would stop at the first non-zero count and
    // leave the others to pass for news next time.
    const bool came = m_reads.takeReceived() + m_batch.takeReceived() + (m_lane ? m_lane->batch.takeReceived() : 0) > 0;
    const qint64 now = nowMs();
    // Zero means the clock hasn't started. With the last byte at 1,000 ms, the first call after
    // 31,000 ms gives up.
    if (came || !m_quietSince)
        m_quietSince = now;
    else if (now - m_quietSince > quietLimitMs)
        throw CoreError::failed(sftpChannelText("The server's file service stopped answering."));
    // Checked again because the bytes just taken may have broken the reads or the batch.
    throwIfBroken();
}

// Waits until no read is in flight, so that the next bytes on the channel belong to whoever asks
// next.
void SftpChannel::settle()
{
    m_quietSince = 0;
    while (!m_reads.idle())
        pump();
    throwIfBroken();
}

// Always throws. Call it right after the failed call, since libssh keeps only the latest error.
void SftpChannel::fail(const QString &path, bool changing) const
{
    // A call that failed with its connection gone (a reset, say) failed for that, whatever the
    // socket's own words.
    const bool gone = !m_sftp || !ssh_is_connected(m_session);
    failWith(gone ? SSH_FX_CONNECTION_LOST : sftp_get_error(m_sftp), sshErrorText(m_session), path, changing);
}

void SftpChannel::failWith(int code, const QString &detail, const QString &path, bool changing) const
{
    throw errorFor(code, detail, path, changing);
}

// Returns quietly when length isn't the cause, so callers follow it with `fail`.
void SftpChannel::failIfTooLong(const QString &path) const
{
    if (std::optional<CoreError> error = tooLong(m_sftp ? sftp_get_error(m_sftp) : SSH_FX_OK, path))
        throw *error;
}

void SftpChannel::requireRegularFile(const QString &path)
{
    // Opening a pipe, a socket or a device would hold the server's file service (and so every
    // other request of the session) until something writes to it.
    const QByteArray encoded = remote_names::toBytes(path);
    // `sftp_stat` follows links, so a link to a regular file passes.
    Attributes a(sftp_stat(sftp(), encoded.constData()));
    if (!a)
        fail(path, false);
    if (a->type != SSH_FILEXFER_TYPE_REGULAR)
        throw CoreError::failed(
            sftpChannelText("“%1” isn't a file that can be read: it is a pipe, a socket, a device or a folder.")
                .arg(quotedName(lastName(path))));
}

QList<FileEntry> SftpChannel::list(const QString &path)
{
    QList<FileEntry> entries;
    list(path, [&entries](QList<FileEntry> batch) { entries.append(std::move(batch)); });
    return entries;
}

// A handle that isn't in `m_files`, as after `release()` emptied it, is reported as a lost
// connection.
SftpChannel::OpenFile &SftpChannel::openFile(int handle)
{
    const auto it = m_files.find(handle);
    if (it == m_files.end() || !m_sftp)
        throw CoreError::notConnected();
    return it->second;
}

// The type is checked before the open, because it is the open itself that could hang on a pipe.
int SftpChannel::openRead(const QString &path)
{
    requireRegularFile(path);
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_file file = sftp_open(sftp(), encoded.constData(), O_RDONLY, 0);
    if (!file)
        fail(path, false);
    const int handle = m_nextHandle++;
    m_files[handle] = OpenFile{file, path, path};
    // `m_reads` gets the server's raw handle, since it builds its read requests itself instead of
    // going through libssh.
    m_reads.add(handle,
                QByteArray(static_cast<const char *>(ssh_string_data(file->handle)), qsizetype(ssh_string_len(file->handle))));
    return handle;
}

// `O_EXCL` makes the open fail if anything has the name, so nothing is overwritten. `shown` is the
// name errors use when the file is written under another one.
int SftpChannel::createNew(const QString &path, quint32 mode, const QString &shown)
{
    const QString named = shown.isEmpty() ? path : shown;
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_file file = sftp_open(sftp(), encoded.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!file) {
        failIfTooLong(named);
        fail(named, true);
    }
    const int handle = m_nextHandle++;
    OpenFile &opened = m_files[handle] = OpenFile{file, path, named};
    // Only files made here may get a second write lane; see `writeLaneFor`.
    opened.created = true;
    return handle;
}

void SftpChannel::closeFile(int handle)
{
    const auto it = m_files.find(handle);
    if (it == m_files.end())
        return;
    // Moved out of the map first, so the handle is gone even if a step below throws; the two
    // guards then free the remaining writes and drop the lane.
    OpenFile file = std::move(it->second);
    m_files.erase(it);
    struct FreeWrites {
        OpenFile &file;
        ~FreeWrites()
        {
            for (const OpenFile::Write &w : file.writes)
                sftp_aio_free(w.aio);
        }
    } freeWrites{file};
    struct DropLane {
        SftpChannel &channel;
        bool ours;
        ~DropLane()
        {
            if (ours)
                channel.dropWriteLane();
        }
    } dropLane{*this, m_writeLane && m_writeLaneFile == handle};
    if (!m_sftp || !file.file)
        return;
    // Answers to reads still in flight are taken off the channel first, so none waits there.
    settle();
    m_reads.remove(handle);
    // Every write has its answer before the file closes, on both lanes; the first that failed
    // fails the copy.
    while (!file.writes.empty())
        finishWrite(file);
    if (dropLane.ours)
        finishWriteLane(file);
    // With the connection gone there is no one to answer a close, so it isn't tried.
    if (file.writeFailure && file.writeFailure->code == SSH_FX_CONNECTION_LOST)
        throw CoreError::notConnected();
    // The result is kept until the writes are checked: a failed write explains more than the
    // failed close after it. A failure already thrown by `write` isn't thrown again.
    const bool closed = sftp_close(file.file) == 0;
    throwIfWriteFailed(file);
    if (!closed)
        fail(file.shown, true);
}

// Gives the sink at least `stretch` bytes and returns true, or returns false at the end of the
// file. It may overshoot, as whole answers are taken; a stretch of 0 sends the requests and
// returns without waiting.
bool SftpChannel::readStretch(int handle, qint64 stretch, const std::function<void(quint64, const char *, qsizetype)> &sink)
{
    const OpenFile &file = openFile(handle);
    throwIfBroken();
    // The reads' callback takes every byte the channel brings: no write may be waiting for its answer.
    settleBatch();
    settleWrites();
    qint64 received = 0;
    SftpReads::Sink counting = [&](quint64 offset, const char *data, qsizetype size) {
        received += size;
        sink(offset, data, size);
    };
    // The sink lives on this stack frame, so it must be unset on every way out, exceptions
    // included, or `m_reads` would keep a dangling pointer.
    struct Unset {
        SftpReads &reads;
        int handle;
        ~Unset() { reads.setSink(handle, nullptr); }
    } unset{m_reads, handle};
    m_reads.setSink(handle, &counting);
    m_quietSince = 0;
    for (;;) {
        // An exception thrown by the sink is kept by `m_reads` and rethrown here, outside libssh's
        // callback.
        if (const std::exception_ptr error = m_reads.sinkError(handle))
            std::rethrow_exception(error);
        if (const std::optional<SftpReads::Failure> failure = m_reads.failure(handle))
            failWith(failure->code, failure->message, file.path, false);
        if (m_reads.finished(handle))
            return false;
        // The pipe is kept full even past the stretch: the next one finds its bytes coming.
        const QByteArray asks = m_reads.ask(handle);
        if (!asks.isEmpty() && ssh_channel_write(m_channel, asks.constData(), uint32_t(asks.size())) != int(asks.size()))
            throw CoreError::notConnected();
        // Tested after the requests are sent, so reads stay in flight between two calls; `settle`
        // must take them before other work uses the channel.
        if (received >= stretch)
            return true;
        pump();
    }
}

// Takes the answer to the oldest write, so `writes` must not be empty. False means only that,
// without waiting, no answer had come; a failed write returns true and is kept in `writeFailure`.
bool SftpChannel::finishWrite(OpenFile &file, bool wait)
{
    sftp_aio aio = file.writes.front().aio;
    const quint64 length = file.writes.front().length;
    if (!wait)
        sftp_file_set_nonblocking(file.file);
    // The handle is freed by the wait, whatever it returns, but for an answer still to come.
    const ssize_t n = sftp_aio_wait_write(&aio);
    if (!wait)
        sftp_file_set_blocking(file.file);
    if (n == SSH_AGAIN && !wait)
        return false;
    file.writes.pop_front();
    // The sizes are unsigned: without the `min`, a mismatch would wrap the count to a huge number
    // and block further writes.
    file.bytesWriting -= std::min(file.bytesWriting, length);
    if (n >= 0 && quint64(n) == length)
        return true;
    // The first failure is kept, since later ones often just follow from it.
    if (file.writeFailure)
        return true;
    WriteFailure failure;
    // An answer for fewer bytes than were sent is a failure too, though libssh set no error for
    // it.
    failure.code = !ssh_is_connected(m_session) ? SSH_FX_CONNECTION_LOST : n >= 0 ? SSH_FX_FAILURE : sftp_get_error(m_sftp);
    failure.detail = sshErrorText(m_session);
    file.writeFailure = std::move(failure);
    return true;
}

// Throws nothing for a failed write: that stays with its file until the next `write` or
// `closeFile`.
void SftpChannel::settleWrites()
{
    for (auto &[handle, file] : m_files)
        while (!file.writes.empty())
            finishWrite(file);
}

void SftpChannel::throwIfWriteFailed(OpenFile &file)
{
    if (!file.writeFailure || file.failureTold)
        return;
    // The remaining answers are collected before throwing, so none is left on the channel. They
    // can't replace the failure already kept.
    while (!file.writes.empty())
        finishWrite(file);
    // Marks the failure as told, so that closing the file afterwards doesn't report it again.
    file.failureTold = true;
    const WriteFailure failure = *file.writeFailure;
    switch (failure.code) {
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
        throw CoreError::notConnected();
    case SSH_FX_PERMISSION_DENIED:
        failWith(failure.code, failure.detail, file.shown, true);
    default:
        break;
    }
    qCInfo(lcSsh) << "an SFTP write failed:" << failure.code << failure.detail;
    throw CoreError::failed(
        sftpChannelText("The server couldn't write %1 (%2): no more of it was sent.")
            .arg(file.shown, failure.detail.isEmpty() ? sftpChannelText("error %1").arg(failure.code) : failure.detail));
}

// Returns once the bytes are queued, not when the server has them; a failure may show only at a
// later `write` or at `closeFile`.
void SftpChannel::write(int handle, quint64 offset, const char *data, qsizetype size)
{
    OpenFile &file = openFile(handle);
    // Called for its effect: it throws if the channel is closing, and settles the batch and the
    // reads before libssh writes.
    sftp();
    throwIfWriteFailed(file);
    qsizetype written = 0;
    while (written < size)
        written += writeSome(handle, file, offset + quint64(written), data + written, size - written);
}

// Queues one piece on the channel or the lane and returns its size, or 0 after waiting for an
// answer with both full. The caller loops until everything is queued.
qsizetype SftpChannel::writeSome(int handle, OpenFile &file, quint64 offset, const char *data, qsizetype size)
{
    SftpWriteLane *lane = writeLaneFor(handle, file);
    keepLaneFailure(file);
    throwIfWriteFailed(file);
    const qsizetype chunk = std::min<qsizetype>(size, qsizetype(writeChunk()));
    const auto windowHolds = [chunk](ssh_channel channel) { return ssh_channel_window_size(channel) >= uint32_t(chunk); };
    // Answers the channel's own writes have had are taken first, without waiting.
    if (lane && file.bytesWriting >= m_writeLimit) {
        // Stops at the first write not yet answered, so a quick lane isn't held up by the
        // channel's queue.
        while (!file.writes.empty() && finishWrite(file, false)) {
        }
    }
    const bool laneHasRoom = lane && lane->bytesInFlight() < m_writeLimit;
    const bool mainHasRoom = file.bytesWriting < m_writeLimit;
    const bool laneOpen = laneHasRoom && windowHolds(lane->channel());
    const bool mainOpen = mainHasRoom && windowHolds(m_channel);
    // The lane with fewer bytes in flight takes the next, of those the server's window has room
    // for now; with neither, the channel's own (a write waits there for the window to open).
    bool byLane = laneHasRoom && !mainHasRoom;
    // With 3 MB in flight on the channel and 2 MB on the lane, the lane takes the piece; at equal
    // loads it does too.
    if (laneOpen && mainOpen)
        byLane = lane->bytesInFlight() <= file.bytesWriting;
    else if (laneOpen || mainOpen)
        byLane = laneOpen;
    if (byLane) {
        if (!lane->write(offset, data, chunk)) {
            keepLaneFailure(file);
            throwIfWriteFailed(file);
        }
        file.bytesSent += quint64(chunk);
        m_bytesByLane += quint64(chunk);
        return chunk;
    }
    if (!mainHasRoom) {
        // Both full: answers are taken as they come, oldest first (the lane's come meanwhile).
        finishWrite(file);
        return 0;
    }
    // Sets the offset locally, without a request. It is needed for each piece, because libssh's
    // own offset doesn't move when the lane writes.
    if (sftp_seek64(file.file, offset) < 0)
        fail(file.shown, true);
    sftp_aio aio = nullptr;
    // libssh cuts a request to the server's longest write (its limits, where it says them).
    const ssize_t n = sftp_aio_begin_write(file.file, data, size_t(lane ? chunk : size), &aio);
    if (n <= 0) {
        if (!ssh_is_connected(m_session))
            throw CoreError::notConnected();
        fail(file.shown, true);
    }
    // `n` may be less than was asked: of 100,000 bytes with 32,768 taken, the caller's loop goes
    // on at offset + 32,768. New writes join at the back, so the front is the oldest.
    file.writes.push_back(OpenFile::Write{aio, quint64(n)});
    file.bytesWriting += quint64(n);
    file.bytesSent += quint64(n);
    return qsizetype(n);
}

SftpWriteLane *SftpChannel::writeLaneFor(int handle, OpenFile &file)
{
    if (!m_writeLane) {
        // A lane is tried once per file, only for a file made here and only after `laneAfterBytes`
        // are sent, so short files don't pay for an opening. One refusal ends the attempts for
        // later files too.
        if (!file.created || file.laneTried || m_writeLaneRefused || file.bytesSent < laneAfterBytes || !m_io->eventsStarted())
            return nullptr;
        file.laneTried = true;
        m_writeLane = std::make_unique<SftpWriteLane>(m_session, remote_names::toBytes(file.path));
        m_writeLaneFile = handle;
    }
    // There is one write lane at a time; while another file has it, this one uses the channel
    // alone.
    if (m_writeLaneFile != handle)
        return nullptr;
    if (!m_writeLane->usable() && !m_writeLane->refused()) {
        // Its opening goes on between the writes, none of which waits for it.
        const bool blocking = ssh_is_blocking(m_session) != 0;
        // Non-blocking just for this step. The former mode is restored, because the other calls
        // count on it.
        ssh_set_blocking(m_session, 0);
        m_writeLane->advance();
        ssh_set_blocking(m_session, blocking ? 1 : 0);
    }
    // Refused (the server's limit of sessions, say): the file goes on by the channel alone.
    if (m_writeLane->refused()) {
        m_writeLaneRefused = true;
        dropWriteLane();
        return nullptr;
    }
    return m_writeLane->usable() ? m_writeLane.get() : nullptr;
}

void SftpChannel::keepLaneFailure(OpenFile &file)
{
    if (!m_writeLane || file.writeFailure)
        return;
    const auto it = m_files.find(m_writeLaneFile);
    // Only the file the lane belongs to may take over its failure; any other is left as it is.
    if (it == m_files.end() || &it->second != &file)
        return;
    if (const std::optional<SftpWriteLane::Failure> failure = m_writeLane->failure())
        file.writeFailure = WriteFailure{!ssh_is_connected(m_session) ? SSH_FX_CONNECTION_LOST : failure->code, failure->detail};
}

void SftpChannel::finishWriteLane(OpenFile &file)
{
    SftpWriteLane &lane = *m_writeLane;
    // A lane that never became usable and has nothing in flight needs no waiting and no close.
    if (!lane.usable() && lane.idle()) {
        keepLaneFailure(file);
        return;
    }
    // The lane has its own clock here, as `pump` doesn't count the write lane's bytes.
    qint64 quietSince = nowMs();
    const auto waitFor = [&](const std::function<bool()> &done) {
        while (!done() && !lane.failure() && !lane.gone()) {
            if (!ssh_is_connected(m_session))
                throw CoreError::notConnected();
            m_io->pollOnce(100);
            if (lane.takeReceived() > 0)
                quietSince = nowMs();
            else if (nowMs() - quietSince > quietLimitMs)
                throw CoreError::failed(sftpChannelText("The server's file service stopped answering."));
        }
    };
    // The close is asked for only when no write is in flight, and then awaited in turn. A failure
    // or a lost lane ends either wait early.
    waitFor([&] { return lane.idle(); });
    lane.close();
    waitFor([&] { return lane.closed(); });
    keepLaneFailure(file);
}

// Gives up without an error after five seconds; the callers drop the lane either way.
void SftpChannel::awaitOpenAnswer(const std::function<bool()> &awaiting, const std::function<void()> &advance)
{
    // Its opening asked for and not answered yet: the answer comes within a round trip.
    const qint64 until = nowMs() + 5000;
    while (awaiting() && m_io->eventsStarted() && ssh_is_connected(m_session) && nowMs() < until) {
        m_io->pollOnce(100);
        advance();
    }
}

void SftpChannel::dropWriteLane(bool awaitOpening)
{
    if (!m_writeLane)
        return;
    // Skipped by `release()`, which must not poll for an answer while tearing the session down.
    if (awaitOpening)
        awaitOpenAnswer([this] { return m_writeLane->awaitingOpen(); }, [this] { m_writeLane->advanceOpen(); });
    m_writeLane.reset();
    m_writeLaneFile = 0;
}

// ---- Many small files at once ----

using Batch = SftpBatch;

// Call this before queueing a batch. While one is in flight `onData` gives it every byte, and an
// answer to an earlier read or write would match none of its ids and break it.
void SftpChannel::beginBatch()
{
    if (!m_sftp || m_closing)
        throw CoreError::notConnected();
    settle();
    settleWrites();
}

bool SftpChannel::sendBatch()
{
    const QByteArray out = m_batch.takeOutgoing();
    if (out.isEmpty())
        return false;
    // The bytes have already left the batch's queue, so a partial write can't be repeated and
    // counts as a lost connection.
    if (ssh_channel_write(m_channel, out.constData(), uint32_t(out.size())) != int(out.size()))
        throw CoreError::notConnected();
    return true;
}

// True when the server offers the OpenSSH rename that replaces an existing target, which the plain
// SFTP rename doesn't promise.
bool SftpChannel::renamesOver() const
{
    return m_sftp && sftp_extension_supported(m_sftp, "posix-rename@openssh.com", "1") == 1;
}

// Ignores failure, for clean-up after another error. It bypasses `sftp()` and so settles nothing:
// no read or batch may be in flight, or `onData` would take its answer.
void SftpChannel::removeQuietly(const QString &path)
{
    if (!m_sftp)
        return;
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_unlink(m_sftp, encoded.constData());
}

void SftpChannel::dropLaneOf(const std::shared_ptr<PushStream> &stream)
{
    if (m_laneStream == stream)
        dropLane();
}

// Runs until the batch is idle, or until `finished` says so and nothing is left to send. In the
// second case requests may still be in flight, for a later run or `settleBatch` to finish.
void SftpChannel::runBatch(const std::function<bool()> &finished)
{
    m_quietSince = 0;
    try {
        while (!m_batch.idle() && !(finished && finished() && !m_batch.hasOutgoing())) {
            // After sending, the conditions are checked again before waiting, so the loop only
            // waits with everything sent.
            if (sendBatch())
                continue;
            pump();
        }
    } catch (...) {
        // The handlers may refer to things of the caller that go as the exception unwinds;
        // abandoning replaces them before their answers come.
        m_batch.abandon();
        throw;
    }
}

void SftpChannel::settleBatch()
{
    if (!m_batch.idle())
        runBatch();
}

uint32_t SftpChannel::readChunk() const
{
    // No limits, or a limit of 0, means the server named none, and the smallest size is used.
    // Limits beyond the two bounds are pulled to the nearer one.
    const quint64 limit = m_sftp && m_sftp->limits ? m_sftp->limits->max_read_length : 0;
    return uint32_t(std::clamp<quint64>(limit ? limit : SftpReads::leastRequestLength, SftpReads::leastRequestLength,
                                        SftpReads::requestLength));
}

uint32_t SftpChannel::writeChunk() const
{
    const quint64 limit = m_sftp && m_sftp->limits ? m_sftp->limits->max_write_length : 0;
    return uint32_t(std::clamp<quint64>(limit ? limit : SftpReads::leastRequestLength, SftpReads::leastRequestLength,
                                        SftpReads::requestLength));
}

// Null while the lane is still opening or serves another stream; the caller then uses the channel.
SftpLane *SftpChannel::laneFor(const std::shared_ptr<PushStream> &stream) const
{
    return m_lane && m_laneStream == stream && m_lane->ready() ? m_lane.get() : nullptr;
}

// Moves the second lane along by one step and never waits for its opening. While another stream's
// lane still has answers to come, this stream goes without one.
void SftpChannel::tendLane(const std::shared_ptr<PushStream> &stream)
{
    // A lane left by a stream no one steps any more goes once nothing of it is in flight.
    if (m_lane && m_laneStream != stream && m_lane->batch.idle())
        dropLane();
    // Opened only after the stream has started `laneAfterFiles` files, so a small push doesn't pay
    // for it.
    if (!m_lane && !m_laneRefused && m_io->eventsStarted() && stream->started >= laneAfterFiles) {
        m_lane = std::make_unique<SftpLane>(m_session);
        m_laneStream = stream;
    }
    if (!m_lane || m_laneStream != stream)
        return;
    if (m_lane->opening())
        m_lane->advance();
    // Refused (the server's limit of sessions, say): the files go on by the channel alone.
    if (m_lane->failed()) {
        m_laneRefused = true;
        dropLane();
    }
}

void SftpChannel::dropLane(bool awaitOpening)
{
    if (!m_lane)
        return;
    if (awaitOpening)
        awaitOpenAnswer([this] { return m_lane->awaitingOpen(); }, [this] { m_lane->advanceOpen(); });
    // Abandoned before it is destroyed, so its handlers let go of what they captured. Resetting
    // `m_laneStream` then gives up this channel's share in the stream.
    m_lane->batch.abandon();
    m_lane.reset();
    m_laneStream.reset();
}

std::optional<FileEntry> SftpChannel::find(const QString &path)
{
    // The helper is made for this one call, so whatever must last lives in the channel. The same
    // holds for the forwarding methods below.
    return SftpPathCalls(*this).find(path);
}

FileEntry SftpChannel::entry(const QString &path)
{
    return SftpPathCalls(*this).entry(path);
}

bool SftpChannel::exists(const QString &path)
{
    return SftpPathCalls(*this).exists(path);
}

QString SftpChannel::home()
{
    return SftpPathCalls(*this).home();
}

void SftpChannel::makeFolder(const QString &path, quint32 mode)
{
    SftpPathCalls(*this).makeFolder(path, mode);
}

void SftpChannel::rename(const QString &from, const QString &to)
{
    SftpPathCalls(*this).rename(from, to);
}

void SftpChannel::commit(const QString &part, const QString &to, bool replace)
{
    SftpPathCalls(*this).commit(part, to, replace);
}

void SftpChannel::probe(const QString &path)
{
    SftpPathCalls(*this).probe(path);
}

void SftpChannel::setPermissions(const QString &path, quint32 mode)
{
    SftpPathCalls(*this).setPermissions(path, mode);
}

void SftpChannel::setGroup(const QString &path, quint32 gid)
{
    SftpPathCalls(*this).setGroup(path, gid);
}

void SftpChannel::remove(const QString &path)
{
    // Goes through the list form, so one path and many are removed by the same code.
    remove(QStringList{path});
}

void SftpChannel::remove(const QStringList &paths, qsizetype *failedAt)
{
    SftpTreeRemoval(*this).run(paths, failedAt);
}

void SftpChannel::makeFolders(const QList<std::pair<QString, quint32>> &folders)
{
    SftpFolderMaking(*this).run(folders);
}

void SftpChannel::list(const QString &path, const std::function<void(QList<FileEntry>)> &batch)
{
    SftpFolderListing(*this).run(path, batch);
}

QList<QList<FileEntry>> SftpChannel::listFolders(const QStringList &folders)
{
    return SftpTreeListing(*this).run(folders);
}

QList<EntryFound> SftpChannel::entries(const QStringList &paths, bool followLinks)
{
    return SftpLookups(*this).entries(paths, followLinks);
}

QList<bool> SftpChannel::exist(const QStringList &paths)
{
    return SftpLookups(*this).exist(paths);
}

QList<SftpChannel::Fetched> SftpChannel::fetchFiles(const QList<Fetch> &files)
{
    return SftpFileFetch(*this).run(files);
}

PullStream::Step SftpChannel::pullStep(const std::shared_ptr<PullStream> &stream, qint64 stretchMs)
{
    // The helper lasts for one step; progress between steps is kept in `stream`, so the same
    // stream must be passed each time.
    return SftpPull(*this, stream).step(stretchMs);
}

QList<SftpChannel::Pushed> SftpChannel::pushFiles(const QList<Push> &files, bool replace)
{
    return SftpPush::files(*this, files, replace);
}

PushStream::Step SftpChannel::pushStep(const std::shared_ptr<PushStream> &stream, qint64 stretchMs)
{
    // As with pulling, `stream` carries the state from step to step; it is also what `tendLane`
    // and `laneFor` compare to decide whose lane it is.
    return SftpPush(*this, stream).step(stretchMs);
}

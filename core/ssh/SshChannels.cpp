#include "core/ssh/SshChannels.h"

#include "core/Log.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString channelText(const char *text)
{
    return QCoreApplication::translate("SshSession", text);
}

constexpr qsizetype chunkBytes = 64 * 1024;
// The most a write from another thread sends itself, on an idle session (see SshDaemonChannel::write).
constexpr qsizetype directWriteBytes = 4 * 1024;
constexpr qsizetype holdBytes = 1024 * 1024; // bytes held for a slow receiver before reading pauses
// A channel's receive window, given to the channel as its own so that it reopens once an eighth
// of it is used (libssh's default waits for half, which leaves the server idle for part of every
// round trip: a tunnel flow across 80 ms then moved about half of what `ssh -L` does, and a
// command's bulk output across 20 ms 0.8 of what OpenSSH's client takes). A window carries at
// most itself per round trip, and while a lost segment is sent again the bytes behind it wait in
// the kernel, unread and not given back: so a window is sized by the round trip its opening took,
// two round trips' worth at about 100 MB/s, never less than libssh's 2 MB. Across 20 ms with 1%
// loss a forward with 2 MB moved 0.94-0.98 of `ssh -L`'s bytes, with 4 MB 1.23-1.31; 2 MB across
// 80 ms held a forward to 22 MB/s, under `ssh -L`'s pace, and 4 MB let it reach 25-27. (Reopened
// after every 96 KB, as OpenSSH's client reopens its own, 2 MB did 0.98-1.02, but 200 downloads
// at once then sent the server 15% more packets.) Larger windows only queue bytes in the server's
// sshd, whose link is slower than the window, and cost it CPU there (several times its CPU per MB,
// at a lower speed); and a thousand flows could hold a thousand windows here when their receivers
// stop taking bytes, so no window goes past 4 MB.
constexpr uint32_t leastChannelWindow = 2 * 1024 * 1024;
constexpr uint32_t mostChannelWindow = 4 * 1024 * 1024;
constexpr uint32_t channelWindowPerOpeningMs = 200 * 1000;

uint32_t channelWindowFor(std::chrono::steady_clock::duration opening)
{
    const auto ms = std::max<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(opening).count(), 0);
    return uint32_t(std::clamp<quint64>(quint64(ms) * channelWindowPerOpeningMs, leastChannelWindow, mostChannelWindow));
}

char *readBuffer()
{
    thread_local char buffer[chunkBytes];
    return buffer;
}

// A request as small as a keystroke's goes out from the thread that makes it when the I/O thread
// is idle: handed to that thread, it went only once the thread was woken and given a core, a wait
// of milliseconds at the tail on a busy machine, on top of the server's own. Bytes that wait
// before it keep it behind them. When the socket took it whole, the I/O thread is not woken
// either: nothing it watches has changed.
enum class Direct { notSent, sent, sentWithBytesLeft };
Direct writeWhileIdle(SshIo &io, ChannelPipe &pipe, const QByteArray &bytes)
{
    if (bytes.size() > directWriteBytes)
        return Direct::notSent;
    Direct outcome = Direct::notSent;
    io.runWhileIdle([&] {
        std::lock_guard guard(pipe.lock);
        if (pipe.closeRequested || !pipe.out.isEmpty() || !pipe.job || !pipe.job->writeNow(bytes))
            return;
        outcome = (ssh_get_poll_flags(io.session()) & SSH_WRITE_PENDING) ? Direct::sentWithBytesLeft : Direct::sent;
    });
    return outcome;
}

CoreError::ConnectionKind kindOfOpenFailure(const QString &reason)
{
    if (reason.contains(QLatin1String("refused"), Qt::CaseInsensitive))
        return CoreError::ConnectionKind::connectionRefused;
    if (reason.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return CoreError::ConnectionKind::timedOut;
    if (reason.contains(QLatin1String("resolve"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("name"), Qt::CaseInsensitive))
        return CoreError::ConnectionKind::hostNotFound;
    if (reason.contains(QLatin1String("unreachable"), Qt::CaseInsensitive))
        return CoreError::ConnectionKind::networkUnreachable;
    return CoreError::ConnectionKind::otherFailure;
}
} // namespace

// ChannelJob

ChannelJob::ChannelJob() : m_pipe(std::make_shared<ChannelPipe>()) {}

ChannelJob::~ChannelJob()
{
    {
        std::lock_guard guard(m_pipe->lock);
        if (m_pipe->job == this)
            m_pipe->job = nullptr;
    }
    if (m_channel) {
        ssh_remove_channel_callbacks(m_channel, &m_callbacks);
        ssh_channel_free(m_channel);
    }
}

int ChannelJob::onData(ssh_session, ssh_channel, void *data, uint32_t size, int isStderr, void *self)
{
    auto *job = static_cast<ChannelJob *>(self);
    const int stream = isStderr ? 1 : 0;
    QByteArray &inbox = job->m_inbox[stream];
    if (job->m_io)
        job->m_io->markDue(job);
    // With nothing waiting before them, bytes the receiving side takes now go to it at once,
    // without a copy.
    if (inbox.isEmpty() && job->m_phase == Phase::ready && job->wantsBytes()) {
        job->received(static_cast<const char *>(data), int(size), isStderr != 0);
        return int(size);
    }
    // A full inbox (or none) leaves the bytes with libssh, which then holds back the server (the
    // window); they are read again once the receiver takes more.
    if (!job->usesInbox() || inbox.size() >= holdBytes) {
        job->m_held[stream] = true;
        return 0;
    }
    inbox.append(static_cast<const char *>(data), qsizetype(size));
    return int(size);
}

void ChannelJob::onEof(ssh_session, ssh_channel, void *self)
{
    auto *job = static_cast<ChannelJob *>(self);
    job->m_remoteEof = true;
    if (job->m_io)
        job->m_io->markDue(job);
}

void ChannelJob::onExitStatus(ssh_session, ssh_channel, int status, void *self)
{
    auto *job = static_cast<ChannelJob *>(self);
    job->m_exitStatus = status;
    if (job->m_io)
        job->m_io->markDue(job);
}

void ChannelJob::onClose(ssh_session, ssh_channel, void *self)
{
    auto *job = static_cast<ChannelJob *>(self);
    job->m_remoteClosed = true;
    if (job->m_io)
        job->m_io->markDue(job);
}

bool ChannelJob::deliver()
{
    for (int round = 0; round < 64; ++round) {
        bool moved = false;
        for (int stream = 0; stream < 2; ++stream) {
            QByteArray &inbox = m_inbox[stream];
            while (!inbox.isEmpty() && wantsBytes()) {
                const QByteArray chunk = std::exchange(inbox, {});
                received(chunk.constData(), int(chunk.size()), stream == 1);
                moved = true;
                if (m_phase == Phase::done)
                    return false;
            }
            // Bytes libssh kept while the inbox was full (reading asks libssh to poll its socket,
            // so only then).
            if (inbox.isEmpty() && m_held[stream] && wantsBytes()) {
                const int n = ssh_channel_read_nonblocking(m_channel, readBuffer(), uint32_t(chunkBytes), stream);
                if (n > 0 && inbox.isEmpty() && wantsBytes()) {
                    // Nothing came before them meanwhile: to the receiving side at once.
                    received(readBuffer(), n, stream == 1);
                    moved = true;
                    if (m_phase == Phase::done)
                        return false;
                } else if (n > 0) {
                    inbox.append(readBuffer(), n);
                    moved = true;
                } else {
                    m_held[stream] = false;
                }
            }
        }
        if (!moved)
            break;
        if (m_io)
            m_io->markDue(this);
    }
    return true;
}

void ChannelJob::sendLater(QByteArray bytes)
{
    if (m_outOffset == m_out.size()) {
        m_out = std::move(bytes);
        m_outOffset = 0;
    } else {
        m_out.append(bytes);
    }
}

ssize_t ChannelJob::sendFrom(int fd, std::size_t most)
{
    if (m_outOffset == m_out.size()) {
        m_out.resize(0);
        m_outOffset = 0;
    }
    const qsizetype had = m_out.size();
    m_out.resize(had + qsizetype(most));
    const ssize_t n = ::read(fd, m_out.data() + had, most);
    m_out.resize(had + qsizetype(std::max<ssize_t>(n, 0)));
    return n;
}

bool ChannelJob::flush()
{
    while (m_outOffset < m_out.size() && !m_remoteClosed) {
        const uint32_t window = ssh_channel_window_size(m_channel);
        if (window == 0)
            break;
        const qsizetype size = std::min<qsizetype>({m_out.size() - m_outOffset, qsizetype(window), 4 * chunkBytes});
        const int written = ssh_channel_write(m_channel, m_out.constData() + m_outOffset, uint32_t(size));
        if (written < 0 && !m_remoteClosed)
            return false;
        if (written <= 0)
            break;
        m_outOffset += written;
    }
    if (m_remoteClosed) {
        // Nothing reads what is left to send any more (a command that ended before it read all
        // its input): it goes nowhere, and the channel ends as the server closed it.
        m_out.clear();
        m_outOffset = 0;
        m_eofSent = m_eofSent || m_eofWanted;
        return true;
    }
    if (m_outOffset == m_out.size()) {
        m_out.clear();
        m_outOffset = 0;
        if (m_eofWanted && !m_eofSent) {
            ssh_channel_send_eof(m_channel);
            m_eofSent = true;
        }
    } else if (m_outOffset > holdBytes) {
        m_out.remove(0, m_outOffset);
        m_outOffset = 0;
    }
    return true;
}

bool ChannelJob::writeNow(const QByteArray &bytes)
{
    if (m_phase != Phase::ready || unsent() > 0 || m_closeWanted || m_remoteClosed || m_eofWanted || bytes.isEmpty())
        return false;
    return ssh_channel_write_now(m_channel, bytes.constData(), uint32_t(bytes.size())) == int(bytes.size());
}

void ChannelJob::finish(const QString &reason, bool clean)
{
    {
        std::lock_guard guard(m_pipe->lock);
        if (m_pipe->job == this)
            m_pipe->job = nullptr;
    }
    const Phase was = m_phase;
    m_phase = Phase::done;
    if (was == Phase::ready)
        ended(reason, clean);
    else if (was != Phase::done)
        openFailed(reason);
}

void ChannelJob::abort(const QString &reason)
{
    m_sessionEnded = true;
    finish(reason, false);
}

bool ChannelJob::step(SshIo &io)
{
    if (m_phase == Phase::done)
        return false;
    if (m_phase == Phase::create) {
        const bool adopted = m_channel != nullptr;
        if (!adopted)
            m_channel = ssh_channel_new(io.session());
        if (!m_channel) {
            finish(sshErrorText(io.session()), false);
            return false;
        }
        m_io = &io;
        ssh_callbacks_init(&m_callbacks);
        m_callbacks.userdata = this;
        m_callbacks.channel_data_function = onData;
        m_callbacks.channel_eof_function = onEof;
        m_callbacks.channel_exit_status_function = onExitStatus;
        m_callbacks.channel_close_function = onClose;
        // No callback for the session's socket turning writable: libssh calls it for every
        // channel of the session after each of its writes, and a job never waits for it. What
        // it has to send waits only on the window (the job then looks after every poll), and a
        // step sends all that the window allows, its end of file included, before it ends.
        ssh_set_channel_callbacks(m_channel, &m_callbacks);
        if (adopted) {
            // A channel the server opened may have brought bytes, or its end, before it had
            // callbacks: libssh keeps them, and they are read as held ones.
            m_held[0] = m_held[1] = true;
            if (ssh_channel_is_eof(m_channel))
                m_remoteEof = true;
            io.markDue(this);
        }
        m_phase = adopted ? Phase::request : Phase::open;
        m_openingSince = std::chrono::steady_clock::now();
    }
    if (m_phase == Phase::open) {
        const int rc = open(m_channel);
        if (rc == SSH_AGAIN)
            return true;
        if (rc != SSH_OK) {
            finish(sshErrorText(io.session()), false);
            return false;
        }
        // The open's answer took a round trip (and, for a connection, the server's connecting).
        m_window = channelWindowFor(std::chrono::steady_clock::now() - m_openingSince);
        m_phase = Phase::request;
        io.markDue(this);
    }
    if (m_phase == Phase::request) {
        const int rc = request(m_channel);
        if (rc == SSH_AGAIN)
            return true;
        if (rc != SSH_OK) {
            finish(sshErrorText(io.session()), false);
            return false;
        }
        m_phase = Phase::ready;
        ssh_channel_set_window_max(m_channel, m_window);
        io.markDue(this);
        {
            std::lock_guard guard(m_pipe->lock);
            m_pipe->job = this;
        }
        opened(io);
    }

    {
        std::lock_guard guard(m_pipe->lock);
        if (!m_pipe->out.isEmpty())
            sendLater(std::exchange(m_pipe->out, {}));
        if (m_pipe->closeRequested)
            m_closeWanted = true;
    }
    if (m_closeWanted) {
        ssh_channel_close(m_channel);
        finish(channelText("The channel was closed."), false);
        return false;
    }
    pump(io);
    if (!flush()) {
        finish(sshErrorText(io.session()), false);
        return false;
    }
    if (!deliver())
        return false;
    pump(io);
    // Bytes libssh still holds, for a receiver that has room for them again: the next round takes
    // them. Nothing else steps the job when the server waits on the window those bytes keep shut
    // (across a real link the whole window is soon in flight or held).
    if ((m_held[0] || m_held[1]) && m_phase == Phase::ready && wantsBytes())
        io.markDue(this);
    // What the second look brought to send goes out now (the other side's end, say): nothing
    // steps the job again for it.
    if ((unsent() > 0 || (m_eofWanted && !m_eofSent)) && !m_closeWanted && !flush()) {
        finish(sshErrorText(io.session()), false);
        return false;
    }
    if (m_closeWanted) {
        ssh_channel_close(m_channel);
        finish(channelText("The channel was closed."), false);
        return false;
    }
    if (m_remoteClosed || (m_remoteEof && endsOnEof()) || ssh_channel_is_closed(m_channel)) {
        if (inputDrained() && readyToEnd()) {
            finish(channelText("The server closed the channel."), true);
            return false;
        }
    }
    m_windowShut = ssh_channel_window_size(m_channel) == 0;
    return true;
}

bool ChannelJob::stepsEveryRound() const
{
    // libssh tells nothing of a grown window: a job whose sending waits on the window looks again
    // after every poll. The window counts as it was at the job's last step (only the job's own
    // writes shrink it): the poll that read the server's reopening has made it nonzero already.
    return waitingOnReply() || (m_windowShut && m_phase == Phase::ready && !m_eofSent);
}

bool ChannelJob::goesOnNow() const
{
    // The server reopened the window after the job last stepped, in a packet read for another
    // channel: polling would wait for news that has come already.
    return m_windowShut && m_phase == Phase::ready && !m_eofSent && ssh_channel_window_size(m_channel) > 0;
}

bool ChannelJob::inputDrained()
{
    // libssh first: polling may take packets, whose bytes land in the inbox.
    return ssh_channel_poll(m_channel, 0) <= 0 && ssh_channel_poll(m_channel, 1) <= 0 && m_inbox[0].isEmpty()
        && m_inbox[1].isEmpty();
}

// ExecJob

ExecJob::ExecJob(QByteArray command, QByteArray input, qsizetype limit, Promise<ExecOutcome> promise)
    : m_command(std::move(command)), m_input(std::move(input)), m_limit(limit), m_promise(std::move(promise))
{}

ExecJob::ExecJob(QByteArray command, QByteArray input, qsizetype limit, OutputSink sink, Promise<ExecOutcome> promise)
    : m_command(std::move(command)),
      m_input(std::move(input)),
      m_limit(limit),
      m_sink(std::move(sink)),
      m_promise(std::move(promise))
{}

int ExecJob::open(ssh_channel channel)
{
    return ssh_channel_open_session(channel);
}

int ExecJob::request(ssh_channel channel)
{
    return ssh_channel_request_exec(channel, m_command.constData());
}

void ExecJob::opened(SshIo &)
{
    if (!m_input.isEmpty())
        sendLater(std::exchange(m_input, {}));
    sendEofWhenFlushed();
}

void ExecJob::openFailed(const QString &reason)
{
    if (sessionEnded())
        m_promise.failWith(CoreError::notConnected());
    else
        m_promise.failWith(CoreError::ssh(channelText("The server didn't run the command: %1").arg(reason)));
}

void ExecJob::received(const char *data, int size, bool isStderr)
{
    if (m_sink && !isStderr) {
        if (!m_outcome.tooMuch && !m_sink(data, size)) {
            m_outcome.tooMuch = true;
            closeNow();
        }
        return;
    }
    QByteArray &target = isStderr ? m_outcome.result.stdErr : m_outcome.result.stdOut;
    target.append(data, size);
    if (m_outcome.result.stdOut.size() + m_outcome.result.stdErr.size() > m_limit) {
        m_outcome.tooMuch = true;
        closeNow();
    }
}

void ExecJob::ended(const QString &, bool clean)
{
    if (!clean && !m_outcome.tooMuch) {
        m_promise.failWith(CoreError::notConnected());
        return;
    }
    m_outcome.result.exitStatus = exitStatus();
    m_promise.fulfil(std::move(m_outcome));
}

// Keepalive

ProbeJob::ProbeJob(Promise<void> answered) : m_answered(std::move(answered)) {}

int ProbeJob::open(ssh_channel channel)
{
    return ssh_channel_open_session(channel);
}

void ProbeJob::opened(SshIo &)
{
    m_answered.fulfil();
    closeNow();
}

void ProbeJob::openFailed(const QString &)
{
    const ssh_session session = channel() ? ssh_channel_get_session(channel()) : nullptr;
    if (sessionEnded() || !session || !ssh_is_connected(session))
        m_answered.failWith(CoreError::notConnected());
    else
        m_answered.fulfil();
}

// Terminal

void TerminalState::deliver(std::optional<QByteArray> chunk)
{
    std::optional<Promise<std::optional<QByteArray>>> waiter;
    {
        std::lock_guard guard(lock);
        if (ended)
            return;
        if (!chunk)
            ended = true;
        if (waiting) {
            waiter = std::exchange(waiting, std::nullopt);
        } else if (chunk) {
            if (!output.empty() && output.back().size() < chunkBytes)
                output.back().append(*chunk);
            else
                output.push_back(std::move(*chunk));
            return;
        } else {
            return;
        }
    }
    waiter->fulfil(std::move(chunk));
}

ShellJob::ShellJob(int cols, int rows, std::shared_ptr<TerminalState> state, Promise<std::shared_ptr<ChannelPipe>> opened)
    : m_cols(cols), m_rows(rows), m_state(std::move(state)), m_opened(std::move(opened))
{}

int ShellJob::open(ssh_channel channel)
{
    return ssh_channel_open_session(channel);
}

int ShellJob::request(ssh_channel channel)
{
    if (m_stage == 0) {
        const int rc = ssh_channel_request_pty_size(channel, "xterm-256color", m_cols, m_rows);
        if (rc != SSH_OK)
            return rc;
        m_stage = 1;
    }
    return ssh_channel_request_shell(channel);
}

void ShellJob::opened(SshIo &)
{
    m_opened.fulfil(pipe());
}

void ShellJob::openFailed(const QString &reason)
{
    if (sessionEnded())
        m_opened.failWith(CoreError::notConnected());
    else
        m_opened.failWith(CoreError::ssh(channelText("The server didn't open a shell: %1").arg(reason)));
}

void ShellJob::received(const char *data, int size, bool)
{
    m_state->deliver(QByteArray(data, size));
}

void ShellJob::ended(const QString &, bool)
{
    m_state->deliver(std::nullopt);
}

void ShellJob::pump(SshIo &)
{
    std::optional<std::pair<int, int>> size;
    {
        std::lock_guard guard(m_state->lock);
        size = std::exchange(m_state->resize, std::nullopt);
    }
    if (size)
        ssh_channel_change_pty_size(channel(), size->first, size->second);
}

LibsshTerminal::LibsshTerminal(std::shared_ptr<SshIo> io, std::shared_ptr<ChannelPipe> pipe, std::shared_ptr<TerminalState> state)
    : m_io(std::move(io)), m_pipe(std::move(pipe)), m_state(std::move(state))
{}

LibsshTerminal::~LibsshTerminal()
{
    {
        std::lock_guard guard(m_pipe->lock);
        m_pipe->closeRequested = true;
    }
    m_io->wake();
}

QCoro::Task<std::optional<QByteArray>> LibsshTerminal::read()
{
    Promise<std::optional<QByteArray>> promise;
    {
        std::lock_guard guard(m_state->lock);
        if (!m_state->output.empty()) {
            QByteArray next = std::move(m_state->output.front());
            m_state->output.pop_front();
            co_return next;
        }
        if (m_state->ended)
            co_return std::nullopt;
        if (m_state->waiting)
            throw CoreError::failed(QStringLiteral("Only one read of a shell may wait at a time."));
        m_state->waiting = promise;
    }
    co_return co_await std::move(promise);
}

QCoro::Task<void> LibsshTerminal::write(QByteArray bytes)
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->ended)
            throw CoreError::ssh(channelText("The shell has ended."));
    }
    bool resizing = false;
    {
        std::lock_guard guard(m_state->lock);
        resizing = m_state->resize.has_value();
    }
    // A resize on its way goes first.
    const Direct direct = resizing ? Direct::notSent : writeWhileIdle(*m_io, *m_pipe, bytes);
    if (direct == Direct::notSent) {
        std::lock_guard guard(m_pipe->lock);
        m_pipe->out.append(bytes);
    }
    if (direct != Direct::sent)
        m_io->wake();
    co_return;
}

QCoro::Task<void> LibsshTerminal::resize(quint32 cols, quint32 rows)
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->ended)
            throw CoreError::ssh(channelText("The shell has ended."));
        m_state->resize = std::make_pair(int(cols), int(rows));
    }
    m_io->wake();
    co_return;
}

QCoro::Task<void> LibsshTerminal::close()
{
    {
        std::lock_guard guard(m_pipe->lock);
        m_pipe->closeRequested = true;
    }
    m_io->wake();
    co_return;
}

// Stream to a Unix socket

StreamJob::StreamJob(QByteArray path, std::shared_ptr<StreamState> state, Promise<std::shared_ptr<ChannelPipe>> opened)
    : m_path(std::move(path)), m_state(std::move(state)), m_opened(std::move(opened))
{}

int StreamJob::open(ssh_channel channel)
{
    return ssh_channel_open_forward_unix(channel, m_path.constData(), "127.0.0.1", 0);
}

void StreamJob::opened(SshIo &)
{
    m_opened.fulfil(pipe());
}

void StreamJob::openFailed(const QString &reason)
{
    if (sessionEnded())
        m_opened.failWith(CoreError::notConnected());
    else
        m_opened.failWith(CoreError::failed(channelText("The daemon's socket couldn't be reached: %1").arg(reason)));
}

bool StreamJob::wantsBytes()
{
    std::lock_guard guard(m_state->lock);
    return m_state->receiver != nullptr;
}

bool StreamJob::readyToEnd()
{
    std::lock_guard guard(m_state->lock);
    return m_state->receiver != nullptr || m_state->receiverGone;
}

void StreamJob::received(const char *data, int size, bool isStderr)
{
    if (isStderr)
        return;
    std::shared_ptr<DaemonChannel::Receiver> receiver;
    {
        std::lock_guard guard(m_state->lock);
        receiver = m_state->receiver;
    }
    if (receiver)
        receiver->received(QByteArray(data, size));
}

void StreamJob::ended(const QString &reason, bool clean)
{
    std::shared_ptr<DaemonChannel::Receiver> receiver;
    const QString text = clean ? channelText("The daemon closed the connection.") : reason;
    {
        std::lock_guard guard(m_state->lock);
        receiver = std::move(m_state->receiver);
        m_state->receiver.reset();
        m_state->ended = true;
        m_state->endReason = text;
    }
    if (receiver)
        receiver->closed(text);
}

SshDaemonChannel::SshDaemonChannel(std::weak_ptr<SshIo> io, std::shared_ptr<ChannelPipe> pipe, std::shared_ptr<StreamState> state)
    : m_io(std::move(io)), m_pipe(std::move(pipe)), m_state(std::move(state))
{}

SshDaemonChannel::~SshDaemonChannel()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->receiverGone = true;
    }
    close();
}

void SshDaemonChannel::start(std::shared_ptr<Receiver> receiver)
{
    QString endedReason;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->ended)
            endedReason = m_state->endReason;
        else
            m_state->receiver = receiver;
    }
    if (!endedReason.isNull()) {
        receiver->closed(endedReason);
        return;
    }
    if (auto io = m_io.lock())
        io->wake();
}

void SshDaemonChannel::write(QByteArray bytes)
{
    const auto io = m_io.lock();
    const Direct direct = io ? writeWhileIdle(*io, *m_pipe, bytes) : Direct::notSent;
    if (direct == Direct::notSent) {
        std::lock_guard guard(m_pipe->lock);
        if (m_pipe->closeRequested)
            return;
        m_pipe->out.append(bytes);
    }
    if (io && direct != Direct::sent)
        io->wake();
}

void SshDaemonChannel::close()
{
    {
        std::lock_guard guard(m_pipe->lock);
        m_pipe->closeRequested = true;
    }
    if (auto io = m_io.lock())
        io->wake();
}

// Relay hop

ForwardJob::ForwardJob(QByteArray host, quint16 port, Promise<int> opened)
    : m_host(std::move(host)), m_port(port), m_opened(std::move(opened))
{}

ForwardJob::~ForwardJob()
{
    if (m_fd >= 0) {
        if (m_io)
            m_io->unwatchFd(m_fd);
        ::close(m_fd);
    }
}

int ForwardJob::open(ssh_channel channel)
{
    return ssh_channel_open_forward(channel, m_host.constData(), m_port, "127.0.0.1", 0);
}

void ForwardJob::opened(SshIo &io)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_opened.failWith(
            CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure, channelText("No socket for the relay.")));
        closeNow();
        return;
    }
    m_io = &io;
    m_fd = pair[1];
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // Room in the socket beyond the system's default, as the tunnel's side gives its own end (the
    // system may give less): a fast download then waits less often for the other side to read.
    const int room = 512 * 1024;
    setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    m_opened.fulfil(pair[0]);
}

void ForwardJob::openFailed(const QString &reason)
{
    if (sessionEnded())
        m_opened.failWith(CoreError::notConnected());
    else
        m_opened.failWith(CoreError::connectionFailed(kindOfOpenFailure(reason), reason));
}

// What the socket cannot take at once waits here, up to a limit; past it, with libssh (whose
// window holds back the server) until the socket takes more. Either way each byte is copied once
// on its way to the socket: the channel's inbox, which would copy it again, is not used.
bool ForwardJob::wantsBytes()
{
    return m_fd >= 0 && m_toFd.size() - m_toFdOffset < holdBytes;
}

bool ForwardJob::readyToEnd()
{
    // After the server's end of file the channel ends once its bytes reached the socket.
    return m_fd < 0 || m_toFdOffset == m_toFd.size();
}

void ForwardJob::received(const char *data, int size, bool isStderr)
{
    if (isStderr)
        return;
    // With nothing waiting before them, the bytes go to the socket at once.
    if (m_toFdOffset == m_toFd.size() && m_fd >= 0 && m_mayWrite) {
        // A relayed session closed on its end must not raise SIGPIPE here: the write fails instead.
        const ssize_t n = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
        if (n == size)
            return;
        if (n > 0) {
            data += n;
            size -= int(n);
            m_mayWrite = false; // the socket took what it had room for
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_mayWrite = false;
        }
        // A failed socket is found by the next write of what waits.
    }
    m_toFd.append(data, size);
}

void ForwardJob::pump(SshIo &io)
{
    if (m_fd < 0)
        return;
    const short ready = io.takeReady(m_fd);
    if (ready & (POLLIN | POLLHUP | POLLERR))
        m_mayRead = true;
    if (ready & (POLLOUT | POLLHUP | POLLERR))
        m_mayWrite = true;
    while (m_mayWrite && m_toFdOffset < m_toFd.size()) {
        const ssize_t n = ::send(m_fd, m_toFd.constData() + m_toFdOffset, size_t(m_toFd.size() - m_toFdOffset), MSG_NOSIGNAL);
        if (n > 0) {
            m_toFdOffset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_mayWrite = false;
            break;
        }
        closeNow(); // the relayed session went away
        return;
    }
    // What the socket took leaves the buffer only once it is all gone, or once it is large: every
    // partial write moving the rest to the front would copy it over and over.
    if (m_toFdOffset == m_toFd.size()) {
        m_toFd.resize(0); // its room kept for the next bytes the socket cannot take at once
        m_toFdOffset = 0;
    } else if (m_toFdOffset >= holdBytes) {
        m_toFd.remove(0, m_toFdOffset);
        m_toFdOffset = 0;
    }
    while (m_mayRead && !m_fdEof) {
        const uint32_t window = ssh_channel_window_size(channel());
        if (window == 0)
            break;
        const ssize_t n = sendFrom(m_fd, std::min<size_t>(window, chunkBytes));
        if (n > 0) {
            if (!flush())
                break;
            continue;
        }
        if (n == 0) {
            // The local side's end of file is the channel's: the server's side may still answer.
            m_fdEof = true;
            sendEofWhenFlushed();
            if (!flush())
                closeNow();
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            m_mayRead = false;
        else
            closeNow(); // the relayed session went away
        break;
    }
    short events = 0;
    if (!m_fdEof && ssh_channel_window_size(channel()) > 0)
        events |= POLLIN;
    // A full socket is watched until it has room: bytes may wait for it here or with libssh.
    if (m_toFdOffset < m_toFd.size() || !m_mayWrite)
        events |= POLLOUT;
    io.watchFd(m_fd, events);
}

void ForwardJob::ended(const QString &, bool)
{
    if (m_fd >= 0) {
        if (m_io)
            m_io->unwatchFd(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
}

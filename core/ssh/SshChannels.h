#pragma once

// Channels on a session's I/O thread: a command run, an interactive shell, a stream to a Unix
// socket on the server (the daemon), and a TCP hop for a relayed session.

#include "core/Async.h"
#include "core/daemon/DaemonChannel.h"
#include "core/ssh/SshIo.h"
#include "core/ssh/SshTerminal.h"
#include "core/ssh/SshTypes.h"

#include <libssh/callbacks.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class ChannelJob;

// What other threads hand a channel: bytes to send, and the wish to end it. The channel's job
// takes them on its next step.
struct ChannelPipe {
    std::mutex lock;
    QByteArray out;
    bool closeRequested = false;
    // The job while its channel is open, for writeNow from another thread (holding the session,
    // through SshIo::runWhileIdle); set and cleared on the I/O thread.
    ChannelJob *job = nullptr;
};

// The common life of a channel: made, opened, its requests sent, then bytes both ways until
// either side closes it.
class ChannelJob : public IoJob {
public:
    ChannelJob();
    ~ChannelJob() override;
    bool step(SshIo &io) final;
    void abort(const QString &reason) final;
    bool waitingOnReply() const final { return m_phase == Phase::open || m_phase == Phase::request; }
    bool stepsEveryRound() const final;
    bool goesOnNow() const final;
    // Sends `bytes` at once when nothing waits before them and the channel takes them whole; false,
    // with nothing sent, otherwise. From another thread while the I/O thread is idle
    // (SshIo::runWhileIdle), with the pipe's lock held and its `out` empty.
    bool writeNow(const QByteArray &bytes);

protected:
    // SSH_OK, SSH_AGAIN or SSH_ERROR, like libssh's calls.
    virtual int open(ssh_channel channel) = 0;
    // The requests after opening (exec, pty, shell); called again while it answers SSH_AGAIN.
    virtual int request(ssh_channel) { return SSH_OK; }
    virtual void opened(SshIo &) {}
    virtual void openFailed(const QString &reason) = 0;
    // Whether the receiving side takes more bytes now.
    virtual bool wantsBytes() { return true; }
    // Whether bytes the receiving side does not take now wait in the job's own inbox (up to a
    // limit), or with libssh until it does (a receiver that buffers them itself would only copy
    // them twice).
    virtual bool usesInbox() const { return true; }
    // Whether a channel the server closed may end now (its receiver is there to hear it).
    virtual bool readyToEnd() { return true; }
    // Whether the server's end of file ends the channel (a stream), or only its close does (a
    // command, whose exit status follows the end of its output).
    virtual bool endsOnEof() const { return false; }
    virtual void received(const char *data, int size, bool isStderr) = 0;
    // The channel ended (once): closed by the server, by us, or the session failed. `clean` is
    // true when the server closed it in order.
    virtual void ended(const QString &reason, bool clean) = 0;
    // A chance to move bytes between the channel and something else (the relay hop).
    virtual void pump(SshIo &) {}

    void sendLater(QByteArray bytes);
    // Reads up to `most` bytes of `fd` straight behind what waits to be sent; what read() answered.
    ssize_t sendFrom(int fd, std::size_t most);
    void sendEofWhenFlushed() { m_eofWanted = true; }
    void closeNow() { m_closeWanted = true; }
    int exitStatus() const { return m_exitStatus; }
    // True when the channel ended because its session did.
    bool sessionEnded() const { return m_sessionEnded; }
    // The server sent its end of file (it sends nothing more).
    bool remoteEof() const { return m_remoteEof; }
    // Nothing the server sent waits here or with libssh for the receiving side any more.
    bool inputDrained();
    ssh_channel channel() const { return m_channel; }
    std::shared_ptr<ChannelPipe> pipe() const { return m_pipe; }
    // Writes what the window allows; false when the channel failed.
    bool flush();
    // Takes a channel the server opened and this side accepted (a connection to a remote
    // forward's port): no opening is sent for it. Before the job is added.
    void adopt(ssh_channel channel) { m_channel = channel; }
    // Bytes waiting to be written to the channel.
    qsizetype unsent() const { return m_out.size() - m_outOffset; }

private:
    void finish(const QString &reason, bool clean);
    // Hands what arrived to the receiving side, as far as it takes it; pulls more from libssh.
    bool deliver();
    static int onData(ssh_session, ssh_channel, void *data, uint32_t size, int isStderr, void *self);
    static void onEof(ssh_session, ssh_channel, void *self);
    static void onExitStatus(ssh_session, ssh_channel, int status, void *self);
    static void onClose(ssh_session, ssh_channel, void *self);
    static int onWritable(ssh_session, ssh_channel, uint32_t bytes, void *self);

    enum class Phase { create, open, request, ready, done };
    Phase m_phase = Phase::create;
    ssh_channel m_channel = nullptr;
    ssh_channel_callbacks_struct m_callbacks{};
    std::shared_ptr<ChannelPipe> m_pipe;
    SshIo *m_io = nullptr;
    QByteArray m_inbox[2];           // standard output, standard error
    bool m_held[2] = {false, false}; // libssh keeps bytes the inbox had no room for
    QByteArray m_out;
    qsizetype m_outOffset = 0;
    bool m_eofWanted = false;
    bool m_eofSent = false;
    // The window was shut when the job last stepped: its descriptor is not watched then, and
    // libssh says nothing when the server reopens the window, so the job looks after every poll
    // until it has stepped with the window open.
    bool m_windowShut = false;
    // The receive window: sized by how long the channel's opening took (one the server opened
    // keeps the least).
    std::chrono::steady_clock::time_point m_openingSince;
    uint32_t m_window = 2 * 1024 * 1024;
    bool m_closeWanted = false;
    bool m_remoteClosed = false;
    bool m_remoteEof = false;
    int m_exitStatus = -1;
    bool m_sessionEnded = false;
};

// One command; optional standard input; output up to a limit.
struct ExecOutcome {
    CommandResult result;
    bool tooMuch = false;
};

// Standard output handed on as it arrives (on the I/O thread) instead of being kept; an answer of
// false closes the channel and the outcome says tooMuch.
using OutputSink = std::function<bool(const char *data, int size)>;

class ExecJob final : public ChannelJob {
public:
    ExecJob(QByteArray command, QByteArray input, qsizetype limit, Promise<ExecOutcome> promise);
    ExecJob(QByteArray command, QByteArray input, qsizetype limit, OutputSink sink, Promise<ExecOutcome> promise);

private:
    int open(ssh_channel channel) override;
    int request(ssh_channel channel) override;
    void opened(SshIo &) override;
    void openFailed(const QString &reason) override;
    void received(const char *data, int size, bool isStderr) override;
    void ended(const QString &reason, bool clean) override;

    QByteArray m_command;
    QByteArray m_input;
    qsizetype m_limit;
    OutputSink m_sink;
    Promise<ExecOutcome> m_promise;
    ExecOutcome m_outcome;
};

// A keepalive: a session channel opened and closed at once, which runs nothing on the server.
// The promise is kept once the server answered the opening (a refusal is an answer too); it fails
// with CoreError::notConnected when the session ended first.
class ProbeJob final : public ChannelJob {
public:
    explicit ProbeJob(Promise<void> answered);

private:
    int open(ssh_channel channel) override;
    void opened(SshIo &) override;
    void openFailed(const QString &reason) override;
    void received(const char *, int, bool) override {}
    void ended(const QString &, bool) override {}

    Promise<void> m_answered;
};

// A shell with a terminal. Output waits in a queue for the main thread's reads.
struct TerminalState {
    std::mutex lock;
    std::deque<QByteArray> output;
    bool ended = false;
    std::optional<Promise<std::optional<QByteArray>>> waiting;
    std::optional<std::pair<int, int>> resize;

    // I/O thread: hands output (or the end, with none) to a waiting read or the queue.
    void deliver(std::optional<QByteArray> chunk);
};

class ShellJob final : public ChannelJob {
public:
    ShellJob(int cols, int rows, std::shared_ptr<TerminalState> state, Promise<std::shared_ptr<ChannelPipe>> opened);

private:
    int open(ssh_channel channel) override;
    int request(ssh_channel channel) override;
    void opened(SshIo &) override;
    void openFailed(const QString &reason) override;
    void received(const char *data, int size, bool isStderr) override;
    void ended(const QString &reason, bool clean) override;
    void pump(SshIo &) override;

    int m_cols;
    int m_rows;
    int m_stage = 0;
    std::shared_ptr<TerminalState> m_state;
    Promise<std::shared_ptr<ChannelPipe>> m_opened;
};

// A stream to a Unix socket on the server (direct-streamlocal), handed to the daemon session.
struct StreamState {
    std::mutex lock;
    std::shared_ptr<DaemonChannel::Receiver> receiver;
    bool receiverGone = false;
    bool ended = false;
    QString endReason;
};

class StreamJob final : public ChannelJob {
public:
    StreamJob(QByteArray path, std::shared_ptr<StreamState> state, Promise<std::shared_ptr<ChannelPipe>> opened);

private:
    int open(ssh_channel channel) override;
    void openFailed(const QString &reason) override;
    void opened(SshIo &) override;
    bool wantsBytes() override;
    bool readyToEnd() override;
    bool endsOnEof() const override { return true; }
    void received(const char *data, int size, bool isStderr) override;
    void ended(const QString &reason, bool clean) override;

    QByteArray m_path;
    std::shared_ptr<StreamState> m_state;
    Promise<std::shared_ptr<ChannelPipe>> m_opened;
};

// A TCP connection made by the server (direct-tcpip) and carried to a local socket pair: the
// other end of the pair is what a relayed session talks over.
class ForwardJob final : public ChannelJob {
public:
    ForwardJob(QByteArray host, quint16 port, Promise<int> opened);
    ~ForwardJob() override;

private:
    int open(ssh_channel channel) override;
    void opened(SshIo &io) override;
    void openFailed(const QString &reason) override;
    bool wantsBytes() override;
    bool usesInbox() const override { return false; }
    bool readyToEnd() override;
    bool endsOnEof() const override { return true; }
    void received(const char *data, int size, bool isStderr) override;
    void ended(const QString &reason, bool clean) override;
    void pump(SshIo &io) override;

    QByteArray m_host;
    quint16 m_port;
    Promise<int> m_opened;
    int m_fd = -1;
    bool m_fdEof = false;
    QByteArray m_toFd;
    qsizetype m_toFdOffset = 0; // what of m_toFd the socket took already
    // Whether the socket may have bytes to read or room to write: cleared when it would block, set
    // again when the poll reports it, so a step with nothing to move costs no calls on it.
    bool m_mayRead = true;
    bool m_mayWrite = true;
    SshIo *m_io = nullptr;
};

// The daemon's byte stream over a StreamJob.
class SshDaemonChannel final : public DaemonChannel {
public:
    SshDaemonChannel(std::weak_ptr<SshIo> io, std::shared_ptr<ChannelPipe> pipe, std::shared_ptr<StreamState> state);
    ~SshDaemonChannel() override;
    void start(std::shared_ptr<Receiver> receiver) override;
    void write(QByteArray bytes) override;
    void close() override;

private:
    std::weak_ptr<SshIo> m_io;
    std::shared_ptr<ChannelPipe> m_pipe;
    std::shared_ptr<StreamState> m_state;
};

// The SshTerminal of a ShellJob.
class LibsshTerminal final : public SshTerminal {
public:
    LibsshTerminal(std::shared_ptr<SshIo> io, std::shared_ptr<ChannelPipe> pipe, std::shared_ptr<TerminalState> state);
    ~LibsshTerminal() override;
    QCoro::Task<std::optional<QByteArray>> read() override;
    QCoro::Task<void> write(QByteArray bytes) override;
    QCoro::Task<void> resize(quint32 cols, quint32 rows) override;
    QCoro::Task<void> close() override;

private:
    std::shared_ptr<SshIo> m_io;
    std::shared_ptr<ChannelPipe> m_pipe;
    std::shared_ptr<TerminalState> m_state;
};

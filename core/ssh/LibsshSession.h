#pragma once

// The SSH session on libssh: one I/O thread per session (SshIo) owning every channel on it.

#include "core/ssh/SshChannels.h"
#include "core/ssh/SshIo.h"
#include "core/ssh/SshSession.h"

class RemoteForwards;

class LibsshSession final : public SshSession {
public:
    LibsshSession(std::shared_ptr<SshIo> io, QString host, quint16 port, QString user, std::shared_ptr<SshSession> via,
                  QString loginKey);
    ~LibsshSession() override;

    QString host() const override { return m_host; }
    quint16 port() const override { return m_port; }
    QString user() const override { return m_user; }
    bool isOpen() const override;

    QCoro::Task<CommandResult> run(QString command) override;
    QCoro::Task<CommandResult> runWithInput(QString command, QByteArray input) override;
    QCoro::Task<void> keepAlive() override;
    QCoro::Task<ServerIdentity> describeSystem() override;
    QCoro::Task<QList<AuthorizedKey>> authorizedKeys() override;
    QCoro::Task<AuthorizedKeyChange> addAuthorizedKey(QString line) override;
    QCoro::Task<AuthorizedKeyChange> removeAuthorizedKey(QString line, bool anyway) override;
    QCoro::Task<std::optional<QString>> findDaemon() override;
    QCoro::Task<std::optional<QString>> startDaemon() override;
    QCoro::Task<std::shared_ptr<SshTerminal>> openShell(int cols, int rows) override;
    QCoro::Task<AdminFileRead> adminRead(QString path, std::optional<QString> password) override;
    QCoro::Task<AdminFileRead> adminList(QString path, std::optional<QString> password) override;
    QCoro::Task<AdminFileRead> adminTree(QString path, std::optional<QString> password) override;
    QCoro::Task<AdminFileRead> adminStream(QString path, std::optional<QString> password,
                                           std::function<bool(const char *, qsizetype)> sink) override;
    QCoro::Task<AdminFileRead> adminChown(QString path, QString ownerGroup, bool recursive,
                                          std::optional<QString> password) override;
    QCoro::Task<std::optional<quint64>> itemCount(QString path) override;
    QCoro::Task<std::shared_ptr<FileBrowser>> openFileBrowser() override;
    QCoro::Task<std::optional<RemoteFileInfo>> fileInfo(QString path) override;
    QCoro::Task<QByteArray> readFile(QString path, qint64 offset, qint64 length) override;
    QCoro::Task<ServerAccounts> accounts() override;
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents) override;
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openDaemonSession(QString client, QStringList features,
                                                                          std::shared_ptr<DaemonListener> listener) override;
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openSideDaemonSession(QString client,
                                                                              std::shared_ptr<DaemonListener> listener) override;
    QCoro::Task<std::shared_ptr<PortForward>> openForward(ForwardSetup setup) override;
    QCoro::Task<void> close() override;

    // A TCP connection from the server to host and port (a relay hop); returns this side's end
    // of a socket pair carried over the channel.
    QCoro::Task<int> openHop(QString host, quint16 port);
    // A byte stream to a Unix socket on the server.
    QCoro::Task<std::shared_ptr<DaemonChannel>> openStream(QString path);
    // One command with standard input and an output limit.
    QCoro::Task<ExecOutcome> exec(QByteArray command, QByteArray input, qsizetype limit);
    // One command whose standard output goes to `sink` on the I/O thread as it arrives (large
    // outputs); the outcome carries the exit status and standard error.
    QCoro::Task<ExecOutcome> execInto(QByteArray command, OutputSink sink);

private:
    QCoro::Task<AdminFileRead> admin(QByteArray command, std::optional<QString> password, bool withPassword, qsizetype limit);
    QCoro::Task<QString> daemonPath();
    // A stream to the daemon's socket: at the path this session found last when it still leads
    // there, else at the one found now.
    QCoro::Task<std::shared_ptr<DaemonChannel>> openDaemonStream();

    std::shared_ptr<SshIo> m_io;
    QString m_host;
    quint16 m_port;
    QString m_user;
    std::shared_ptr<SshSession> m_via; // keeps the relay's session open while this one lives
    QString m_loginKey;
    // The ports the server listens on for this session (made with the first remote forward).
    std::shared_ptr<RemoteForwards> m_remoteForwards;
    // Where the daemon's socket was found last on this login (main thread).
    std::optional<QString> m_daemonSocket;
};

// A public-key login with `publicKeyLine` whose signature an SSH agent makes: `agentSocket` is
// one end of a connected socket that speaks the agent protocol. The session takes the socket
// over (it is closed also when the login fails). The agent is asked while the login runs on the
// session's I/O thread, so it must answer from another thread.
QCoro::Task<std::shared_ptr<SshSession>> connectThroughAgent(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                             QString publicKeyLine, int agentSocket,
                                                             std::shared_ptr<SshSession> via = {});

// Awaits a promise (a coroutine of its own, so that callers can build the work that fulfils it in
// ordinary functions: lambdas that capture a coroutine's parameters are avoided on purpose).
template <typename T>
QCoro::Task<T> awaitPromise(Promise<T> promise)
{
    co_return co_await std::move(promise);
}

// A task that fails with `error`.
template <typename T>
QCoro::Task<T> failedTask(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return co_await Promise<T>(); // never reached; makes this a coroutine
}

// Runs `work` on the I/O thread and hands its result (or error) back. Fails with
// CoreError::notConnected when the session has ended. Not a coroutine: `work` is moved into the
// posted closure here.
template <typename T, typename Work>
QCoro::Task<T> onIoThread(const std::shared_ptr<SshIo> &io, Work work)
{
    Promise<T> promise;
    SshIo *raw = io.get();
    const bool posted = io->post([raw, work = std::move(work), promise]() mutable {
        if (!raw->isAlive()) {
            promise.failWith(CoreError::notConnected());
            return;
        }
        try {
            if constexpr (std::is_void_v<T>) {
                work(*raw);
                promise.fulfil();
            } else {
                promise.fulfil(work(*raw));
            }
        } catch (...) {
            promise.fail(std::current_exception());
        }
    });
    if (!posted)
        promise.failWith(CoreError::notConnected());
    return awaitPromise(promise);
}

// Adds a job on the I/O thread; `promise` fails with CoreError::notConnected when the session has
// ended. Not a coroutine.
template <typename T, typename Job, typename... Args>
QCoro::Task<T> startJob(const std::shared_ptr<SshIo> &io, Promise<T> promise, Args... args)
{
    SshIo *raw = io.get();
    const bool posted = io->post(
        [raw, promise, args...]() mutable { raw->addJob(std::make_shared<Job>(std::move(args)..., promise)); });
    if (!posted)
        promise.failWith(CoreError::notConnected());
    return awaitPromise(promise);
}

/*
 * Runs everything a logged-in SSH session offers on the thread of its SshIo, and makes such
 * sessions by dialling, checking the host key and logging in. Session methods queue a job or a
 * function for that thread and hand back a task; several then turn the raw outcome into a typed
 * answer. Remote commands go through exec, while blocking libssh calls are wrapped in io.blocking.
 * A login goes through dial, then authentication work that calls startEvents once it has
 * succeeded, and only then is a LibsshSession built. The remembered daemon socket path links
 * findDaemon, startDaemon, removeDaemon and openDaemonStream.
 */
#include "core/ssh/LibsshSession.h"

#include "core/Log.h"
#include "core/daemon/DaemonSession.h"
#include "core/keys/HardwareSigner.h"
#include "core/ssh/DaemonStart.h"
#include "core/ssh/ForwardJobs.h"
#include "core/ssh/LibsshPortForward.h"
#include "core/ssh/AcceptedKeys.h"
#include "core/ssh/AuthorizedKeysFile.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/SftpChannel.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/SftpFiles.h"
#include "core/ssh/SshConnect.h"
#include "core/ssh/SshConnector.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {
// Looks texts up in the "SshSession" translation context, so every sentence passed here must be
// listed there to appear translated.
QString libsshSessionText(const char *text)
{
    return QCoreApplication::translate("SshSession", text);
}

// 67,108,864 bytes, the cap for commands whose output goes back to the caller, and for the admin
// listing, tree and chown commands.
constexpr qsizetype commandLimit = 64 * 1024 * 1024;
// 16,777,216 bytes, the cap for the helper scripts, the item count and the commands run with an
// output sink.
constexpr qsizetype scriptLimit = 16 * 1024 * 1024;
// The most a file read through sudo for showing may hold.
constexpr qsizetype adminReadLimit = 20'000'000;
// How long the server lets a read through sudo for showing run (the app stops waiting then too).
constexpr int adminReadSeconds = 60;
} // namespace

// Session

LibsshSession::LibsshSession(std::shared_ptr<SshIo> io, QString host, quint16 port, QString user, std::shared_ptr<SshSession> via,
                             QString loginKey)
    : m_io(std::move(io)),
      m_host(std::move(host)),
      m_port(port),
      m_user(std::move(user)),
      m_via(std::move(via)),
      m_loginKey(std::move(loginKey))
{}

// The body runs before the members are destroyed, so the connection is told to shut down while
// m_via still holds the session it may be tunnelled through.
LibsshSession::~LibsshSession()
{
    m_io->shutdown();
}

bool LibsshSession::isOpen() const
{
    return m_io->isAlive();
}

// The base of the script and command methods here. The job gets the limit, and an overrun is
// reported as `tooMuch` in the outcome rather than thrown, so each caller decides what too much
// output means.
QCoro::Task<ExecOutcome> LibsshSession::exec(QByteArray command, QByteArray input, qsizetype limit)
{
    return startJob<ExecOutcome, ExecJob>(m_io, Promise<ExecOutcome>(), std::move(command), std::move(input), limit);
}

// Like exec, but with empty input and a sink handed to the job for the output; the limit is fixed
// at scriptLimit.
QCoro::Task<ExecOutcome> LibsshSession::execInto(QByteArray command, OutputSink sink)
{
    return startJob<ExecOutcome, ExecJob>(m_io, Promise<ExecOutcome>(), std::move(command), QByteArray(), scriptLimit,
                                          std::move(sink));
}

// A non-zero exit status is not an error here: it comes back in the result for the caller to
// judge. Only output beyond the limit is turned into an exception, so that cut-off output can't be
// taken for the whole.
QCoro::Task<CommandResult> LibsshSession::run(QString command)
{
    const ExecOutcome outcome = co_await exec(command.toUtf8(), {}, commandLimit);
    if (outcome.tooMuch)
        throw CoreError::failed(libsshSessionText("The command's output was too large."));
    co_return outcome.result;
}

QCoro::Task<CommandResult> LibsshSession::runWithInput(QString command, QByteArray input)
{
    const ExecOutcome outcome = co_await exec(command.toUtf8(), std::move(input), commandLimit);
    if (outcome.tooMuch)
        throw CoreError::failed(libsshSessionText("The command's output was too large."));
    co_return outcome.result;
}

QCoro::Task<void> LibsshSession::keepAlive()
{
    return startJob<void, ProbeJob>(m_io, Promise<void>());
}

// Tries a POSIX shell first and decides by the text that came back, not by the exit status: the
// script's answer must contain "uname_s=". When the Windows probe doesn't match either, the answer
// is an empty identity, not an error.
QCoro::Task<ServerIdentity> LibsshSession::describeSystem()
{
    const ExecOutcome outcome = co_await exec("sh -s", remote::identityScript(), scriptLimit);
    if (outcome.result.stdOut.contains("uname_s="))
        co_return remote::parseIdentity(outcome.result.stdOut);
    // No POSIX shell: perhaps Windows with its own command shell.
    const ExecOutcome windows = co_await exec("ver & echo %PROCESSOR_ARCHITECTURE%", {}, scriptLimit);
    if (windows.result.stdOut.contains("Windows"))
        co_return remote::windowsIdentity(windows.result.stdOut);
    co_return ServerIdentity{};
}

// Uses m_io again after the first wait, so the session object must stay alive until the task has
// finished. The same marker goes into the script and into the parser; when the parser returns
// nothing, the slower fallback runs.
QCoro::Task<QList<AuthorizedKey>> LibsshSession::authorizedKeys()
{
    // A channel of its own, so the session's other channels go on while it reads.
    const QByteArray marker = authorized_keys::freshMarker();
    const ExecOutcome outcome = co_await exec("sh -s", authorized_keys::readScript(marker), authorized_keys::readScriptLimit());
    if (auto keys = authorized_keys::fromScript(outcome.result, outcome.tooMuch, marker))
        co_return *std::move(keys);
    // No POSIX shell ran the script: the file service reads the file, the session blocking.
    co_return co_await onIoThread<QList<AuthorizedKey>>(
        m_io, [](SshIo &io) { return io.blocking([&] { return authorized_keys::read(io.session()); }); });
}

// An ordinary function, not a coroutine, so an exception thrown here would reach the caller at the
// call itself. The check's exception is therefore packed into a failed task, and the caller meets
// every refusal in one place, when awaiting.
QCoro::Task<AuthorizedKeyChange> LibsshSession::addAuthorizedKey(QString line)
{
    try {
        authorized_keys::checkPublicLine(line);
    } catch (...) {
        return failedTask<AuthorizedKeyChange>(std::current_exception());
    }
    return onIoThread<AuthorizedKeyChange>(
        m_io, [line](SshIo &io) { return io.blocking([&] { return authorized_keys::add(io.session(), line); }); });
}

// The login key is copied into the work, which runs on the I/O thread and so doesn't reach back
// into this object. It is empty after a password login, and `anyway` is passed on for the removal
// to weigh.
QCoro::Task<AuthorizedKeyChange> LibsshSession::removeAuthorizedKey(QString line, bool anyway)
{
    return onIoThread<AuthorizedKeyChange>(m_io, [line, anyway, loginKey = m_loginKey](SshIo &io) {
        return io.blocking([&] { return authorized_keys::remove(io.session(), line, anyway, loginKey); });
    });
}

// The script's whole output must be the path and nothing else. An answer of "/run/d.sock" is
// taken, while the same text followed by a newline, or no text, counts as no daemon. Either way
// the remembered socket is brought up to date, so an old path doesn't outlive a failed search. The
// member is written after a wait: keep the session alive until then.
QCoro::Task<std::optional<QString>> LibsshSession::findDaemon()
{
    const ExecOutcome outcome = co_await exec("sh -s", remote::findDaemonScript(), scriptLimit);
    const QString path = QString::fromUtf8(outcome.result.stdOut);
    if (path.isEmpty() || path.contains(QLatin1Char('\n'))) {
        m_daemonSocket.reset();
        co_return std::nullopt;
    }
    m_daemonSocket = path;
    co_return path;
}

// Stores the parsed path even when it is empty, which forgets an earlier socket if the start gave
// no usable answer.
QCoro::Task<std::optional<QString>> LibsshSession::startDaemon()
{
    const ExecOutcome outcome = co_await exec("sh -s", daemon_start::script(), scriptLimit);
    const std::optional<QString> path = daemon_start::parsePath(outcome.result.stdOut);
    m_daemonSocket = path;
    co_return path;
}

namespace {
// Waits for the channel's pipe and only then builds the terminal, so a failed opening throws from
// this task and no half-open terminal is handed out. All it needs comes in as arguments, so it
// doesn't depend on the session object while waiting.
QCoro::Task<std::shared_ptr<SshTerminal>> terminalWhenOpen(QCoro::Task<std::shared_ptr<ChannelPipe>> opening,
                                                           std::shared_ptr<SshIo> io, std::shared_ptr<TerminalState> state)
{
    auto pipe = co_await std::move(opening);
    co_return std::make_shared<LibsshTerminal>(std::move(io), std::move(pipe), std::move(state));
}

// The same pattern for a byte stream, but holding the connection weakly: a pending or open stream
// doesn't by itself keep the SshIo alive through this pointer.
QCoro::Task<std::shared_ptr<DaemonChannel>> streamWhenOpen(QCoro::Task<std::shared_ptr<ChannelPipe>> opening,
                                                           std::weak_ptr<SshIo> io, std::shared_ptr<StreamState> state)
{
    auto pipe = co_await std::move(opening);
    co_return std::make_shared<SshDaemonChannel>(std::move(io), std::move(pipe), std::move(state));
}
} // namespace

// The state is made before the job is queued, and both the job and the later terminal get this
// same object. What the job records in it before the terminal exists is there when the terminal
// starts.
QCoro::Task<std::shared_ptr<SshTerminal>> LibsshSession::openShell(int cols, int rows)
{
    auto state = std::make_shared<TerminalState>();
    return terminalWhenOpen(
        startJob<std::shared_ptr<ChannelPipe>, ShellJob>(m_io, Promise<std::shared_ptr<ChannelPipe>>(), cols, rows, state), m_io,
        state);
}

// Shared by the admin commands that collect their output. `withPassword` must be true only when
// `password` holds a value, as it is dereferenced without a further check. The flag must also
// match the one the command was built with, since that decides whether a line is waiting on
// standard input.
QCoro::Task<AdminFileRead> LibsshSession::admin(QByteArray command, std::optional<QString> password, bool withPassword,
                                                qsizetype limit)
{
    // The password travels on standard input only; it is in no command line and no log.
    const QByteArray input = withPassword ? password->toUtf8() + '\n' : QByteArray();
    const ExecOutcome outcome = co_await exec(std::move(command), input, limit);
    if (outcome.tooMuch)
        co_return AdminFileRead::of(AdminFileRead::Kind::tooMuch);
    co_return remote::classifySudo(outcome.result, withPassword);
}

namespace {
// A NUL would end the string early where a command is passed on as C text, so the server could act
// on a shorter path than the one asked for. Throwing before exec means nothing has been sent yet.
// The callers are coroutines, so the error surfaces when their task is awaited.
void checkAdminPath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw CoreError::failed(QCoreApplication::translate("SshSession", "This path can't be read."));
}
} // namespace

QCoro::Task<AdminFileRead> LibsshSession::adminRead(QString path, std::optional<QString> password)
{
    checkAdminPath(path);
    // An empty password is treated as none at all, so that no blank line is sent to sudo as an
    // attempt. The other admin methods use the same rule.
    const bool withPassword = password && !password->isEmpty();
    co_return co_await admin(remote::adminReadCommand(path, withPassword, adminReadSeconds), password, withPassword,
                             adminReadLimit);
}

QCoro::Task<AdminFileRead> LibsshSession::adminList(QString path, std::optional<QString> password)
{
    checkAdminPath(path);
    const bool withPassword = password && !password->isEmpty();
    co_return co_await admin(remote::adminListCommand(path, withPassword), password, withPassword, commandLimit);
}

QCoro::Task<AdminFileRead> LibsshSession::adminTree(QString path, std::optional<QString> password)
{
    checkAdminPath(path);
    const bool withPassword = password && !password->isEmpty();
    co_return co_await admin(remote::adminTreeCommand(path, withPassword), password, withPassword, commandLimit);
}

// Delivers the file through the sink as it arrives instead of gathering it, so it doesn't go
// through admin. The outcome is still classified the same way, and the caller must look at it:
// pieces may have reached the sink before the command failed.
QCoro::Task<AdminFileRead> LibsshSession::adminStream(QString path, std::optional<QString> password,
                                                      std::function<bool(const char *, qsizetype)> sink)
{
    checkAdminPath(path);
    const bool withPassword = password && !password->isEmpty();
    const QByteArray input = withPassword ? password->toUtf8() + '\n' : QByteArray();
    // The job's sink takes an int size and the caller's takes a qsizetype, so this wrapper joins
    // the two. It owns the caller's sink by move, and moves into the job in turn.
    OutputSink output = [sink = std::move(sink)](const char *data, int size) { return sink(data, size); };
    Promise<ExecOutcome> promise;
    auto job = startJob<ExecOutcome, ExecJob>(m_io, promise, remote::adminReadCommand(path, withPassword), input, scriptLimit,
                                              std::move(output));
    const ExecOutcome outcome = co_await std::move(job);
    if (outcome.tooMuch)
        co_return AdminFileRead::of(AdminFileRead::Kind::tooMuch);
    co_return remote::classifySudo(outcome.result, withPassword);
}

QCoro::Task<AdminFileRead> LibsshSession::adminChown(QString path, QString ownerGroup, bool recursive,
                                                     std::optional<QString> password)
{
    checkAdminPath(path);
    // The owner text is checked before the command is built. A newline is refused here although a
    // path may hold one, because checkAdminPath tests only for emptiness and NUL.
    if (ownerGroup.isEmpty() || ownerGroup.contains(QChar(0)) || ownerGroup.contains(QLatin1Char('\n')))
        throw CoreError::failed(libsshSessionText("This owner and group can't be used."));
    const bool withPassword = password && !password->isEmpty();
    co_return co_await admin(remote::adminChownCommand(path, ownerGroup, recursive, withPassword), password, withPassword,
                             commandLimit);
}

// Gives a number only when the command succeeded and printed one. "12\n" is trimmed and gives 12;
// a non-zero exit, other text or a count of 0 gives no value, so callers must read an absent value
// as unknown, not as empty.
QCoro::Task<std::optional<quint64>> LibsshSession::itemCount(QString path)
{
    const ExecOutcome outcome = co_await exec(remote::itemCountCommand(path), {}, scriptLimit);
    bool ok = false;
    const quint64 count = outcome.result.stdOut.trimmed().toULongLong(&ok);
    if (outcome.result.exitStatus != 0 || !ok || count == 0)
        co_return std::nullopt;
    co_return count;
}

QCoro::Task<std::shared_ptr<FileBrowser>> LibsshSession::openFileBrowser()
{
    // The channel is opened and registered as a job in one piece of work on the I/O thread. If
    // opening throws, addJob is not reached and the exception travels to the awaiting caller.
    std::shared_ptr<SftpChannel> channel = co_await onIoThread<std::shared_ptr<SftpChannel>>(m_io, [](SshIo &io) {
        auto opened = io.blocking([&] { return SftpChannel::open(io); });
        io.addJob(opened);
        return opened;
    });
    // The browser gets only a weak reference to the session, so an open files window doesn't keep
    // the session object alive through it. This needs the session to be owned by a shared_ptr, or
    // the weak pointer is empty.
    co_return std::make_shared<FileBrowser>(m_io, std::move(channel), weak_from_this());
}

QCoro::Task<std::optional<RemoteFileInfo>> LibsshSession::fileInfo(QString path)
{
    return onIoThread<std::optional<RemoteFileInfo>>(
        m_io, [path](SshIo &io) { return io.blocking([&] { return sftp_files::info(io.session(), path); }); });
}

QCoro::Task<QByteArray> LibsshSession::readFile(QString path, qint64 offset, qint64 length)
{
    return onIoThread<QByteArray>(m_io, [path, offset, length](SshIo &io) {
        return io.blocking([&] { return sftp_files::read(io.session(), path, offset, length); });
    });
}

QCoro::Task<ServerAccounts> LibsshSession::accounts()
{
    const ExecOutcome outcome = co_await exec("sh -s", remote::accountsScript(), scriptLimit);
    if (outcome.tooMuch)
        throw CoreError::failed(libsshSessionText("The server's list of users is too large."));
    co_return remote::parseAccounts(outcome.result.stdOut);
}

// The two choices travel as the script's positional arguments: keeping the history but not
// removing the agents runs "sh -s -- 1 0". Their order must match what the script reads as $1 and
// $2.
QCoro::Task<DaemonUninstallReport> LibsshSession::removeDaemon(bool keepHistory, bool removeAgents)
{
    const QByteArray command = QByteArray("sh -s -- ") + (keepHistory ? "1" : "0") + ' ' + (removeAgents ? "1" : "0");
    // Forgotten before the script runs, so that even a removal that fails halfway makes the next
    // daemon stream search for the socket again.
    m_daemonSocket.reset();
    const ExecOutcome outcome = co_await exec(command, remote::removeDaemonScript(), scriptLimit);
    if (outcome.result.exitStatus != 0)
        throw CoreError::failed(
            libsshSessionText("Removing the daemon failed: %1").arg(QString::fromUtf8(outcome.result.stdErr).trimmed()));
    co_return remote::parseRemoval(outcome.result.stdOut);
}

QCoro::Task<std::shared_ptr<DaemonChannel>> LibsshSession::openStream(QString path)
{
    auto state = std::make_shared<StreamState>();
    return streamWhenOpen(
        startJob<std::shared_ptr<ChannelPipe>, StreamJob>(m_io, Promise<std::shared_ptr<ChannelPipe>>(), path.toUtf8(), state),
        m_io, state);
}

// Turns "no daemon" into an error for callers that can't go on without one. It only searches;
// starting a daemon is left to startDaemon.
QCoro::Task<QString> LibsshSession::daemonPath()
{
    const auto path = co_await findDaemon();
    if (!path)
        throw CoreError::failed(libsshSessionText("No daemon runs for this login."));
    co_return *path;
}

QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> LibsshSession::openDaemonSession(QString client, QStringList features,
                                                                                     std::shared_ptr<DaemonListener> listener)
{
    auto channel = co_await openDaemonStream();
    co_return co_await DaemonSession::open(std::move(channel), std::move(client), std::move(features), std::move(listener));
}

QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> LibsshSession::openSideDaemonSession(QString client,
                                                                                         std::shared_ptr<DaemonListener> listener)
{
    auto channel = co_await openDaemonStream();
    co_return co_await DaemonSession::open(std::move(channel), std::move(client), {}, std::move(listener));
}

// Tries the remembered socket first, then searches once. The path is copied into `known`, so a
// change to the member during the wait can't disturb the attempt.
QCoro::Task<std::shared_ptr<DaemonChannel>> LibsshSession::openDaemonStream()
{
    // The connection finds (or starts) the daemon just before it opens its session: that answer
    // serves, without asking the server again. A socket gone since is looked for afresh.
    if (const std::optional<QString> known = m_daemonSocket) {
        try {
            co_return co_await openStream(*known);
        } catch (const CoreError &) {
            // With the connection itself gone, a search would only fail as well, so the first
            // error is passed on. On an open session the error is dropped and control falls
            // through to the search below.
            if (!isOpen())
                throw;
        }
    }
    co_return co_await openStream(co_await daemonPath());
}

// The task completes when the shutdown reports back through its callback. The promise is captured
// by copy; both copies stand for the same outcome.
QCoro::Task<void> LibsshSession::close()
{
    Promise<void> done;
    m_io->shutdown([done] { done.fulfil(); });
    return awaitPromise(done);
}

namespace {
QCoro::Task<std::shared_ptr<PortForward>> forwardWhenOpen(QCoro::Task<std::shared_ptr<ForwardTraffic>> opening,
                                                          std::weak_ptr<SshIo> io)
{
    auto traffic = co_await std::move(opening);
    co_return std::make_shared<LibsshPortForward>(std::move(io), std::move(traffic));
}
} // namespace

// The two kinds of forward are set up differently but end in the same place: a ForwardTraffic
// shared with the I/O thread and wrapped in a main-thread handle by forwardWhenOpen. That handle
// holds the connection weakly, so a forward doesn't keep a closed session alive.
QCoro::Task<std::shared_ptr<PortForward>> LibsshSession::openForward(ForwardSetup setup)
{
    if (setup.kind == ForwardSetup::Kind::remote) {
        // Made on the first remote forward and then shared by all later ones of this session.
        if (!m_remoteForwards)
            m_remoteForwards = std::make_shared<RemoteForwards>();
        Promise<std::shared_ptr<ForwardTraffic>> opened;
        // The promise must be settled on each path, or the caller would wait for ever. The work
        // itself fails it when the connection has died before its turn, and otherwise hands it on
        // to RemoteForwards::add.
        const bool posted = m_io->post([io = m_io.get(), remote = m_remoteForwards, setup, opened]() {
            if (!io->isAlive())
                opened.failWith(CoreError::notConnected());
            else
                RemoteForwards::add(remote, *io, setup, opened);
        });
        // Work that was not accepted will not run, so nobody else would settle the promise.
        if (!posted)
            opened.failWith(CoreError::notConnected());
        return forwardWhenOpen(awaitPromise(opened), m_io);
    }
    // Local and dynamic forwards listen here; the listener is made on the session's thread, which
    // owns everything the forward touches.
    return forwardWhenOpen(onIoThread<std::shared_ptr<ForwardTraffic>>(
                               m_io,
                               [setup](SshIo &io) {
                                   auto listeners = forward_sockets::listen(setup.listenHost, setup.listenPort);
                                   // Takes the port from the listeners, not from the setup, so the
                                   // status shows the port really bound. The traffic must be made
                                   // before the next line moves `listeners` away.
                                   auto traffic = std::make_shared<ForwardTraffic>(listeners.port);
                                   io.addJob(std::make_shared<LocalListenJob>(setup, std::move(listeners), traffic));
                                   io.markDirty();
                                   return traffic;
                               }),
                           m_io);
}

// The resulting int is used by dial as a socket descriptor: the next SSH handshake runs over it
// instead of over a TCP connection of its own.
QCoro::Task<int> LibsshSession::openHop(QString host, quint16 port)
{
    return startJob<int, ForwardJob>(m_io, Promise<int>(), host.toUtf8(), port);
}

// Connecting

namespace {
using namespace sshlink;

// The work items below are made by ordinary functions: the coroutines pass values in, and no
// lambda captures a coroutine's parameters.
std::function<void(SshIo &)> handshakeWork(int fd, QString host, quint16 port, QString user, QString preferredHostKey,
                                           bool compress)
{
    // Captures by value, as this runs later and on another thread. A descriptor of 0 or more comes
    // from a relay; -1 means no relay, and then the TCP connection is opened here, so name lookup
    // and connecting don't block the main thread.
    return [=](SshIo &thread) {
        const int socket = fd >= 0 ? fd : openTcp(host, port);
        thread.setSession(handshake(socket, host, port, user, preferredHostKey, compress));
    };
}

// The order matters: the host key is compared first, then the login runs, and events start only
// after it. If the pin check or the login throws, startEvents is not reached and logInWith shuts
// the connection down.
std::function<void(SshIo &)> loginWork(QString pinnedHostKey, std::function<void(ssh_session)> authenticate)
{
    return [pinnedHostKey, authenticate](SshIo &thread) {
        checkPin(thread.session(), pinnedHostKey); // before anything of the login is sent
        authenticate(thread.session());
        thread.startEvents();
    };
}

// A connection with its key exchange done, over TCP or through the relay `via`.
QCoro::Task<std::shared_ptr<SshIo>> dial(QString host, quint16 port, QString user, std::shared_ptr<SshSession> via,
                                         QString preferredHostKey, bool compress)
{
    int fd = -1;
    if (via) {
        // Only an open LibsshSession can serve as a relay, since openHop is needed; any other kind
        // of session is reported as not connected.
        auto relay = std::dynamic_pointer_cast<LibsshSession>(via);
        if (!relay || !relay->isOpen())
            throw CoreError::notConnected();
        fd = co_await relay->openHop(host, port);
    }
    auto io = SshIo::start(QStringLiteral("%1@%2:%3").arg(user, host).arg(port));
    try {
        co_await onIoThread<void>(io, handshakeWork(fd, host, port, user, preferredHostKey, compress));
    } catch (...) {
        // Until `io` is returned no caller can shut it down, so a failed handshake must be cleaned
        // up here. The callers take over that duty once dial has returned.
        io->shutdown();
        throw;
    }
    co_return io;
}

// Logs in on a dialled connection with `authenticate`, then hands the session to the app.
QCoro::Task<std::shared_ptr<SshSession>> logInWith(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                   std::shared_ptr<SshSession> via, QString loginKey,
                                                   std::function<void(ssh_session)> authenticate)
{
    // The pinned key is also passed as the preferred host key for the handshake, so that the
    // server is asked for the key type the pin can be compared with.
    auto io = co_await dial(host, port, user, via, pinnedHostKey, false);
    try {
        co_await onIoThread<void>(io, loginWork(pinnedHostKey, authenticate));
    } catch (...) {
        io->shutdown();
        throw;
    }
    // `via` is kept by the new session, which holds the relay for as long as the tunnelled session
    // exists. `loginKey` is what removeAuthorizedKey later compares against.
    co_return std::make_shared<LibsshSession>(io, host, port, user, via, loginKey);
}

// For logins with a single credential. A partial success counts as a refusal here, because no
// further step follows that could complete it; only a broken connection gives connectionFailed,
// with the reason taken from the session.
void expectSuccess(Auth result, ssh_session session)
{
    switch (result) {
    case Auth::success:
        return;
    case Auth::denied:
    case Auth::partial:
        throw CoreError::authenticationFailed();
    case Auth::error:
        throw CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure, stoppedText(session));
    }
}

// The result of one pass of tryKeys. `loggedIn` and `dropped` are not both set: after either one,
// no further key or password is tried.
struct Attempt {
    LoginReport report; // without the session
    bool loggedIn = false;
    bool dropped = false; // the server ended the connection during the login
    // Set just before the password is sent. It lets logIn tell a connection lost during the keys,
    // which deserves a second one, from a connection lost on the password itself.
    bool passwordTried = false;
};

// The key login on one connection: each key in turn (asked first, signed only when the server
// would take it; signed at once when it is in `taken`, keys the server took moments ago), then
// the password.
Attempt tryKeys(ssh_session session, const QList<LoginKey> &keys, const std::shared_ptr<HardwareSigner> &signer,
                const std::optional<QString> &password, quint32 first, const QList<quint32> &taken)
{
    // Key numbers in the report are positions in `keys`. With four keys, where 0 is refused and 1
    // logs in, the report holds refused [0], used 1 and untried [2, 3].
    Attempt a;
    KeyPtr signerKey;
    bool signerTried = false;
    for (quint32 i = 0; i < quint32(keys.size()); ++i) {
        // Keys before `first` are left out of the report altogether. Passing keys.size() skips
        // them all and goes straight to the password.
        if (i < first)
            continue;
        if (a.loggedIn || a.dropped) {
            a.report.untried.append(i);
            continue;
        }
        const LoginKey &key = keys[int(i)];
        KeyPtr privateKey;
        ssh_key usable = nullptr;
        if (key.privateOpenssh) {
            privateKey = privateKeyFromText(*key.privateOpenssh);
            usable = privateKey.get();
        } else if (signer) {
            // The signer is asked for its key at most once per pass, even when it gave none, and
            // the result serves every entry without a private key of its own.
            if (!signerTried) {
                signerKey = privateKeyFromSigner(*signer);
                signerTried = true;
            }
            usable = signerKey.get();
        }
        const KeyPtr offered = publicKeyFromLine(key.publicLine);
        // The server is asked about the public line but the signature comes from `usable`, so both
        // must be the same key. A mismatch is reported as unusable without costing one of the
        // server's allowed attempts.
        if (!usable || !samePublicKey(offered.get(), usable)) {
            a.report.unusable.append(i);
            continue;
        }
        // For a key in `taken` the question is skipped and counted as answered yes, which saves a
        // round trip. If the server has changed its mind, the signing step below returns the
        // refusal and the key is listed as refused as usual.
        Auth result = taken.contains(i) ? Auth::success : tryPublicKey(session, offered.get());
        if (result == Auth::success)
            result = publicKey(session, usable);
        switch (result) {
        case Auth::success:
            a.loggedIn = true;
            a.report.used = i;
            break;
        case Auth::denied:
        case Auth::partial:
            a.report.refused.append(i);
            break;
        case Auth::error:
            // The server gave no verdict on this key, so it counts as untried, not as refused. The
            // keys after it join the list through the check at the top of the loop.
            a.report.untried.append(i);
            a.dropped = true;
            a.report.stopped = stoppedText(session);
            break;
        }
    }
    if (!a.loggedIn && !a.dropped && password) {
        a.passwordTried = true;
        switch (sshlink::password(session, *password)) {
        case Auth::success:
            a.loggedIn = true;
            // One past the last key stands for the password: with three keys, 0 to 2 name a key
            // and 3 means the password logged in.
            a.report.used = quint32(keys.size());
            break;
        case Auth::denied:
        case Auth::partial:
            a.report.passwordRefused = true;
            break;
        case Auth::error:
            a.dropped = true;
            a.report.stopped = stoppedText(session);
            break;
        }
    }
    return a;
}

// The same order as loginWork, but a refused login is returned as an Attempt instead of thrown, so
// the caller can report each key. Events start only on a connection that is logged in.
std::function<Attempt(SshIo &)> keysWork(QString pinnedHostKey, QList<LoginKey> keys, std::shared_ptr<HardwareSigner> signer,
                                         std::optional<QString> password, quint32 first, QList<quint32> taken = {})
{
    return [=](SshIo &thread) {
        checkPin(thread.session(), pinnedHostKey);
        Attempt a = tryKeys(thread.session(), keys, signer, password, first, taken);
        if (a.loggedIn)
            thread.startEvents();
        return a;
    };
}

struct Found {
    QStringList methods;
    QStringList accepted;
    // Position of the first line not yet answered, or the number of lines when nothing is left to
    // ask.
    qsizetype next = 0;
    // The server let the user in without any credential, so `methods` and `accepted` stay empty.
    bool noneAccepted = false;
    QString greeting;
};

// Which of the lines from `next` on the server would take, asking without signing.
std::function<Found(SshIo &)> optionsWork(QString pinnedHostKey, QStringList publicKeys, qsizetype next)
{
    return [=](SshIo &thread) {
        Found f;
        ssh_session s = thread.session();
        checkPin(s, pinnedHostKey);
        if (const char *banner = ssh_get_serverbanner(s))
            f.greeting = QString::fromUtf8(banner).left(255);
        // Must come before the methods are read: libssh learns the list from the server's answer
        // to this request. If it succeeds, the login is already complete and asking about keys
        // would be pointless.
        if (authCall(s, [s] { return ssh_userauth_none(s, nullptr); }) == SSH_AUTH_SUCCESS) {
            f.noneAccepted = true;
            f.next = publicKeys.size();
            return f;
        }
        f.methods = offeredMethods(s);
        f.next = next;
        // Without public key login each question would be refused, so all lines are marked as
        // dealt with and no new connection is made for them.
        if (!f.methods.contains(QStringLiteral("publickey"))) {
            f.next = publicKeys.size();
            return f;
        }
        for (; f.next < publicKeys.size(); ++f.next) {
            const KeyPtr key = publicKeyFromLine(publicKeys[f.next]);
            // A line that can't be parsed is passed over; the loop still advances `next`, so it
            // isn't asked again.
            if (!key)
                continue;
            const Auth result = tryPublicKey(s, key.get());
            if (result == Auth::error)
                break; // hung up: this key is asked again on a new connection
            if (result == Auth::success)
                f.accepted.append(publicKeys[f.next]);
        }
        return f;
    };
}

// Holds no state of its own: each call dials its own connection, and what a login needs travels in
// arguments and captures.
class LibsshConnector final : public SshConnector {
public:
    QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                                 QString password, std::shared_ptr<SshSession> via) override
    {
        return logInWith(host, port, pinnedHostKey, user, via, QString(),
                         [password](ssh_session session) { expectSuccess(sshlink::password(session, password), session); });
    }

    QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString host, quint16 port, QString pinnedHostKey,
                                                                   QString user, QString privateOpenssh,
                                                                   std::shared_ptr<SshSession> via) override
    {
        KeyPtr key = privateKeyFromText(privateOpenssh);
        if (!key)
            return failedTask<std::shared_ptr<SshSession>>(
                std::make_exception_ptr(CoreError::failed(libsshSessionText("The private key can't be read."))));
        // Rebuilds the public line, as type, space and base64, from the private key, because the
        // session needs it as its login key. If the export fails the line stays empty and the
        // login goes on without it.
        char *b64 = nullptr;
        QString line;
        if (ssh_pki_export_pubkey_base64(key.get(), &b64) == SSH_OK && b64) {
            line = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key.get()))) + QLatin1Char(' ')
                + QString::fromLatin1(b64);
            ssh_string_free_char(b64);
        }
        // A std::function must be copyable, which a sole owner of the key is not. The key
        // therefore moves to a shared_ptr with the same release function, and is freed with the
        // last copy of the work.
        std::shared_ptr<std::remove_pointer_t<ssh_key>> shared(key.release(), KeyFree{});
        return logInWith(host, port, pinnedHostKey, user, via, line,
                         [shared](ssh_session session) { expectSuccess(publicKey(session, shared.get()), session); });
    }

    QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey,
                                                                    QString user, QString publicKeyLine,
                                                                    std::shared_ptr<HardwareSigner> signer,
                                                                    std::shared_ptr<SshSession> via) override
    {
        if (!signer)
            return failedTask<std::shared_ptr<SshSession>>(
                std::make_exception_ptr(SignerError(libsshSessionText("There is no key to sign with."))));
        return logInWith(host, port, pinnedHostKey, user, via, publicKeyLine, [signer, publicKeyLine](ssh_session session) {
            // The signer's key is fetched within the login work, so it is the I/O thread that
            // waits for it. Comparing it with the expected line first means a different key isn't
            // offered to the server.
            const KeyPtr key = privateKeyFromSigner(*signer);
            const KeyPtr offered = publicKeyFromLine(publicKeyLine);
            if (!samePublicKey(offered.get(), key.get()))
                throw SignerError(libsshSessionText("This device's key can't be used for the login."));
            expectSuccess(publicKey(session, key.get()), session);
        });
    }

    // A refused login is not an exception: the report comes back with an empty session. Exceptions
    // are left for failures such as no connection or a host key that doesn't match.
    QCoro::Task<LoginReport> logIn(QString host, quint16 port, QString pinnedHostKey, QString user, QList<LoginKey> keys,
                                   std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                   std::shared_ptr<SshSession> via, bool compress) override
    {
        if (password && password->isEmpty())
            password.reset();
        // Accepted keys are remembered by host, port and user together, so a key taken for one
        // login is not assumed to be good for another.
        const QString place = accepted_keys::placeOf(host, port, user);
        QList<quint32> taken;
        for (quint32 i = 0; i < quint32(keys.size()); ++i)
            if (accepted_keys::recently(place, keys[int(i)].publicLine))
                taken.append(i);
        auto io = co_await dial(host, port, user, via, pinnedHostKey, compress);
        Attempt attempt;
        try {
            attempt = co_await onIoThread<Attempt>(io, keysWork(pinnedHostKey, keys, signer, password, 0, taken));
        } catch (...) {
            io->shutdown();
            throw;
        }
        // Closed and released before a second connection is dialled, so the server doesn't see
        // both at once on purpose and `io` ends up either logged in or empty.
        if (!attempt.loggedIn) {
            io->shutdown();
            io.reset();
        }
        // A server that hung up during the keys (too many attempts) still gets the password, on
        // a new connection.
        if (!attempt.loggedIn && attempt.dropped && password && !attempt.passwordTried) {
            io = co_await dial(host, port, user, via, pinnedHostKey, compress);
            Attempt second;
            try {
                // Starting at keys.size() skips every key, so no signer is needed and only the
                // password is sent, on a connection whose attempts are still unspent.
                second = co_await onIoThread<Attempt>(io, keysWork(pinnedHostKey, keys, nullptr, password, quint32(keys.size())));
            } catch (...) {
                io->shutdown();
                throw;
            }
            // Only the password's part is merged in. The refused, unusable and untried keys and
            // the reason for the stop stay as the first connection left them.
            attempt.passwordTried = true;
            attempt.loggedIn = second.loggedIn;
            attempt.report.passwordRefused = second.report.passwordRefused;
            if (second.loggedIn)
                attempt.report.used = quint32(keys.size());
            if (!second.loggedIn) {
                io->shutdown();
                io.reset();
            }
        }
        LoginReport report = std::move(attempt.report);
        if (attempt.loggedIn) {
            // Separates a key from the password: with three keys, a `used` of 3 is the password.
            // Only a key is remembered as accepted, and only a key is given to the session as its
            // login key.
            const bool byKey = report.used && *report.used < quint32(keys.size());
            if (byKey)
                accepted_keys::note(place, keys[int(*report.used)].publicLine);
            report.session = std::make_shared<LibsshSession>(io, host, port, user, via,
                                                             byKey ? keys[int(*report.used)].publicLine : QString());
        }
        co_return report;
    }

    QCoro::Task<LoginOptions> loginOptions(QString host, quint16 port, QString pinnedHostKey, QString user,
                                           QStringList publicKeys, std::shared_ptr<SshSession> via) override
    {
        LoginOptions options;
        qsizetype next = 0;
        bool first = true;
        for (int connections = 0;; ++connections) {
            auto io = co_await dial(host, port, user, via, pinnedHostKey, false);
            Found found;
            try {
                found = co_await onIoThread<Found>(io, optionsWork(pinnedHostKey, publicKeys, next));
            } catch (...) {
                io->shutdown();
                throw;
            }
            // These connections only ask questions, so each is closed as soon as its answers are
            // in, even when the server let the user in without credentials.
            io->shutdown();
            // Methods, password and greeting are taken from the first connection alone; later ones
            // only continue the list of keys. A server that needs no credential counts as
            // accepting every key.
            if (first) {
                options.methods = found.noneAccepted ? QStringList{QStringLiteral("none")} : found.methods;
                options.password = found.methods.contains(QStringLiteral("password"))
                    || found.methods.contains(QStringLiteral("keyboard-interactive"));
                options.greeting = found.greeting;
                if (found.noneAccepted)
                    options.accepted = publicKeys;
                first = false;
            }
            options.accepted += found.accepted;
            for (const QString &line : found.accepted)
                accepted_keys::note(accepted_keys::placeOf(host, port, user), line);
            // With five keys and a hang-up on number 3, `next` becomes 3 and the following
            // connection starts there. If it hangs up on 3 again, found.next equals next, so 4
            // comes next and key 3 is left out of the accepted ones. `next` grows each round,
            // which ends the loop.
            if (found.next >= publicKeys.size() || connections >= publicKeys.size())
                break;
            // A server may hang up after a number of keys it would not take: ask again on a new
            // connection for the rest, past a key it hung up on at once.
            next = found.next == next ? next + 1 : found.next;
            if (next >= publicKeys.size())
                break;
        }
        co_return options;
    }

    // Stops after the key exchange: no user, pin or preferred key is passed and no login is tried.
    // The identity is what the server presented, not one that has been compared with anything.
    QCoro::Task<HostIdentity> fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via) override
    {
        auto io = co_await dial(host, port, QString(), via, QString(), false);
        HostIdentity identity;
        try {
            identity = co_await onIoThread<HostIdentity>(io, [](SshIo &thread) { return presentedIdentity(thread.session()); });
        } catch (...) {
            io->shutdown();
            throw;
        }
        io->shutdown();
        co_return identity;
    }
};
} // namespace

QCoro::Task<std::shared_ptr<SshSession>> connectThroughAgent(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                             QString publicKeyLine, int agentSocket,
                                                             std::shared_ptr<SshSession> via)
{
    // The socket is the login's until libssh owns it; a login that never got so far closes it.
    struct Socket {
        // -1 means nothing to close: either no socket was set or libssh has taken it over.
        int fd = -1;
        ~Socket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    // Shared because the login work is copied as a std::function. The last copy to go closes the
    // socket, so it is closed once, also when dialling or the pin check fails before the work
    // runs.
    auto socket = std::make_shared<Socket>();
    socket->fd = agentSocket;
    return logInWith(host, port, pinnedHostKey, user, via, publicKeyLine, [socket, publicKeyLine](ssh_session session) {
        // While this call has not succeeded the descriptor is still ours, so throwing here leaves
        // the closing to Socket.
        if (ssh_set_agent_socket(session, socket->fd) != SSH_OK)
            throw CoreError::failed(libsshSessionText("The tunnel's key can't be used for the login."));
        socket->fd = -1; // closed with the session now
        expectSuccess(agentKeys(session), session);
    });
}

SshConnector &libsshConnector()
{
    // Made on the first call, which C++ guarantees to happen once even with several threads
    // calling, and kept until the program ends, so the returned reference can be held.
    static LibsshConnector connector;
    return connector;
}

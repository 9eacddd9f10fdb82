/*
 * Stands in for the three layers a connection passes through, so that its logic runs without a
 * network. FakeApp hands out FakeSsh sessions on login or connect, and a FakeSsh hands out its
 * FakeDaemon. Calls that matter to tests are noted in public counters and lists first; then a
 * std::function hook, where one is set, decides the answer, and otherwise a fixed default does.
 * Because noting comes first, a test can see a call that is still waiting on its hook. Nothing
 * here locks, so the fakes and the test must share one thread.
 */
#pragma once

// Fakes of the app model, the SSH session and the daemon session for connection tests: each call
// is recorded, and the tests decide the answers (at once, or later through a Promise).

#include "core/Async.h"
#include "core/Errors.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "core/ssh/SshSession.h"
#include "connection/ConnectionApp.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace,
// the global one. The quotes make an empty string or trailing spaces visible in a failure message.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class FakeDaemon : public DaemonSessionProtocol {
public:
    QString helloText = QStringLiteral(
        R"({"protocol_version":1,"daemon":{"version":"0.9.0"},"host":{"hostname":"box","os":"linux","arch":"x86_64","desktop_session":false}})");
    QStringList calls; // "method params"
    bool closed = false;
    bool ended = false; // the daemon's side ended the session
    // A coroutine lambda reads its captures from the function object stored here, not from its own
    // frame. Replacing the hook while one of its calls is suspended would destroy captures that
    // the call still needs; the same holds for the other hooks in these fakes.
    std::function<QCoro::Task<QString>(QString, QString)> onCall;

    QCoro::Task<QString> call(QString method, QString params) override
    {
        // Only `ended` refuses a call, and it does so before the call is noted, so a refused call
        // leaves no entry in `calls`. After close() alone isOpen() is false, yet a call is still
        // noted and answered. As this is a coroutine, the error reaches the caller when the task
        // is awaited.
        if (ended)
            throw CoreError::notConnected();
        calls << method + QLatin1Char(' ') + params;
        if (onCall)
            co_return co_await onCall(method, params);
        co_return defaultReply(method);
    }
    void close() noexcept override { closed = true; }
    bool isOpen() const override { return !closed && !ended; }
    // Empty lists from a daemon that pushes list changes; {} for anything else.
    static QString defaultReply(const QString &method)
    {
        // Names must match exactly. The function is static and public, so an onCall hook can
        // script one method and pass the others on to it.
        if (method == QLatin1String("sessions.list"))
            return QStringLiteral(R"({"sessions":[],"watching":true})");
        if (method == QLatin1String("agents.available"))
            return QStringLiteral(R"({"agents":[],"watching":true})");
        if (method == QLatin1String("schedules.list"))
            return QStringLiteral(R"({"schedules":[],"watching":true})");
        return QStringLiteral("{}");
    }
    QString hello() const override { return helloText; }
};

class FakeSsh : public SshSession {
public:
    QStringList commands;
    int closes = 0;
    // What findDaemon() reports; nullopt plays a server where no daemon is found. Opening a daemon
    // session does not look at it.
    std::optional<QString> daemonPath = QStringLiteral("/home/ann/.vantled/vantled.sock");
    // The same object is returned by every default open, side sessions included, so its flags
    // carry over. After it was closed or ended, a test of reconnecting has to put a new FakeDaemon
    // here or reset the flags.
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    // The listener from the latest openDaemonSession() call, through which a test can play the
    // daemon's events. It is a shared owner, so the listener lives at least until the next open or
    // the end of this fake.
    std::shared_ptr<DaemonListener> listener;
    // Answers the shell commands; by default "$HOME" is /home/ann and "true" answers at once.
    std::function<QCoro::Task<CommandResult>(QString)> onRun;
    // Answers the keepalives; by default at once.
    int keepalives = 0;
    std::function<QCoro::Task<void>()> onKeepAlive;
    // Opens the daemon session; by default `daemon`.
    std::function<QCoro::Task<std::shared_ptr<DaemonSessionProtocol>>(QString, QStringList, std::shared_ptr<DaemonListener>)>
        onOpenDaemon;

    QString host() const override { return QStringLiteral("example.com"); }
    quint16 port() const override { return 22; }
    QString user() const override { return QStringLiteral("ann"); }
    // One close() is enough to end the session for good; the count also shows a test whether it
    // was closed twice.
    bool isOpen() const override { return closes == 0; }

    QCoro::Task<CommandResult> run(QString command) override
    {
        commands << command;
        if (onRun)
            co_return co_await onRun(command);
        CommandResult result;
        result.exitStatus = 0;
        // Matches on the start of the command alone, so any printf gets the home folder, without a
        // line break. Every other command succeeds with no output.
        if (command.startsWith(QLatin1String("printf")))
            result.stdOut = "/home/ann";
        co_return result;
    }
    // What commands were given on standard input; the command itself goes through run().
    QList<QByteArray> inputs;
    QCoro::Task<CommandResult> runWithInput(QString command, QByteArray input) override
    {
        // Plain run() calls add to `commands` but not here, so the two lists don't line up by
        // index once both kinds of call are mixed.
        inputs << input;
        co_return co_await run(command);
    }
    QCoro::Task<void> keepAlive() override
    {
        ++keepalives;
        if (onKeepAlive)
            co_await onKeepAlive();
    }
    QCoro::Task<ServerIdentity> describeSystem() override { co_return ServerIdentity{}; }
    QCoro::Task<QList<AuthorizedKey>> authorizedKeys() override { co_return QList<AuthorizedKey>{}; }
    // With no co_return or co_await in its body this is an ordinary function, not a coroutine: it
    // throws during the call itself, before any task exists. The other "unused" methods do the
    // same.
    QCoro::Task<AuthorizedKeyChange> addAuthorizedKey(QString) override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<AuthorizedKeyChange> removeAuthorizedKey(QString, bool) override
    {
        throw CoreError::failed(QStringLiteral("unused"));
    }
    // QCoro moves what co_return names: return copies of members.
    QCoro::Task<std::optional<QString>> findDaemon() override { co_return std::optional<QString>(daemonPath); }
    QCoro::Task<std::shared_ptr<SshTerminal>> openShell(int, int) override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<AdminFileRead> adminRead(QString, std::optional<QString>) override
    {
        throw CoreError::failed(QStringLiteral("unused"));
    }
    QCoro::Task<AdminFileRead> adminList(QString, std::optional<QString>) override
    {
        throw CoreError::failed(QStringLiteral("unused"));
    }
    QCoro::Task<AdminFileRead> adminTree(QString, std::optional<QString>) override
    {
        throw CoreError::failed(QStringLiteral("unused"));
    }
    QCoro::Task<AdminFileRead> adminStream(QString, std::optional<QString>, std::function<bool(const char *, qsizetype)>) override
    {
        throw CoreError::failed(QStringLiteral("unused"));
    }
    QCoro::Task<AdminFileRead> adminChown(QString, QString, bool, std::optional<QString>) override
    {
        throw CoreError::failed(QStringLiteral("unused"));
    }
    QCoro::Task<std::optional<quint64>> itemCount(QString) override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<std::shared_ptr<FileBrowser>> openFileBrowser() override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<std::optional<RemoteFileInfo>> fileInfo(QString) override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<QByteArray> readFile(QString, qint64, qint64) override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<ServerAccounts> accounts() override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool, bool) override { throw CoreError::failed(QStringLiteral("unused")); }
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openDaemonSession(QString c, QStringList f,
                                                                          std::shared_ptr<DaemonListener> l) override
    {
        // Stored before the hook runs, so a test can reach the listener while the opening is still
        // pending or after it failed.
        listener = l;
        if (onOpenDaemon)
            co_return co_await onOpenDaemon(c, f, l);
        co_return std::shared_ptr<DaemonSessionProtocol>(daemon);
    }
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openSideDaemonSession(QString, std::shared_ptr<DaemonListener>) override
    {
        // Neither replaces `listener` nor asks onOpenDaemon, so a side session leaves the main
        // session's script untouched.
        co_return std::shared_ptr<DaemonSessionProtocol>(daemon);
    }
    QCoro::Task<void> close() override
    {
        ++closes;
        co_return;
    }
};

// Everything is derived from the name: "device" gives the fingerprint "SHA256:device". Two keys
// made with one name therefore count as the same key wherever fingerprints are compared, as the
// defaults of `keys` and `device` do.
inline ManagedKey testKey(const QString &name, bool enclave = false)
{
    ManagedKey key;
    key.name = name;
    key.fingerprint = QStringLiteral("SHA256:") + name;
    key.publicLine = QStringLiteral("ssh-ed25519 AAAA ") + name;
    key.enclave = enclave;
    return key;
}

class FakeApp : public ConnectionApp {
public:
    QHash<QUuid, Server> servers;
    bool locked = false;
    bool paused = false;
    bool keyringReading = false;
    LoginMethod method = LoginMethod::deviceKey();
    QList<ManagedKey> keys{testKey(QStringLiteral("device"))};
    std::optional<ManagedKey> device = testKey(QStringLiteral("device"));
    std::optional<QString> password;
    std::exception_ptr passwordError;

    // Each login asks this; the default logs in with the first key on a new FakeSsh.
    std::function<QCoro::Task<KeyLoginSuccess>(QList<ManagedKey>, std::optional<QString>, Server)> onLogIn;
    // Sessions that an onLogIn hook or connect() makes are not added here; a test that needs those
    // has to keep them itself.
    QList<std::shared_ptr<FakeSsh>> sessions; // every session a default login made
    int logins = 0;
    QList<std::optional<QString>> passwordsOffered;
    QList<QList<ManagedKey>> keysOffered;
    QStringList noted;
    QStringList dropped;
    QStringList disconnectedNames;
    int connectedCalls = 0;
    QList<QUuid> relayConnects;
    std::function<QCoro::Task<std::shared_ptr<SshSession>>(QUuid)> onConnect;

    std::optional<Server> server(const QUuid &id) const override
    {
        const auto it = servers.find(id);
        return it == servers.end() ? std::nullopt : std::optional(*it);
    }
    void saveServer(const Server &s) override { servers.insert(s.id, s); }
    QCoro::Task<std::shared_ptr<SshSession>> connect(QUuid id) override
    {
        relayConnects << id;
        if (onConnect)
            co_return co_await onConnect(id);
        co_return std::make_shared<FakeSsh>();
    }
    bool deviceLocked() const override { return locked; }
    bool retriesPaused() const override { return paused; }
    bool keyringPending() const override { return keyringReading; }
    LoginMethod loginMethodFor(const QUuid &) override { return method; }
    QList<ManagedKey> keysToTry(const QUuid &) override { return keys; }
    void noteWorkingKey(const ManagedKey &key, const QUuid &) override { noted << key.name; }
    std::optional<ManagedKey> deviceKey() const override { return device; }
    QList<ManagedKey> keysElsewhere(const QUuid &) override { return {}; }
    // Appends the fingerprints one by one, so `dropped` is a flat list: dropping {a, b} and then
    // {c} leaves {a, b, c}.
    void dropFingerprints(const QUuid &, const QString &, const QStringList &fps) override { dropped << fps; }
    void recordAuthorizedKeys(const QUuid &, const QString &, const QStringList &) override {}
    std::optional<QString> sshPassword(const QUuid &) override
    {
        // The error wins over `password` and stays set, so each further request fails too until
        // the test clears it.
        if (passwordError)
            std::rethrow_exception(passwordError);
        return password;
    }
    QCoro::Task<KeyLoginSuccess> logInWithKeys(QList<ManagedKey> offered, std::optional<QString> pw, Server s,
                                               std::shared_ptr<SshSession>) override
    {
        ++logins;
        keysOffered << offered;
        passwordsOffered << pw;
        if (onLogIn)
            co_return co_await onLogIn(offered, pw, s);
        auto session = std::make_shared<FakeSsh>();
        sessions << session;
        // The middle value is 0 whatever was offered, even for an empty key list: the default
        // login never fails.
        co_return KeyLoginSuccess{session, 0, {}};
    }
    QList<std::optional<LoginMethod>> loginMethodsSet;
    // Only notes the choice. loginMethodFor() goes on returning `method` until the test changes
    // it, and a nullopt is noted like any other value.
    void setLoginMethod(const std::optional<LoginMethod> &m, const QUuid &) override { loginMethodsSet << m; }
    void serverConnected(const QUuid &) override { ++connectedCalls; }
    void serverDisconnected(const QUuid &, const QString &name) override { disconnectedNames << name; }
    // Without areas, approval key or push target: nothing is handed on and nothing registered.
    ConnectionServices *services() override { return nullptr; }
    std::optional<ApprovalKey> approvalKey() override { return std::nullopt; }
    QString thisDeviceName() const override { return QStringLiteral("Test device"); }
    std::optional<DevicePush> devicePush(const QUuid &) override { return std::nullopt; }
    QList<QStringList> pushNames; // {hostname, server name}
    void rememberPushName(const QString &hostname, const QUuid &, const QString &name) override
    {
        pushNames << QStringList{hostname, name};
    }
    int apiKeySyncs = 0;
    QCoro::Task<void> syncApiKeys(QUuid) override
    {
        ++apiKeySyncs;
        co_return;
    }
    SessionModel *draftChat() const override { return nullptr; }
    QList<SessionModel *> adopted;
    void adoptDraft(SessionModel *model, const QUuid &) override { adopted << model; }

    Server &add(const QString &name, const QString &host = QStringLiteral("example.com"))
    {
        Server s;
        s.name = name;
        s.host = host;
        s.user = QStringLiteral("ann");
        // The reference points into the hash, so a test can edit the stored server in place. A
        // later add() or saveServer() may rehash and leave it dangling; finish the edits first. A
        // second server with the same id would replace the first.
        return *servers.insert(s.id, s);
    }
};

// A login that fails at once with `error`.
template <typename E>
std::function<QCoro::Task<KeyLoginSuccess>(QList<ManagedKey>, std::optional<QString>, Server)> failingLogin(E error)
{
    return [error](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        throw error;
        // Never reached, but the co_return makes the lambda a coroutine. Without it the error
        // would be thrown by the call itself instead of being held in the task until it is
        // awaited.
        co_return KeyLoginSuccess{};
    };
}

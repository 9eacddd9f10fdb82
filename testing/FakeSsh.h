#pragma once

// In-memory stand-ins for the SSH layer, for unit tests: a connector that scripts servers and
// login outcomes, and sessions whose answers the test sets. Install with ScopedSshConnector.

#include "core/Async.h"
#include "core/ssh/ScopedSshConnector.h"
#include "core/ssh/SshConnector.h"
#include "core/ssh/SshSession.h"

#include <QHash>
#include <QMap>

#include <deque>
#include <functional>

class FakeSshSession;

class FakeSshTerminal final : public SshTerminal {
public:
    QCoro::Task<std::optional<QByteArray>> read() override;
    QCoro::Task<void> write(QByteArray bytes) override;
    QCoro::Task<void> resize(quint32 cols, quint32 rows) override;
    QCoro::Task<void> close() override;

    // The test's side: output the shell sends, and the end of its stream.
    void push(const QByteArray &output);
    void end();

    QByteArray written;
    quint32 cols = 0;
    quint32 rows = 0;
    int resizes = 0;
    bool closed = false;

private:
    std::deque<std::optional<QByteArray>> m_queue;
    std::optional<Promise<std::optional<QByteArray>>> m_waiting;
};

class FakeSshSession final : public SshSession {
public:
    FakeSshSession(QString host, quint16 port, QString user, std::shared_ptr<SshSession> via = {});

    QString host() const override { return m_host; }
    quint16 port() const override { return m_port; }
    QString user() const override { return m_user; }
    bool isOpen() const override { return !closed && !failure; }

    QCoro::Task<CommandResult> run(QString command) override;
    QCoro::Task<ServerIdentity> describeSystem() override;
    QCoro::Task<QList<AuthorizedKey>> authorizedKeys() override;
    QCoro::Task<AuthorizedKeyChange> addAuthorizedKey(QString line) override;
    QCoro::Task<AuthorizedKeyChange> removeAuthorizedKey(QString line, bool anyway) override;
    QCoro::Task<std::optional<QString>> findDaemon() override;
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
    QCoro::Task<void> close() override;

    // What the test sets. Every call fails with `failure` when it is set (a dropped link).
    std::exception_ptr failure;
    std::function<CommandResult(const QString &command)> onRun;
    ServerIdentity identity;
    QList<AuthorizedKey> authorized;
    std::optional<QString> daemonPath;
    std::function<QCoro::Task<std::shared_ptr<DaemonSessionProtocol>>(QString client, QStringList features,
                                                                      std::shared_ptr<DaemonListener> listener)>
        onOpenDaemon;
    std::function<QCoro::Task<std::shared_ptr<DaemonSessionProtocol>>(QString client, std::shared_ptr<DaemonListener> listener)>
        onOpenSideDaemon;
    // sudo: the accepted password (none: sudo asks for none); file contents and listings by path.
    std::optional<QString> sudoPassword;
    bool sudoAllowed = true;
    QMap<QString, QByteArray> adminFiles;
    QMap<QString, QByteArray> adminListings;
    // chown through sudo: each change as "<path> <owner:group>" (with " -R" when recursive); the
    // outcome to give instead of success, when set.
    QStringList chowns;
    std::optional<AdminFileRead> chownOutcome;
    QMap<QString, quint64> itemCounts;
    ServerAccounts serverAccounts;
    // The login's files by path (folders as entries of `folders`); paths in `refused` fail as
    // only an administrator may read them.
    QMap<QString, QByteArray> files;
    QStringList folders;
    QStringList refused;
    // Sizes reported instead of the content's (large files without their bytes).
    QMap<QString, qint64> reportedSizes;
    // Reads from this offset on wait until `heldReads` are fulfilled (a download in progress).
    qint64 holdReadsFrom = -1;
    QList<Promise<void>> heldReads;
    int fileReads = 0;
    DaemonUninstallReport uninstallReport;

    // What the test reads.
    std::shared_ptr<SshSession> via;
    QString loggedInWith; // the public line, or "password"
    QStringList commands;
    QList<std::shared_ptr<FakeSshTerminal>> terminals;
    bool closed = false;
    int daemonSessionsOpened = 0;

private:
    void check() const;
    AdminFileRead sudo(const QMap<QString, QByteArray> &table, const QString &path, const std::optional<QString> &password) const;
    QString m_host;
    quint16 m_port;
    QString m_user;
};

class FakeSshConnector final : public SshConnector {
public:
    struct Server {
        QString hostKey;                 // what the server presents: "<type> <base64>"
        QString user;                    // the login name it knows; empty: any
        QStringList acceptedKeys;        // public lines it accepts (compared by key, not comment)
        QStringList unusableKeys;        // public lines whose signer fails here
        std::optional<QString> password; // the password it accepts; none: no password logins
        QStringList methods{QStringLiteral("publickey"), QStringLiteral("password")};
        QString greeting;                              // its SSH identification line, as login options report it
        int maxKeyTries = 6;                           // keys it looks at before it stops the login
        std::exception_ptr failure;                    // every connection fails with this (refused, timed out, ...)
        std::function<void(FakeSshSession &)> prepare; // sets up each new session
    };

    // A server at host and port; replaced when added again.
    Server &addServer(const QString &host, quint16 port, Server server);
    Server &server(const QString &host, quint16 port);

    QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                                 QString password, std::shared_ptr<SshSession> via) override;
    QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString host, quint16 port, QString pinnedHostKey,
                                                                   QString user, QString privateOpenssh,
                                                                   std::shared_ptr<SshSession> via) override;
    QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey,
                                                                    QString user, QString publicKey,
                                                                    std::shared_ptr<HardwareSigner> signer,
                                                                    std::shared_ptr<SshSession> via) override;
    QCoro::Task<LoginReport> logIn(QString host, quint16 port, QString pinnedHostKey, QString user, QList<LoginKey> keys,
                                   std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                   std::shared_ptr<SshSession> via, bool compress) override;
    QCoro::Task<LoginOptions> loginOptions(QString host, quint16 port, QString pinnedHostKey, QString user,
                                           QStringList publicKeys, std::shared_ptr<SshSession> via) override;
    QCoro::Task<HostIdentity> fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via) override;

    // One entry per connection attempt: "host:port user" and what was offered ("key <line>",
    // "password"), in order. Secrets are never recorded.
    QStringList attempts;
    QList<std::shared_ptr<FakeSshSession>> sessions;

private:
    Server &reach(const QString &host, quint16 port, const QString &pinnedHostKey, const std::shared_ptr<SshSession> &via);
    std::shared_ptr<FakeSshSession> open(const QString &host, quint16 port, const QString &user,
                                         const std::shared_ptr<SshSession> &via, const QString &with);
    QHash<QString, Server> m_servers;
};

// "<type> <base64>" of a public line, without its comment; empty when it has fewer parts.
QString publicKeyCore(const QString &line);

/*
 * Simulates SSH servers in memory, so logins and session calls run against scripted state without
 * a network. A login passes through reach(), which finds the server by its "host:port" text and
 * checks relay, scripted failure and host key; the offered key or password is compared after that,
 * and open() builds the session, lets the server's prepare hook set it up and keeps it in
 * `sessions`. Session calls other than close() start with check(), so a dropped or closed session
 * fails before anything is recorded or changed. Terminals pass output from push() to read()
 * through a queue, or through a promise when a reader is already waiting.
 */
#include "testing/FakeSsh.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/AuthorizedKeysFile.h"
#include "core/ssh/KeyLockout.h"

#include <QRegularExpression>

#include <algorithm>

// Reduces a line to its first two words, so comments don't count when keys are compared:
// "ssh-ed25519 AAAA me@laptop" gives "ssh-ed25519 AAAA". The word "password" gives an empty
// result. Stored authorized_keys lines go through authorized_keys::keyOf first, since leading
// options would otherwise be taken for the key type.
QString publicKeyCore(const QString &line)
{
    const QStringList parts = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {};
    return parts[0] + QLatin1Char(' ') + parts[1];
}

namespace {
bool containsKey(const QStringList &lines, const QString &line)
{
    const QString core = publicKeyCore(line);
    // Without this, a malformed line would equal any malformed entry, as both reduce to an empty
    // string.
    if (core.isEmpty())
        return false;
    for (const auto &l : lines)
        if (publicKeyCore(l) == core)
            return true;
    return false;
}

// Key of `m_servers` and prefix of the recorded attempts. The host is taken as written, so two
// spellings of one name are two servers.
QString endpoint(const QString &host, quint16 port)
{
    return host + QLatin1Char(':') + QString::number(port);
}
} // namespace

// Terminal

QCoro::Task<std::optional<QByteArray>> FakeSshTerminal::read()
{
    // Queued output comes first even after close(), so nothing pushed earlier is lost. One reader
    // at a time: a second read() during a wait would replace `m_waiting`.
    if (!m_queue.empty()) {
        auto next = m_queue.front();
        m_queue.pop_front();
        co_return next;
    }
    // The end marker in the queue is used up by one read; this keeps later reads of a closed
    // terminal from waiting forever.
    if (closed)
        co_return std::nullopt;
    // Only the terminal keeps the promise, so a terminal that goes breaks the wait.
    m_waiting = Promise<std::optional<QByteArray>>();
    co_return co_await *m_waiting;
}

QCoro::Task<void> FakeSshTerminal::write(QByteArray bytes)
{
    // Only close() sets `closed`. After end() alone the output stream has ended, but writes still
    // go through.
    if (closed)
        throw CoreError::ssh(QStringLiteral("The shell has ended."));
    written += bytes;
    co_return;
}

QCoro::Task<void> FakeSshTerminal::resize(quint32 c, quint32 r)
{
    cols = c;
    rows = r;
    // Counts each call, even one with an unchanged size. The size given to openShell() is set
    // directly and isn't counted.
    ++resizes;
    co_return;
}

QCoro::Task<void> FakeSshTerminal::close()
{
    // Set before end(), so a reader woken by the end already finds the terminal closed.
    closed = true;
    end();
    co_return;
}

void FakeSshTerminal::push(const QByteArray &output)
{
    if (m_waiting) {
        // `m_waiting` is emptied before the promise is fulfilled. If the reader resumes at once
        // and calls read() again, its new promise stays in place and isn't cleared by this call.
        auto waiting = *std::exchange(m_waiting, std::nullopt);
        waiting.fulfil(std::optional<QByteArray>(output));
        return;
    }
    m_queue.push_back(output);
}

void FakeSshTerminal::end()
{
    if (m_waiting) {
        auto waiting = *std::exchange(m_waiting, std::nullopt);
        waiting.fulfil(std::optional<QByteArray>());
        return;
    }
    // The marker queues behind earlier output: push("a") then end() gives reads of "a" and then
    // nullopt.
    m_queue.push_back(std::nullopt);
}

// Session

FakeSshSession::FakeSshSession(QString host, quint16 port, QString user, std::shared_ptr<SshSession> relay)
    : via(std::move(relay)), m_host(std::move(host)), m_port(port), m_user(std::move(user))
{}

void FakeSshSession::check() const
{
    // `failure` wins over `closed`, so a session with both reports the scripted error. It stays
    // set and is thrown again on each call.
    if (failure)
        std::rethrow_exception(failure);
    if (closed)
        throw CoreError::notConnected();
}

QCoro::Task<CommandResult> FakeSshSession::run(QString command)
{
    check();
    // Recorded before the handler runs, so a command whose handler throws is listed too.
    commands.append(command);
    if (onRun)
        co_return onRun(command);
    co_return CommandResult{0, {}, {}};
}

QCoro::Task<ServerIdentity> FakeSshSession::describeSystem()
{
    check();
    // Members are returned as copies: g++ 12 moves from a member named alone in co_return.
    co_return ServerIdentity(identity);
}

QCoro::Task<QList<AuthorizedKey>> FakeSshSession::authorizedKeys()
{
    check();
    co_return QList<AuthorizedKey>(authorized);
}

QCoro::Task<AuthorizedKeyChange> FakeSshSession::addAuthorizedKey(QString line)
{
    check();
    // Only a label for the report; the list that changes is `authorized`.
    const QString file = QStringLiteral("~/.ssh/authorized_keys");
    const QString wanted = line.trimmed();
    // As the real file: the same line is there already; a plain line of the key takes the new
    // comment; a restricted one is left alone.
    for (auto &k : authorized) {
        // The first entry with the same key decides the outcome; later duplicates aren't looked
        // at.
        if (publicKeyCore(authorized_keys::keyOf(k.line)) != publicKeyCore(wanted))
            continue;
        if (k.line == wanted || k.options)
            co_return AuthorizedKeyChange{QStringLiteral("already_present"), file, std::nullopt};
        // Replaced in place, so the entry keeps its position in the list.
        k = authorized_keys::readLine(wanted);
        co_return AuthorizedKeyChange{QStringLiteral("replaced"), file, file + QStringLiteral(".vantle-backup")};
    }
    authorized.append(authorized_keys::readLine(wanted));
    co_return AuthorizedKeyChange{QStringLiteral("added"), file, file + QStringLiteral(".vantle-backup")};
}

QCoro::Task<AuthorizedKeyChange> FakeSshSession::removeAuthorizedKey(QString line, bool anyway)
{
    check();
    const QString file = QStringLiteral("~/.ssh/authorized_keys");
    const QString key = publicKeyCore(authorized_keys::keyOf(line));
    // After a password login `loggedInWith` is "password", which reduces to an empty string, so it
    // matches no real key and this check passes.
    if (!anyway && publicKeyCore(loggedInWith) == key)
        throw KeyLockout(KeyLockout::Reason::loginKey, QStringLiteral("This is the key this session logged in with."));
    const auto before = authorized.size();
    // Works on a copy, so the lockout thrown below leaves `authorized` as it was.
    QList<AuthorizedKey> left = authorized;
    left.removeIf([&](const AuthorizedKey &k) { return publicKeyCore(authorized_keys::keyOf(k.line)) == key; });
    // Comes before the last-key check: removing an absent key from an empty list reports
    // "not_present" and not a lockout.
    if (left.size() == before)
        co_return AuthorizedKeyChange{QStringLiteral("not_present"), file, std::nullopt};
    // Counts only entries that hold a key. A list left with nothing but comments or blank lines
    // counts as empty.
    if (!anyway && std::none_of(left.begin(), left.end(), [](const AuthorizedKey &k) {
            return !authorized_keys::keyOf(k.line).isEmpty();
        }))
        throw KeyLockout(KeyLockout::Reason::lastKey, QStringLiteral("This is the last key of this login."));
    authorized = left;
    co_return AuthorizedKeyChange{QStringLiteral("removed"), file, file + QStringLiteral(".vantle-backup")};
}

QCoro::Task<std::optional<QString>> FakeSshSession::findDaemon()
{
    check();
    co_return std::optional<QString>(daemonPath);
}

QCoro::Task<std::shared_ptr<SshTerminal>> FakeSshSession::openShell(int cols, int rows)
{
    check();
    auto terminal = std::make_shared<FakeSshTerminal>();
    terminal->cols = quint32(cols);
    terminal->rows = quint32(rows);
    terminals.append(terminal);
    co_return terminal;
}

// Settles the outcome in a fixed order: permission, then password, then path. A wrong password is
// therefore reported even for a path that doesn't exist.
AdminFileRead FakeSshSession::sudo(const QMap<QString, QByteArray> &table, const QString &path,
                                   const std::optional<QString> &password) const
{
    if (!sudoAllowed)
        return AdminFileRead::of(AdminFileRead::Kind::notAllowed);
    // With no `sudoPassword` set, whatever password the caller passes is ignored. With one set, an
    // empty password counts as none given.
    if (sudoPassword) {
        if (!password || password->isEmpty())
            return AdminFileRead::of(AdminFileRead::Kind::passwordNeeded);
        if (*password != *sudoPassword)
            return AdminFileRead::of(AdminFileRead::Kind::passwordRefused);
    }
    const auto it = table.constFind(path);
    // A missing path comes back as the command's message text, not as an exception.
    if (it == table.cend())
        return AdminFileRead::ofText(QStringLiteral("No such file or directory"));
    return AdminFileRead::ofBytes(*it);
}

QCoro::Task<AdminFileRead> FakeSshSession::adminRead(QString path, std::optional<QString> password)
{
    check();
    co_return sudo(adminFiles, path, password);
}

QCoro::Task<AdminFileRead> FakeSshSession::adminList(QString path, std::optional<QString> password)
{
    check();
    co_return sudo(adminListings, path, password);
}

QCoro::Task<AdminFileRead> FakeSshSession::adminTree(QString path, std::optional<QString> password)
{
    check();
    // Shares `adminListings` with adminList(), so one entry answers both calls for a path.
    co_return sudo(adminListings, path, password);
}

QCoro::Task<AdminFileRead> FakeSshSession::adminStream(QString path, std::optional<QString> password,
                                                       std::function<bool(const char *, qsizetype)> sink)
{
    check();
    AdminFileRead read = sudo(adminFiles, path, password);
    // The sink gets the whole content in a single call, and only on success; other outcomes return
    // without calling it.
    if (read.kind == AdminFileRead::Kind::bytes) {
        if (!sink(read.data.constData(), read.data.size()))
            co_return AdminFileRead::of(AdminFileRead::Kind::tooMuch);
        // The content has gone to the sink, so the result keeps its kind but carries no bytes.
        read.data.clear();
    }
    co_return read;
}

QCoro::Task<AdminFileRead> FakeSshSession::adminChown(QString path, QString ownerGroup, bool recursive,
                                                      std::optional<QString> password)
{
    check();
    // Same gates as sudo(), repeated because there is no table to look in: any path can be
    // changed.
    if (!sudoAllowed)
        co_return AdminFileRead::of(AdminFileRead::Kind::notAllowed);
    if (sudoPassword && (!password || password->isEmpty()))
        co_return AdminFileRead::of(AdminFileRead::Kind::passwordNeeded);
    // Dereferencing `password` is valid here because the line above has returned when it is
    // missing.
    if (sudoPassword && *password != *sudoPassword)
        co_return AdminFileRead::of(AdminFileRead::Kind::passwordRefused);
    // A scripted outcome applies only once the password has passed, and such a call isn't added to
    // `chowns`.
    if (chownOutcome)
        co_return *chownOutcome;
    chowns.append(path + QLatin1Char(' ') + ownerGroup + (recursive ? QStringLiteral(" -R") : QString()));
    co_return AdminFileRead::ofBytes({});
}

QCoro::Task<std::optional<quint64>> FakeSshSession::itemCount(QString path)
{
    check();
    const auto it = itemCounts.constFind(path);
    if (it == itemCounts.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<std::shared_ptr<FileBrowser>> FakeSshSession::openFileBrowser()
{
    check();
    throw CoreError::failed(QStringLiteral("This stand-in session has no SFTP."));
    // Never reached, but the co_return makes this function a coroutine: the exception above is
    // held in the task and reaches the caller when it awaits.
    co_return std::shared_ptr<FileBrowser>();
}

QCoro::Task<std::optional<RemoteFileInfo>> FakeSshSession::fileInfo(QString path)
{
    check();
    // `refused` wins over `folders`, and `folders` over `files`, when a path is in more than one.
    if (refused.contains(path))
        throw CoreError::failed(QStringLiteral("only an administrator can open ") + path);
    if (folders.contains(path))
        co_return RemoteFileInfo{true, 0};
    const auto it = files.constFind(path);
    if (it == files.cend())
        co_return std::nullopt;
    // A reported size replaces the real one only for a path that is also in `files`; a 3-byte
    // entry can so pass for one of 5000000 bytes.
    co_return RemoteFileInfo{false, reportedSizes.value(path, qint64(it->size()))};
}

QCoro::Task<QByteArray> FakeSshSession::readFile(QString path, qint64 offset, qint64 length)
{
    check();
    // Counted before the hold and the checks below, so waiting and failing reads are included.
    ++fileReads;
    // The default of -1 turns holding off. With 4096, a read at 0 runs through and one at 4096
    // waits. The lookups below come after the wait, so they see `files` and `refused` as they are
    // on release.
    if (holdReadsFrom >= 0 && offset >= holdReadsFrom) {
        heldReads.append(Promise<void>());
        co_await heldReads.last();
    }
    if (refused.contains(path))
        throw CoreError::failed(QStringLiteral("only an administrator can open ") + path);
    const auto it = files.constFind(path);
    if (it == files.cend())
        throw CoreError::failed(QStringLiteral("No such file"));
    // Cut at the end of the content: for "abcdef", offset 4 and length 10 give "ef", and offset 6
    // gives an empty array. Reported sizes play no part.
    co_return it->mid(qsizetype(offset), qsizetype(length));
}

QCoro::Task<ServerAccounts> FakeSshSession::accounts()
{
    check();
    co_return ServerAccounts(serverAccounts);
}

QCoro::Task<DaemonUninstallReport> FakeSshSession::removeDaemon(bool keepHistory, bool removeAgents)
{
    check();
    commands.append(QStringLiteral("removeDaemon keepHistory=%1 removeAgents=%2").arg(keepHistory).arg(removeAgents));
    // From here findDaemon() finds none and both daemon-opening calls throw, until the test sets a
    // path again.
    daemonPath.reset();
    co_return DaemonUninstallReport(uninstallReport);
}

QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> FakeSshSession::openDaemonSession(QString client, QStringList features,
                                                                                      std::shared_ptr<DaemonListener> listener)
{
    check();
    if (!daemonPath || !onOpenDaemon)
        throw CoreError::failed(QStringLiteral("No daemon runs for this login."));
    // Counted before the handler runs, so an opening that fails inside it still counts. Side
    // sessions share this counter.
    ++daemonSessionsOpened;
    co_return co_await onOpenDaemon(std::move(client), std::move(features), std::move(listener));
}

QCoro::Task<std::shared_ptr<DaemonSessionProtocol>>
FakeSshSession::openSideDaemonSession(QString client, std::shared_ptr<DaemonListener> listener)
{
    check();
    // The copy lives in this coroutine's frame. A lambda coroutine reads its captures from the
    // lambda object, so the test can replace `onOpenSideDaemon` during the wait without destroying
    // captures in use.
    auto open = onOpenSideDaemon;
    if (!daemonPath || !open)
        throw CoreError::failed(QStringLiteral("No daemon runs for this login."));
    ++daemonSessionsOpened;
    co_return co_await open(std::move(client), std::move(listener));
}

QCoro::Task<void> FakeSshSession::close()
{
    // Set before the loop, so openShell() throws while terminals are closing and can't append to
    // the list being walked. There is no check() here: closing also works on a failed or already
    // closed session.
    closed = true;
    for (const auto &t : terminals)
        if (!t->closed)
            co_await t->close();
}

// Connector

FakeSshConnector::Server &FakeSshConnector::addServer(const QString &host, quint16 port, Server server)
{
    // The reference points into the hash, and adding another server can move the entries, so don't
    // keep it across such a call.
    return m_servers[endpoint(host, port)] = std::move(server);
}

FakeSshConnector::Server &FakeSshConnector::server(const QString &host, quint16 port)
{
    // Creates a default server when there is none, after which reach() no longer refuses that
    // endpoint as unknown.
    return m_servers[endpoint(host, port)];
}

// Runs before an attempt is recorded or a credential compared, so connections that fail here leave
// nothing in `attempts`.
FakeSshConnector::Server &FakeSshConnector::reach(const QString &host, quint16 port, const QString &pinnedHostKey,
                                                  const std::shared_ptr<SshSession> &via)
{
    if (via && !via->isOpen())
        throw CoreError::notConnected();
    auto it = m_servers.find(endpoint(host, port));
    if (it == m_servers.end())
        throw CoreError::connectionFailed(CoreError::ConnectionKind::connectionRefused,
                                          QStringLiteral("Connection refused by %1").arg(endpoint(host, port)));
    if (it->failure)
        std::rethrow_exception(it->failure);
    // An empty pin is refused like a wrong one. Comments don't matter: "ssh-ed25519 AAAA a"
    // matches "ssh-ed25519 AAAA".
    if (pinnedHostKey.isEmpty() || publicKeyCore(pinnedHostKey) != publicKeyCore(it->hostKey))
        throw CoreError::hostKeyChanged(pinnedHostKey, it->hostKey);
    return *it;
}

std::shared_ptr<FakeSshSession> FakeSshConnector::open(const QString &host, quint16 port, const QString &user,
                                                       const std::shared_ptr<SshSession> &via, const QString &with)
{
    auto session = std::make_shared<FakeSshSession>(host, port, user, via);
    session->loggedInWith = with;
    // Runs with `loggedInWith` already set and before the caller gets the session, so the first
    // call on it sees the prepared state.
    if (auto &prepare = server(host, port).prepare)
        prepare(*session);
    sessions.append(session);
    return session;
}

QCoro::Task<std::shared_ptr<SshSession>> FakeSshConnector::connectWithPassword(QString host, quint16 port, QString pinnedHostKey,
                                                                               QString user, QString password,
                                                                               std::shared_ptr<SshSession> via)
{
    auto &s = reach(host, port, pinnedHostKey, via);
    attempts.append(QStringLiteral("%1 %2 password").arg(endpoint(host, port), user));
    // A server without a password refuses each one offered. An empty `s.user` lets any login name
    // pass.
    if (!s.password || *s.password != password || (!s.user.isEmpty() && s.user != user))
        throw CoreError::authenticationFailed();
    co_return std::shared_ptr<SshSession>(open(host, port, user, via, QStringLiteral("password")));
}

QCoro::Task<std::shared_ptr<SshSession>> FakeSshConnector::connectWithPrivateKey(QString host, quint16 port,
                                                                                 QString pinnedHostKey, QString user,
                                                                                 QString privateOpenssh,
                                                                                 std::shared_ptr<SshSession> via)
{
    auto &s = reach(host, port, pinnedHostKey, via);
    // Imported before the attempt is recorded, so an import that throws leaves no entry.
    const SshKey key = importSshKey(privateOpenssh, std::nullopt);
    attempts.append(QStringLiteral("%1 %2 key %3").arg(endpoint(host, port), user, publicKeyCore(key.publicLine)));
    if (!containsKey(s.acceptedKeys, key.publicLine) || (!s.user.isEmpty() && s.user != user))
        throw CoreError::authenticationFailed();
    co_return std::shared_ptr<SshSession>(open(host, port, user, via, key.publicLine));
}

QCoro::Task<std::shared_ptr<SshSession>>
FakeSshConnector::connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey, QString user, QString publicKey,
                                         std::shared_ptr<HardwareSigner> signer, std::shared_ptr<SshSession> via)
{
    auto &s = reach(host, port, pinnedHostKey, via);
    attempts.append(QStringLiteral("%1 %2 key %3").arg(endpoint(host, port), user, publicKeyCore(publicKey)));
    // Checked before `acceptedKeys`, so a key in both lists fails at signing. The attempt is
    // already recorded, whereas logIn() records none for an unusable key.
    if (!signer || containsKey(s.unusableKeys, publicKey))
        throw SignerError(QStringLiteral("The key couldn't sign."));
    if (!containsKey(s.acceptedKeys, publicKey) || (!s.user.isEmpty() && s.user != user))
        throw CoreError::authenticationFailed();
    co_return std::shared_ptr<SshSession>(open(host, port, user, via, publicKey));
}

QCoro::Task<LoginReport> FakeSshConnector::logIn(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                 QList<LoginKey> keys, std::shared_ptr<HardwareSigner> signer,
                                                 std::optional<QString> password, std::shared_ptr<SshSession> via, bool)
{
    auto &s = reach(host, port, pinnedHostKey, via);
    LoginReport report;
    const bool userKnown = s.user.isEmpty() || s.user == user;
    int tries = 0;
    // Each index ends up as used, refused, unusable or untried. With `maxKeyTries` 2 and keys A
    // refused, B unusable, C refused, D accepted, the report has refused 0 and 2, unusable 1,
    // untried 3, and `stopped` set.
    for (quint32 i = 0; i < quint32(keys.size()); ++i) {
        const auto &key = keys[int(i)];
        if (report.session || report.stopped) {
            report.untried.append(i);
            continue;
        }
        const bool usable = (key.privateOpenssh || signer) && !containsKey(s.unusableKeys, key.publicLine);
        if (!usable) {
            report.unusable.append(i);
            continue;
        }
        // Trips only when a further usable key turns up. Exactly `maxKeyTries` refused keys leave
        // `stopped` unset, and the password is still tried.
        if (tries == s.maxKeyTries) {
            report.stopped = QStringLiteral("The server stopped the login after %1 keys.").arg(tries);
            report.untried.append(i);
            continue;
        }
        ++tries;
        attempts.append(QStringLiteral("%1 %2 key %3").arg(endpoint(host, port), user, publicKeyCore(key.publicLine)));
        if (userKnown && containsKey(s.acceptedKeys, key.publicLine)) {
            report.session = open(host, port, user, via, key.publicLine);
            report.used = i;
        } else {
            report.refused.append(i);
        }
    }
    if (!report.session && !report.stopped && password) {
        attempts.append(QStringLiteral("%1 %2 password").arg(endpoint(host, port), user));
        if (userKnown && s.password && *s.password == *password) {
            report.session = open(host, port, user, via, QStringLiteral("password"));
            // One past the last key index stands for the password: with 3 keys, 3.
            report.used = quint32(keys.size());
        } else {
            report.passwordRefused = true;
        }
    }
    // Refused credentials are told in the report, not thrown; the exceptions thrown directly here
    // come from reach().
    co_return report;
}

QCoro::Task<LoginOptions> FakeSshConnector::loginOptions(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                         QStringList publicKeys, std::shared_ptr<SshSession> via)
{
    auto &s = reach(host, port, pinnedHostKey, via);
    LoginOptions options;
    options.methods = s.methods;
    options.password = s.methods.contains(QStringLiteral("password"));
    options.greeting = s.greeting;
    const bool userKnown = s.user.isEmpty() || s.user == user;
    // An unknown user gets the same methods and greeting but no accepted keys. Nothing is added to
    // `attempts`, as this is only a query.
    if (s.methods.contains(QStringLiteral("publickey")) && userKnown)
        for (const auto &line : publicKeys)
            if (containsKey(s.acceptedKeys, line))
                options.accepted.append(line);
    co_return options;
}

QCoro::Task<HostIdentity> FakeSshConnector::fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via)
{
    // The same checks as reach() except the pin, since the caller is asking for the key and has
    // none to compare.
    if (via && !via->isOpen())
        throw CoreError::notConnected();
    auto it = m_servers.find(endpoint(host, port));
    if (it == m_servers.end())
        throw CoreError::connectionFailed(CoreError::ConnectionKind::connectionRefused,
                                          QStringLiteral("Connection refused by %1").arg(endpoint(host, port)));
    if (it->failure)
        std::rethrow_exception(it->failure);
    const QString core = publicKeyCore(it->hostKey);
    // The fingerprint is empty when none can be made from the key. The last field is the first
    // word of the core, such as "ssh-ed25519".
    co_return HostIdentity{core, sshKeyFingerprint(core).value_or(QString()), core.section(QLatin1Char(' '), 0, 0)};
}

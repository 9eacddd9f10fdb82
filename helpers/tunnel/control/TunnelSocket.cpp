/*
 * Serves the provider over a local socket, one JSON object per line in and one report per line
 * out. Accepted clients share one queue, and m_busy lets a single queued line run at a time; each
 * finished line starts the next. Status, signature and logins lines that carry an id skip the
 * queue, since a start being handled may itself be waiting for them. Tasks can outlast the socket,
 * the provider or the client, so they hold guarded pointers and check them after each wait.
 */
#include "helpers/tunnel/control/TunnelSocket.h"

#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "helpers/tunnel/control/TunnelProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTunnelSocket, "tunnel")

std::optional<uint> peerUser(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, so the user id does not depend on anything the client
    // sends. A result of another size counts as unknown.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

TunnelSocket::TunnelSocket(TunnelProvider &provider, QObject *parent) : QObject(parent), m_provider(provider) {}

TunnelSocket::~TunnelSocket() = default;

QString TunnelSocket::defaultPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without the variable, user 1000 gets /run/user/1000/vantle/tunnel.sock.
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(getuid());
    return runtime + QStringLiteral("/vantle/tunnel.sock");
}

namespace {
// The report with the "id" of the line it answers, when that line carried one.
QByteArray withId(const QByteArray &reply, const QJsonObject &line)
{
    if (!line.contains(u"id"))
        return reply;
    // The id is copied back as it came, number or text: a line with "id": 7 gets a report with
    // "id": 7.
    QJsonObject report = QJsonDocument::fromJson(reply).object();
    report.insert(QStringLiteral("id"), line.value(u"id"));
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}
} // namespace

// Prepares the folder, clears a dead socket and only then listens; the first step that fails
// throws a text for the user.
void TunnelSocket::listen(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderBytes = QFile::encodeName(folder);
    // Makes just the last folder of the path; a missing parent is an error, an existing folder is
    // fine and is checked next.
    if (mkdir(folderBytes.constData(), 0700) != 0 && errno != EEXIST)
        throw UserError(QStringLiteral("The tunnel's folder %1 cannot be made.").arg(folder));
    struct stat info {};
    // lstat does not follow links, so a symbolic link in the folder's place is refused even if it
    // leads to a folder of this user.
    if (lstat(folderBytes.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        throw UserError(QStringLiteral("The tunnel's folder %1 is not this user's own folder.").arg(folder));
    // A folder found with mode 0755, for example, is narrowed to 0700.
    if ((info.st_mode & 0777) != 0700 && chmod(folderBytes.constData(), 0700) != 0)
        throw UserError(QStringLiteral("The tunnel's folder %1 cannot be made private.").arg(folder));

    // A socket left by a helper that died is replaced; anything else in its place is not.
    const QByteArray pathBytes = QFile::encodeName(path);
    if (lstat(pathBytes.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            throw UserError(QStringLiteral("%1 is in the tunnel socket's place.").arg(path));
        // A connection within 200 ms means a living helper owns the socket. Otherwise the file is
        // removed, because listening on an existing path would fail.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200))
            throw UserError(QStringLiteral("Another tunnel helper runs already."));
        unlink(pathBytes.constData());
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        throw UserError(QStringLiteral("The tunnel cannot listen on %1: %2").arg(path, m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &TunnelSocket::accept);
}

void TunnelSocket::accept()
{
    m_clients.removeAll(nullptr);
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const auto uid = peerUser(socket->socketDescriptor());
        // A peer whose user cannot be read is refused like a stranger and logged as -1.
        if (!uid || *uid != getuid()) {
            qCWarning(lcTunnelSocket, "refused a connection of another user (%d)", uid ? int(*uid) : -1);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_clients.append(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TunnelSocket::readFrom(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        // The extra byte is for the newline: a line of exactly kMaxLine bytes passes, a longer one
        // comes back without its newline and ends the connection.
        QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Such a reply can overtake an earlier one, so the id is required for the client to match
        // it. With a start as id 1 and a signature as id 2, reply 2 may come first. Without an id
        // the line takes its turn in the queue.
        if (object.contains(u"id")
            && (object.contains(u"status") || object.contains(u"signature") || object.contains(u"logins"))) {
            answerNow(socket, line);
            continue;
        }
        m_queue.append({socket, line});
    }
    // What remains has no newline yet. Beyond kMaxLine it can no longer become a valid line, so it
    // is not buffered further.
    if (socket->bytesAvailable() > kMaxLine) {
        qCWarning(lcTunnelSocket, "closed a connection that sent an overlong line");
        socket->abort();
        return;
    }
    // While a line is being handled, new ones only wait; handle() fetches the next when it is
    // done.
    if (!m_busy && !m_queue.isEmpty()) {
        auto next = m_queue.takeFirst();
        handle(next.first, next.second);
    }
}

void TunnelSocket::handle(QPointer<QLocalSocket> socket, QByteArray line)
{
    m_busy = true;
    QPointer<TunnelSocket> self(this);
    // The provider may go while a message waits on it (a stop ends the program): it is looked at
    // again only while it and the socket are both still there.
    QPointer<TunnelProvider> provider(&m_provider);
    startTask("tunnel message", [self, provider, socket, line](TaskHandle) -> QCoro::Task<void> {
        const auto gone = [&] { return !self || !provider; };
        if (gone())
            co_return;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QByteArray reply;
        bool stop = false;
        if (object.contains(u"start")) {
            std::optional<QString> failure;
            try {
                co_await provider->start(object.value(u"start").toObject());
            } catch (const TaskCancelled &) {
                throw;
            } catch (const std::exception &e) {
                failure = problemText(e);
            }
            if (gone())
                co_return;
            // A failed start is answered with an ordinary report that carries the failure as the
            // route's problem.
            if (failure)
                provider->jobs().setRouteProblem(failure);
            reply = co_await provider->handleMessage(QByteArray());
        } else if (object.contains(u"stop")) {
            co_await provider->stop(object.value(u"stop").toString(QStringLiteral("the app stopped it")));
            if (gone())
                co_return;
            reply = co_await provider->handleMessage(QByteArray());
            stop = true;
        } else {
            reply = co_await provider->handleMessage(line);
        }
        if (!self)
            co_return;
        // A client that left meanwhile gets no reply, but the queue still moves on below.
        if (socket) {
            socket->write(withId(reply, object) + '\n');
            socket->flush();
        }
        self->m_busy = false;
        // The reply is flushed before stopped() is emitted, since the program may end on it; lines
        // still queued are not started.
        if (stop) {
            Q_EMIT self->stopped();
            co_return;
        }
        // Skips lines whose client is gone and starts the first live one. With A gone and B and C
        // waiting, A is dropped, B runs, and C stays for the end of B.
        while (!self->m_queue.isEmpty()) {
            auto next = self->m_queue.takeFirst();
            if (next.first) {
                self->handle(next.first, next.second);
                break;
            }
        }
    });
}

// Leaves m_busy and m_queue alone, so it runs beside a queued line that is still waiting.
void TunnelSocket::answerNow(QPointer<QLocalSocket> socket, QByteArray line)
{
    QPointer<TunnelSocket> self(this);
    QPointer<TunnelProvider> provider(&m_provider);
    startTask("tunnel message", [self, provider, socket, line](TaskHandle) -> QCoro::Task<void> {
        if (!self || !provider)
            co_return;
        const QByteArray reply = co_await provider->handleMessage(line);
        if (self && socket) {
            socket->write(withId(reply, QJsonDocument::fromJson(line).object()) + '\n');
            socket->flush();
        }
    });
}

// The notice only says that a signature is wanted; the requests themselves travel in the next
// report.
void TunnelSocket::noticeSign()
{
    for (const auto &client : std::as_const(m_clients))
        if (client)
            client->write("{\"notice\":\"sign\"}\n");
}

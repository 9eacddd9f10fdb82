#include "core/SingleInstance.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

namespace {

const QByteArray raiseLine = "raise\n";
const QByteArray openPrefix = "open ";
const QByteArray linkPrefix = "link ";
// A notification's user info is a few short texts.
constexpr qint64 longestLine = 8192;
const QByteArray answerLine = "ok\n";

// Local socket paths are short on Linux (108 bytes with the terminating zero).
constexpr qsizetype longestSocketPath = 100;

} // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject *parent) : QObject(parent), m_folder(std::move(dataFolder)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("vantle.lock"));
}

QString SingleInstance::socketPath() const
{
    // Named after the folder, so that each profile has its own; in the runtime folder, which only
    // this user can enter, else in the data folder itself.
    const QByteArray folder = QFileInfo(m_folder).absoluteFilePath().toUtf8();
    const QString name = QStringLiteral("vantle-%1.socket")
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(20)));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && runtime.size() + name.size() < longestSocketPath)
        return QDir(runtime).filePath(name);
    const QString inFolder = QDir(m_folder).filePath(QStringLiteral("vantle.socket"));
    if (inFolder.toUtf8().size() < longestSocketPath)
        return inFolder;
    return QDir(QDir::homePath()).filePath(QLatin1Char('.') + name);
}

bool SingleInstance::claim()
{
    if (m_lock)
        return true;
    QDir().mkpath(m_folder);
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Never given up while this app lives: a lock is stale only when its process is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            qCWarning(lcApp, "The profile's lock file couldn't be made: %d", int(lock->error()));
        return false;
    }
    m_lock = std::move(lock);
    // A socket left by an app that died is ours to replace: the lock says no other app runs.
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        qCWarning(lcApp, "Later starts can't reach this app: %s", qPrintable(m_server->errorString()));
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Nothing sensible is longer than the one line.
                if (socket->bytesAvailable() > longestLine)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            if (line == raiseLine) {
                socket->write(answerLine);
                socket->flush();
                Q_EMIT raiseRequested();
            } else if (line.startsWith(openPrefix) && line.endsWith('\n')) {
                const auto json = QByteArray::fromBase64Encoding(line.mid(openPrefix.size()).chopped(1),
                                                                 QByteArray::AbortOnBase64DecodingErrors);
                if (json) {
                    socket->write(answerLine);
                    socket->flush();
                    Q_EMIT raiseRequested();
                    Q_EMIT openRequested(*json);
                }
            } else if (line.startsWith(linkPrefix) && line.endsWith('\n')) {
                const auto link = QByteArray::fromBase64Encoding(line.mid(linkPrefix.size()).chopped(1),
                                                                 QByteArray::AbortOnBase64DecodingErrors);
                if (link) {
                    socket->write(answerLine);
                    socket->flush();
                    Q_EMIT raiseRequested();
                    Q_EMIT linkRequested(QString::fromUtf8(*link));
                }
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::raiseRunning(int waitMs) const
{
    return send(raiseLine, waitMs);
}

bool SingleInstance::openInRunning(const QByteArray &userInfoJson, int waitMs) const
{
    const QByteArray line = openPrefix + userInfoJson.toBase64() + '\n';
    if (line.size() > longestLine)
        return false;
    return send(line, waitMs);
}

bool SingleInstance::openLinkInRunning(const QString &link, int waitMs) const
{
    const QByteArray line = linkPrefix + link.toUtf8().toBase64() + '\n';
    if (line.size() > longestLine)
        return false;
    return send(line, waitMs);
}

bool SingleInstance::send(const QByteArray &line, int waitMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(line);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(waitMs))
            return false;
    }
    return socket.readLine() == answerLine;
}

// Its meta-object here, not in the base's shared file of them: a program that never makes one
// takes in neither it nor Qt Network.
#include "moc_SingleInstance.cpp"

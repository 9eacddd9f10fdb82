#pragma once

// The helper's Unix socket: a private folder (0700) of the user's runtime folder holds it, and
// only processes of the same user may talk on it (checked by SO_PEERCRED). One JSON message a
// line in, one JSON report a line out; "start" and "stop" lines start and stop the tunnel, and a
// line {"notice":"sign"} tells every client that a login waits for the app's signature. A line
// that carries an "id" gets its report with that "id"; such a status, signature or logins line is
// answered at once, beside a start or a work still being carried out (which may itself wait for
// that signature).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;
class TunnelProvider;

class TunnelSocket : public QObject {
    Q_OBJECT
public:
    // Lines longer than this close the connection.
    static constexpr qsizetype kMaxLine = 1 << 20;

    TunnelSocket(TunnelProvider &provider, QObject *parent = nullptr);
    ~TunnelSocket() override;

    // The default place: $XDG_RUNTIME_DIR (else /run/user/<uid>) + "/vantle/tunnel.sock".
    static QString defaultPath();
    // Makes the socket's folder private to the user (creating it, refusing one that is not the
    // user's own folder) and listens. Throws UserError with the reason.
    void listen(const QString &path);
    // Tells every client that a login waits for a signature.
    void noticeSign();

Q_SIGNALS:
    // A "stop" line was answered: the program ends.
    void stopped();

private:
    void accept();
    void readFrom(QLocalSocket *socket);
    void handle(QPointer<QLocalSocket> socket, QByteArray line);
    void answerNow(QPointer<QLocalSocket> socket, QByteArray line);

    TunnelProvider &m_provider;
    QLocalServer *m_server = nullptr;
    QList<QPointer<QLocalSocket>> m_clients;
    // Lines are handled one at a time, in the order they came (but for those answered at once).
    QList<std::pair<QPointer<QLocalSocket>, QByteArray>> m_queue;
    bool m_busy = false;
};

// The user id of the process at the other end of a Unix socket; none when it cannot be told.
std::optional<uint> peerUser(qintptr socketDescriptor);

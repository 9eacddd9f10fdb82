#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the web engine tests, on the main thread: each path
// answers what the test put there (status, headers, body), and a path may wait for the test to
// let its body go. Requests are recorded.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

class WebTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Reply {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The body is held back until release() (the headers go at once).
        bool held = false;
    };
    using Route = std::function<Reply(const Request &)>;

    // On 127.0.0.1, or another loopback address.
    explicit WebTestServer(const QString &address = QStringLiteral("127.0.0.1"));
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path) const;

    void route(const QByteArray &path, Route route);
    void page(const QByteArray &path, const QByteArray &html, int status = 200);
    // Sends the held bodies (or closes their connections when `cut`).
    void release(bool cut = false);
    const QList<Request> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QString m_address;
    QHash<QByteArray, Route> m_routes;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

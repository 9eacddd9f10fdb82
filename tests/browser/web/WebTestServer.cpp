/*
 * Answers HTTP requests from a table of routes and records each request for the tests to inspect.
 * Bytes from a connection are gathered until a blank line ends the headers, then the route for the
 * path makes the reply, which is written on the same connection. A held reply stops after its
 * first part until release() sends the rest or cuts the connection. All of it runs from socket
 * signals, so the event loop must be running.
 */
#include "WebTestServer.h"

#include <QTcpSocket>

WebTestServer::WebTestServer(const QString &address) : m_address(address)
{
    // Port 0 lets the system choose a free one, which url() then puts into its addresses.
    m_server.listen(QHostAddress(address), 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl WebTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_address).arg(port()).arg(path));
}

void WebTestServer::route(const QByteArray &path, Route route)
{
    m_routes.insert(path, std::move(route));
}

void WebTestServer::page(const QByteArray &path, const QByteArray &html, int status)
{
    route(path, [html, status](const Request &) { return Reply{status, {{"Content-Type", "text/html; charset=utf-8"}}, html}; });
}

// Ends every held reply. Cutting leaves the client with fewer bytes than Content-Length promised,
// so it sees a broken load. Sockets already gone are skipped.
void WebTestServer::release(bool cut)
{
    for (auto &[socket, body] : m_held) {
        if (!socket)
            continue;
        if (cut)
            socket->abort();
        else
            socket->write(body);
    }
    m_held.clear();
}

void WebTestServer::serve(QTcpSocket *socket)
{
    // A request can arrive in pieces, so the unfinished part is kept on the socket between calls.
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    for (;;) {
        const auto end = buffered.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffered.left(end).split('\n');
        buffered.remove(0, end + 4);
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        length = request.headers.value("content-length").toLongLong();
        buffered.remove(0, std::min(length, buffered.size()));
        m_requests.append(request);
        // Routes match without the query, while the recorded request keeps it.
        const QByteArray path = request.path.split('?').value(0);
        Reply reply;
        if (m_routes.contains(path))
            reply = m_routes.value(path)(request);
        else
            reply = Reply{404, {{"Content-Type", "text/plain"}}, "no such page"};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        bool typed = false;
        for (const auto &[name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            typed = typed || name.toLower() == "content-type";
        }
        if (!typed)
            head += "Content-Type: text/html\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
        socket->write(head);
        if (reply.held) {
            // The first bytes go at once, the rest waits.
            const auto first = std::min<qsizetype>(reply.body.size(), 64 * 1024);
            socket->write(reply.body.left(first));
            m_held.append({socket, reply.body.mid(first)});
        } else
            socket->write(reply.body);
    }
    socket->setProperty("buffered", buffered);
}

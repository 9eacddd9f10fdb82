#pragma once

// A small HTTP server on 127.0.0.1 (a random port) that plays a web service for tests: it records
// every request and answers each from the test's script (by default 404). One request per
// connection; the connection closes after the answer.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <utility>

class HttpDouble : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // the path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 404;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers; // further headers of the answer
    };

    explicit HttpDouble(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>/" plus `prefix`.
    QUrl base(const QString &prefix = {}) const;
    // Answers each request; the default answers 404.
    std::function<Reply(const Request &)> answer;
    QList<Request> requests;

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
};

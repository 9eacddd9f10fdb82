#pragma once

// A local HTTPS server standing in for the speech-to-text service: it listens on 127.0.0.1 with
// a fresh self-signed certificate that only this test process trusts (for the double's lifetime),
// records each request and gives the answers the test queued.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

class QSslServer;
class QTcpSocket;

class HttpsDouble : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Never answer; the connection stays open.
        bool hang = false;
    };

    HttpsDouble();
    ~HttpsDouble() override;

    // "https://127.0.0.1:<port>/".
    QUrl base() const;
    // Queues the answer to the next request; with none queued a request gets 200 {"text":"ok"}.
    void answer(Answer answer) { m_answers.append(std::move(answer)); }
    void answer(int status, QByteArray body) { answer(Answer{status, std::move(body), {}, false}); }

    QList<Request> requests;

private:
    void accept();
    void read(QTcpSocket *socket);

    std::unique_ptr<QSslServer> m_server;
    QSslConfiguration m_previousDefault;
    QList<Answer> m_answers;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

#include "core/HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCryptographicHash>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoro/QCoroNetworkReply>

#include <chrono>
#include <memory>

namespace {
QPointer<QNetworkAccessManager> g_httpManager;
QPointer<QNetworkAccessManager> g_httpPinnedManager;

// While the application still exists (its managers go with it): the requests still on their way
// are broken off, so that the tasks awaiting them end with a failure now; a reply deleted with its
// manager would never resume them, and their frames would stay for good. A task that meets the
// failure may ask again at once, so a few rounds are made. Then the kept connections close: a TLS
// connection closed later, when the managers' network thread ends, asks for an application that
// is gone.
void closeKeptConnections()
{
    for (QNetworkAccessManager *m : {g_httpManager.data(), g_httpPinnedManager.data()}) {
        for (int round = 0; m && round < 4; ++round) {
            bool aborted = false;
            // Guarded before any is aborted: a task ended by one may delete others.
            QList<QPointer<QNetworkReply>> replies;
            for (QNetworkReply *reply : m->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
                replies.append(reply);
            for (const QPointer<QNetworkReply> &reply : std::as_const(replies)) {
                if (reply && reply->isRunning()) {
                    reply->abort();
                    aborted = true;
                }
            }
            if (!aborted)
                break;
        }
        if (m)
            m->clearConnectionCache();
    }
}

QNetworkAccessManager *newManager()
{
    static const bool closing = [] {
        qAddPostRoutine(closeKeptConnections);
        return true;
    }();
    Q_UNUSED(closing);
    return new QNetworkAccessManager(QCoreApplication::instance());
}

QNetworkAccessManager &manager()
{
    // One for the app, on the main thread, for the life of the process.
    if (!g_httpManager)
        g_httpManager = newManager();
    return *g_httpManager;
}

// Requests to servers whose certificate the person pinned go through a manager of their own: its
// connections were never checked against the system's CAs, so no other request may reuse them.
QNetworkAccessManager &pinnedManager()
{
    if (!g_httpPinnedManager)
        g_httpPinnedManager = newManager();
    return *g_httpPinnedManager;
}

bool presentsPin(QNetworkReply *reply, const QByteArray &pin)
{
    const QByteArray der = reply->sslConfiguration().peerCertificate().toDer();
    return !der.isEmpty() && QCryptographicHash::hash(der, QCryptographicHash::Sha256) == pin;
}

// What a failed exchange tells the person: what went wrong, and where.
QString failureText(QNetworkReply::NetworkError error, const QUrl &url, const QString &detail)
{
    const QString where = url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("%1 refused the connection: nothing answers there.").arg(where);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The name %1 was not found.").arg(url.host());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("%1 didn't answer in time.").arg(where);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("%1 closed the connection before it answered.").arg(where);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The secure connection to %1 failed: %2").arg(where, detail);
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("%1 can't be reached: %2").arg(where, detail);
    default:
        return detail;
    }
}

struct LaterDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
} // namespace

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

namespace HttpClient {

QCoro::Task<HttpResponse> fetch(HttpRequest request)
{
    QNetworkRequest r(request.url);
    for (const auto &[name, value] : request.headers)
        r.setRawHeader(name, value);
    r.setTransferTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count()));
    if (request.ignoreCache)
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!request.pinnedCertificate.isEmpty()) {
        // The pin stands in for the CA check; it is checked once the handshake is done, before
        // any of the request is sent.
        QSslConfiguration tls = r.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        r.setSslConfiguration(tls);
    }
    const bool pinned = !request.pinnedCertificate.isEmpty();
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        (pinned ? pinnedManager() : manager()).sendCustomRequest(r, request.method, request.body));
    bool pinMismatch = false;
    bool tooLong = false;
    if (request.maxBodyBytes > 0) {
        QNetworkReply *raw = reply.get();
        const qint64 most = request.maxBodyBytes;
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, most, &tooLong](qint64 received, qint64 total) {
            if (received > most || total > most) {
                tooLong = true;
                raw->abort();
            }
        });
    }
    if (pinned) {
        QNetworkReply *raw = reply.get();
        QObject::connect(raw, &QNetworkReply::encrypted, raw, [raw, pin = request.pinnedCertificate, &pinMismatch] {
            if (!presentsPin(raw, pin)) {
                pinMismatch = true;
                raw->abort();
            }
        });
    }
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = status.isValid() || reply->error() == QNetworkReply::NoError;
    // A connection kept from an earlier request has no handshake of its own: its certificate is
    // checked here, once something answered. A connection that never came about has presented
    // no certificate at all, and says what kept it from coming about instead.
    if (pinMismatch || (pinned && answered && !presentsPin(reply.get(), request.pinnedCertificate)))
        throw HttpFailure("The service's certificate is not the one its address pins.");
    if (tooLong)
        throw HttpFailure("The answer was longer than expected.");
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw HttpFailure(failureText(reply->error(), request.url, reply->errorString()).toStdString());
        co_return HttpResponse{0, reply->readAll(), {}};
    }
    HttpResponse response{status.toInt(), reply->readAll(), {}};
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.append({name, value});
    co_return response;
}

} // namespace HttpClient

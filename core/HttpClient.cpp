#include "core/HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <chrono>
#include <memory>

namespace {
QNetworkAccessManager &manager()
{
    // One for the app, on the main thread, for the life of the process.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

struct LaterDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
} // namespace

namespace HttpClient {

QCoro::Task<HttpResponse> fetch(HttpRequest request)
{
    QNetworkRequest r(request.url);
    for (const auto &[name, value] : request.headers)
        r.setRawHeader(name, value);
    r.setTransferTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count()));
    if (request.ignoreCache)
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager().sendCustomRequest(r, request.method, request.body));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw HttpFailure(reply->errorString().toStdString());
        co_return HttpResponse{0, reply->readAll()};
    }
    co_return HttpResponse{status.toInt(), reply->readAll()};
}

} // namespace HttpClient

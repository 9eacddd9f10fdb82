/*
 * Sends a single HEAD request straight to a forward's local address and turns the lack of any HTTP
 * status into a sentence for the user. The sentence names the far end of the forward, not the
 * local address that was asked.
 */
#include "forwards/ForwardPageCheck.h"

#include "forwards/SavedForward.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

QString pageCheckText(const char *text)
{
    return QCoreApplication::translate("ForwardPageCheck", text);
}

bool isLoopbackName(const QString &host)
{
    // An empty host counts as the server itself, like the loopback names.
    const QString h = host.trimmed().toLower();
    return h.isEmpty() || h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") || h == QLatin1String("::1")
        || h == QLatin1String("[::1]");
}

} // namespace

namespace ForwardPageCheck {

QString unansweredText(const SavedForward &forward, const QString &serverName)
{
    const QString port = QString::number(forward.targetPort);
    // Target localhost:3000 on "alpha" gives "Port 3000 on alpha sent no web page."; target
    // db:8080 gives "db:8080, reached through alpha, sent no web page."
    const QString farEnd = isLoopbackName(forward.targetHost)
        ? pageCheckText("Port %1 on %2").arg(port, serverName)
        : pageCheckText("%1:%2, reached through %3,").arg(forward.targetHost, port, serverName);
    return farEnd
        + pageCheckText(" sent no web page. If a web server should answer there, start it (or check its port), "
                        "then open it again.");
}

QCoro::Task<std::optional<QString>> unanswered(QUrl url, SavedForward forward, QString serverName,
                                               std::chrono::milliseconds limit)
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    // A proxy could answer in place of the forward, and a cached page would prove nothing about
    // now. Redirects are not followed: a 302 is already an answer.
    manager->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(limit.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A development server's own certificate is no reason to say it doesn't answer: the browser
    // asks the person about it. Nothing but the HEAD request is sent.
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(manager->head(request));
    co_await reply.get();
    // A refused or closed connection and a timeout all finish the reply without a status code.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered)
        co_return std::nullopt;
    co_return unansweredText(forward, serverName);
}

} // namespace ForwardPageCheck

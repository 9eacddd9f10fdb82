// What the HTTP client reports when no answer comes, told apart: a refused connection, a server
// that never answers, a certificate that is not the pinned one; and a pinned exchange that works.

#include "ServiceProcess.h"
#include "TestSupport.h"

#include "core/HttpClient.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// A loopback port nothing listens on (it did a moment ago).
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

std::string failureOf(HttpRequest request)
{
    try {
        testing_support::wait(HttpClient::fetch(std::move(request)));
    } catch (const HttpFailure &failure) {
        return failure.what();
    }
    return "an answer";
}

HttpRequest get(const QString &url, const QByteArray &pin = {})
{
    HttpRequest request;
    request.url = QUrl(url);
    request.pinnedCertificate = pin;
    request.timeout = seconds(5);
    return request;
}

} // namespace

TEST(HttpClient, EachWayAnExchangeFailsIsToldAsWhatItIs)
{
    ServiceProcess service({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(service.listening());
    ASSERT_TRUE(service.pin().startsWith(QStringLiteral("sha256:")));
    const QString base = service.address().section(QLatin1Char('#'), 0, 0);
    const QByteArray pin = QByteArray::fromHex(service.pin().mid(7).toLatin1());
    QByteArray otherPin = pin;
    otherPin[0] = char(otherPin[0] ^ 1);

    // The pinned service answers.
    const HttpResponse answered = testing_support::wait(HttpClient::fetch(get(base + QStringLiteral("/v1/app-status"), pin)));
    EXPECT_EQ(answered.status, 200);
    // Another certificate than the pinned one.
    EXPECT_EQ(failureOf(get(base + QStringLiteral("/v1/app-status"), otherPin)),
              "The service's certificate is not the one its address pins.");

    // Nothing listens: refused, with a pin or without, never a wrong certificate.
    const quint16 port = closedPort();
    for (const QByteArray &given : {pin, QByteArray()}) {
        const std::string refused = failureOf(get(QStringLiteral("https://127.0.0.1:%1/v1/app-status").arg(port), given));
        EXPECT_EQ(refused, QStringLiteral("127.0.0.1:%1 refused the connection: nothing answers there.").arg(port).toStdString());
    }

    // A server that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    HttpRequest slow = get(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    slow.timeout = std::chrono::milliseconds(300);
    EXPECT_EQ(failureOf(slow), QStringLiteral("127.0.0.1:%1 didn't answer in time.").arg(silent.serverPort()).toStdString());
    slow.pinnedCertificate = pin;
    EXPECT_EQ(failureOf(slow), QStringLiteral("127.0.0.1:%1 didn't answer in time.").arg(silent.serverPort()).toStdString());
}

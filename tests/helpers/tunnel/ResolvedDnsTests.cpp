// The tunnel's DNS settings given to systemd-resolved, played by a recording service on a private
// bus: what each plan sets on the link, and a refusal.

#include "PrivateBus.h"

#include "helpers/tunnel/device/ResolvedDns.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QThread>

#include <sys/socket.h>

namespace tunnel_test {
namespace {

// resolved's manager: every call is kept as its member and arguments, in text.
class FakeResolved : public QDBusVirtualObject {
public:
    // Filled on the service's thread before each reply goes out and read by the test once `apply`
    // has returned, so the waiting for replies is what orders the two threads; there is no lock.
    QStringList calls;
    QString refuse; // a member answered with an error

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QStringList words{message.member()};
        for (const QVariant &argument : message.arguments()) {
            // Qt hands over plain values such as the link number or a flag as ordinary variants,
            // so 7 becomes "7" and true becomes "true". Arrays of structures arrive still
            // marshalled in a QDBusArgument and have to be streamed out.
            if (!argument.canConvert<QDBusArgument>()) {
                words << argument.toString();
                continue;
            }
            const QDBusArgument list = argument.value<QDBusArgument>();
            // The signature tells the two lists apart: an integer with a byte array is a server,
            // and anything else is read as domains.
            if (list.currentSignature() == QLatin1String("a(iay)")) {
                QList<ResolvedServer> servers;
                list >> servers;
                for (const auto &server : servers)
                    words << QStringLiteral("%1:%2").arg(server.family).arg(QString::fromLatin1(server.address.toHex()));
            } else {
                QList<ResolvedDomain> domains;
                list >> domains;
                for (const auto &domain : domains)
                    words << QStringLiteral("%1:%2").arg(domain.domain, domain.routingOnly ? "routing" : "search");
            }
        }
        // Recorded before the refusal is decided, so a refused call still shows up in the list.
        calls << words.join(u' ');
        connection.send(message.member() == refuse ? message.createErrorReply(
                            QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Access denied"))
                                                   : message.createReply());
        return true;
    }
};

TEST(ResolvedDns, GivesTheLinkItsServerAndDomainsAndStopsAtARefusal)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    // Nothing owns the service's name on this bus yet, so the check has to come before the
    // registration below.
    ResolvedDns absent(bus.connect(QStringLiteral("helper-alone")));
    EXPECT_FALSE(absent.available());

    // The service answers on a thread of its own, as resolved would from its process: the helper's
    // calls wait for their replies.
    QThread serviceThread;
    serviceThread.start();
    FakeResolved fake;
    fake.moveToThread(&serviceThread);
    // Declared after the thread and the fake, so it runs before either is destroyed, also when an
    // ASSERT returns early. Destroying a QThread that still runs aborts the process.
    const auto stopThread = qScopeGuard([&] {
        serviceThread.quit();
        serviceThread.wait();
    });
    QDBusConnection service = bus.connect(QStringLiteral("resolved"));
    // The object goes up before the name, so whoever sees the name finds the object answering.
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.resolve1")));
    ResolvedDns dns(bus.connect(QStringLiteral("helper")));
    ASSERT_TRUE(dns.available());

    struct Case {
        const char *what;
        QStringList servers, domains;
        QString refuse;
        QString error;
        QStringList calls;
    };
    const QString v4 = QString::number(AF_INET), v6 = QString::number(AF_INET6);
    const QList<Case> cases = {
        {"every name into the tunnel",
         {"198.18.0.2", "fd00::2", "not an address"},
         {""},
         {},
         {},
         {"SetLinkDNS 7 " + v4 + ":c6120002 " + v6 + ":fd000000000000000000000000000002", "SetLinkDomains 7 .:routing",
          "SetLinkDefaultRoute 7 true"}},
        {"only the tunnel's names",
         {"198.18.0.2"},
         {"vantle.internal"},
         {},
         {},
         {"SetLinkDNS 7 " + v4 + ":c6120002", "SetLinkDomains 7 vantle.internal:routing", "SetLinkDefaultRoute 7 false"}},
        {"servers refused", {"198.18.0.2"}, {""}, "SetLinkDNS", "Access denied", {"SetLinkDNS 7 " + v4 + ":c6120002"}},
    };
    for (const Case &c : cases) {
        fake.calls.clear();
        fake.refuse = c.refuse;
        EXPECT_EQ(dns.apply(7, c.servers, c.domains), c.error) << c.what;
        // Compares the order as well as the content; after a refused SetLinkDNS neither of the
        // other two calls may follow.
        EXPECT_EQ(fake.calls, c.calls) << c.what;
    }
}

} // namespace
} // namespace tunnel_test

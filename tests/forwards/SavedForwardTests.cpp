// A saved forward's words and values: titles, scopes, routes, addresses, links, the setup the
// runner opens, its JSON bodies, and the note on a forward that listens beyond loopback.

#include "core/Json.h"
#include "forwards/SavedForward.h"

#include <gtest/gtest.h>

namespace {

using SavedKind = SavedForward::Kind;

// The defaults describe a local forward from localhost:3000 to localhost:3000, so a test spells
// out only what it is about. Each call draws a random serverID, so tests compare with the object
// they built and not with a second call.
SavedForward forwardOf(SavedKind kind, QString listenHost = QStringLiteral("localhost"), qint64 listenPort = 3000,
                       QString targetHost = QStringLiteral("localhost"), qint64 targetPort = 3000)
{
    SavedForward f;
    f.serverID = QUuid::createUuid();
    f.name = QStringLiteral("Web");
    f.kind = kind;
    f.listenHost = std::move(listenHost);
    f.listenPort = listenPort;
    f.targetHost = std::move(targetHost);
    f.targetPort = targetPort;
    // The quarter second is there for the two JSON bodies: one has to keep it and the other has to
    // drop it. A double holds .25 exactly, so the comparisons need no rounding.
    f.updatedAt = Date::fromReference(700000000.25);
    return f;
}

const QString S = QStringLiteral("box");

} // namespace

TEST(SavedForwardTexts, RoutesAddressesAndScopesByKind)
{
    // The port here is the one the forward runs on, and nullopt falls back to the saved
    // listenPort.
    struct Case {
        SavedForward forward;
        std::optional<qint64> port;
        QString route;
        QString shortRoute;
        QString address;
        QString scope;
    };
    const QList<Case> cases = {
        {forwardOf(SavedKind::local, "localhost", 3000, "localhost", 5173), std::nullopt,
         "This Computer :3000 → box → localhost:5173", "This Computer :3000 → localhost:5173", "localhost:3000",
         "On this computer only."},
        // The running port stands for the saved one everywhere.
        {forwardOf(SavedKind::local, "0.0.0.0", 3000, "db", 5432), 3001, "This Computer :3001 → box → db:5432",
         "This Computer :3001 → db:5432", "localhost:3001",
         "On this computer, or from other devices on its network at this computer's address."},
        {forwardOf(SavedKind::dynamic, "localhost", 1080), std::nullopt, "SOCKS proxy at localhost:1080 → out through box",
         "SOCKS proxy at localhost:1080", "localhost:1080", "A SOCKS5 proxy, for this computer only."},
        {forwardOf(SavedKind::dynamic, "0.0.0.0", 1080), std::nullopt, "SOCKS proxy at localhost:1080 → out through box",
         "SOCKS proxy at localhost:1080", "localhost:1080",
         "A SOCKS5 proxy, for this computer and other devices on its network."},
        // The remote route's target: upper-case LOCALHOST still counts as this computer.
        {forwardOf(SavedKind::remote, "localhost", 8080, "LOCALHOST", 3000), std::nullopt, "box :8080 → this computer :3000",
         "box :8080 → this computer :3000", "localhost:8080 on box", "For programs on box only."},
        {forwardOf(SavedKind::remote, "0.0.0.0", 8080, "10.0.0.5", 3000), std::nullopt,
         "box :8080 → this computer → 10.0.0.5:3000", "box :8080 → this computer → 10.0.0.5:3000", "localhost:8080 on box",
         "On box, or from other machines on its network."},
        // Only "0.0.0.0" exactly is every interface in the texts.
        {forwardOf(SavedKind::local, "0.0.0.0 ", 3000), std::nullopt, "This Computer :3000 → box → localhost:3000",
         "This Computer :3000 → localhost:3000", "localhost:3000", "On this computer only."},
    };
    for (const Case &c : cases) {
        // The rows share the same four checks, so the route is added to a failure message to tell
        // which row failed.
        SCOPED_TRACE(c.route.toStdString());
        EXPECT_EQ(c.forward.route(S, c.port), c.route);
        EXPECT_EQ(c.forward.shortRoute(S, c.port), c.shortRoute);
        EXPECT_EQ(c.forward.address(S, c.port), c.address);
        EXPECT_EQ(c.forward.scope(S), c.scope);
    }
}

TEST(SavedForwardTexts, TitlesExplanationsAndAutomaticNames)
{
    EXPECT_EQ(SavedForward::title(SavedKind::local, S), "Open a server port on this computer");
    EXPECT_EQ(SavedForward::title(SavedKind::dynamic, S), "Use box as a proxy");
    EXPECT_EQ(SavedForward::title(SavedKind::remote, S), "Share a port from this computer with box");
    EXPECT_EQ(SavedForward::explanation(SavedKind::local, S),
              "Reach something on box, like a site you're developing, at localhost on this computer.");
    EXPECT_EQ(SavedForward::explanation(SavedKind::dynamic, S), "Route your browser or other apps through box.");
    EXPECT_EQ(SavedForward::explanation(SavedKind::remote, S), "Let box reach something running on this computer.");
    // Only the local label uses the number; a proxy is called "Proxy" whatever its port.
    EXPECT_EQ(SavedForward::portLabel(SavedKind::local, 8080), "Port 8080");
    EXPECT_EQ(SavedForward::portLabel(SavedKind::dynamic, 8080), "Proxy");
    // Only this piece of the hint is fixed here, so the wording around it can change without
    // touching the test.
    EXPECT_TRUE(SavedForward::socksHint().contains(QStringLiteral("localhost, 1080.")));
}

TEST(SavedForwardTexts, EveryLocalForwardHasALinkByItsTargetPortOnTheLocalPort)
{
    struct Case {
        SavedForward forward;
        std::optional<qint64> port;
        std::optional<QString> link;
    };
    const QList<Case> cases = {
        {forwardOf(SavedKind::local, "localhost", 15901, "localhost", 5901), std::nullopt, "vnc://localhost:15901"},
        {forwardOf(SavedKind::local, "localhost", 8444, "localhost", 8443), std::nullopt, "https://localhost:8444"},
        {forwardOf(SavedKind::local, "localhost", 3000, "localhost", 3000), 3001, "http://localhost:3001"},
        // A port no list names: the page an agent's server started on it.
        {forwardOf(SavedKind::local, "localhost", 4321, "localhost", 4321), std::nullopt, "http://localhost:4321"},
        {forwardOf(SavedKind::remote, "localhost", 8080, "localhost", 8080), std::nullopt, std::nullopt},
        {forwardOf(SavedKind::dynamic, "localhost", 1080, "", 80), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto link = c.forward.link(QStringLiteral("localhost"), c.port);
        // Presence is compared first and a mismatch ends the test, so *c.link is read only when it
        // holds a value.
        ASSERT_EQ(link.has_value(), c.link.has_value());
        if (link) {
            EXPECT_EQ(link->toString(), *c.link);
        }
    }
    EXPECT_EQ(SavedForward::linkTitle(QUrl("vnc://localhost:5901")), "Open in VNC Viewer");
    EXPECT_EQ(SavedForward::linkTitle(QUrl("http://localhost:3000")), "Open in Browser");
    // Without a scheme QUrl reads "localhost" as a path, and the title falls back to the browser.
    EXPECT_EQ(SavedForward::linkTitle(QUrl("localhost")), "Open in Browser");
}

TEST(SavedForwardValues, SetupClampsPortsAndDropsTheProxysTarget)
{
    // A saved forward keeps ports as qint64 and can hold numbers no socket takes. The setup brings
    // them into 0 to 65535: 70000 becomes 65535, -4 becomes 0, and a 0 stays 0.
    const ForwardSetup big = forwardOf(SavedKind::local, "localhost", 70000, "db", 0).setup();
    EXPECT_EQ(big.listenPort, 65535);
    EXPECT_EQ(big.targetPort, 0);
    EXPECT_EQ(big.targetHost, "db");
    EXPECT_EQ(forwardOf(SavedKind::local, "localhost", -4, "db", -1).setup().listenPort, 0);
    // A proxy's destination is chosen by each program that uses it, so the saved "db" is left out
    // while the listening host is kept.
    const ForwardSetup proxy = forwardOf(SavedKind::dynamic, "0.0.0.0", 1080, "db", 80).setup();
    EXPECT_EQ(proxy.kind, ForwardSetup::Kind::dynamic);
    EXPECT_EQ(proxy.targetHost, "");
    EXPECT_EQ(proxy.listenHost, "0.0.0.0");
}

TEST(SavedForwardValues, FileBodyHasExactlyTheNineKeysAndRoundTrips)
{
    // The hosts and ports all differ from each other, so a round trip that swapped two of them
    // would fail the comparison.
    const SavedForward f = forwardOf(SavedKind::remote, "0.0.0.0", 8080, "10.0.0.5", 3000);
    const QJsonObject body = f.toJson();
    QStringList keys = body.keys();
    // Sorting makes the comparison independent of the order in which the keys are listed.
    keys.sort();
    EXPECT_EQ(keys,
              (QStringList{"kind", "listenHost", "listenPort", "name", "serverId", "startAutomatically", "targetHost",
                           "targetPort", "updatedAt"}));
    EXPECT_EQ(body.value("serverId").toString(), uuidText(f.serverID));
    EXPECT_DOUBLE_EQ(body.value("updatedAt").toDouble(), 700000000.25);
    SavedForward back = SavedForward::fromJson(body);
    // The body has no key for the id, so it is copied over before the two are compared as a whole.
    back.id = f.id;
    EXPECT_EQ(back, f);
}

TEST(SavedForwardValues, AccountBodyIsSnakeCaseWithWholeSecondDates)
{
    const SavedForward f = forwardOf(SavedKind::local, "localhost", 3000, "localhost", 3000);
    const QJsonObject body = f.syncBody();
    EXPECT_TRUE(body.contains("server_id"));
    EXPECT_TRUE(body.contains("start_automatically"));
    EXPECT_FALSE(body.contains("serverId"));
    // 700000000 seconds counted from the start of 2001 in UTC give this moment; the .25 is cut
    // off.
    EXPECT_EQ(body.value("updated_at").toString(), QStringLiteral("2023-03-08T20:26:40Z"));
    // The id is handed in next to the body. The date has lost its fraction by now, so the fields
    // are compared one by one instead of the whole forward.
    const SavedForward back = SavedForward::fromSyncBody(body, f.id);
    EXPECT_EQ(back.id, f.id);
    EXPECT_EQ(back.name, f.name);
    EXPECT_EQ(back.updatedAt.secondsSinceReferenceDate, 700000000.0);
}

TEST(SavedForwardValues, ListeningBeyondLoopbackIsSaid)
{
    EXPECT_EQ(forwardOf(SavedKind::local, "localhost").exposure(S), "");
    EXPECT_EQ(forwardOf(SavedKind::local, "127.0.0.2").exposure(S), "");
    EXPECT_EQ(forwardOf(SavedKind::local, "[::1]").exposure(S), "");
    EXPECT_EQ(forwardOf(SavedKind::local, "0.0.0.0").exposure(S),
              "It listens on every network address (0.0.0.0), so other devices that can reach this computer can connect to it.");
    // A single interface's address is beyond loopback too, although the scope text calls it "only".
    const SavedForward lan = forwardOf(SavedKind::local, "192.168.1.20");
    EXPECT_EQ(lan.scope(S), "On this computer only.");
    EXPECT_TRUE(lan.exposure(S).startsWith("It listens on 192.168.1.20, so other devices"));
    // A remote forward listens on the server, so the note speaks of machines that can reach box
    // and not this computer.
    EXPECT_TRUE(forwardOf(SavedKind::remote, "0.0.0.0").exposure(S).contains("on box, so machines that can reach box"));
}

TEST(ForwardEditingValues, IdentityNamesTheCase)
{
    // The id goes in with lower-case letters and braces and comes out in upper case without them.
    // The prefix keeps editing a forward apart from adding one to a server, even for equal ids,
    // and a new forward without a server leaves the part after the dash empty.
    const QUuid id = QUuid::fromString(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
    EXPECT_EQ(ForwardEditing::edit(id).identity(), "edit-12345678-9ABC-DEF0-1234-56789ABCDEF0");
    EXPECT_EQ(ForwardEditing::newForward(id).identity(), "new-12345678-9ABC-DEF0-1234-56789ABCDEF0");
    EXPECT_EQ(ForwardEditing::newForward().identity(), "new-");
}

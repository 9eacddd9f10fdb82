// Routing server-local pages: saved forwards to a loopback target, page forwards started on
// demand and shared by tabs, released with the last tab unless the default browser has them, and
// the loaded address mapped back. Against the real forward runner opening forwards on an SSH
// session to a loopback sshd, with a web server on loopback behind them.

#include "../core/ssh/SshTestSupport.h"

#include "GuardedTask.h"
#include "LoopbackWeb.h"
#include "browser/BrowserItemStore.h"
#include "browser/BrowserRoute.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "forwards/ForwardRunnerApp.h"
#include "servers/ServerStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ssh_tests;
using testing_support::LoopbackWeb;
using testing_support::Pending;
using Route = BrowserRoute::Route;
using StateKind = ForwardRunner::State::Kind;

namespace {

QUrl url(const QString &text)
{
    return QUrl(text);
}

TEST(BrowserRouteAddresses, LoadedAddressesMapBack)
{
    // The tab asked for port 3000 on the server, and the page was really loaded from local port
    // 49152. addressFor() leads from the second form back to the first.
    const Route route{url(QStringLiteral("http://127.0.0.1:3000/app")), url(QStringLiteral("http://localhost:49152/app")),
                      QStringLiteral("localhost"), 49152};
    struct Case {
        const char *loaded, *expected;
    };
    const Case cases[] = {
        {"http://localhost:49152/next?x=1#f", "http://127.0.0.1:3000/next?x=1#f"},
        {"http://localhost/next", "http://localhost/next"},
        {"http://127.0.0.1:49152/next", "http://127.0.0.1:49152/next"},
        {"https://example.com/", "https://example.com/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(route.addressFor(url(QString::fromUtf8(c.loaded))), url(QString::fromUtf8(c.expected))) << c.loaded;

    // A server-local address without a port gets 80 written out; a page on localhost without a
    // port is not mapped back even when the route's port is 80.
    const Route http{url(QStringLiteral("http://localhost/")), url(QStringLiteral("http://localhost:5000/")),
                     QStringLiteral("localhost"), 5000};
    EXPECT_EQ(http.addressFor(url(QStringLiteral("http://localhost:5000/a"))), url(QStringLiteral("http://localhost:80/a")));
    const Route eighty{url(QStringLiteral("http://localhost:8080/")), url(QStringLiteral("http://localhost:80/")),
                       QStringLiteral("localhost"), 80};
    EXPECT_EQ(eighty.addressFor(url(QStringLiteral("http://localhost/a"))), url(QStringLiteral("http://localhost/a")));
}

TEST(BrowserRouteAddresses, VPNAddressesOfTheServerBecomeItsLocalForwardAddresses)
{
    QTemporaryDir folder;
    ServerStore servers{folder.filePath(QStringLiteral("servers.json"))};
    ForwardLibrary library{folder.filePath(QStringLiteral("forwards.json"))};
    Server server;
    server.id = QUuid::createUuid();
    server.name = QStringLiteral("Web");
    servers.add(server);
    const auto forward = [&](SavedForward::Kind kind, qint64 listen, qint64 target) {
        SavedForward f = SavedForward::newFor(server.id);
        f.kind = kind;
        f.listenHost = QStringLiteral("localhost");
        f.listenPort = listen;
        f.targetHost = QStringLiteral("localhost");
        f.targetPort = target;
        library.put(f);
    };
    // Three of these listen on port 3000. The remote one must be passed over although it was put
    // first, and of the two local ones the earlier target, 5173, wins over 6000. The forward on
    // port 80 serves the addresses without a port.
    forward(SavedForward::Kind::remote, 3000, 9000);
    forward(SavedForward::Kind::local, 3000, 5173);
    forward(SavedForward::Kind::local, 3000, 6000);
    forward(SavedForward::Kind::local, 80, 8080);

    // Translating an address looks only at the servers and the saved forwards. It starts nothing
    // and needs no entries, so the runner and the item store can be null.
    BrowserRoute::Sources sources{&servers, &library, nullptr, nullptr};
    // In order: the name reported, the name served and the label. The reported one has a "-2" that
    // the server's own name lacks, so the first address below can only be matched through it.
    std::optional<BrowserRoute::VPNNames> names = BrowserRoute::VPNNames{
        QStringLiteral("Web-2.vantle.internal"), QStringLiteral("web.vantle.internal"), QStringLiteral("web")};
    // names is captured by reference, so the reset() at the end makes the same sources answer as
    // they would without a VPN. Any other server's id gets no names from the start.
    sources.vpnNames = [&](const QUuid &id) { return id == server.id ? names : std::nullopt; };
    const auto mapped = [&](const char *address, const QUuid &id) {
        return BrowserRoute::localAddress(url(QString::fromUtf8(address)), id, sources);
    };

    struct Case {
        const char *address, *expected;
    };
    // Only host and port are exchanged: https stays https, and the path, query and fragment are
    // kept.
    const Case cases[] = {
        // The reported name, the served name and the label, in any case; the first local forward
        // listening on the port gives the target port, remote forwards never do.
        {"http://web-2.vantle.internal:3000/app?x=1#top", "http://localhost:5173/app?x=1#top"},
        {"https://WEB.Vantle.Internal:3000/", "https://localhost:5173/"},
        // No port counts as 80, also for https.
        {"https://web.vantle.internal/", "https://localhost:8080/"},
        // No forward listens there: the same port.
        {"http://web.vantle.internal:4000/", "http://localhost:4000/"},
        // Another server's name, a name outside the VPN, an address without a host: unchanged.
        {"http://db.vantle.internal:3000/", "http://db.vantle.internal:3000/"},
        {"http://web.example.com:3000/", "http://web.example.com:3000/"},
        {"http://web.vantle.internal.example.com/", "http://web.vantle.internal.example.com/"},
        {"file:///etc/hosts", "file:///etc/hosts"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mapped(c.address, server.id), url(QString::fromUtf8(c.expected))) << c.address;

    // A server the store doesn't know, or no VPN here: unchanged.
    const char *vpn = "http://web.vantle.internal:3000/";
    EXPECT_EQ(mapped(vpn, QUuid::createUuid()), url(QString::fromUtf8(vpn)));
    names.reset();
    EXPECT_EQ(mapped(vpn, server.id), url(QString::fromUtf8(vpn)));
}

// The app as the runner sees it.
class RunnerApp : public QObject, public ForwardRunnerApp {
public:
    explicit RunnerApp(const QString &folder) : library(folder + QStringLiteral("/forwards.json")) {}
    ForwardLibrary &forwardLibrary() const override { return library; }
    std::optional<QString> forwardServerName(const QUuid &) const override { return QStringLiteral("box"); }
    ServerConnection &forwardConnection(const QUuid &) override { throw std::logic_error("the test's starter opens forwards"); }
    // Mutable for the const forwardLibrary() above, which hands out a reference that can be
    // changed.
    mutable ForwardLibrary library;
};

// The server and this machine are one here: sshd listens on loopback, and a forward whose target
// is localhost ends at the web server next to it. Routes, forwards and requests are real, while
// the starter counts the opens and can make them fail.
class BrowserRouteLive : public ::testing::Test {
protected:
    BrowserRouteLive()
    {
        Server server;
        server.id = serverID;
        server.name = QStringLiteral("box");
        server.host = QStringLiteral("127.0.0.1");
        servers.add(server);
        runner.setApp(&app, &app);
        // Answers the runner's question about a free port with yes, so that no start depends on
        // what else is in use on the machine.
        runner.portIsFree = [](qint64, const QString &) { return true; };
    }

    // Opens forwards on the SSH session, counting the opens.
    ForwardRunner::Starter starter()
    {
        // A coroutine reaches its captures through the lambda object, so the runner has to keep
        // this function for as long as an open is under way. The setup comes by value and lives in
        // the coroutine's own frame, where it outlasts the co_await.
        return [this](QUuid, ForwardSetup setup) -> QCoro::Task<std::shared_ptr<ForwardHandle>> {
            // Counted before anything can fail, so a refused open counts as well.
            ++opens;
            if (failOpens) {
                // Holds the failing start until a test fulfils the gate. Once fulfilled it stays
                // open, and a later failing open goes straight to the throw.
                co_await gate;
                throw UserError(QStringLiteral("The server refused the forward."));
            }
            co_return co_await session->openForward(setup);
        };
    }

    SavedForward saved(const QString &name, const QString &targetHost, quint16 targetPort,
                       SavedForward::Kind kind = SavedForward::Kind::local)
    {
        SavedForward forward = SavedForward::newFor(serverID);
        forward.name = name;
        forward.kind = kind;
        forward.listenHost = QStringLiteral("localhost");
        // Port 0 lets the system choose a free port, so tests read the real one from the route and
        // never from the saved forward.
        forward.listenPort = 0;
        forward.targetHost = targetHost;
        forward.targetPort = targetPort;
        app.library.put(forward);
        return forward;
    }

    std::optional<Route> route(const QString &address) { return await(BrowserRoute::route(url(address), serverID, sources())); }
    // Made afresh for each call, with pointers to the fixture's members. The callbacks are left
    // unset, and a test that needs one sets it on its own copy.
    BrowserRoute::Sources sources() { return {&servers, &app.library, &runner, &items}; }
    // The address as it is on the server's side: the port is the web server's own, not that of a
    // forward.
    QString local(const char *path = "/") const
    {
        return QStringLiteral("http://localhost:%1%2").arg(web.port()).arg(QLatin1String(path));
    }
    // A 200 shows that a request went through the local port to the web server and back, which a
    // port that merely listens would not show.
    static bool reaches(const Route &route) { return testing_support::getThrough(route.port, "/bytes/10").status == 200; }

    ScopedManualClock time;
    QTemporaryDir folder;
    testing_support::SshServer sshd;
    std::shared_ptr<SshSession> session = logIn(sshd, authorizedKey(sshd));
    LoopbackWeb web;
    const QUuid serverID = QUuid::createUuid();
    ServerStore servers{folder.filePath(QStringLiteral("servers.json"))};
    RunnerApp app{folder.path()};
    BrowserItemStore items{folder.filePath(QStringLiteral("browser.json"))};
    int opens = 0;
    bool failOpens = false;
    // A failing open waits for it, so that a second route comes while the start is under way.
    Promise<void> gate;
    // Declared last, so it is destroyed first: the session, the gate and the library that its
    // forwards and its starter use are still there while it goes.
    ForwardRunner runner{starter()};
};

TEST_F(BrowserRouteLive, AddressesThatAreNotServerLocalOrOfAnUnknownServerHaveNoRoute)
{
    EXPECT_EQ(route(QStringLiteral("https://example.com/")), std::nullopt);
    // This address is server-local, but no server in the store has the id, so it ends without a
    // route as well.
    EXPECT_EQ(await(BrowserRoute::route(url(local()), QUuid::createUuid(), sources())), std::nullopt);
    EXPECT_EQ(opens, 0);
    // The address for the default browser has no empty result: one that needs no forward comes
    // back unchanged.
    EXPECT_EQ(await(BrowserRoute::systemBrowserAddress(url(QStringLiteral("https://example.com/a")), serverID, sources())),
              url(QStringLiteral("https://example.com/a")));
}

TEST_F(BrowserRouteLive, ASavedForwardToALoopbackTargetCarriesThePage)
{
    saved(QStringLiteral("Any"), QStringLiteral("0.0.0.0"), web.port());
    const auto v6 = saved(QStringLiteral("B v6"), QStringLiteral("::1"), web.port());
    saved(QStringLiteral("C later"), QStringLiteral("LOCALHOST"), web.port());
    saved(QStringLiteral("A remote"), QStringLiteral("localhost"), web.port(), SavedForward::Kind::remote);

    const auto routed = route(QStringLiteral("http://127.0.0.1:%1/app?x=1").arg(web.port()));
    ASSERT_TRUE(routed);
    // The forward was off until now: route() starts it by itself and adds no page forward beside
    // it.
    EXPECT_EQ(runner.state(v6.id).kind, StateKind::running);
    EXPECT_TRUE(runner.pages().isEmpty());
    EXPECT_EQ(routed->host, QStringLiteral("localhost"));
    EXPECT_EQ(routed->loaded, url(QStringLiteral("http://localhost:%1/app?x=1").arg(routed->port)));
    // The target is ::1, so the page can only be fetched where the web server listens on IPv6 too.
    // The checks before this hold either way.
    if (web.hasIpv6()) {
        EXPECT_TRUE(reaches(*routed));
    }

    // Running and ready: used again without a new start.
    EXPECT_EQ(route(QStringLiteral("http://localhost:%1/other").arg(web.port()))->port, routed->port);
    EXPECT_EQ(opens, 1);
    // The flag in a Carrier tells a saved forward, true as here, from a page forward, which gives
    // false.
    EXPECT_EQ(BrowserRoute::forwardServing(url(local()), serverID, sources()), (BrowserRoute::Carrier{v6.id, true}));
}

TEST_F(BrowserRouteLive, AForwardOnlyTheVPNServesWhileItIsOffNeedsTheVPNAndStartsNothing)
{
    const auto served = saved(QStringLiteral("Dev"), QStringLiteral("localhost"), web.port());
    bool vpnOff = true;
    BrowserRoute::Sources withVPN = sources();
    // Says yes for this one forward while vpnOff is set. The flag is captured by reference, so
    // changing it later turns the VPN on for the same sources.
    withVPN.onlyThroughVPN = [&](const QUuid &server, const QUuid &forward) {
        return vpnOff && server == serverID && forward == served.id;
    };
    const QUrl page = url(local("/app"));
    try {
        await(BrowserRoute::route(page, serverID, withVPN));
        ADD_FAILURE() << "routed without the VPN";
    } catch (const BrowserRoute::NeedsVPN &needs) {
        EXPECT_EQ(needs.serverName, QStringLiteral("box"));
        EXPECT_EQ(needs.port, web.port());
        ASSERT_TRUE(needs.forward);
        EXPECT_EQ(needs.forward->id, served.id);
        // A single arg() call fills every %1, so the page's port and the port in the VPN both come
        // out as the web server's.
        EXPECT_EQ(needs.message(),
                  QStringLiteral("localhost:%1 on box is reached through a forward to its port %1 in Vantle's VPN. "
                                 "Turn it on to open the page.")
                      .arg(web.port()));
        EXPECT_EQ(
            needs.offMessage(),
            QStringLiteral("Vantle reaches localhost:%1 on box through its VPN. Turn on the forward to open it in your browser.")
                .arg(web.port()));
    }
    // The default browser's address needs it too; no page forward is made in its place.
    EXPECT_THROW(await(BrowserRoute::systemBrowserAddress(page, serverID, withVPN)), BrowserRoute::NeedsVPN);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(runner.pages().isEmpty());

    // With the VPN on, the saved forward carries the page as any other.
    vpnOff = false;
    const auto routed = await(BrowserRoute::route(page, serverID, withVPN));
    ASSERT_TRUE(routed);
    EXPECT_EQ(runner.state(served.id).kind, StateKind::running);
    EXPECT_TRUE(reaches(*routed));
}

TEST_F(BrowserRouteLive, APageForwardIsSharedByTabsAndGoesWithTheLast)
{
    // This one names the right port but has no loopback target, so the routes below have to make a
    // page forward of their own.
    saved(QStringLiteral("Every interface"), QStringLiteral("0.0.0.0"), web.port());
    // Two tabs open the same page at once: the second waits for the first one's start.
    Pending<std::optional<Route>> first(BrowserRoute::route(url(local("/a")), serverID, sources()));
    Pending<std::optional<Route>> second(BrowserRoute::route(url(local("/b")), serverID, sources()));
    const auto a = first.result();
    const auto b = second.result();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->port, b->port);
    EXPECT_EQ(opens, 1);
    ASSERT_EQ(runner.pages().size(), 1);
    // A copy, since the release further down takes the forward out of pages() while its id is
    // still needed to ask for the state.
    const SavedForward page = runner.pages().begin().value();
    // The forward keeps its 0 even while it runs; the port the system gave is found in the route.
    EXPECT_EQ(page.listenPort, 0);
    EXPECT_EQ(page.targetHost, QStringLiteral("localhost"));
    EXPECT_EQ(page.name, QStringLiteral("localhost:%1").arg(web.port()));
    EXPECT_TRUE(reaches(*a));
    EXPECT_EQ(BrowserRoute::forwardServing(url(local()), serverID, sources()), (BrowserRoute::Carrier{page.id, false}));

    // A route alone is no tab. The release looks at the entries in items to see who still needs
    // the forward, so the two tabs have to exist there.
    const auto tabA = items.open(BrowserItem::Kind::web(url(local("/a"))), serverID, std::nullopt);
    const auto tabB = items.open(BrowserItem::Kind::web(url(local("/b"))), serverID, std::nullopt);
    // Belongs to the same server but is no server-local page, so it must not keep the forward
    // alive.
    items.open(BrowserItem::Kind::web(url(QStringLiteral("https://example.com"))), serverID, std::nullopt);

    // Released before the entry is removed, so the tab being closed is still in the store and must
    // not count as one that needs the forward. The other tab shows /b on the same server port, and
    // that keeps the forward running.
    await(BrowserRoute::releasePageForward(tabA, sources()));
    items.remove(tabA.id);
    EXPECT_EQ(runner.state(page.id).kind, StateKind::running);

    await(BrowserRoute::releasePageForward(tabB, sources()));
    items.remove(tabB.id);
    EXPECT_TRUE(runner.pages().isEmpty());
    EXPECT_EQ(runner.state(page.id).kind, StateKind::stopped);
    EXPECT_FALSE(reaches(*a));
}

TEST_F(BrowserRouteLive, APageHandedToTheDefaultBrowserKeepsItsForward)
{
    const auto tab = items.open(BrowserItem::Kind::web(url(local("/a"))), serverID, std::nullopt);
    const QUrl address = await(BrowserRoute::systemBrowserAddress(url(local("/a?q=1")), serverID, sources()));
    ASSERT_EQ(runner.pages().size(), 1);
    const QUuid page = runner.pages().begin().key();
    // This mark is the only trace of the default browser's use, because a page opened there has no
    // entry in items.
    EXPECT_TRUE(runner.keptForBrowser().contains(page));
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(address.path(), QStringLiteral("/a"));
    EXPECT_EQ(address.query(), QStringLiteral("q=1"));
    EXPECT_EQ(testing_support::getThrough(quint16(address.port()), "/bytes/10").status, 200);

    // The tab is the only entry on this port. Without the mark, this release would stop the
    // forward, as closing the last tab does in the test above.
    await(BrowserRoute::releasePageForward(tab, sources()));
    EXPECT_EQ(runner.state(page).kind, StateKind::running);

    // The person stops it in the forwards list: gone whatever its mark, and the tabs are told of
    // its server and port (only for a page forward).
    QList<QPair<QUuid, int>> told;
    BrowserRoute::Sources telling = sources();
    telling.pageForwardTurnedOff = [&](const QUuid &server, int port) { told.append({server, port}); };
    // An id that is no page forward gives false and tells nobody.
    EXPECT_FALSE(await(BrowserRoute::turnOffPageForward(QUuid::createUuid(), telling)));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(await(BrowserRoute::turnOffPageForward(page, telling)));
    EXPECT_TRUE(runner.pages().isEmpty());
    EXPECT_EQ(runner.state(page).kind, StateKind::stopped);
    // The port told is the server's, the one the tabs have in their addresses, and not the local
    // port that the default browser was given.
    EXPECT_EQ(told, (QList<QPair<QUuid, int>>{{serverID, int(web.port())}}));
}

TEST_F(BrowserRouteLive, AForwardThatDoesNotStartSaysWhy)
{
    failOpens = true;
    Pending<std::optional<Route>> first(BrowserRoute::route(url(local()), serverID, sources()));
    Pending<std::optional<Route>> second(BrowserRoute::route(url(local()), serverID, sources()));
    // The second route waits for the start that the first one began, and that start is held at the
    // gate. Without the gate the start could be over before the second route came, and nothing
    // would be shared.
    EXPECT_FALSE(second.done());
    gate.fulfil();
    for (auto *pending : {&first, &second}) {
        // Both waiting routes have to get the failure, not just the one that began the start. The
        // starter's UserError arrives as NotRunning with its text unchanged.
        try {
            pending->result();
            ADD_FAILURE() << "the forward did not start";
        } catch (const BrowserRoute::NotRunning &error) {
            EXPECT_EQ(errorText(error), QStringLiteral("The server refused the forward."));
        }
    }
    EXPECT_EQ(opens, 1);

    // For the default browser the page forward is released again: no entry needs it.
    try {
        // A new open, after the count above was checked. failOpens is still set and the gate
        // already fulfilled, so it fails without waiting.
        await(BrowserRoute::systemBrowserAddress(url(local()), serverID, sources()));
        ADD_FAILURE() << "the forward did not start";
    } catch (const BrowserRoute::NotRunning &error) {
        EXPECT_EQ(errorText(error), QStringLiteral("The server refused the forward."));
    }
    EXPECT_TRUE(runner.pages().isEmpty());
}

TEST_F(BrowserRouteLive, ASavedForwardThatIsOffCarriesNothing)
{
    // Saved but never started, so it fits the address and still carries nothing.
    const auto off = saved(QStringLiteral("Dev"), QStringLiteral("127.0.0.1"), web.port());
    EXPECT_EQ(BrowserRoute::forwardServing(url(local()), serverID, sources()), std::nullopt);
    // Now a page forward runs to the same port, and the answer is still none: the fitting saved
    // forward takes precedence, and while it is off the page forward does not stand in for it.
    await(runner.startForPage(BrowserRoute::newPageForward(url(local()), serverID, web.port())));
    EXPECT_EQ(BrowserRoute::forwardServing(url(local()), serverID, sources()), std::nullopt);
    // Asking which forward serves a page only looks; it must not turn the saved one on.
    EXPECT_FALSE(runner.on().contains(off.id));
}

} // namespace

// The Copy Diagnostics report: addresses without their queries (the failing one too), the tab's
// last error and route, and the saved forward of a development server with its state.

#include "testing/FakeForwards.h"

#include "GuardedTask.h"
#include "browser/BrowserDiagnostics.h"
#include "browser/BrowserItemStore.h"
#include "core/Clock.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "forwards/ForwardRunnerApp.h"
#include "servers/ServerStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QUrl url(const char *text)
{
    return QUrl(QString::fromUtf8(text));
}

TEST(BrowserDiagnostics, RedactedAddresses)
{
    struct Case {
        const char *url, *expected;
    };
    // The fragment is dropped without a word, while a query is replaced by the note. The third
    // address ends in a question mark with nothing after it: QUrl tells an empty query from a
    // missing one, and the note is still expected there.
    const Case cases[] = {
        {"https://example.com/a?token=s3cret#part", "https://example.com/a (query left out)"},
        {"https://example.com/a#part", "https://example.com/a"},
        {"https://example.com/a?", "https://example.com/a (query left out)"},
        {"http://localhost:3000/", "http://localhost:3000/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrowserDiagnostics::redactedAddress(url(c.url)), QString::fromUtf8(c.expected)) << c.url;
    // A missing address and an empty QUrl give the same placeholder, so neither leaves a gap in
    // the report.
    EXPECT_EQ(BrowserDiagnostics::redactedAddress(std::nullopt), QStringLiteral("?"));
    EXPECT_EQ(BrowserDiagnostics::redactedAddress(QUrl()), QStringLiteral("?"));
}

class RunnerApp : public QObject, public ForwardRunnerApp {
public:
    explicit RunnerApp(const QString &folder) : library(folder + QStringLiteral("/forwards.json")) {}
    ForwardLibrary &forwardLibrary() const override { return library; }
    std::optional<QString> forwardServerName(const QUuid &) const override { return QStringLiteral("box"); }
    ServerConnection &forwardConnection(const QUuid &) override { throw std::logic_error("scripted"); }
    // Mutable because forwardLibrary() is const and still hands out a non-const reference; without
    // it the override would not compile.
    mutable ForwardLibrary library;
};

// A report draws on four sources that a test can change one by one: servers, saved forwards, the
// runner's state and the browser entries. The last error and the last route are noted on the
// diagnostics object itself, under an entry's id.
class DiagnosticsTest : public ::testing::Test {
protected:
    DiagnosticsTest()
    {
        // The relay has to come first, because its id becomes box's viaID. That link is what the
        // report prints as "on box (via Gateway)".
        relay = addServer(QStringLiteral("Gateway"));
        box = addServer(QStringLiteral("box"), relay);
        runner.setApp(&app, &app);
    }
    QUuid addServer(const QString &name, std::optional<QUuid> via = std::nullopt)
    {
        Server server;
        server.id = QUuid::createUuid();
        server.name = name;
        server.host = QStringLiteral("example.net");
        server.viaID = via;
        servers.add(server);
        return server.id;
    }
    // The listening port is fixed at 8000, so the report reads "here 8000" whatever the target
    // port is. The forward goes into the library and is also returned, because its id is generated
    // and a test needs it to find the forward again.
    SavedForward forward(const QString &name, const QString &target, qint64 port,
                         SavedForward::Kind kind = SavedForward::Kind::local)
    {
        SavedForward f = SavedForward::newFor(box);
        f.name = name;
        f.kind = kind;
        f.listenPort = 8000;
        f.targetHost = target;
        f.targetPort = port;
        app.library.put(f);
        return f;
    }
    // Splits the text so that tests can address lines by position: 0 is the version and system, 1
    // the tab, 2 the last error, 3 the last route, and from 4 on come the development server
    // lines, if the address has any.
    QStringList report(const QUuid &itemID)
    {
        return diagnostics.report(itemID, {&servers, &app.library, &runner, &items}, QStringLiteral("Linux 6.1"))
            .split(QLatin1Char('\n'));
    }
    // No chat is given, so each call makes a new entry, even for an address opened before.
    QUuid web(const char *address) { return items.open(BrowserItem::Kind::web(url(address)), box, std::nullopt).id; }

    // Members are built in this order and destroyed in reverse: the folder outlives the stores
    // that keep files in it, and starter exists before runner takes a function from it.
    ScopedManualClock time;
    QTemporaryDir folder;
    ServerStore servers{folder.filePath(QStringLiteral("servers.json"))};
    RunnerApp app{folder.path()};
    FakeStarter starter;
    ForwardRunner runner{starter.starter()};
    BrowserItemStore items{folder.filePath(QStringLiteral("browser.json"))};
    BrowserDiagnostics diagnostics;
    QUuid relay, box;
};

TEST_F(DiagnosticsTest, NoWebTab)
{
    const QUuid doc = items.open(BrowserItem::Kind::document(QStringLiteral("/a.md")), box, std::nullopt).id;
    // A document's entry and an id that no entry has lead to the same two lines, so the report
    // must not count on finding the entry.
    for (const QUuid &id : {doc, QUuid::createUuid()}) {
        const QStringList lines = report(id);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Vantle ")));
        EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("), Linux 6.1")));
        EXPECT_EQ(lines.at(1), QStringLiteral("No web tab."));
    }
}

TEST_F(DiagnosticsTest, AWebTabOnALanHostHasNoDevServerLines)
{
    const QUuid id = web("https://192.168.1.5:8443/app?key=1");
    EXPECT_EQ(report(id).mid(1),
              (QStringList{QStringLiteral("Tab: https://192.168.1.5:8443/app (query left out) on box (via Gateway)"),
                           QStringLiteral("Last error: none"), QStringLiteral("Last route: none")}));
    // Without its relay the server is named alone.
    servers.remove(relay);
    // box still carries the removed id in its viaID, so the lookup has to cope with an id that has
    // no server.
    EXPECT_EQ(report(id).at(1), QStringLiteral("Tab: https://192.168.1.5:8443/app (query left out) on box"));
}

TEST_F(DiagnosticsTest, LastErrorAndRouteLeaveQueriesOut)
{
    const QUuid id = web("http://localhost/?session=abc");
    diagnostics.noteRoute(
        {url("http://localhost/?session=abc"), url("http://localhost:49152/?session=abc"), QStringLiteral("localhost"), 49152},
        id);
    // The %1 has to come out as it went in: a text put together with chained QString::arg calls
    // would take it for a placeholder. The failing address arrives as plain text inside the error,
    // the tried one as a QUrl, and both lose their query.
    diagnostics.noteLoadError({QStringLiteral("QtNetwork"), 99, QStringLiteral("Connection refused %1"),
                               QStringLiteral("http://localhost:49152/next?session=abc")},
                              url("http://localhost:49152/?session=abc"), id);
    const QStringList lines = report(id);
    EXPECT_EQ(lines.at(2),
              QStringLiteral("Last error: QtNetwork 99: Connection refused %1 (tried http://localhost:49152/ (query left out)), "
                             "failing http://localhost:49152/next (query left out)"));
    EXPECT_EQ(lines.at(3),
              QStringLiteral("Last route: http://localhost/ (query left out) → http://localhost:49152/ (query left out)"));
    // The address names no port, so http's default of 80 counts.
    EXPECT_EQ(lines.at(4), QStringLiteral("Dev server: port 80"));
    EXPECT_EQ(lines.at(5), QStringLiteral("Forward: none saved to port 80"));
    for (const auto &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("abc"))) << qPrintable(line);
}

TEST_F(DiagnosticsTest, TheFirstMatchingSavedForwardAndItsState)
{
    forward(QStringLiteral("A remote"), QStringLiteral("localhost"), 3000, SavedForward::Kind::remote);
    forward(QStringLiteral("B any"), QStringLiteral("0.0.0.0"), 3000);
    const SavedForward first = forward(QString(), QStringLiteral("LocalHost"), 3000);
    forward(QStringLiteral("D second"), QStringLiteral("127.0.0.1"), 3000);
    const QUuid id = web("http://127.0.0.1:3000/");
    // The report shows the first eight hex digits in upper case: an id that starts 1a2b3c4d-
    // appears as 1A2B3C4D.
    const QString idText = first.id.toString(QUuid::WithoutBraces).toUpper().left(8);
    // The library orders by name: the unnamed one comes first.
    EXPECT_EQ(report(id).mid(4),
              (QStringList{QStringLiteral("Dev server: port 3000"),
                           QStringLiteral("Forward: unnamed, here 8000 → LocalHost:3000, id ") + idText,
                           QStringLiteral("Forward state: stopped")}));

    // The outcome has to be scripted before start() asks the starter to open. The failure is not
    // thrown at the caller: start() finishes, and the error ends up in the runner's state, from
    // which the report takes its message.
    starter.failNext(std::make_exception_ptr(UserError(QStringLiteral("No way through."))));
    testing_support::Pending<void>(runner.start(*app.library.forward(first.id))).result();
    EXPECT_EQ(report(id).last(), QStringLiteral("Forward state: failed(\"No way through.\")"));

    // A failed forward can be started again, and the new state replaces the failed one.
    starter.openNext(8000);
    testing_support::Pending<void>(runner.start(*app.library.forward(first.id))).result();
    EXPECT_TRUE(report(id).last().startsWith(QStringLiteral("Forward state: running(running yes, port 8000")))
        << qPrintable(report(id).last());
}

} // namespace

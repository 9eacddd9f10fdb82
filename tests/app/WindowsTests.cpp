// The other windows and the window manager: the Settings window and its pages, one Chat, Files or
// Terminal window per value, the one Usage window.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "app/model/AppStatus.h"
#include "app/model/ConnectionUpkeep.h"
#include "app/window/views/WindowManager.h"
#include "chat/actions/SessionActionHost.h"
#include "daemon/ServerConnection.h"
#include "daemon/wire/TerminalInfo.h"
#include "core/Json.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeSsh.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

class WindowsTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    WindowManager *windows = nullptr;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
        windows = new WindowManager(engine(), t->app.get(), &engine());
    }
    void TearDown() override
    {
        delete windows; // its windows go before the engine
        ViewTest::TearDown();
        t.reset();
    }
    static QObject *named(QObject *in, const char *name)
    {
        const QList<QObject *> found = view_test::findAll(in, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(WindowsTest, TheSettingsWindowOpensOnTheStoredPageAndFollowsWrites)
{
    QQuickWindow *settings = windows->openSettings();
    ASSERT_NE(settings, nullptr);
    view_test::drain();
    EXPECT_EQ(settings->title(), QStringLiteral("Settings"));
    QObject *pages = named(settings, "pages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->property("currentIndex").toInt(), 0); // Account on first launch
    EXPECT_EQ(qobject_cast<QQuickItem *>(pages)->width(), 640);
    EXPECT_EQ(qobject_cast<QQuickItem *>(pages)->height(), 520);
    EXPECT_EQ(view_test::findAll(settings, QRegularExpression(QStringLiteral("^tab\\."))).size(), 8);

    // Choosing a tab writes the page; opening the window on a page switches the open one.
    QMetaObject::invokeMethod(named(settings, "tab.snippets"), "clicked");
    view_test::drain();
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("snippets"));
    EXPECT_EQ(pages->property("currentIndex").toInt(), 3);
    EXPECT_EQ(windows->openSettings(QStringLiteral("device")), settings);
    view_test::drain();
    EXPECT_EQ(pages->property("currentIndex").toInt(), 7);
    EXPECT_FALSE(named(settings, "badge.account")->property("visible").toBool());
    settings->setProperty("visible", false);
    view_test::drain();
    EXPECT_EQ(windows->openCount(), 0);

    // An older page name stored: the window opens on Account and the text stays until a choice.
    Defaults::shared().setString(QStringLiteral("settings.tab"), QStringLiteral("general"));
    QQuickWindow *again = windows->openSettings();
    view_test::drain();
    EXPECT_EQ(named(again, "pages")->property("currentIndex").toInt(), 0);
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("general"));
}

TEST_F(WindowsTest, AChatFilesOrTerminalWindowOpensOncePerValue)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    const QString id = uuidText(a.id);
    QQuickWindow *chat = windows->openChat(id, QStringLiteral("c1"));
    ASSERT_NE(chat, nullptr);
    view_test::drain();
    EXPECT_EQ(chat->title(), QStringLiteral("Chat"));
    EXPECT_EQ(chat->size(), QSize(760, 680));
    EXPECT_EQ(windows->openChat(id, QStringLiteral("c1")), chat);
    QQuickWindow *other = windows->openChat(id, QStringLiteral("c2"));
    EXPECT_NE(other, chat);
    EXPECT_EQ(windows->openCount(), 2);
    EXPECT_TRUE(named(chat, "content")->property("visible").toBool());

    QQuickWindow *files = windows->openFiles(id, QStringLiteral("f1"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->size(), QSize(1180, 680));
    QQuickWindow *terminal = windows->openTerminal(id, QStringLiteral("t1"));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->size(), QSize(760, 520));
    QQuickWindow *usage = windows->openUsage();
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(windows->openUsage(), usage);
    view_test::drain();

    // A window closed goes; opening its value again makes a new one.
    chat->close();
    view_test::drain();
    EXPECT_EQ(windows->window(QStringLiteral("session"), id + QStringLiteral("/c1")), nullptr);
    EXPECT_NE(windows->openChat(id, QStringLiteral("c1")), nullptr);
}

TEST_F(WindowsTest, AnActionHostsNewWindowOpensOrRaisesTheWindowOfItsValue)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    const QString id = uuidText(a.id);
    TerminalInfo shell;
    shell.id = QStringLiteral("t1");
    shell.title = QStringLiteral("shell");
    shell.status = QStringLiteral("running");
    t->app->connection(a.id).setTerminals({shell});
    SessionActionHost host(*t->app);
    windows->serve(&host);
    windows->serve(&host); // served once however often it is handed over

    // The terminal menu's "New Window".
    const QVariantList menu = host.terminalMenu(id, QStringLiteral("t1"));
    ASSERT_FALSE(menu.isEmpty());
    ASSERT_EQ(menu.first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("New Window"));
    host.choose(menu.first().toMap().value(QStringLiteral("path")).toList());
    view_test::drain();
    QQuickWindow *terminal = windows->window(QStringLiteral("terminal"), id + QStringLiteral("/t1"));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(windows->openCount(), 1);

    // Asked again, the open window comes to the front; a chat and a Files view get theirs.
    Q_EMIT host.openWindowRequested(QStringLiteral("terminal"), id, QStringLiteral("t1"));
    Q_EMIT host.openWindowRequested(QStringLiteral("session"), id, QStringLiteral("c1"));
    Q_EMIT host.openWindowRequested(QStringLiteral("files"), id, QStringLiteral("f1"));
    view_test::drain();
    EXPECT_EQ(windows->window(QStringLiteral("terminal"), id + QStringLiteral("/t1")), terminal);
    EXPECT_NE(windows->window(QStringLiteral("session"), id + QStringLiteral("/c1")), nullptr);
    EXPECT_NE(windows->window(QStringLiteral("files"), id + QStringLiteral("/f1")), nullptr);
    EXPECT_EQ(windows->openCount(), 3);
}

TEST_F(WindowsTest, AValueWindowWithoutItsValueShowsNothing)
{
    load(QStringLiteral("Vantle.Window"), QStringLiteral("TerminalWindow"), {}, QSize(760, 520));
    EXPECT_FALSE(visible(QStringLiteral("content")));
}

TEST_F(WindowsTest, TheMainWindowAppearingStartsTheAppsWork)
{
    int started = 0;
    windows->mainWindowAppeared = [&] { ++started; };
    QQuickWindow *main = windows->openMain();
    ASSERT_NE(main, nullptr);
    view_test::drain();
    EXPECT_EQ(started, 1);
    QQuickWindow *second = windows->openMain();
    view_test::drain();
    EXPECT_NE(second, main);
    EXPECT_EQ(started, 2);

    // The model is handed over whenever a main window shows or a Chat window opens.
    int handedOver = 0;
    windows->handOver = [&] { ++handedOver; };
    windows->openMain();
    view_test::drain();
    EXPECT_EQ(handedOver, 1);
    windows->openChat(uuidText(QUuid::createUuid()), QStringLiteral("c1"));
    view_test::drain();
    EXPECT_EQ(handedOver, 2);
}

TEST_F(WindowsTest, MainWindowsStartTheAppsBackgroundWorkOnlyWhenTheAppSaysSo)
{
    FakeSshConnector ssh; // nothing answers there
    ScopedSshConnector scopedSsh(ssh);
    const Server alpha = t->add(QStringLiteral("Alpha"));
    int checks = 0;
    t->app->appStatus().fetch = [&checks](HttpRequest) -> QCoro::Task<HttpResponse> {
        ++checks;
        HttpResponse answer{200, R"({"update":"none"})"};
        co_return answer;
    };
    ConnectionUpkeep &upkeep = t->app->upkeep();

    // A window loaded for something else starts nothing.
    QQuickWindow *plain = windows->openMain();
    ASSERT_NE(plain, nullptr);
    view_test::drain();
    EXPECT_EQ(upkeep.occlusionObservers(), 0);
    EXPECT_FALSE(upkeep.restKeeperRunning());
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(t->app->connection(alpha.id).state().is(ServerConnection::State::Kind::idle));
    plain->close();
    view_test::drain();

    windows->startsBackgroundWork = true;
    QQuickWindow *main = windows->openMain();
    ASSERT_NE(main, nullptr);
    view_test::drain();
    EXPECT_FALSE(t->app->connection(alpha.id).state().is(ServerConnection::State::Kind::idle));
    EXPECT_EQ(upkeep.occlusionObservers(), 1);
    EXPECT_TRUE(upkeep.restKeeperRunning());
    EXPECT_NE(upkeep.networkWatcher(), nullptr);
    EXPECT_EQ(checks, 1);
    // Gone: its visibility observer goes with it.
    main->close();
    view_test::drain();
    EXPECT_EQ(upkeep.occlusionObservers(), 0);
}

TEST_F(WindowsTest, TheAppIsVisibleWhileOneOfItsWindowsShows)
{
    QSignalSpy changes(windows, &WindowManager::appVisibleChanged);
    EXPECT_FALSE(windows->appVisible());
    QQuickWindow *main = windows->openMain();
    QQuickWindow *usage = windows->openUsage();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(usage, nullptr);
    EXPECT_TRUE(windows->appVisible());
    main->close();
    view_test::drain();
    EXPECT_TRUE(windows->appVisible());
    usage->close();
    view_test::drain();
    EXPECT_FALSE(windows->appVisible());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

} // namespace

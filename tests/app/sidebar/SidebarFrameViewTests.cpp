// The sidebar's frame, the servers overview and the colour and icon sheets loaded offscreen:
// what shows, and what a click saves.

#include "SidebarWorld.h"

#include <QElapsedTimer>
#include <QFile>

#include "ViewTest.h"

#include <QQuickItem>
#include <QTest>

#include "app/model/SidebarSheet.h"
#include "core/keys/DeviceKeyFile.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "core/vault/KeyringState.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/views/EngineApp.h"

using namespace sidebar_test;

namespace {

class SidebarFrameViewTest : public ViewTest {
protected:
    std::unique_ptr<SidebarWorld> world = std::make_unique<SidebarWorld>();
    AppModel &app() { return *world->app; }

    void TearDown() override
    {
        ViewTest::TearDown();
        world.reset();
    }

    bool loadView(const char *type, QVariantMap properties = {}, const QSize &size = QSize(320, 700))
    {
        properties.insert(QStringLiteral("app"), QVariant::fromValue(world->app.get()));
        properties.insert(QStringLiteral("width"), size.width());
        properties.insert(QStringLiteral("height"), size.height());
        const bool loaded = load(QStringLiteral("Vantle.Sidebar"), QString::fromLatin1(type), properties, size) != nullptr;
        view_test::drain();
        return loaded;
    }
    Server stored(const Server &s) const { return *world->app->store().server(s.id); }
};

TEST_F(SidebarFrameViewTest, WithoutServersTheEmptyStateInvitesToAddOne)
{
    ASSERT_TRUE(loadView("SidebarView"));
    EXPECT_TRUE(visible(QStringLiteral("emptyState")));
    // Signed out, and while a sign-in runs, the empty sidebar offers to bring the servers of an
    // account; signed in, only adding one is left.
    EXPECT_TRUE(visible(QStringLiteral("signInForServers")));
    EXPECT_EQ(text(QStringLiteral("signInForServers")), QStringLiteral("Sign In to Bring Your Servers"));
    world->sync().setState(SyncService::State::signingIn);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("signInForServers")));
    world->sync().setState(SyncService::State::signedIn);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("signInForServers")));
    EXPECT_TRUE(visible(QStringLiteral("addFirstServer")));
    EXPECT_FALSE(visible(QStringLiteral("keyringNotice")));
    // The explanation wraps inside the sidebar rather than running off both sides.
    QQuickItem *description = item(QStringLiteral("description"));
    ASSERT_NE(description, nullptr);
    const QRectF shown = description->mapRectToScene(QRectF(0, 0, description->width(), description->height()));
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), 320);
    EXPECT_GT(description->property("lineCount").toInt(), 1);
    click(QStringLiteral("addFirstServer"));
    EXPECT_TRUE(app().addingServer());
    EXPECT_TRUE(app().addingServerGroup().isEmpty());

    // The first server replaces the empty state with the list.
    world->addServer(QStringLiteral("alpha"));
    settle();
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("emptyState")));
    // The list lays out its first row once it has room, a frame after it shows.
    const QString row = QStringLiteral("row:server/") + uuidText(app().store().servers().first().id);
    QElapsedTimer waited;
    waited.start();
    while (!find(row) && waited.elapsed() < 5000)
        view_test::drain();
    EXPECT_TRUE(find(row));
}

TEST_F(SidebarFrameViewTest, WithoutAKeyringTheSidebarSaysSoAndOffersAKeyFile)
{
    world->secrets.setUnavailable(true);
    KeyringState::shared().refused(KeyringState::Status::absent);
    world->start();
    ASSERT_TRUE(loadView("SidebarView"));
    EXPECT_TRUE(visible(QStringLiteral("keyringNotice")));
    EXPECT_EQ(text(QStringLiteral("keyringTitle")), QStringLiteral("No keyring is running"));
    EXPECT_TRUE(text(QStringLiteral("keyringDetail")).contains(QStringLiteral("gnome-keyring")));
    EXPECT_EQ(text(QStringLiteral("keyringRetry")), QStringLiteral("Try Again"));
    ASSERT_TRUE(visible(QStringLiteral("keyringKeyFile")));

    // The key goes to a file only once the person agrees.
    click(QStringLiteral("keyringKeyFile"));
    EXPECT_TRUE(property(QStringLiteral("keyFileConsent"), "visible").toBool());
    EXPECT_TRUE(text(QStringLiteral("keyFileQuestion")).contains(QStringLiteral("keys/id_ecdsa")));
    EXPECT_FALSE(app().sshKeys().deviceKey().has_value());
    // Its buttons stand as in the app's sheets: Cancel first, the action at the trailing end.
    const auto sceneX = [&](const char *name) {
        auto *button = qobject_cast<QQuickItem *>(find(QString::fromLatin1(name)));
        return button ? button->mapToScene(QPointF()).x() : -1.0;
    };
    EXPECT_LT(sceneX("cancelKeyFile"), sceneX("confirmKeyFile"));
    click(QStringLiteral("confirmKeyFile"));
    EXPECT_TRUE(app().sshKeys().deviceKey().has_value());
    EXPECT_TRUE(DeviceKeyFile::exists());
    EXPECT_FALSE(visible(QStringLiteral("keyringKeyFile")));
    EXPECT_TRUE(text(QStringLiteral("keyringDetail")).contains(QStringLiteral("key file")));
    EXPECT_TRUE(text(QStringLiteral("keyringDetail")).contains(QStringLiteral("saved passwords and API keys wait")));

    QFile::remove(DeviceKeyFile::path());
    QFile::remove(DeviceKeyFile::path() + QStringLiteral(".pub"));
    KeyringState::shared().reset();
}

// Once the keyring is unlocked the notice goes, and with it the room it took: no empty band stays
// above the servers.
TEST_F(SidebarFrameViewTest, TheKeyringNoticeLeavesNoBandOnceTheKeyringIsUnlocked)
{
    world->secrets.setUnavailable(true);
    KeyringState::shared().refused(KeyringState::Status::locked);
    world->start();
    ASSERT_TRUE(loadView("SidebarView"));
    EXPECT_TRUE(visible(QStringLiteral("keyringNotice")));
    EXPECT_TRUE(visible(QStringLiteral("keyringNoticeSlot")));

    // Unlocked, and read again (as "Try Again" or the desktop's unlock does).
    world->secrets.setUnavailable(false);
    app().deviceKeys().keyring().tryAgain();
    KeyringState::shared().answered(); // as the keyring's first answer says
    // The keyring is read again on a worker.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            view_test::drain();
            return !visible(QStringLiteral("keyringNotice"));
        },
        5000));
    EXPECT_FALSE(visible(QStringLiteral("keyringNoticeSlot")));
    KeyringState::shared().reset();
}

TEST_F(SidebarFrameViewTest, AServerThatRefusedTheLoginOffersItsRecoveryRightAfterLogIn)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    ServerConnection &c = world->connection(s);
    c.setNeedsLogin(true);
    ManagedKey spare;
    spare.fingerprint = QStringLiteral("SHA256:spare");
    spare.name = QStringLiteral("Spare");
    KeyLoginOutcome outcome;
    outcome.untried = {spare};
    c.setKeyOutcome(outcome);
    // The login panel finds the app model through its engine, as in the app.
    EngineApp::set(engine(), world->app.get());
    ASSERT_TRUE(loadView("SidebarView"));
    ASSERT_TRUE(QMetaObject::invokeMethod(root(), "showServerMenu", Q_ARG(QVariant, uuidText(s.id)),
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(root())), Q_ARG(QVariant, 10),
                                          Q_ARG(QVariant, 10)));
    view_test::drain();
    QObject *menu = root()->findChild<QObject *>(QStringLiteral("serverMenu"));
    ASSERT_TRUE(menu);
    // The menu's entries by action word, "-" for a divider.
    const auto actionsOf = [menu] {
        QStringList out;
        for (const QVariant &entry : menu->property("entries").toList())
            out << (entry.toMap().value(QStringLiteral("kind")) == QLatin1String("divider")
                        ? QStringLiteral("-")
                        : entry.toMap().value(QStringLiteral("action")).toString());
        return out;
    };
    const QStringList actions = actionsOf();
    const qsizetype logIn = actions.indexOf(QStringLiteral("logIn"));
    ASSERT_GE(logIn, 0) << actions.join(QLatin1Char(' ')).toStdString();
    // What the login found (lines, not actions), then the retry, and last the phone.
    const qsizetype retry = actions.indexOf(QStringLiteral("login.tryRest"));
    ASSERT_GT(retry, logIn) << actions.join(QLatin1Char(' ')).toStdString();
    for (qsizetype i = logIn + 1; i < retry; ++i)
        EXPECT_TRUE(actions[i].isEmpty()) << actions[i].toStdString();
    const qsizetype phone = actions.indexOf(QStringLiteral("login.keyFromPhone"));
    EXPECT_GT(phone, logIn);
    EXPECT_EQ(actions.value(phone + 1), QStringLiteral("-"));
    EXPECT_FALSE(actions.contains(QStringLiteral("loginRefused")));

    // Getting a key from the phone with no key to copy asks for the log-in sheet.
    QMetaObject::invokeMethod(menu, "triggeredAction", Q_ARG(QString, QStringLiteral("login.keyFromPhone")));
    ASSERT_TRUE(app().requestedSheet().has_value());
    EXPECT_EQ(app().requestedSheet()->kind, SidebarSheet::Kind::logIn);

    // Logged in, the recovery goes with "Log In…".
    c.setNeedsLogin(false);
    view_test::drain();
    EXPECT_FALSE(actionsOf().contains(QStringLiteral("login.keyFromPhone")));
}

TEST_F(SidebarFrameViewTest, ANarrowTopBarMovesItemsIntoMore)
{
    ASSERT_TRUE(loadView("SidebarTopBarView", {}, QSize(195, 36)));
    EXPECT_TRUE(visible(QStringLiteral("topBarMore")));
    EXPECT_FALSE(find(QStringLiteral("topBar:bell")));
    EXPECT_TRUE(find(QStringLiteral("topBar:compose")));
}

TEST_F(SidebarFrameViewTest, TheOverviewShowsATilePerVisibleServer)
{
    world->addServer(QStringLiteral("web-1"), QStringLiteral("Prod"));
    world->addServer(QStringLiteral("db"), QStringLiteral("Prod"));
    world->addServer(QStringLiteral("box"));
    ASSERT_TRUE(loadView("ServersOverview", {}, QSize(900, 700)));
    EXPECT_TRUE(find(QStringLiteral("tile:web-1")));
    EXPECT_TRUE(find(QStringLiteral("tile:box")));
    EXPECT_FALSE(visible(QStringLiteral("noResults")));
    // Each tile shows its server's name whole, above the address.
    auto *web = find(QStringLiteral("tile:web-1"));
    ASSERT_TRUE(web);
    auto *name = web->findChild<QQuickItem *>(QStringLiteral("tileName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("web-1"));
    EXPECT_TRUE(name->isVisible());
    EXPECT_GT(name->width(), 0);
    EXPECT_GE(name->width(), name->implicitWidth());

    root()->setProperty("search", QStringLiteral("WEB"));
    view_test::drain();
    EXPECT_TRUE(find(QStringLiteral("tile:web-1")));
    EXPECT_FALSE(find(QStringLiteral("tile:box")));

    root()->setProperty("search", QStringLiteral("nothing"));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("noResults")));
}

TEST_F(SidebarFrameViewTest, TheColourSheetSavesAChoiceAndMarksIt)
{
    const Server web = world->addServer(QStringLiteral("web"));
    ASSERT_TRUE(loadView("ServerColorSheet", {{QStringLiteral("serverID"), uuidText(web.id)}}, QSize(420, 460)));
    EXPECT_EQ(text(QStringLiteral("sheetTitle")), QStringLiteral("Color for web"));
    click(QStringLiteral("choice:green"));
    EXPECT_EQ(stored(web).color, QStringLiteral("green"));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("choice:green"), "selected").toBool());
    EXPECT_FALSE(property(QStringLiteral("choice:automatic"), "selected").toBool());
}

TEST_F(SidebarFrameViewTest, TheIconSheetSavesAChoice)
{
    const Server web = world->addServer(QStringLiteral("web"));
    ASSERT_TRUE(loadView("ServerIconSheet", {{QStringLiteral("serverID"), uuidText(web.id)}}, QSize(420, 500)));
    EXPECT_EQ(text(QStringLiteral("sheetTitle")), QStringLiteral("Icon for web"));
    EXPECT_TRUE(property(QStringLiteral("choice:automatic"), "selected").toBool());
    click(QStringLiteral("choice:server.rack"));
    EXPECT_EQ(stored(web).icon, QStringLiteral("server.rack"));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("choice:server.rack"), "selected").toBool());
}

} // namespace

// A server's page in the real app against a loopback sshd with vantled behind it: added with the
// wizard, the server is chosen and its page shows how it is reached and logged in to, what set-up
// installed there and its saved password; its group is changed, and its connection is edited to
// another address, whose identity is fetched from the server and pinned only once confirmed.
// With VANTLE_PAGE_PICTURES set to a folder, pictures of the page are saved there (light, or dark
// with VANTLE_PAGE_DARK set).

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "ShellRig.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/screens/pages/ServerPageModel.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

class ServerPageExchangeTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        defaults.setString(QStringLiteral("theme.appearance"),
                           qEnvironmentVariableIsSet("VANTLE_PAGE_DARK") ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    QString valueOf(const QString &row) const
    {
        QQuickItem *found = main.item(row);
        return found ? WindowDriver::textOf(WindowDriver::within(found, QStringLiteral("value"))) : QString();
    }
    // Scrolls the server page so that the named item starts at its top.
    void scrollTo(const QString &name)
    {
        QQuickItem *scroller = main.item(QStringLiteral("serverPage"));
        auto *flick = scroller ? scroller->property("contentItem").value<QQuickItem *>() : nullptr;
        QQuickItem *target = main.item(name);
        if (!flick || !target)
            return;
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal y = target->mapToItem(content, QPointF()).y();
        flick->setProperty("contentY", qMin(y, flick->property("contentHeight").toReal() - flick->height()));
        main.frame();
    }
    void picture(const QString &name)
    {
        const QString to = qEnvironmentVariable("VANTLE_PAGE_PICTURES");
        if (to.isEmpty())
            return;
        QDir().mkpath(to);
        main.frame();
        const QString look = qEnvironmentVariableIsSet("VANTLE_PAGE_DARK") ? QStringLiteral("-dark") : QStringLiteral("-light");
        main.window()->grabWindow().save(QDir(to).filePath(name + look + QStringLiteral(".png")));
    }
};

} // namespace

TEST_F(ServerPageExchangeTest, AServersPageShowsItsConnectionAndChangesItsGroupAndAddress)
{
    ShellRig rig;
    if (!rig.start(true))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(QSize(1100, 900)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Loopback"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();

    app().setSelectedServerID(server.id);
    ASSERT_NE(main.waitFor(QStringLiteral("serverDetail")), nullptr);
    EXPECT_EQ(valueOf(QStringLiteral("addressRow")), server.address());
    EXPECT_EQ(valueOf(QStringLiteral("reachRow")), QStringLiteral("Directly"));
    // The wizard installed this device's key: the page says the key logs in.
    ASSERT_TRUE(eventually([&] {
        return WindowDriver::textOf(main.item(QStringLiteral("loginStatus"))).startsWith(QStringLiteral("Logs in with "));
    })) << WindowDriver::textOf(main.item(QStringLiteral("loginStatus"))).toStdString();
    EXPECT_TRUE(main.item(QStringLiteral("newTerminal"))->isEnabled());
    EXPECT_TRUE(main.item(QStringLiteral("files"))->isEnabled());
    // What set-up installed is read from the server once connected.
    ASSERT_NE(main.waitFor(QStringLiteral("installedSection")), nullptr);
    ASSERT_TRUE(eventually([&] {
        QQuickItem *section = main.item(QStringLiteral("installedSection"));
        return section && !WindowDriver::allText(section).isEmpty()
            && (main.isShown(QStringLiteral("nothingInstalled"))
                || WindowDriver::allText(section).contains(QStringLiteral("Remove…")));
    }));
    EXPECT_FALSE(main.isShown(QStringLiteral("installedProblem")))
        << WindowDriver::textOf(main.item(QStringLiteral("installedProblem"))).toStdString();
    picture(QStringLiteral("server-page"));
    if (auto *scroller = main.item(QStringLiteral("serverPage"))) {
        auto *flick = scroller->property("contentItem").value<QQuickItem *>();
        if (flick) {
            flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
            picture(QStringLiteral("server-page-lower"));
            flick->setProperty("contentY", 0);
        }
    }

    // A new group, typed with spaces around it.
    auto *page = main.item(QStringLiteral("serverDetail"))->findChild<ServerPageModel *>();
    ASSERT_NE(page, nullptr);
    page->moveToNewGroup(QStringLiteral("  Lab  "));
    EXPECT_EQ(app().store().server(server.id)->group, QStringLiteral("Lab"));
    ASSERT_TRUE(eventually(
        [&] { return WindowDriver::allText(main.item(QStringLiteral("groupPicker"))).contains(QStringLiteral("Lab")); }));

    // A colour from the row, and the icon choices beside the row's button (scrolled into view).
    scrollTo(QStringLiteral("groupTagsColorSection"));
    ASSERT_TRUE(main.click(QStringLiteral("colorSwatch_teal")));
    EXPECT_EQ(app().store().server(server.id)->color, QStringLiteral("teal"));
    ASSERT_TRUE(main.click(QStringLiteral("chooseIcon")));
    ASSERT_NE(main.waitFor(QStringLiteral("iconGrid")), nullptr);
    picture(QStringLiteral("icon-choices"));
    QTest::keyClick(main.window(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("iconGrid")); }));

    // Another address for the same server: its identity is fetched and shown, and pinned on "It Matches".
    scrollTo(QStringLiteral("connectionSection"));
    ASSERT_TRUE(main.click(QStringLiteral("editConnection")));
    ASSERT_NE(main.waitFor(QStringLiteral("editConnectionSheet")), nullptr);
    QQuickItem *host = WindowDriver::within(main.item(QStringLiteral("hostField")), QStringLiteral("field"));
    ASSERT_NE(host, nullptr);
    host->setProperty("text", QString());
    ASSERT_TRUE(main.typeInto(host, QStringLiteral("localhost")));
    ASSERT_TRUE(eventually(
        [&] { return WindowDriver::textOf(main.item(QStringLiteral("confirmButton"))) == QStringLiteral("Continue"); }));
    ASSERT_TRUE(main.click(QStringLiteral("confirmButton")));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("newIdentity")); }))
        << WindowDriver::textOf(main.item(QStringLiteral("editProblem"))).toStdString();
    picture(QStringLiteral("edit-connection"));
    EXPECT_EQ(app().store().server(server.id)->host, rig.sshd->host());
    ASSERT_TRUE(main.click(QStringLiteral("confirmButton")));
    ASSERT_TRUE(eventually([&] { return app().store().server(server.id)->host == QStringLiteral("localhost"); }));
    EXPECT_EQ(app().store().server(server.id)->hostKey, rig.sshd->hostKey());
    // The changed address reconnects the server.
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();
}

// Schedules in the real app, as a person has them, against vantled behind a loopback sshd: a
// message sent with Repeat on repeats daily in its chat (the banner says so over the composer),
// and Settings → Schedules lists it beside a schedule of the server's own, which is changed in the
// schedule editor and run at once, its answer shown in a chat of its own.
// With VANTLE_SCHEDULE_PICTURES set to a folder, pictures of the windows are saved there.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "ShellRig.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "app/window/views/WindowManager.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "connection/wire/RequestParams.h"
#include "servers/ServerStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

class SchedulesExchangeTest : public AppWindowTest {
protected:
    void picture(const WindowDriver &driver, const QString &name)
    {
        const QString to = qEnvironmentVariable("VANTLE_SCHEDULE_PICTURES");
        if (to.isEmpty() || !driver.window())
            return;
        QDir().mkpath(to);
        QTest::qWait(300);
        driver.frame();
        driver.window()->grabWindow().save(QDir(to).filePath(name + QStringLiteral(".png")));
    }
};
} // namespace

TEST_F(SchedulesExchangeTest, AMessageRepeatsFromTheComposerAndAnEditedScheduleRunsBothListedInSettings)
{
    ShellRig rig;
    if (!rig.start(true))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Loopback"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << c.state().text.toStdString();

    // A chat whose message goes with Repeat on: every day at 09:00, the stored choice.
    const QString chatID = call(server.id, QStringLiteral("session.create"),
                                {{"agent", "claude"}, {"cwd", rig.sshd->homeFolder()}, {"title", "Morning check"}})
                               .value("session")
                               .toObject()
                               .value("id")
                               .toString();
    ASSERT_FALSE(chatID.isEmpty());
    ASSERT_TRUE(
        eventually([&] { return main.itemWithText(QStringLiteral("chatRow"), QStringLiteral("Morning check")) != nullptr; }));
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("chatRow"), QStringLiteral("Morning check"))));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(eventually(
        [&] { return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field"))); }));
    ASSERT_TRUE(main.typeInto(input, QStringLiteral("Check the overnight logs")));
    ASSERT_NE(main.waitFor(QStringLiteral("repeatOff")), nullptr);
    ASSERT_TRUE(main.click(QStringLiteral("repeatOff")));
    ASSERT_NE(main.waitFor(QStringLiteral("repeatOptionsNote")), nullptr);
    picture(main, QStringLiteral("composer-repeat-options"));
    ASSERT_TRUE(main.click(QStringLiteral("repeatArm")));
    ASSERT_TRUE(eventually(
        [&] { return !main.isShown(QStringLiteral("repeatOptionsNote")) && main.isShown(QStringLiteral("repeatOn")); }));
    ASSERT_TRUE(main.click(QStringLiteral("send")));

    // The message went, the repeat is the daemon's, and the banner stands in for the control.
    ASSERT_TRUE(eventually([&] { return c.schedule(chatID).has_value(); }));
    const ScheduleInfo repeat = *c.schedule(chatID);
    EXPECT_EQ(repeat.prompt, QStringLiteral("Check the overnight logs"));
    EXPECT_EQ(repeat.every, (ScheduleEvery{ScheduleEvery::Daily{QStringLiteral("09:00")}}));
    ASSERT_NE(main.waitFor(QStringLiteral("repeatBanner")), nullptr);
    EXPECT_TRUE(
        WindowDriver::textOf(main.item(QStringLiteral("repeatBannerTitle"))).startsWith(QStringLiteral("Repeats daily at ")));
    EXPECT_FALSE(main.isShown(QStringLiteral("repeatOff")));
    picture(main, QStringLiteral("chat-repeat-banner"));

    // A schedule of the server's own, as another client makes one.
    ScheduleParams own;
    own.name = QStringLiteral("Nightly tidy");
    own.agent = QStringLiteral("claude");
    own.cwd = rig.sshd->homeFolder();
    own.prompt = QStringLiteral("Look around");
    own.every = ScheduleEvery{ScheduleEvery::Daily{QStringLiteral("03:00")}};
    own.timeZone = QStringLiteral("UTC");
    own.freshSession = true;
    testing_support::awaitGuarded(c.saveSchedule(own));
    ASSERT_EQ(c.schedules().size(), 2);
    QString ownID;
    for (const ScheduleInfo &s : c.schedules())
        if (!s.chatId)
            ownID = s.id;

    // Settings → Schedules lists both under the server.
    WindowDriver settings(shell->windows().openSettings(QStringLiteral("schedules")));
    ASSERT_NE(settings.window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.window()));
    QQuickItem *repeatRow = settings.waitFor(QStringLiteral("schedule:") + repeat.id);
    ASSERT_NE(repeatRow, nullptr);
    EXPECT_EQ(WindowDriver::textOf(WindowDriver::within(repeatRow, QStringLiteral("scheduleChatLine"))),
              QStringLiteral("Repeats in “Morning check”"));
    QQuickItem *ownRow = settings.waitFor(QStringLiteral("schedule:") + ownID);
    ASSERT_NE(ownRow, nullptr);
    picture(settings, QStringLiteral("settings-schedules"));

    // Its menu's Edit… opens the schedule editor; the prompt is changed and saved.
    ASSERT_TRUE(settings.click(WindowDriver::within(ownRow, QStringLiteral("scheduleMore"))));
    settings.frame();
    ASSERT_NE(settings.waitFor(QStringLiteral("editSchedule")), nullptr);
    ASSERT_TRUE(settings.click(QStringLiteral("editSchedule")));
    QQuickItem *editor = settings.waitFor(QStringLiteral("scheduleEditor"));
    ASSERT_NE(editor, nullptr);
    QQuickItem *prompt = WindowDriver::within(editor, QStringLiteral("promptField"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(settings.typeInto(prompt, QStringLiteral("Tidy the build folder")));
    picture(settings, QStringLiteral("settings-schedule-editor"));
    ASSERT_TRUE(settings.click(WindowDriver::within(editor, QStringLiteral("confirmButton"))));
    ASSERT_TRUE(eventually([&] { return !settings.isShown(QStringLiteral("scheduleEditor")); }));
    ASSERT_TRUE(eventually([&] {
        for (const ScheduleInfo &s : c.schedules())
            if (s.id == ownID)
                return s.prompt == QStringLiteral("Tidy the build folder");
        return false;
    }));

    // Run Now: the run's chat is shown in the main window with the agent's answer.
    ownRow = settings.waitFor(QStringLiteral("schedule:") + ownID);
    ASSERT_TRUE(settings.click(WindowDriver::within(ownRow, QStringLiteral("scheduleMore"))));
    settings.frame();
    ASSERT_NE(settings.waitFor(QStringLiteral("runNow")), nullptr);
    ASSERT_TRUE(settings.click(QStringLiteral("runNow")));
    ASSERT_TRUE(eventually([&] { return app().selection() && app().selection()->sessionID != chatID; }));
    QQuickItem *reply = nullptr;
    EXPECT_TRUE(eventually([&] {
        reply = main.item(QStringLiteral("replyText"));
        return replyText(reply).contains(QStringLiteral("Tidy the build folder"));
    })) << replyText(reply).toStdString();
    picture(main, QStringLiteral("schedule-run"));
}

// A terminal in the real app, as a person has it: a server is added with the wizard against a
// loopback sshd (its daemon keeps no terminals, so terminals are shells on the SSH session), a new
// terminal opens in the main window, is typed into, runs full-screen programs and is resized. With
// vantled behind the sshd, the daemon keeps the terminal: typed into, it is found again with its
// screen after the link went and came back.
// With VANTLE_TERMINAL_PICTURES set to a folder, pictures of the window running htop and vim are
// saved there (light, or dark with VANTLE_TERMINAL_DARK set).

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "ShellRig.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "VantledProcess.h"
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
#include "terminal/TerminalModel.h"
#include "terminal/views/TerminalView.h"

#include <QDir>
#include <QJsonDocument>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using testing_support::eventually;
using testing_support::SshServer;
using testing_support::TestDaemonProcess;
using testing_support::ThrowawayAccount;
using testing_support::VantledProcess;
using Kind = ServerConnection::State::Kind;

class TerminalExchangeTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        defaults.setString(QStringLiteral("theme.appearance"),
                           qEnvironmentVariableIsSet("VANTLE_TERMINAL_DARK") ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    // Adds the loopback server with the wizard, as a person does.
    void addServer(ShellRig &rig)
    {
        ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Loopback"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                             rig.account.password()));
    }
    void typeKeys(QQuickItem *target, const QString &text)
    {
        for (const QChar c : text) {
            const int key = c == QLatin1Char('\r') ? int(Qt::Key_Return)
                : c == QChar(27)                   ? int(Qt::Key_Escape)
                                                   : int(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &release);
        }
    }
    static QString screenText(const TerminalView &view) { return view.engine().text({0, 0}, {view.rows() - 1, view.cols() - 1}); }
    void picture(const QString &name)
    {
        const QString to = qEnvironmentVariable("VANTLE_TERMINAL_PICTURES");
        if (to.isEmpty())
            return;
        QDir().mkpath(to);
        main.frame();
        const QString dark = qEnvironmentVariableIsSet("VANTLE_TERMINAL_DARK") ? QStringLiteral("-dark")
                                                                               : QStringLiteral("-light");
        const QString path = QDir(to).filePath(name + dark + QStringLiteral(".png"));
        main.window()->grabWindow().save(path);
        // Under a desktop (Xvfb with a window manager), the whole screen as a person sees it too.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"),
                               QDir(to).filePath(name + dark + QStringLiteral("-screen.png"))});
    }
};
} // namespace

TEST_F(TerminalExchangeTest, ANewTerminalRunsProgramsAndFollowsTheWindow)
{
    ShellRig rig;
    if (!rig.start())
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());
    addServer(rig);
    ASSERT_EQ(app().store().servers().size(), 1);
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();

    // This daemon keeps no terminals: the link is made again, and terminals are shells.
    testing_support::awaitGuarded(
        c.sendText(QStringLiteral("test.fault"), QStringLiteral(R"({"method":"terminals.list","action":"error","times":0})")));
    c.rest();
    ASSERT_TRUE(eventually([&] { return !c.state().is(Kind::connected); }));
    testing_support::awaitGuarded(c.connect(true));
    // The daemon's refusal of terminals.list may come after the link is up.
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && !c.supportsTerminals(); }))
        << c.state().text.toStdString();

    // New Terminal: it is selected, shown in the main window and has the keyboard.
    testing_support::awaitGuarded(app().newTerminal(server));
    ASSERT_TRUE(app().terminalSelection());
    ASSERT_NE(main.waitFor(QStringLiteral("terminalView")), nullptr);
    auto *view = qobject_cast<TerminalView *>(main.item(QStringLiteral("terminalView")));
    ASSERT_TRUE(view);
    ASSERT_TRUE(eventually([&] { return view->hasActiveFocus(); }));

    typeKeys(view, QStringLiteral("export PS1='$ ' TERM=xterm-256color; clear; echo ready-$((6*7))\r"));
    ASSERT_TRUE(eventually([&] { return screenText(*view).contains(QStringLiteral("ready-42")); }))
        << screenText(*view).toStdString();

    // The shell's grid is the view's, once the view's size has settled.
    const auto model = c.terminalModel(app().terminalSelection()->terminalID);
    ASSERT_TRUE(model);
    ASSERT_TRUE(eventually([&] { return model->info().cols == view->cols() && model->info().rows == view->rows(); }));
    QTest::qWait(300);
    typeKeys(view, QStringLiteral("clear; stty size\r"));
    const QString size = QStringLiteral("%1 %2").arg(view->rows()).arg(view->cols());
    ASSERT_TRUE(eventually([&] { return screenText(*view).contains(size); })) << screenText(*view).toStdString();

    // Full-screen programs draw on the alternate screen.
    typeKeys(view, QStringLiteral("htop\r"));
    ASSERT_TRUE(eventually([&] { return view->engine().altScreen() && screenText(*view).contains(QStringLiteral("PID")); }))
        << screenText(*view).toStdString();
    QTest::qWait(1500);
    picture(QStringLiteral("terminal-htop"));
    typeKeys(view, QStringLiteral("q"));
    ASSERT_TRUE(eventually([&] { return !view->engine().altScreen(); }));

    typeKeys(view, QStringLiteral("printf 'line one\\nline two\\n' > notes.txt; vim notes.txt\r"));
    ASSERT_TRUE(eventually([&] { return view->engine().altScreen() && screenText(*view).contains(QStringLiteral("line two")); }))
        << screenText(*view).toStdString();
    typeKeys(view, QStringLiteral("Oadded by the test"));
    typeKeys(view, QString(QChar(27)));
    ASSERT_TRUE(eventually([&] { return screenText(*view).contains(QStringLiteral("added by the test")); }));
    picture(QStringLiteral("terminal-vim"));
    typeKeys(view, QStringLiteral(":wq\r"));
    ASSERT_TRUE(eventually([&] { return !view->engine().altScreen(); }));

    // A smaller window: the grid follows, and so does the shell.
    const int cols = view->cols();
    main.window()->resize(main.window()->width() - 200, main.window()->height());
    ASSERT_TRUE(eventually([&] { return view->cols() < cols; }));
    ASSERT_TRUE(eventually([&] { return model->info().cols == view->cols() && model->info().rows == view->rows(); }));
    QTest::qWait(300);
    typeKeys(view, QStringLiteral("clear; stty size\r"));
    const QString smaller = QStringLiteral("%1 %2").arg(view->rows()).arg(view->cols());
    ASSERT_TRUE(eventually([&] { return screenText(*view).contains(smaller); })) << screenText(*view).toStdString();
}

TEST_F(TerminalExchangeTest, ATerminalTheDaemonKeepsIsFoundAgainWithItsScreenAfterAReconnect)
{
    ShellRig rig;
    if (!rig.start(true))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());
    addServer(rig);
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.supportsTerminals(); }))
        << c.state().text.toStdString();

    testing_support::awaitGuarded(app().newTerminal(server));
    ASSERT_TRUE(app().terminalSelection());
    const QString id = app().terminalSelection()->terminalID;
    EXPECT_FALSE(id.startsWith(QLatin1String("ssh-")));
    ASSERT_NE(main.waitFor(QStringLiteral("terminalView")), nullptr);
    auto *view = qobject_cast<TerminalView *>(main.item(QStringLiteral("terminalView")));
    ASSERT_TRUE(view);
    ASSERT_TRUE(eventually([&] { return view->hasActiveFocus(); }));
    typeKeys(view, QStringLiteral("export PS1='$ '; clear; echo ready-$((6*7))\r"));
    ASSERT_TRUE(eventually([&] { return screenText(*view).contains(QStringLiteral("ready-42")); }))
        << screenText(*view).toStdString();

    // The link goes and comes back: the daemon still runs the shell, and the screen goes on.
    c.rest();
    ASSERT_TRUE(eventually([&] { return !c.state().is(Kind::connected); }));
    testing_support::awaitGuarded(c.connect(true));
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();
    ASSERT_TRUE(eventually([&] { return c.terminals().size() == 1 && c.terminals()[0].id == id; }));
    const auto model = c.terminalModel(id);
    ASSERT_TRUE(model);
    ASSERT_TRUE(eventually([&] { return model->isAttached; }));
    typeKeys(view, QStringLiteral("echo again-$((6*8))\r"));
    ASSERT_TRUE(eventually([&] { return screenText(*view).contains(QStringLiteral("again-48")); }))
        << screenText(*view).toStdString();
    EXPECT_EQ(screenText(*view).count(QStringLiteral("ready-42")), 1)
        << "the output before the reconnect, once: " << screenText(*view).toStdString();
}

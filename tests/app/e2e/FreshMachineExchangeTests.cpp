// From a fresh machine to an agent at work, as a person has it, through the real app's window:
// this computer is added with "Add This Computer" (its own sshd, here a loopback one logging in a
// throwaway account with its password), "Continue to Set Up" installs the daemon this build
// carries and an agent program (the scripted ACP agent packed as npm packs one), and a chat with
// that agent streams a reply with code and a diff, asks a permission that is approved with this
// device's signature, and is stopped. Beside the chat: a terminal from the reply's Run in
// Terminal, the chat's folder in Files with a file copied to this computer, and a port forward of
// a small web server on a port no list names for the web, opened from its page. Then the app quits and starts again on the same
// profile, and the chat, its pane, the terminal with its output and the forward come back.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "LoopbackWeb.h"
#include "OpenedLinks.h"
#include "SetUpRig.h"
#include "VantledProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/keys/SshKeys.h"
#include "core/setup/AgentPackages.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "servers/DaemonReleaseSource.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/setup/ThisComputer.h"
#include "terminal/views/TerminalView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQuickTextDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

constexpr int freshWait = 60000;

// What the agent does: the first prompt streams a reply with a command and an edit, asks to run
// the tests and says what it was told; the second works until it is stopped.
QJsonObject freshMachineScript()
{
    const auto say = [](const char *text) { return QJsonObject{{"say", QString::fromUtf8(text)}}; };
    const QJsonObject pause{{"sleep_ms", 30}};
    const QJsonObject edit{
        {"update",
         QJsonObject{{"sessionUpdate", "tool_call"},
                     {"toolCallId", "edit-1"},
                     {"title", "Edit greeting.txt"},
                     {"kind", "edit"},
                     {"status", "completed"},
                     {"content",
                      QJsonArray{QJsonObject{
                          {"type", "diff"}, {"path", "greeting.txt"}, {"oldText", "hello\n"}, {"newText", "hello, world\n"}}}}}}};
    const QJsonObject permission{
        {"permission",
         QJsonObject{{"toolCall", QJsonObject{{"toolCallId", "tests-1"}, {"title", "Run the tests"}, {"kind", "execute"}}},
                     {"options",
                      QJsonArray{QJsonObject{{"optionId", "allow"}, {"name", "Allow"}, {"kind", "allow_once"}},
                                 QJsonObject{{"optionId", "reject"}, {"name", "Reject"}, {"kind", "reject_once"}}}}}}};
    return {{"turns",
             QJsonObject{{"Show me the change",
                          QJsonArray{say("Here is **the command** to try:\n\n"), pause, say("```sh\necho ran-$((6*7))\n"), pause,
                                     say("```\n\nAnd the edit:"), edit, permission, say("\n\nAll done.")}},
                         {"Keep working", QJsonArray{say("Working on it"), QJsonObject{{"wait_cancel", true}}}}}}};
}

// What a reply's text views show, as plain text, one after the other.
QString repliesShown(const WindowDriver &window)
{
    QStringList texts;
    for (QQuickItem *view : window.shown(QStringLiteral("replyText")))
        if (auto *document = view->property("textDocument").value<QQuickTextDocument *>())
            texts << document->textDocument()->toPlainText();
    return texts.join(QLatin1Char('\n'));
}

QString terminalScreen(const TerminalView &view)
{
    return view.engine().text({0, 0}, {view.rows() - 1, view.cols() - 1});
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A port nobody listens on now, on this computer's loopback.
quint16 freeLocalPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class FreshMachineExchangeTest : public AppWindowTest {
protected:
    QTemporaryDir home;
    QTemporaryDir packages;
    setup_rig::BareServer rig;
    OpenedLinks browser;
    QByteArray savedHome;

    void SetUp() override
    {
        AppWindowTest::SetUp();
        // This computer's home folder for the test: downloads land in its Downloads folder.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        DaemonReleaseSource::setLoader(DaemonReleaseSource::fromFile(testing_support::VantledProcess::binaryPath(),
                                                                     QStringLiteral("test"), {setup_rig::platform()}));
    }
    void TearDown() override
    {
        pictureOnFailure("vantle-fresh-e2e");
        quit();
        rig.stopDaemon();
        ThisComputer::pointAt({});
        DaemonReleaseSource::setLoader({});
        AgentPackages::replace({});
        forgetProfile();
        qputenv("HOME", savedHome);
        expectNoWarnings();
    }

    // Starts the app as the program does, over its stores read from the profile.
    void start() { AppWindowTest::start(QSize(1400, 900)); }
    // The app quits as the program does when it ends: the delegate hears it, then everything goes.
    void quit()
    {
        if (!shell)
            return;
        shell->delegate().applicationWillTerminate();
        shell.reset();
        main.setWindow(nullptr);
        view_test::drain();
    }
    // Opens the menu of the sidebar's row for the server and chooses `entry`.
    bool chooseOnServer(const QString &entry)
    {
        QQuickItem *row = main.itemWithText(QStringLiteral("serverName"), QStringLiteral("This Computer"));
        if (!row) {
            // A window too narrow for the sidebar beside the chat and its pane has put it away: it
            // comes over the chat with its shortcut.
            main.press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
            main.frame();
            row = main.itemWithText(QStringLiteral("serverName"), QStringLiteral("This Computer"));
        }
        if (!main.click(row, Qt::RightButton))
            return false;
        main.frame();
        return main.click(QStringLiteral("entry:") + entry);
    }
    void typeKeys(QQuickItem *target, const QString &text)
    {
        for (const QChar c : text) {
            const int key = c == QLatin1Char('\r') ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &release);
        }
    }
    TerminalView *paneTerminal() const
    {
        return qobject_cast<TerminalView *>(
            WindowDriver::within(main.item(QStringLiteral("paneTerminal")), QStringLiteral("terminalView")));
    }
    // The cell of a Files pane's table that shows `name`.
    static QQuickItem *cellShowing(QQuickItem *pane, const QString &name)
    {
        QQuickItem *table = WindowDriver::within(pane, QStringLiteral("paneTable"));
        if (!table)
            return nullptr;
        const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (item->isVisible() && item->property("display").toString() == name && item->property("column").toInt() == 0)
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = find(child))
                    return found;
            return nullptr;
        };
        return find(table);
    }
    // The "+" of the chat's tab tray (on its own while the pane is narrow) opens its menu.
    bool openNewMenu()
    {
        QQuickItem *plus = main.item(QStringLiteral("trayPlus"));
        if (!main.click(plus ? plus : main.item(QStringLiteral("trayPlusOnly"))))
            return false;
        main.frame();
        return main.isShown(QStringLiteral("trayNew:showFiles"));
    }
    // The first shown item whose objectName starts with `prefix` and whose tab is of `kind`
    // ("terminal", "files", "browser").
    QQuickItem *tabItem(const QString &prefix, const QString &kind) const
    {
        QQuickItem *tab = nullptr;
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (tab || !item->isVisible())
                return;
            if (item->objectName().startsWith(prefix)
                && item->property("tabData").toMap().value(QStringLiteral("kind")).toString() == kind)
                tab = item;
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(main.window()->contentItem()->parentItem() ? main.window()->contentItem()->parentItem()
                                                        : main.window()->contentItem());
        return tab;
    }
    // Brings the chat's tab of `kind` to the front: from the tray, or from the "+" menu while the
    // pane is too narrow for the tray's tabs.
    bool bringTabToFront(const QString &kind)
    {
        if (QQuickItem *tab = tabItem(QStringLiteral("trayTab:"), kind))
            return main.click(tab);
        return openNewMenu() && main.click(tabItem(QStringLiteral("trayNew:tab:"), kind));
    }
};

TEST_F(FreshMachineExchangeTest, FromAddingThisComputerToAnAgentAtWorkAndBackAfterARestart)
{
    if (!rig.start())
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    // This computer's sshd is the loopback one; the account Set Up installs for is the throwaway one.
    ThisComputer::pointAt([this] {
        return ThisComputer{QStringLiteral("This Computer"), rig.sshd->host(), QString::number(rig.sshd->port()),
                            rig.account.name()};
    });
    const QByteArray notes = "the chat's notes\n\x01\x02 bytes\n";
    ASSERT_TRUE(rig.putFile(QStringLiteral("notes.txt"), notes));
    // The agent's script lies in the account's home folder, which a confined agent still sees.
    const QString script = QStringLiteral(".agent-script.json");
    ASSERT_TRUE(rig.putFile(script, QJsonDocument(freshMachineScript()).toJson()));
    AgentPackages::replace({{QStringLiteral("claude"), QStringLiteral("Claude"),
                             setup_rig::packClaudeStandIn(packages, rig.sshd->homeFolder() + QLatin1Char('/') + script),
                             QStringLiteral("claude-stand-in")}});
    // A web server of the server's on a port no list names for the web (as an agent's dev server
    // picks one): its forward opens in the browser all the same.
    testing_support::LoopbackWeb web({4321, 4322, 7357, 0});
    ASSERT_NO_FATAL_FAILURE(start());

    // ---- Add This Computer: the host key is shown and pinned, the password logs in once and this
    // device's key goes in.
    ASSERT_NE(main.waitFor(QStringLiteral("addFirstServer")), nullptr);
    ASSERT_TRUE(main.click(QStringLiteral("addFirstServer")));
    ASSERT_NE(main.waitFor(QStringLiteral("detailsStep")), nullptr);
    // Its SSH server is off at first: the guide says how to turn it on, and goes on by itself once
    // it answers.
    rig.sshd->stop();
    ASSERT_TRUE(main.click(QStringLiteral("addThisMac")));
    QQuickItem *guide = main.waitFor(QStringLiteral("remoteLoginGuide"), freshWait);
    ASSERT_NE(guide, nullptr) << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    EXPECT_TRUE(WindowDriver::allText(guide).contains(QStringLiteral("sudo systemctl enable --now ssh")))
        << WindowDriver::allText(guide).toStdString();
    rig.sshd->restart();
    ASSERT_NE(main.waitFor(QStringLiteral("identityStep"), freshWait), nullptr)
        << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    EXPECT_FALSE(main.isShown(QStringLiteral("remoteLoginGuide")));
    const QString fingerprint = *sshKeyFingerprint(rig.sshd->hostKey());
    EXPECT_TRUE(
        WindowDriver::allText(main.item(QStringLiteral("hostFingerprint"))).remove(QLatin1Char('\n')).contains(fingerprint));
    ASSERT_EQ(WindowDriver::textOf(main.item(QStringLiteral("confirm"))), QStringLiteral("It Matches"));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    ASSERT_NE(main.waitFor(QStringLiteral("passwordField"), freshWait), nullptr);
    ASSERT_TRUE(
        eventually([&] { return WindowDriver::textOf(main.item(QStringLiteral("confirm"))) == QStringLiteral("Install Key"); }));
    ASSERT_TRUE(main.type(QStringLiteral("passwordField"), rig.account.password()));
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("confirm"))->isEnabled(); }));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    ASSERT_NE(main.waitFor(QStringLiteral("useStep"), freshWait), nullptr)
        << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    const QString progress = WindowDriver::allText(main.item(QStringLiteral("progress")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Logged in with the password"))) << progress.toStdString();
    const ManagedKey device = *app().sshKeys().deviceKey();
    EXPECT_TRUE(progress.contains("Logged in with " + device.name)) << progress.toStdString();
    EXPECT_TRUE(bytesOf(rig.sshd->authorizedKeysPath()).contains(device.publicLine.section(QLatin1Char(' '), 1, 1).toUtf8()));
    ASSERT_EQ(app().store().servers().size(), 1);
    const Server server = app().store().servers().first();
    EXPECT_EQ(server.hostKey, rig.sshd->hostKey());

    // ---- Continue to Set Up: the plan installs the daemon and the agent; the Admin step (sudo)
    // is left for later, and the sheet ends with chats working.
    ASSERT_TRUE(main.click(QStringLiteral("useWithAI")));
    ASSERT_EQ(WindowDriver::textOf(main.item(QStringLiteral("confirm"))), QStringLiteral("Continue to Set Up"));
    QElapsedTimer setUpTime;
    setUpTime.start();
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    QQuickItem *sheet = main.waitFor(QStringLiteral("setUpSheet"), freshWait);
    ASSERT_NE(sheet, nullptr);
    const auto inSheet = [&](const QString &name) { return WindowDriver::within(main.item(QStringLiteral("setUpSheet")), name); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet(QStringLiteral("planSection")) != nullptr; }, freshWait))
        << WindowDriver::allText(main.item(QStringLiteral("setUpSheet"))).toStdString();
    const QString plan = WindowDriver::allText(inSheet(QStringLiteral("planSection")));
    EXPECT_TRUE(plan.contains(QStringLiteral("Install the Vantle Daemon"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("Install Claude"))) << plan.toStdString();
    if (inSheet(QStringLiteral("useDifferentPassword"))) {
        ASSERT_TRUE(main.click(inSheet(QStringLiteral("useDifferentPassword"))));
    }
    ASSERT_TRUE(main.click(inSheet(QStringLiteral("confirmButton"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet(QStringLiteral("doneSection")) != nullptr; }, 120000))
        << WindowDriver::allText(main.item(QStringLiteral("setUpSheet"))).toStdString();
    for (QQuickItem *symbol : main.shown(QStringLiteral("resultSymbol")))
        EXPECT_NE(symbol->property("name").toString(), QStringLiteral("xmark.octagon.fill"))
            << WindowDriver::allText(inSheet(QStringLiteral("doneSection"))).toStdString();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.state().is(Kind::connected); }, freshWait)) << c.state().text.toStdString();
    ASSERT_TRUE(main.click(inSheet(QStringLiteral("cancelButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));

    // ---- A new chat with the agent: the reply streams in with a command and an edit.
    ASSERT_TRUE(chooseOnServer(QStringLiteral("newChat")));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field"))) != nullptr; },
        freshWait));
    ASSERT_TRUE(main.typeInto(input, QStringLiteral("Show me the change")));
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("send")) && main.item(QStringLiteral("send"))->isEnabled(); }));
    ASSERT_TRUE(main.click(QStringLiteral("send")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repliesShown(main).contains(QStringLiteral("the command to try")); }, freshWait))
        << repliesShown(main).toStdString();
    std::fprintf(stderr, "[ figure ] Continue to Set Up to a streaming chat: %lld ms\n",
                 static_cast<long long>(setUpTime.elapsed()));
    QQuickItem *code = nullptr;
    ASSERT_TRUE(eventually([&] {
        code = main.itemWithText(QStringLiteral("codeText"), QStringLiteral("echo ran-$((6*7))"));
        return code != nullptr;
    })) << repliesShown(main).toStdString();
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("toolHeader")); }));
    ASSERT_TRUE(main.click(QStringLiteral("toolHeader")));
    ASSERT_NE(main.waitFor(QStringLiteral("diff0")), nullptr);
    // The card shows the file's name at once; the lines of the difference come once worked out.
    const auto diff = [&] { return WindowDriver::allText(main.item(QStringLiteral("diff0"))); };
    EXPECT_TRUE(eventually([&] { return diff().contains(QStringLiteral("hello, world")); })) << diff().toStdString();

    // The agent asks to run the tests: allowed from its card, signed by this device.
    QQuickItem *allow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (allow = WindowDriver::within(main.item(QStringLiteral("approvalOpen")), QStringLiteral("option-allow")))
                != nullptr;
        },
        freshWait));
    EXPECT_TRUE(WindowDriver::allText(main.item(QStringLiteral("approvalOpen"))).contains(QStringLiteral("Run the tests")));
    // The reply so far shows while the agent waits for the answer.
    EXPECT_TRUE(repliesShown(main).contains(QStringLiteral("And the edit:"))) << repliesShown(main).toStdString();
    EXPECT_FALSE(repliesShown(main).contains(QStringLiteral("All done.")));
    ASSERT_TRUE(main.click(allow));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("approvalOutcome")); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repliesShown(main).contains(QStringLiteral("All done.")); }, freshWait))
        << repliesShown(main).toStdString();
    EXPECT_TRUE(repliesShown(main).contains(QStringLiteral("permission: selected allow"))) << repliesShown(main).toStdString();
    ASSERT_TRUE(app().selection());
    const QString chatID = app().selection()->sessionID;
    const QString reply = testing_support::awaitGuarded(
        c.sendText(QStringLiteral("session.history"),
                   QString::fromUtf8(QJsonDocument(QJsonObject{{"session_id", chatID}, {"before_seq", 0}, {"limit", 200}})
                                         .toJson(QJsonDocument::Compact))));
    QStringList resolved;
    for (const QJsonValue &stored : QJsonDocument::fromJson(reply.toUtf8()).object().value("events").toArray()) {
        const QJsonObject event = stored.toObject().value("event").toObject();
        if (event.value("type") == QLatin1String("approval_resolved"))
            resolved << event.value("option_id").toString() + QLatin1Char('/') + event.value("device_id").toString();
    }
    ASSERT_TRUE(c.approvalKey());
    EXPECT_EQ(resolved, QStringList{QStringLiteral("allow/") + c.approvalKey()->deviceID}) << reply.toStdString();

    // A turn that keeps working is stopped.
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("send")) && !main.isShown(QStringLiteral("stop")); }));
    ASSERT_TRUE(main.typeInto(WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field")),
                              QStringLiteral("Keep working")));
    ASSERT_TRUE(main.click(QStringLiteral("send")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repliesShown(main).contains(QStringLiteral("Working on it")); }, freshWait));
    ASSERT_TRUE(main.click(main.waitFor(QStringLiteral("stop"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isShown(QStringLiteral("send")) && !main.isShown(QStringLiteral("stop")); },
                                freshWait));

    // ---- Run in Terminal from the reply: a terminal opens beside the chat with the command typed.
    code = main.itemWithText(QStringLiteral("codeText"), QStringLiteral("echo ran-$((6*7))"));
    ASSERT_NE(code, nullptr);
    QQuickItem *block = code;
    while (block && !WindowDriver::within(block, QStringLiteral("codeRun")))
        block = block->parentItem();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(main.click(WindowDriver::within(block, QStringLiteral("codeRun"))));
    TerminalView *terminal = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (terminal = paneTerminal()) != nullptr; }, freshWait));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return terminalScreen(*terminal).contains(QStringLiteral("echo ran-$((6*7))")); }, freshWait))
        << terminalScreen(*terminal).toStdString();
    if (!terminalScreen(*terminal).contains(QStringLiteral("ran-42")))
        typeKeys(terminal, QStringLiteral("\r"));
    ASSERT_TRUE(eventually([&] { return terminalScreen(*terminal).contains(QStringLiteral("ran-42")); }))
        << terminalScreen(*terminal).toStdString();


    // ---- Files beside the chat: the chat's folder, and a file of it copied to this computer.
    ASSERT_TRUE(openNewMenu());
    ASSERT_TRUE(main.click(main.waitFor(QStringLiteral("trayNew:showFiles"), 5000)));
    const auto serverFiles = [&] {
        return WindowDriver::within(main.item(QStringLiteral("chatPaneView")), QStringLiteral("rightPane"));
    };
    QQuickItem *notesRow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notesRow = cellShowing(serverFiles(), QStringLiteral("notes.txt"))) != nullptr; },
                                freshWait))
        << (serverFiles() ? WindowDriver::allText(serverFiles()).toStdString() : std::string("no Files tab"));
    EXPECT_TRUE(WindowDriver::allText(WindowDriver::within(serverFiles(), QStringLiteral("pathBar")))
                    .contains(QFileInfo(rig.sshd->homeFolder()).fileName()))
        << WindowDriver::allText(WindowDriver::within(serverFiles(), QStringLiteral("pathBar"))).toStdString();
    ASSERT_TRUE(main.click(notesRow));
    QQuickItem *download = nullptr;
    ASSERT_TRUE(eventually([&] {
        download = WindowDriver::within(main.item(QStringLiteral("chatPaneView")), QStringLiteral("action_download"));
        return download && download->isEnabled();
    })) << WindowDriver::allText(WindowDriver::within(main.item(QStringLiteral("chatPaneView")), QStringLiteral("actionBar")))
               .toStdString();
    ASSERT_TRUE(main.click(download));
    const QString downloaded = home.filePath(QStringLiteral("Downloads/notes.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesOf(downloaded) == notes; }, freshWait)) << bytesOf(downloaded).toStdString();

    // ---- A port forward of a web server on the server, opened from its page.
    const quint16 localPort = freeLocalPort();
    ASSERT_NE(localPort, 0);
    ASSERT_TRUE(chooseOnServer(QStringLiteral("newForward")));
    QQuickItem *editor = main.waitFor(QStringLiteral("forwardEditor"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(main.typeInto(WindowDriver::within(editor, QStringLiteral("portField0")), QString::number(web.port())));
    ASSERT_TRUE(main.typeInto(WindowDriver::within(main.item(QStringLiteral("forwardEditor")), QStringLiteral("portField1")),
                              QString::number(localPort)));
    QQuickItem *startWithApp = WindowDriver::within(main.item(QStringLiteral("forwardEditor")),
                                                    QStringLiteral("startWithAppSwitch"));
    ASSERT_NE(startWithApp, nullptr);
    if (!startWithApp->property("checked").toBool()) {
        ASSERT_TRUE(main.click(startWithApp));
    }
    QQuickItem *save = WindowDriver::within(main.item(QStringLiteral("forwardEditor")), QStringLiteral("confirmButton"));
    ASSERT_TRUE(eventually([&] { return save->isEnabled(); }));
    ASSERT_TRUE(main.click(save));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("forwardEditor")); }));
    QQuickItem *open = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (open = main.item(QStringLiteral("openButton"))) && open->isEnabled(); }, freshWait))
        << WindowDriver::allText(main.item(QStringLiteral("forwardPage"))).toStdString();
    ASSERT_TRUE(main.click(open));
    // The browser goes there once a page answered through the forward.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, freshWait)) << "Open in Browser opened nothing";
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl opened = browser.opened.first();
    EXPECT_EQ(opened.port(), localPort) << opened.toString().toStdString();
    const int servedBefore = web.served();
    const testing_support::WebReply through = testing_support::getThrough(quint16(opened.port()), "/bytes/4096");
    EXPECT_TRUE(through.intact && through.bodyBytes == 4096) << through.status;
    EXPECT_GT(web.served(), servedBefore);

    // ---- The chat is chosen again, with its terminal in front, and the app quits.
    ASSERT_TRUE(main.click(main.item(QStringLiteral("chatRow"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repliesShown(main).contains(QStringLiteral("All done.")); }, freshWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bringTabToFront(QStringLiteral("terminal")); }, freshWait));
    ASSERT_TRUE(eventually([&] { return paneTerminal() != nullptr; }));
    quit();
    EXPECT_FALSE(testing_support::getThrough(localPort, "/bytes/16").intact);

    // ---- Started again on the same profile: the chat, its pane, the terminal with its output (the
    // daemon kept it) and the forward come back.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return repliesShown(main).contains(QStringLiteral("All done.")); }, freshWait))
        << repliesShown(main).toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TerminalView *again = paneTerminal();
            return again && terminalScreen(*again).contains(QStringLiteral("ran-42"));
        },
        freshWait))
        << (paneTerminal() ? terminalScreen(*paneTerminal()).toStdString() : std::string("no terminal beside the chat"));
    // The sidebar lists the forward as on (over the chat and its pane when the window has no room
    // for it beside them).
    if (!main.isShown(QStringLiteral("forwardsGroup"))) {
        main.press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        main.frame();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.isShown(QStringLiteral("forwardsOnDot")); }, freshWait))
        << WindowDriver::allText(main.item(QStringLiteral("forwardsGroup"))).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testing_support::getThrough(localPort, "/bytes/4096").intact; }, freshWait));
}

} // namespace

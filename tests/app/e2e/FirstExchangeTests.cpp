// The first whole exchange through the window, as a person has it: the real app starts with no
// saved servers, a server is added with the wizard against a loopback sshd with vantled behind
// it (its echo runtime plays the agent), a chat is opened, a message with an attachment is sent and its reply streams in, an
// approval and a question are answered, a turn is stopped, and the chat is renamed and archived
// from its menu. What each step leaves is read from the window itself.

#include "AppWindowTest.h"
#include "SshServer.h"
#include "VantledProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/keys/SshKeys.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::eventually;
using testing_support::SshServer;
using testing_support::ThrowawayAccount;
using testing_support::VantledProcess;
using Kind = ServerConnection::State::Kind;

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether `word` in a reply's text view is drawn strong (heavier than the text around it).
bool drawnStrong(QQuickItem *view, const QString &word)
{
    auto *document = view ? view->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    if (!document)
        return false;
    for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().text().contains(word) && fragment.fragment().charFormat().fontWeight() > QFont::Normal)
                return true;
    return false;
}

class FirstExchangeTest : public AppWindowTest {
protected:
    void TearDown() override
    {
        // A failed step leaves a picture of the window to look at.
        pictureOnFailure("vantle-e2e");
        AppWindowTest::TearDown();
    }
    // Every item of the transcript with this objectName, in order.
    QList<QQuickItem *> rows(const QString &objectName) const { return main.shown(objectName); }
    // The chat's row in the sidebar, found by its title.
    QQuickItem *chatRow(const QString &title) const { return main.itemWithText(QStringLiteral("chatRow"), title); }
    // Opens the chat row's menu with a right click and chooses `entry`.
    bool choose(const QString &title, const QString &entry)
    {
        if (!main.click(chatRow(title), Qt::RightButton))
            return false;
        main.frame();
        return main.click(QStringLiteral("entry:") + entry);
    }
};

// An sshd that takes the throwaway account's password, with vantled on the socket its logins are
// pointed at, reachable by that account.
struct PasswordRig {
    ThrowawayAccount account;
    std::unique_ptr<SshServer> sshd;
    std::unique_ptr<VantledProcess> daemon;

    bool start()
    {
        if (!account.isReady())
            return false;
        SshServer::Options options;
        options.passwordLogins = true;
        sshd = std::make_unique<SshServer>(options);
        daemon = std::make_unique<VantledProcess>(sshd->daemonSocketPath());
        const uid_t uid = ::getpwnam(account.name().toLocal8Bit().constData())->pw_uid;
        return ::chmod(sshd->folder().toLocal8Bit().constData(), 0711) == 0
            && ::chmod(sshd->daemonSocketPath().toLocal8Bit().constData(), 0777) == 0
            && ::chown(sshd->homeFolder().toLocal8Bit().constData(), uid, 0) == 0
            && ::chown((sshd->homeFolder() + "/.ssh").toLocal8Bit().constData(), uid, 0) == 0
            && ::chown(sshd->authorizedKeysPath().toLocal8Bit().constData(), uid, 0) == 0;
    }
};

TEST_F(FirstExchangeTest, FromAddingAServerToArchivingAChat)
{
    PasswordRig rig;
    if (!rig.start())
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());

    // No servers yet: the sidebar says so and offers to add one.
    ASSERT_NE(main.waitFor(QStringLiteral("addFirstServer")), nullptr);
    ASSERT_TRUE(main.click(QStringLiteral("addFirstServer")));
    ASSERT_NE(main.waitFor(QStringLiteral("detailsStep")), nullptr);

    // The server's details, typed into the sheet.
    ASSERT_TRUE(main.type(QStringLiteral("nameField"), QStringLiteral("Loopback")));
    ASSERT_TRUE(main.type(QStringLiteral("hostField"), rig.sshd->host()));
    ASSERT_TRUE(main.type(QStringLiteral("portField"), QString::number(rig.sshd->port())));
    ASSERT_TRUE(main.type(QStringLiteral("userField"), rig.account.name()));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));

    // The host's identity is shown before anything is sent, and pinned once it matches.
    ASSERT_NE(main.waitFor(QStringLiteral("identityStep")), nullptr)
        << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    const QString fingerprint = *sshKeyFingerprint(rig.sshd->hostKey());
    EXPECT_TRUE(
        WindowDriver::allText(main.item(QStringLiteral("hostFingerprint"))).remove(QLatin1Char('\n')).contains(fingerprint))
        << WindowDriver::allText(main.item(QStringLiteral("hostFingerprint"))).toStdString();
    EXPECT_EQ(WindowDriver::textOf(main.item(QStringLiteral("confirm"))), QStringLiteral("It Matches"));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));

    // The server takes only the password: it is typed, and this device's key goes in.
    ASSERT_NE(main.waitFor(QStringLiteral("passwordField")), nullptr);
    ASSERT_TRUE(
        eventually([&] { return WindowDriver::textOf(main.item(QStringLiteral("confirm"))) == QStringLiteral("Install Key"); }));
    ASSERT_TRUE(main.type(QStringLiteral("passwordField"), rig.account.password()));
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("confirm"))->isEnabled(); }));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    ASSERT_NE(main.waitFor(QStringLiteral("useStep"), 60000), nullptr)
        << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    const QString progress = WindowDriver::allText(main.item(QStringLiteral("progress")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Logged in with the password"))) << progress.toStdString();
    const ManagedKey device = *app().sshKeys().deviceKey();
    EXPECT_TRUE(progress.contains("Logged in with " + device.name)) << progress.toStdString();
    EXPECT_TRUE(fileText(rig.sshd->authorizedKeysPath()).contains(device.publicLine.section(QLatin1Char(' '), 1, 1).toUtf8()));

    // The server is for agents; the sheet closes.
    ASSERT_TRUE(main.click(QStringLiteral("useWithAI")));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("addServer")); }));

    // Saved with its host key pinned, and shown connected in the sidebar.
    ASSERT_EQ(app().store().servers().size(), 1);
    const Server server = app().store().servers().first();
    EXPECT_EQ(server.name, QStringLiteral("Loopback"));
    EXPECT_EQ(server.hostKey, rig.sshd->hostKey());
    EXPECT_TRUE(eventually([&] { return app().connection(server.id).state().is(Kind::connected); }))
        << app().connection(server.id).state().text.toStdString();
    EXPECT_NE(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Loopback")), nullptr);
    EXPECT_FALSE(main.isShown(QStringLiteral("addFirstServer")));

    // The Set Up sheet follows for the new server, with Claude chosen; it is closed.
    QQuickItem *setUp = main.waitFor(QStringLiteral("setUpSheet"), 5000);
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(WindowDriver::textOf(WindowDriver::within(setUp, QStringLiteral("title"))), QStringLiteral("Set Up Loopback"));
    ASSERT_TRUE(main.click(WindowDriver::within(setUp, QStringLiteral("cancelButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));

    // A chat started on the server shows in the sidebar and opens in the window.
    const QJsonObject made = call(server.id, QStringLiteral("session.create"),
                                  {{"agent", "claude"}, {"cwd", rig.sshd->homeFolder()}, {"title", "First exchange"}});
    const QString chatID = made.value("session").toObject().value("id").toString();
    ASSERT_FALSE(chatID.isEmpty()) << QJsonDocument(made).toJson().toStdString();
    ASSERT_TRUE(eventually([&] { return chatRow(QStringLiteral("First exchange")) != nullptr; }));
    ASSERT_TRUE(main.click(chatRow(QStringLiteral("First exchange"))));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(eventually(
        [&] { return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field"))); }));

    // A file dropped on the composer shows in its strip; the message goes with it.
    QFile notes(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("the notes\n");
    notes.close();
    EXPECT_TRUE(main.dropFiles(main.item(QStringLiteral("inputBox")), {QUrl::fromLocalFile(notes.fileName())}));
    ASSERT_TRUE(eventually([&] {
        return WindowDriver::allText(main.item(QStringLiteral("fileStrip"))).contains(QStringLiteral("notes.txt"));
    })) << WindowDriver::allText(main.item(QStringLiteral("inputBox"))).toStdString();
    ASSERT_TRUE(main.typeInto(input, QStringLiteral("Please **check** the notes")));
    ASSERT_TRUE(main.click(QStringLiteral("send")));

    // The message shows with its file, and the reply streams in formatted.
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("userMessage")); }));
    EXPECT_TRUE(WindowDriver::allText(main.item(QStringLiteral("userMessage"))).contains(QStringLiteral("notes.txt")))
        << WindowDriver::allText(main.item(QStringLiteral("userMessage"))).toStdString();
    QQuickItem *reply = nullptr;
    ASSERT_TRUE(eventually([&] {
        reply = main.item(QStringLiteral("replyText"));
        return replyText(reply).contains(QStringLiteral("You said: Please check the notes."));
    })) << replyText(reply).toStdString();
    EXPECT_TRUE(drawnStrong(reply, QStringLiteral("check")));
    EXPECT_TRUE(eventually([&] { return main.isShown(QStringLiteral("send")) && !main.isShown(QStringLiteral("stop")); }));

    // An approval the agent asks for is answered from its card, signed by this device.
    call(server.id, QStringLiteral("test.request_approval"),
         {{"session_id", chatID},
          {"approval_id", "ap1"},
          {"title", "Run the tests"},
          {"action_hash", "h1"},
          {"signature_required", true}});
    QQuickItem *allow = nullptr;
    ASSERT_TRUE(eventually([&] {
        return (allow = WindowDriver::within(main.item(QStringLiteral("approvalOpen")), QStringLiteral("option-allow")));
    }));
    EXPECT_TRUE(WindowDriver::allText(main.item(QStringLiteral("approvalOpen"))).contains(QStringLiteral("Run the tests")));
    ASSERT_TRUE(main.click(allow));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("approvalOutcome")); }));
    // The daemon checked the signature and recorded the answer as this device's.
    const QJsonArray history = call(server.id, QStringLiteral("session.history"),
                                    {{"session_id", chatID}, {"before_seq", 0}, {"limit", 100}})
                                   .value("events")
                                   .toArray();
    QStringList resolved;
    for (const QJsonValue &stored : history) {
        const QJsonObject event = stored.toObject().value("event").toObject();
        if (event.value("type") == QLatin1String("approval_resolved"))
            resolved.append(event.value("option_id").toString() + QLatin1Char('/') + event.value("device_id").toString());
    }
    ASSERT_TRUE(app().connection(server.id).approvalKey());
    EXPECT_EQ(resolved, QStringList{QStringLiteral("allow/") + app().connection(server.id).approvalKey()->deviceID});

    // A question is answered from its card.
    call(server.id, QStringLiteral("test.ask_question"), {{"session_id", chatID}, {"question_id", "q1"}});
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("questionOpen")); }));
    EXPECT_TRUE(WindowDriver::allText(main.item(QStringLiteral("questionOpen"))).contains(QStringLiteral("Which folder?")));
    ASSERT_TRUE(main.click(WindowDriver::within(main.item(QStringLiteral("questionOpen")), QStringLiteral("submitButton"))));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("questionClosed")); }));

    // A turn that keeps running is stopped.
    call(server.id, QStringLiteral("test.hold_turns"), {{"on", true}});
    ASSERT_TRUE(main.typeInto(input, QStringLiteral("Keep going")));
    ASSERT_TRUE(main.click(QStringLiteral("send")));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("stop")); }));
    ASSERT_TRUE(main.click(QStringLiteral("stop")));
    EXPECT_TRUE(eventually([&] {
        return !call(server.id, QStringLiteral("test.flow"), {{"session_id", chatID}}).value("working").toBool()
            && !main.isShown(QStringLiteral("stop"));
    }));
    call(server.id, QStringLiteral("test.hold_turns"), {{"on", false}});

    // Renamed from the chat's menu in the sidebar.
    ASSERT_TRUE(choose(QStringLiteral("First exchange"), QStringLiteral("Rename\u2026")));
    QQuickItem *rename = main.waitFor(QStringLiteral("renameAlert"));
    ASSERT_NE(rename, nullptr);
    ASSERT_TRUE(main.typeInto(WindowDriver::within(rename, QStringLiteral("field")), QStringLiteral("Checked notes")));
    ASSERT_TRUE(main.click(WindowDriver::within(rename, QStringLiteral("renameButton"))));
    ASSERT_TRUE(eventually([&] { return chatRow(QStringLiteral("Checked notes")) != nullptr; }));
    EXPECT_EQ(chatRow(QStringLiteral("First exchange")), nullptr);

    // Archived from the same menu: it leaves the server's chats.
    ASSERT_TRUE(choose(QStringLiteral("Checked notes"), QStringLiteral("Archive")));
    ASSERT_TRUE(eventually([&] { return chatRow(QStringLiteral("Checked notes")) == nullptr; }));
    EXPECT_TRUE(eventually([&] {
        const QList<SessionInfo> &archived = app().connection(server.id).archived();
        return std::any_of(archived.cbegin(), archived.cend(), [&](const SessionInfo &chat) { return chat.id == chatID; });
    }));
}

} // namespace

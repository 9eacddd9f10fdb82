// The chat actions end to end: the app model made by the app entry's builder, logged in over a
// real sshd on loopback to the test daemon, one window's action host raising every action on a
// chat, and the Chat Settings sheet changing the live chat, each change arriving as the daemon
// reports it.

#include "GuardedTask.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "chat/screens/ChatCredentials.h"
#include "chat/screens/SessionActionHost.h"
#include "chat/screens/SessionMenu.h"
#include "chat/screens/SessionSettings.h"
#include "chat/session/SessionModel.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "connection/ServerConnection.h"
#include "files/FolderPicker.h"
#include "servers/ServerStore.h"
#include "usage/UsageStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using StateKind = ServerConnection::State::Kind;
using testing_support::eventually;
using namespace SessionActions;

// Every log line written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { *s_lines << text; });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous;
};

const QString secret = QStringLiteral("sk-live-secret-value-4242");

class ActionsLiveTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    testing_support::SshServer sshd;
    testing_support::TestDaemonProcess daemon{QStringList{}, sshd.daemonSocketPath()};
    std::unique_ptr<AppModel> app;
    QPointer<ServerConnection> c;
    Server record;

    void SetUp() override
    {
        time.clock.setNow(Date::fromUnix(double(QDateTime::currentSecsSinceEpoch())));
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
        record.name = QStringLiteral("Loopback");
        record.host = sshd.host();
        record.port = sshd.port();
        record.user = testing_support::SshServer::currentUser();
        record.hostKey = sshd.hostKey();
        QDir().mkpath(AppPaths::appSupport());
        QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{record.toJson()}).toJson());
        file.close();
        // One OpenAI key on this device.
        ApiKeyVault::store(secret, QStringLiteral("sha256:device"));
        ApiKeyVault::saveIndex(QJsonDocument(QJsonObject{{"keys",
                                                          QJsonArray{QJsonObject{{"fingerprint", "sha256:device"},
                                                                                 {"label", "Work"},
                                                                                 {"envName", "OPENAI_API_KEY"},
                                                                                 {"last4", "4242"},
                                                                                 {"addedAt", json::write(Date{})}}}},
                                                         {"defaults", QJsonObject{}}})
                                   .toJson());

        app = VantleApp::makeModel();
        c = app->existingConnection(record.id);
        ASSERT_TRUE(c);
        sshd.authorize(app->deviceKeyLine());
        app->connectAll();
        ASSERT_TRUE(eventually([&] { return c->state().is(StateKind::connected); })) << c->state().text.toStdString();
        call(QStringLiteral("test.set_agents"),
             {{"agents",
               QJsonArray{QJsonObject{{"id", "claude"},
                                      {"name", "Claude Code"},
                                      {"installed", true},
                                      {"ready", true},
                                      {"credential", "not_needed"}},
                          QJsonObject{{"id", "opencode"},
                                      {"name", "OpenCode"},
                                      {"installed", true},
                                      {"ready", true},
                                      {"keys", QJsonArray{"OPENAI_API_KEY"}},
                                      {"credential", "api_key"}}}},
              {"options",
               QJsonObject{{"claude",
                            QJsonArray{QJsonObject{{"id", "effort"},
                                                   {"name", "Effort"},
                                                   {"type", "select"},
                                                   {"category", "thought_level"},
                                                   {"current_value", "low"},
                                                   {"options",
                                                    QJsonArray{QJsonObject{{"value", "low"}, {"name", "Low"}},
                                                               QJsonObject{{"value", "high"}, {"name", "High"}}}}}}},
                           {"opencode", QJsonArray{}}}}});
        testing_support::awaitGuarded(c->refresh());
    }
    void TearDown() override
    {
        app.reset();
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    QJsonObject call(const QString &method, const QJsonObject &params)
    {
        const QString reply = testing_support::awaitGuarded(
            c->sendText(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(reply.toUtf8()).object();
    }
    QString newChat(const QString &title)
    {
        const QJsonObject made = call(QStringLiteral("session.create"),
                                      {{"agent", "claude"}, {"cwd", sshd.homeFolder()}, {"title", title}});
        const QString id = made.value("session").toObject().value("id").toString();
        EXPECT_TRUE(eventually([&] { return listed(id).has_value(); }));
        return id;
    }
    std::optional<SessionInfo> listed(const QString &id) const
    {
        for (const SessionInfo &s : c->sessions())
            if (s.id == id)
                return s;
        return std::nullopt;
    }
    bool archived(const QString &id) const
    {
        for (const SessionInfo &s : c->archived())
            if (s.id == id)
                return true;
        return false;
    }
};

TEST_F(ActionsLiveTest, EveryActionOnAChatReachesTheDaemonAndComesBack)
{
    SessionActionHost host(*app);
    const QString id = newChat(QStringLiteral("Draft plan"));
    const SessionSelection chat{record.id, id};

    // Rename.
    host.raise(Rename{chat, QStringLiteral("Draft plan")});
    EXPECT_EQ(host.newTitle(), QStringLiteral("Draft plan"));
    host.setNewTitle(QStringLiteral(" Release plan "));
    host.confirm();
    ASSERT_TRUE(eventually([&] { return listed(id)->title == QStringLiteral("Release plan"); }));

    // Mark unread, then read again.
    host.markRead(chat, false);
    ASSERT_TRUE(eventually([&] { return listed(id)->unread == true; }));
    const auto menu = SessionMenu::entries(*app, chat, true, true);
    const auto read = std::find_if(menu.begin(), menu.end(),
                                   [](const SessionMenuEntry &e) { return e.title == QStringLiteral("Mark as Read"); });
    ASSERT_NE(read, menu.end());
    host.perform(*read);
    ASSERT_TRUE(eventually([&] { return listed(id)->unread == false; }));

    // Fork: the new chat opens in the main window.
    host.raise(Fork{chat});
    ASSERT_TRUE(eventually([&] { return app->selection() && app->selection()->sessionID != id; }));
    const QString forked = app->selection()->sessionID;
    EXPECT_TRUE(listed(forked).has_value());
    EXPECT_EQ(listed(forked)->forkedFrom, id);

    // Switch agent, confirmed in the dialog.
    host.raise(SwitchAgent{AgentSwitch{chat, c->agents().at(1), {}, std::nullopt, std::nullopt}});
    ASSERT_TRUE(host.pendingSwitch().has_value());
    ASSERT_TRUE(eventually([&] { return host.switchPrompt().buttons.size() == 2; }));
    EXPECT_EQ(host.switchPrompt().buttons.at(0).title, QStringLiteral("Switch to OpenCode"));
    host.chooseSwitchButton(0);
    ASSERT_TRUE(eventually([&] { return listed(id)->agent == QStringLiteral("opencode"); }));
    EXPECT_FALSE(host.problem().has_value());

    // Archive an idle chat (no question), restore it, then delete it for good.
    host.raise(Archive{chat, false});
    ASSERT_TRUE(eventually([&] { return archived(id) && !listed(id); }));
    host.raise(Restore{chat});
    ASSERT_TRUE(eventually([&] { return listed(id).has_value() && !archived(id); }));
    host.raise(DeleteChat{chat, QStringLiteral("Release plan")});
    EXPECT_EQ(host.dialog().title, QStringLiteral("Delete \u201CRelease plan\u201D?"));
    host.confirm();
    ASSERT_TRUE(eventually([&] { return !listed(id) && !archived(id); }));
    EXPECT_FALSE(host.problem().has_value());

    // An archived chat deleted from the archive.
    host.raise(Archive{SessionSelection{record.id, forked}, false});
    ASSERT_TRUE(eventually([&] { return archived(forked); }));
    const auto archivedMenu = SessionMenu::entries(*app, SessionSelection{record.id, forked}, true, true);
    host.perform(archivedMenu.last());
    EXPECT_EQ(host.dialog().message, QStringLiteral("Its history is removed from Loopback."));
    host.confirm();
    ASSERT_TRUE(eventually([&] { return !archived(forked) && !listed(forked); }));
    EXPECT_FALSE(host.problem().has_value());
}

TEST_F(ActionsLiveTest, TheSettingsSheetChangesTheLiveChat)
{
    // The catalogue the chat's cost is priced with: prices per thousand tokens.
    app->usage().download.source = [] {
        return std::optional<PriceDownload::Source>({QUrl(QStringLiteral("http://127.0.0.1/")), {}});
    };
    app->usage().download.fetch = [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse{200, R"({"currency":"USD","per_tokens":1000,"models":{"m":{"input":0.25,"output":0.5}}})", {}};
    };
    SessionActionHost host(*app);
    const QString id = newChat(QStringLiteral("Tune"));
    host.openSettings(uuidText(record.id), id);
    EXPECT_EQ(host.sheetKind(), QStringLiteral("settings"));
    SessionSettings *sheet = host.settingsModel();
    ASSERT_NE(sheet, nullptr);
    QPointer<SessionModel> model = sheet->model();
    ASSERT_TRUE(eventually([&] { return model->isAttached(); }));
    EXPECT_EQ(sheet->name(), QStringLiteral("Tune"));
    EXPECT_TRUE(sheet->showsCompaction()); // daemon 0.6.23, claude compacts

    // An option, the permission mode and automatic compaction, each as the daemon reports it.
    sheet->setOptionValue(QStringLiteral("effort"), QStringLiteral("high"));
    ASSERT_TRUE(eventually([&] {
        const auto effort = model->info().option(QStringLiteral("thought_level"));
        return effort && effort->currentText() == QStringLiteral("high");
    }));
    sheet->choosePermission(1);
    ASSERT_TRUE(eventually([&] { return model->info().permissions == Permissions::autoMode; }));
    sheet->setCompactOn(true);
    ASSERT_TRUE(eventually([&] { return model->compactAt() == 60; }));
    sheet->chooseThreshold(75);
    ASSERT_TRUE(eventually([&] { return model->compactAt() == 75; }));
    EXPECT_EQ(sheet->compactAtValue(), 75);
    sheet->setCompactOn(false);
    ASSERT_TRUE(eventually([&] { return !model->compactAt().has_value(); }));

    // The folder moves through the picker, which lists the server's folders over SSH, while the
    // form waits.
    const QString target = sshd.homeFolder() + QStringLiteral("/it's here");
    ASSERT_TRUE(QDir().mkpath(target));
    FolderPicker *picker = sheet->makeFolderPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), QStringLiteral("Move Chat"));
    picker->start();
    ASSERT_TRUE(eventually([&] { return !picker->loading(); })) << picker->problem().toStdString();
    EXPECT_EQ(QDir(picker->path()).canonicalPath(), QDir(sshd.homeFolder()).canonicalPath());
    ASSERT_TRUE(picker->folders().contains(QStringLiteral("it's here"))) << picker->folders().join(',').toStdString();
    picker->open(QStringLiteral("it's here"));
    ASSERT_TRUE(eventually([&] { return !picker->loading(); }));
    picker->setTyped(picker->path() + QStringLiteral("/missing"));
    picker->goTyped();
    ASSERT_TRUE(eventually([&] { return !picker->loading(); }));
    EXPECT_TRUE(picker->problem().endsWith(QStringLiteral("/missing isn't a folder on the server.")))
        << picker->problem().toStdString();
    picker->goUp();
    ASSERT_TRUE(eventually([&] { return !picker->loading(); }));
    picker->open(QStringLiteral("it's here"));
    ASSERT_TRUE(eventually([&] { return !picker->loading() && picker->canChoose(); }));
    const QString chosen = picker->path();
    // Held while the move goes to the server: seen as it changes (the whole move may be over by
    // the time the call returns).
    bool heldWorking = false;
    const auto held = QObject::connect(sheet, &SessionSettings::changed, sheet,
                                       [&] { heldWorking = heldWorking || sheet->working(); });
    picker->choose();
    EXPECT_TRUE(heldWorking || sheet->working());
    QObject::disconnect(held);
    ASSERT_TRUE(eventually([&] { return !sheet->working() && model->info().cwd == chosen; }));
    EXPECT_TRUE(chosen.endsWith(QStringLiteral("/it's here")));

    // The chat's usage, as the daemon sums it, priced with the catalogue given above.
    call(QStringLiteral("test.set_usage"),
         {{"rows",
           QJsonArray{QJsonObject{{"session_id", id},
                                  {"day", "2024-05-01"},
                                  {"model", "m"},
                                  {"input_tokens", 1200},
                                  {"output_tokens", 300},
                                  {"reported_cost", 0.5}},
                      QJsonObject{{"session_id", "another"}, {"day", "2024-05-01"}, {"input_tokens", 99}}}}});
    sheet->appear();
    ASSERT_TRUE(eventually([&] { return !sheet->usageText().isEmpty(); }));
    EXPECT_EQ(sheet->usageText(), QStringLiteral("\u2248 $0.45 \u00B7 1.2k tokens in, 300 out"));
    QFile::remove(PriceDownload::cachePath()); // kept from the other tests of this program

    // The name edited and the sheet closed: renamed once.
    sheet->setName(QStringLiteral("Tuned"));
    host.dismiss();
    sheet->disappear();
    ASSERT_TRUE(eventually([&] { return listed(id)->title == QStringLiteral("Tuned"); }));
    EXPECT_FALSE(model->problem().has_value());
}

TEST_F(ActionsLiveTest, ChoosingThisDevicesKeyPutsItOnTheServerWithoutLoggingIt)
{
    const QString id = newChat(QStringLiteral("Keys"));
    SessionSettings sheet(*app, c->model(id), record.id);
    sheet.appear();
    // The chat moves to the agent that reads the key.
    testing_support::awaitGuarded(
        AgentSwitch{SessionSelection{record.id, id}, c->agents().at(1), {}, std::nullopt, std::nullopt}.perform(*app));
    // The switch restarts the agent; a choice is taken once the chat is no longer at work.
    ASSERT_TRUE(eventually(
        [&] { return sheet.model()->info().agent == QStringLiteral("opencode") && sheet.showsCredentials() && !sheet.busy(); }));
    const auto pickers = sheet.pickers();
    ASSERT_EQ(pickers.size(), 1);
    ASSERT_EQ(pickers.at(0).entries.size(), 2);
    EXPECT_EQ(pickers.at(0).entries.at(1).text, QStringLiteral("Work (\u2022\u2022\u2022\u2022 4242)"));

    LogCapture logs;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    // The form is held while the choice goes to the server: seen as it changes, since the whole
    // change may be over by the time the call returns (what it waits for can be handled within it).
    bool heldWorking = false;
    QObject::connect(&sheet, &SessionSettings::changed, &sheet, [&] { heldWorking = heldWorking || sheet.working(); });
    EXPECT_FALSE(sheet.working());
    sheet.chooseCredential(QStringLiteral("OPENAI_API_KEY"), 1);
    EXPECT_TRUE(heldWorking);
    ASSERT_TRUE(eventually([&] { return !sheet.working(); }));
    ASSERT_TRUE(eventually([&] {
        return sheet.model()->info().keys.value_or(StringMap{}).value(QStringLiteral("OPENAI_API_KEY"))
            == QStringLiteral("sha256:device");
    }));
    QLoggingCategory::setFilterRules(QString());
    const QJsonObject held = call(QStringLiteral("test.credentials"), {});
    EXPECT_EQ(held.value("sets").toInt(), 1);
    for (const QString &line : std::as_const(logs.lines))
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    EXPECT_EQ(ChatCredentials::chatCredentialLabel(sheet.model()->info(), app->keys()), QStringLiteral("Work"));
}

} // namespace

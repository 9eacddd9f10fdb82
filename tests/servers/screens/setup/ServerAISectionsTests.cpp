// The AI, daemon, update and SSH-key sections of a server's page, their sheets and the AI-off bar
// over the real app model, whose logins reach a scripted daemon.

#include "tests/app/model/AppModelFixture.h"

#include "connection/ConnectionPlatform.h"
#include "servers/screens/setup/AIOffBarModel.h"
#include "servers/screens/setup/RemoveVantleModel.h"
#include "servers/screens/setup/ServerAISectionModel.h"
#include "servers/screens/setup/ServerDaemonRowModel.h"
#include "servers/screens/setup/ServerDaemonUpdateModel.h"
#include "servers/screens/setup/ServerSSHKeysModel.h"
#include "servers/screens/setup/TurnOffAIModel.h"

#include <QSignalSpy>

namespace {

using app_model_test::AppModelTest;
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

// The extra members get their leading comma here, and only when there are some, so the JSON stays
// valid with an empty `extra`. A caller that passes `host` replaces the default text whole and has
// to name the os again, as the sandbox tests do.
QString helloWith(const QString &version, const QString &extra, const QString &host = QStringLiteral(R"("os":"linux")"))
{
    // The three texts go in through one arg call, which fills the places in a single pass, so a
    // percent sign inside an inserted text is not taken for a place of its own.
    return QStringLiteral(
               R"({"protocol_version":1,"daemon":{"version":"%1"},"host":{"hostname":"box",%2,"arch":"x86_64","desktop_session":false}%3})")
        .arg(version, host, extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

// A session whose daemon removal reports what it was asked.
class RemovableSsh : public FakeSsh {
public:
    QStringList removals;
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents) override
    {
        // The bools are written as numbers, so keeping the history and leaving the agents reads
        // "keepHistory=1 removeAgents=0".
        removals << QStringLiteral("keepHistory=%1 removeAgents=%2").arg(keepHistory).arg(removeAgents);
        // The first list comes back as the sheet's removed(), the second as its notes().
        co_return DaemonUninstallReport{{QStringLiteral("The vantled service")}, {QStringLiteral("The chat history is kept")}};
    }
};

class ServerSectionsTest : public AppModelTest {
protected:
    // Empty until begin() or the test itself assigns what add() returns. section(), link() and
    // storedAI() go by its id, so none of them may be used before that.
    Server server;

    // Makes a section or sheet model and binds it to the test's server. It can be called before or
    // after the connection is made, and the tests use both orders.
    template <typename Model>
    std::unique_ptr<Model> section()
    {
        auto model = std::make_unique<Model>();
        model->bind(app.get(), server.id);
        return model;
    }
    // The hello is set before the app starts, so the first connection already reads it. This
    // leaves the server idle: a test that needs a link calls connected() afterwards.
    void begin(const QString &hello)
    {
        daemon->helloText = hello;
        start();
        server = add(QStringLiteral("Web"));
    }
    ServerConnection &link() { return app->connection(server.id); }
    // Read anew from the store, since `server` is a copy that doesn't follow later changes. There
    // are three answers: on, off and never stored. Comparing equal to false therefore needs a
    // stored off, while comparing unequal to false also passes when nothing is stored.
    std::optional<bool> storedAI() { return app->store().server(server.id)->storedAI; }
};

} // namespace

TEST(DaemonRowRule, offersTheCarriedVersionOnlyToOlderDaemons)
{
    struct Row {
        const char *running;
        std::optional<QString> carried;
        std::optional<QString> title;
    };
    // Only the first row has an older daemon and a version to offer. A dev build of 0.6.10 is not
    // behind 0.6.10, 0.7.0 is ahead of it, and without a carried version there is nothing to
    // offer.
    const QList<Row> rows = {
        {"0.6.1", QStringLiteral("0.6.10"), QStringLiteral("Update to 0.6.10")},
        {"0.6.10-dev", QStringLiteral("0.6.10"), std::nullopt},
        {"0.7.0", QStringLiteral("0.6.10"), std::nullopt},
        {"0.6.1", std::nullopt, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ServerDaemonRowModel::updateTitleFor(QString::fromLatin1(row.running), row.carried), row.title) << row.running;
}

TEST_F(ServerSectionsTest, daemonRowFollowsTheConnection)
{
    begin(helloWith(QStringLiteral("0.0.1"), {}));
    auto row = section<ServerDaemonRowModel>();
    row->setCarriedFolder(QStringLiteral(VANTLE_DAEMON_BUNDLE));
    EXPECT_FALSE(row->shown()); // idle
    connected(server);
    EXPECT_TRUE(row->shown());
    EXPECT_EQ(row->version(), QStringLiteral("0.0.1"));
    // The expected version is read from the same bundle the row was given, so the test holds for
    // whatever version is carried, provided the bundle names one and it is newer than 0.0.1.
    EXPECT_EQ(row->updateTitle(), QStringLiteral("Update to ") + *BundledDaemon::versionIn(QStringLiteral(VANTLE_DAEMON_BUNDLE)));
    // The state is set by hand on a link that had an old daemon a moment ago: the update offer
    // must go with the daemon, and setting up takes its place.
    link().setState(ServerConnection::State::noDaemon());
    EXPECT_TRUE(row->notInstalled());
    EXPECT_TRUE(row->updateTitle().isEmpty());
    row->setUp();
    EXPECT_EQ(app->setUpRequest()->id, server.id);
}

TEST_F(ServerSectionsTest, aiSectionReadsTheHelloWhileConnectedAndTheRecordOtherwise)
{
    begin(helloWith(QStringLiteral("0.6.0"), QStringLiteral(R"("ai":{"enabled":false})")));
    auto ai = section<ServerAISectionModel>();
    EXPECT_TRUE(ai->aiOn()); // no stored flag counts as on
    EXPECT_TRUE(ai->footer().startsWith(QStringLiteral("On: agents such as Claude and Codex work here.")));
    EXPECT_FALSE(ai->removeShown());
    // The hello now says off while the record said nothing, so the switch changes without anyone
    // touching it. Removal is offered although AI is off, because a daemon is there to remove.
    connected(server);
    EXPECT_FALSE(ai->aiOn());
    EXPECT_EQ(
        ai->footer(),
        QStringLiteral("Off: Vantle uses SSH and file transfer here, and nothing from this server is sent to a model provider."));
    EXPECT_TRUE(ai->removeShown());
    link().setState(ServerConnection::State::noDaemon());
    EXPECT_FALSE(ai->removeShown()); // no daemon and AI off
}

TEST_F(ServerSectionsTest, sandboxLineAndSwitch)
{
    // `on` is what the switch would show even where it is hidden. {"enabled":false} alone means no
    // sandbox can be had: no status, no switch, and `on` stays true. Adding "off":true makes it a
    // choice, with a status, a switch and `on` false.
    struct Row {
        const char *name;
        QString hello;
        QString status;
        bool toggle;
        bool on;
    };
    const QString sandbox = QStringLiteral(R"("agent_sandbox":%1)");
    // The last two rows report a working sandbox but show no switch: one for the daemon's version,
    // 0.5.16 against 0.6.0 elsewhere, the other for its system. Neither names a kind, so their
    // status has no brackets.
    const QList<Row> rows = {
        {"enabled with a kind",
         helloWith("0.6.0", {}, QStringLiteral(R"("os":"linux",)") + sandbox.arg(R"({"enabled":true,"kind":"bwrap"})")),
         QStringLiteral("Agents run in a sandbox (bwrap)"), true, true},
        {"turned off",
         helloWith("0.6.0", {}, QStringLiteral(R"("os":"linux",)") + sandbox.arg(R"({"enabled":false,"off":true})")),
         QStringLiteral("Agents run without a sandbox (turned off)"), true, false},
        {"unavailable", helloWith("0.6.0", {}, QStringLiteral(R"("os":"linux",)") + sandbox.arg(R"({"enabled":false})")),
         QString(), false, true},
        {"too old a daemon", helloWith("0.5.16", {}, QStringLiteral(R"("os":"linux",)") + sandbox.arg(R"({"enabled":true})")),
         QStringLiteral("Agents run in a sandbox"), false, true},
        {"a Mac", helloWith("0.6.0", {}, QStringLiteral(R"("os":"macos",)") + sandbox.arg(R"({"enabled":true})")),
         QStringLiteral("Agents run in a sandbox"), false, true},
    };
    daemon->helloText = rows[0].hello;
    start();
    server = add(QStringLiteral("Web"));
    auto ai = section<ServerAISectionModel>();
    // One model stays bound through the rows, so each also checks that the section follows a link
    // made again. The hello has to be changed before the reset and the new connection, or the row
    // would be judged by the one before.
    for (const Row &row : rows) {
        daemon->helloText = row.hello;
        link().reset();
        connected(server);
        EXPECT_EQ(ai->sandboxStatus(), row.status) << row.name;
        EXPECT_EQ(ai->sandboxToggleShown(), row.toggle) << row.name;
        EXPECT_EQ(ai->sandboxOn(), row.on) << row.name;
    }
}

TEST_F(ServerSectionsTest, turningTheSandboxOffAsksFirstThenSends)
{
    begin(helloWith(QStringLiteral("0.6.0"), {}, QStringLiteral(R"("os":"linux","agent_sandbox":{"enabled":true})")));
    // The inner status has the form of the hello's agent_sandbox. Its "off":true is what tells a
    // sandbox turned off from one that is unavailable, which would leave the status line empty.
    answers.insert(QStringLiteral("sandbox.set"),
                   [](const QString &) { return QStringLiteral(R"({"enabled":false,"status":{"enabled":false,"off":true}})"); });
    auto ai = section<ServerAISectionModel>();
    connected(server);
    // Switching off only opens the question. The request goes out with turnOffSandbox(), which is
    // why nothing may have been sent between the two.
    ai->setSandboxOn(false);
    EXPECT_TRUE(ai->confirmingNoSandbox());
    EXPECT_TRUE(sent(QStringLiteral("sandbox.set")).isEmpty());
    EXPECT_EQ(ai->sandboxQuestion(), QStringLiteral("Run agents without the sandbox on Web?"));
    ai->turnOffSandbox();
    ASSERT_TRUE(eventually([&] { return !ai->sandboxOn(); }));
    EXPECT_EQ(sent(QStringLiteral("sandbox.set")), QStringList{QStringLiteral(R"({"enabled":false})")});
    EXPECT_EQ(ai->sandboxStatus(), QStringLiteral("Agents run without a sandbox (turned off)"));
}

TEST_F(ServerSectionsTest, turningAIOnWhileIdleStoresItAndAsksForSetUp)
{
    begin(helloWith(QStringLiteral("0.6.0"), {}));
    // The stored record is copied, changed and put back, so the section starts from a stored off
    // rather than from no flag, which would count as on.
    Server off = *app->store().server(server.id);
    off.storedAI = false;
    app->store().replace(off);
    auto ai = section<ServerAISectionModel>();
    ai->setAIOn(true);
    ASSERT_TRUE(eventually([&] { return app->setUpRequest().has_value(); }));
    EXPECT_EQ(storedAI(), true);
    // With no link there is no daemon to tell: the wish is kept in the record and as a set-up
    // request.
    EXPECT_TRUE(daemon->calls.filter(QStringLiteral("ai.set")).isEmpty());
    EXPECT_TRUE(ai->problem().isEmpty());
    // Off goes through the sheet, which can give way to removal.
    ai->setAIOn(false);
    EXPECT_TRUE(ai->confirmingOff());
    // Choosing removal closes the turn-off sheet and opens the other, so the two are not up
    // together.
    ai->alsoRemove();
    EXPECT_FALSE(ai->confirmingOff());
    EXPECT_TRUE(ai->removing());
}

TEST_F(ServerSectionsTest, turnOffSheetStoresTheDaemonsAnswer)
{
    begin(helloWith(QStringLiteral("0.6.0"), QStringLiteral(R"("ai":{"enabled":true})")));
    answers.insert(QStringLiteral("ai.set"), [](const QString &) { return QStringLiteral(R"({"enabled":false})"); });
    connected(server);
    auto sheet = section<TurnOffAIModel>();
    EXPECT_EQ(sheet->title(), QStringLiteral("Turn off AI on Web?"));
    // The spy has to exist before turnOff(), or a signal sent early would be missed.
    QSignalSpy done(sheet.get(), &TurnOffAIModel::done);
    sheet->turnOff();
    ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
    EXPECT_EQ(storedAI(), false);
    EXPECT_TRUE(link().aiOff());
    EXPECT_EQ(sent(QStringLiteral("ai.set")), QStringList{QStringLiteral(R"({"enabled":false})")});
}

TEST_F(ServerSectionsTest, aFailedTurnOffChangesNothingAndSaysWhy)
{
    begin(helloWith(QStringLiteral("0.6.0"), QStringLiteral(R"("ai":{"enabled":true})")));
    // This handler answers for the whole daemon, so methods other than ai.set are passed to the
    // default replies; the connection made below needs them. The error thrown here reaches whoever
    // awaits the call.
    daemon->onCall = [](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("ai.set"))
            throw CoreError::daemonError(-32000, QStringLiteral("The daemon is busy."));
        co_return FakeDaemon::defaultReply(method);
    };
    connected(server);
    auto sheet = section<TurnOffAIModel>();
    QSignalSpy done(sheet.get(), &TurnOffAIModel::done);
    sheet->turnOff();
    // A failure sends no done signal, so the wait is for the work to end.
    ASSERT_TRUE(eventually([&] { return !sheet->working(); }));
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(sheet->problem().isEmpty());
    EXPECT_FALSE(link().aiOff());
    // The record may hold on or nothing at all; only a stored off would be wrong.
    EXPECT_NE(storedAI(), false);
}

TEST_F(ServerSectionsTest, aiTurnedOffOfflineIsSentAfterTheNextHello)
{
    begin(helloWith(QStringLiteral("0.6.0"), QStringLiteral(R"("ai":{"enabled":true})")));
    answers.insert(QStringLiteral("ai.set"), [](const QString &) { return QStringLiteral(R"({"enabled":false})"); });
    auto sheet = section<TurnOffAIModel>();
    QSignalSpy done(sheet.get(), &TurnOffAIModel::done);
    sheet->turnOff(); // not connected: only the record changes
    ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
    EXPECT_EQ(storedAI(), false);
    EXPECT_TRUE(daemon->calls.filter(QStringLiteral("ai.set")).isEmpty());

    // The hello still says on; the app tells the daemon instead of believing it.
    connected(server);
    // One call, made by connecting alone: the test doesn't touch the sheet again.
    EXPECT_EQ(sent(QStringLiteral("ai.set")), QStringList{QStringLiteral(R"({"enabled":false})")});
    EXPECT_EQ(storedAI(), false);
    EXPECT_TRUE(link().aiOff());
    EXPECT_FALSE(link().connectionPlatform().aiOffPending());
    // A later hello is believed again.
    link().reset();
    connected(server);
    // The hello still says on at this second connection. A count still at 1 shows that the pending
    // off was used up by the first and is not sent again.
    EXPECT_EQ(sent(QStringLiteral("ai.set")).size(), 1);
}

TEST_F(ServerSectionsTest, removalSheetPassesItsSwitchesAndShowsTheReport)
{
    begin(helloWith(QStringLiteral("0.6.0"), {}));
    auto session = std::make_shared<RemovableSsh>();
    session->daemon = daemon;
    // Replaces the key login, so it must be in place before connecting. The test keeps its own
    // hold on the session to read what removal asked of it, and the session shares the scripted
    // daemon so that calls are still answered.
    app->keyLogin = [session](QList<ManagedKey>, std::optional<QString>, Server,
                              std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
        co_return KeyLoginSuccess{session, 0, {}};
    };
    connected(server);
    auto sheet = section<RemoveVantleModel>();
    EXPECT_EQ(sheet->title(), QStringLiteral("Remove Vantle from Web?"));
    sheet->remove();
    // Waiting for the work to end, not for a report, lets a failed removal reach the next check,
    // which prints the sheet's problem.
    ASSERT_TRUE(eventually([&] { return !sheet->working(); }));
    ASSERT_TRUE(sheet->reported()) << sheet->problem().toStdString();
    EXPECT_EQ(session->removals, QStringList{QStringLiteral("keepHistory=1 removeAgents=0")});
    EXPECT_EQ(sheet->removed(), QStringList{QStringLiteral("The vantled service")});
    EXPECT_EQ(sheet->notes(), QStringList{QStringLiteral("The chat history is kept")});
    // Removal also stores AI as off, though turning it off was never asked for separately.
    EXPECT_EQ(storedAI(), false);
    EXPECT_EQ(sheet->doneText(), QStringLiteral("Web is SSH and files only now."));
    // Both switches on: the history goes, and the agents.
    auto again = section<RemoveVantleModel>();
    // The sheet's switch is the opposite of the session's argument: deleting the history on
    // arrives as keepHistory=0.
    again->setDeleteHistory(true);
    again->setRemoveAgents(true);
    again->remove();
    ASSERT_TRUE(eventually([&] { return again->reported(); }));
    EXPECT_EQ(session->removals.last(), QStringLiteral("keepHistory=0 removeAgents=1"));
}

TEST_F(ServerSectionsTest, sshKeysSectionShowsTheAskedValueUntilTheDaemonAnswers)
{
    begin(helloWith(QStringLiteral("0.6.0"), QStringLiteral(R"("ssh":{"hidden":false})")));
    auto keys = section<ServerSSHKeysModel>();
    EXPECT_FALSE(keys->shown()); // no hello yet
    connected(server);
    ASSERT_TRUE(keys->shown());
    EXPECT_FALSE(keys->hidden());
    EXPECT_FALSE(keys->warningShown());
    EXPECT_TRUE(keys->footer().startsWith(QStringLiteral("Agents can use this server's SSH keys")));
    // Set after connecting, so only calls made from here on meet the slow ssh.set.
    daemon->onCall = [](QString method, QString) -> QCoro::Task<QString> {
        if (method != QLatin1String("ssh.set"))
            co_return FakeDaemon::defaultReply(method);
        co_await sleep(seconds(1)); // the daemon takes a moment
        co_return QStringLiteral(R"({"hidden":true})");
    };
    keys->setHidden(true);
    EXPECT_TRUE(keys->hidden()); // at once
    EXPECT_FALSE(keys->toggleEnabled());
    EXPECT_TRUE(keys->warningShown()); // no sandbox in force
    advance(1);
    // hidden() is true both before and after the answer, so the switch coming free again is the
    // sign that the daemon has replied.
    ASSERT_TRUE(eventually([&] { return keys->toggleEnabled(); }));
    EXPECT_TRUE(keys->hidden());
    EXPECT_TRUE(link().sshHidden());
    EXPECT_TRUE(keys->footer().startsWith(QStringLiteral("Agents run with an empty ~/.ssh.")));
}

TEST(DaemonUpdateNote, winsInOrder)
{
    DaemonUpdate u;
    u.automatic = true;
    u.available = QStringLiteral("0.7.2");
    // The second argument is true for Windows, whose sentence wins even though a version is ready.
    EXPECT_EQ(ServerDaemonUpdateModel::daemonUpdateNote(u, true),
              QStringLiteral("Automatic updates aren't available on Windows yet."));
    EXPECT_EQ(
        ServerDaemonUpdateModel::daemonUpdateNote(u, false),
        QStringLiteral("Version 0.7.2 is ready. It installs once no chat is working or waiting on you, and no terminal is open "
                       "on this server."));
    // The last attempt outranks the version that is ready. Its message is only white space, so
    // trimming leaves nothing and there is no note at all, rather than a return to the 0.7.2
    // sentence.
    u.last = DaemonUpdate::Attempt{.ok = false, .reason = QStringLiteral("no_service"), .message = QStringLiteral("  \n")};
    EXPECT_EQ(ServerDaemonUpdateModel::daemonUpdateNote(u, false), std::nullopt);
    u.last->message = QStringLiteral(" Updates come from the app. \n");
    EXPECT_EQ(ServerDaemonUpdateModel::daemonUpdateNote(u, false), QStringLiteral("Updates come from the app."));
    // A successful attempt's message is shown too, here with automatic updates off and 0.7.2 still
    // available.
    u.last = DaemonUpdate::Attempt{.ok = true, .message = QStringLiteral("Updated to 0.7.1.")};
    u.automatic = false;
    EXPECT_EQ(ServerDaemonUpdateModel::daemonUpdateNote(u, false), QStringLiteral("Updated to 0.7.1."));
}

TEST_F(ServerSectionsTest, updateNowGivesUpAfterItsDeadline)
{
    begin(helloWith(QStringLiteral("0.6.0"), {}));
    answers.insert(QStringLiteral("update.get"),
                   [](const QString &) { return QStringLiteral(R"({"auto":false,"available":"0.7.2"})"); });
    auto updates = section<ServerDaemonUpdateModel>();
    // The handler looks in `answers` itself, so update.get keeps its scripted reply. It reads them
    // through its capture after the sleep, so daemon->onCall must not be replaced while a call is
    // waiting.
    daemon->onCall = [this](QString method, QString params) -> QCoro::Task<QString> {
        if (method == QLatin1String("update.now"))
            co_await sleep(seconds(3600)); // a daemon that never answers in time
        if (const auto it = answers.find(method); it != answers.end())
            co_return (*it)(params);
        co_return FakeDaemon::defaultReply(method);
    };
    connected(server);
    ASSERT_TRUE(eventually([&] { return updates->updateNowShown(); }));
    updates->updateNow();
    EXPECT_TRUE(updates->updating());
    // One second past the model's own limit, so the test follows a changed limit as long as it
    // stays under the 3600 seconds the daemon sleeps.
    advance(std::chrono::duration<double>(updates->updateNowLimit).count() + 1);
    ASSERT_TRUE(eventually([&] { return !updates->updating(); }));
    EXPECT_EQ(updates->problem(), QStringLiteral("The server didn't answer in time. Check the connection, then try again."));
}

TEST_F(ServerSectionsTest, anUpdateStateAskedBeforeTheConnectionChangedIsNotShown)
{
    begin(helloWith(QStringLiteral("0.6.0"), {}));
    int reads = 0;
    daemon->onCall = [&reads](QString method, QString) -> QCoro::Task<QString> {
        if (method != QLatin1String("update.get"))
            co_return FakeDaemon::defaultReply(method);
        // Counted when the call arrives, not when it is answered, so the first link's read is the
        // slow one however late its reply comes.
        if (++reads == 1) {
            // The first link's answer comes late, after the link was made again.
            co_await sleep(seconds(10));
            co_return QStringLiteral(R"({"auto":false,"available":"0.7.2"})");
        }
        co_return QStringLiteral(R"({"auto":true})");
    };
    auto updates = section<ServerDaemonUpdateModel>();
    connected(server);
    EXPECT_TRUE(updates->loading());
    link().reset();
    connected(server);
    // The second link's read is answered without a wait, while the first is still asleep.
    ASSERT_TRUE(eventually([&] { return !updates->loading(); }));
    EXPECT_TRUE(updates->switchOn());
    // Moves past the first read's 10 seconds and lets its answer be delivered. Without these two
    // steps the checks below would pass with the late reply still on its way.
    advance(11);
    settle();
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(updates->switchOn()) << "the first link's late answer was shown";
    // The late reply carries "auto":false and 0.7.2, so taking it would have turned the switch off
    // and offered the update.
    EXPECT_FALSE(updates->updateNowShown());
    // The link keeps an update state of its own, which must not take the late reply either.
    EXPECT_TRUE(link().daemonUpdate() && link().daemonUpdate()->automatic);
}

TEST_F(ServerSectionsTest, aiOffBarNamesTheServerAndTurnsAIOn)
{
    begin(helloWith(QStringLiteral("0.6.0"), {}));
    AIOffBarModel missing;
    // An id that no stored server has: the text falls back to "this server", and turning on must
    // do nothing rather than fail.
    missing.bind(app.get(), QUuid::createUuid());
    EXPECT_EQ(missing.text(),
              QStringLiteral("AI is off on this server. Vantle only uses SSH and file transfer here, and nothing "
                             "from this server is sent to a model provider."));
    missing.turnOn(); // nothing to turn on
    auto bar = section<AIOffBarModel>();
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("AI is off on Web. ")));
    bar->turnOn();
    // The server is idle, so the bar ends as the AI section's switch does: on is stored and set-up
    // is asked for.
    ASSERT_TRUE(eventually([&] { return app->setUpRequest().has_value(); }));
    EXPECT_EQ(storedAI(), true);
    EXPECT_TRUE(bar->problem().isEmpty());
}

// The Set Up sheet without a window: its symbols and sentences, the agents it offers, and its
// phases over the real app model against a scripted server: the plan, the question before the
// daemon is replaced under working chats, Admin steps left for later, the toolbar in each phase,
// a failed check tried again, and the offer of API keys after a run.

#include "tests/app/model/AppModelFixture.h"

#include "servers/screens/setup/SetupServerModel.h"
#include "servers/screens/setup/SetupSheetRules.h"
#include "servers/screens/setup/SetupSheetWords.h"

#include <QVariantMap>

namespace {
using namespace app_model_test;
using Kind = ServerConnection::State::Kind;

TEST(SetupSheetWords, SymbolsFollowTheirTables)
{
    const QList<std::pair<QString, QString>> steps{{"daemon", "arrow.down.circle"},
                                                   {"node", "shippingbox"},
                                                   {"git", "arrow.triangle.branch"},
                                                   {"logon_task", "person.badge.clock"},
                                                   {"bubblewrap", "checkmark.shield"},
                                                   {"sandbox", "checkmark.shield"},
                                                   {"linger", "clock.arrow.circlepath"},
                                                   {"claude", "sparkles"},
                                                   {"Daemon", "sparkles"}};
    for (const auto &[id, symbol] : steps)
        EXPECT_EQ(SetupSheetWords::stepSymbol(id), symbol) << id.toStdString();

    const QList<std::tuple<QString, QString, QString>> results{{"done", "checkmark.circle.fill", "green"},
                                                               {"password", "key.fill", "orange"},
                                                               {"needs_admin", "person.badge.key.fill", "orange"},
                                                               {"blocked_by_host", "info.circle.fill", "orange"},
                                                               {"skipped", "minus.circle.fill", "secondary"},
                                                               {"failed", "xmark.octagon.fill", "red"},
                                                               {"", "xmark.octagon.fill", "red"}};
    for (const auto &[status, symbol, tint] : results) {
        EXPECT_EQ(SetupSheetWords::resultSymbol(status), symbol) << status.toStdString();
        EXPECT_EQ(SetupSheetWords::resultTint(status), tint) << status.toStdString();
    }

    const QList<std::pair<QString, QString>> issues{{"sandbox", "exclamationmark.shield.fill"},
                                                    {"container", "shippingbox.fill"},
                                                    {"disk", "externaldrive.fill.badge.exclamationmark"},
                                                    {"service", "exclamationmark.triangle.fill"}};
    for (const auto &[kind, symbol] : issues)
        EXPECT_EQ(SetupSheetWords::issueSymbol(kind), symbol) << kind.toStdString();
}

TEST(SetupSheetWords, SentencesCountAndName)
{
    const QList<std::pair<QString, QString>> texts{
        {SetupSheetWords::terminalsWarning(1, "Box"), "Updating ends the terminal running on Box."},
        {SetupSheetWords::terminalsWarning(3, "Box"), "Updating ends the 3 terminals running on Box."},
        {SetupSheetWords::updateQuestionTitle(1, "Box"), "A chat is working on Box."},
        {SetupSheetWords::updateQuestionTitle(2, "Box"), "Chats are working on Box."},
        {SetupSheetWords::updateQuestionMessage(1), "Updating restarts the Vantle Daemon and stops its reply."},
        {SetupSheetWords::updateQuestionMessage(2), "Updating restarts the Vantle Daemon and stops their replies."},
        {SetupSheetWords::nothingToDo("Box", false), "Box has everything these agents need."},
        {SetupSheetWords::nothingToDo("Box", true), "Everything Vantle can install is in place."},
        {SetupSheetWords::retryFooter(true),
         "sudo didn't accept the saved password. If it changed, type the current one; it replaces the saved one."},
        {SetupSheetWords::retryFooter(false), "sudo didn't accept the password."},
        {SetupSheetWords::sudoFooter(false),
         "For the steps marked Admin. Vantle passes it to sudo over this connection once, and doesn't keep it."},
        // A name that looks like a placeholder is shown as it is.
        {SetupSheetWords::planFooter("Debian %2", "%1ann", false), "On Debian %2, as %1ann. Nothing else on the server changes."},
        // With the account service chosen, the footers name it rather than say nothing else changes.
        {SetupSheetWords::planFooter("Debian 12", "ann", true),
         "On Debian 12, as ann. Apart from the account service below, nothing else on the server changes."},
        {SetupSheetWords::agentsFooter("Box", false), "Vantle installs what these agents need on Box, and nothing else."},
        {SetupSheetWords::agentsFooter("Box", true),
         "Vantle installs what these agents need on Box, and the account service below."},
    };
    for (const auto &[made, expected] : texts)
        EXPECT_EQ(made, expected);
}

AgentInfo agentInfo(const QString &id, bool installed, std::optional<QString> credential = std::nullopt)
{
    AgentInfo a;
    a.id = id;
    a.name = id.toUpper();
    a.installed = installed;
    a.ready = installed;
    a.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
    a.credential = std::move(credential);
    return a;
}

TEST(SetupSheetRules, TheAgentsOfferedWantedAndToConnect)
{
    // Before a daemon lists agents: the three stand-ins, none installed.
    const QList<SetupAgentRow> standIns = SetupSheetRules::agentRows({});
    EXPECT_EQ(standIns,
              (QList<SetupAgentRow>{{"claude", "Claude", false}, {"codex", "Codex", false}, {"opencode", "OpenCode", false}}));
    EXPECT_EQ(SetupSheetRules::wantedAgents(standIns, {"claude"}), QStringList{"claude"});
    // An agent the daemon does not know is not offered, and an installed one is always wanted.
    QList<AgentInfo> listed{agentInfo("codex", false), agentInfo("claude", true, QStringLiteral("missing")),
                            agentInfo("opencode", true, QStringLiteral("api_key"))};
    const QList<SetupAgentRow> rows = SetupSheetRules::agentRows(listed);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].id, QStringLiteral("codex"));
    EXPECT_EQ(SetupSheetRules::wantedAgents(rows, {"codex", "gemini"}), (QStringList{"codex", "claude", "opencode"}));
    EXPECT_EQ(SetupSheetRules::wantedAgents(rows, {}), (QStringList{"claude", "opencode"}));

    // Only the installed, wanted agent without a provider that misses its credential.
    const QList<AgentInfo> toConnect = SetupSheetRules::agentsToConnect(listed, {"claude", "opencode", "codex"});
    ASSERT_EQ(toConnect.size(), 1);
    EXPECT_EQ(toConnect[0].id, QStringLiteral("claude"));
    EXPECT_TRUE(SetupSheetRules::agentsToConnect(listed, {"opencode"}).isEmpty());
    listed[1].provider = AgentProviderInfo{};
    EXPECT_TRUE(SetupSheetRules::agentsToConnect(listed, {"claude"}).isEmpty());
}

TEST(SetupSheetRules, TheSandboxWarningTerminalsAndWorkingChats)
{
    EXPECT_EQ(SetupSheetRules::sandboxWarning(std::nullopt), std::nullopt);
    DaemonHello hello;
    EXPECT_EQ(SetupSheetRules::sandboxWarning(hello), std::nullopt);
    hello.host.agentSandbox = DaemonHello::AgentSandbox{};
    hello.host.agentSandbox->enabled = true;
    EXPECT_EQ(SetupSheetRules::sandboxWarning(hello), std::nullopt);
    hello.host.agentSandbox->enabled = false;
    EXPECT_EQ(SetupSheetRules::sandboxWarning(hello), QStringLiteral("Agents here run without a sandbox."));
    hello.host.agentSandbox->reason = QStringLiteral("bubblewrap isn't installed.");
    EXPECT_EQ(SetupSheetRules::sandboxWarning(hello), QStringLiteral("bubblewrap isn't installed."));

    TerminalInfo ended = terminal("t2");
    ended.status = QStringLiteral("ended");
    EXPECT_EQ(SetupSheetRules::liveDaemonTerminals({terminal("t1"), ended, terminal("ssh-1234")}), 1);
    EXPECT_EQ(SetupSheetRules::liveDaemonTerminals({ended}), 0);
    EXPECT_EQ(SetupSheetRules::workingChats({chat("a", SessionStatus::working), chat("b", SessionStatus::needsApproval),
                                             chat("c", SessionStatus::idle), chat("d", SessionStatus::error)}),
              2);
}

QString row(const QVariantList &rows, int i, const char *field)
{
    return i < rows.size() ? rows[i].toMap().value(QString::fromLatin1(field)).toString() : QString();
}

QStringList column(const QVariantList &rows, const char *field)
{
    QStringList out;
    for (int i = 0; i < rows.size(); ++i)
        out << row(rows, i, field);
    return out;
}

class SetupSheetPhaseTest : public AppModelTest {
protected:
    // The probe's answer: a Debian server whose sudo asks for a password, with Claude's program
    // installed but neither the daemon nor lingering.
    QByteArray probe = "kernel=Linux\nmachine=x86_64\nos_name=Debian GNU/Linux 12\nuser=ann\nuid=1000\nhome=/home/ann\n"
                       "dir=/home/ann/.vantled\npm=apt-get\nhas=npm\nhas=git\nhas=bwrap\nhas=sudo\nsudo=password\n"
                       "has=systemctl\nhas=loginctl\nuser_manager=1\nunit_file=1\nunit_enabled=1\nlinger=no\n"
                       "free_kib=9000000\nagent=claude @zed-industries/claude-code-acp@0.16.2\n";
    bool refuseLogins = false;
    QStringList planAgents; // the agents each plan was asked for

    void scriptServer()
    {
        auto previous = app->keyLogin;
        app->keyLogin = [this, previous](QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                         std::shared_ptr<SshSession> via) -> QCoro::Task<KeyLoginSuccess> {
            if (refuseLogins)
                throw CoreError::connectionFailed(CoreError::ConnectionKind::connectionRefused, QStringLiteral("refused"));
            KeyLoginSuccess success = co_await previous(keys, password, server, via);
            auto *session = static_cast<FakeSsh *>(success.session.get());
            session->onRun = [this, session](QString command) -> QCoro::Task<CommandResult> {
                CommandResult result;
                result.exitStatus = 0;
                if (command == QLatin1String("uname -s -m"))
                    result.stdOut = "Linux x86_64\n";
                else if (command == QLatin1String("sh -s") && session->inputs.last().contains("kernel=")) {
                    result.stdOut = probe;
                } else if (command.startsWith(QLatin1String("printf")))
                    result.stdOut = "/home/ann";
                co_return result;
            };
            co_return success;
        };
        // The daemon lists Claude installed (with its key) and Codex not, one chat working, and a
        // terminal of its own beside one that ended and an SSH shell.
        answers.insert(QStringLiteral("agents.available"), [](const QString &) {
            return text(
                QJsonObject{{"agents",
                             QJsonArray{QJsonObject{{"id", "claude"},
                                                    {"name", "Claude"},
                                                    {"installed", true},
                                                    {"ready", true},
                                                    {"keys", QJsonArray{"ANTHROPIC_API_KEY"}}},
                                        QJsonObject{{"id", "codex"}, {"name", "Codex"}, {"installed", false}, {"ready", false}}}},
                            {"watching", true}});
        });
        answers.insert(QStringLiteral("sessions.list"), [](const QString &params) {
            QJsonArray chats;
            if (!params.contains(QLatin1String("archived")))
                chats.append(QJsonObject{{"id", "c1"},
                                         {"agent", "claude"},
                                         {"cwd", "/home/ann"},
                                         {"status", "working"},
                                         {"createdAt", "2024-05-01T10:00:00Z"},
                                         {"updatedAt", "2024-05-01T10:00:00Z"},
                                         {"lastSeq", 0},
                                         {"pendingApprovals", 0},
                                         {"queuedPrompts", 0},
                                         {"config", QJsonArray()}});
            return text(QJsonObject{{"sessions", chats}, {"watching", true}});
        });
        answers.insert(QStringLiteral("terminals.list"), [](const QString &) {
            return text(QJsonObject{
                {"terminals", QJsonArray{terminalJson("t1"), terminalJson("t2", std::nullopt, "ended"), terminalJson("ssh-1")}}});
        });
    }
};

TEST_F(SetupSheetPhaseTest, FromThePlanThroughTheUpdateQuestionToAdminStepsLeftForLater)
{
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    ServerConnection &c = connected(s);
    ASSERT_EQ(c.agents().size(), 2);
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});

    // The daemon's agents: Claude installed (and so wanted, its toggle fixed), Codex off.
    EXPECT_EQ(column(model.agentRows(), "id"), (QStringList{"claude", "codex"}));
    EXPECT_EQ(column(model.agentRows(), "on"), (QStringList{"true", "false"}));
    EXPECT_EQ(model.wantedAgents(), QStringList{"claude"});

    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    EXPECT_EQ(column(model.steps(), "id"), (QStringList{"daemon", "linger"}));
    EXPECT_EQ(column(model.steps(), "symbol"), (QStringList{"arrow.down.circle", "clock.arrow.circlepath"}));
    EXPECT_EQ(model.adminSection(), QStringLiteral("password"));
    EXPECT_TRUE(model.sudoPrompt().startsWith(QLatin1String("Your key logged you in. This step uses sudo")));
    EXPECT_EQ(model.daemonProblem(), QStringLiteral("This build of Vantle doesn't include the Vantle Daemon."));
    EXPECT_EQ(model.terminalsWarning(), QStringLiteral("Updating ends the terminal running on Box."));
    EXPECT_EQ(model.cancelTitle(), QStringLiteral("Cancel"));
    EXPECT_TRUE(model.canSetUp());
    EXPECT_TRUE(model.nothingToDo().isEmpty());

    // Replacing the daemon while a chat works asks first; Cancel leaves the plan as it was.
    model.startSetUp();
    EXPECT_TRUE(model.updateQuestion());
    EXPECT_EQ(model.updateQuestionTitle(), QStringLiteral("A chat is working on Box."));
    EXPECT_EQ(model.phase(), QStringLiteral("ready"));
    model.cancelUpdate();
    EXPECT_FALSE(model.updateQuestion());
    EXPECT_EQ(model.phase(), QStringLiteral("ready"));

    // "Update Now" runs it; without a password the Admin step is left for later.
    model.startSetUp();
    QStringList phases;
    QObject::connect(&model, &SetupServerModel::phaseChanged, &model, [&] { phases << model.phase(); });
    model.updateNow();
    ASSERT_TRUE(testing_support::eventually([&] { return model.phase() == QLatin1String("finished"); }))
        << model.phase().toStdString();
    EXPECT_EQ(phases.first(), QStringLiteral("running"));
    EXPECT_FALSE(model.updateQuestion());
    EXPECT_TRUE(model.skippedAdmin());
    EXPECT_EQ(column(model.resultRows(), "id"), (QStringList{"daemon", "linger"}));
    EXPECT_EQ(row(model.resultRows(), 1, "status"), QStringLiteral("skipped"));
    EXPECT_EQ(row(model.resultRows(), 1, "message"), QStringLiteral("Skipped: it needs ann's password for sudo."));
    EXPECT_EQ(row(model.resultRows(), 1, "title"), QStringLiteral("Keep agents working after you log out"));
    EXPECT_EQ(model.adminCommands(), model.context()->plan.step(QStringLiteral("linger"))->command);
    // The made-up row is not in the details.
    EXPECT_FALSE(model.detailsText().contains(QLatin1String("SKIPPED")));
    EXPECT_FALSE(model.adminHandOff());
    EXPECT_EQ(model.cancelTitle(), QStringLiteral("Done"));
    EXPECT_FALSE(model.canSetUp());

    // Ticking Codex checks again with a plan for both, from the start.
    phases.clear();
    model.setAgentOn(QStringLiteral("codex"), true);
    EXPECT_EQ(model.wantedAgents(), (QStringList{"claude", "codex"}));
    ASSERT_TRUE(testing_support::eventually([&] { return model.phase() == QLatin1String("ready"); }));
    EXPECT_EQ(phases.value(0), QStringLiteral("checking"));
    EXPECT_TRUE(column(model.steps(), "id").contains(QStringLiteral("codex")));
    // Claude's toggle can't be turned off: nothing is checked again.
    phases.clear();
    model.setAgentOn(QStringLiteral("claude"), false);
    EXPECT_TRUE(phases.isEmpty());
    EXPECT_EQ(model.wantedAgents(), (QStringList{"claude", "codex"}));
}

TEST_F(SetupSheetPhaseTest, ALoginThatFailsIsWordedAndTriedAgain)
{
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    refuseLogins = true;
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});
    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("failed"));
    EXPECT_FALSE(model.failure().isEmpty());
    EXPECT_FALSE(model.canSetUp());

    refuseLogins = false;
    model.startCheck();
    EXPECT_TRUE(testing_support::eventually([&] { return model.phase() == QLatin1String("ready"); }))
        << model.failure().toStdString();
}

TEST_F(SetupSheetPhaseTest, ThePlanWithNothingToDoSaysSoAndOffersNoRun)
{
    probe.replace("linger=no", "linger=yes");
    probe.append("daemon_sha256=ab\n");
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});
    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    EXPECT_TRUE(model.steps().isEmpty());
    EXPECT_EQ(model.nothingToDo(), QStringLiteral("Box has everything these agents need."));
    EXPECT_EQ(model.cancelTitle(), QStringLiteral("Done"));
    EXPECT_FALSE(model.canSetUp());
    EXPECT_TRUE(model.adminSection().isEmpty());
    EXPECT_TRUE(model.terminalsWarning().isEmpty());
}

TEST_F(SetupSheetPhaseTest, TheKeyOfferChecksOneKeyPerProviderAndSendsOnlyWhatIsChecked)
{
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    const ApiKey first = app->keys().add(QStringLiteral("sk-ant-first-1111"), QStringLiteral("Work"), "ANTHROPIC_API_KEY", false);
    const ApiKey preferred = app->keys().add(QStringLiteral("sk-ant-second-2222"), QStringLiteral("Home"), "ANTHROPIC_API_KEY",
                                             true);
    app->keys().add(QStringLiteral("other-3333"), QStringLiteral("Elsewhere"), "SOMETHING_ELSE_KEY", false);
    answers.insert(QStringLiteral("credentials.set"),
                   [](const QString &) { return QStringLiteral(R"({"names":["ANTHROPIC_API_KEY"]})"); });
    connected(s);
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});
    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    testing_support::wait(model.run(*model.context()));
    ASSERT_EQ(model.phase(), QStringLiteral("choosingKeys"));

    // Only the known providers, the default key first; none checked at first.
    ASSERT_EQ(model.keys()->providers().size(), 1);
    const QVariantMap anthropic = model.keys()->providers()[0].toMap();
    EXPECT_EQ(anthropic.value("name").toString(), QStringLiteral("Anthropic"));
    EXPECT_EQ(column(anthropic.value("keys").toList(), "fingerprint"), (QStringList{preferred.fingerprint, first.fingerprint}));
    EXPECT_EQ(column(anthropic.value("keys").toList(), "checked"), (QStringList{"false", "false"}));

    // A second key of the provider takes the check; pressing it again leaves none.
    model.keys()->toggle(first.fingerprint);
    model.keys()->toggle(preferred.fingerprint);
    EXPECT_EQ(model.keys()->chosen(), (QHash<QString, QString>{{"ANTHROPIC_API_KEY", preferred.fingerprint}}));
    model.keys()->toggle(preferred.fingerprint);
    EXPECT_TRUE(model.keys()->chosen().isEmpty());

    // A checked key this device no longer has: the send fails in place, the check stays.
    model.keys()->toggle(first.fingerprint);
    app->keys().remove(first);
    testing_support::wait(model.sendKeys());
    EXPECT_EQ(model.phase(), QStringLiteral("choosingKeys"));
    EXPECT_EQ(model.keys()->problem(), QStringLiteral("This device no longer has that API key."));
    EXPECT_EQ(model.keys()->chosen().value("ANTHROPIC_API_KEY"), first.fingerprint);
    model.dontSendAny();
    EXPECT_EQ(model.phase(), QStringLiteral("finished"));
    EXPECT_TRUE(sent(QStringLiteral("credentials.set")).isEmpty());

    // Another run reaches the offer again with the same choice; the checked key is sent as the default.
    testing_support::wait(model.run(*model.context()));
    ASSERT_EQ(model.phase(), QStringLiteral("choosingKeys"));
    model.keys()->toggle(first.fingerprint);
    model.keys()->toggle(preferred.fingerprint);
    testing_support::wait(model.sendKeys());
    EXPECT_EQ(model.phase(), QStringLiteral("finished"));
    EXPECT_TRUE(model.keys()->problem().isEmpty()) << model.keys()->problem().toStdString();
    const QStringList sets = sent(QStringLiteral("credentials.set"));
    ASSERT_EQ(sets.size(), 1);
    EXPECT_TRUE(sets[0].contains(QLatin1String("\"default\":true"))) << sets[0].toStdString();
    EXPECT_TRUE(sets[0].contains(QLatin1String("ANTHROPIC_API_KEY"))) << sets[0].toStdString();
}

} // namespace

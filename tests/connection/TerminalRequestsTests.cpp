// A connection's terminals: creating and closing daemon terminals and SSH shells, finding their
// models, the sign-in terminal, renaming, taking in daemon lists, and ending shells with the link.

#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "connection/ConnectionTerminals.h"
#include "testing/FakeSsh.h"
#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using State = ServerConnection::State;

// The record uses the daemon's snake_case keys. The two defaulted arguments are the ones tests
// change: updatedAt decides the place in the sorted list, and title makes a model's info differ.
// created_at stays fixed.
QJsonObject terminalJson(const QString &id, const QString &updatedAt = QStringLiteral("2025-01-01T00:00:00Z"),
                         const QString &title = QStringLiteral("shell"))
{
    return {{"id", id},
            {"title", title},
            {"cols", 80},
            {"rows", 24},
            {"created_at", "2025-01-01T00:00:00Z"},
            {"updated_at", updatedAt},
            {"status", "running"}};
}

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Goes through text and the daemon decoder, as a record in a notification does, so that a
// TerminalInfo built here equals one the connection decoded from the same object.
TerminalInfo info(const QJsonObject &object)
{
    return daemonJSONDecoder.decode<TerminalInfo>(text(object));
}

QStringList ids(const QList<TerminalInfo> &list)
{
    QStringList out;
    for (const auto &t : list)
        out << t.id;
    return out;
}

// A connection linked to a fake daemon and a fake SSH session, with its state already set to
// connected, so no login runs unless a test takes the link away. Tests drive it through create,
// close and rename calls or through notifications, then compare its list, its models and what the
// fakes recorded.
class TerminalRequestsTest : public ::testing::Test {
protected:
    // Time moves only when a test moves it, so the created and updated times of a shell can be
    // compared with now() exactly.
    ScopedManualClock time;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    // Declared after app and record because it is built from both. Members are destroyed in
    // reverse order, so the connection goes before the app it points to.
    ServerConnection conn{record.id, &app};
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    std::shared_ptr<FakeSshSession> ssh = std::make_shared<FakeSshSession>("box", 22, "ann");
    // How the daemon answers each method; the default is FakeDaemon's.
    QHash<QString, std::function<QCoro::Task<QString>(QString params)>> answers;

    void SetUp() override
    {
        // This lambda is a coroutine and reaches `this` through its closure, so the closure kept
        // in onCall has to outlive the calls it started. The answer is a copy held in the
        // coroutine's frame, so a test may replace the entry in answers while a call is suspended.
        daemon->onCall = [this](QString method, QString params) -> QCoro::Task<QString> {
            if (const auto answer = answers.value(method))
                co_return co_await answer(params);
            co_return FakeDaemon::defaultReply(method);
        };
        conn.setDaemon(daemon);
        conn.setSsh(ssh);
        conn.setHome(QStringLiteral("/home/ann"));
        conn.setState(State::connected());
    }
    // The daemon requests of `method`, as "method params".
    QStringList sent(const QString &method) const
    {
        QStringList out;
        // The space added to the prefix ends the method name, so asking for "a.b" does not also
        // collect calls to "a.bc".
        for (const auto &call : daemon->calls)
            if (call.startsWith(method + QLatin1Char(' ')))
                out << call;
        return out;
    }
    // Enters where the daemon's own notifications do, as encoded bytes, so that decoding is tested
    // along with the handling.
    void notify(const QString &method, const QJsonObject &params) { conn.handleNotification(method, text(params).toUtf8()); }
    void listTerminals(const QJsonArray &list) { notify(QStringLiteral("terminals.changed"), {{"terminals", list}}); }
    // An SSH shell as createTerminal makes it.
    TerminalInfo openShell() { return testing_support::wait(conn.createTerminal(80, 24)); }
};
} // namespace

TEST_F(TerminalRequestsTest, ADaemonTerminalIsListedOnceEvenWhenTheListChangeCameFirst)
{
    conn.setSupportsTerminals(true);
    int created = 0;
    // Numbers its terminals by call: the first is t-1, the second t-2. The counter is captured by
    // reference, so it has to live as long as this answer is in use.
    answers["terminal.create"] = [this, &created](QString) -> QCoro::Task<QString> {
        const QJsonObject made = terminalJson(QStringLiteral("t-%1").arg(++created));
        // Just the first create is overtaken. The second takes the ordinary path, where the reply
        // alone puts t-2 in the list, so both orders are covered.
        if (created == 1) // the daemon's list change overtakes its reply
            listTerminals(QJsonArray{made});
        co_return text({{"terminal", made}});
    };
    const TerminalInfo first = testing_support::wait(conn.createTerminal(100, 30, QStringLiteral("/srv")));
    EXPECT_EQ(first.id, "t-1");
    // t-1 arrived twice, once in the notification and once in the reply, and must be matched by id
    // rather than appended again.
    EXPECT_EQ(ids(conn.terminals()), QStringList{"t-1"});
    const TerminalInfo second = testing_support::wait(conn.createTerminal(80, 24));
    EXPECT_EQ(ids(conn.terminals()), (QStringList{"t-1", "t-2"}));
    // The text is compared exactly: keys come out in alphabetical order, "/" is written as "\/",
    // and a folder that was not given leaves out "cwd" instead of sending null.
    EXPECT_EQ(
        sent("terminal.create"),
        (QStringList{R"(terminal.create {"cols":100,"cwd":"\/srv","rows":30})", R"(terminal.create {"cols":80,"rows":24})"}));
    // With terminals supported by the daemon, no shell may be opened over SSH, although a session
    // is there.
    EXPECT_TRUE(ssh->terminals.isEmpty());

    // A refused create lists nothing.
    answers["terminal.create"] = [](QString) -> QCoro::Task<QString> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // error is then stored in the task and raised where the task is awaited, as a failed
        // request would be.
        throw CoreError::daemonError(-32000, QStringLiteral("Too many terminals."));
        co_return QString();
    };
    EXPECT_THROW(testing_support::wait(conn.createTerminal(80, 24)), CoreError);
    EXPECT_EQ(conn.terminals().size(), 2);
}

TEST_F(TerminalRequestsTest, TheChatATerminalOpensFromIsSentOnlyAsALowerCaseUuid)
{
    conn.setSupportsTerminals(true);
    answers["terminal.create"] = [](QString) -> QCoro::Task<QString> { co_return text({{"terminal", terminalJson("t-1")}}); };
    struct Case {
        std::optional<QString> fromChat;
        QString params;
    };
    // The upper-case id is sent in lower case. "s-12" is no UUID and is left out. The form in
    // braces is left out too, although QUuid would parse it, so parsing alone is not a sufficient
    // test. A refused id drops the key, while the create itself still goes ahead.
    const Case cases[] = {
        {QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789"),
         R"({"cols":80,"from_chat":"0a1b2c3d-4e5f-6789-abcd-ef0123456789","rows":24})"},
        {QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789"),
         R"({"cols":80,"from_chat":"0a1b2c3d-4e5f-6789-abcd-ef0123456789","rows":24})"},
        {QStringLiteral("s-12"), R"({"cols":80,"rows":24})"},
        {QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"), R"({"cols":80,"rows":24})"},
        {std::nullopt, R"({"cols":80,"rows":24})"},
    };
    for (const auto &c : cases) {
        // Cleared in each round so that sent() returns this case's request alone.
        daemon->calls.clear();
        testing_support::wait(conn.createTerminal(80, 24, std::nullopt, c.fromChat));
        EXPECT_EQ(sent("terminal.create"), QStringList{"terminal.create " + c.params}) << c.fromChat.value_or("-").toStdString();
    }
}

TEST_F(TerminalRequestsTest, ShellsAreNumberedByTheShellsStillListedAndOpenInTheHomeFolder)
{
    // The daemon is connected but keeps no terminals; a terminal it listed earlier is not counted.
    listTerminals(QJsonArray{terminalJson("t-old")});
    // Making the model now shows that t-old is really listed before the shells are numbered.
    ASSERT_NE(conn.terminalModel("t-old"), nullptr);
    const TerminalInfo a = testing_support::wait(conn.createTerminal(90, 20, QStringLiteral("/tmp")));
    EXPECT_EQ(a.title, "Terminal");
    ASSERT_TRUE(a.id.startsWith("ssh-"));
    // "ssh-" is four characters long, so mid(4) is the UUID part of the id.
    const auto uuid = parseUuid(a.id.mid(4));
    ASSERT_TRUE(uuid);
    EXPECT_EQ(a.id.mid(4), uuidText(*uuid)); // upper case
    // The "/tmp" passed above is not used: a shell reports the home folder that was given to
    // setHome.
    EXPECT_EQ(a.cwd, "/home/ann");
    EXPECT_EQ(a.status, "running");
    EXPECT_EQ(a.createdAt, time.clock.now());
    EXPECT_EQ(a.updatedAt, time.clock.now());
    EXPECT_EQ(a.cols, 90);
    EXPECT_EQ(a.rows, 20);
    EXPECT_FALSE(a.signIn || a.fromChat || a.exitCode || a.program || a.busy);
    ASSERT_EQ(ssh->terminals.size(), 1);
    // The requested size must reach the SSH side as well as the record, or the remote screen and
    // the model would disagree about 90 by 20.
    EXPECT_EQ(ssh->terminals[0]->cols, 90u);
    EXPECT_EQ(ssh->terminals[0]->rows, 20u);
    const auto model = conn.terminalModel(a.id);
    ASSERT_TRUE(model && model->backend.isSsh());
    EXPECT_EQ(model->info(), a);

    const TerminalInfo b = openShell();
    // One shell is listed, so this is number 1 + 1 = 2. Counting t-old as well would give
    // "Terminal 3".
    EXPECT_EQ(b.title, "Terminal 2");
    EXPECT_EQ(ids(conn.terminals()), (QStringList{"t-old", a.id, b.id}));

    // Closing a shell sends nothing to the connected daemon and closes the shell in the background.
    testing_support::wait(conn.closeTerminal(a.id));
    // closeTerminal returns before the SSH channel has closed, so the event loop has to run before
    // the fake's closed flag can be checked.
    testing_support::drainEvents();
    EXPECT_TRUE(daemon->calls.isEmpty());
    ASSERT_FALSE(ssh->terminals.isEmpty());
    EXPECT_TRUE(ssh->terminals[0]->closed);
    // The test's own pointer keeps the model alive after the connection has dropped it. A pane
    // holding the model in the same way sees it as ended, with its read task gone.
    EXPECT_TRUE(model->info().isEnded());
    EXPECT_FALSE(model->readTask);
    EXPECT_FALSE(conn.connectionTerminals().models.contains(a.id));
    EXPECT_EQ(ids(conn.terminals()), (QStringList{"t-old", b.id}));
    // The ids are reported in text order, not list order: "ssh-..." comes before "t-old" here,
    // while the list above has t-old first.
    EXPECT_EQ(testing_support::lastOf(app.recorder.with("live")), "live " + b.id + ",t-old");

    // One shell is still listed: the next is numbered 2 again.
    EXPECT_EQ(openShell().title, "Terminal 2");
}

TEST_F(TerminalRequestsTest, AShellNeedsAnSshSessionAndAShellThatOpens)
{
    // The session exists but refuses the channel. The error has to reach the caller, and neither
    // the list nor the models may keep a half-made shell.
    ssh->failure = std::make_exception_ptr(CoreError::ssh(QStringLiteral("The channel was refused.")));
    EXPECT_THROW(openShell(), CoreError);
    EXPECT_TRUE(conn.terminals().isEmpty());
    EXPECT_TRUE(conn.connectionTerminals().models.isEmpty());

    // Not linked and the login fails: still no session after connecting.
    conn.setSsh(nullptr);
    conn.setDaemon(nullptr);
    conn.setState(State::idle());
    // Without a link, createTerminal tries to connect first. The login fails, which leaves the
    // connection without a session.
    app.onLogIn = failingLogin(CoreError::authenticationFailed());
    // Written as try and catch because the kind of error matters. The caller gets notConnected,
    // not the login's own authenticationFailed.
    try {
        openShell();
        ADD_FAILURE() << "opened a shell without an SSH session";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.kind(), CoreError::Kind::notConnected);
    }
    // One login shows that createTerminal did try to connect, and that it did not try again after
    // the failure.
    EXPECT_EQ(app.logins, 1);
    EXPECT_TRUE(conn.terminals().isEmpty());
}

TEST_F(TerminalRequestsTest, ClosingADaemonTerminalThatFailsLeavesItListed)
{
    listTerminals(QJsonArray{terminalJson("t1"), terminalJson("t2")});
    // Makes the model up front, so that the checks below can tell a model that was kept from one
    // made anew.
    const auto model = conn.terminalModel("t1");
    answers["terminal.close"] = [](QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(-32004, QStringLiteral("No such terminal."));
        co_return QString();
    };
    // Drops what the set-up reported, so that the "live" entries below come from the closes alone.
    app.recorder.calls.clear();
    EXPECT_THROW(testing_support::wait(conn.closeTerminal("t1")), CoreError);
    EXPECT_EQ(ids(conn.terminals()), (QStringList{"t1", "t2"}));
    // The daemon is asked before anything is removed here. After a refusal the same model object
    // is still in place, so an open pane stays connected to it.
    EXPECT_EQ(conn.connectionTerminals().models.value("t1"), model);
    EXPECT_TRUE(app.recorder.with("live").isEmpty());

    // With no entry for the method, the fake daemon's default reply is used again and the close
    // succeeds.
    answers.remove("terminal.close");
    testing_support::wait(conn.closeTerminal("t1"));
    EXPECT_EQ(testing_support::lastOf(sent("terminal.close")), R"(terminal.close {"terminal_id":"t1"})");
    EXPECT_EQ(ids(conn.terminals()), QStringList{"t2"});
    EXPECT_FALSE(conn.connectionTerminals().models.contains("t1"));
    EXPECT_EQ(app.recorder.with("live"), QStringList{"live t2"});
}

TEST_F(TerminalRequestsTest, ModelsAreMadeOnFirstUseForListedAndSignInTerminals)
{
    QJsonObject signIn = terminalJson("sign");
    // The sign_in member is what puts a terminal among the sign-in terminals instead of in the
    // ordinary list.
    signIn.insert("sign_in", "claude");
    listTerminals(QJsonArray{terminalJson("t1"), signIn});
    EXPECT_EQ(conn.terminalModel("nobody"), nullptr);
    const auto t1 = conn.terminalModel("t1");
    ASSERT_TRUE(t1);
    EXPECT_TRUE(t1->backend.isDaemon());
    // Later lookups return the same object, so several panes on one terminal share its state.
    EXPECT_EQ(conn.terminalModel("t1"), t1);
    const auto listedSignIn = conn.terminalModel("sign"); // listed only among the sign-in terminals
    ASSERT_TRUE(listedSignIn);
    EXPECT_EQ(listedSignIn->info().signIn, "claude");

    // A sign-in screen shows a terminal the daemon has not listed yet.
    TerminalInfo login = info(terminalJson("login"));
    login.signIn = QStringLiteral("codex");
    // Created after the first list, so it counts the changes made by signInTerminalModel alone.
    // The first call adds "login" and signals once. The second finds it listed, returns the same
    // model and signals nothing.
    QSignalSpy signInList(&conn, &ServerConnection::signInTerminalsChanged);
    const auto shown = conn.signInTerminalModel(login);
    EXPECT_EQ(conn.connectionTerminals().shownSignIn, "login");
    EXPECT_EQ(ids(conn.signInTerminals()), (QStringList{"sign", "login"}));
    EXPECT_EQ(conn.signInTerminalModel(login), shown);
    EXPECT_EQ(signInList.count(), 1);

    // The list no longer names it: the model stays while it is shown.
    listTerminals(QJsonArray{terminalJson("t1")});
    EXPECT_EQ(conn.connectionTerminals().models.value("login"), shown);
    // "sign" left the list as well, but it is not the one shown, so its model goes. Being listed
    // or being shown is what keeps a model.
    EXPECT_FALSE(conn.connectionTerminals().models.contains("sign"));

    conn.forgetSignInTerminal("t1"); // not the one shown: nothing changes
    EXPECT_EQ(conn.connectionTerminals().shownSignIn, "login");
    EXPECT_TRUE(conn.connectionTerminals().models.contains("login"));
    // Now "login" is neither listed nor shown, so forgetting it removes the model too.
    conn.forgetSignInTerminal("login");
    EXPECT_EQ(conn.connectionTerminals().shownSignIn, std::nullopt);
    EXPECT_FALSE(conn.connectionTerminals().models.contains("login"));

    // Forgotten while the daemon still lists it: the model stays.
    listTerminals(QJsonArray{signIn});
    const auto again = conn.signInTerminalModel(info(signIn));
    conn.forgetSignInTerminal("sign");
    EXPECT_EQ(conn.connectionTerminals().models.value("sign"), again);
}

TEST_F(TerminalRequestsTest, RenamingAShellStaysHereAndADaemonTerminalAsksTheDaemon)
{
    const TerminalInfo shell = openShell();
    const auto model = conn.terminalModel(shell.id);
    testing_support::wait(conn.renameTerminal(shell.id, QStringLiteral("build")));
    EXPECT_EQ(model->info().title, "build");
    // An empty name gives a shell its default title back. No daemon is asked, so the connection
    // has to supply that title itself.
    testing_support::wait(conn.renameTerminal(shell.id, QString()));
    EXPECT_EQ(model->info().title, "Terminal");
    // The title is held both in the model and in the connection's list, and a rename has to update
    // the two together.
    EXPECT_EQ(conn.terminals().value(0).title, "Terminal");
    EXPECT_TRUE(daemon->calls.isEmpty());

    // The 2030 date is meant to put t1 ahead of the shell, so that the list checks below find it
    // at index 0.
    listTerminals(QJsonArray{terminalJson("t1", "2030-01-01T00:00:00Z")});
    const auto t1 = conn.terminalModel("t1");
    answers["terminal.rename"] = [](QString) -> QCoro::Task<QString> {
        // The title is taken from the daemon's reply. An empty one stays empty here and is not
        // replaced by "Terminal", unlike a shell's.
        co_return text({{"terminal", terminalJson("t1", "2030-01-02T00:00:00Z", "")}});
    };
    QSignalSpy listed(&conn, &ServerConnection::terminalsListChanged);
    testing_support::wait(conn.renameTerminal("t1", QString()));
    EXPECT_EQ(sent("terminal.rename"), QStringList{R"(terminal.rename {"terminal_id":"t1","title":""})"});
    EXPECT_EQ(t1->info().title, "");
    EXPECT_EQ(conn.terminals().value(0).title, "");
    EXPECT_EQ(listed.count(), 1);

    // A failed rename changes nothing; a terminal no longer listed is not added back.
    answers["terminal.rename"] = [](QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(-32004, QStringLiteral("No such terminal."));
        co_return QString();
    };
    EXPECT_THROW(testing_support::wait(conn.renameTerminal("t1", QStringLiteral("x"))), CoreError);
    EXPECT_EQ(t1->info().title, "");
    answers["terminal.rename"] = [](QString) -> QCoro::Task<QString> {
        // The reply succeeds for a terminal that is not in the list, as when the terminal closed
        // while the rename was under way.
        co_return text({{"terminal", terminalJson("gone", "2030-01-02T00:00:00Z", "x")}});
    };
    const auto before = conn.terminals();
    testing_support::wait(conn.renameTerminal("gone", QStringLiteral("x")));
    EXPECT_EQ(conn.terminals(), before);
}

TEST_F(TerminalRequestsTest, DaemonListsKeepTheShellsSortNewestFirstAndNotifyOnlyOnChange)
{
    // Dates the shell 1 June 2025, between the daemon's September and March records, so that the
    // sort has to place it in the middle.
    time.clock.setNow(Date::fromQDateTime(QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC)));
    const TerminalInfo shell = openShell();
    const auto shellModel = conn.terminalModel(shell.id);
    QJsonObject signIn = terminalJson("sign", "2025-01-01T00:00:00Z");
    signIn.insert("sign_in", "claude");
    const QJsonArray list{terminalJson("old", "2025-01-01T00:00:00Z"), terminalJson("new", "2025-09-01T00:00:00Z"),
                          terminalJson("same-a", "2025-03-01T00:00:00Z"), signIn, terminalJson("same-b", "2025-03-01T00:00:00Z")};
    const auto signInModel = conn.signInTerminalModel(info(signIn));
    // "sign" is no longer the one shown but is still among the sign-in terminals, so its model is
    // kept by the listing alone.
    conn.forgetSignInTerminal("sign");
    // Put in by hand with the title "stale". The list below says "shell" for the same id, so this
    // model must take in the new record and signal once.
    const auto oldModel = std::make_shared<TerminalModel>(info(terminalJson("old", "2025-01-01T00:00:00Z", "stale")),
                                                          conn.terminalConnection());
    conn.connectionTerminals().models.insert("old", oldModel);

    QSignalSpy listed(&conn, &ServerConnection::terminalsListChanged);
    QSignalSpy signInListed(&conn, &ServerConnection::signInTerminalsChanged);
    QSignalSpy oldInfo(oldModel.get(), &TerminalModel::infoChanged);
    listTerminals(list);
    // Newest first: September, the shell from June, the two from March, then January. same-a and
    // same-b have equal times and keep the order in which the daemon sent them.
    EXPECT_EQ(ids(conn.terminals()), (QStringList{"new", shell.id, "same-a", "same-b", "old"}));
    EXPECT_EQ(ids(conn.signInTerminals()), QStringList{"sign"});
    // The daemon's list cannot name an SSH shell. Its absence there must not remove the shell's
    // model, as it would a daemon terminal's.
    EXPECT_EQ(conn.connectionTerminals().models.value(shell.id), shellModel);
    EXPECT_EQ(oldModel->info().title, "shell");
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(oldInfo.count(), 1);

    // The same list again tells nobody.
    listTerminals(list);
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(signInListed.count(), 0); // "sign" was already listed by signInTerminalModel
    EXPECT_EQ(oldInfo.count(), 1);

    // A sign-in terminal's model gets its new record; an unknown id marked ended still tells the panes.
    QJsonObject signInEnded = signIn;
    signInEnded.insert("status", "ended");
    listTerminals(QJsonArray{terminalJson("new", "2025-09-01T00:00:00Z"), signInEnded});
    EXPECT_TRUE(signInModel->info().isEnded());
    EXPECT_FALSE(conn.connectionTerminals().models.contains("old"));
    app.recorder.calls.clear();
    conn.connectionTerminals().markTerminalEnded("nobody");
    EXPECT_EQ(app.recorder.with("live"), QStringList{"live new," + shell.id});
}

TEST_F(TerminalRequestsTest, ALostLinkEndsTheShellsAndDetachesTheDaemonTerminals)
{
    listTerminals(QJsonArray{terminalJson("t1"), terminalJson("t2")});
    const auto daemonModel = conn.terminalModel("t1");
    // Set by hand, since no attach was made here: an attached model that has already counted up to
    // 12.
    daemonModel->isAttached = true;
    daemonModel->expected = 12;
    const TerminalInfo shell = openShell();
    const auto shellModel = conn.terminalModel(shell.id);

    conn.reset();
    EXPECT_FALSE(daemonModel->isAttached);
    // The count survives the lost link; only the attached flag is cleared. A daemon terminal is
    // not marked ended, while a shell ends with the session that carried it.
    EXPECT_EQ(daemonModel->expected, 12);
    EXPECT_FALSE(daemonModel->info().isEnded());
    EXPECT_TRUE(shellModel->info().isEnded());
    EXPECT_FALSE(shellModel->readTask);
    // Ended must hold for the shell and for nothing else, so one comparison per terminal covers
    // both directions.
    for (const auto &t : conn.terminals())
        EXPECT_EQ(t.isEnded(), t.id == shell.id) << t.id.toStdString();
    // The ended shell is still in the list but is left out of the live ids.
    EXPECT_EQ(testing_support::lastOf(app.recorder.with("live")), "live t1,t2");
}

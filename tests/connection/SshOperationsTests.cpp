// What the connection does over SSH rather than through the daemon: sudo reads and listings, the
// server's accounts, installing a key to log in with, and removing the daemon.

#include "OperationsFixture.h"

#include "core/Deadline.h"

#include <QLoggingCategory>

using namespace ops_test;

namespace {
// Every log line written while it lives.
class LogCapture {
public:
    // The message handler and the filter rules belong to the whole process, so two captures must
    // not overlap in ways other than strict nesting, and nested ones would still share one list.
    LogCapture()
    {
        // The list is static and outlives each capture, so lines left by an earlier one are
        // dropped first.
        lines().clear();
        // Debug output is switched on for the categories before the handler goes in; otherwise
        // lines could be filtered out and a leaked password in them would go unnoticed.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            lines() << QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + message;
        });
    }
    ~LogCapture()
    {
        // The handler that was there before comes back, so later tests log as they did.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Static because Qt takes the handler as a plain function pointer: the lambda can capture
    // nothing and so cannot reach a member of the object.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler m_previous = nullptr;
};
} // namespace

TEST_F(OperationsTest, SudoReadOnAnIdleConnectionConnectsFirst)
{
    // Nothing has called connect() yet, so the read itself has to bring about the login that
    // logins records.
    const auto read = testing_support::wait(conn.sudoReadFile(QStringLiteral("/etc/shadow"), QStringLiteral("right")));
    EXPECT_EQ(read, AdminFileRead::ofBytes("/etc/shadow"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0]->ops, QStringList{"read /etc/shadow"});
    EXPECT_EQ(conn.state().kind, Kind::connected);

    // A live session is used as it is.
    EXPECT_EQ(testing_support::wait(conn.sudoListFolder(QStringLiteral("/root"), QStringLiteral("wrong"))).kind,
              AdminFileRead::Kind::passwordRefused);
    EXPECT_EQ(testing_support::wait(conn.serverAccounts()).users.size(), 1);
    // Still one login: neither a refused sudo password nor a second kind of request makes the
    // connection log in again.
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0]->ops, (QStringList{"read /etc/shadow", "list /root", "accounts"}));
}

TEST_F(OperationsTest, SshOperationsWithoutAWayInAreNotConnected)
{
    app.onLogIn = failingLogin(CoreError::authenticationFailed());
    // Turns a task into the kind of CoreError it ended with, or an empty optional if it succeeded.
    // An exception of another type passes through and fails the test.
    auto kindOf = [](auto &&task) {
        try {
            testing_support::wait(std::move(task));
        } catch (const CoreError &e) {
            return std::optional<CoreError::Kind>(e.kind());
        }
        return std::optional<CoreError::Kind>();
    };
    EXPECT_EQ(kindOf(conn.sudoReadFile(QStringLiteral("/etc/shadow"), QStringLiteral("right"))), CoreError::Kind::notConnected);
    EXPECT_EQ(conn.state().kind, Kind::failed);
    // A refused login is not tried again without force.
    EXPECT_EQ(kindOf(conn.serverAccounts()), CoreError::Kind::notConnected);
    EXPECT_EQ(kindOf(conn.removeDaemon(true, false)), CoreError::Kind::notConnected);
    // Three operations, one login: the first read tried and left the state failed, and the two
    // after it gave up on seeing that.
    EXPECT_EQ(app.logins, 1);
    // Installing a key needs the app model.
    conn.app = nullptr;
    // A usable session is passed in, so the missing app model is what makes this fail.
    EXPECT_EQ(kindOf(conn.useKey(testKey(QStringLiteral("k")), std::make_shared<OpsSsh>())), CoreError::Kind::notConnected);
}

TEST_F(OperationsTest, SshCallsGiveUpAtTheirLimits)
{
    connectWith(helloText(QStringLiteral("0.9.0")));
    ASSERT_FALSE(logins.isEmpty());
    auto session = logins.last();
    // Limits are in seconds. Each call is kept as a function, not as a task, so it starts after
    // its own hold is in place. The array also keeps the lambdas alive while their coroutines use
    // the captured this.
    const struct {
        const char *what;
        double limit;
        std::function<QCoro::Task<void>()> start;
    } cases[] = {
        {"sudo read", 60,
         [this]() -> QCoro::Task<void> { co_await conn.sudoReadFile(QStringLiteral("/a"), QStringLiteral("right")); }},
        {"sudo listing", 60,
         [this]() -> QCoro::Task<void> { co_await conn.sudoListFolder(QStringLiteral("/b"), QStringLiteral("right")); }},
        {"users and groups", 20, [this]() -> QCoro::Task<void> { co_await conn.serverAccounts(); }},
    };
    for (const auto &c : cases) {
        Promise<void> hold;
        // The copy shares its state with the local promise, so fulfilling hold further down
        // releases the session's call.
        session->hold = hold;
        bool done = false;
        std::exception_ptr error;
        // Stores the outcome in locals instead of waiting for it, since the test has to look at
        // the call while it is still pending. The lambda must outlive the coroutine, which reaches
        // these locals through its captures.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                auto call = c.start();
                co_await std::move(call);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto running = run();
        testing_support::drainEvents();
        // Stops a millisecond short of the limit: at 59.999 of 60 seconds the call must still be
        // pending, and the next 0.001 ends it. This pins the limit from both sides.
        time.clock.advanceSeconds(c.limit - 0.001);
        testing_support::drainEvents();
        EXPECT_FALSE(done) << c.what;
        time.clock.advanceSeconds(0.001);
        testing_support::drainEvents();
        ASSERT_TRUE(done) << c.what;
        EXPECT_THROW(std::rethrow_exception(error), CallTimedOut) << c.what;
        // The SSH call was not cancelled; its late answer goes nowhere.
        session->hold.reset();
        // The late answer is let through inside the same round, so that a wrong use of it would
        // show here and not in the next case.
        hold.fulfil();
        testing_support::drainEvents();
    }
    // One entry for each call: a timeout does not make the connection send the operation again.
    EXPECT_EQ(session->ops, (QStringList{"read /a", "list /b", "accounts"}));
}

TEST_F(OperationsTest, SudoPasswordsReachNoLogAndNoError)
{
    const QString secret = QStringLiteral("s3cret-sudo-pw");
    // Starts before the connection is made, so the lines of the login are searched as well.
    LogCapture capture;
    connectWith(helloText(QStringLiteral("0.9.0")));
    ASSERT_FALSE(logins.isEmpty());
    auto session = logins.last();
    // Makes the secret the password this session accepts, so the read below succeeds with it and
    // the listing takes the refused path.
    session->sudoPassword = secret;
    EXPECT_EQ(testing_support::wait(conn.sudoReadFile(QStringLiteral("/etc/shadow"), secret)).kind, AdminFileRead::Kind::bytes);
    // The wrong password contains the secret with one letter added, so a log line showing either
    // of them is caught by the search at the end.
    EXPECT_EQ(testing_support::wait(conn.sudoListFolder(QStringLiteral("/root"), secret + QLatin1Char('x'))).kind,
              AdminFileRead::Kind::passwordRefused);

    session->error = std::make_exception_ptr(CoreError::ssh(QStringLiteral("channel closed")));
    QString failure;
    try {
        testing_support::wait(conn.sudoReadFile(QStringLiteral("/etc/shadow"), secret));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // An exact comparison: the error text is what SSH reported, with neither password nor command
    // added.
    EXPECT_EQ(failure, QStringLiteral("channel closed"));
    EXPECT_FALSE(capture.lines().isEmpty()); // the capture works: the connection logs its requests
    for (const QString &line : capture.lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(OperationsTest, UsingAKeyStoresItAsTheLoginUnlessItIsThisDevicesOwn)
{
    connectWith(helloText(QStringLiteral("0.9.0")));
    auto passwordSession = std::make_shared<OpsSsh>();

    // The two keys differ in kind, and that decides whether the login method is stored.
    ManagedKey device = testKey(QStringLiteral("device"));
    device.kind = ManagedKey::Kind::device;
    ManagedKey imported = testKey(QStringLiteral("laptop"));
    imported.kind = ManagedKey::Kind::imported;

    const auto added = testing_support::wait(conn.useKey(device, passwordSession));
    EXPECT_EQ(added.status, QStringLiteral("added"));
    EXPECT_EQ(passwordSession->ops, QStringList{"add " + device.publicLine});
    // The device's own key is installed on the server, yet no login method is set for it.
    EXPECT_TRUE(app.loginMethodsSet.isEmpty());
    EXPECT_EQ(logins.size(), 2); // the link was made again
    EXPECT_EQ(conn.state().kind, Kind::connected);
    EXPECT_EQ(conn.ssh(), testing_support::lastOf(logins));

    testing_support::wait(conn.useKey(imported, passwordSession));
    // The login method names the key by its fingerprint. The list has one entry because the device
    // key added none.
    EXPECT_EQ(app.loginMethodsSet, (QList<std::optional<LoginMethod>>{LoginMethod::key(imported.fingerprint)}));
    EXPECT_EQ(logins.size(), 3);
    EXPECT_EQ(conn.state().kind, Kind::connected);

    // A failed install changes neither the login method nor the link.
    passwordSession->error = std::make_exception_ptr(CoreError::ssh(QStringLiteral("sftp refused")));
    EXPECT_THROW(testing_support::wait(conn.useKey(imported, passwordSession)), CoreError);
    // Both counts are as before the failure, 1 and 3. The install has to succeed before the method
    // is stored and the link made again, or the server could be left with a login that does not
    // work.
    EXPECT_EQ(app.loginMethodsSet.size(), 1);
    EXPECT_EQ(logins.size(), 3);
    EXPECT_EQ(conn.ssh(), testing_support::lastOf(logins));
}

TEST_F(OperationsTest, RemovingTheDaemonLeavesAnSshOnlyLink)
{
    connectWith(helloText(QStringLiteral("0.9.0"), QStringLiteral("linux"), QStringLiteral(R"(,"ai":{"enabled":true})")));
    // The greeting's "ai" part set this flag. It has to be true here for the checks below to show
    // when it is cleared.
    ASSERT_EQ(app.servers[record.id].storedAI, true);
    ASSERT_FALSE(logins.isEmpty());
    auto session = logins.last();

    // A failure keeps the state and the AI flag.
    session->error = std::make_exception_ptr(CoreError::ssh(QStringLiteral("rm failed")));
    EXPECT_THROW(testing_support::wait(conn.removeDaemon(true, false)), CoreError);
    EXPECT_EQ(conn.state().kind, Kind::connected);
    EXPECT_EQ(app.servers[record.id].storedAI, true);

    session->error = nullptr;
    // Changed before the call because removeDaemon() makes the link again before it returns, and
    // that new link must find no daemon.
    daemonInstalled = false;
    const auto report = testing_support::wait(conn.removeDaemon(false, true));
    EXPECT_EQ(report.removed, QStringList{"vantled"});
    // The flags are recorded as 1 or 0 in argument order. The first entry is the failed attempt,
    // which is noted although it threw.
    EXPECT_EQ(session->ops, (QStringList{"remove 1 0", "remove 0 1"}));
    EXPECT_EQ(app.servers[record.id].storedAI, false);
    EXPECT_EQ(conn.state().kind, Kind::noDaemon);
    EXPECT_TRUE(conn.ssh());
    // SSH is still there but on another session: the old one is not kept after the removal.
    EXPECT_NE(conn.ssh(), session);
    EXPECT_TRUE(conn.aiOff());
}
